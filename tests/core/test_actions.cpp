// What a user may do with one message, and what the others see of it: the edit
// and take-back windows that the service sets, the composer's reply and edit bar,
// reactions shown at once and kept in line with the live line, taking back for
// everyone and hiding for me.
#include "road_rig.h"
#include "service/chats.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

// Each of these is one emoji to the reader but two UTF-16 units in a QString: the first and the
// last are surrogate pairs, and the heart is U+2764 followed by the variation selector U+FE0F. A
// test for "one emoji" can therefore not go by a length of 1.
const QString kThumbsUp = QStringLiteral("\U0001F44D");
const QString kHeart = QStringLiteral("\u2764\uFE0F");
const QString kJoy = QStringLiteral("\U0001F602");

// The same path is the key under which the tests delay, fail, drop and count requests, so it has
// to match what the store really asks for. The id goes in as it is, which is enough for the plain
// ids used with it.
QString reactPath(const QString &id) { return QStringLiteral("/api/quel/messages/%1/react").arg(id); }

// The reactions a device shows for a message, as "user:emoji" in order.
QStringList shownReacts(const Gadget &g, const QString &msgId)
{
    // The order is kept and matters, since the tests compare whole lists. An empty list stands
    // both for a message without reactions and for a device with no chat open, so a chat must be
    // open before emptiness says anything.
    QStringList out;
    if (!g.store->view) return out;
    for (const Reaction &r : g.store->view->reacts.value(msgId)) out << r.user + QLatin1Char(':') + r.emoji;
    return out;
}

// What the service answers for a message's reactions when the chat is opened anew.
QStringList storedReacts(Gadget &g, const QString &chat, const QString &msgId)
{
    // This asks through the device's api and not through its store, so it reads the service's
    // state and leaves the reactions that the device shows out of the answer.
    const auto page = test::run(g.api->req(QStringLiteral("GET"),
                                           QStringLiteral("/api/quel/chats/%1/messages?limit=60").arg(chat)));
    QStringList out;
    // A failed request gives the same empty list as a message without reactions. Only a comparison
    // with a non-empty list also proves that the request went through.
    if (!page.ok()) return out;
    for (const QJsonValue &r : page.value->toObject().value("reacts").toObject().value(msgId).toArray())
        out << r.toObject().value("user").toString() + QLatin1Char(':') + r.toObject().value("emoji").toString();
    return out;
}

// Runs an action to its end; its failure text, or none.
std::optional<QString> said(QCoro::Task<std::optional<QString>> task)
{
    // There are two layers here: the outer result tells whether the task ended without an
    // exception, the inner optional is the action's own failure text. An exception ends the whole
    // run, because QVERIFY cannot be used in a function that returns a value.
    const auto o = test::run(std::move(task));
    if (!o.ok()) qFatal("the action threw: %s", qPrintable(o.describe()));
    return *o.value;
}

// QCOMPARE wants the same type on both sides, so success is compared with this typed empty
// optional and not with std::nullopt.
const std::optional<QString> kNone;

bool showsId(const Gadget &g, const QString &id)
{
    return g.count([&](const Msg &m) { return m.id == id; }) > 0;
}

// The result is a copy, so a test can change its sender, time or id without touching what the
// store holds. It is empty when no list is there or the id is not in it, so wait for the message
// before dereferencing.
std::optional<Msg> byId(const Gadget &g, const QString &id)
{
    if (const QList<Msg> *l = g.msgs())
        for (const Msg &m : *l)
            if (m.id == id) return m;
    return std::nullopt;
}

// Asha's message seeded on the service, with every device's chat open and showing it opened.
QString openWithOneMessage(Road &road, const QString &text)
{
    const QString id = road.seedText(text);
    for (Gadget *g : {road.a1.get(), road.a2.get(), road.b1.get()}) {
        g->open(road.chat);
        // Being listed is not enough: a message can be there before its text is readable, and
        // without a body it cannot be edited. Waiting for the body on each device lets the tests
        // act on the message at once.
        if (!eventually([&] { const auto m = byId(*g, id); return m && m->body; })) qFatal("message not shown");
    }
    return id;
}

} // namespace

// Qt Test runs each private slot as a test and pairs it with the slot of the same name ending in
// _data, which gives its rows. Each test builds its own Road, so no messages, clocks or faults
// pass from one to the next.
class TestActions : public QObject {
    Q_OBJECT

private slots:
    void actionsFollowTheServicesWindows_data();
    void actionsFollowTheServicesWindows();
    void theComposersBar_data();
    void theComposersBar();
    void anEditFromTheBarReachesThePeer();
    void reactionsAreOneStateEverywhere();
    void myReactionShowsBeforeTheServiceAnswers();
    void theLiveLineRepeatingMyChangeChangesNothing();
    void aReactionThatIsNoEmojiIsNotShown();
    void aRefusedReactionIsTakenBack_data();
    void aRefusedReactionIsTakenBack();
    void aReactionRefusedAfterALaterOneKeepsTheLaterOne();
    void takingBackReachesEveryone();
    void theChatListForgetsATakenBackText();
    void anotherPersonsMessageCannotBeTakenBack();
    void hidingStaysWithMe();
    void aFailedTakeBackOrHideChangesNothing_data();
    void aFailedTakeBackOrHideChangesNothing();
    void takingBackMyEditTargetClearsTheBar();
    void theServiceKeepsTheSameWindows_data();
    void theServiceKeepsTheSameWindows();
    void aMessageIdStaysOnePathSegment();
};

// ---- the rules

void TestActions::actionsFollowTheServicesWindows_data()
{
    QTest::addColumn<QString>("from");   // "me" or "other"
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state");  // stored, echo, failed, deleted, locked
    QTest::addColumn<QString>("sysKind"); // the system line's "t", "" for none
    QTest::addColumn<qint64>("age");     // ms since the message was stored
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("takeBack");
    QTest::addColumn<bool>("hide");

    // The service's windows in these rows: edit 60 s, take back 120 s.
    QTest::newRow("my text, just sent") << "me" << "text" << "stored" << "" << qint64(0) << true << true << true;
    // The windows are open at the start and closed at the end: an age of 59999 is below 60000 and
    // may be edited, an age of 60000 may not. The take-back rows probe 120000 in the same way.
    QTest::newRow("my text, 1 ms inside the edit window") << "me" << "text" << "stored" << "" << qint64(59999) << true << true << true;
    QTest::newRow("my text, exactly at the edit window") << "me" << "text" << "stored" << "" << qint64(60000) << false << true << true;
    QTest::newRow("my text, past the edit window") << "me" << "text" << "stored" << "" << qint64(60001) << false << true << true;
    QTest::newRow("my text, 1 ms inside the take-back window") << "me" << "text" << "stored" << "" << qint64(119999) << false << true << true;
    QTest::newRow("my text, exactly at the take-back window") << "me" << "text" << "stored" << "" << qint64(120000) << false << false << true;
    QTest::newRow("my text, past the take-back window") << "me" << "text" << "stored" << "" << qint64(120001) << false << false << true;
    // Editing needs the old text on this device, taking back does not. A locked message therefore
    // loses only the edit, even at age 0.
    QTest::newRow("my text not yet readable here") << "me" << "text" << "locked" << "" << qint64(0) << false << true << true;
    QTest::newRow("my photo") << "me" << "photo" << "stored" << "" << qint64(0) << false << true << true;
    QTest::newRow("my voice message") << "me" << "voice" << "stored" << "" << qint64(1000) << false << true << true;
    QTest::newRow("another's text") << "other" << "text" << "stored" << "" << qint64(0) << false << false << true;
    QTest::newRow("another's photo, old") << "other" << "photo" << "stored" << "" << qint64(86400000) << false << false << true;
    // Neither an echo nor a failed message is stored on the service, so there is nothing there to
    // change, take back or hide. All three actions stay off whatever the age.
    QTest::newRow("my local echo") << "me" << "text" << "echo" << "" << qint64(0) << false << false << false;
    QTest::newRow("my failed message") << "me" << "text" << "failed" << "" << qint64(0) << false << false << false;
    QTest::newRow("my taken-back message") << "me" << "text" << "deleted" << "" << qint64(0) << false << false << false;
    QTest::newRow("another's taken-back message") << "other" << "text" << "deleted" << "" << qint64(0) << false << false << false;
    // A call record is mine and new, yet it can only be hidden. The rows after it show that a
    // system line can be hidden only when its "t" is "call", and that being its sender makes no
    // difference.
    QTest::newRow("my call record") << "me" << "call" << "stored" << "" << qint64(0) << false << false << true;
    QTest::newRow("system line about a call") << "other" << "sys" << "stored" << "call" << qint64(0) << false << false << true;
    QTest::newRow("system line about a new member") << "other" << "sys" << "stored" << "add" << qint64(0) << false << false << false;
    QTest::newRow("my system line, not a call") << "me" << "sys" << "stored" << "name" << qint64(0) << false << false << false;
}

void TestActions::actionsFollowTheServicesWindows()
{
    QFETCH(QString, from);
    QFETCH(QString, kind);
    QFETCH(QString, state);
    QFETCH(QString, sysKind);
    QFETCH(qint64, age);
    QFETCH(bool, edit);
    QFETCH(bool, takeBack);
    QFETCH(bool, hide);

    Road road;
    // The windows are set before the device starts, so that the store has them once its chat list
    // is loaded. The two comparisons below make sure the rows are tried against 60000 and 120000
    // and not against other values.
    road.svc.chats().setRules(QJsonObject{{"editMs", 60000}, {"takeBackMs", 120000}});
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    QVERIFY(eventually([&] { return a.store->chatsLoaded; }));
    QCOMPARE(a.store->editMs, qint64(60000));
    QCOMPARE(a.store->takeBackMs, qint64(120000));

    // This message is never stored or sent. The three rules are asked about a value built by hand,
    // which lets a row combine any sender, kind, state and age.
    Msg m;
    m.id = QStringLiteral("41");
    m.chat = road.chat;
    m.from = from == "me" ? road.asha : road.bela;
    m.kind = kind;
    // The age is counted back from the device's own clock value and not from wall time. That is
    // what makes rows 1 ms apart possible: with age 59999 the message lies exactly 59999 ms before
    // the clock's now.
    m.at = a.clock.now - age;
    if (state != "locked") m.body = QJsonObject{{"t", "hello"}};
    if (!sysKind.isEmpty()) m.sys = QJsonObject{{"t", sysKind}};
    if (state == "echo" || state == "failed") {
        // This replaces the whole message, so the sender, kind and body set above are gone and the
        // time has to be set again. The failed state is the same local message with its sending
        // flag turned off.
        m = Msg::local(road.chat, QStringLiteral("abc123xyz"), road.asha, QJsonObject{{"t", "hello"}}, false,
                       QStringLiteral("text"), std::nullopt, &a.clock);
        m.at = a.clock.now - age;
        if (state == "failed") {
            m.sending = false;
            m.failed = true;
            m.error = QStringLiteral("Not sent: no connection. Tap to send it again.");
        }
    }
    if (state == "deleted") {
        // A taken-back message has the mark and no body. Both are set, since a body left behind
        // would make a state that the chat list test below rules out.
        m.deleted = true;
        m.body.reset();
    }

    QCOMPARE(a.store->canEdit(m), edit);
    QCOMPARE(a.store->canTakeBack(m), takeBack);
    QCOMPARE(a.store->canHide(m), hide);
}

void TestActions::theComposersBar_data()
{
    QTest::addColumn<QString>("target"); // which message the user picks
    QTest::addColumn<bool>("replies");   // it becomes the reply target
    QTest::addColumn<bool>("edits");     // it becomes the edit target
    QTest::newRow("my text") << "mine" << true << true;
    QTest::newRow("another's text") << "theirs" << true << false;
    // The edit window has closed for this one, but replying has no window, so an old message can
    // still be a reply target.
    QTest::newRow("my old text") << "mine old" << true << false;
    QTest::newRow("a system line") << "sys" << false << false;
    QTest::newRow("my echo on its way") << "echo" << false << false;
}

void TestActions::theComposersBar()
{
    QFETCH(QString, target);
    QFETCH(bool, replies);
    QFETCH(bool, edits);

    Road road;
    Gadget &a = *road.a1;
    QVERIFY(a.start());
    const QString id = road.seedText(QStringLiteral("mine"));
    a.open(road.chat);
    QVERIFY(eventually([&] { const auto m = byId(a, id); return m && m->body; }));
    Msg m = *byId(a, id);
    if (target == "theirs") m.from = road.bela;
    // The message is put exactly at the edge, where the edit window is already closed. Going by
    // the store's own editMs keeps the row right whatever window the service gives.
    if (target == "mine old") m.at = a.clock.now - a.store->editMs;
    if (target == "sys") {
        m.kind = QStringLiteral("sys");
        m.sys = QJsonObject{{"t", "add"}};
    }
    if (target == "echo") m = Msg::local(road.chat, QStringLiteral("q1w2e3r4t"), road.asha, QJsonObject{{"t", "on its way"}});

    // A pending edit target is replaced by a reply target and the other way round.
    const Msg other = *byId(a, id);
    QSignalSpy changed(a.store.get(), &QuelStore::changed);
    a.store->startEdit(other);
    a.store->startReply(m);
    // The change signal is awaited and not expected at once, as it may come only when the event
    // loop runs. The targets themselves are read without waiting in the second half below.
    QVERIFY(eventually([&] { return changed.count() > 0; }));
    QCOMPARE(a.store->view->replyTo.has_value(), replies);
    // A message that cannot be replied to is ignored and does not clear the bar. For the system
    // line, replies is false, so the edit target from startEdit(other) must still be there.
    QCOMPARE(a.store->view->editing.has_value(), !replies);
    if (replies) QCOMPARE(a.store->view->replyTo->id, m.id);

    a.store->startReply(other);
    a.store->startEdit(m);
    QCOMPARE(a.store->view->editing.has_value(), edits);
    // The same holds the other way round: for another's text, edits is false, so startEdit(m) does
    // nothing and the reply to the first message stays.
    QCOMPARE(a.store->view->replyTo.has_value(), !edits);

    a.store->cancelBar();
    QVERIFY(!a.store->view->replyTo);
    QVERIFY(!a.store->view->editing);
}

void TestActions::anEditFromTheBarReachesThePeer()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("see you at 5"));
    Gadget &a = *road.a1;
    a.store->startEdit(*byId(a, id));
    QVERIFY(a.store->view->editing);
    // With an edit target set, sendText() changes that message instead of sending a new one. Its
    // empty result means only that the text was taken; whether it arrived shows on the devices.
    // The bar is cleared already at this point.
    QVERIFY(!a.store->sendText(QStringLiteral("see you at 6")));
    QVERIFY(!a.store->view->editing);
    for (Gadget *g : {road.a1.get(), road.a2.get(), road.b1.get()}) {
        QVERIFY(eventually([&] { const auto m = byId(*g, id); return m && m->text() == "see you at 6"; }));
        QVERIFY(byId(*g, id)->edited);
        // Still one message: the edit changed the old one in place and added none beside it.
        QCOMPARE(g->msgs()->size(), 1);
    }
}

// ---- reactions

void TestActions::reactionsAreOneStateEverywhere()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("lunch?"));
    Gadget &a = *road.a1;
    Gadget &b = *road.b1;
    const QString ashaSays = road.asha + ':';
    const QString belaSays = road.bela + ':';

    // All three devices are looked at in the same poll, so they have to agree at one moment and
    // not one after another. The order of the reactions counts too.
    auto sameEverywhere = [&](const QStringList &want) {
        return eventually([&] {
            return shownReacts(*road.a1, id) == want && shownReacts(*road.a2, id) == want
                   && shownReacts(*road.b1, id) == want;
        });
    };

    QCOMPARE(said(b.store->react(*byId(b, id), kThumbsUp)), kNone);
    QVERIFY(sameEverywhere({belaSays + kThumbsUp}));

    // Asha reacts, then changes her mind: one reaction of hers, the second one.
    QCOMPARE(said(a.store->react(*byId(a, id), kHeart)), kNone);
    QCOMPARE(said(a.store->react(*byId(a, id), kJoy)), kNone);
    QVERIFY(sameEverywhere({belaSays + kThumbsUp, ashaSays + kJoy}));
    // The stored list has to match in order as well. Two reactions by Asha leave one entry for
    // her, behind Bela's, so a chat opened later shows the same as the devices that followed
    // along.
    QCOMPARE(storedReacts(b, road.chat, id), QStringList({belaSays + kThumbsUp, ashaSays + kJoy}));

    // The empty emoji takes hers away and adds none.
    QCOMPARE(said(a.store->react(*byId(a, id), QString())), kNone);
    QVERIFY(sameEverywhere({belaSays + kThumbsUp}));
    QCOMPARE(storedReacts(a, road.chat, id), QStringList({belaSays + kThumbsUp}));

    // Bela's change arrives on Asha's devices by the live line alone.
    QCOMPARE(said(b.store->react(*byId(b, id), kHeart)), kNone);
    QVERIFY(sameEverywhere({belaSays + kHeart}));
}

void TestActions::myReactionShowsBeforeTheServiceAnswers()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("slow line"));
    Gadget &a = *road.a1;
    road.svc.delayHead(reactPath(id), 400);

    // A QCoro task starts running when it is called, up to its first wait. The new reaction must
    // therefore be shown on the next line, before the event loop has run and so before an answer
    // can have come.
    QCoro::Task<std::optional<QString>> running = a.store->react(*byId(a, id), kHeart);
    QCOMPARE(shownReacts(a, id), QStringList({road.asha + ':' + kHeart}));
    QSignalSpy changed(a.store.get(), &QuelStore::changed);
    // The signal is spied on only after the call, so this also checks that it is sent later from
    // the event loop. The checks below must be reached while the 400 ms delay still holds the
    // answer back.
    QVERIFY(changed.wait(1000));
    // Not yet on the service, nor with the peer.
    QVERIFY(shownReacts(*road.b1, id).isEmpty());
    QVERIFY(storedReacts(*road.b1, road.chat, id).isEmpty());

    // The rest of the task runs here, until the service has answered. Only then may the peer see
    // the heart, and the sender must show it once and not twice.
    const auto result = QCoro::waitFor(std::move(running));
    QVERIFY(!result);
    QVERIFY(eventually([&] { return shownReacts(*road.b1, id) == QStringList({road.asha + ':' + kHeart}); }));
    QCOMPARE(shownReacts(a, id), QStringList({road.asha + ':' + kHeart}));
}

void TestActions::theLiveLineRepeatingMyChangeChangesNothing()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("hi"));
    Gadget &a = *road.a1;
    Gadget &b = *road.b1;
    QCOMPARE(said(b.store->react(*byId(b, id), kThumbsUp)), kNone);
    QCOMPARE(said(a.store->react(*byId(a, id), kThumbsUp)), kNone);
    const QStringList want{road.bela + ':' + kThumbsUp, road.asha + ':' + kThumbsUp};
    QVERIFY(eventually([&] { return shownReacts(*road.a2, id) == want; }));
    QCOMPARE(shownReacts(a, id), want);

    // My replacement shown at once, and the same word from the live line after it.
    QCOMPARE(said(a.store->react(*byId(a, id), kHeart)), kNone);
    const QStringList changed{road.bela + ':' + kThumbsUp, road.asha + ':' + kHeart};
    QCOMPARE(shownReacts(a, id), changed);
    // The message id comes once as a number and once as a string, and both must be matched to the
    // same message. Read wrongly, either could add a second heart for Asha.
    road.svc.pushEvent(road.asha, QStringLiteral("react"),
                       QJsonObject{{"chat", road.chat}, {"msg", id.toLongLong()}, {"user", road.asha}, {"emoji", kHeart}});
    const QString last = road.svc.pushEvent(
        road.asha, QStringLiteral("react"), QJsonObject{{"chat", road.chat}, {"msg", id}, {"user", road.asha}, {"emoji", kHeart}});
    // Nothing visible changes, so there is nothing on the screen to wait for. The id of the last
    // event serves as the mark: once both devices have reached it, both events have been handled
    // and an unchanged list means something.
    QVERIFY(eventually([&] { return a.store->lastEventId == last && road.a2->store->lastEventId == last; }));
    QCOMPARE(shownReacts(a, id), changed);
    QCOMPARE(shownReacts(*road.a2, id), changed);
    QCOMPARE(storedReacts(a, road.chat, id), changed);
}

void TestActions::aReactionThatIsNoEmojiIsNotShown()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("hi"));
    const QString junk(10000, QLatin1Char('w'));
    // Another client sends any text it likes; the service keeps it.
    QCOMPARE(said(road.a1->store->react(*byId(*road.a1, id), junk)), kNone);
    QCOMPARE(storedReacts(*road.b1, road.chat, id), QStringList({road.asha + ':' + junk}));
    // The live line's word on it comes before the next message, and is not taken.
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after")));
    QVERIFY(eventually([&] { return road.b1->withText("after").has_value(); }));
    QVERIFY(shownReacts(*road.b1, id).isEmpty());
    // Nor when the chat is opened anew.
    road.b1->open(road.chat);
    QVERIFY(eventually([&] { return byId(*road.b1, id).has_value(); }));
    QVERIFY(shownReacts(*road.b1, id).isEmpty());
    // A reaction that is one emoji replaces it.
    QCOMPARE(said(road.a1->store->react(*byId(*road.a1, id), kHeart)), kNone);
    QVERIFY(eventually([&] { return shownReacts(*road.b1, id) == QStringList({road.asha + ':' + kHeart}); }));
}

void TestActions::aRefusedReactionIsTakenBack_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    // The first text is the one in the service's answer. The second is the app's own, as a dropped
    // connection brings no text to show.
    QTest::newRow("the service refuses") << "refuse" << "That message is not there any more.";
    QTest::newRow("the connection drops") << "drop" << "No connection. Please try again.";
}

void TestActions::aRefusedReactionIsTakenBack()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("hi"));
    Gadget &a = *road.a1;
    Gadget &b = *road.b1;
    QCOMPARE(said(b.store->react(*byId(b, id), kJoy)), kNone);
    QCOMPARE(said(a.store->react(*byId(a, id), kThumbsUp)), kNone);
    const QStringList before{road.bela + ':' + kJoy, road.asha + ':' + kThumbsUp};
    // Both devices must have settled before a fault is set. Otherwise a late event from these two
    // reactions could be mistaken for an effect of the failed one.
    QVERIFY(eventually([&] { return shownReacts(a, id) == before && shownReacts(b, id) == before; }));

    // One pass replaces the thumbs-up with a heart, the other removes it with the empty emoji.
    // Each is shown at once and then fails, so each must bring back the thumbs-up in its old
    // place. The fault is set anew in each pass, before its request.
    for (const QString &emoji : {kHeart, QString()}) {
        if (fault == "refuse")
            road.svc.failWith(reactPath(id), 404, QByteArray("{\"error\":\"That message is not there any more.\"}"));
        else
            road.svc.dropMidBody(reactPath(id));
        QCOMPARE(said(a.store->react(*byId(a, id), emoji)), std::optional<QString>(text));
        QCOMPARE(shownReacts(a, id), before);
    }
    // The stored list is unchanged in the dropped case too, so what the device shows after undoing
    // its change agrees with the service.
    QCOMPARE(storedReacts(b, road.chat, id), before);
    QCOMPARE(shownReacts(b, id), before);
    QCOMPARE(a.store->phase, Phase::ready);
}

void TestActions::aReactionRefusedAfterALaterOneKeepsTheLaterOne()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("hi"));
    Gadget &a = *road.a1;
    // This device's reaction waits long for its answer, which is a refusal; my other
    // device reacts meanwhile, and its word reaches this one by the live line.
    road.svc.delayHead(reactPath(id), 1500);
    QCoro::Task<std::optional<QString>> first = a.store->react(*byId(a, id), kHeart);
    // Both devices post to the same path, so the order decides which request meets which fault.
    // Counting the first request here puts it ahead of the other device's. The failure is set only
    // after that one has succeeded, which leaves it for the request still waiting.
    QVERIFY(eventually([&] { return road.svc.requestCount(reactPath(id)) == 1; }));
    QCOMPARE(said(road.a2->store->react(*byId(*road.a2, id), kJoy)), kNone);
    road.svc.failWith(reactPath(id), 500, QByteArray("{\"error\":\"Busy.\"}"));
    QVERIFY(eventually([&] { return shownReacts(a, id) == QStringList({road.asha + ':' + kJoy}); }));
    QCOMPARE(QCoro::waitFor(std::move(first)), std::optional<QString>(QStringLiteral("Busy.")));
    // Undoing must not simply put back what was there before. The list went from empty to heart,
    // then to joy by the live line; restoring the empty list would lose a reaction that the
    // service holds. The refusal may only undo the heart it belongs to.
    QCOMPARE(shownReacts(a, id), QStringList({road.asha + ':' + kJoy}));
    QCOMPARE(storedReacts(*road.b1, road.chat, id), QStringList({road.asha + ':' + kJoy}));
}

// ---- taking back and hiding

void TestActions::takingBackReachesEveryone()
{
    Road road;
    QVERIFY(road.startAll());
    const QString keep = road.seedText(QStringLiteral("keep this"));
    const QString id = openWithOneMessage(road, QStringLiteral("oops, wrong chat"));
    Gadget &a = *road.a1;
    QVERIFY(a.store->canTakeBack(*byId(a, id)));

    QCOMPARE(said(a.store->takeBack(*byId(a, id))), kNone);
    // On the device that acted, the message is gone as soon as the action ends, without waiting.
    // The others follow by the live line and are polled. The kept message shows that only the one
    // asked for goes.
    QVERIFY(!showsId(a, id));
    QVERIFY(showsId(a, keep));
    for (Gadget *g : {road.a2.get(), road.b1.get()}) {
        QVERIFY(eventually([&] { return !showsId(*g, id); }));
        QVERIFY(showsId(*g, keep));
    }
    QVERIFY(road.svc.messages().message(id).value("deleted").toBool());
    // Opened anew, the peer's chat does not bring it back as readable.
    road.b1->open(road.chat);
    // The page must have come before the list is read, or a missing message would only mean that
    // nothing was loaded yet.
    QVERIFY(eventually([&] { return !road.b1->store->view->loading; }));
    const auto again = byId(*road.b1, id);
    QVERIFY(!again || (again->deleted && !again->body));
}

void TestActions::theChatListForgetsATakenBackText()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("my bank PIN is 4711"));
    const auto lastOf = [&](Gadget &g) -> std::optional<Msg> {
        const Chat *c = g.store->chatOf(road.chat);
        return c ? c->last : std::nullopt;
    };
    // Every device's chat list has the message opened as its preview.
    for (Gadget *g : {road.a1.get(), road.a2.get(), road.b1.get()}) {
        QCoro::waitFor(g->store->loadList());
        // The preview's text has to be readable first. Without that, the checks for a missing body
        // further down would pass even if taking back did nothing to the preview.
        QVERIFY(eventually([&] { const auto l = lastOf(*g); return l && l->id == id && l->body; }));
    }
    QCOMPARE(said(road.a1->store->takeBack(*byId(*road.a1, id))), kNone);
    // After the live line's reload, and after a refresh, no device keeps the text.
    for (Gadget *g : {road.a1.get(), road.a2.get(), road.b1.get()}) {
        QVERIFY(eventually([&] { return !showsId(*g, id); }));
        // The second pass starts from what the first one left, so it catches a text that comes
        // back from something kept on the device. The preview stays the same message, marked as
        // deleted and without its body.
        for (int refresh = 0; refresh < 2; ++refresh) {
            QCoro::waitFor(g->store->loadList());
            const auto l = lastOf(*g);
            QVERIFY(l && l->id == id);
            QVERIFY(l->deleted);
            QVERIFY(!l->body);
        }
    }
}

void TestActions::anotherPersonsMessageCannotBeTakenBack()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("mine, not Bela's"));
    Gadget &b = *road.b1;
    QVERIFY(!b.store->canTakeBack(*byId(b, id)));
    QVERIFY(b.store->canHide(*byId(b, id)));
    // Even asked directly, the service refuses and nothing changes.
    QCOMPARE(said(b.store->takeBack(*byId(b, id))), std::optional<QString>(QStringLiteral("Only your own messages can be taken back.")));
    QVERIFY(showsId(b, id));
    // That nothing happens cannot be waited for. The pause gives a wrong event time to reach
    // Asha's device before it is checked.
    QTest::qWait(50);
    QVERIFY(showsId(*road.a1, id));
    QVERIFY(!road.svc.messages().message(id).value("deleted").toBool());
}

void TestActions::hidingStaysWithMe()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("hide me"));
    Gadget &b = *road.b1;
    QCOMPARE(said(b.store->hideForMe(*byId(b, id))), kNone);
    QVERIFY(!showsId(b, id));
    // Hiding is kept for each user apart, so the service must list Bela and not Asha. The message
    // itself is not touched.
    QVERIFY(road.svc.messages().hiddenFor(id, road.bela));
    QVERIFY(!road.svc.messages().hiddenFor(id, road.asha));

    // Asha's devices keep it; Bela's chat opened anew does not bring it back.
    QTest::qWait(80);
    QVERIFY(showsId(*road.a1, id));
    QVERIFY(showsId(*road.a2, id));
    b.open(road.chat);
    // The load must be over here, since the message would also be missing from a page that has not
    // come yet.
    QVERIFY(!b.store->view->loading);
    QVERIFY(!showsId(b, id));

    // Asha hides her own message: her other device follows, Bela never had it.
    Gadget &a = *road.a1;
    QCOMPARE(said(a.store->hideForMe(*byId(a, id))), kNone);
    QVERIFY(!showsId(a, id));
    QVERIFY(eventually([&] { return !showsId(*road.a2, id); }));
    // Hiding one's own message is not taking it back: even when its sender hides it, it is not
    // marked as deleted.
    QVERIFY(!road.svc.messages().message(id).value("deleted").toBool());
}

void TestActions::aFailedTakeBackOrHideChangesNothing_data()
{
    QTest::addColumn<bool>("hide");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("take back refused") << false << 500 << QByteArray("{\"error\":\"Try later.\"}") << "Try later." << false;
    // This body is not JSON and so holds no error text. The user then reads a general sentence
    // with the status in it, here 500.
    QTest::newRow("take back, no error text") << false << 500 << QByteArray("oops")
                                              << "Something went wrong (500)." << false;
    QTest::newRow("hide refused") << true << 403 << QByteArray("{\"error\":\"Not allowed.\"}") << "Not allowed." << false;
    QTest::newRow("hide, signed out") << true << 401 << QByteArray("{\"error\":\"Please sign in again.\"}")
                                      << "Please sign in again." << true;
}

void TestActions::aFailedTakeBackOrHideChangesNothing()
{
    QFETCH(bool, hide);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(bool, signedOut);
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("stays"));
    Gadget &a = *road.a1;
    // The star is a second thing that a careless removal could lose. It is set before the failure,
    // so the test can see that it outlives an action that did not go through.
    QVERIFY(QCoro::waitFor(a.store->toggleStar(*byId(a, id))));
    // Taking back uses the message's bare path and hiding adds "/hide". The fault must sit on the
    // right one, or the action would succeed and the row would fail.
    const QString path = QStringLiteral("/api/quel/messages/") + id + (hide ? QStringLiteral("/hide") : QString());
    road.svc.failWith(path, status, body);
    const Msg m = *byId(a, id);
    QCOMPARE(said(hide ? a.store->hideForMe(m) : a.store->takeBack(m)), std::optional<QString>(text));
    // A 401 signs the device out, so the checks on an open chat below do not apply. What must
    // remain is the star in the secure store, under the user's own key, for the next sign-in.
    if (signedOut) {
        QCOMPARE(a.store->phase, Phase::signedOut);
        QVERIFY(a.secure.values.value("stars:" + road.asha).contains(id));
        return;
    }
    QVERIFY(showsId(a, id));
    QVERIFY(a.store->starred(id));
    QTest::qWait(50);
    QVERIFY(showsId(*road.a2, id));
    QVERIFY(showsId(*road.b1, id));
}

void TestActions::takingBackMyEditTargetClearsTheBar()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("typo"));
    Gadget &a = *road.a1;
    a.store->startEdit(*byId(a, id));
    QVERIFY(a.store->view->editing);
    QCOMPARE(said(a.store->takeBack(*byId(a, id))), kNone);
    // sendText() goes by this target, so it must be gone by the time takeBack() ends. A target
    // left here would turn the next text into a change to a message that is no longer there.
    QVERIFY(!a.store->view->editing);
    // The next text is a new message, not an edit of the one taken back.
    QVERIFY(!a.store->sendText(QStringLiteral("fixed")));
    QVERIFY(eventually([&] { return road.b1->withText(QStringLiteral("fixed")).has_value(); }));
    QVERIFY(!showsId(*road.b1, id));
}

void TestActions::theServiceKeepsTheSameWindows_data()
{
    QTest::addColumn<bool>("edit");
    QTest::addColumn<qint64>("later"); // ms after the message was stored
    QTest::addColumn<QString>("text"); // what the user reads, "" when it went through
    QTest::newRow("edit, 1 ms inside") << true << qint64(59999) << "";
    QTest::newRow("edit, exactly at the window") << true << qint64(60000) << "This message can no longer be changed.";
    QTest::newRow("take back, 1 ms inside") << false << qint64(119999) << "";
    QTest::newRow("take back, exactly at the window") << false << qint64(120000)
                                                      << "This message can no longer be taken back.";
}

void TestActions::theServiceKeepsTheSameWindows()
{
    QFETCH(bool, edit);
    QFETCH(qint64, later);
    QFETCH(QString, text);

    Road road;
    // The windows are set twice because they play two parts: the rules are what the devices are
    // told and offer actions by, the two fields below are what the service goes by when a request
    // comes.
    road.svc.chats().setRules(QJsonObject{{"editMs", 60000}, {"takeBackMs", 120000}});
    road.svc.messages().editMs = 60000;
    road.svc.messages().takeBackMs = 120000;
    qint64 serviceNow = road.a1->clock.now;
    // The lambda holds a reference, so moving serviceNow later moves the service's time. It starts
    // from the device's clock and is in place before the message is stored, so both sides count
    // the same age.
    road.svc.messages().now = [&serviceNow] { return serviceNow; };
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("as first written"));
    Gadget &a = *road.a1;
    QVERIFY(eventually([&] { return a.store->chatsLoaded && a.store->editMs == 60000; }));

    // The user picks the action while it is offered; the answer comes `later` ms after the message.
    if (edit) {
        // The target is picked before the clocks move, since startEdit() ignores a message past
        // its window. This is the case of a user who opens the edit bar in time and sends too
        // late.
        a.store->startEdit(*byId(a, id));
        QVERIFY(a.store->view->editing);
    } else {
        QVERIFY(a.store->canTakeBack(*byId(a, id)));
    }
    // Both clocks move by the same amount. A message stored at T is then asked about at T + 60000,
    // an age of exactly 60000, and is refused; with 59999 it still goes through.
    serviceNow += later;
    a.clock.now += later;
    // The spy must be there before the text is sent. A refused edit does not come back from
    // sendText(), which has already returned, but through the notice.
    QSignalSpy noticed(a.store->notice, &NotifyingText::changed);
    if (edit) {
        QVERIFY(!a.store->sendText(QStringLiteral("as changed")));
        if (text.isEmpty()) {
            QVERIFY(eventually([&] { const auto m = byId(*road.b1, id); return m && m->text() == "as changed"; }));
        } else {
            QVERIFY(noticed.wait(2000));
            QCOMPARE(a.store->notice->value(), std::optional<QString>(text));
            // The refused edit leaves no trace on the sender's device either: once the notice is
            // there, the message reads as first written.
            QCOMPARE(byId(a, id)->text(), QStringLiteral("as first written"));
        }
    } else {
        const std::optional<QString> result = said(a.store->takeBack(*byId(a, id)));
        // No failure becomes an empty string here, so that one comparison serves both kinds of
        // row: "" for an action that went through, the sentence for one that was refused.
        QCOMPARE(result.value_or(QString()), text);
        if (text.isEmpty()) {
            QVERIFY(eventually([&] { return !showsId(*road.b1, id); }));
        } else {
            QVERIFY(showsId(a, id));
        }
    }
    if (!text.isEmpty()) {
        QTest::qWait(50);
        QCOMPARE(byId(*road.b1, id)->text(), QStringLiteral("as first written"));
        QVERIFY(!road.svc.messages().message(id).value("deleted").toBool());
    }
}

void TestActions::aMessageIdStaysOnePathSegment()
{
    Road road;
    QVERIFY(road.startAll());
    const QString id = openWithOneMessage(road, QStringLiteral("plain"));
    Gadget &a = *road.a1;
    // An id from a peer or the service that tries to reach another path.
    Msg odd = *byId(a, id);
    // Put into a path as it is, this id would leave the messages: in
    // "/api/quel/messages/41/../../../accounts/logout" the three steps up remove "41", "messages"
    // and "quel", and what is left is "/api/accounts/logout".
    odd.id = id + QStringLiteral("/../../../accounts/logout");
    QVERIFY(said(a.store->hideForMe(odd)).has_value());
    QVERIFY(said(a.store->takeBack(odd)).has_value());
    QVERIFY(said(a.store->react(odd, kHeart)).has_value());
    // Only the slashes are encoded, as %2F; the dots stay. Without a real slash around them they
    // are plain characters inside one segment, and nothing is resolved.
    const QString encoded = QStringLiteral("/api/quel/messages/") + id + QStringLiteral("%2F..%2F..%2F..%2Faccounts%2Flogout");
    const QStringList paths = road.svc.requestPaths();
    // The three paths belong to takeBack(), hideForMe() and react(), in this order. Finding them
    // shows that the requests were sent in this form and that the failures above did not come from
    // the device alone.
    QVERIFY(paths.contains(encoded));
    QVERIFY(paths.contains(encoded + QStringLiteral("/hide")));
    QVERIFY(paths.contains(encoded + QStringLiteral("/react")));
    QCOMPARE(road.svc.requestCount(QStringLiteral("/api/accounts/logout")), 0);
    // The device is still signed in, and the message with the plain id is untouched: it is still
    // shown, and the heart meant for the odd id did not land on it.
    QCOMPARE(a.store->phase, Phase::ready);
    QVERIFY(showsId(a, id));
    QVERIFY(shownReacts(a, id).isEmpty());
}

// This main makes a QCoreApplication, so the tests have an event loop but need no display. The moc
// file is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestActions)
#include "test_actions.moc"
