/*
 * Drives the call manager through the hook it installs on the store and checks the signals that
 * come out. Calls::start ties the single instance to a store and fills callHook; the table test
 * then calls that hook with an event name and a JSON object and counts callChanged and ringing
 * with spies. The instance dies with its store, so init() and cleanup(), which run around every
 * row, also give each row a fresh manager.
 */
#include "calls/call.h"
#include "core/api.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "facilities/secure_store.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace quel;

namespace {

Settings offline() {
    Settings s;
    s.baseUrl = QStringLiteral("http://127.0.0.1:9");
    s.siteUrl = QStringLiteral("https://brovenhal.example");
    return s;
}

} // namespace

class TestCallsNotify : public QObject {
    Q_OBJECT

    MemorySecureStore secure_;
    std::unique_ptr<Api> api_;
    std::unique_ptr<KeyRing> ring_;
    std::unique_ptr<QuelStore> store_;

private slots:
    void init() {
        api_ = std::make_unique<Api>(&secure_, offline());
        ring_ = std::make_unique<KeyRing>(api_.get(), &secure_);
        store_ = std::make_unique<QuelStore>(api_.get(), ring_.get());
    }
    void cleanup() {
        // Reverse of the order in init(): the store was built on raw pointers to the ring and the
        // Api, and the ring on the Api.
        store_.reset();
        ring_.reset();
        api_.reset();
    }

    void callEventsReachTheCallManager_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QByteArray>("data");
        // A dash means callChanged must stay silent, while an empty string means it must fire once
        // with an empty id.
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("ringing");
        QTest::newRow("state moved") << "call" << QByteArray(R"({"id":"c-5","state":"ended"})") << "c-5" << "";
        // An id given as a JSON number is accepted as well: 42 compares equal to the text "42".
        QTest::newRow("numeric id") << "call" << QByteArray(R"({"id":42,"state":"accepted"})") << "42" << "";
        QTest::newRow("no id") << "call" << QByteArray(R"({"state":"ended"})") << "" << "";
        QTest::newRow("ringing") << "call" << QByteArray(R"({"id":"c-6","state":"ringing"})") << "-" << "c-6";
        QTest::newRow("ice of another call") << "callice" << QByteArray(R"({"id":"c-5"})") << "-" << "";
        QTest::newRow("sdp of another call") << "callsdp" << QByteArray(R"({"id":"c-5"})") << "-" << "";
    }
    void callEventsReachTheCallManager() {
        QFETCH(QString, event);
        QFETCH(QByteArray, data);
        QFETCH(QString, changed);
        QFETCH(QString, ringing);
        Calls::start(store_.get(), nullptr);
        Calls *calls = Calls::instance();
        QVERIFY(calls);
        QVERIFY(bool(store_->callHook));
        QSignalSpy changedSpy(calls, &Calls::callChanged);
        QSignalSpy ringSpy(calls, &Calls::ringing);
        store_->callHook(event, QJsonDocument::fromJson(data).object());
        if (changed == QLatin1String("-")) {
            QCOMPARE(changedSpy.count(), 0);
        } else {
            QCOMPARE(changedSpy.count(), 1);
            QCOMPARE(changedSpy[0][0].toString(), changed);
        }
        QCOMPARE(ringSpy.count(), ringing.isEmpty() ? 0 : 1);
        if (!ringing.isEmpty()) QCOMPARE(ringSpy[0][0].toString(), ringing);
    }

    void callManagerIsOneAndGoesWithItsStore() {
        QVERIFY(!Calls::instance());
        Calls::start(store_.get(), nullptr);
        Calls *first = Calls::instance();
        QVERIFY(first);
        Calls::start(store_.get(), nullptr);
        QCOMPARE(Calls::instance(), first);
        QVERIFY(!first->currentId());
        // Destroying the store must take the manager along; the reset in cleanup() then finds a
        // null pointer and does nothing.
        store_.reset();
        QVERIFY(!Calls::instance());
    }
};

QTEST_GUILESS_MAIN(TestCallsNotify)
#include "test_calls_notify.moc"
