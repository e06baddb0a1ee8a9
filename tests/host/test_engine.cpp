/*
 * Checks the registrar, which makes facilities by name and hands them out by type, and the engine,
 * which holds the window and tells when its first frame is done. The registrar tests work on small
 * local types alone. The engine tests show a real view and let the event loop run until the frame
 * arrives, so callbacks and spies have to be in place before the window is shown.
 */
#include "engine/engine.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace quel;

namespace {
// The value tells which registration made the object.
struct Plain {
    int value = 0;
};
struct Other {};
} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    void registrationFailureIsLoggedAndStartGoesOn_data() {
        QTest::addColumn<int>("how"); // 0 null, 1 throws, 2 duplicate name
        QTest::addColumn<QString>("reason");
        QTest::newRow("made nothing") << 0 << "it could not be made";
        QTest::newRow("threw") << 1 << "no device";
        QTest::newRow("name taken") << 2 << "the name is taken";
    }
    void registrationFailureIsLoggedAndStartGoesOn() {
        QFETCH(int, how);
        QFETCH(QString, reason);
        Registrar r;
        QVERIFY(r.add<Plain>("first", [] { return std::make_shared<Plain>(Plain{1}); }));
        // The duplicate reuses "first" and would hold 2; the value 1 read back below proves that
        // the earlier entry stays.
        const QString name = how == 2 ? QStringLiteral("first") : QStringLiteral("camera");
        // Must come before add(), which logs the warning. The test also fails if this exact text
        // never appears.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("quelmo: facility \"%1\" was not registered: %2").arg(name, reason)));
        const bool ok = r.add<Plain>(name, [how]() -> std::shared_ptr<Plain> {
            if (how == 1) throw std::runtime_error("no device");
            if (how == 2) return std::make_shared<Plain>(Plain{2});
            return nullptr;
        });
        QVERIFY(!ok);
        QVERIFY(r.add<Plain>("after", [] { return std::make_shared<Plain>(Plain{3}); }));
        // The names keep the order of adding, and the failed one leaves no gap.
        QCOMPARE(r.names(), (QStringList{"first", "after"}));
        QCOMPARE(r.get<Plain>("first")->value, 1);
        QCOMPARE(r.get<Plain>("after")->value, 3);
        QCOMPARE(r.get<Plain>("camera"), nullptr);
    }

    void facilityOfAnotherTypeIsNotHandedOut() {
        Registrar r;
        QVERIFY(r.add<Plain>("x", [] { return std::make_shared<Plain>(); }));
        // The name exists but holds a Plain, so asking for another type gives null rather than a
        // wrongly cast pointer.
        QCOMPARE(r.get<Other>("x"), nullptr);
        QVERIFY(r.get<Plain>("x") != nullptr);
        r.clear();
        QCOMPARE(r.get<Plain>("x"), nullptr);
    }

    // The window is shown transparent and turns opaque right after its first frame,
    // once the first-frame callbacks have run.
    void opaqueOnlyFromTheFirstFrame() {
        Engine engine;
        QCOMPARE(Engine::current(), &engine);
        QVERIFY(engine.qml() != nullptr);
        QQuickView *view = engine.view();
        QTemporaryDir dir;
        QFile f(dir.filePath("page.qml"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("import QtQuick\nRectangle { color: \"#008069\"; width: 200; height: 100 }\n");
        f.close();
        view->resize(200, 100);
        view->setSource(QUrl::fromLocalFile(f.fileName()));
        QVERIFY(view->rootObject());

        int calls = 0;
        // -1 means the callback has not run, as 0 is the value expected from it.
        qreal opacityAtFrame = -1;
        engine.onFirstFrame([&] {
            ++calls;
            opacityAtFrame = view->opacity();
        });
        QVERIFY(!engine.firstFrameDone());
        QVERIFY(!view->isVisible());
        engine.showAtFirstFrame();
        QVERIFY(view->isVisible());
        QCOMPARE(view->opacity(), 0.0);
        QTRY_VERIFY(engine.firstFrameDone());
        QCOMPARE(calls, 1);
        // The callback saw 0 and the view now has 1, so the engine turns the window opaque only
        // after the callbacks.
        QCOMPARE(opacityAtFrame, 0.0);
        QCOMPARE(view->opacity(), 1.0);

        // Later frames, and a second request, change nothing.
        view->update();
        // Gives the requested frame time to be drawn; a callback run twice would then show in
        // `calls`.
        QTest::qWait(50);
        engine.showAtFirstFrame();
        QCOMPARE(calls, 1);
        QCOMPARE(view->opacity(), 1.0);
        // A late callback runs at once.
        int late = 0;
        engine.onFirstFrame([&] { ++late; });
        QCOMPARE(late, 1);

        engine.release();
        QCOMPARE(Engine::current(), nullptr);
        QCOMPARE(engine.view(), nullptr);
        // A second release must be harmless, with the view already gone.
        engine.release();
    }

    // Here the window is shown directly, without showAtFirstFrame(), and the signal must still
    // come, once only.
    void shownWindowReportsItsFirstFrame() {
        Engine engine;
        QQuickView *view = engine.view();
        view->resize(100, 100);
        QSignalSpy spy(&engine, &Engine::firstFrame);
        view->show();
        QVERIFY(spy.wait(5000));
        QVERIFY(engine.firstFrameDone());
        // Leaves time for further frames, which must not repeat the signal.
        QTest::qWait(50);
        QCOMPARE(spy.count(), 1);
    }
};

// These tests open windows, so they need the full GUI application.
QTEST_MAIN(TestEngine)
#include "test_engine.moc"
