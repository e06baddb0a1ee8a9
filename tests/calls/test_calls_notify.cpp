#include "calls/call.h"
#include "calls/notify.h"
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

class RecordingNotifications final : public Notifications {
public:
    QList<Notification> shown;
    QStringList cancelled;
    bool initOk = true;
    int inits = 0;
    bool init(const QString &) override {
        ++inits;
        return initOk;
    }
    void show(const Notification &n) override { shown << n; }
    void cancel(const QString &id) override { cancelled << id; }
};

Msg message(const QString &chat, const QString &kind, const QString &text) {
    Msg m;
    m.id = QStringLiteral("9");
    m.chat = chat;
    m.from = QStringLiteral("u2");
    m.kind = kind;
    if (!text.isNull()) m.body = QJsonObject{{QStringLiteral("t"), text}};
    return m;
}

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
        store_.reset();
        ring_.reset();
        api_.reset();
    }

    void notificationRules_data() {
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("openInFront");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("wantTitle");
        QTest::addColumn<QString>("wantText");
        QTest::newRow("text") << true << "asha" << false << false << "text" << "hi there" << true << "Asha" << "hi there";
        QTest::newRow("empty title") << true << "" << false << false << "text" << "yo" << true << "Quelmo" << "yo";
        QTest::newRow("caption wins") << true << "Team" << false << false << "photo" << "look" << true << "Team" << "look";
        QTest::newRow("photo") << true << "team" << false << false << "photo" << QString() << true << "Team"
                               << "\U0001F4F7 Photo";
        QTest::newRow("voice") << true << "é" << false << false << "voice" << QString() << true << "É"
                               << "\U0001F3A4 Voice message";
        QTest::newRow("video") << true << "x" << false << false << "video" << QString() << true << "X"
                               << "\U0001F3AC Video";
        QTest::newRow("file") << true << "x" << false << false << "file" << QString() << true << "X" << "New message";
        QTest::newRow("not opened") << true << "x" << false << false << "text" << QString() << true << "X"
                                    << "New message";
        QTest::newRow("emoji first") << true << "\U0001F600 fun" << false << false << "text" << "a" << true
                                     << "\U0001F600 fun" << "a";
        QTest::newRow("muted") << true << "x" << true << false << "text" << "a" << false << "" << "";
        QTest::newRow("open in front") << true << "x" << false << true << "text" << "a" << false << "" << "";
        QTest::newRow("not in list") << false << "x" << false << false << "text" << "a" << false << "" << "";
    }
    void notificationRules() {
        QFETCH(bool, listed);
        QFETCH(QString, title);
        QFETCH(bool, muted);
        QFETCH(bool, openInFront);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QFETCH(QString, wantTitle);
        QFETCH(QString, wantText);
        std::optional<ChatFacts> chat;
        if (listed) chat = ChatFacts{title, muted};
        const auto n = notificationFor(message(QStringLiteral("c7"), kind, text), chat, openInFront);
        QCOMPARE(n.has_value(), shown);
        if (!n) return;
        QCOMPARE(n->title, wantTitle);
        QCOMPARE(n->text, wantText);
        QCOMPARE(n->payload, QStringLiteral("c7"));
        QCOMPARE(n->id, notificationId(QStringLiteral("c7")));
        QVERIFY(n->id != notificationId(QStringLiteral("c8")));
    }

    void initInstallsTheMessageHook() {
        RecordingNotifications desk;
        Notifier notifier(store_.get(), nullptr, &desk, &secure_);
        bool front = true;
        notifier.foreground = [&] { return front; };
        QVERIFY(!store_->messageHook);
        QCoro::waitFor(notifier.init());
        QCOMPARE(desk.inits, 1);
        QVERIFY(bool(store_->messageHook));

        store_->chats = {Chat{QStringLiteral("c1")}, Chat{QStringLiteral("c2")}};
        store_->messageHook(message(QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("hello")));
        store_->messageHook(message(QStringLiteral("zz"), QStringLiteral("text"), QStringLiteral("unknown chat")));
        QCOMPARE(desk.shown.size(), 1);
        QCOMPARE(desk.shown[0].text, QStringLiteral("hello"));
        QCOMPARE(desk.shown[0].payload, QStringLiteral("c1"));
        QCOMPARE(desk.shown[0].id, notificationId(QStringLiteral("c1")));

        // The open chat notifies only while the app is in the background.
        store_->view = ChatView{QStringLiteral("c2")};
        store_->messageHook(message(QStringLiteral("c2"), QStringLiteral("voice"), QString()));
        QCOMPARE(desk.shown.size(), 1);
        front = false;
        store_->messageHook(message(QStringLiteral("c2"), QStringLiteral("voice"), QString()));
        QCOMPARE(desk.shown.size(), 2);
        QCOMPARE(desk.shown[1].text, QStringLiteral("\U0001F3A4 Voice message"));

        // A tap asks for the chat its payload names.
        QSignalSpy open(&notifier, &Notifier::openChat);
        QVERIFY(bool(desk.onTap));
        desk.onTap(QStringLiteral("c2"));
        QCOMPARE(open.count(), 1);
        QCOMPARE(open[0][0].toString(), QStringLiteral("c2"));
    }

    void failingDesktopStillInstallsTheHook() {
        RecordingNotifications desk;
        desk.initOk = false;
        Notifier notifier(store_.get(), nullptr, &desk, &secure_);
        QCoro::waitFor(notifier.init());
        QVERIFY(bool(store_->messageHook));
        Notifier without(store_.get(), nullptr, nullptr, &secure_);
        store_->messageHook = nullptr;
        QCoro::waitFor(without.init());
        QVERIFY(bool(store_->messageHook));
        store_->chats = {Chat{QStringLiteral("c1")}};
        store_->messageHook(message(QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("x")));
    }

    void clearChatPushRemovesTheChatsNotification() {
        RecordingNotifications desk;
        Notifier notifier(store_.get(), nullptr, &desk, &secure_);
        secure_.values.insert(QStringLiteral("nh:c1"), QStringLiteral("3"));
        secure_.values.insert(QStringLiteral("nh:c10"), QStringLiteral("4"));
        QCoro::waitFor(clearChatPush(QStringLiteral("c1")));
        QCOMPARE(desk.cancelled, QStringList{notificationId(QStringLiteral("c1"))});
        QVERIFY(!secure_.values.contains(QStringLiteral("nh:c1")));
        QVERIFY(secure_.values.contains(QStringLiteral("nh:c10")));
        // A store that refuses writes is swallowed.
        secure_.failWrites = true;
        QCoro::waitFor(clearChatPush(QStringLiteral("c10")));
        QCOMPARE(desk.cancelled.size(), 2);
        secure_.failWrites = false;
    }

    void callEventsReachTheCallManager_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QString>("ringing");
        QTest::newRow("state moved") << "call" << QByteArray(R"({"id":"c-5","state":"ended"})") << "c-5" << "";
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
        store_.reset();
        QVERIFY(!Calls::instance());
    }
};

QTEST_GUILESS_MAIN(TestCallsNotify)
#include "test_calls_notify.moc"
