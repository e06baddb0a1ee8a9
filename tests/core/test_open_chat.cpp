// Opening a chat against the local service: the newest page, older pages, search,
// presence, typing notices, read receipts, locked messages and failures.
#include "road_rig.h"

#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

QStringList textsOf(const QList<Msg> &msgs)
{
    QStringList out;
    for (const Msg &m : msgs) out << m.text();
    return out;
}

// The end is not included: numbered(70, 130) gives m70 to m129, sixty texts, and equal bounds give
// an empty list.
QStringList numbered(int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i) out << QStringLiteral("m%1").arg(i);
    return out;
}

// The last read receipt the service took from a user.
QJsonObject lastRead(service::LocalService &svc, const QString &user)
{
    // The loop goes on after a match, so the latest receipt wins. Receipts that carry no "read"
    // are passed over, and an empty object means that there was none.
    QJsonObject out;
    for (const QJsonObject &r : svc.messages().receipts())
        if (r.value("user").toString() == user && r.contains("read")) out = r;
    return out;
}

// Requests for older pages; a catch-up read of the newest end (after the live
// line's first event, say) is not one.
int olderPageRequests(const service::LocalService &svc, const QString &chat)
{
    // The second argument counts only requests with a "before" parameter, which is what tells a
    // request for an older page from one for the newest end.
    return svc.requestCount(QStringLiteral("/api/quel/chats/%1/messages").arg(chat), QStringLiteral("before"));
}

} // namespace

// Each test builds its own Road, with Bela's device b1 as the usual reader of the chat and Asha's
// a1 as the other side, so stored messages and request counts start fresh for every row.
class TestOpenChat : public QObject {
    Q_OBJECT

private slots:
    void pagesFromNewestBack_data();
    void pagesFromNewestBack();
    void openingMarksReadWithTheNewestStoredId();
    void searchLooksThroughOlderPages_data();
    void searchLooksThroughOlderPages();
    void presenceAndTypingNotices();
    void closeChatLeavesOtherChatsAlone_data();
    void closeChatLeavesOtherChatsAlone();
    void aSecondOpenOvertakesTheFirst();
    void openingFailsWithAText_data();
    void openingFailsWithAText();
    void lockedMessagesOpenWhenTheirKeyComes();
    void signOutWhileOpeningChangesNothing();
    void aChangeWhileOpeningIsKept_data();
    void aChangeWhileOpeningIsKept();
};

void TestOpenChat::pagesFromNewestBack_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<QList<int>>("sizes"); // after opening, then after each loadOlder
    QTest::addColumn<bool>("moreAtEnd");

    QTest::newRow("empty chat") << 0 << QList<int>{0, 0} << false;
    // A full page alone is no sign of older messages: with exactly 60 stored the store must
    // already know that there are none.
    QTest::newRow("exactly one page") << 60 << QList<int>{60, 60} << false;
    QTest::newRow("one more than a page") << 61 << QList<int>{60, 61, 61} << false;
    // The sizes grow 60, 120, 130. The last 130 is one more call of loadOlder after the beginning
    // has been reached, which must change nothing.
    QTest::newRow("two pages and a bit") << 130 << QList<int>{60, 120, 130, 130} << false;
}

void TestOpenChat::pagesFromNewestBack()
{
    QFETCH(int, stored);
    QFETCH(QList<int>, sizes);
    QFETCH(bool, moreAtEnd);
    Road road;
    QVERIFY(road.startAll());
    // Stored before the chat is opened, so they come with the pages and not as live events.
    for (int i = 0; i < stored; ++i) road.seedText(QStringLiteral("m%1").arg(i));

    road.b1->open(road.chat);
    const ChatView *v = &*road.b1->store->view;
    QVERIFY(!v->loading);
    QVERIFY(!v->error);
    QCOMPARE(v->title, QStringLiteral("Asha"));
    QCOMPARE(v->other(), std::optional<QString>(road.asha));
    // With 130 stored this is numbered(70, 130), the newest sixty with the oldest of them first.
    QCOMPARE(textsOf(v->msgs), numbered(stored - sizes[0], stored));
    QCOMPARE(v->more, stored > 60);
    for (int step = 1; step < sizes.size(); ++step) {
        // Taken before each step, so the check at its end covers this call of loadOlder alone.
        const int asked = olderPageRequests(road.svc, road.chat);
        QCoro::waitFor(road.b1->store->loadOlder());
        // Fetched again after the wait, because the view may have changed while the event loop
        // ran, and a pointer taken earlier need not hold any longer.
        v = &*road.b1->store->view;
        QCOMPARE(v->msgs.size(), sizes[step]);
        // Older messages go in front and the newest stay at the end. With 130 stored the second
        // step shows m10 to m129.
        QCOMPARE(textsOf(v->msgs), numbered(stored - sizes[step], stored));
        QVERIFY(!v->loadingOlder);
        // Nothing more to fetch: no request at all.
        if (sizes[step] == sizes[step - 1]) QCOMPARE(olderPageRequests(road.svc, road.chat), asked);
    }
    QCOMPARE(road.b1->store->view->more, moreAtEnd);
}

void TestOpenChat::openingMarksReadWithTheNewestStoredId()
{
    Road road;
    QVERIFY(road.startAll());
    road.seedText(QStringLiteral("one"));
    const QString two = road.seedText(QStringLiteral("two"));
    // A load already on its way (the sign-in's, or the line's "hello") may predate the messages.
    QVERIFY(eventually([&] { return !road.b1->store->listLoad || road.b1->store->listLoad->done(); }));
    QCoro::waitFor(road.b1->store->loadList());
    QCOMPARE(road.b1->store->chats.size(), 1);
    QCOMPARE(road.b1->store->chats.first().unread, 2);

    road.b1->open(road.chat);
    // Checked without waiting for the service: the count in the list falls to 0 on the device
    // itself, and the receipt follows later.
    QCOMPARE(road.b1->store->chats.first().unread, 0);
    QVERIFY(eventually([&] { return !lastRead(road.svc, road.bela).isEmpty(); }));
    QJsonObject receipt = lastRead(road.svc, road.bela);
    QCOMPARE(receipt.value("user").toString(), road.bela);
    QCOMPARE(receipt.value("read").toString(), two);
    // Reading implies delivery, so the one receipt names the same message for both.
    QCOMPARE(receipt.value("delivered").toString(), two);

    // My own message still on its way is newest, but its local id means nothing to the
    // service: the receipt names the newest stored message.
    road.svc.slowBody(QStringLiteral("/api/quel/chats/%1/messages").arg(road.chat), 800);
    QVERIFY(!road.b1->store->sendText(QStringLiteral("mine, on its way")));
    // The slowed answer keeps the message on its way. This check makes sure that it still is when
    // the next message is stored.
    QVERIFY(road.b1->msgs()->last().sending);
    const QString three = road.seedText(QStringLiteral("three"));

    // The event only names the chat and brings no message, so the store has to fetch the new one
    // itself.
    road.svc.sendRaw(road.bela, QStringLiteral("event: chat\ndata: {\"chat\":\"%1\"}\n\n").arg(road.chat).toUtf8());
    QVERIFY(eventually([&] { return road.b1->withText("three").has_value(); }));
    QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.sending; }) == 0; }));
    // Whichever of the two the service stored last is the newest, and the list
    // holds them in the service's order.
    const QString mine = road.b1->withText("mine, on its way")->id;
    // Ids are compared as numbers. As text "9" would come after "10" and the wrong message would
    // count as the newest.
    const QString newest = mine.toLongLong() > three.toLongLong() ? mine : three;
    QCOMPARE(road.b1->msgs()->last().id, newest);
    // The receipt has to move on from the earlier one, so the test waits for the newest id and not
    // merely for another receipt.
    QVERIFY(eventually([&] { return lastRead(road.svc, road.bela).value("read").toString() == newest; }));
}

void TestOpenChat::searchLooksThroughOlderPages_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<int>("olderPages");

    // 300 stored: the newest page and three older ones reach back to m60 only.
    QTest::newRow("blanks and capitals") << QStringLiteral("  NEEDLE ") << QStringList{"m150 Needle"} << 3;
    // A query that is empty after trimming gives an empty result and no error, and must not fetch
    // anything.
    QTest::newRow("only blanks") << QStringLiteral("   ") << QStringList{} << 0;
    // With no match the search still stops after three older pages, although messages from m0 to
    // m59 remain.
    QTest::newRow("nothing matches") << QStringLiteral("haystack") << QStringList{} << 3;
}

void TestOpenChat::searchLooksThroughOlderPages()
{
    QFETCH(QString, query);
    QFETCH(QStringList, found);
    QFETCH(int, olderPages);
    Road road;
    QVERIFY(road.startAll());
    QString takenBack;
    // Three messages contain the word, and only one may be found: m5 lies beyond the pages
    // searched, m200 is taken back below, and m150 is in reach.
    for (int i = 0; i < 300; ++i) {
        QString text = QStringLiteral("m%1").arg(i);
        if (i == 5) text += QStringLiteral(" needle");
        if (i == 150) text += QStringLiteral(" Needle");
        if (i == 200) text += QStringLiteral(" needle, taken back");
        const QString id = road.seedText(text);
        if (i == 200) takenBack = id;
    }
    // Deleted through Asha's own session and before Bela opens the chat, so her pages are read
    // after the message is gone.
    const auto gone = test::run(road.a1->api->req(QStringLiteral("DELETE"), QStringLiteral("/api/quel/messages/") + takenBack));
    QVERIFY(gone.ok());

    road.b1->open(road.chat);
    // Counted after the opening, so that only the pages fetched by the search itself are compared.
    const int asked = olderPageRequests(road.svc, road.chat);
    const auto result = test::run(road.b1->store->searchOpen(query));
    QVERIFY(result.ok());
    QCOMPARE(textsOf(*result.value), found);
    // The pages start at m180, m120 and m60. The match m150 is in the second, yet three are
    // expected, so the search does not stop at its first match.
    QCOMPARE(olderPageRequests(road.svc, road.chat) - asked, olderPages);
}

void TestOpenChat::presenceAndTypingNotices()
{
    Road road;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // Bela's live line is up, and that is what shows her as online to Asha.
    QVERIFY(eventually([&] { return road.a1->store->view->online; }));
    QVERIFY(road.a1->store->view->lastSeen > 0);

    const QString typingPath = QStringLiteral("/api/quel/chats/%1/typing").arg(road.chat);
    road.a1->store->typingNow();
    QVERIFY(eventually([&] { return road.b1->store->view->typingUntil > 0; }));
    // The time is set by Bela's own clock at the moment the notice arrives, and the rig's clock
    // moves only when a test moves it, so the value is exact.
    QCOMPARE(road.b1->store->view->typingUntil, road.b1->clock.now + 5000);
    // A notice goes out at most once in 3000 ms. The call at 0 is sent, the one at 2999 is held
    // back and the one at 3000 is sent, which makes two requests for three calls.
    road.a1->clock.now += 2999;
    road.a1->store->typingNow();
    road.a1->clock.now += 1;
    road.a1->store->typingNow();
    QVERIFY(eventually([&] { return road.svc.requestCount(typingPath) == 2; }));
    // A third notice, if the call at 2999 had sent one, would arrive during this pause.
    QTest::qWait(50);
    QCOMPARE(road.svc.requestCount(typingPath), 2);
    QCOMPARE(road.svc.messages().typingPosts(road.chat), 2);
    // Asha's own other device is not told she types.
    QCOMPARE(road.a2->store->view.has_value(), false);
}

void TestOpenChat::closeChatLeavesOtherChatsAlone_data()
{
    QTest::addColumn<bool>("same");
    QTest::newRow("the open chat") << true;
    QTest::newRow("another chat") << false;
}

void TestOpenChat::closeChatLeavesOtherChatsAlone()
{
    QFETCH(bool, same);
    Road road;
    QVERIFY(road.startAll());
    road.b1->open(road.chat);
    // Closing names the chat it means, so a late close for some other chat must not take away the
    // view now open.
    road.b1->store->closeChat(same ? road.chat : QStringLiteral("c999"));
    QCOMPARE(road.b1->store->view.has_value(), !same);
}

void TestOpenChat::aSecondOpenOvertakesTheFirst()
{
    Road road;
    QVERIFY(road.startAll());
    // The same two people share this chat too, so the views can be told apart only by the chat id.
    const QString other = road.svc.addChat({road.asha, road.bela});
    road.seedText(QStringLiteral("in the first chat"));
    road.seedText(QStringLiteral("in the second chat"), other);
    road.svc.delayHead(QStringLiteral("/api/quel/chats/%1").arg(road.chat), 300);
    // Not waited for: the first opening is still held up by the delayed answer when the second one
    // begins.
    road.b1->store->openChat(road.chat);
    road.b1->open(other);
    // Longer than the 300 ms delay, so the answer for the first chat has come in by now. It must
    // neither replace the view nor add its message.
    QTest::qWait(500);
    QCOMPARE(road.b1->store->view->chat, other);
    QCOMPARE(textsOf(road.b1->store->view->msgs), QStringList{"in the second chat"});
}

void TestOpenChat::openingFailsWithAText_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("signedOut");

    QTest::newRow("the service's own words") << 500 << QByteArray(R"({"error":"Down for repair."})")
                                             << QStringLiteral("Down for repair.") << false;
    // Without a text from the service the store makes its own and puts the status into it.
    QTest::newRow("no words") << 502 << QByteArray("{}") << QStringLiteral("Something went wrong (502).") << false;
    // There is no error to compare here: the sign-out removes the view that would have shown it.
    QTest::newRow("signed out") << 401 << QByteArray(R"({"error":"Please sign in again."})") << QString() << true;
}

void TestOpenChat::openingFailsWithAText()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    QFETCH(bool, signedOut);
    Road road;
    QVERIFY(road.startAll());
    // Set only after startAll, so that signing in and opening the line go through undisturbed and
    // just the opening of this chat fails.
    road.svc.failWith(QStringLiteral("/api/quel/chats/%1").arg(road.chat), status, answer);
    road.b1->open(road.chat);
    if (signedOut) {
        QCOMPARE(road.b1->store->phase, Phase::signedOut);
        QVERIFY(!road.b1->store->view);
        return;
    }
    // After an ordinary failure the view stays open with the error in it, and loading has ended.
    QVERIFY(road.b1->store->view);
    QVERIFY(!road.b1->store->view->loading);
    QCOMPARE(road.b1->store->view->error, std::optional<QString>(error));
}

void TestOpenChat::lockedMessagesOpenWhenTheirKeyComes()
{
    Road road;
    // Asha's device holds the key alone: Bela's device did not exist when it was made.
    QVERIFY(test::run(road.a1->ring->start(road.asha)).ok());
    const QString locked = road.seedText(QStringLiteral("sealed before you came"));
    // Started only now, after the message was sealed, so the key was made without this device in
    // mind.
    QVERIFY(road.b1->start());
    QVERIFY(eventually([&] { return road.svc.openStreams(road.bela) == 1; }));
    road.b1->open(road.chat);
    QCOMPARE(road.b1->msgs()->size(), 1);
    // A message that cannot be opened is listed all the same, without a body.
    QVERIFY(!road.b1->msgs()->first().body);
    // Opening a chat with a locked message sends one wake for it, and not one for each attempt to
    // read it.
    QVERIFY(eventually([&] { return road.svc.messages().wakes(road.chat) == 1; }));

    // Asha's device shares the key; the "keys" event opens the message.
    QCoro::waitFor(road.a1->ring->heal());
    // msgs() is tested first, since it yields a pointer that may be null while there is no view.
    QVERIFY(eventually([&] { return road.b1->msgs() && road.b1->msgs()->first().body.has_value(); }));
    // The same entry is opened in place, with its id unchanged.
    QCOMPARE(road.b1->msgs()->first().id, locked);
    QCOMPARE(road.b1->msgs()->first().text(), QStringLiteral("sealed before you came"));
}

void TestOpenChat::signOutWhileOpeningChangesNothing()
{
    Road road;
    QVERIFY(road.startAll());
    road.seedText(QStringLiteral("late"));
    // Holds back the page of messages, so that the sign-out overtakes an opening already under
    // way.
    road.svc.delayHead(QStringLiteral("/api/quel/chats/%1/messages").arg(road.chat), 300);
    road.b1->store->openChat(road.chat);
    QCoro::waitFor(road.b1->store->logout());
    // By now the delayed page has arrived. It belongs to the session that ended and must not bring
    // back a view.
    QTest::qWait(500);
    QCOMPARE(road.b1->store->phase, Phase::signedOut);
    QVERIFY(!road.b1->store->view);
}

void TestOpenChat::aChangeWhileOpeningIsKept_data()
{
    QTest::addColumn<bool>("takeBack");
    QTest::newRow("edited") << false;
    QTest::newRow("taken back") << true;
}

// Bela opens the chat while Asha changes a message in it: the page was read
// before the change, whose live event comes while the page is on its way. The
// page shows the change once it lands.
void TestOpenChat::aChangeWhileOpeningIsKept()
{
    QFETCH(bool, takeBack);
    Road road;
    QVERIFY(road.startAll());
    road.seedText(QStringLiteral("before"));
    const QString id = road.seedText(QStringLiteral("first words"));
    road.a1->open(road.chat);
    QVERIFY(eventually([&] { return road.a1->withText("first words").has_value(); }));
    // A copy, because the entry in the list can change or go while the event loop runs.
    const Msg mine = *road.a1->withText("first words");

    const QString page = QStringLiteral("/api/quel/chats/%1/messages").arg(road.chat);
    const int asked = road.svc.requestCount(page);
    // Slows the body and not the start of the answer. The service has then read the page with the
    // old words, and it is still on its way while Asha makes her change.
    road.svc.slowBody(page, 1500);
    road.b1->store->openChat(road.chat);
    // Asha may change the message only after the service has had the request; otherwise the page
    // could already contain the change and the test would show nothing.
    QVERIFY(eventually([&] { return road.svc.requestCount(page) > asked; }));
    if (takeBack) {
        QCOMPARE(QCoro::waitFor(road.a1->store->takeBack(mine)), std::nullopt);
    } else {
        road.a1->store->startEdit(mine);
        // After startEdit the text goes out as a change to the chosen message and not as a new
        // one.
        QCOMPARE(road.a1->store->sendText(QStringLiteral("second words")), std::nullopt);
        // The service marks an edited message with a number under "edited"; until it appears the
        // change has not been stored.
        QVERIFY(eventually([&] { return road.svc.messages().message(id).value(QStringLiteral("edited")).isDouble(); }));
    }
    // Makes sure that the change came first. If the page had already landed, the order this test
    // is about would not have occurred.
    QVERIFY(road.b1->store->view && road.b1->store->view->loading);
    QVERIFY(eventually([&] { return road.b1->store->view && !road.b1->store->view->loading; }));
    if (takeBack) {
        // "before" is asked for too, since an empty list would also lack the words taken back.
        QVERIFY(eventually([&] { return !road.b1->withText("first words") && road.b1->withText("before"); }));
    } else {
        QVERIFY(eventually([&] { return road.b1->withText("second words") && road.b1->withText("second words")->edited; }));
        // The new words must replace the old ones and not stand beside them as a second message.
        QVERIFY(!road.b1->withText("first words"));
    }
}

QTEST_GUILESS_MAIN(TestOpenChat)
#include "test_open_chat.moc"
