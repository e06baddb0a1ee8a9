// The live line end to end: the client's reader against the local service's
// stream over real HTTP and HTTPS.
#include "api_test_support.h"

#include <QJsonObject>

using namespace quel;
using namespace quel::test;
using namespace std::chrono_literals;

namespace {
// Each test builds its own World, a local service with one signed-in user and a client device,
// then opens a live line and reads it through LiveReader. next(n) waits for n more events and
// reports success, an ApiError in error, or another failure named in other. The service greets
// each opened line with a hello event, so tests read that first to know the line is up before they
// push events or end the session. Faults are set on the service before the first read, because the
// request goes out only then.
const QString kClosedLine = QStringLiteral("The live line could not be opened.");
QString streamPath(const QString &sid) { return QStringLiteral("/api/quel/stream?sid=") + qv(sid); }
// The path without its query. Request counts, recorded headers and planned faults are looked up by
// it, while the client opens streamPath(), which adds the sid.
const QString kStream = QStringLiteral("/api/quel/stream");
} // namespace

// QtTest runs only the private slots, so the helpers above that label are not taken for tests.
class LiveLineTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // Members are destroyed in reverse order, so the device goes before the service it talks to.
    // caFile stays empty over plain HTTP.
    struct World {
        std::unique_ptr<service::LocalService> svc;
        QString caFile;
        QString user;
        QString token;
        std::unique_ptr<Device> device;
    };
    // The default keep-alive of one minute keeps pings out of the tests that count events; a test
    // that wants them passes a short one.
    World world(bool tls, int keepAliveMs = 60000)
    {
        World w;
        service::Options o;
        o.tls = tls;
        o.keepAliveMs = keepAliveMs;
        w.svc = std::make_unique<service::LocalService>(o);
        if (!w.svc->listen()) return w;
        // The directory is shared by the whole class, so the port in the name keeps the
        // certificate files of different services apart. It is read after listen(), once the
        // service has its port.
        if (tls) w.caFile = writeCa(dir, w.svc->caPem(), QStringLiteral("ca-%1.pem").arg(w.svc->baseUrl().port()));
        w.user = w.svc->addUser(QStringLiteral("ravi@example.com"), QStringLiteral("Ravi"), QStringLiteral("9876500002"));
        w.token = w.svc->newSession(w.user);
        w.device = std::make_unique<Device>(w.svc->baseUrl(), w.caFile, w.token);
        return w;
    }
    static QStringList names(const QList<LiveEvent> &events)
    {
        QStringList out;
        for (const auto &e : events) out << e.event;
        return out;
    }
    // Adds its column and rows to whichever test is being set up, so a _data slot only has to call
    // it.
    void bothSchemes()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("https") << true;
        QTest::newRow("http") << false;
    }

private slots:
    void eventsArriveInOrder_data() { bothSchemes(); }
    void eventsArriveInOrder()
    {
        QFETCH(bool, tls);
        World w = world(tls);
        QVERIFY(w.svc);
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("abc123def0")), QString()));
        // With hello read, the line is known to be open, so the three events below must travel
        // over it live and not as a replay.
        QVERIFY(line.next(1).ok());
        QCOMPARE(names(line.events), QStringList{QStringLiteral("hello")});

        // The id the service assigns is kept, to be compared with the one that arrives.
        const QString id1 = w.svc->pushEvent(w.user, QStringLiteral("msg"), QJsonObject{{"chat", "c1"}, {"n", 1}});
        const QString id2 = w.svc->pushEvent(w.user, QStringLiteral("typing"), QJsonObject{{"chat", "c1"}, {"user", "u9"}});
        const QString id3 = w.svc->pushEvent(w.user, QStringLiteral("msg"), QJsonObject{{"chat", "c1"}, {"n", 2}});
        auto r = line.next(3);
        QVERIFY2(r.ok(), qPrintable(r.describe()));
        // next() counts only new events, while line.events keeps them all: hello at index 0, then
        // the three pushed.
        QCOMPARE(line.events.size(), 4);
        QCOMPARE(line.events[1].id, id1);
        QCOMPARE(line.events[1].event, QStringLiteral("msg"));
        QCOMPARE(line.events[1].data.toObject().value("n").toInt(), 1);
        QCOMPARE(line.events[2].id, id2);
        QCOMPARE(line.events[2].event, QStringLiteral("typing"));
        QCOMPARE(line.events[3].id, id3);
        QCOMPARE(line.events[3].data.toObject().value("n").toInt(), 2);

        // What went out with the request.
        QCOMPARE(w.svc->lastRequestHeaders(kStream, "accept"), QList<QByteArray>{"text/event-stream"});
        // The comparison is with a list of one value, so a header sent twice would fail too.
        QCOMPARE(w.svc->lastRequestHeaders(kStream, "cache-control"), QList<QByteArray>{"no-cache"});
        // An empty last id must leave the header out, not send it empty.
        QVERIFY(w.svc->lastRequestHeaders(kStream, "last-event-id").isEmpty());
        QCOMPARE(w.svc->lastRequestHeaders(kStream, "cookie"), QList<QByteArray>{"qsid=" + w.token.toUtf8()});
    }

    void nothingIsSentBeforeTheFirstRead()
    {
        World w = world(true);
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s1")), QString()));
        // Gives a request sent too early time to reach the service; without the wait, a count of 0
        // would prove little.
        settle(100);
        QCOMPARE(w.svc->requestCount(kStream), 0);
        QVERIFY(line.next(1).ok());
        QCOMPARE(w.svc->requestCount(kStream), 1);
    }

    void replayAfterLastEventId()
    {
        World w = world(true);
        // All three are pushed before a line is open, so the service has to hold them for a later
        // replay.
        const QString id1 = w.svc->pushEvent(w.user, QStringLiteral("msg"), QJsonObject{{"n", 1}});
        const QString id2 = w.svc->pushEvent(w.user, QStringLiteral("msg"), QJsonObject{{"n", 2}});
        const QString id3 = w.svc->pushEvent(w.user, QStringLiteral("upd"), QJsonObject{{"n", 3}});
        // id1 stands for the last event already seen, so the replay starts at id2 and the first
        // event does not come again.
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s2")), id1));
        QVERIFY(line.next(3).ok());
        QCOMPARE(w.svc->lastRequestHeaders(kStream, "last-event-id"), QList<QByteArray>{id1.toUtf8()});
        // hello still comes first, ahead of the replayed events.
        QCOMPARE(names(line.events), (QStringList{"hello", "msg", "upd"}));
        QCOMPARE(line.events[1].id, id2);
        QCOMPARE(line.events[2].id, id3);
        QCOMPARE(line.events[2].data.toObject().value("n").toInt(), 3);
    }

    void idleLimitEndsWithATimeout()
    {
        World w = world(false, 60000);
        // The service's next comment is a minute away, so after hello the line is quiet for far
        // longer than this limit.
        w.device->api->limits.liveIdle = 300ms;
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s3")), QString()));
        QVERIFY(line.next(1).ok());
        auto r = line.next(1);
        QVERIFY(!r.ok());
        QVERIFY(!r.error); // a time-out, not an ApiError
        QCOMPARE(r.other, QStringLiteral("timeout"));
    }

    void keepAliveCommentsKeepTheLineOpen()
    {
        // Comments well inside the idle limit: the line stays open however long
        // it is quiet otherwise; each comment arrives as a ping.
        World w = world(true, 40);
        // More than thirty comment intervals of 40 ms fit into this limit, so a slow machine
        // should not cause a time-out.
        w.device->api->limits.liveIdle = 1500ms;
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s4")), QString()));
        // Twelve events are the hello and eleven pings.
        auto r = line.next(12);
        QVERIFY2(r.ok(), qPrintable(r.describe()));
        QCOMPARE(line.events.size(), 12);
        QCOMPARE(line.events[0].event, QStringLiteral("hello"));
        for (int i = 1; i < 12; ++i) {
            QCOMPARE(line.events[i].event, QStringLiteral("ping"));
            QVERIFY(line.events[i].id.isEmpty());
            QVERIFY(line.events[i].data.isUndefined());
        }
    }

    void refusedLine_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("401") << 401 << QByteArray(R"({"error": "Please sign in again."})");
        QTest::newRow("410 closed") << 410 << QByteArray(R"({"error": "Closed.", "closed": true})");
        QTest::newRow("500") << 500 << QByteArray();
        // 204 is a success status, but it brings no stream, so it must be refused like the others.
        QTest::newRow("204") << 204 << QByteArray();
    }
    void refusedLine()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        World w = world(true);
        int closedCalls = 0;
        // The 410 row's body says closed, yet this must not be called and closed() must be false:
        // a refused line reports its status and a fixed message, and nothing from the body.
        w.device->api->onClosed = [&](const QString &) { ++closedCalls; };
        w.svc->failWith(kStream, status, body);
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s5")), QString()));
        auto r = line.next(1);
        // QVERIFY leaves the test when it fails, so the lines below never read an error that is
        // not there.
        QVERIFY(r.error);
        QCOMPARE(r.error->status, status);
        QCOMPARE(r.error->message, kClosedLine);
        QVERIFY(r.error->body.isUndefined());
        QVERIFY(!r.error->closed());
        QCOMPARE(closedCalls, 0);
        QVERIFY(line.events.isEmpty());
    }

    void signedOutLineIs401()
    {
        World w = world(false);
        // A device without a token, on the same service; the signed-in device of this World stays
        // idle.
        Device stranger(w.svc->baseUrl(), QString());
        LiveReader line(stranger.api->live(streamPath(QStringLiteral("s6")), QString()));
        auto r = line.next(1);
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 401);
        QCOMPARE(r.error->message, kClosedLine);
        QVERIFY(r.error->signedOut());
    }

    void noServiceIsNoInternet()
    {
        World w = world(false);
        // Copied first, because the service is gone after the reset.
        const QUrl base = w.svc->baseUrl();
        w.svc.reset(); // the port is closed now
        Device dev(base, QString());
        LiveReader line(dev.api->live(streamPath(QStringLiteral("s7")), QString()));
        auto r = line.next(1);
        QVERIFY(r.error);
        // Status 0 means that no HTTP answer came at all.
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, QStringLiteral("No internet connection."));
    }

    void anUntrustedServiceIsNoSafeConnection()
    {
        World w = world(true);
        // The token is good but no certificate file is given, so the TLS handshake has to fail
        // before any request is answered. The status is 0, as with no connection, so only the
        // message tells the two apart.
        Device trustsNothing(w.svc->baseUrl(), QString(), w.token);
        LiveReader line(trustsNothing.api->live(streamPath(QStringLiteral("s13")), QString()));
        auto r = line.next(1);
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, QStringLiteral("A safe connection to the server could not be made."));
    }

    void aCloseInsideAChunkSizeLineIsSeenAtOnce_data() { bothSchemes(); }
    void aCloseInsideAChunkSizeLineIsSeenAtOnce()
    {
        // The line stops inside a chunk-size line and the service closes it: the
        // line fails as cut, long before its idle limit would end it.
        QFETCH(bool, tls);
        World w = world(tls);
        // With a limit this long, a "stream" failure can only come from noticing the close, not
        // from waiting.
        w.device->api->limits.liveIdle = 120s;
        w.svc->stallBody(kStream, true);
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s14")), QString()));
        auto r = line.next(1);
        QVERIFY(!r.ok());
        QVERIFY(!r.error);
        QCOMPARE(r.other, QStringLiteral("stream"));
    }

    void droppedLineFailsAfterItsEvents()
    {
        World w = world(true);
        w.svc->dropMidBody(kStream);
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s8")), QString()));
        // Asks for more events than arrive before the drop, so the read has to run into it.
        auto r = line.next(5);
        QVERIFY(!r.ok());
        // A line that fails after it has opened gives no ApiError; the kind is in other, "stream"
        // for a broken line and "timeout" for a quiet one.
        QVERIFY(!r.error);
        QCOMPARE(r.other, QStringLiteral("stream"));
        // The failure must not take away the event delivered before it.
        QCOMPARE(names(line.events), QStringList{QStringLiteral("hello")});
    }

    void malformedUtf8FailsTheLine()
    {
        World w = world(true);
        w.svc->malformedUtf8(kStream);
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s9")), QString()));
        auto r = line.next(3);
        QVERIFY(!r.ok());
        QVERIFY(!r.error);
        // A decoding fault looks the same to the reader as a dropped connection.
        QCOMPARE(r.other, QStringLiteral("stream"));
    }

    void logoutEndsTheLineNormally()
    {
        World w = world(true);
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s10")), QString()));
        QVERIFY(line.next(1).ok());
        // The same session signs out from another client of the account.
        Device other(w.svc->baseUrl(), w.caFile, w.token);
        QVERIFY(run(other.api->req(QStringLiteral("POST"), QStringLiteral("/api/accounts/logout"), QJsonObject{})).ok());
        auto r = line.next(1);
        // A normal end counts as success even though the awaited event never came, so ended and
        // the unchanged count are what show that the line is over.
        QVERIFY2(r.ok(), qPrintable(r.describe()));
        QVERIFY(line.ended);
        QCOMPARE(line.events.size(), 1);
    }

    void stoppingTheReaderReleasesTheLine()
    {
        World w = world(true);
        {
            LiveReader line(w.device->api->live(streamPath(QStringLiteral("s11")), QString()));
            QVERIFY(line.next(1).ok());
            // The service notices lines opening and closing in its own time, so the count is
            // polled. Seeing 1 first makes the later 0 mean a release, not a line that was never
            // counted.
            QTRY_COMPARE(w.svc->openStreams(w.user), 1);
        }
        QTRY_COMPARE(w.svc->openStreams(w.user), 0);
    }

    void eventsWaitForTheirReader()
    {
        // Events that arrive while the reader handles one are kept, in order.
        World w = world(false);
        LiveReader line(w.device->api->live(streamPath(QStringLiteral("s12")), QString()));
        QVERIFY(line.next(1).ok());
        for (int i = 0; i < 20; ++i) w.svc->pushEvent(w.user, QStringLiteral("msg"), QJsonObject{{"n", i}});
        // Nothing reads during this pause, so the events have to be held until next() asks for
        // them.
        settle(100);
        QVERIFY(line.next(20).ok());
        QCOMPARE(line.events.size(), 21);
        // Index 0 is hello, so event n is found at n + 1.
        for (int i = 0; i < 20; ++i) QCOMPARE(line.events[i + 1].data.toObject().value("n").toInt(), i);
    }

    void twoDevicesEachGetTheirEvents()
    {
        World w = world(true);
        const QString other = w.svc->addUser(QStringLiteral("meera@example.com"));
        Device second(w.svc->baseUrl(), w.caFile, w.svc->newSession(other));
        LiveReader a(w.device->api->live(streamPath(QStringLiteral("dev-a")), QString()));
        LiveReader b(second.api->live(streamPath(QStringLiteral("dev-b")), QString()));
        QVERIFY(a.next(1).ok());
        QVERIFY(b.next(1).ok());
        // The second user's event is pushed first. If the service sent events to every line, the
        // first device would find this one at index 1 and the check below would fail.
        w.svc->pushEvent(other, QStringLiteral("msg"), QJsonObject{{"to", "meera"}});
        w.svc->pushEvent(w.user, QStringLiteral("msg"), QJsonObject{{"to", "ravi"}});
        QVERIFY(a.next(1).ok());
        QVERIFY(b.next(1).ok());
        QCOMPARE(a.events[1].data.toObject().value("to").toString(), QStringLiteral("ravi"));
        QCOMPARE(b.events[1].data.toObject().value("to").toString(), QStringLiteral("meera"));
    }
};

QTEST_GUILESS_MAIN(LiveLineTest)
#include "test_live_line.moc"
