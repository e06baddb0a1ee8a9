// The first frame that shows an emoji, each sample in a fresh process: a call line
// "📞 Voice call" set on a shown Text and drawn, cold (nothing laid out before it),
// after the interface's symbols were warmed once as the app does after its first
// frame, and with the same emoji already drawn once (the floor).
#include "shell/font_warmup.h"
#include "shell/main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quel;

namespace {

enum class Start { cold, warmed, drawn };

int argcSaved = 0;
char **argvSaved = nullptr;

const QByteArray kProbe = R"(
import QtQuick
Rectangle {
    color: "white"
    Text { objectName: "probe"; x: 10; y: 10; font.pixelSize: 13; color: "#54656f" }
}
)";

// In the child: a window with an empty Text shown, the start made, then the one
// frame timed, in milliseconds.
double firstEmojiFrame(Start start) {
    QGuiApplication app(argcSaved, argvSaved);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    loadFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/data/fonts"));
    QQuickView view;
    view.resize(320, 60);
    QQmlComponent component(view.engine());
    component.setData(kProbe, QUrl(QStringLiteral("qrc:/bench/probe.qml")));
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (!root) {
        qWarning("%s", qPrintable(component.errorString()));
        return -1;
    }
    view.setContent(QUrl(), &component, root);
    view.show();
    view.grabWindow();
    QQuickItem *probe = root->findChild<QQuickItem *>(QStringLiteral("probe"));
    if (start == Start::warmed) warmSymbolsNow();
    if (start == Start::drawn) {
        probe->setProperty("text", QStringLiteral("\U0001F4DE Video call"));
        view.grabWindow();
    }
    QElapsedTimer t;
    t.start();
    probe->setProperty("text", QStringLiteral("\U0001F4DE Voice call"));
    view.grabWindow();
    return double(t.nsecsElapsed()) / 1e6;
}

void sample(benchmark::State &state, Start start) {
    std::vector<double> all;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("no pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const double ms = firstEmojiFrame(start);
            (void)!write(fds[1], &ms, sizeof ms);
            _exit(0);
        }
        close(fds[1]);
        double ms = -1;
        if (read(fds[0], &ms, sizeof ms) != sizeof ms) ms = -1;
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        if (ms < 0) return state.SkipWithError("the probe window did not show");
        state.SetIterationTime(ms / 1000);
        all.push_back(ms);
    }
    std::sort(all.begin(), all.end());
    state.counters["median_ms"] = all.empty() ? 0 : all[all.size() / 2];
    state.counters["max_ms"] = all.empty() ? 0 : all.back();
}

void emojiFrameCold(benchmark::State &state) { sample(state, Start::cold); }
void emojiFrameWarmed(benchmark::State &state) { sample(state, Start::warmed); }
void emojiFrameDrawnBefore(benchmark::State &state) { sample(state, Start::drawn); }

} // namespace

BENCHMARK(emojiFrameCold)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(emojiFrameWarmed)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(emojiFrameDrawnBefore)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    argcSaved = argc;
    argvSaved = argv;
    // No application here: each sample's child makes its own after the fork.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
