// The order chat with 2,000 messages: the time from opening it to its first
// frame (the first opening of a run, which also compiles the screens, apart) and
// the time a pull of 50 new messages takes to reach the screen, each beside the
// bare request of the same answer (the floor), with the longest stall of the
// event loop meanwhile (QUEL_BENCH_TRACE=1 prints each opening); and sealing and
// opening one order-chat text beside the chat's sealBody and openBody on the same
// sizes; and the frames an order form takes to show in its popup.
#include "business/order_chat.h"
#include "business/order_keys.h"
#include "core/api.h"
#include "core/crypto.h"
#include "core/key_ring.h"
#include "core/order_seal.h"
#include "core/store.h"
#include "facilities/secure_store.h"
#include "service/local_service.h"
#include "service/orders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

using namespace quel;

namespace {

// Runs `pred` through the event loop until it holds (or 20 s pass).
bool until(const std::function<bool()> &pred)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > 20000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// The longest gap between two turns of the event loop while it runs.
struct StallWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worst = 0;
    StallWatch()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
    }
    void start()
    {
        worst = 0;
        clock.start();
        last = 0;
        timer.start();
    }
    qint64 stop()
    {
        timer.stop();
        return worst;
    }
};

// The local service on a thread of its own, so that its work is not counted
// as the client's.
struct ServiceThread {
    QThread thread;
    QTemporaryDir dir;
    QString ca;
    QObject *home = nullptr;
    service::LocalService *svc = nullptr;

    ServiceThread()
    {
        thread.start();
        home = new QObject;
        home->moveToThread(&thread);
        run([this] {
            svc = new service::LocalService();
            if (!svc->listen()) qFatal("no service");
        });
        ca = dir.filePath(QStringLiteral("ca.pem"));
        QFile f(ca);
        if (!f.open(QIODevice::WriteOnly) || f.write(svc->caPem()) < 0) qFatal("no CA file");
    }
    ~ServiceThread()
    {
        run([this] { delete svc; });
        QMetaObject::invokeMethod(home, [this] { delete home; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    void run(const std::function<void()> &f) { QMetaObject::invokeMethod(home, f, Qt::BlockingQueuedConnection); }
};

struct Device {
    MemorySecureStore secure;
    std::unique_ptr<Api> api;
    std::unique_ptr<KeyRing> ring;
    std::unique_ptr<QuelStore> store;

    Device(ServiceThread &s, const QString &user)
    {
        QString token;
        s.run([&] { token = s.svc->newSession(user); });
        secure.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(token));
        Settings settings;
        settings.baseUrl = s.svc->baseUrl().toString();
        settings.caFile = s.ca;
        api = std::make_unique<Api>(&secure, settings);
        ring = std::make_unique<KeyRing>(api.get(), &secure);
        store = std::make_unique<QuelStore>(api.get(), ring.get());
        store->healEvery = std::chrono::hours(1);
        QCoro::waitFor(store->start());
        if (store->phase != Phase::ready) qFatal("device did not start");
    }
};

// An order of `count` texts, sealed with one key the customer's device holds.
struct World {
    ServiceThread service;
    QString customer, provider, order;
    std::unique_ptr<Device> device;
    QString kid;
    QByteArray key;
    int sent = 0;

    explicit World(int count)
    {
        service.run([this] {
            customer = service.svc->addUser(QStringLiteral("c@example.com"), QStringLiteral("Chitra"), QStringLiteral("9876511111"));
            provider = service.svc->addUser(QStringLiteral("p@example.com"), QStringLiteral("Pavan Kumar"), QStringLiteral("9876522222"));
            order = service.svc->orders().addOrder(customer, provider, QStringLiteral("bathroom tiling"));
        });
        device = std::make_unique<Device>(service, customer);
        const QJsonObject pulled = pullNow(0);
        OrderKeys keys(device->store.get(), order);
        kid = QCoro::waitFor(keys.keyToWrite(pulled.value(QLatin1String("e2e")).toObject(), QStringLiteral("customer")));
        key = OrderKeyTables::of(device->store.get())->held.value(order + QLatin1Char('|') + kid);
        add(count);
    }

    // `n` more texts, alternating sides, one minute apart.
    void add(int n)
    {
        QList<QPair<QString, QJsonObject>> batch;
        for (int i = 0; i < n; ++i, ++sent) {
            const QString role = sent % 3 ? QStringLiteral("provider") : QStringLiteral("customer");
            const QString text = QStringLiteral("Message %1: the tiles for the bathroom arrive on Monday morning.").arg(sent);
            batch.append({role, QJsonObject{{QStringLiteral("enc"), sealOrderText(key, order, kid, role, text)}}});
        }
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 2 * 86400000LL;
        const int first = sent - n;
        service.run([&] {
            for (int i = 0; i < batch.size(); ++i)
                service.svc->orders().addMessage(order, batch[i].first, batch[i].second, start + qint64(first + i) * 60000);
        });
    }

    QJsonObject pullNow(qint64 after)
    {
        const QString path = QStringLiteral("/api/jobs/%1/chat?after=%2&device=%3").arg(order).arg(after).arg(device->ring->device->id);
        return QCoro::waitFor(device->api->req(QStringLiteral("GET"), path)).toObject();
    }
};

struct Screen {
    QQuickView view;
    QQuickItem *root = nullptr;
    int frames = 0;
    Screen()
    {
        view.resize(1100, 760);
        auto *c = new QQmlComponent(view.engine(), &view);
        c->setData("import QtQuick\nRectangle { color: \"#f0f2f5\" }", QUrl());
        root = qobject_cast<QQuickItem *>(c->create());
        view.setContent(QUrl(), c, root);
        QObject::connect(&view, &QQuickWindow::frameSwapped, [this] { ++frames; });
        view.show();
        until([this] { return frames > 0; });
    }
    OrderChatScreenState *state() const
    {
        for (QQuickItem *page : view.contentItem()->findChildren<QQuickItem *>(QStringLiteral("orderChatScreen")))
            return qobject_cast<OrderChatScreenState *>(page->property("screenState").value<QObject *>());
        return nullptr;
    }
    void close()
    {
        for (QQuickItem *frame : view.contentItem()->findChildren<QQuickItem *>(QStringLiteral("popupFrame")))
            QMetaObject::invokeMethod(frame, "close", Q_ARG(QVariant, QVariant()));
        until([this] { return view.contentItem()->findChildren<QQuickItem *>(QStringLiteral("popupFrame")).isEmpty(); });
    }
};

QJsonObject orderMap(const QString &id) { return QJsonObject{{QStringLiteral("id"), id}}; }

void BM_OpenOrderChat2000(benchmark::State &state)
{
    World world(2000);
    Screen screen;
    StallWatch watch;
    // The first opening of a run also compiles the screens: timed apart.
    QElapsedTimer cold;
    watch.start();
    cold.start();
    openOrderChat(screen.root, world.device->store.get(), orderMap(world.order));
    until([&] { return screen.state() && screen.state()->loaded(); });
    const int first = screen.frames;
    until([&] { return screen.frames > first; });
    state.counters["cold_ms"] = double(cold.elapsed());
    state.counters["cold_stall_ms"] = double(watch.stop());
    screen.close();
    qint64 worst = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        watch.start();
        t.start();
        openOrderChat(screen.root, world.device->store.get(), orderMap(world.order));
        until([&] { return screen.state() && screen.state()->loaded(); });
        const int before = screen.frames;
        until([&] { return screen.frames > before; });
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        const qint64 w = watch.stop();
        if (qEnvironmentVariableIsSet("QUEL_BENCH_TRACE")) qInfo("open: %lld ms, stall %lld ms", t.elapsed(), w);
        worst = std::max(worst, w);
        if (screen.state()->model()->rowCount() != 2000) state.SkipWithError("not every message shown");
        screen.close();
    }
    state.counters["max_stall_ms"] = double(worst);
}

// The floor: the same answer requested without any page.
void BM_PullAnswer2000(benchmark::State &state)
{
    World world(2000);
    StallWatch watch;
    qint64 worst = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        watch.start();
        t.start();
        const QJsonObject answer = world.pullNow(0);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        worst = std::max(worst, watch.stop());
        if (answer.value(QLatin1String("messages")).toArray().size() != 2000) state.SkipWithError("short answer");
    }
    state.counters["max_stall_ms"] = double(worst);
}

void BM_Pull50New(benchmark::State &state)
{
    World world(2000);
    Screen screen;
    OrderChatScreenState::pollMs = 3600000; // only the pulls asked for
    openOrderChat(screen.root, world.device->store.get(), orderMap(world.order));
    until([&] { return screen.state() && screen.state()->loaded(); });
    StallWatch watch;
    qint64 worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.add(50);
        const int rows = screen.state()->model()->rowCount();
        state.ResumeTiming();
        QElapsedTimer t;
        watch.start();
        t.start();
        screen.state()->pull();
        until([&] { return screen.state()->model()->rowCount() == rows + 50; });
        const int before = screen.frames;
        until([&] { return screen.frames > before; });
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        worst = std::max(worst, watch.stop());
    }
    state.counters["max_stall_ms"] = double(worst);
    screen.close();
    OrderChatScreenState::pollMs = 4000;
}

void BM_Pull50Answer(benchmark::State &state)
{
    World world(2000);
    StallWatch watch;
    qint64 worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.add(50);
        state.ResumeTiming();
        QElapsedTimer t;
        watch.start();
        t.start();
        const QJsonObject answer = world.pullNow(world.sent - 50);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        worst = std::max(worst, watch.stop());
        if (answer.value(QLatin1String("messages")).toArray().size() != 50) state.SkipWithError("short answer");
    }
    state.counters["max_stall_ms"] = double(worst);
}

// ---- an order form's first frame

// Through the visual tree, visible items only: a Repeater's rows are not its
// QObject children.
QQuickItem *findShown(QQuickItem *at, const QString &name)
{
    for (QQuickItem *c : at->childItems()) {
        if (!c->isVisible()) continue;
        if (c->objectName() == name) return c;
        if (QQuickItem *found = findShown(c, name)) return found;
    }
    return nullptr;
}

// One press of a strip button that opens a form, watched frame by frame: the
// first frame that draws the form's new popup (shown, opacity above 0), the
// first one that draws the whole form (made, and its `field` shown), and the
// time from the press to each.
struct FormOpening {
    int popupFrame = -1;
    int formFrame = -1;
    qint64 popupNs = -1;
    qint64 formNs = -1;
    QPointer<QQuickItem> frame;

    // The popup's page is made (its parts can be drawn while it is still being
    // made, and until it is, its buttons do nothing).
    bool complete() const { return frame && frame->property("content").value<QObject *>(); }

    bool run(Screen &screen, const QString &button, const QString &field)
    {
        QQuickItem *press = findShown(screen.view.contentItem(), button);
        if (!press || !press->isEnabled()) return false;
        const QList<QQuickItem *> old = screen.view.contentItem()->findChildren<QQuickItem *>(QStringLiteral("popupFrame"));
        QElapsedTimer t;
        auto watch = QObject::connect(&screen.view, &QQuickWindow::frameSwapped, [&] {
            if (!frame) {
                for (QQuickItem *f : screen.view.contentItem()->findChildren<QQuickItem *>(QStringLiteral("popupFrame")))
                    if (!old.contains(f)) frame = f;
            }
            if (!frame) return;
            if (popupFrame < 0 && frame->isVisible() && frame->opacity() > 0) {
                popupFrame = screen.frames;
                popupNs = t.nsecsElapsed();
            }
            if (popupFrame >= 0 && formFrame < 0 && complete() && findShown(frame, field)) {
                formFrame = screen.frames;
                formNs = t.nsecsElapsed();
            }
        });
        t.start();
        QMetaObject::invokeMethod(press, "clicked");
        const bool shown = until([&] { return formFrame >= 0; });
        QObject::disconnect(watch);
        return shown;
    }

    // Closes the form with its close button, as a user does, and waits until
    // its popup is gone and the chat's pull after it has given the button back.
    bool close(Screen &screen, const QString &button)
    {
        QQuickItem *x = frame ? findShown(frame, QStringLiteral("orderSheetClose")) : nullptr;
        if (!x) return false;
        QMetaObject::invokeMethod(x, "clicked");
        return until([&] {
            QQuickItem *b = findShown(screen.view.contentItem(), button);
            return !frame && b && b->isEnabled();
        });
    }

    int framesAfterPopup() const { return formFrame - popupFrame; }
};

// The provider opens a new request's chat and presses "Accept job": the frames
// from the first one that draws the form's popup to the first one that draws the
// form's date field (the target: at most 2). The first press of a run, which
// also compiles the form, is counted apart (cold_*); each timed press after it
// opens the form again after the last one was closed.
void BM_AcceptFormFirstFrame(benchmark::State &state)
{
    ServiceThread service;
    QString customer, provider, order;
    service.run([&] {
        customer = service.svc->addUser(QStringLiteral("c@example.com"), QStringLiteral("Chitra"), QStringLiteral("9876511111"));
        provider = service.svc->addUser(QStringLiteral("p@example.com"), QStringLiteral("Pavan Kumar"), QStringLiteral("9876522222"));
        order = service.svc->orders().addOrder(customer, provider, QStringLiteral("bathroom tiling"));
        service.svc->orders().setStatus(order, QStringLiteral("awaiting_provider"));
    });
    Device device(service, provider);
    Screen screen;
    openOrderChat(screen.root, device.store.get(), orderMap(order));
    const QString button = QStringLiteral("dealButton:Accept job");
    const QString field = QStringLiteral("orderCompletionDate");
    if (!until([&] { return findShown(screen.view.contentItem(), button) != nullptr; })) {
        state.SkipWithError("no Accept job button");
        return;
    }
    const bool trace = qEnvironmentVariableIsSet("QUEL_BENCH_TRACE");
    auto report = [&](const char *what, const FormOpening &o) {
        if (trace)
            qInfo("%s: popup %.1f ms, form %.1f ms after the press, %d frames after the popup's first", what,
                  double(o.popupNs) / 1e6, double(o.formNs) / 1e6, o.framesAfterPopup());
    };
    {
        FormOpening cold;
        if (!cold.run(screen, button, field)) {
            state.SkipWithError("the first form did not show");
            return;
        }
        report("cold", cold);
        state.counters["cold_frames_after_popup"] = double(cold.framesAfterPopup());
        state.counters["cold_popup_ms"] = double(cold.popupNs) / 1e6;
        state.counters["cold_form_ms"] = double(cold.formNs) / 1e6;
        if (!cold.close(screen, button)) {
            state.SkipWithError("the first form did not close");
            return;
        }
    }
    int worstFrames = 0;
    double worstPopupMs = 0;
    for (auto _ : state) {
        FormOpening warm;
        if (!warm.run(screen, button, field)) {
            state.SkipWithError("the form did not show");
            return;
        }
        state.SetIterationTime(double(warm.formNs) / 1e9);
        report("warm", warm);
        worstFrames = std::max(worstFrames, warm.framesAfterPopup());
        worstPopupMs = std::max(worstPopupMs, double(warm.popupNs) / 1e6);
        state.PauseTiming();
        const bool closed = warm.close(screen, button);
        state.ResumeTiming();
        if (!closed) {
            state.SkipWithError("the form did not close");
            return;
        }
    }
    state.counters["max_frames_after_popup"] = double(worstFrames);
    state.counters["max_popup_ms"] = worstPopupMs;
    screen.close();
}

// ---- sealing and opening one text

QString textOf(int64_t bytes) { return QString(int(bytes), QLatin1Char('x')); }

void BM_OrderSealText(benchmark::State &state)
{
    const QByteArray key = randomBytes(32);
    const QString text = textOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(sealOrderText(key, QStringLiteral("5001"), QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("customer"), text));
}

void BM_ChatSealBody(benchmark::State &state)
{
    const QByteArray key = randomBytes(32);
    const QString text = textOf(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(sealBody(key, QStringLiteral("5001"), QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("u1"), text));
}

void BM_OrderOpenText(benchmark::State &state)
{
    const QByteArray key = randomBytes(32);
    const QJsonObject enc = sealOrderText(key, QStringLiteral("5001"), QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("customer"),
                                          textOf(state.range(0)));
    const QString iv = enc.value(QLatin1String("iv")).toString();
    const QString ct = enc.value(QLatin1String("ct")).toString();
    for (auto _ : state)
        benchmark::DoNotOptimize(openOrderText(key, QStringLiteral("5001"), QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("customer"), iv, ct));
}

void BM_ChatOpenBody(benchmark::State &state)
{
    const QByteArray key = randomBytes(32);
    const SealedText s = sealBody(key, QStringLiteral("5001"), QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("u1"), textOf(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(openBody(key, QStringLiteral("5001"), QStringLiteral("a1b2c3d4e5f6"), QStringLiteral("u1"), s.iv, s.ct));
}

} // namespace

BENCHMARK(BM_OpenOrderChat2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PullAnswer2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Pull50New)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Pull50Answer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AcceptFormFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OrderSealText)->Arg(64)->Arg(500)->Arg(4000);
BENCHMARK(BM_ChatSealBody)->Arg(64)->Arg(500)->Arg(4000);
BENCHMARK(BM_OrderOpenText)->Arg(64)->Arg(500)->Arg(4000);
BENCHMARK(BM_ChatOpenBody)->Arg(64)->Arg(500)->Arg(4000);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    registerBusinessTypes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
