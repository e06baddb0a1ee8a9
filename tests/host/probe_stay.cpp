// A stand-in app module for the single-instance tests: it stays running, minimises
// the window after its first frame and reports the window's state as it changes.
#include "engine/engine.h"

#include <QCoreApplication>
#include <QQuickView>
#include <QTimer>

#include <cstdio>

namespace {
void say(const char *line) {
    std::fprintf(stdout, "%s\n", line);
    std::fflush(stdout);
}
} // namespace

extern "C" Q_DECL_EXPORT int quel_app_main(quel::Engine *engine) {
    QQuickView *view = engine->view();
    engine->onFirstFrame([view] {
        say("first-frame");
        QTimer::singleShot(0, view, [view] { view->showMinimized(); });
        // The state as the window reports it, on every change.
        auto *poll = new QTimer(view);
        auto last = std::make_shared<int>(-1);
        QObject::connect(poll, &QTimer::timeout, view, [view, last] {
            if (!view->isVisible()) return;
            const int minimized = (view->windowStates() & Qt::WindowMinimized) ? 1 : 0;
            if (minimized == *last) return;
            *last = minimized;
            say(minimized ? "state=minimized" : "state=normal");
        });
        poll->start(20);
    });
    // Never outlives a test that forgot it.
    QTimer::singleShot(120000, view, [] { QCoreApplication::exit(3); });
    view->setSource(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/data/probe.qml"));
    return 0;
}
