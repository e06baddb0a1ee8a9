// A live line that notices a dead network: after a service restart, a line cut
// inside a chunk or a change of network, Bela's device opens a new line at once
// instead of waiting for the line's idle limit or an ever longer reconnection
// wait. Each test makes both of those a minute or more, so only the quick road
// brings the message in the time the test gives it.
#include "road_rig.h"

#include "core/net_watch.h"

#include <QElapsedTimer>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

const QString kStream = QStringLiteral("/api/quel/stream");

service::Options kept()
{
    service::Options o;
    o.keepAliveMs = 500;
    return o;
}

// The product's own waits, with the growing one and the idle limit made long:
// a line noticed dead only by those would take minutes.
void slowToNotice(Gadget &g)
{
    g.store->liveWait = nullptr;
    g.store->roadTimes.retryStep = std::chrono::seconds(60);
    g.api->limits.liveIdle = std::chrono::seconds(120);
}

} // namespace

class TestRoadNetwork : public QObject {
    Q_OBJECT

private slots:
    void aServiceRestartIsNoticedAtOnce();
    void aLineCutInsideAChunkIsNoticedAtOnce();
    void aNetworkChangeReopensADeadLine();
    void aNetworkChangeEndsTheWait();
};

void TestRoadNetwork::aServiceRestartIsNoticedAtOnce()
{
    Road road(kept());
    for (Gadget *g : {road.a1.get(), road.a2.get(), road.b1.get()}) {
        slowToNotice(*g);
        g->store->roadTimes.lineLived = std::chrono::milliseconds(100);
    }
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("before")));
    QVERIFY(eventually([&] { return road.b1->withText("before").has_value(); }));
    QTest::qWait(200); // the lines have worked for a while

    // The service goes away for a few seconds and comes back on its port.
    const quint16 port = road.svc.port();
    const int lines = road.svc.requestCount(kStream);
    road.svc.stopListening();
    QVERIFY(eventually([&] { return !road.b1->store->liveUp; }));
    QTest::qWait(3000);
    QVERIFY(road.svc.listen(port));
    QElapsedTimer back;
    back.start();
    QVERIFY(eventually([&] { return road.svc.openStreams(road.bela) == 1; }, 20000));
    const qint64 reopened = back.elapsed();
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after the restart")));
    QVERIFY(eventually([&] { return road.b1->withText("after the restart").has_value(); }, 20000));
    qInfo("Bela's line open again %lld ms after the service came back", reopened);
    QVERIFY(road.svc.requestCount(kStream) > lines);
}

void TestRoadNetwork::aLineCutInsideAChunkIsNoticedAtOnce()
{
    Road road(kept());
    road.b1->api->limits.liveIdle = std::chrono::seconds(120);
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);

    // Bela's next line stops inside a chunk-size line and the service closes it.
    road.svc.stallBody(kStream, true);
    const qsizetype waits = road.b1->waits.size();
    road.svc.closeStreams(road.bela, true);
    // Two ends in a row: the cut line, and the one closed inside its chunk.
    QVERIFY(eventually([&] { return road.b1->waits.size() >= waits + 2; }, 20000));
    QVERIFY(eventually([&] { return road.svc.openStreams(road.bela) == 1; }, 20000));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after the cut")));
    QVERIFY(eventually([&] { return road.b1->withText("after the cut").has_value(); }, 20000));
}

void TestRoadNetwork::aNetworkChangeReopensADeadLine()
{
    Road road(kept());
    slowToNotice(*road.b1);
    NetWatch net;
    road.b1->store->watchNetwork(&net);
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("before")));
    QVERIFY(eventually([&] { return road.b1->withText("before").has_value(); }));

    // The path of Bela's line goes dead without a word, as when the computer
    // moves to another network: nothing more comes on it.
    road.svc.stallStreams(road.bela, 600000);
    QVERIFY(!road.a1->store->sendText(QStringLiteral("after the switch")));
    QVERIFY(eventually([&] { return road.a1->withText("after the switch") && road.a1->withText("after the switch")->stored(); }));
    QTest::qWait(300);
    QVERIFY(!road.b1->withText("after the switch"));

    const int lines = road.svc.requestCount(kStream);
    net.set(NetWatch::Reach::Online);
    QVERIFY(eventually([&] { return road.b1->withText("after the switch").has_value(); }, 20000));
    QCOMPARE(road.svc.requestCount(kStream), lines + 1);
}

void TestRoadNetwork::aNetworkChangeEndsTheWait()
{
    Road road(kept());
    slowToNotice(*road.b1);
    NetWatch net;
    road.b1->store->watchNetwork(&net);
    QVERIFY(road.startAll());
    road.a1->open(road.chat);
    road.b1->open(road.chat);

    // Bela's line is cut and she waits a minute before the next; meanwhile the
    // network comes back (from offline, as after a sleep).
    const int opened = road.svc.requestCount(kStream);
    net.set(NetWatch::Reach::Offline);
    QVERIFY(eventually([&] {
        return road.svc.requestCount(kStream) > opened && road.svc.openStreams(road.bela) == 1 && road.b1->store->liveUp;
    }, 20000));
    road.svc.closeStreams(road.bela, true);
    QVERIFY(eventually([&] { return !road.b1->store->liveUp; }));
    QVERIFY(!road.a1->store->sendText(QStringLiteral("while she waits")));
    QVERIFY(eventually([&] { return road.a1->withText("while she waits") && road.a1->withText("while she waits")->stored(); }));
    QTest::qWait(300);
    QCOMPARE(road.svc.openStreams(road.bela), 0);

    net.set(NetWatch::Reach::Online);
    QVERIFY(eventually([&] { return road.b1->withText("while she waits").has_value(); }, 20000));
}

QTEST_GUILESS_MAIN(TestRoadNetwork)
#include "test_road_network.moc"
