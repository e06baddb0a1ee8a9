// A stand-in app module for the host tests: it reports what the host did with the
// window and when, then ends the program with code 7.
#include "engine/engine.h"
#include "facilities/secure_store.h"

#include <QCoreApplication>
#include <QQuickView>
#include <QTimer>

#include <atomic>
#include <cstdio>

namespace {
void say(const QByteArray &line) {
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}
} // namespace

extern "C" Q_DECL_EXPORT int quel_app_main(quel::Engine *engine) {
    QQuickView *view = engine->view();
    say("entry visible=" + QByteArray::number(view->isVisible()));
    const QRect g = view->geometry();
    say(QStringLiteral("geometry=%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).toUtf8());
    say("secure_store=" + QByteArray::number(engine->facilities().get<quel::SecureStore>("secure_store") != nullptr));
    // Scene graph set-ups (each with its own graphics context), counted on the render thread.
    static std::atomic<int> setups{0};
    QObject::connect(view, &QQuickWindow::sceneGraphInitialized, view, [] { ++setups; }, Qt::DirectConnection);
    auto seen = [view, engine](const char *what) {
        say(QByteArray(what) + " visible=" + QByteArray::number(view->isVisible())
            + " opacity=" + QByteArray::number(view->opacity()) + " first-frame="
            + QByteArray::number(engine->firstFrameDone()));
    };
    QObject::connect(view, &QWindow::visibleChanged, view, [seen] { seen("shown"); });
    QObject::connect(view, &QWindow::opacityChanged, view, [seen] { seen("opacity"); });
    engine->onFirstFrame([view, seen] {
        seen("first-frame");
        QTimer::singleShot(300, view, [] {
            say("setups=" + QByteArray::number(setups.load()));
            QCoreApplication::exit(7);
        });
    });
    view->setSource(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/data/probe.qml"));
    return 0;
}
