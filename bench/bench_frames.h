#pragma once
// How the list benchmarks time a frame, and the app's fonts for them.
//
// Offscreen (the default) a frame is a grab of the window: polish, sync and a
// whole render with the software renderer. In a real window (run under a display,
// e.g. `xvfb-run -a env QT_QPA_PLATFORM=xcb bench/bench_chat_page`) a frame is the
// window's own: from the change to the swap of the frame that shows it, through
// the render loop Qt chose (Mesa's llvmpipe under Xvfb), without reading pixels back.
#include "shell/main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTimer>

#include <ctime>

#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace quel::bench {

// The bundled fonts and the fallback families, as the app loads them.
inline void loadAppFonts() {
    loadFonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/data/fonts"));
}

// Offscreen unless the environment names a platform.
inline void offscreenUnlessTold() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline bool inRealWindow() {
    return QGuiApplication::platformName() != QLatin1String("offscreen");
}

// Waits until a shown window is on screen (a real window only).
inline void waitExposed(QQuickWindow &view) {
    if (!inRealWindow()) return;
    QElapsedTimer t;
    t.start();
    while (!view.isExposed() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Brings the window's content on screen once: the frame, in milliseconds.
inline double frameOf(QQuickWindow &view) {
    QElapsedTimer t;
    t.start();
    if (!inRealWindow()) {
        view.grabWindow();
        return double(t.nsecsElapsed()) / 1e6;
    }
    QEventLoop loop;
    const auto swapped = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit); // a frame that never comes
    view.update();
    loop.exec();
    QObject::disconnect(swapped);
    return double(t.nsecsElapsed()) / 1e6;
}

// Times one frame that begins with `change` (made inside the timed stretch).
template <typename Change>
double frameAfter(QQuickWindow &view, Change change) {
    QElapsedTimer t;
    t.start();
    change();
    frameOf(view);
    return double(t.nsecsElapsed()) / 1e6;
}

// The CPU time of the whole process (every thread, the renderer's too), in ms:
// on a busy machine a frame's wall time also holds other programs' turns.
inline double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Mean, 99th percentile, worst frame and how many went over 16 ms, under
// `prefix` ("" or "warm_"); with `cpuMs`, the CPU time the frames took, per frame.
inline void reportFrames(benchmark::State &state, const std::vector<double> &frames, const std::string &prefix,
                         double cpuMs = -1) {
    if (cpuMs >= 0 && !frames.empty()) state.counters[prefix + "cpu_ms"] = cpuMs / double(frames.size());
    double sum = 0, worst = 0;
    int over = 0;
    for (double f : frames) {
        sum += f;
        worst = std::max(worst, f);
        if (f > 16.0) ++over;
    }
    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    state.counters[prefix + "mean_ms"] = frames.empty() ? 0 : sum / double(frames.size());
    state.counters[prefix + "p99_ms"] = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    state.counters[prefix + "worst_ms"] = worst;
    state.counters[prefix + "over16"] = over;
}

} // namespace quel::bench
