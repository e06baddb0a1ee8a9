// The order chat on screen, in its popup, for a customer and a provider on
// devices of their own talking through the local service: texts, a recorded
// voice clip, a device that joins later, closed chats, failures of sending and
// recording, day chips and system lines, scrolling, the app leaving the front.
#include "business/order_rig.h"
#include "business/screen_rig.h"

#include "core/private_dir.h"
#include "facilities/gst_audio.h"

#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;
using namespace quel::orders;
using namespace quel::screens;

namespace {

// A recorder that writes a file of a chosen size, or fails to start.
class HandRecorder final : public AudioRecorder {
public:
    // The count of bytes stop() writes. They are all the letter v and no real audio, so a test can
    // pick a file size without recording for long.
    int size = 6000;
    bool allowed = true;
    QString path;
    QCoro::Task<bool> hasPermission() override { co_return allowed; }
    // Only the path is kept here and the settings are ignored. No file exists until stop() makes
    // it.
    QCoro::Task<bool> start(QString p, RecordSettings) override
    {
        path = p;
        co_return true;
    }
    // A fixed level, so whatever asks for the input's loudness gets a value with no sound coming
    // in.
    std::optional<double> levelDb() override { return -12.0; }
    // Needs start() first, because the path is empty until then. An existing file is emptied
    // before the new bytes go in, and false comes back if the file cannot be opened.
    QCoro::Task<bool> stop() override
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) co_return false;
        f.write(QByteArray(size, 'v'));
        co_return true;
    }
    bool failed() const override { return false; }
};

// A clock that stands still until a test moves it, so a recording's length is exactly what the
// test adds, however slow the machine is.
class SetClock final : public Clock {
public:
    // Tests write to this directly while the screen holds a pointer to the clock. Only differences
    // count: adding 119'000 and then 1'000 makes a recording of 120 seconds.
    mutable qint64 now = 1'765'000'000'000;
    qint64 nowMs() const override { return now; }
};

// One party's window with its order chat open.
struct Side {
    Window window;
    Gadget *device = nullptr;
    // Set by the continuation in openChat() once the popup's task has ended. That lambda refers to
    // this Side, so a Side must not be copied or moved after its chat is opened.
    bool closed = false;

    // Looked up afresh on each call, so it is null before the popup is built and null again after
    // it has gone. Do not keep the pointer across a close.
    QQuickItem *page() const { return window.item(QStringLiteral("orderChatScreen")); }
    // Null while there is no page, and also when the page's property holds no object of this type
    // yet. openChat() waits for it to be set before anything else touches the state.
    OrderChatScreenState *state() const
    {
        QQuickItem *p = page();
        return p ? qobject_cast<OrderChatScreenState *>(p->property("screenState").value<QObject *>()) : nullptr;
    }
    // The tests read a null result as "not on screen", for example for the composer of a closed
    // chat.
    QQuickItem *item(const QString &name) const { return shown(page(), name); }
    QQuickItem *field() const { return item(QStringLiteral("orderField")); }
    QQuickItem *action() const { return item(QStringLiteral("orderAction")); }
    OrderMessagesModel *model() const { return state() ? state()->model() : nullptr; }
    int rows() const { return model() ? model()->rowCount() : 0; }
    // Unlike rows(), this does not check for a missing model. Call it only after openChat() has
    // succeeded and with a row below rows().
    QVariant role(int row, int role) const { return model()->data(model()->index(row), role); }
    QString kindAt(int row) const { return role(row, OrderMessagesModel::KindRole).toString(); }
    QString textAt(int row) const { return role(row, OrderMessagesModel::TextRole).toString(); }
    QString tickAt(int row) const { return role(row, OrderMessagesModel::TickRole).toString(); }
    // Searches from the end, so with several rows of a kind the newest is found. The tests use -1
    // as proof that no such row exists.
    int lastRow(const QString &kind) const
    {
        for (int i = rows() - 1; i >= 0; --i)
            if (kindAt(i) == kind) return i;
        return -1;
    }
    // The list's item for `row`: null until the list has made it, which it
    // does on the frame after the row came (the model has it before).
    QQuickItem *rowItem(int row) const
    {
        QQuickItem *list = item(QStringLiteral("orderMessages"));
        QQuickItem *made = nullptr;
        // itemAtIndex belongs to the QML list and is called by name through the meta object. If
        // the call fails, the pointer stays null. The check on the row lets callers pass the -1 of
        // lastRow() straight in.
        if (list && row >= 0)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, made), Q_ARG(int, row));
        return made;
    }
    // Compares whole texts and looks at neither sender nor state. A bubble still being sent
    // matches too, so a hit alone does not prove that the service has the message.
    bool has(const QString &text) const
    {
        for (int i = 0; i < rows(); ++i)
            if (textAt(i) == text) return true;
        return false;
    }
};

// What the popup knows of the order before its first pull. The service name is in lower case on
// purpose of the header check, which expects "Bathroom tiling · #1040". The id goes in as a
// number, and a text that is no number would become 0.
QJsonObject orderMap(const QString &id)
{
    return QJsonObject{{QStringLiteral("id"), id.toLongLong()},
                       {QStringLiteral("serviceName"), QStringLiteral("bathroom tiling")},
                       {QStringLiteral("enquiryNo"), 1040},
                       {QStringLiteral("status"), QStringLiteral("accepted")}};
}

} // namespace

class TestScreenOrderChat : public QObject {
    Q_OBJECT
    QTemporaryDir media_;

    // Returns a bool instead of using QVERIFY, which would leave only this helper and let the test
    // run on. Callers wrap it in QVERIFY themselves. Pass false for `wait` when the first pull is
    // meant to be slow or to fail, since loaded() is then not to be waited for.
    bool openChat(OrderRig &rig, Side &side, Gadget *device, QSize size = {1100, 760}, bool wait = true)
    {
        side.device = device;
        if (!side.window.show(size)) return false;
        // The popup runs as a coroutine that ends when the chat is closed, so this must not be
        // waited for here. Tying the continuation to the window's root keeps it from running after
        // the root is gone.
        QCoro::connect(openOrderChat(side.window.root, device->store.get(), orderMap(rig.order)), side.window.root,
                       [&side] { side.closed = true; });
        if (!QTest::qWaitFor([&] { return side.state() != nullptr; }, 5000)) return false;
        // The popup has faded in.
        if (!QTest::qWaitFor([&] {
                // A frame not yet built counts as not ready, so this one wait covers both the
                // building and the fade. Later clicks and screenshots then meet a fully opaque
                // page.
                QQuickItem *f = side.window.item(QStringLiteral("popupFrame"));
                return f && f->opacity() >= 1.0;
            }, 5000))
            return false;
        return !wait || QTest::qWaitFor([&] { return side.state()->loaded(); }, 10000);
    }

    static void type(Side &side, const QString &text) { typeInto(side.window.win(), side.field(), text); }

    static void sendText(Side &side, const QString &text)
    {
        type(side, text);
        // The same button records while the field is empty, so a click before the typed text has
        // reached the state would start a recording. If this wait times out, the test is marked
        // failed but only this helper returns.
        QTRY_COMPARE(side.state()->action(), QStringLiteral("send"));
        click(side.window.win(), side.action());
    }

    // What an input method hands over at once, emoji included.
    static void commit(Side &side, const QString &text)
    {
        // The click gives the field the focus. The event below goes to whatever object has the
        // focus, so the order matters.
        click(side.window.win(), side.field());
        QInputMethodEvent e;
        // A commit string carries the whole text in one event. An emoji outside the basic plane
        // takes two UTF-16 units, which does not fit key events made one unit at a time.
        e.setCommitString(text);
        QCoreApplication::sendEvent(QGuiApplication::focusObject(), &e);
    }

private slots:
    void initTestCase()
    {
        // Keeps the clip files inside a temporary directory that is removed with this test object,
        // so nothing reaches the user's own data.
        setPrivateMediaDir(media_.filePath(QStringLiteral("private")));
        // A notice stays up for a minute, longer than any wait that reads it, so a slow machine
        // cannot miss it.
        toastMs = 60000;
        // These are static settings shared by all chat states in the process. Short intervals let
        // polls and the recording time move within the waits of the tests.
        OrderChatScreenState::pollMs = 250;
        OrderChatScreenState::recordTickMs = 100;
        // fakesink needs no sound device. With sync=true it still consumes the clip at the pace of
        // the clock, so a test can catch the player while it plays and see its position advance.
        OrderChatScreenState::playerFactory() = [] { return std::unique_ptr<AudioPlayer>(std::make_unique<GstPlayer>("fakesink sync=true")); };
        OrderChatScreenState::recorderFactory() = [] {
            // A live sine tone stands in for the microphone. Being live, it delivers samples in
            // real time, so the length of a recording follows the time waited.
            return std::unique_ptr<AudioRecorder>(std::make_unique<GstRecorder>("audiotestsrc is-live=true wave=sine volume=0.6"));
        };
    }
    void init()
    {
        // Runs before each test function and each data row, and undoes what an earlier one
        // changed, even if that one failed halfway. The recorder factory is not among these, so
        // recordingProblems() puts it back itself.
        OrderChatScreenState::pollMs = 250;
        // Tests point this at a SetClock on their own stack. Without the reset, the next test
        // would read a clock that no longer exists.
        OrderChatScreenState::recorderClock = nullptr;
        OrderChatScreenState::voiceFetchLimitMs = 60000;
    }

    void customerAndProviderTalk()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        // Stored before anything else and dated a minute back, so it is row 0 when the chat opens.
        rig.svc.orders().addSystemLine(rig.order, QStringLiteral("Order placed."), QDateTime::currentMSecsSinceEpoch() - 60000);
        Side customer;
        // Long enough for the page to build its header on a loaded machine first.
        rig.svc.delayHead(QStringLiteral("/api/jobs/%1/chat").arg(rig.order), 5000);
        // Not waiting for the load, as the held reply keeps loaded() false for five seconds and
        // the loading view is what comes next.
        QVERIFY(openChat(rig, customer, rig.c1.get(), {1100, 760}, false));
        // Until the first pull is in: a spinner, the order map's header.
        QTRY_VERIFY(customer.item(QStringLiteral("orderChatSpinner")));
        QTRY_COMPARE(textOf(customer.item(QStringLiteral("orderChatTitle"))), QStringLiteral("Order chat"));
        QTRY_COMPARE(textOf(customer.item(QStringLiteral("orderChatSubtitle"))), QStringLiteral("Bathroom tiling · #1040"));
        // Asked a second time on purpose: the spinner is still there, so the header texts just
        // compared came from the order map and not from the reply.
        QVERIFY(customer.item(QStringLiteral("orderChatSpinner")));
        QVERIFY(screenshot(customer.window.win(), QStringLiteral("order_chat_loading")));
        // The limit has to cover the five seconds of delay and leave room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(customer.state()->loaded(), 15000);
        // The reply brings the other party's name, which replaces the plain "Order chat".
        QCOMPARE(textOf(customer.item(QStringLiteral("orderChatTitle"))), QStringLiteral("Pavan Kumar"));
        QVERIFY(customer.item(QStringLiteral("orderE2eNote")));
        QVERIFY(customer.item(QStringLiteral("orderComposer")));
        QCOMPARE(customer.state()->action(), QStringLiteral("mic"));
        QCOMPARE(customer.kindAt(0), QStringLiteral("system"));

        // The customer writes; the bubble waits with a clock, then has its number.
        sendText(customer, QStringLiteral("Hello Pavan, when can you start?"));
        QTRY_VERIFY(customer.has(QStringLiteral("Hello Pavan, when can you start?")));
        QCOMPARE(textOf(customer.field()), QString());
        // The text was already found while its bubble was waiting. Only when sending has ended can
        // the row be checked for its final state.
        QTRY_VERIFY_WITH_TIMEOUT(!customer.state()->sending(), 10000);
        // Kept for the "seen" check below. No message is added before that check, so the index
        // still means this bubble.
        int row = customer.rows() - 1;
        QCOMPARE(customer.role(row, OrderMessagesModel::PendingRole).toBool(), false);
        QCOMPARE(customer.role(row, OrderMessagesModel::MineRole).toBool(), true);
        QCOMPARE(customer.tickAt(row), QStringLiteral("sent"));

        // The provider opens the chat on his device and reads it.
        Side provider;
        QVERIFY(openChat(rig, provider, rig.p1.get()));
        QTRY_VERIFY(provider.has(QStringLiteral("Hello Pavan, when can you start?")));
        QCOMPARE(textOf(provider.item(QStringLiteral("orderChatTitle"))), QStringLiteral("Chitra Rao"));
        QCOMPARE(provider.role(provider.rows() - 1, OrderMessagesModel::MineRole).toBool(), false);
        // He has seen it: the customer's tick turns blue on her next pull.
        QTRY_COMPARE_WITH_TIMEOUT(customer.tickAt(row), QStringLiteral("seen"), 10000);

        sendText(provider, QStringLiteral("Monday at 10, if that suits you."));
        QTRY_VERIFY_WITH_TIMEOUT(customer.has(QStringLiteral("Monday at 10, if that suits you.")), 10000);
        QVERIFY(screenshot(customer.window.win(), QStringLiteral("order_chat_customer")));
        QVERIFY(screenshot(provider.window.win(), QStringLiteral("order_chat_provider")));

        // The customer's other device reads both.
        QCOMPARE(rig.read(rig.c2.get()), (QStringList{QStringLiteral("Hello Pavan, when can you start?"),
                                                      QStringLiteral("Monday at 10, if that suits you.")}));

        // Closing the popup ends the polling.
        click(customer.window.win(), customer.item(QStringLiteral("orderChatClose")));
        // The end of the popup's task and the removal of its page are waited for separately, since
        // they need not fall in the same frame.
        QTRY_VERIFY(customer.closed);
        QTRY_VERIFY(!customer.page());
    }

    void aRecordedVoiceClipTravels()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        Side provider;
        Side customer;
        QVERIFY(openChat(rig, provider, rig.p1.get()));
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        // No text: the button records.
        QCOMPARE(provider.state()->action(), QStringLiteral("mic"));
        click(provider.window.win(), provider.action());
        QTRY_VERIFY(provider.state()->recording());
        QVERIFY(provider.item(QStringLiteral("orderRecordRow")));
        // While recording, the row with the time takes the place of the text field.
        QVERIFY(!provider.item(QStringLiteral("orderField")));
        // Long enough to pass one second and short of two: 1.6 seconds shows as 0:01, as the time
        // counts whole seconds that have passed.
        QTest::qWait(1600);
        QTRY_COMPARE(textOf(provider.item(QStringLiteral("orderRecordTime"))), QStringLiteral("0:01"));
        QVERIFY(screenshot(provider.window.win(), QStringLiteral("order_chat_recording")));
        click(provider.window.win(), provider.action()); // send
        // The bubble can appear before the clip is uploaded, so the end of sending is waited for
        // next, before the service's store is read.
        QTRY_VERIFY(provider.lastRow(QStringLiteral("voice")) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!provider.state()->sending(), 15000);
        const QList<QJsonObject> stored = rig.svc.orders().messages(rig.order);
        QCOMPARE(stored.size(), 1);
        const QJsonObject voice = stored.first().value(QLatin1String("voice")).toObject();
        QCOMPARE(voice.value(QLatin1String("mime")).toString(), QStringLiteral("audio/mp4"));
        // A range, because real time is measured here: the 1.6 seconds of waiting plus whatever
        // the checks, the screenshot and the click take.
        QVERIFY(voice.value(QLatin1String("secs")).toInt() >= 1 && voice.value(QLatin1String("secs")).toInt() <= 3);
        // The message holds no sound itself. The bytes are stored apart from it and fetched
        // through a path of their own when the clip is played.
        QVERIFY(!voice.contains(QLatin1String("data")));

        // The customer plays it: the clip is downloaded, opened and played.
        QTRY_VERIFY_WITH_TIMEOUT(customer.lastRow(QStringLiteral("voice")) >= 0, 10000);
        const int row = customer.lastRow(QStringLiteral("voice"));
        QQuickItem *rowItem = nullptr;
        QTRY_VERIFY((rowItem = shown(customer.page(), QStringLiteral("orderRow_%1").arg(row))));
        // Searched inside the row and not the whole page, so that it is this message's button even
        // if other rows have one of the same name.
        QQuickItem *play = shown(rowItem, QStringLiteral("orderVoicePlay"));
        QVERIFY(play);
        click(customer.window.win(), play);
        VoicePlayer *player = customer.state()->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->playing(), 10000);
        QCOMPARE(player->currentKey(), QStringLiteral("ov%1-1").arg(rig.order));
        // playing() alone could be a mere flag. A position above zero shows that the clip was
        // opened and is moving through the pipeline.
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 0, 5000);
        QVERIFY(screenshot(customer.window.win(), QStringLiteral("order_chat_voice")));
        // A second tap pauses.
        click(customer.window.win(), play);
        QTRY_VERIFY(!player->playing());
        // The paths are copied before the chat is closed, because the player belongs to the page's
        // state and must not be asked afterwards.
        const QStringList files = player->cache().values();
        QCOMPARE(files.size(), 1);
        QVERIFY(QFile::exists(files.first()));
        // Closing lets the clip files go.
        click(customer.window.win(), customer.item(QStringLiteral("orderChatClose")));
        QTRY_VERIFY(customer.closed);
        QTRY_VERIFY(!QFile::exists(files.first()));
    }

    void aRecordingStopsAndIsSentAtTwoMinutes()
    {
        SetClock clock;
        // The clock is declared before the rig and the window, so it is destroyed after them and
        // the pointer stays good for as long as the screen can use it.
        OrderChatScreenState::recorderClock = &clock;
        OrderRig rig;
        QVERIFY(rig.startAll());
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        click(customer.window.win(), customer.action());
        QTRY_VERIFY(customer.state()->recording());
        // Real time, in which the hand-set clock does not move. It gives the tone source time to
        // deliver some sound, so that there is a clip to send.
        QTest::qWait(700);
        // One second short of the limit: the time must read 1:59 and the recording must still run.
        clock.now += 119'000;
        QTRY_COMPARE(textOf(customer.item(QStringLiteral("orderRecordTime"))), QStringLiteral("1:59"));
        QVERIFY(customer.state()->recording());
        // Now 119 + 1 = 120 seconds have passed. No button is clicked from here on, so the stop
        // and the sending come from the screen itself.
        clock.now += 1'000;
        QTRY_VERIFY(!customer.state()->recording());
        QTRY_VERIFY_WITH_TIMEOUT(rig.svc.orders().messages(rig.order).size() == 1, 15000);
        const QJsonObject voice = rig.svc.orders().messages(rig.order).first().value(QLatin1String("voice")).toObject();
        // The length comes from the clock and not from the file, which holds only the short
        // stretch of sound recorded in real time.
        QCOMPARE(voice.value(QLatin1String("secs")).toInt(), 120);
    }

    void recordingProblems_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<QString>("notice");
        // Here the recording does not begin, so the size and the held time of this row are not
        // used.
        QTest::newRow("no microphone") << false << 6000 << 1000 << "Allow the microphone for Quelmo to record a voice message.";
        // The file is as large as in the first row, so the 300 ms on the clock are what gets it
        // refused.
        QTest::newRow("too short") << true << 6000 << 300 << "That was too short. Speak a little longer.";
        // Held for one second, which is long enough to pass the check for short clips. The notice
        // about two minutes therefore comes from the size of the file alone.
        QTest::newRow("too large") << true << 1433601 << 1000 << "That voice message is too long. Keep it under 2 minutes.";
    }
    void recordingProblems()
    {
        QFETCH(bool, allowed);
        QFETCH(int, size);
        QFETCH(int, heldMs);
        QFETCH(QString, notice);
        SetClock clock;
        OrderChatScreenState::recorderClock = &clock;
        // Copied so that the last line can put the tone recorder back for the tests that follow.
        const auto before = OrderChatScreenState::recorderFactory();
        // The values are captured by copy, as the screen calls this later, when a recording is to
        // begin.
        OrderChatScreenState::recorderFactory() = [allowed, size] {
            auto r = std::make_unique<HandRecorder>();
            r->allowed = allowed;
            r->size = size;
            return std::unique_ptr<AudioRecorder>(std::move(r));
        };
        OrderRig rig;
        QVERIFY(rig.startAll());
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        click(customer.window.win(), customer.action());
        // Without permission there is nothing to stop, and a second click would only ask for
        // another recording.
        if (allowed) {
            QTRY_VERIFY(customer.state()->recording());
            // Moved between the start and the stop, so the clip's length is exactly the row's
            // value.
            clock.now += heldMs;
            click(customer.window.win(), customer.action());
        }
        QTRY_COMPARE(customer.window.toastText(), notice);
        QVERIFY(!customer.state()->recording());
        // A message sent by mistake would need a moment to arrive. Checking at once would pass too
        // early.
        QTest::qWait(300);
        QCOMPARE(rig.svc.orders().messages(rig.order).size(), 0);
        QCOMPARE(customer.lastRow(QStringLiteral("voice")), -1);
        OrderChatScreenState::recorderFactory() = before;
    }

    void cancellingARecordingSendsNothing()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        click(customer.window.win(), customer.action());
        QTRY_VERIFY(customer.state()->recording());
        // Enough real sound to make a clip, so that it is the cancelling that keeps it from being
        // sent.
        QTest::qWait(800);
        click(customer.window.win(), customer.item(QStringLiteral("orderRecordCancel")));
        QTRY_VERIFY(!customer.state()->recording());
        QTRY_VERIFY(customer.field());
        QTest::qWait(300);
        QCOMPARE(rig.svc.orders().messages(rig.order).size(), 0);
    }

    void aStalledClipDownloadGivesUp()
    {
        // Replaces the minute set by init(), and must be set before the clip is played.
        OrderChatScreenState::voiceFetchLimitMs = 1500;
        OrderRig rig;
        QVERIFY(rig.startAll());
        // A clip sealed by the provider's device.
        const QJsonObject pulled = rig.pull(rig.p1.get());
        const OrderKeys keys(rig.p1->store.get(), rig.order);
        // Sealed in the provider's role with the key state of his own pull, so the customer's
        // device can open it. The 3000 bytes are no audio, which is why even a full download would
        // not play.
        const auto sealed = test::run(keys.writeVoice(OrderRig::e2eOf(pulled), QStringLiteral("provider"), QByteArray(3000, 'a')));
        QVERIFY(sealed.ok());
        // The message carries the clip's key, vector, length and type, but not its bytes. The
        // number returned here ties the bytes to it and is part of the download path.
        const qint64 n = rig.svc.orders().addMessage(
            rig.order, QStringLiteral("provider"),
            QJsonObject{{QStringLiteral("voice"), QJsonObject{{QStringLiteral("k"), sealed.value->value(QLatin1String("k"))},
                                                              {QStringLiteral("iv"), sealed.value->value(QLatin1String("iv"))},
                                                              {QStringLiteral("secs"), 4},
                                                              {QStringLiteral("mime"), QStringLiteral("audio/mp4")}}}},
            QDateTime::currentMSecsSinceEpoch());
        // The sealed data is base64 text, while the service hands out raw bytes, so it is decoded
        // first.
        rig.svc.orders().setVoiceBytes(rig.order, n, unb64(sealed.value->value(QLatin1String("data")).toString()));
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        QTRY_VERIFY(customer.lastRow(QStringLiteral("voice")) >= 0);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = customer.rowItem(customer.lastRow(QStringLiteral("voice")))));
        // The length comes from the message's 4 seconds, as nothing has been downloaded yet.
        QCOMPARE(textOf(shown(row, QStringLiteral("orderVoiceTime"))), QStringLiteral("0:04"));
        const QString path = QStringLiteral("/api/jobs/%1/chat/voice/%2").arg(rig.order).arg(n);
        // Set before the tap, so the download hangs in its body and only the screen's own limit
        // can end it.
        rig.svc.stallBody(path);
        QQuickItem *play = shown(row, QStringLiteral("orderVoicePlay"));
        click(customer.window.win(), play);
        QTRY_VERIFY(customer.state()->player()->loading());
        QTRY_COMPARE_WITH_TIMEOUT(customer.window.toastText(), QStringLiteral("This voice message cannot be played on this device."), 5000);
        QVERIFY(!customer.state()->player()->loading());
        // The bytes are no clip: played, they fail as well, but the player is free again.
        click(customer.window.win(), play);
        // The second request shows that the failed download was not kept as a finished clip and
        // does not block another try.
        QTRY_COMPARE(rig.svc.requestCount(path), 2);
    }

    void aDeviceThatJoinsLaterWaitsForItsKey()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.c1.get(), QStringLiteral("Please bring the grey tiles."));
        rig.send(rig.p1.get(), QStringLiteral("Will do."));
        // Must come after the two messages, which were sent while this device was unknown and so
        // are not readable on it.
        Gadget *c3 = rig.join(rig.customer);
        Side laptop;
        QVERIFY(openChat(rig, laptop, c3));
        // Messages that cannot be read still take their rows, so nothing is silently missing from
        // the chat.
        QTRY_COMPARE(laptop.rows(), 2);
        QCOMPARE(laptop.kindAt(0), QStringLiteral("locked"));
        QCOMPARE(laptop.kindAt(1), QStringLiteral("locked"));
        QQuickItem *first = nullptr;
        QTRY_VERIFY((first = laptop.rowItem(0)));
        QVERIFY(shown(first, QStringLiteral("orderLocked")));
        QVERIFY(screenshot(laptop.window.win(), QStringLiteral("order_chat_locked")));
        // The provider's device comes by and passes the key on.
        rig.read(rig.p2.get());
        // The same two rows change their kind in place after a later poll, without the chat being
        // opened again.
        QTRY_VERIFY_WITH_TIMEOUT(laptop.kindAt(0) == QLatin1String("text") && laptop.kindAt(1) == QLatin1String("text"), 10000);
        QCOMPARE(laptop.textAt(0), QStringLiteral("Please bring the grey tiles."));
        QVERIFY(screenshot(laptop.window.win(), QStringLiteral("order_chat_unlocked")));
        sendText(laptop, QStringLiteral("And the grout too."));
        // The read is repeated on each round of the wait, so each try sees what the service holds
        // by then.
        QTRY_VERIFY_WITH_TIMEOUT(rig.read(rig.p1.get()).contains(QStringLiteral("And the grout too.")), 10000);
    }

    void closedChats_data()
    {
        QTest::addColumn<QJsonValue>("deal");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("shot");
        QTest::newRow("closed") << QJsonValue(QJsonValue::Null) << "This chat is closed." << "order_chat_closed";
        // The one row in which the line gives a reason. A deal that is missing or still waiting
        // gets the plain sentence.
        QTest::newRow("deal done") << QJsonValue(QJsonObject{{QStringLiteral("status"), QStringLiteral("done")}})
                                   << "This chat is closed — the deal is done." << "order_chat_closed_done";
        QTest::newRow("deal waiting") << QJsonValue(QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting")}})
                                      << "This chat is closed." << "order_chat_closed_waiting";
    }
    void closedChats()
    {
        QFETCH(QJsonValue, deal);
        QFETCH(QString, line);
        QFETCH(QString, shot);
        OrderRig rig;
        QVERIFY(rig.startAll());
        // Sent while the chat is open, since the point is that old messages can still be read
        // after it closes.
        rig.send(rig.c1.get(), QStringLiteral("Thanks for the work!"));
        // The order's status is the same in all rows, so the wording checked below depends on the
        // deal alone.
        rig.svc.orders().setStatus(rig.order, QStringLiteral("completed"));
        rig.svc.orders().setDeal(rig.order, deal);
        rig.svc.orders().setOpen(rig.order, false);
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        QTRY_COMPARE(textOf(customer.item(QStringLiteral("orderClosedLine"))), line);
        QVERIFY(!customer.item(QStringLiteral("orderComposer")));
        QVERIFY(!customer.item(QStringLiteral("orderField")));
        QTRY_VERIFY(customer.has(QStringLiteral("Thanks for the work!")));
        QVERIFY(screenshot(customer.window.win(), shot));
    }

    void theFirstPullFails()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        // The high count makes the polls that follow fail as well. With a single failure, the next
        // poll 250 ms later could load the chat and take the error away before it is read.
        rig.svc.failWith(QStringLiteral("/api/jobs/%1/chat").arg(rig.order), 403,
                         R"({"error":"This order is not yours."})", 1000);
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get(), {1100, 760}, false));
        // The service's own sentence is shown as it came.
        QTRY_COMPARE(textOf(customer.item(QStringLiteral("orderChatError"))), QStringLiteral("This order is not yours."));
        QVERIFY(!customer.item(QStringLiteral("orderComposer")));
        QVERIFY(!customer.item(QStringLiteral("orderChatSpinner")));
        QVERIFY(screenshot(customer.window.win(), QStringLiteral("order_chat_failed")));
    }

    void aLaterPullFailureChangesNothing()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.p1.get(), QStringLiteral("Hi"));
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        QTRY_VERIFY(customer.has(QStringLiteral("Hi")));
        const QString path = QStringLiteral("/api/jobs/%1/chat").arg(rig.order);
        const int before = rig.svc.requestCount(path);
        rig.svc.failWith(path, 500, R"({"error":"Down."})", 3);
        // Three failures and at least one request after them: from a count of 2, this waits for 6.
        // The checks below thus cover the failing polls and the return to normal.
        QTRY_VERIFY(rig.svc.requestCount(path) >= before + 4);
        QVERIFY(customer.state()->loaded());
        QCOMPARE(customer.state()->error(), QString());
        QVERIFY(customer.has(QStringLiteral("Hi")));
        // Notices stay for a minute in these tests, so one shown by any of the failed polls would
        // still be here.
        QCOMPARE(customer.window.toastText(), QString());
    }

    void sendingFails_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("keepsText");
        QTest::newRow("too long") << "long" << "That message is too long. Keep it under 500 characters." << true;
        QTest::newRow("no device key") << "nodevice" << "This phone is not ready for encrypted chats yet. Please try again." << true;
        QTest::newRow("the service refuses") << "refuse" << "This chat is closed." << true;
        QTest::newRow("no key state in the last pull") << "noe2e" << "That message could not be sent. Please try again." << true;
    }
    void sendingFails()
    {
        QFETCH(QString, how);
        QFETCH(QString, notice);
        QFETCH(bool, keepsText);
        OrderChatScreenState::pollMs = 600000; // only the pulls the test asks for
        OrderRig rig;
        QVERIFY(rig.startAll());
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        // Pulling and sending use the same path, so a poll in between could take the answer
        // prepared for the send. That is why the polling is set so slow before the chat opens.
        const QString path = QStringLiteral("/api/jobs/%1/chat").arg(rig.order);
        QString text = QStringLiteral("See you on Monday");
        if (how == QLatin1String("long")) {
            // 260 emoji: 260 characters, 520 UTF-16 units.
            text.clear();
            for (int i = 0; i < 260; ++i) text += QStringLiteral("🙂");
            // The text is refused though it has fewer than 500 characters, so the limit counts
            // UTF-16 units, 260 × 2 = 520.
            commit(customer, text);
            // Clicking before the draft has arrived would press the button while it still records.
            QTRY_COMPARE(customer.state()->draft(), text);
            click(customer.window.win(), customer.action());
        } else {
            // Taken away after the chat has loaded, so the screen looks normal and the lack shows
            // only on sending.
            if (how == QLatin1String("nodevice")) rig.c1->ring->device.reset();
            if (how == QLatin1String("refuse")) rig.svc.failWith(path, 403, R"({"error":"This chat is closed."})");
            if (how == QLatin1String("noe2e")) {
                // A successful answer with all the usual fields but no key state, so the pull is
                // accepted and there is nothing to encrypt with.
                rig.svc.failWith(path, 200, R"({"role":"customer","open":true,"other":"Pavan Kumar","messages":[]})");
                customer.state()->pull();
                // The first request was the one made on opening. The count can rise before the
                // answer has been handled, hence the short wait after it.
                QTRY_COMPARE(rig.svc.requestCount(path), 2);
                QTest::qWait(100);
            }
            sendText(customer, text);
        }
        QTRY_COMPARE_WITH_TIMEOUT(customer.window.toastText(), notice, 10000);
        QTRY_VERIFY(!customer.state()->sending());
        QCOMPARE(customer.lastRow(QStringLiteral("text")), -1); // the pending bubble went
        // The field was emptied on sending, so the text has to be put back for the user to try
        // again.
        if (keepsText) QTRY_COMPARE(customer.state()->draft(), text);
        QCOMPARE(rig.svc.orders().messages(rig.order).size(), 0);
        QVERIFY(screenshot(customer.window.win(), QStringLiteral("order_chat_send_") + how));
    }

    void pendingBubblesStayLast()
    {
        // Each pull here is called by the test, so the order of pull and post is known.
        OrderChatScreenState::pollMs = 600000;
        OrderRig rig;
        QVERIFY(rig.startAll());
        rig.send(rig.p1.get(), QStringLiteral("One"));
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        QTRY_COMPARE(customer.rows(), 1);
        const QString path = QStringLiteral("/api/jobs/%1/chat").arg(rig.order);
        // The text's own post waits a while.
        const int before = rig.svc.requestCount(path);
        // Set after the chat has loaded, so that the post is the request that is held back.
        rig.svc.delayHead(path, 4000);
        sendText(customer, QStringLiteral("Mine, on the way"));
        QTRY_VERIFY(customer.rows() == 2 && customer.role(1, OrderMessagesModel::PendingRole).toBool());
        QCOMPARE(customer.tickAt(1), QStringLiteral("clock"));
        // The post must have reached the service before pull() is called below. Otherwise the pull
        // could be the one held for four seconds.
        QTRY_COMPARE(rig.svc.requestCount(path), before + 1);
        // The other party writes meanwhile: the message comes above the pending one.
        rig.send(rig.p1.get(), QStringLiteral("Two"));
        customer.state()->pull();
        QTRY_COMPARE(customer.rows(), 3);
        QCOMPARE(customer.textAt(1), QStringLiteral("Two"));
        QVERIFY(customer.role(2, OrderMessagesModel::PendingRole).toBool());
        // A message of the customer's own side clears every pending bubble.
        rig.send(rig.c2.get(), QStringLiteral("From my phone"));
        customer.state()->pull();
        QTRY_VERIFY(customer.has(QStringLiteral("From my phone")));
        // One, Two and the message from the phone. The waiting bubble has left, though its post is
        // still unanswered.
        QCOMPARE(customer.rows(), 3);
        QVERIFY(!customer.has(QStringLiteral("Mine, on the way")));
        // Shows that the pull cleared the bubble and not the answer to the post.
        QVERIFY(customer.state()->sending());
        // The post is answered: the message comes back with its number, last.
        QTRY_VERIFY_WITH_TIMEOUT(!customer.state()->sending(), 10000);
        QTRY_VERIFY(customer.has(QStringLiteral("Mine, on the way")));
        QCOMPARE(customer.textAt(customer.rows() - 1), QStringLiteral("Mine, on the way"));
        QCOMPARE(customer.role(customer.rows() - 1, OrderMessagesModel::PendingRole).toBool(), false);
    }

    void dayChipsAndSystemLines()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        service::Orders &o = rig.svc.orders();
        // Three days back, so neither today nor yesterday, and the chip has to show a date. The
        // calls from here to the reply set the order of the six rows.
        o.addSystemLine(rig.order, QStringLiteral("Order placed."), now - 3 * 86400000LL);
        rig.send(rig.c1.get(), QStringLiteral("Today's first"));
        rig.send(rig.c1.get(), QStringLiteral("Today's second"));
        // Its time was taken before the two texts were sent, yet it is row 3 below: rows follow
        // the order of storing, not the times.
        o.addSystemLine(rig.order, QStringLiteral("Pavan accepted the job."), now);
        rig.send(rig.c1.get(), QStringLiteral("After the line"));
        rig.send(rig.p1.get(), QStringLiteral("Reply"));
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        QTRY_COMPARE(customer.rows(), 6);
        // The chip's text sits on the first row of a day and is empty on the day's other rows.
        const auto day = [&](int r) { return customer.role(r, OrderMessagesModel::DayRole).toString(); };
        const auto first = [&](int r) { return customer.role(r, OrderMessagesModel::FirstRole).toBool(); };
        QCOMPARE(day(0), QDateTime::fromMSecsSinceEpoch(now - 3 * 86400000LL).date().toString(QStringLiteral("dd/MM/yyyy")));
        QCOMPARE(day(1), QStringLiteral("Today"));
        QCOMPARE(day(2), QString());
        QVERIFY(first(1));  // a chip starts a run
        QVERIFY(!first(2)); // continues it
        QCOMPARE(customer.kindAt(3), QStringLiteral("system"));
        QVERIFY(first(4));  // a system line ends the run
        QVERIFY(first(5));  // another sender
        QVERIFY(screenshot(customer.window.win(), QStringLiteral("order_chat_days")));
    }

    void newMessagesScrollOnlyNearTheEnd()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        // Enough rows to overflow the list. The two parties take turns, starting with the
        // customer.
        for (int i = 0; i < 40; ++i) rig.send(i % 2 ? rig.p1.get() : rig.c1.get(), QStringLiteral("Message %1").arg(i + 1));
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get(), {1100, 700}));
        QQuickItem *list = customer.item(QStringLiteral("orderMessages"));
        // Whether the row is built and wholly inside the list's view.
        const auto inView = [&customer, list](int row) {
            // A list builds items only for rows in or near its view, so a missing item counts as
            // out of view.
            QQuickItem *item = shown(list, QStringLiteral("orderRow_%1").arg(row));
            if (!item) return false;
            // Maps the row into the list's own coordinates, where the view runs from 0 to its
            // height. One pixel of slack allows for fractional positions.
            const QRectF r = item->mapRectToItem(list, QRectF(0, 0, item->width(), item->height()));
            return r.top() >= -1 && r.bottom() <= list->height() + 1;
        };
        // Opened at its end.
        QTRY_VERIFY(inView(customer.rows() - 1));
        // Scrolled up: a new message leaves the place alone.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        // Read after the jump and compared as it is later, so even a small shift of the view would
        // be noticed.
        const double top = list->property("contentY").toDouble();
        rig.send(rig.p1.get(), QStringLiteral("While you read"));
        QTRY_VERIFY_WITH_TIMEOUT(customer.has(QStringLiteral("While you read")), 10000);
        // The message may have just reached the model. This leaves time for a scroll to begin, if
        // there were one.
        QTest::qWait(400);
        QCOMPARE(list->property("contentY").toDouble(), top);
        QVERIFY(!inView(customer.rows() - 1));
        // At the end: it follows.
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        rig.send(rig.p1.get(), QStringLiteral("And now"));
        QTRY_VERIFY_WITH_TIMEOUT(customer.has(QStringLiteral("And now")), 10000);
        QTRY_VERIFY(inView(customer.rows() - 1));
        QTest::qWait(300); // the scroll's easing has ended
        QVERIFY(screenshot(customer.window.win(), QStringLiteral("order_chat_long")));
    }

    void noPullsWhileTheAppIsAway()
    {
        OrderRig rig;
        QVERIFY(rig.startAll());
        Side customer;
        QVERIFY(openChat(rig, customer, rig.c1.get()));
        const QString path = QStringLiteral("/api/jobs/%1/chat").arg(rig.order);
        // Sends the signal by hand, so its listeners act as if the app had left the front while
        // the real state stays as it was.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        // A pull already on its way may still arrive, so the count is taken after a pause.
        QTest::qWait(300);
        const int quiet = rig.svc.requestCount(path);
        // Four polling intervals of 250 ms. A timer still running would have raised the count.
        QTest::qWait(1000);
        QCOMPARE(rig.svc.requestCount(path), quiet);
        rig.send(rig.p1.get(), QStringLiteral("Are you there?"));
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY(rig.svc.requestCount(path) > quiet);
        QTRY_VERIFY(customer.has(QStringLiteral("Are you there?")));
    }
};

// Supplies main() with an application object, which the windows and qGuiApp need. The moc file
// included after it is required because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TestScreenOrderChat)
#include "test_screen_order_chat.moc"
