// The assistant's window: from a tapped chip to the next question drawn, with the
// typing pauses taken out, through a 30-question form of choices; against one
// frame of the same window with nothing to change (the floor). Reports the time
// and the frames from the tap to the frame that shows the question (the goal is
// two frames at most).
#include "assistant/window/ilsena_window.h"
#include "core/api.h"
#include "facilities/secure_store.h"
#include "service/forms.h"
#include "service/local_service.h"
#include "ui/blocks.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace quel;
using namespace quel::assistant;

namespace {

// Pauses end at once, so a turn runs to its next question in one go.
class NoPauses final : public Pacer {
public:
    qint64 nowMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    QCoro::Task<void> pause(int) override { co_return; }
    QCoro::Task<void> limit(int ms) override { co_await QCoro::sleepFor(std::chrono::milliseconds(ms)); }
};

bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

QJsonObject thirtyChoices()
{
    QJsonArray fields;
    for (int i = 0; i < 30; ++i)
        fields.append(QJsonObject{{"id", QStringLiteral("q%1").arg(i)}, {"label", QStringLiteral("Question %1").arg(i)},
                                  {"type", "select"}, {"required", true}, {"options", QJsonArray{"Red", "Green", "Blue"}}});
    return QJsonObject{{"id", "choices"}, {"name", "choices"}, {"sections", QJsonArray{QJsonObject{{"fields", fields}}}}};
}

struct Scene {
    QTemporaryDir dir;
    service::LocalService svc;
    MemorySecureStore vault;
    std::unique_ptr<Api> api;
    NoPauses pacer;
    QQuickView view;
    std::unique_ptr<IlsenaWindow> form;
    int frames = 0;

    bool start()
    {
        if (!svc.listen()) return false;
        svc.forms().setForm(thirtyChoices());
        const QString ca = dir.filePath(QStringLiteral("ca.pem"));
        QFile f(ca);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(svc.caPem());
        f.close();
        const QString user = svc.addUser(QStringLiteral("bench@example.in"), QStringLiteral("Bench"));
        vault.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(svc.newSession(user)));
        Settings s;
        s.baseUrl = svc.baseUrl().toString();
        s.caFile = ca;
        api = std::make_unique<Api>(&vault, s);
        QQmlComponent c(view.engine());
        c.setData("import QtQuick\nRectangle { width: 900; height: 880; color: \"#ffffff\" }", QUrl());
        view.setContent(QUrl(), &c, c.create());
        view.resize(900, 880);
        view.show();
        QObject::connect(&view, &QQuickWindow::frameSwapped, [this] { ++frames; });
        IlsenaFormState::Deps d;
        d.api = api.get();
        d.vault = &vault;
        d.pacer = &pacer;
        d.userId = user;
        form = std::make_unique<IlsenaWindow>(d, QJsonObject{{"id", "choices"}, {"name", "choices"}}, view.rootObject());
        QQmlEngine::setObjectOwnership(form.get(), QQmlEngine::CppOwnership);
        showDialog(view.rootObject(), QStringLiteral("qrc:/quel/qml/IlsenaForm.qml"),
                   QVariantMap{{QStringLiteral("form"), QVariant::fromValue<QObject *>(form.get())}});
        form->start();
        if (!runUntil([&] { return form->state()->languageChips(); }, 10000)) return false;
        form->chip(QStringLiteral("__lang:en"), QStringLiteral("English"));
        return runUntil([&] { return form->state()->current() != nullptr; }, 10000);
    }

    QQuickItem *chip(const QString &code) const { return shownIn(view.contentItem(), QStringLiteral("chip_") + code); }
    static QQuickItem *shownIn(QQuickItem *root, const QString &name)
    {
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == name && child->isVisible()) return child;
            if (QQuickItem *found = shownIn(child, name)) return found;
        }
        return nullptr;
    }
};

// One window for the run: both measurements look at the same one.
Scene *scene()
{
    static Scene *s = [] {
        auto *made = new Scene;
        return made->start() ? made : nullptr;
    }();
    return s;
}

void chipToQuestion(benchmark::State &state)
{
    Scene *sp = scene();
    if (!sp) {
        state.SkipWithError("the window did not open");
        return;
    }
    Scene &s = *sp;
    double total = 0, slowest = 0;
    int worstFrames = 0;
    qint64 turns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Field *f = s.form->state()->current();
        if (!f) { // the form is done: start it again
            s.form->state()->fresh();
            runUntil([&] { return s.form->state()->current(); }, 5000);
            f = s.form->state()->current();
        }
        const QString asked = f->id;
        if (!runUntil([&] { return s.chip(QStringLiteral("Green")) != nullptr; }, 5000)) {
            state.SkipWithError("no chip to tap");
            return;
        }
        s.view.grabWindow(); // laid out: the chip is where it is drawn
        QQuickItem *green = s.chip(QStringLiteral("Green"));
        const QPoint at = green->mapToScene(QPointF(green->width() / 2, green->height() / 2)).toPoint();
        // Everything earlier drawn: the count starts from a quiet window.
        runUntil([] { return false; }, 250);
        const int before = s.frames;
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        QTest::mouseClick(&s.view, Qt::LeftButton, Qt::NoModifier, at);
        // The next question is in the chat; the frame after that shows it.
        // (After the last question the end bubble comes instead.)
        runUntil([&] {
            const Field *c = s.form->state()->current();
            return (c && c->id != asked && !s.form->state()->messages().last().bold.isEmpty()) ||
                   s.form->state()->messages().last().check;
        }, 5000);
        const int ready = s.frames;
        runUntil([&] { return s.frames > ready; }, 1000);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        total += ms;
        slowest = std::max(slowest, ms);
        worstFrames = std::max(worstFrames, s.frames - before);
        ++turns;
        state.ResumeTiming();
    }
    state.counters["turn_ms"] = turns ? total / double(turns) : 0;
    state.counters["slowest_turn_ms"] = slowest;
    state.counters["frames_at_most"] = worstFrames;
}
BENCHMARK(chipToQuestion)->Unit(benchmark::kMillisecond)->Iterations(40);

// The floor: one frame of the same window when nothing changes.
void oneFrame(benchmark::State &state)
{
    Scene *sp = scene();
    if (!sp) {
        state.SkipWithError("the window did not open");
        return;
    }
    Scene &s = *sp;
    runUntil([] { return false; }, 300);
    double total = 0;
    for (auto _ : state) {
        const int before = s.frames;
        QElapsedTimer t;
        t.start();
        s.view.update();
        runUntil([&] { return s.frames > before; }, 1000);
        total += double(t.nsecsElapsed()) / 1e6;
    }
    state.counters["frame_ms"] = total / double(state.iterations());
}
BENCHMARK(oneFrame)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerBlockTypes();
    registerIlsenaTypes();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
