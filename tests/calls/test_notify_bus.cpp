// Desktop notifications end to end: two clients talk through the local service;
// Bela's client runs the notification front over the real D-Bus facility, on a
// private bus where a notification service of our own records what it is asked.
#include "../core/road_rig.h"
#include "calls/call.h"
#include "calls/notify.h"
#include "ui/navigator.h"
#include "dbus/fake_notification_server.h"
#include "dbus/private_bus.h"
#include "facilities/dbus_notifications.h"
#include "notify_support.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QTest>

using namespace quel;
using namespace quel::road;
using quel::test::FakeNotificationServer;
using quel::test::PrivateBus;
using quel::test::RootRecorder;

// Drives Bela's Notifier from stored messages and call events to real D-Bus requests, and checks
// what a recording server received or still shows. Each test builds its own Run on the one bus
// made in initTestCase. Asha's texts travel through the road to Bela's store, the notifier passes
// them to the D-Bus facility, and the fake server records them; a tap goes the other way and ends
// as a push recorded at the navigator's root. start() must succeed before a test writes. Delivery
// is asynchronous, so the tests poll for arrivals and prove silence with a later marker message.
class TestNotifyBus : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;
    // Goes up by one for each Run, so connections on the shared bus never reuse a name: the third
    // run asks for server3 and client3.
    int round_ = 0;

    // One run: the road with a second chat, the service on the bus (unless not
    // wanted), Bela's facility, navigator and notifier, everything started.
    struct Run {
        // Members are destroyed in reverse order, so the notifier, declared after the road, desk
        // and nav it points into, must stay below them.
        Road road;
        QString chat2;
        std::unique_ptr<FakeNotificationServer> server;
        std::unique_ptr<DBusNotifications> desk;
        RootRecorder root;
        Navigator nav;
        std::unique_ptr<Notifier> notifier;
        // The foreground hook reads this at the moment it is called, so a test can flip it in the
        // middle of a run.
        bool front = true;
        QStringList said;

        // Without the service, server stays null, and such a test must not touch it. A constructor
        // cannot return a failure as start() does, so a failed registration aborts the whole
        // program.
        Run(PrivateBus &bus, int round, bool service) {
            chat2 = road.svc.addChat({road.asha, road.bela});
            if (service) {
                server = std::make_unique<FakeNotificationServer>(bus.connect(QStringLiteral("server%1").arg(round)));
                if (!server->registered()) qFatal("the notification service did not register");
            }
            desk = std::make_unique<DBusNotifications>(bus.connect(QStringLiteral("client%1").arg(round)));
            // Set before start(), so that a line said during start-up is collected too; two tests
            // look at said directly after it.
            desk->say = [this](const QString &line) { said << line; };
            nav.setRoot(&root);
            notifier = std::make_unique<Notifier>(road.b1->store.get(), &nav, desk.get(), &road.b1->secure);
            notifier->foreground = [this] { return front; };
            notifier->readyStep = std::chrono::milliseconds(20);
        }
        // The notifier goes first, while the store, navigator and facility it was given still
        // exist; only then does the navigator let go of the root.
        ~Run() {
            notifier.reset();
            nav.setRoot(nullptr);
        }
        // Waits until Bela's list holds both chats, because tests dereference chatOf() without a
        // null check and write to either chat at once.
        bool start() {
            QCoro::waitFor(notifier->init());
            if (!road.startAll()) return false;
            QuelStore *bela = road.b1->store.get();
            return eventually([&] { return bela->chatOf(road.chat) && bela->chatOf(chat2); }, 10000);
        }
        // Asha writes `text` into `chat` from her first device.
        void ashaWrites(const QString &chat, const QString &text) {
            // sendText() takes no chat, so the text goes to the one opened here; the order matters
            // when a test alternates between chats.
            road.a1->open(chat);
            // A value coming back means refusal. Acceptance says nothing about arrival, so callers
            // still have to wait on Bela's side.
            if (road.a1->store->sendText(text)) qFatal("the text was refused");
        }
        // The text of the last message Bela's list has of a chat.
        QString lastIn(const QString &chat) const {
            // An unknown chat and a chat without messages both give an empty string, so a polling
            // caller needs no null checks.
            const Chat *c = road.b1->store->chatOf(chat);
            return c && c->last ? c->last->text() : QString();
        }
    };

private slots:
    void initTestCase() {
        bus_ = std::make_unique<PrivateBus>();
        // When this fails Qt Test runs none of the test functions, so none of them dereferences a
        // bus that is not there.
        QVERIFY2(bus_->ok(), "dbus-daemon did not start");
    }
    void cleanupTestCase() { bus_.reset(); }

    void aMessageRaisesOneNotificationPerChat() {
        Run run(*bus_, ++round_, true);
        QVERIFY(run.start());
        QVERIFY(run.said.isEmpty());
        FakeNotificationServer &server = *run.server;
        run.ashaWrites(run.road.chat, QStringLiteral("hello Bela"));
        QTRY_COMPARE_WITH_TIMEOUT(server.notifies().size(), 1, 15000);
        // A copy, since the id is needed after the second request has been recorded.
        const auto first = server.notifies().at(0);
        QCOMPARE(first.appName, QStringLiteral("Quelmo"));
        QCOMPARE(first.summary, QStringLiteral("Asha"));
        QCOMPARE(first.body, QStringLiteral("hello Bela"));
        // In the notification protocol the actions list alternates key and label, and the key
        // "default" stands for a click on the notification itself. value(0) gives an empty string
        // for an empty list instead of asserting.
        QCOMPARE(first.actions.value(0), QStringLiteral("default"));

        // The later message replaces the earlier: still one notification.
        run.ashaWrites(run.road.chat, QStringLiteral("are you there?"));
        QTRY_COMPARE_WITH_TIMEOUT(server.notifies().size(), 2, 15000);
        // notifies() counts requests and shown holds what is still on the desktop: two requests,
        // the second naming the first one's id, leave one entry.
        QCOMPARE(server.notifies().at(1).replaces, first.id);
        QCOMPARE(server.shown.size(), 1);
        QCOMPARE(server.shown.first().body, QStringLiteral("are you there?"));
    }

    void aTapOpensThatChat() {
        Run run(*bus_, ++round_, true);
        QVERIFY(run.start());
        FakeNotificationServer &server = *run.server;
        run.ashaWrites(run.road.chat, QStringLiteral("one"));
        run.ashaWrites(run.chat2, QStringLiteral("two"));
        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 2, 15000);
        // The protocol never hands out id 0, so 0 can mean "not found" until the loop meets the
        // body "two".
        uint second = 0;
        for (const auto &n : server.shown)
            if (n.body == QLatin1String("two")) second = n.id;
        QVERIFY(second);
        server.invoke(second);
        QTRY_COMPARE_WITH_TIMEOUT(run.root.pushes.size(), 1, 15000);
        const auto &push = run.root.pushes.at(0);
        QCOMPARE(push.url, QUrl(QStringLiteral("qrc:/quel/qml/ChatScreen.qml")));
        QCOMPARE(push.properties.value(QStringLiteral("chatId")).toString(), run.chat2);
        QCOMPARE(push.properties.value(QStringLiteral("title")).toString(), QStringLiteral("Asha"));
        QCOMPARE(push.properties.value(QStringLiteral("peer")).toString(), run.road.asha);
        QCOMPARE(push.properties.value(QStringLiteral("isGroup")).toBool(), false);

        // A tap on another program's notification opens nothing.
        server.invoke(server.showForOther(QStringLiteral("mail")));
        // Opening the chat clears its notification on the desktop.
        QCoro::waitFor(clearChatPush(run.chat2));
        // Two of ours plus the mail program's make three; closing the one for chat2 brings it back
        // to two.
        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 2, 15000); // ours left, and the other program's
        QVERIFY(!server.shown.contains(second));
        // Still the single push from the first tap, so the mail program's notification added none.
        QCOMPARE(run.root.pushes.size(), 1);
    }

    void aTapBringsTheWindowToTheFront() {
        Run run(*bus_, ++round_, true);
        QQuickWindow window;
        window.resize(400, 300);
        // This parent link is the only connection between the navigator's root and the window;
        // nothing else in the test tells the app which window to raise.
        run.root.setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(run.start());
        FakeNotificationServer &server = *run.server;
        // Another window has the focus, and ours is minimised.
        QWindow other;
        other.resize(200, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.requestActivate();
        // The other window must really hold the focus first, or the focus check at the end would
        // pass without the tap doing anything.
        QTRY_COMPARE(QGuiApplication::focusWindow(), &other);
        window.setWindowStates(Qt::WindowMinimized);
        QTRY_VERIFY(window.windowStates() & Qt::WindowMinimized);

        run.ashaWrites(run.road.chat, QStringLiteral("look at this"));
        QTRY_COMPARE_WITH_TIMEOUT(server.shown.size(), 1, 15000);
        server.invoke(server.shown.firstKey(), QStringLiteral("default"), QStringLiteral("token-1"));
        QTRY_COMPARE_WITH_TIMEOUT(run.root.pushes.size(), 1, 15000);
        QCOMPARE(run.root.pushes.at(0).properties.value(QStringLiteral("chatId")).toString(), run.road.chat);
        QTRY_VERIFY(!(window.windowStates() & Qt::WindowMinimized));
        QTRY_COMPARE(QGuiApplication::focusWindow(), &window);
        // The token was this tap's only.
        QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
        // The window is declared after run and so is destroyed first; the root item belongs to run
        // and is taken out before that.
        run.root.setParentItem(nullptr);
    }

    void aMutedChatRaisesNothing() {
        Run run(*bus_, ++round_, true);
        QVERIFY(run.start());
        QuelStore *bela = run.road.b1->store.get();
        QCOMPARE(QCoro::waitFor(bela->muteFor(run.road.chat, -1)), std::optional<QString>());
        QVERIFY(bela->chatOf(run.road.chat)->muted);
        run.ashaWrites(run.road.chat, QStringLiteral("quiet please"));
        // Waiting until the muted message is in Bela's list rules out that silence only means slow
        // delivery.
        QVERIFY(eventually([&] { return run.lastIn(run.road.chat) == QLatin1String("quiet please"); }, 15000));
        // A later message of another chat is raised; nothing came before it.
        run.ashaWrites(run.chat2, QStringLiteral("loud"));
        // Had the muted chat been raised, "quiet please" would be the first record and "loud" the
        // second.
        QTRY_COMPARE_WITH_TIMEOUT(run.server->notifies().size(), 1, 15000);
        QCOMPARE(run.server->notifies().at(0).body, QStringLiteral("loud"));
    }

    void theOpenChatRaisesNothingWhileTheAppIsInFront() {
        Run run(*bus_, ++round_, true);
        QVERIFY(run.start());
        // Opens the chat on Bela's own device; together with front being true this is the case
        // that must stay silent.
        run.road.b1->open(run.road.chat);
        run.ashaWrites(run.road.chat, QStringLiteral("seen already"));
        QVERIFY(eventually([&] { return run.road.b1->withText(QStringLiteral("seen already")).has_value(); }, 15000));
        run.ashaWrites(run.chat2, QStringLiteral("elsewhere"));
        QTRY_COMPARE_WITH_TIMEOUT(run.server->notifies().size(), 1, 15000);
        QCOMPARE(run.server->notifies().at(0).body, QStringLiteral("elsewhere"));

        // With the window behind others the open chat notifies too.
        run.front = false;
        run.ashaWrites(run.road.chat, QStringLiteral("while away"));
        QTRY_COMPARE_WITH_TIMEOUT(run.server->notifies().size(), 2, 15000);
        QCOMPARE(run.server->notifies().at(1).body, QStringLiteral("while away"));
        // Zero means that nothing is replaced: the earlier message of this chat raised no
        // notification, and the one from chat2 must not be taken over.
        QCOMPARE(run.server->notifies().at(1).replaces, 0u);
    }

    void signOutClosesEveryNotificationOfTheAccount() {
        Run run(*bus_, ++round_, true);
        QVERIFY(run.start());
        run.ashaWrites(run.road.chat, QStringLiteral("one"));
        run.ashaWrites(run.chat2, QStringLiteral("two"));
        QTRY_COMPARE_WITH_TIMEOUT(run.server->shown.size(), 2, 15000);
        // Taken before the logout, which empties shown. The keys come out in ascending order.
        const QList<uint> ids = run.server->shown.keys();
        QCoro::waitFor(run.road.b1->store->logout());
        QTRY_VERIFY_WITH_TIMEOUT(run.server->shown.isEmpty(), 15000);
        QList<uint> closed;
        for (const auto &c : run.server->closes()) closed << c.id;
        // Closes are recorded as they arrive, so they are sorted to match ids. Comparing whole
        // lists also catches a repeat: closes 1, 2, 1 against ids 1, 2 would fail.
        std::sort(closed.begin(), closed.end());
        QCOMPARE(closed, ids);
    }

    void theCallNoticeGoesWhenTheCallMovesOn() {
        Run run(*bus_, ++round_, true);
        QVERIFY(run.start());
        QuelStore *bela = run.road.b1->store.get();
        Calls::start(bela, &run.nav);
        QVERIFY(Calls::instance());
        // A call that rings here shows its notice.
        run.road.svc.pushEvent(run.road.bela, QStringLiteral("call"),
                               QJsonObject{{QStringLiteral("id"), QStringLiteral("k1")},
                                           {QStringLiteral("state"), QStringLiteral("ringing")},
                                           {QStringLiteral("name"), QStringLiteral("Asha")},
                                           {QStringLiteral("video"), true}});
        QTRY_COMPARE_WITH_TIMEOUT(run.server->shown.size(), 1, 15000);
        // Copied because the entry leaves shown when the call ends, while its id is compared after
        // that.
        const auto notice = run.server->shown.first();
        QCOMPARE(notice.summary, QStringLiteral("Asha"));
        QCOMPARE(notice.body, QStringLiteral("Quelmo video call"));
        QVERIFY(notice.actions.isEmpty());
        // Another call's news leaves it; the end of this call takes it away.
        run.road.svc.pushEvent(run.road.bela, QStringLiteral("call"),
                               QJsonObject{{QStringLiteral("id"), QStringLiteral("k0")},
                                           {QStringLiteral("state"), QStringLiteral("ended")}});
        run.road.svc.pushEvent(run.road.bela, QStringLiteral("call"),
                               QJsonObject{{QStringLiteral("id"), QStringLiteral("k1")},
                                           {QStringLiteral("state"), QStringLiteral("missed")}});
        QTRY_VERIFY_WITH_TIMEOUT(run.server->shown.isEmpty(), 15000);
        // An empty desktop alone would not reveal a repeated close, so the requests are counted as
        // well.
        QCOMPARE(run.server->closes().size(), 1);
        QCOMPARE(run.server->closes().at(0).id, notice.id);
    }

    void withoutAServiceTheAppRunsOnAndSaysSoOnce() {
        Run run(*bus_, ++round_, false);
        QVERIFY(run.start());
        QCOMPARE(run.said.size(), 1);
        // The store still has its message hook, so the messages below do pass through the notifier
        // with no service to take them.
        QVERIFY(bool(run.road.b1->store->messageHook));
        run.ashaWrites(run.road.chat, QStringLiteral("anyone?"));
        run.ashaWrites(run.chat2, QStringLiteral("hello?"));
        QVERIFY(eventually([&] { return run.lastIn(run.chat2) == QLatin1String("hello?"); }, 15000));
        QCOMPARE(run.lastIn(run.road.chat), QStringLiteral("anyone?"));
        QCoro::waitFor(clearChatPush(run.road.chat));
        // Two messages and a clear have gone by since start-up, and none of them added a second
        // line.
        QCOMPARE(run.said.size(), 1);
        QCOMPARE(run.road.b1->store->phase, Phase::ready);
    }
};

// Supplies main() with the application object and event handling that the windows and the polling
// rely on.
QTEST_MAIN(TestNotifyBus)
#include "test_notify_bus.moc"
#include "moc_notify_support.cpp"
