// The store's live loop against the local service: repeats taken once, the last
// thousand ids, reconnection waits, refusals, and lines that close, drop or go
// silent without losing or doubling a message.
#include "road_rig.h"

#include "core/json_read.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <climits>

using namespace quel;
using namespace quel::road;

namespace {

// Builds one event of the stream in the text/event-stream form. The blank line at the end
// completes the event, so frames can be joined with + into a script and still arrive as separate
// events. The data has to be a single line, because a line break inside it would end the data
// field early.
QByteArray frame(const QByteArray &id, const QByteArray &name, const QByteArray &data)
{
    QByteArray out;
    // An empty id leaves the whole line out. An "id:" line with nothing after it would mean
    // something else in the stream format: it clears the last event id.
    if (!id.isEmpty()) out += "id: " + id + "\n";
    out += "event: " + name + "\n";
    out += "data: " + data + "\n\n";
    return out;
}

// What the call hook saw: "name:n" for each call.
QStringList seenCalls(const Gadget &g)
{
    QStringList out;
    // A call whose data has no "n" still leaves an entry, "name:" with nothing after the colon. A
    // number is turned into text, so {"n":1} gives "call:1" just as {"n":"1"} would.
    for (const auto &[name, data] : g.calls)
        out << name + QLatin1Char(':') + json::textOf(data.value(QLatin1String("n"))).value_or(QString());
    return out;
}

} // namespace

// Qt Test runs the private slots as tests, and calls a slot ending in _data first to fill the rows
// for the test of the same name. The tests that need a service build their own Road, so chats, ids
// and recorded waits do not pass from one test or row to the next.
class TestLiveStore : public QObject {
    Q_OBJECT

private slots:
    void eventsAreTakenOnce_data();
    void eventsAreTakenOnce();
    void theLastThousandIdsAreKept();
    void retryWaitGrowsToAMinute_data();
    void retryWaitGrowsToAMinute();
    void failedConnectionsWaitLongerEachTime();
    void refusalsOfTheLine_data();
    void refusalsOfTheLine();
    void brokenLineLosesAndDoublesNothing_data();
    void brokenLineLosesAndDoublesNothing();
    void eventsChangeTheOpenChat_data();
    void eventsChangeTheOpenChat();
    void typingFadesAfterItsTime();
    void aBurstOfChangesReloadsTheListOnce();
    void helloCatchesUpAndHeals();
    void signOutEndsTheLine();
};

void TestLiveStore::eventsAreTakenOnce_data()
{
    QTest::addColumn<QByteArray>("script");
    // The calls expected from the script alone; the test adds the closing "end" call itself.
    QTest::addColumn<QStringList>("calls");

    // The two frames differ in their data, so the result shows that the first one is kept and the
    // second dropped, not the other way round.
    QTest::newRow("same id twice") << frame("t7", "call", R"({"n":"a"})") + frame("t7", "call", R"({"n":"b"})")
                                   << QStringList{"call:a"};
    QTest::newRow("no id, applied every time") << frame({}, "call", R"({"n":"a"})") + frame({}, "call", R"({"n":"a"})")
                                               << QStringList{"call:a", "call:a"};
    // Both frames carry t9. The call still gets through, so a ping must not enter its id among the
    // seen ones.
    QTest::newRow("ping with an id leaves the id free")
        << frame("t9", "ping", "{}") + frame("t9", "call", R"({"n":"a"})") << QStringList{"call:a"};
    // The event is still handed on when its data is an array. The hook then gets an object without
    // "n", hence the bare "call:".
    QTest::newRow("data not an object reaches the hook empty") << frame("t3", "call", "[1,2]") << QStringList{"call:"};
    QTest::newRow("unknown names are ignored") << frame("t4", "whatever", R"({"n":"x"})") << QStringList{};
    QTest::newRow("all call signalling goes to the call hook")
        << frame("t5", "call", R"({"n":1})") + frame("t6", "callice", R"({"n":2})") + frame("t8", "callsdp", R"({"n":3})")
        << QStringList{"call:1", "callice:2", "callsdp:3"};
}

void TestLiveStore::eventsAreTakenOnce()
{
    QFETCH(QByteArray, script);
    QFETCH(QStringList, calls);
    Road road;
    QVERIFY(road.startAll());
    // The closing event comes last on the same line and has no id, so it cannot be dropped as a
    // repeat. Once it shows up, whatever the script was going to cause has been seen, and the
    // lists can be compared without a further wait.
    road.svc.sendRaw(road.asha, script + frame({}, "call", R"({"n":"end"})"));
    QVERIFY(eventually([&] { return seenCalls(*road.a1).contains("call:end") && seenCalls(*road.a2).contains("call:end"); }));
    calls << "call:end";
    QCOMPARE(seenCalls(*road.a1), calls);
    QCOMPARE(seenCalls(*road.a2), calls);
    // The script went to Asha's lines, so nothing of it may reach Bela's device.
    QVERIFY(road.b1->calls.isEmpty());
}

void TestLiveStore::theLastThousandIdsAreKept()
{
    Road road;
    QVERIFY(road.startAll());
    QByteArray script;
    // The loop runs from 0 to 1000 inclusive, which makes 1001 different ids, one more than the
    // store keeps. Taking k1000 therefore pushes out k0 and nothing else.
    for (int i = 0; i <= 1000; ++i) script += frame("k" + QByteArray::number(i), "call", "{\"n\":" + QByteArray::number(i) + "}");
    road.svc.sendRaw(road.asha, script);
    QVERIFY(eventually([&] { return road.a1->calls.size() == 1001; }));
    QCOMPARE(road.a1->store->seenIds.order.size(), 1000);
    // The order list has the oldest id first, so its front shows which id would be dropped next.
    QCOMPARE(road.a1->store->seenIds.order.first(), QStringLiteral("k1"));
    QCOMPARE(road.a1->store->lastEventId, QStringLiteral("k1000"));

    // The oldest id fell out and counts again; a kept one does not.
    road.svc.sendRaw(road.asha, frame("k1000", "call", R"({"n":"again"})") + frame("k0", "call", R"({"n":"zero"})"));
    QVERIFY(eventually([&] { return road.a1->calls.size() == 1002; }));
    // The count could pass through 1002 on its way to 1003 if k1000 were wrongly taken again. The
    // pause gives such an extra call time to arrive before the final count.
    QTest::qWait(50);
    QCOMPARE(seenCalls(*road.a1).last(), QStringLiteral("call:zero"));
    QCOMPARE(road.a1->calls.size(), 1002);
}

void TestLiveStore::retryWaitGrowsToAMinute_data()
{
    // The number of attempts that have failed in a row.
    QTest::addColumn<int>("n");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("none failed") << 0 << qint64(0);
    QTest::newRow("first") << 1 << qint64(2500);
    QTest::newRow("second") << 2 << qint64(5000);
    QTest::newRow("fifth") << 5 << qint64(12500);
    // Each failure adds 2500 ms: 23 * 2500 = 57500 is still below the limit, and 24 * 2500 = 60000
    // lands exactly on it.
    QTest::newRow("23rd") << 23 << qint64(57500);
    QTest::newRow("24th reaches the minute") << 24 << qint64(60000);
    // INT_MAX * 2500 does not fit into 32 bits. The row fails if the product is formed in int
    // before the limit is applied.
    QTest::newRow("far beyond") << INT_MAX << qint64(60000);
}

void TestLiveStore::retryWaitGrowsToAMinute()
{
    QFETCH(int, n);
    QFETCH(qint64, ms);
    // The store gets null for both of its parts, so the delay has to be worked out from n alone.
    QuelStore store(nullptr, nullptr);
    QCOMPARE(store.liveRetryDelay(n).count(), ms);
}

void TestLiveStore::failedConnectionsWaitLongerEachTime()
{
    Road road;
    // The first five requests for the stream are answered with 500 and the sixth gets through.
    // This is set up before the device starts, so that its very first attempt already fails.
    road.svc.failWith(QStringLiteral("/api/quel/stream"), 500, R"({"error":"down"})", 5);
    // Only this one device is started. The count of Asha's open streams can then be 1 for no other
    // reason than that its line is up.
    QVERIFY(road.a1->start());
    QVERIFY(eventually([&] { return road.svc.openStreams(road.asha) == 1; }));
    // One wait per failure, growing by 2500 ms each time. The list also shows that no wait was
    // recorded for the attempt that succeeded.
    QCOMPARE(road.a1->waits, (QList<qint64>{2500, 5000, 7500, 10000, 12500}));

    // The line brought its first event: the count starts again.
    road.svc.closeStreams(road.asha);
    // Both conditions are needed: the sixth wait is recorded when the line ends, while the stream
    // is counted again only after the reconnection.
    QVERIFY(eventually([&] { return road.a1->waits.size() == 6 && road.svc.openStreams(road.asha) == 1; }));
    // Without a fresh start of the count this would be the sixth step, 6 * 2500 = 15000.
    QCOMPARE(road.a1->waits.last(), qint64(2500));
    // Losing the line and failing to get it back do not touch the sign-in.
    QCOMPARE(road.a1->store->phase, Phase::ready);
}

void TestLiveStore::refusalsOfTheLine_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("signsOut");
    QTest::newRow("403 keeps me signed in") << 403 << false;
    QTest::newRow("500 keeps me signed in") << 500 << false;
    QTest::newRow("410 of the line is no closed account") << 410 << false;
    QTest::newRow("401 signs out") << 401 << true;
}

void TestLiveStore::refusalsOfTheLine()
{
    QFETCH(int, status);
    QFETCH(bool, signsOut);
    Road road;
    // The body says "closed":true in every row, so the 410 row looks as much as possible like a
    // closed account. Still only the 401 may sign the user out, which means the stream's answer is
    // judged by its status and not by that flag.
    road.svc.failWith(QStringLiteral("/api/quel/stream"), status, R"({"error":"no","closed":true})", 1);
    QVERIFY(road.a1->start());
    if (signsOut) {
        QVERIFY(eventually([&] { return road.a1->store->phase == Phase::signedOut; }));
        // Leaves time for a retry that should not happen; without the pause the count below could
        // be read before a second request went out.
        QTest::qWait(50);
        QCOMPARE(road.svc.requestCount(QStringLiteral("/api/quel/stream")), 1);
        QVERIFY(road.a1->waits.isEmpty());
    } else {
        QVERIFY(eventually([&] { return road.svc.openStreams(road.asha) == 1; }));
        // The single refusal costs one wait of the first step, and the next attempt succeeds.
        QCOMPARE(road.a1->waits, QList<qint64>{2500});
        QCOMPARE(road.a1->store->phase, Phase::ready);
    }
}

void TestLiveStore::brokenLineLosesAndDoublesNothing_data()
{
    // "close" and "cut" are done to the line from the service's side. For "silent" nothing is done
    // to it at all, and the store has to give up the line by itself.
    QTest::addColumn<QString>("how");
    QTest::newRow("the service closes it") << QStringLiteral("close");
    QTest::newRow("the connection drops") << QStringLiteral("cut");
    QTest::newRow("the line goes silent") << QStringLiteral("silent");
}

void TestLiveStore::brokenLineLosesAndDoublesNothing()
{
    QFETCH(QString, how);
    Road road;
    // The idle limit is shortened so that the silence is noticed within the test. It is set before
    // startAll, so the line is opened with it in place.
    if (how == QLatin1String("silent")) road.b1->api->limits.liveIdle = 400ms;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // sendText returns an error text or nothing, so the negation means that the message was
    // accepted for sending.
    QVERIFY(!road.a1->store->sendText(QStringLiteral("before")));
    // Bela must have taken a message over the live line before the break. This gives her store a
    // last event id to resume from.
    QVERIFY(eventually([&] { return road.b1->withText("before").has_value(); }));

    // Bela's line breaks and stays down while Asha writes.
    *road.b1->hold = true;
    if (how == QLatin1String("close")) road.svc.closeStreams(road.bela);
    else if (how == QLatin1String("cut")) road.svc.closeStreams(road.bela, true);
    // A recorded wait is the sign that the store has noticed the break. The hold set above keeps
    // it from reconnecting, so the next messages are written while no line is up.
    QVERIFY(eventually([&] { return !road.b1->waits.isEmpty(); }));
    // Remembered now, because the id moves on as soon as the missed events arrive. The
    // reconnection has to name this one.
    const QString taken = road.b1->store->lastEventId;
    QVERIFY(!taken.isEmpty());
    QCOMPARE(road.b1->waits.first(), qint64(2500));
    for (const char *t : {"one", "two", "three"}) QVERIFY(!road.a1->store->sendText(QString::fromLatin1(t)));
    // Asha's list may show a message before the service has it. Counting the stored ones, "before"
    // and the three new ones, makes sure that all of them are on the service when Bela comes back.
    QVERIFY(eventually([&] { return road.a1->count([](const Msg &m) { return m.stored(); }) == 4; }));
    // Proves that the line really was down; otherwise the rest would pass without any catching up.
    QCOMPARE(road.b1->count([](const Msg &m) { return m.text() == QLatin1String("one"); }), 0);

    *road.b1->hold = false;
    QVERIFY(eventually([&] { return road.b1->withText("three").has_value(); }));
    QTest::qWait(100); // the catch-up after "hello" may still bring copies
    // Bela's reconnection is the latest stream request, so these are its headers. Comparing the
    // whole list also requires that the header was sent exactly once.
    QCOMPARE(road.svc.lastRequestHeaders(QStringLiteral("/api/quel/stream"), "last-event-id"), QList<QByteArray>{taken.toUtf8()});
    // Comparing the full list in order catches a lost message, a doubled one and a wrong order in
    // one step.
    QStringList texts;
    for (const Msg &m : *road.b1->msgs()) texts << m.text();
    QCOMPARE(texts, (QStringList{"before", "one", "two", "three"}));
}

void TestLiveStore::eventsChangeTheOpenChat_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("data"); // %1 .. %3: the three message ids, %4: Asha, %5: Bela, %6: the chat
    // A summary of the view after the event. The messages are named by their place, 1 to 3, and
    // not by their ids; "typing" is the time left in ms.
    QTest::addColumn<QString>("after");

    QTest::newRow("typing of the other person") << QByteArray("typing") << R"({"chat":"%6","user":"%4","kind":"typing"})"
                                                << "ids=1,2,3 typing=5000 online=1 reply=2";
    // The stop ends the typing but still shows that the person is there, hence online=1.
    QTest::newRow("typing stops") << QByteArray("typing") << R"({"chat":"%6","user":"%4","kind":"stop"})"
                                  << "ids=1,2,3 typing=0 online=1 reply=2";
    // The event goes to Bela's device and names Bela herself, so it must not be taken as a sign of
    // the other person.
    QTest::newRow("my own typing elsewhere") << QByteArray("typing") << R"({"chat":"%6","user":"%5","kind":"typing"})"
                                             << "ids=1,2,3 typing=0 online=0 reply=2";
    QTest::newRow("typing in another chat") << QByteArray("typing") << R"({"chat":"c99","user":"%4","kind":"typing"})"
                                            << "ids=1,2,3 typing=0 online=0 reply=2";
    QTest::newRow("a reaction") << QByteArray("react") << R"({"chat":"%6","msg":"%2","user":"%4","emoji":"👍"})"
                                << "ids=1,2,3 typing=0 online=0 reply=2 reacts[2]=%4:👍";
    // Here %2 stands without quotes, so the id arrives as a JSON number and must still find the
    // message whose id is kept as text.
    QTest::newRow("a reaction to a numeric message id") << QByteArray("react") << R"({"chat":"%6","msg":%2,"user":"%4","emoji":"👍"})"
                                                        << "ids=1,2,3 typing=0 online=0 reply=2 reacts[2]=%4:👍";
    // A reaction is one emoji: any other text is not taken.
    QTest::newRow("a reaction that is a letter") << QByteArray("react") << R"({"chat":"%6","msg":"%2","user":"%4","emoji":"x"})"
                                                 << "ids=1,2,3 typing=0 online=0 reply=2";
    QTest::newRow("a reaction of two emoji") << QByteArray("react") << R"({"chat":"%6","msg":"%2","user":"%4","emoji":"👍👍"})"
                                             << "ids=1,2,3 typing=0 online=0 reply=2";
    // fill() knows only %1 to %6, so the long text is put in for %7 here, before the row is
    // stored.
    QTest::newRow("a reaction of 10000 characters")
        << QByteArray("react") << QStringLiteral(R"({"chat":"%6","msg":"%2","user":"%4","emoji":"%7"})")
                                      .replace(QStringLiteral("%7"), QString(10000, QLatin1Char('w')))
        << "ids=1,2,3 typing=0 online=0 reply=2";
    // Taking a reaction back leaves an entry for the message with an empty list, which shows as
    // "reacts[2]=" with nothing behind it.
    QTest::newRow("a reaction with no emoji") << QByteArray("react") << R"({"chat":"%6","msg":"%2","user":"%4"})"
                                              << "ids=1,2,3 typing=0 online=0 reply=2 reacts[2]=";
    QTest::newRow("hidden by number") << QByteArray("hide") << R"({"chat":"%6","ids":[%1,%3]})"
                                      << "ids=2 typing=0 online=0 reply=2";
    // The message leaves the list, but the reply being written keeps its target. The "upd" row
    // with "deleted" below differs in exactly this: there the target is dropped too.
    QTest::newRow("gone by text") << QByteArray("gone") << R"({"chat":"%6","ids":["%2"]})"
                                  << "ids=1,3 typing=0 online=0 reply=2";
    // "ids" is a plain text instead of an array, and even though it names a real message nothing
    // may be hidden.
    QTest::newRow("hide without a list") << QByteArray("hide") << R"({"chat":"%6","ids":"%2"})"
                                         << "ids=1,2,3 typing=0 online=0 reply=2";
    QTest::newRow("the reply target taken back") << QByteArray("upd")
                                                 << R"({"id":"%2","chat":"%6","from":"%4","deleted":true})"
                                                 << "ids=1,3 typing=0 online=0 reply=none";
    // An edit must not add a message to the list when its id is not there.
    QTest::newRow("an edit of a message not loaded") << QByteArray("upd")
                                                     << R"({"id":"777","chat":"%6","from":"%4","edited":5})"
                                                     << "ids=1,2,3 typing=0 online=0 reply=2";
}

void TestLiveStore::eventsChangeTheOpenChat()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, data);
    QFETCH(QString, after);
    Road road;
    QVERIFY(road.startAll());
    // A braced list is evaluated from left to right, so the messages are stored in the order one,
    // two, three, and the position in ids matches the position in the chat.
    const QStringList ids{road.seedText("one"), road.seedText("two"), road.seedText("three")};
    road.b1->open(road.chat);
    QCOMPARE(road.b1->msgs()->size(), 3);
    road.b1->store->view->replyTo = road.b1->msgs()->at(1);
    // Asha's lines are open, so she shows online; start from offline to see what the event does.
    QVERIFY(eventually([&] { return road.b1->store->view->online; }));
    road.b1->store->view->online = false;

    const QStringList values{ids[0], ids[1], ids[2], road.asha, road.bela, road.chat};
    const auto fill = [&](QString s) {
        // The values are put in by number. QString::arg would not do, as it fills the lowest
        // number present: a row with only %4 and %6 would get the first message id in place of
        // Asha.
        for (int i = 0; i < values.size(); ++i) s.replace(QLatin1Char('%') + QString::number(i + 1), values[i]);
        return s;
    };
    // The closing call marks the point where the event under test has been dealt with. This
    // matters for rows that expect no change, as they have nothing else to wait for.
    road.svc.sendRaw(road.bela, frame({}, name, fill(data).toUtf8()) + frame({}, "call", R"({"n":"end"})"));
    QVERIFY(eventually([&] { return !road.b1->calls.isEmpty(); }));

    const ChatView &v = *road.b1->store->view;
    QStringList present;
    // indexOf gives -1 for an unknown id, so a message that does not belong here would show as 0
    // and fail the comparison.
    for (const Msg &m : v.msgs) present << QString::number(ids.indexOf(m.id) + 1);
    QString got = QStringLiteral("ids=%1 typing=%2 online=%3 reply=%4")
                      .arg(present.join(QLatin1Char(',')))
                      .arg(v.typingUntil ? v.typingUntil - road.b1->clock.now : 0)
                      .arg(v.online ? 1 : 0)
                      .arg(v.replyTo ? QString::number(ids.indexOf(v.replyTo->id) + 1) : QStringLiteral("none"));
    // Entries are added only when the map has any, so rows without "reacts" also check that the
    // map is empty.
    for (auto it = v.reacts.cbegin(); it != v.reacts.cend(); ++it) {
        QStringList rs;
        for (const Reaction &r : it.value()) rs << r.user + QLatin1Char(':') + r.emoji;
        got += QStringLiteral(" reacts[%1]=%2").arg(ids.indexOf(it.key()) + 1).arg(rs.join(QLatin1Char(',')));
    }
    // The expected text goes through fill() as well, because a reaction names its user by %4.
    QCOMPARE(got, fill(after));
}

void TestLiveStore::typingFadesAfterItsTime()
{
    Road road;
    QVERIFY(road.startAll());
    road.b1->open(road.chat);
    // Attached after the chat is open, so that the notifications of loading it are not counted.
    QSignalSpy spy(road.b1->store.get(), &QuelStore::changed);
    road.svc.sendRaw(road.bela, frame({}, "typing", QStringLiteral(R"({"chat":"%1","user":"%2","kind":"typing"})")
                                                      .arg(road.chat, road.asha).toUtf8()));
    QVERIFY(eventually([&] { return road.b1->store->view->typingUntil > 0; }));
    // One notification for the typing, one more for the repaint after the typing time.
    QVERIFY(eventually([&] { return spy.size() >= 2; }, 2000));
    // The rig's clock is moved by hand. After 5000 ms the end time equals the present, and that
    // already counts as over, hence <=.
    road.b1->clock.now += 5000;
    QVERIFY(road.b1->store->view->typingUntil <= road.b1->clock.now);
}

void TestLiveStore::aBurstOfChangesReloadsTheListOnce()
{
    Road road;
    QVERIFY(road.startAll());
    // Long enough for the whole burst to arrive before the first reload starts. Only a1 is
    // changed, so the requests counted below come from one device.
    road.a1->store->roadTimes.listSoon = 300ms;
    const QString list = QStringLiteral("/api/quel/chats");
    QTest::qWait(300); // the loads of the sign-in and of "hello" are done
    const int before = road.svc.requestCount(list);
    QByteArray burst;
    // Ten events of three kinds. A reload for each event would make ten requests, and one for each
    // kind would make three.
    for (const char *name : {"rcpt", "mine", "lists", "rcpt", "rcpt", "rcpt", "rcpt", "rcpt", "rcpt", "rcpt"})
        burst += frame({}, name, "{}");
    road.svc.sendRaw(road.asha, burst);
    // Only the first device reloads soon (the others' reload waits a minute in this rig).
    QVERIFY(eventually([&] { return road.svc.requestCount(list) == before + 1; }));
    // Longer than the 300 ms of listSoon, so a second reload planned by a later event would have
    // been sent by now.
    QTest::qWait(400);
    QCOMPARE(road.svc.requestCount(list), before + 1);
}

void TestLiveStore::helloCatchesUpAndHeals()
{
    Road road;
    QVERIFY(road.startAll());
    road.b1->open(road.chat);
    const int pendingBefore = road.svc.requestCount(QStringLiteral("/api/quel/keys/pending"));
    // Stored on the service while the chat is already open. The "hello" sent next is what has to
    // make the store read the newest messages again.
    const QString missed = road.seedText("missed while away");
    road.svc.sendRaw(road.bela, frame({}, "hello", "{}"));
    QVERIFY(eventually([&] { return road.b1->withText("missed while away").has_value(); }));
    QCOMPARE(road.b1->msgs()->last().id, missed);
    // Exactly one copy, however often the newest page was read.
    QCOMPARE(road.b1->msgs()->size(), 1);
    // The same "hello" also has to make the device ask again for keys that are waiting.
    QVERIFY(eventually([&] { return road.svc.requestCount(QStringLiteral("/api/quel/keys/pending")) > pendingBefore; }));
}

void TestLiveStore::signOutEndsTheLine()
{
    Road road;
    QVERIFY(road.startAll());
    road.b1->open(road.chat);
    // Runs the event loop until the sign-out is complete, so the checks that follow need no
    // further waiting.
    QCoro::waitFor(road.b1->store->logout());
    QCOMPARE(road.b1->store->phase, Phase::signedOut);
    // A late event for the old session finds no line to take it.
    road.seedText("late");
    road.svc.sendRaw(road.bela, frame("99", "call", R"({"n":"late"})"));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
    // wrongly delivered event time to show up.
    QTest::qWait(100);
    QVERIFY(road.b1->calls.isEmpty());
    QVERIFY(!road.b1->store->view);
    QCOMPARE(road.svc.openStreams(road.bela), 0);
}

// No window system is needed: this main creates a QCoreApplication. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLiveStore)
#include "test_live_store.moc"
