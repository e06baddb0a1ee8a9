// The desktop notification facility against a notification service of our own on
// a private bus.
#include "dbus/fake_notification_server.h"
#include "dbus/private_bus.h"
#include "facilities/dbus_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace quel;
using quel::test::FakeNotificationServer;
using quel::test::PrivateBus;

namespace {

// The arguments of one onTap call, kept so that tests can check both the number and the order of
// taps.
struct Tap {
    QString payload;
    QString action;
    QString token;
};

} // namespace

// Client and service run in the same thread and talk over a real bus, so a test acts, lets the
// event loop spin in a QTRY macro, and then compares what the service logged. The bus lasts for
// the whole program, while up() builds a new service and client for a test and cleanup() removes
// them.
class TestDBusNotifications : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<FakeNotificationServer> server_;
    std::unique_ptr<DBusNotifications> desk_;
    QList<Tap> taps_;
    // Lines the facility reported through say. A normal run is expected to leave this empty, a
    // failed init() to add one.
    QStringList said_;
    // Makes connection names differ from test to test. Qt returns the existing connection when a
    // name is used again, and those of earlier tests stay open until the bus object goes.
    int round_ = 0;

    // A facility on the bus, started against a server with these capabilities.
    void up(const QStringList &caps = {QStringLiteral("body"), QStringLiteral("actions")}) {
        ++round_;
        server_ = std::make_unique<FakeNotificationServer>(bus_->connect(QStringLiteral("server%1").arg(round_)), caps);
        // Fails if the service name is still owned, for instance by a server that an earlier test
        // left behind.
        QVERIFY(server_->registered());
        desk_ = std::make_unique<DBusNotifications>(bus_->connect(QStringLiteral("client%1").arg(round_)));
        desk_->say = [this](const QString &line) { said_ << line; };
        desk_->onTap = [this](const QString &payload, const QString &action, const QString &token) {
            taps_ << Tap{payload, action, token};
        };
        // waitFor spins the event loop while the coroutine runs. The service answers from this
        // same thread, so waiting without the loop would never see a reply.
        QVERIFY(QCoro::waitFor(desk_->init(QStringLiteral("Quelmo"))));
    }

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateBus>();
        QVERIFY2(bus_->ok(), "dbus-daemon did not start");
    }
    void cleanup() {
        // The client goes before its service, so it does not see the service leave the bus. It
        // also goes before the lists are cleared, since its callbacks write to them.
        desk_.reset();
        server_.reset();
        taps_.clear();
        said_.clear();
    }
    // Runs after the last cleanup(), when the client and server that used the bus are gone.
    void cleanupTestCase() { bus_.reset(); }

    void showsPlainNotificationsNamedForTheApp() {
        up();
        // The capabilities were already fetched by init(), with a single request.
        QCOMPARE(server_->capabilityAsks, 1);
        QVERIFY(desk_->started());
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("hi there"), QStringLiteral("c1"));
        // show() does not wait for the service, so the call arrives only once this macro lets the
        // event loop run.
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 10000);
        const auto n = server_->notifies().at(0);
        QCOMPARE(n.appName, QStringLiteral("Quelmo"));
        // A replaces id of 0 asks for a new notification.
        QCOMPARE(n.replaces, 0u);
        QCOMPARE(n.icon, QString());
        QCOMPARE(n.summary, QStringLiteral("Asha"));
        QCOMPARE(n.body, QStringLiteral("hi there"));
        // The protocol sends actions as a flat list of key and label pairs, so these two strings
        // are one action: key "default", label "Open".
        QCOMPARE(n.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
        QCOMPARE(n.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("quelmo"));
        // An expiry of -1 leaves the duration to the notification service.
        QCOMPARE(n.timeout, -1);
        QVERIFY(said_.isEmpty());

        // Without a payload there is nothing for a tap to do: no action offered.
        desk_->show(kNoPayloadId, QStringLiteral("Bela"), QStringLiteral("Quelmo voice call"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 2, 10000);
        QVERIFY(server_->notifies().at(1).actions.isEmpty());
    }

    // The first argument of show() is the program's own id. The facility has to map it to the id
    // the service answered, and send that one as the replaces id on the next show.
    void aLaterShowReplacesTheEarlier() {
        up();
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("one"), QStringLiteral("c1"));
        // Waiting for the first call before the second show keeps the two apart. Shows made
        // without a pause are merged, as the next test checks.
        QTRY_COMPARE_WITH_TIMEOUT(server_->notifies().size(), 1, 10000);
        const uint first = server_->notifies().at(0).id;
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("two"), QStringLiteral("c1"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->notifies().size(), 2, 10000);
        QCOMPARE(server_->notifies().at(1).replaces, first);
        // Both calls were logged, but the second took over the first one's id, so a single entry
        // is on screen.
        QCOMPARE(server_->shown.size(), 1);
        QCOMPARE(server_->shown.value(first).body, QStringLiteral("two"));

        // Another id is another notification.
        desk_->show(6, QStringLiteral("Chand"), QStringLiteral("three"), QStringLiteral("c2"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 2, 10000);
        QCOMPARE(server_->notifies().at(2).replaces, 0u);
    }

    void showsInQuickSuccessionLeaveOneNotificationWithTheLast() {
        up();
        for (int i = 1; i <= 5; ++i)
            desk_->show(9, QStringLiteral("Asha"), QStringLiteral("message %1").arg(i), QStringLiteral("c1"));
        // Waits for the final text, not for a count: one notification is already on screen while
        // it still reads "message 1".
        QTRY_VERIFY_WITH_TIMEOUT(!server_->shown.isEmpty() &&
                                     server_->shown.first().body == QStringLiteral("message 5"),
                                 10000);
        // The first went out at once, the last after its answer; those between were overtaken.
        QTRY_COMPARE_WITH_TIMEOUT(server_->notifies().size(), 2, 10000);
        QCOMPARE(server_->shown.size(), 1);
        // The last show could name the first one's id only because it was held back until that id
        // was known.
        QCOMPARE(server_->notifies().at(1).replaces, server_->notifies().at(0).id);
    }

    void cancelClosesWhatIsShown() {
        up();
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("one"), QStringLiteral("c1"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 10000);
        const uint id = server_->shown.firstKey();
        desk_->cancel(5);
        QTRY_VERIFY_WITH_TIMEOUT(server_->shown.isEmpty(), 10000);
        // Exactly one close request, carrying the service's id and not the program's 5.
        QCOMPARE(server_->closes().size(), 1);
        QCOMPARE(server_->closes().at(0).id, id);
        // Nothing under that id any more: the next show is a new notification.
        desk_->cancel(5);
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("two"), QStringLiteral("c1"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 10000);
        QCOMPARE(server_->notifies().last().replaces, 0u);
        // Still 1: the second cancel had nothing to close and sent no request.
        QCOMPARE(server_->closes().size(), 1);
    }

    // The cancel comes while the first show is unanswered, so the service's id is not known yet.
    // The close has to be remembered and sent once the answer brings it.
    void cancelBeforeTheAnswerStillCloses() {
        up();
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("one"), QStringLiteral("c1"));
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("two"), QStringLiteral("c1"));
        desk_->cancel(5);
        // The close request is the last thing the service should receive here, so the checks after
        // it see the final state.
        QTRY_COMPARE_WITH_TIMEOUT(server_->closes().size(), 1, 10000);
        QVERIFY(server_->shown.isEmpty());
        // "two" was overtaken by the cancel and never sent.
        QCOMPARE(server_->notifies().size(), 1);
    }

    // The body must be escaped exactly when the service announces "body-markup". Otherwise it
    // would interpret the user's text as tags, or show the escapes literally.
    void bodiesAreSentAsPlainText_data() {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        QTest::newRow("markup, tags") << true << "<b>bold</b> & more" << "&lt;b&gt;bold&lt;/b&gt; &amp; more";
        // Text that already looks like an entity is escaped once more, so the user sees it as
        // typed. The ampersand itself becomes an entity and the rest follows unchanged.
        QTest::newRow("markup, entity") << true << "&amp; stays" << "&amp;amp; stays";
        // Quotes have no special meaning in text between tags, so they are passed on as they are.
        QTest::newRow("markup, quotes kept") << true << "\"it's\"" << "\"it's\"";
        QTest::newRow("markup, plain") << true << "hi \U0001F600" << "hi \U0001F600";
        // The same input as the first row, sent unchanged because this service does not announce
        // markup.
        QTest::newRow("no markup") << false << "<b>bold</b> & more" << "<b>bold</b> & more";
    }
    void bodiesAreSentAsPlainText() {
        QFETCH(bool, markup);
        QFETCH(QString, body);
        QFETCH(QString, sent);
        QStringList caps{QStringLiteral("body"), QStringLiteral("actions")};
        if (markup) caps << QStringLiteral("body-markup");
        up(caps);
        // The title contains tags and an ampersand in every row, so escaping it by mistake would
        // show with either kind of service.
        desk_->show(5, QStringLiteral("<i>A & B</i>"), body, QStringLiteral("c1"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->notifies().size(), 1, 10000);
        QCOMPARE(server_->notifies().at(0).body, sent);
        // The summary is never markup.
        QCOMPARE(server_->notifies().at(0).summary, QStringLiteral("<i>A & B</i>"));
    }

    // The service knows only its own ids, so the facility has to find the payload that belongs to
    // the tapped one. Two notifications with different payloads make a mix-up visible.
    void aTapHandsBackThePayload() {
        up();
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("one"), QStringLiteral("chat-1"));
        desk_->show(6, QStringLiteral("Bela"), QStringLiteral("two"), QStringLiteral("chat-2"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 2, 10000);
        const uint second = server_->notifies().at(1).id;
        // The second one is tapped, so a facility that handed back the first or oldest payload
        // would fail.
        server_->invoke(second);
        QTRY_COMPARE_WITH_TIMEOUT(taps_.size(), 1, 10000);
        QCOMPARE(taps_.at(0).payload, QStringLiteral("chat-2"));
        QCOMPARE(taps_.at(0).action, QStringLiteral("default"));
        QCOMPARE(taps_.at(0).token, QString());

        // The desktop's activation token comes with its own tap only; one that is
        // not a plain word is dropped.
        const uint first = server_->notifies().at(0).id;
        server_->invoke(first, QStringLiteral("default"), QStringLiteral("wl-token_42"));
        // Sent straight after a tap that had a token, and without one of its own. A token kept too
        // long would turn up here.
        server_->invoke(second, QStringLiteral("default"));
        // The space and the newline make this token unacceptable, yet the tap still has to arrive,
        // with an empty token.
        server_->invoke(first, QStringLiteral("default"), QStringLiteral("bad token\n"));
        // One tap from before plus these three. They arrive in the order sent, so the positions 1
        // to 3 below match the calls above.
        QTRY_COMPARE_WITH_TIMEOUT(taps_.size(), 4, 10000);
        QCOMPARE(taps_.at(1).payload, QStringLiteral("chat-1"));
        QCOMPARE(taps_.at(1).token, QStringLiteral("wl-token_42"));
        QCOMPARE(taps_.at(2).token, QString());
        QCOMPARE(taps_.at(3).token, QString());
    }

    void actionsOfOthersAreIgnored() {
        up();
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("one"), QStringLiteral("chat-1"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 10000);
        const uint ours = server_->notifies().at(0).id;
        // Another program's notification, and a signal sent by a client that is not the service.
        server_->invoke(server_->showForOther(QStringLiteral("mail")));
        // A separate connection is a separate peer with its own unique bus name, which is what
        // tells its signals from the service's.
        QDBusConnection stranger = bus_->connect(QStringLiteral("stranger%1").arg(round_));
        QDBusMessage spoof = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("ActionInvoked"));
        // The spoof carries the real id, path, interface and member, so its sender is the one
        // thing that sets it apart from a genuine tap.
        spoof << ours << QStringLiteral("default");
        QVERIFY(stranger.send(spoof));
        // Once the bus has answered the stranger's next call it has passed the spoof
        // on; the service's own tap reaches us after it.
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
        // Asynchronous, so that the event loop keeps running and the client can process what the
        // bus delivers meanwhile.
        QDBusPendingCall pong = stranger.asyncCall(ping);
        QTRY_VERIFY_WITH_TIMEOUT(pong.isFinished(), 10000);
        server_->invoke(ours);
        // Neither the other program's tap nor the spoof may count, so the genuine one is expected
        // to be the only entry.
        QTRY_COMPARE_WITH_TIMEOUT(taps_.size(), 1, 10000);
        QCOMPARE(taps_.at(0).payload, QStringLiteral("chat-1"));
    }

    void aDismissedNotificationIsForgotten() {
        up();
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("one"), QStringLiteral("chat-1"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 10000);
        const uint id = server_->notifies().at(0).id;
        // The service has the notification on screen before its answer reaches the client, so this
        // waits until the client itself counts it as shown.
        QTRY_VERIFY_WITH_TIMEOUT(desk_->isShown(5), 10000);
        server_->dismiss(id);
        // The close signal crosses the bus as well, so the client forgets the notification a
        // little later than the service does.
        QTRY_VERIFY_WITH_TIMEOUT(!desk_->isShown(5), 10000);
        // Its id means nothing to us now: a later tap on it is dropped, and the next
        // show of the chat is a new notification.
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("two"), QStringLiteral("chat-1"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->notifies().size(), 2, 10000);
        // No replaces id, although the program's id 5 is the same: the mapping went away with the
        // dismissal.
        QCOMPARE(server_->notifies().at(1).replaces, 0u);
        // The old id is tapped first and the live one second. Both notifications had the payload
        // "chat-1", so the number of taps is what is checked first.
        server_->invoke(id);
        server_->invoke(server_->notifies().at(1).id);
        QTRY_COMPARE_WITH_TIMEOUT(taps_.size(), 1, 10000);
        QCOMPARE(taps_.at(0).payload, QStringLiteral("chat-1"));
    }

    // An error in place of an id must leave no mapping behind, so the next show under the same
    // program id starts a new notification.
    void aRefusedShowChangesNothing() {
        up();
        server_->refuse = true;
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("one"), QStringLiteral("c1"));
        // Refused calls are logged too, which lets the test see that the show was attempted though
        // nothing appears on screen.
        QTRY_COMPARE_WITH_TIMEOUT(server_->notifies().size(), 1, 10000);
        server_->refuse = false;
        desk_->show(5, QStringLiteral("Asha"), QStringLiteral("two"), QStringLiteral("c1"));
        QTRY_COMPARE_WITH_TIMEOUT(server_->shown.size(), 1, 10000);
        // Index 1 because the refused call holds index 0.
        QCOMPARE(server_->notifies().at(1).replaces, 0u);
    }

    // The bus works but nobody owns the service name, since up() is not called and cleanup()
    // removed the earlier server. init() must return false rather than throw, and say so once.
    void noServiceOnTheBusTurnsNotificationsOff() {
        ++round_;
        DBusNotifications desk(bus_->connect(QStringLiteral("lonely%1").arg(round_)));
        desk.say = [this](const QString &line) { said_ << line; };
        QVERIFY(!QCoro::waitFor(desk.init(QStringLiteral("Quelmo"))));
        QVERIFY(!desk.started());
        QCOMPARE(said_.size(), 1);
        QVERIFY2(said_.at(0).contains(QLatin1String("off for this run")), qPrintable(said_.at(0)));
        // After a failed init() the facility throws on use, so a caller that ignores started() has
        // to be ready for NotificationError.
        QVERIFY_THROWS_EXCEPTION(NotificationError, desk.show(1, QStringLiteral("a"), QStringLiteral("b"),
                                                              QStringLiteral("c")));
        QVERIFY_THROWS_EXCEPTION(NotificationError, desk.cancel(1));
        // The two failed calls added no line: the reason is reported once, not at each attempt.
        QCOMPARE(said_.size(), 1);
    }

    // Here the connection itself is not open, because no socket exists at that path. The outcome
    // must match that of a bus without the service.
    void noBusAtAllTurnsNotificationsOff() {
        DBusNotifications desk(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                             QStringLiteral("nobus")));
        desk.say = [this](const QString &line) { said_ << line; };
        QVERIFY(!QCoro::waitFor(desk.init(QStringLiteral("Quelmo"))));
        QCOMPARE(said_.size(), 1);
        QVERIFY_THROWS_EXCEPTION(NotificationError, desk.show(1, QStringLiteral("a"), QStringLiteral("b"),
                                                              QStringLiteral("c")));
        // This connection was not made through PrivateBus, which closes only the names it handed
        // out, so the test removes it from Qt's table itself.
        QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
    }

private:
    // Far from the small ids used elsewhere in these tests, yet within a signed 32-bit int, whose
    // largest value is 0x7FFFFFFF.
    static constexpr int kNoPayloadId = 0x7FFFFFF0;
};

// Runs with a QCoreApplication, whose event loop is enough for D-Bus, so no display is needed.
QTEST_GUILESS_MAIN(TestDBusNotifications)
#include "test_dbus_notifications.moc"
