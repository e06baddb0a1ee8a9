// The message road under faults between two people: outages longer than the
// service's replay, catch-ups that fail, garbled and oversized live lines, ids
// that cannot go back as a header, downloads that stall and answers lost after
// the service stored a message. Bela (one device) is the one the faults hit;
// Asha writes to her.
#include "road_rig.h"

#include "core/api_private.h"
#include "core/live.h"
#include "core/json_read.h"

#include <QJsonArray>
#include <algorithm>
#include <QSet>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

const QString kStream = QStringLiteral("/api/quel/stream");

QString messagesPath(const Road &road) { return QStringLiteral("/api/quel/chats/%1/messages").arg(road.chat); }

// A message stored by Asha without any live event: as if its event never came.
QString silentlyStored(Road &road, const QString &text) { return road.seedText(text); }

QByteArray frame(const QByteArray &name, const QJsonObject &data, const QByteArray &id = {})
{
    QByteArray out;
    if (!id.isEmpty()) out += "id: " + id + "\n";
    return out + "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
}

// The texts of the open chat, in list order; stored ids strictly rising.
QStringList textsInOrder(const Gadget &g, bool *ordered)
{
    QStringList out;
    qint64 last = -1;
    *ordered = true;
    for (const Msg &m : *g.msgs()) {
        out << m.text();
        const auto id = json::integerOfText(m.id);
        if (!id || *id <= last) *ordered = false;
        if (id) last = *id;
    }
    return out;
}

// Keep-alive comments well inside the test's idle limit: no line ends by
// silence unless a test makes it.
service::Options kept()
{
    service::Options o;
    o.keepAliveMs = 500;
    return o;
}

// Bela's line goes down and stays down until `hold` is released.
bool belaOffline(Road &road)
{
    *road.b1->hold = true;
    const qsizetype before = road.b1->waits.size();
    road.svc.closeStreams(road.bela, true);
    return eventually([&] { return road.b1->waits.size() > before && road.svc.openStreams(road.bela) == 0; });
}

} // namespace

class TestRoadFaults : public QObject {
    Q_OBJECT

private slots:
    void aLongOutageComesBackWholeAndInOrder();
    void aStalledLineLosesNothing();
    void myOwnMessageDoesNotEndTheCatchUp();
    void aMessageOutOfTurnTakesItsPlace();
    void myMessagesStandInTheServiceOrder();
    void aPostSentTwiceIsStoredAndShownOnce();
    void oneMessagePerClientIdWhateverArrives();
    void aFailedCatchUpIsTriedAgain_data();
    void aFailedCatchUpIsTriedAgain();
    void aNewReasonToCatchUpEndsTheWait();
    void aMessageBehindAGarbledEventComesBack();
    void aTakenBackMessageStaysAwayAfterACatchUp();
    void aStalledDownloadEndsAndIsTriedAgain_data();
    void aStalledDownloadEndsAndIsTriedAgain();
    void aStalledBodyFailsAsALostConnection_data();
    void aStalledBodyFailsAsALostConnection();
    void aLostAnswerDoesNotLeaveNotSent();
    void sendingAgainWhatTheServiceHasPostsNothing();
    void rawControlCharactersMakeNoData();
    void eventsBeforeMalformedBytesArrive();
    void anOverlongLineCutsTheLine_data();
    void anOverlongLineCutsTheLine();
    void anIdThatCannotBeAHeaderIsNotKept_data();
    void anIdThatCannotBeAHeaderIsNotKept();
};

void TestRoadFaults::aLongOutageComesBackWholeAndInOrder()
{
    Road road(kept());
    road.svc.setReplayKept(10); // far fewer than Bela misses
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("before")));
    QVERIFY(eventually([&] { return road.b1->withText("before").has_value(); }));

    QVERIFY(belaOffline(road));
    const int sent = 200; // more than two catch-up pages
    for (int i = 0; i < sent; ++i) QVERIFY(!road.a1->store->sendText(QStringLiteral("m%1").arg(i)));
    QVERIFY(eventually([&] { return road.a1->count([](const Msg &m) { return m.stored(); }) == sent + 1; }, 30000));
    // The posts run side by side: the service's order is the order to expect.
    QMap<qint64, QString> byId;
    for (const Msg &m : *road.a1->msgs()) byId.insert(m.id.toLongLong(), m.text());
    const QStringList expected = byId.values();

    *road.b1->hold = false;
    QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.stored(); }) >= sent + 1; }, 30000));
    QTest::qWait(200); // a later catch-up or replay may still bring copies
    bool ordered = false;
    const QStringList texts = textsInOrder(*road.b1, &ordered);
    QCOMPARE(texts.size(), expected.size());
    QCOMPARE(texts, expected);
    QVERIFY(ordered);
}

void TestRoadFaults::aStalledLineLosesNothing()
{
    Road road(kept());
    // The replay keeps fewer events than a few seconds of a busy chat bring.
    road.svc.setReplayKept(30);
    road.b1->api->limits.liveIdle = 800ms;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("before")));
    QVERIFY(eventually([&] { return road.b1->withText("before").has_value(); }));

    // Bela's line stalls inside a chunk three times, each past the idle limit,
    // while Asha writes and Bela posts one of her own each time.
    int written = 1;
    for (int round = 0; round < 3; ++round) {
        const qsizetype lines = road.b1->waits.size();
        const int opened = road.svc.requestCount(kStream);
        road.svc.stallStreams(road.bela, 1500, 0.4);
        for (int i = 0; i < 40; ++i) {
            QVERIFY(!road.a1->store->sendText(QStringLiteral("r%1 a%2").arg(round).arg(i)));
            ++written;
            if (i == 30) {
                QVERIFY(!road.b1->store->sendText(QStringLiteral("r%1 mine").arg(round)));
                ++written;
            }
            QTest::qWait(20);
        }
        // Given up for silence and open again.
        QVERIFY(eventually([&] {
            return road.b1->waits.size() > lines && road.svc.requestCount(kStream) > opened && road.svc.openStreams(road.bela) == 1;
        }, 10000));
    }
    QVERIFY(eventually([&] { return road.a1->count([](const Msg &m) { return m.stored(); }) == written; }, 20000));
    QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.stored(); }) == written; }, 20000));
    QTest::qWait(200);
    QMap<qint64, QString> byId;
    for (const QJsonObject &o : road.svc.messages().messagesOf(road.chat)) byId.insert(o.value("id").toString().toLongLong(), QString());
    for (const Msg &m : *road.a1->msgs()) byId[m.id.toLongLong()] = m.text();
    bool ordered = false;
    QCOMPARE(textsInOrder(*road.b1, &ordered), byId.values());
    QVERIFY(ordered);
}

void TestRoadFaults::myOwnMessageDoesNotEndTheCatchUp()
{
    Road road(kept());
    road.svc.setReplayKept(0); // the catch-up is the only way back
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("before")));
    QVERIFY(eventually([&] { return road.b1->withText("before").has_value(); }));

    // While Bela's line is down, Asha writes 100 texts, Bela posts one (it is
    // stored, so her device holds it) and Asha writes 5 more: the newest page
    // holds Bela's own message, and older pages hold texts she never got.
    QVERIFY(belaOffline(road));
    auto storedAt = [](const Gadget &g) { return g.count([](const Msg &m) { return m.stored(); }); };
    for (int i = 0; i < 100; ++i) {
        QVERIFY(!road.a1->store->sendText(QStringLiteral("a%1").arg(i)));
        // One at a time, so the service's order is the order written.
        QVERIFY(eventually([&] { return storedAt(*road.a1) == i + 2; }, 15000));
    }
    QVERIFY(!road.b1->store->sendText(QStringLiteral("mine meanwhile")));
    QVERIFY(eventually([&] { return road.b1->withText("mine meanwhile") && road.b1->withText("mine meanwhile")->stored(); }));
    QVERIFY(eventually([&] { return road.a1->withText("mine meanwhile").has_value(); }));
    for (int i = 100; i < 105; ++i) {
        QVERIFY(!road.a1->store->sendText(QStringLiteral("a%1").arg(i)));
        QVERIFY(eventually([&] { return storedAt(*road.a1) == i + 3; }, 15000));
    }

    *road.b1->hold = false;
    QVERIFY(eventually([&] { return storedAt(*road.b1) == 107; }, 15000));
    QTest::qWait(200); // a later catch-up may still bring copies
    QStringList expected{QStringLiteral("before")};
    for (int i = 0; i < 100; ++i) expected << QStringLiteral("a%1").arg(i);
    expected << QStringLiteral("mine meanwhile");
    for (int i = 100; i < 105; ++i) expected << QStringLiteral("a%1").arg(i);
    bool ordered = false;
    QCOMPARE(textsInOrder(*road.b1, &ordered), expected);
    QVERIFY(ordered);
}

void TestRoadFaults::aMessageOutOfTurnTakesItsPlace()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("first")));
    QVERIFY(eventually([&] { return road.b1->withText("first").has_value(); }));

    // Two messages whose events come newest first.
    const QString older = silentlyStored(road, QStringLiteral("older"));
    const QString newer = silentlyStored(road, QStringLiteral("newer"));
    road.svc.sendRaw(road.bela, frame("msg", road.svc.messages().message(newer)));
    QVERIFY(eventually([&] { return road.b1->withText("newer").has_value(); }));
    road.svc.sendRaw(road.bela, frame("msg", road.svc.messages().message(older)));
    QVERIFY(eventually([&] { return road.b1->withText("older").has_value(); }));
    bool ordered = false;
    QCOMPARE(textsInOrder(*road.b1, &ordered), (QStringList{"first", "older", "newer"}));
    QVERIFY(ordered);
}

void TestRoadFaults::myMessagesStandInTheServiceOrder()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // The first post is held up at the service, and the second goes only once
    // the first is there: the second is stored first.
    const int posts = road.svc.requestCount(messagesPath(road));
    road.svc.delayHead(messagesPath(road), 1500);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("written first")));
    QVERIFY(eventually([&] { return road.svc.requestCount(messagesPath(road)) == posts + 1; }));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("written second")));
    for (Gadget *g : {road.a1.get(), road.b1.get()})
        QVERIFY(eventually([&] { return g->count([](const Msg &m) { return m.stored(); }) == 2; }));
    QTest::qWait(100);
    const QList<QJsonObject> held = road.svc.messages().messagesOf(road.chat);
    QCOMPARE(held.size(), 2);
    QCOMPARE(held.first().value("id").toString(), road.b1->withText("written second")->id);
    for (Gadget *g : {road.a1.get(), road.b1.get()}) {
        bool ordered = false;
        QCOMPARE(textsInOrder(*g, &ordered), (QStringList{"written second", "written first"}));
        QVERIFY(ordered);
    }
}

void TestRoadFaults::aPostSentTwiceIsStoredAndShownOnce()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // The service stores the post and the connection closes before any byte of
    // the answer: the HTTP client sends the same post again by itself.
    const int before = road.svc.requestCount(messagesPath(road));
    road.svc.loseBeforeHead(messagesPath(road));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("once")));
    QVERIFY(eventually([&] { return road.a1->count([](const Msg &m) { return m.sending; }) == 0; }));
    QVERIFY(eventually([&] { return road.b1->withText("once").has_value(); }));
    QTest::qWait(200);
    QCOMPARE(road.svc.requestCount(messagesPath(road)), before + 2);
    QCOMPARE(road.svc.messages().messagesOf(road.chat).size(), 1);
    for (Gadget *g : {road.a1.get(), road.b1.get()}) {
        QCOMPARE(g->count([](const Msg &m) { return m.text() == QLatin1String("once"); }), 1);
        QVERIFY(g->withText("once")->stored());
    }
}

void TestRoadFaults::oneMessagePerClientIdWhateverArrives()
{
    Road road(kept());
    QVERIFY(road.startAll());
    // A service that stored posts twice: two messages of Asha's with one client
    // id, a pair already there when the chat opens and a pair that comes later.
    auto copyOf = [&](const QString &text, const QString &cid) {
        return road.seedText(text, {}, QJsonObject{{"cid", cid}});
    };
    copyOf(QStringLiteral("in the page"), QStringLiteral("cidpage01"));
    copyOf(QStringLiteral("in the page"), QStringLiteral("cidpage01"));
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QCOMPARE(road.b1->count([](const Msg &m) { return m.text() == QLatin1String("in the page"); }), 1);

    const QString first = copyOf(QStringLiteral("on the line"), QStringLiteral("cidline01"));
    const QString second = copyOf(QStringLiteral("on the line"), QStringLiteral("cidline01"));
    road.svc.sendRaw(road.bela, frame("msg", road.svc.messages().message(first)));
    road.svc.sendRaw(road.bela, frame("msg", road.svc.messages().message(second)));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after them")));
    QVERIFY(eventually([&] { return road.b1->withText("after them").has_value(); }));
    QCOMPARE(road.b1->count([](const Msg &m) { return m.text() == QLatin1String("on the line"); }), 1);

    // A catch-up that pages over both pairs changes nothing.
    road.svc.setReplayKept(0);
    QVERIFY(belaOffline(road));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("while away")));
    QVERIFY(eventually([&] { return road.a1->withText("while away") && road.a1->withText("while away")->stored(); }));
    *road.b1->hold = false;
    QVERIFY(eventually([&] { return road.b1->withText("while away").has_value(); }));
    QTest::qWait(200);
    bool ordered = false;
    QCOMPARE(textsInOrder(*road.b1, &ordered),
             (QStringList{"in the page", "on the line", "after them", "while away"}));
    QVERIFY(ordered);
    // Opened again, the page holds both copies of each: one of each is shown.
    road.b1->open(road.chat);
    QCOMPARE(textsInOrder(*road.b1, &ordered), (QStringList{"in the page", "on the line", "after them", "while away"}));
}

void TestRoadFaults::aFailedCatchUpIsTriedAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("refused") << QStringLiteral("refuse");
    QTest::newRow("status 503 twice") << QStringLiteral("503");
    QTest::newRow("no answer in time") << QStringLiteral("delay");
    QTest::newRow("body stalls") << QStringLiteral("stall");
}

void TestRoadFaults::aFailedCatchUpIsTriedAgain()
{
    QFETCH(QString, how);
    Road road(kept());
    road.svc.setReplayKept(0); // the catch-up is the only way back
    road.b1->api->limits.liveIdle = 120s; // no reconnection (and its catch-up) by silence
    road.b1->api->limits.head = 600ms;
    road.b1->api->limits.body = 600ms;
    road.b1->store->roadTimes.retryStep = 50ms;
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(belaOffline(road));
    for (const char *t : {"one", "two", "three"}) QVERIFY(!road.a1->store->sendText(QString::fromLatin1(t)));
    QVERIFY(eventually([&] { return road.a1->count([](const Msg &m) { return m.stored(); }) == 3; }));

    const QString path = messagesPath(road);
    const int before = road.svc.requestCount(path);
    if (how == QLatin1String("refuse")) road.svc.refuse(path, 3); // Qt itself tries a closed connection again
    else if (how == QLatin1String("503")) road.svc.failWith(path, 503, "{\"error\":\"Busy.\"}", 2);
    else if (how == QLatin1String("delay")) road.svc.delayHead(path, 2000);
    else road.svc.stallBody(path);
    *road.b1->hold = false;
    QVERIFY(eventually([&] { return road.b1->withText("three").has_value(); }, 30000));
    // Posted side by side, they may be stored in any order (and each may still
    // wait for its key): all three are there, in the service's order.
    QList<qint64> ids;
    for (const Msg &m : *road.a1->msgs()) ids << m.id.toLongLong();
    std::sort(ids.begin(), ids.end());
    auto belaIds = [&] {
        QList<qint64> out;
        for (const Msg &m : *road.b1->msgs()) out << m.id.toLongLong();
        return out;
    };
    QVERIFY(eventually([&] { return belaIds() == ids; }, 10000));
    QVERIFY(road.svc.requestCount(path) >= before + 2);
}

void TestRoadFaults::aNewReasonToCatchUpEndsTheWait()
{
    Road road(kept());
    road.svc.setReplayKept(0);
    road.b1->store->roadTimes.retryStep = 60s; // a failed catch-up waits a minute
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(belaOffline(road));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("while away")));
    QVERIFY(eventually([&] { return road.a1->count([](const Msg &m) { return m.stored(); }) == 1; }));
    const QString path = messagesPath(road);
    const int before = road.svc.requestCount(path);
    road.svc.failWith(path, 503, "{\"error\":\"Busy.\"}");
    *road.b1->hold = false;
    QVERIFY(eventually([&] { return road.svc.requestCount(path) > before; }));
    QTest::qWait(200);
    QVERIFY(!road.b1->withText("while away"));

    // The chat changes: the catch-up goes now, not a minute later.
    road.svc.sendRaw(road.bela, frame("chat", QJsonObject{{"chat", road.chat}}));
    QVERIFY(eventually([&] { return road.b1->withText("while away").has_value(); }, 10000));
}

void TestRoadFaults::aMessageBehindAGarbledEventComesBack()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("first")));
    QVERIFY(eventually([&] { return road.b1->withText("first").has_value(); }));

    // The event of one message arrives garbled; the next one is fine. The
    // garbled one is a gap on the line: a catch-up brings it, in its place,
    // without waiting for the line to break.
    const int lines = road.svc.requestCount(kStream);
    const QString lost = silentlyStored(road, QStringLiteral("garbled on the way"));
    road.svc.sendRaw(road.bela, "event: msg\ndata: {\"id\": \"" + lost.toUtf8() + "\", \n\n");
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after it")));
    QVERIFY(eventually([&] { return road.b1->withText("after it").has_value(); }));
    QVERIFY(eventually([&] { return road.b1->withText("garbled on the way").has_value(); }));
    QCOMPARE(road.svc.requestCount(kStream), lines);
    bool ordered = false;
    QCOMPARE(textsInOrder(*road.b1, &ordered), (QStringList{"first", "garbled on the way", "after it"}));
    QVERIFY(ordered);
}

void TestRoadFaults::aTakenBackMessageStaysAwayAfterACatchUp()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    for (const char *t : {"stays", "taken back", "stays too"}) {
        QVERIFY(!road.a1->store->sendText(QString::fromLatin1(t)));
        QVERIFY(eventually([&] { return road.b1->withText(QString::fromLatin1(t)).has_value(); }));
    }
    const auto gone = test::run(road.a1->store->takeBack(*road.a1->withText("taken back")));
    QVERIFY(gone.ok());
    QVERIFY(!*gone.value);
    QVERIFY(eventually([&] { return road.b1->msgs()->size() == 2; }));

    // A reconnection's catch-up pages over it: it does not come back.
    const qsizetype waits = road.b1->waits.size();
    road.svc.closeStreams(road.bela, true);
    QVERIFY(eventually([&] { return road.b1->waits.size() > waits && road.svc.openStreams(road.bela) == 1; }));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after")));
    QVERIFY(eventually([&] { return road.b1->withText("after").has_value(); }));
    QTest::qWait(100);
    bool ordered = false;
    QCOMPARE(textsInOrder(*road.b1, &ordered), (QStringList{"stays", "stays too", "after"}));
    QVERIFY(ordered);
}

void TestRoadFaults::aStalledDownloadEndsAndIsTriedAgain_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("close");
    QTest::newRow("picture, line stays open") << QStringLiteral("picture") << false;
    QTest::newRow("picture, closed inside a chunk-size line") << QStringLiteral("picture") << true;
    QTest::newRow("photo, line stays open") << QStringLiteral("photo") << false;
    QTest::newRow("photo, closed inside a chunk-size line") << QStringLiteral("photo") << true;
}

void TestRoadFaults::aStalledDownloadEndsAndIsTriedAgain()
{
    QFETCH(QString, what);
    QFETCH(bool, close);
    Road road(kept());
    road.b1->api->limits.streamIdle = 500ms;
    QVERIFY(road.startAll());
    const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(2000, 'j');

    std::function<SharedTask<std::optional<QByteArray>>()> look;
    QString path;
    if (what == QLatin1String("picture")) {
        const QJsonObject photo{{QStringLiteral("image"), QStringLiteral("data:image/jpeg;base64,")
                                                              + QString::fromLatin1(jpeg.toBase64())}};
        const auto profile = test::run(road.a1->api->req(QStringLiteral("POST"), QStringLiteral("/api/quel/profile/photo"), photo));
        QVERIFY(profile.ok());
        const QString picture = profile.value->toObject().value("photo").toString();
        QVERIFY(picture.startsWith("/api/quel/photo/"));
        path = picture;
        look = [&road, picture] { return road.b1->store->picture(picture); };
    } else {
        road.a1->open(road.chat);
        road.b1->open(road.chat);
        QVERIFY(!road.a1->store->sendPhoto(QString(), 30, jpeg, QString(), 40));
        QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.kind == "photo" && m.body; }) == 1; }));
        std::optional<Msg> m;
        for (const Msg &x : *road.b1->msgs())
            if (x.kind == QLatin1String("photo")) m = x;
        path = QStringLiteral("/api/quel/media/") + m->media->value("key").toString();
        const Msg photo = *m;
        look = [&road, photo] { return road.b1->store->photoOf(photo); };
    }

    road.svc.stallBody(path, close);
    SharedTask<std::optional<QByteArray>> first = look();
    QVERIFY2(eventually([&] { return first.done(); }, 15000), "the stalled download never ended");
    QCOMPARE(QCoro::waitFor(first), std::nullopt);

    // The failure leaves the cache: a later look downloads again.
    QVERIFY(eventually([&] { return QCoro::waitFor(look()).has_value(); }, 10000));
    QCOMPARE(QCoro::waitFor(look()), std::optional<QByteArray>(jpeg));
    QCOMPARE(road.svc.requestCount(path), 2);
}

void TestRoadFaults::aStalledBodyFailsAsALostConnection_data()
{
    QTest::addColumn<bool>("post");
    QTest::addColumn<bool>("close");
    QTest::addColumn<bool>("tls");
    for (const bool tls : {true, false}) {
        const char *scheme = tls ? "https" : "http";
        QTest::addRow("%s: bytes, line stays open", scheme) << false << false << tls;
        QTest::addRow("%s: voice sample, line stays open", scheme) << true << false << tls;
    }
    // (Over plain HTTP Qt 6.4 may take a chunked body closed early for a whole one.)
    QTest::newRow("https: bytes, closed inside a chunk-size line") << false << true << true;
    QTest::newRow("https: voice sample, closed inside a chunk-size line") << true << true << true;
}

void TestRoadFaults::aStalledBodyFailsAsALostConnection()
{
    QFETCH(bool, post);
    QFETCH(bool, close);
    QFETCH(bool, tls);
    service::Options o = kept();
    o.tls = tls;
    Road road(o);
    road.b1->api->limits.streamIdle = 400ms;
    const QString path = post ? QStringLiteral("/api/video/voice") : QStringLiteral("/api/quel/media/k1");
    road.svc.stallBody(path, close);
    QCoro::Task<QByteArray> task = post ? road.b1->api->postBytes(QJsonObject{{"text", "hello"}}) : road.b1->api->bytes(path);
    std::optional<test::Outcome<QByteArray>> got;
    auto watch = [&]() -> QCoro::Task<void> { got = co_await test::capture<QByteArray>(std::move(task)); };
    QCoro::Task<void> watching = watch();
    QVERIFY2(eventually([&] { return got.has_value(); }, 15000), "the stalled body never ended");
    QVERIFY(!got->ok());
    if (close && !got->error) {
        // Qt saw the close this time: the failure passes as it came.
        QCOMPARE(got->other, QStringLiteral("stream"));
    } else {
        QVERIFY(got->error);
        QCOMPARE(got->error->status, 0);
        QCOMPARE(got->error->message, QStringLiteral("The connection was lost. Please try again."));
    }
    QCoro::waitFor(std::move(watching));
}

void TestRoadFaults::aLostAnswerDoesNotLeaveNotSent()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // Bela posts while her line is down; the service stores it but the answer is lost.
    QVERIFY(belaOffline(road));
    road.svc.loseAnswer(messagesPath(road));
    QVERIFY(!road.b1->store->sendText(QStringLiteral("stored, answer lost")));
    QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.failed; }) == 1; }));
    QVERIFY(eventually([&] { return road.a1->withText("stored, answer lost").has_value(); }));

    // Her line comes back and brings her own message: it takes the failed echo's place.
    *road.b1->hold = false;
    QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.failed; }) == 0; }));
    QTest::qWait(100);
    QCOMPARE(road.b1->count([](const Msg &m) { return m.text() == QLatin1String("stored, answer lost"); }), 1);
    QVERIFY(road.b1->withText("stored, answer lost")->stored());
    QCOMPARE(road.a1->count([](const Msg &m) { return m.text() == QLatin1String("stored, answer lost"); }), 1);
}

void TestRoadFaults::sendingAgainWhatTheServiceHasPostsNothing()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("hello Bela")));
    QVERIFY(eventually([&] { return road.b1->withText("hello Bela").has_value(); }));
    QVERIFY(belaOffline(road)); // the live line cannot mend it this time
    road.svc.loseAnswer(messagesPath(road));
    QVERIFY(!road.b1->store->sendText(QStringLiteral("only once")));
    QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.failed; }) == 1; }));
    const int posts = road.svc.messages().messagesOf(road.chat).size();

    const Msg failed = *road.b1->withText("only once");
    road.b1->store->sendAgain(failed);
    QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.sending || m.failed; }) == 0; }));
    QCOMPARE(road.svc.messages().messagesOf(road.chat).size(), posts);
    QVERIFY(road.b1->withText("only once")->stored());
    QCOMPARE(road.b1->count([](const Msg &m) { return m.text() == QLatin1String("only once"); }), 1);
    QTest::qWait(100);
    QCOMPARE(road.a1->count([](const Msg &m) { return m.text() == QLatin1String("only once"); }), 1);

    // A message the service does not have is still sent again.
    road.svc.failWith(messagesPath(road), 503, "{\"error\":\"Busy, try again.\"}");
    QVERIFY(!road.b1->store->sendText(QStringLiteral("never arrived")));
    QVERIFY(eventually([&] { return road.b1->count([](const Msg &m) { return m.failed; }) == 1; }));
    road.b1->store->sendAgain(*road.b1->withText("never arrived"));
    QVERIFY(eventually([&] { return road.a1->withText("never arrived").has_value(); }));
    QCOMPARE(road.svc.messages().messagesOf(road.chat).size(), posts + 1);
}

void TestRoadFaults::rawControlCharactersMakeNoData()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("react to me")));
    QVERIFY(eventually([&] { return road.b1->withText("react to me").has_value(); }));
    const Msg target = *road.b1->withText("react to me");

    // A data payload split across two data lines inside a string: joined, the
    // string holds a raw line feed, which is not JSON.
    road.svc.sendRaw(road.bela, QStringLiteral("event: react\ndata: {\"chat\":\"%1\",\"msg\":\"%2\",\"user\":\"%3\",\"emoji\":\"a\ndata: b\"}\n\n")
                                    .arg(road.chat, target.id, QStringLiteral("u-someone"))
                                    .toUtf8());
    // Asha's real reaction comes after it.
    const auto mine = road.a1->withText("react to me");
    QVERIFY(mine);
    const auto reacted = test::run(road.a1->store->react(*mine, QStringLiteral("👍")));
    QVERIFY(reacted.ok());
    QVERIFY(eventually([&] { return !road.b1->store->view->reacts.value(target.id).isEmpty(); }));
    QTest::qWait(50);
    const QList<Reaction> got = road.b1->store->view->reacts.value(target.id);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().emoji, QStringLiteral("👍"));
}

void TestRoadFaults::eventsBeforeMalformedBytesArrive()
{
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    // A whole message event and, in the same read, a malformed line. The line
    // fails, and stays down for now, so no catch-up can bring the message.
    const QString id = silentlyStored(road, QStringLiteral("complete before the bad bytes"));
    *road.b1->hold = true;
    const qsizetype waits = road.b1->waits.size();
    road.svc.sendRaw(road.bela, frame("msg", road.svc.messages().message(id)) + "data: \"\xC3\x28\"\n\n");
    QVERIFY(eventually([&] { return road.b1->waits.size() > waits; }));
    QVERIFY(eventually([&] { return road.b1->withText("complete before the bad bytes").has_value(); }));
    *road.b1->hold = false;
    QVERIFY(eventually([&] { return road.svc.openStreams(road.bela) == 1; }));
    QCOMPARE(road.b1->count([](const Msg &m) { return m.text() == QLatin1String("complete before the bad bytes"); }), 1);
}

void TestRoadFaults::anOverlongLineCutsTheLine_data()
{
    QTest::addColumn<bool>("ended");
    QTest::newRow("never ended") << false;
    QTest::newRow("ended") << true;
}

void TestRoadFaults::anOverlongLineCutsTheLine()
{
    QFETCH(bool, ended);
    Road road(kept());
    road.b1->api->limits.liveIdle = 120s; // the idle limit is not what ends it
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    const qsizetype waits = road.b1->waits.size();
    const int lines = road.svc.requestCount(kStream);
    QByteArray line = "data: \"" + QByteArray(LiveParser::kLineMax, 'x') + "\"";
    if (ended) line += "\n\n";
    road.svc.sendRaw(road.bela, line);
    QVERIFY2(eventually([&] { return road.b1->waits.size() > waits; }, 30000), "the line was not cut");
    // The new line is the one open at the service (not the cut one it has not
    // yet seen go) and Bela has its hello, so what Asha sends now goes to it.
    QVERIFY(eventually([&] {
        return road.svc.requestCount(kStream) > lines && road.svc.openStreams(road.bela) == 1 && road.b1->store->liveUp;
    }, 30000));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after the long line")));
    QVERIFY(eventually([&] { return road.b1->withText("after the long line").has_value(); }, 30000));
}

void TestRoadFaults::anIdThatCannotBeAHeaderIsNotKept_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::newRow("NUL") << QByteArray("77\0x", 4);
    QTest::newRow("control character") << QByteArray("77\x01x");
    QTest::newRow("DEL") << QByteArray("77\x7F");
    QTest::newRow("not ASCII") << QByteArray("77\xC3\xA9");
    QTest::newRow("100 KB") << QByteArray(100 * 1024, '7');
}

void TestRoadFaults::anIdThatCannotBeAHeaderIsNotKept()
{
    QFETCH(QByteArray, id);
    Road road(kept());
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("a good id")));
    QVERIFY(eventually([&] { return road.b1->withText("a good id").has_value(); }));
    QVERIFY(json::integerOfText(road.b1->store->lastEventId).has_value());

    // Asha's typing comes with an id no header can carry; it still shows.
    const QByteArray typing = "id: " + id + "\nevent: typing\ndata: "
        + QJsonDocument(QJsonObject{{"chat", road.chat}, {"user", road.asha}, {"kind", "typing"}}).toJson(QJsonDocument::Compact)
        + "\n\n";
    road.svc.sendRaw(road.bela, typing);
    QVERIFY(eventually([&] { return road.b1->store->view->typingUntil > 0; }));
    QVERIFY(json::integerOfText(road.b1->store->lastEventId).has_value());
    QTest::qWait(100); // receipts may still bring events of their own
    const QString good = road.b1->store->lastEventId;

    // The reconnection goes out with the last good id, and the line works on.
    const qsizetype waits = road.b1->waits.size();
    const int lines = road.svc.requestCount(kStream);
    road.svc.closeStreams(road.bela, true);
    QVERIFY(eventually([&] {
        return road.b1->waits.size() > waits && road.svc.requestCount(kStream) > lines && road.svc.openStreams(road.bela) == 1;
    }));
    QCOMPARE(road.svc.lastRequestHeaders(kStream, "last-event-id"), QList<QByteArray>{good.toUtf8()});
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after reconnecting")));
    QVERIFY(eventually([&] { return road.b1->withText("after reconnecting").has_value(); }));
}

QTEST_GUILESS_MAIN(TestRoadFaults)
#include "test_road_faults.moc"
