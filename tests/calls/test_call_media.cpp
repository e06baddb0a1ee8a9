// Two clients calling each other through the local service with the real media
// engine on webrtcbin: test tones and colour bars as the devices, ICE on 127.0.0.1.
#include "call_rig.h"
#include "udp_relay.h"

#include "facilities/webrtc/gst_call_media.h"

#include <QElapsedTimer>
#include <QTest>

using namespace quel;
using namespace quel::calltest;

namespace {

GstCallOptions device(const QString &tone, const QStringList &colours) {
    GstCallOptions o;
    o.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.4 freq=") + tone;
    for (const QString &c : colours)
        o.videoSources << QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=") + c;
    o.audioSink = QStringLiteral("fakesink sync=true");
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    return o;
}

const QString kRed = QStringLiteral("0xffff0000");
const QString kBlue = QStringLiteral("0xff0000ff");
const QString kGreen = QStringLiteral("0xff00ff00");

struct Engines {
    GstCallMedia ma{device("440", {kRed, kBlue})};
    GstCallMedia mb{device("660", {kGreen})};
};

// Real pipelines on a loaded machine can take seconds to connect again: a call
// gives up only where a test means it to.
inline CallTimes patientTimes() {
    CallTimes t = quickTimes();
    t.giveUp = std::chrono::minutes(2);
    return t;
}

struct Live : Engines, Duo {
    explicit Live(const CallTimes &t = patientTimes()) : Engines(), Duo(&ma, &mb, nullptr, t) {}
    GstCallPeer *peerOf(Phone &p) { return p.current() ? qobject_cast<GstCallPeer *>(p.current()->peer()) : nullptr; }
    // Rings Bela, she answers, and both sides talk.
    bool talk(bool video) {
        if (!ring(video)) return false;
        b.answerLast();
        return eventually([&] {
            return a.current() && a.current()->phase() == CallPhase::talking && b.current() &&
                   b.current()->phase() == CallPhase::talking;
        }, 30000);
    }
};

// The colour in the middle of a frame, as (r, g, b).
std::tuple<int, int, int> centre(const QImage &img) {
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    return {c.red(), c.green(), c.blue()};
}

bool looksLike(const QImage &img, int r, int g, int b) {
    if (img.isNull()) return false;
    const auto [R, G, B] = centre(img);
    return std::abs(R - r) < 60 && std::abs(G - g) < 60 && std::abs(B - b) < 60;
}

} // namespace

class TestCallMedia : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        GstCallMedia probe;
        try {
            probe.start();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }

    void voiceCallCarriesSoundAndMuteGivesSilence() {
        {
            Live l;
            QVERIFY(l.start());
            QVERIFY(l.talk(false));
            GstCallPeer *pa = l.peerOf(l.a), *pb = l.peerOf(l.b);
            QVERIFY(pa && pb);
            QCOMPARE(GstCallMedia::livePipelines(), 2);
            // Each side hears the other's tone.
            QTRY_VERIFY_WITH_TIMEOUT(pb->remoteAudioDb() > -30, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(pa->remoteAudioDb() > -30, 15000);
            QCOMPARE(pb->remoteFrames(), 0);
            // The offer and the answer set locally carry the Opus rewrite.
            l.a.current()->toggleMute();
            QTRY_VERIFY_WITH_TIMEOUT(pb->remoteAudioDb() < -70, 10000);
            QVERIFY(pa->remoteAudioDb() > -30); // Bela still speaks
            l.a.current()->toggleMute();
            QTRY_VERIFY_WITH_TIMEOUT(pb->remoteAudioDb() > -30, 10000);
            // The link readings work; on loopback it is not weak.
            const auto stats = QCoro::waitFor(pa->stats());
            QVERIFY(!weakLink(stats, false));
            QVERIFY(!l.a.current()->weakNetwork());

            ActiveCall *out = l.a.current();
            ActiveCall *in = l.b.current();
            out->hangUp();
            QCOMPARE(out->status(), QStringLiteral("Call ended"));
            QTRY_COMPARE_WITH_TIMEOUT(in->status(), QStringLiteral("Call ended"), 10000);
            // Hanging up released both pipelines.
            QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 0, 5000);
        }
        QCOMPARE(GstCallMedia::livePipelines(), 0);
    }

    void videoCallShowsTheSentColour() {
        Live l;
        QVERIFY(l.start());
        QVERIFY(l.talk(true));
        GstCallPeer *pa = l.peerOf(l.a), *pb = l.peerOf(l.b);
        QVERIFY(pa && pb);
        QTRY_VERIFY_WITH_TIMEOUT(pb->remoteFrames() > 5, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pa->remoteFrames() > 5, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(pb->lastRemoteFrame(), 255, 0, 0), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(pa->lastRemoteFrame(), 0, 255, 0), 10000);
        QCOMPARE(pb->lastRemoteFrame().size(), QSize(960, 540));
        // The local view shows what Asha's camera sends.
        QTRY_VERIFY_WITH_TIMEOUT(pa->localFrames() > 5, 5000);
        QVERIFY(looksLike(pa->lastLocalFrame(), 255, 0, 0));
        QCOMPARE(pa->lastLocalFrame().size(), QSize(960, 540));
        QVERIFY(l.a.current()->remoteVideo());
        QVERIFY(l.b.current()->remoteVideo());

        // Camera off: no more frames arrive.
        l.a.current()->toggleCamera();
        // Frames on their way still arrive (on a loaded machine in late bursts); then
        // none: the flow has stopped once a whole window as long as the check below
        // passes without them.
        QElapsedTimer settle;
        settle.start();
        for (;;) {
            const int before = pb->remoteFrames();
            QTest::qWait(1500);
            if (pb->remoteFrames() - before <= 1) break;
            QVERIFY2(settle.elapsed() < 30000, "frames kept coming with the camera off");
        }
        const int stopped = pb->remoteFrames();
        QTest::qWait(1500);
        QVERIFY2(pb->remoteFrames() - stopped <= 1, qPrintable(QString::number(pb->remoteFrames() - stopped)));
        QVERIFY(pa->remoteFrames() > 5); // Bela's camera still sends
        l.a.current()->toggleCamera();
        QTRY_VERIFY_WITH_TIMEOUT(pb->remoteFrames() > stopped + 5, 10000);

        // The other camera, without a new negotiation.
        const int sdpBefore = l.svcCalls().sdpPosts(l.lastCallId()).size();
        l.a.current()->switchCamera();
        QTRY_VERIFY_WITH_TIMEOUT(!l.a.current()->frontCamera(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(pb->lastRemoteFrame(), 0, 0, 255), 10000);
        QCOMPARE(l.svcCalls().sdpPosts(l.lastCallId()).size(), sdpBefore);
        QCOMPARE(pa->builds(), 1);
        // Bela has one camera: nothing to switch to.
        l.b.current()->switchCamera();
        QTest::qWait(100);
        QVERIFY(l.b.current()->frontCamera());

        l.b.current()->hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!l.a.current(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 0, 5000);
    }

    void callsThatNeverConnectReleaseTheirMedia_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("declined") << "decline" << "Declined";
        QTest::newRow("missed") << "miss" << "No answer";
    }
    void callsThatNeverConnectReleaseTheirMedia() {
        QFETCH(QString, how);
        QFETCH(QString, text);
        Live l;
        QVERIFY(l.start());
        QVERIFY(l.ring(true));
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 1, 5000);
        const QString id = l.lastCallId();
        if (how == "decline") l.b.calls->declineCall(id);
        else l.road.svc.calls().miss(id);
        QTRY_COMPARE_WITH_TIMEOUT(l.a.shown.last()->status(), text, 10000);
        QCOMPARE(GstCallMedia::livePipelines(), 0);
    }

    void busyCalleeDropsTheCall() {
        Live l;
        const QString cara = l.road.svc.addUser("cara@example.com", "Cara", "9876511111");
        const QString chat2 = l.road.svc.addChat({cara, l.road.bela});
        road::Gadget cg(l.road.svc, l.road.ca, cara);
        QVERIFY(cg.start());
        GstCallMedia mc(device("880", {}));
        Phone c;
        c.attach(&cg, &mc, quickTimes());
        QVERIFY(l.start());
        QVERIFY(l.talk(false));
        c.calls->call(chat2, "Bela", l.road.bela, std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(!c.shown.isEmpty() && c.shown.last()->ended(), 15000);
        QCOMPARE(c.shown.last()->status(), QStringLiteral("On another call"));
        QCOMPARE(l.b.current()->phase(), CallPhase::talking);
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 2, 5000);
        l.a.current()->hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 0, 10000);
        cg.store.reset();
    }

    void restartNegotiatesAFreshPipeline() {
        Live l;
        QVERIFY(l.start());
        QVERIFY(l.talk(false));
        GstCallPeer *pa = l.peerOf(l.a), *pb = l.peerOf(l.b);
        QTRY_VERIFY_WITH_TIMEOUT(pb->remoteAudioDb() > -30, 15000);
        // The connection-state handler hears of a loss: the caller renegotiates.
        l.a.current()->connection(CallLink::Disconnected);
        QCOMPARE(l.a.current()->status(), QStringLiteral("Reconnecting…"));
        QTRY_VERIFY_WITH_TIMEOUT(pa->builds() == 2 && pb->builds() == 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(l.a.current()->phase(), CallPhase::talking, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 2, 5000);
        // Sound flows on the new pipelines.
        QTRY_VERIFY_WITH_TIMEOUT(pb->remoteAudioDb() > -30, 15000);
        l.a.current()->toggleMute();
        QTRY_VERIFY_WITH_TIMEOUT(pb->remoteAudioDb() < -70, 10000);
        l.a.current()->hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 0, 10000);
    }

    void brokenPathReconnectsThroughAFreshNegotiation() {
        UdpRelay relay;
        Live l;
        l.road.svc.calls().iceFilter = [&relay](const QString &, const QJsonArray &c) { return relay.rewrite(c); };
        QVERIFY(l.start());
        QVERIFY(l.talk(false));
        GstCallPeer *pa = l.peerOf(l.a), *pb = l.peerOf(l.b);
        QTRY_VERIFY_WITH_TIMEOUT(pb->remoteAudioDb() > -30, 15000);
        QVERIFY(relay.forwarded > 0); // the media really goes through the relay
        const qint64 connectedAt = *l.a.current()->connectedAt();
        const QString id = l.lastCallId();

        // The path dies: no packet gets through any more, while ICE still says connected.
        relay.cut();
        QTRY_COMPARE_WITH_TIMEOUT(l.a.current()->status(), QStringLiteral("Reconnecting…"), 10000);
        // The caller offers again; both sides build fresh pipelines and talk again.
        QTRY_VERIFY_WITH_TIMEOUT(pa->builds() >= 2 && pb->builds() >= 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(l.a.current()->phase(), CallPhase::talking, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(l.b.current()->phase(), CallPhase::talking, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(pb->remoteAudioDb() > -30, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pa->remoteAudioDb() > -30, 15000);
        QCOMPARE(*l.a.current()->connectedAt(), connectedAt);
        const QList<QJsonObject> sdp = l.svcCalls().sdpPosts(id);
        QVERIFY(sdp.size() >= 2);
        QCOMPARE(sdp[0].value("kind").toString(), QStringLiteral("offer"));
        QCOMPARE(sdp[1].value("kind").toString(), QStringLiteral("answer"));
        QCOMPARE(GstCallMedia::livePipelines(), 2);
        l.a.current()->hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 0, 10000);
    }

    void pathThatStaysBrokenGivesConnectionLost() {
        UdpRelay relay;
        CallTimes t = quickTimes();
        t.giveUp = std::chrono::milliseconds(5000); // stands for the 30 s
        Live l(t);
        // Asha gives up first; Bela, who would give up too, hears of her end.
        l.b.calls->times.giveUp = std::chrono::minutes(2);
        l.road.svc.calls().iceFilter = [&relay](const QString &, const QJsonArray &c) { return relay.rewrite(c); };
        QVERIFY(l.start());
        QVERIFY(l.talk(false));
        const QString id = l.lastCallId();
        ActiveCall *out = l.a.current();
        ActiveCall *in = l.b.current();
        relay.blockAll = true;
        QTRY_COMPARE_WITH_TIMEOUT(out->status(), QStringLiteral("Reconnecting…"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(out->status(), QStringLiteral("Connection lost"), 20000);
        QVERIFY(out->ended());
        QTRY_COMPARE_WITH_TIMEOUT(in->status(), QStringLiteral("Call ended"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(l.svcCalls().endPosts(id) >= 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 0, 10000);
    }
};

QTEST_GUILESS_MAIN(TestCallMedia)
#include "test_call_media.moc"
