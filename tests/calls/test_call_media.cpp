// Two clients calling each other through the local service with the real media
// engine on webrtcbin: test tones and colour bars as the devices, ICE on 127.0.0.1.
#include "call_rig.h"
#include "udp_relay.h"

#include "facilities/webrtc/gst_call_media.h"

#include <QElapsedTimer>
#include <QRegularExpression>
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

// The Opus format line of a description, whatever its payload type.
QString opusFormat(const QString &sdp) {
    static const QRegularExpression map(QStringLiteral("a=rtpmap:(\\d+) opus/48000/2\r?$"),
                                        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    const QString pt = map.match(sdp).captured(1);
    if (pt.isEmpty()) return {};
    return QRegularExpression(QStringLiteral("a=fmtp:") + pt + QStringLiteral(" ([^\\r\\n]*)")).match(sdp).captured(1);
}

QString fingerprint(const QString &sdp) {
    return QRegularExpression(QStringLiteral("a=fingerprint:\\S+ (\\S+)")).match(sdp).captured(1);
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
            for (GstCallPeer *p : {pa, pb}) {
                const QString fmtp = opusFormat(p->localDescription());
                for (const char *param : {"minptime=10", "useinbandfec=1", "usedtx=0", "stereo=0", "sprop-stereo=0",
                                          "maxplaybackrate=48000", "maxaveragebitrate=40000"})
                    QVERIFY2(fmtp.split(QLatin1Char(';')).contains(QLatin1String(param)), qPrintable(fmtp));
            }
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

        // Camera off: Bela sees black pictures, not Asha's last one frozen; Asha's
        // own view stops.
        l.a.current()->toggleCamera();
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(pb->lastRemoteFrame(), 0, 0, 0), 10000);
        const int dark = pb->remoteFrames();
        QTRY_VERIFY_WITH_TIMEOUT(pb->remoteFrames() > dark + 5, 10000);
        QVERIFY(looksLike(pb->lastRemoteFrame(), 0, 0, 0));
        QCOMPARE(pb->lastRemoteFrame().size(), QSize(960, 540));
        // Frames already past the switch may still land; after that, none.
        int ownView = -1;
        for (int i = 0; i < 15 && pa->localFrames() != ownView; ++i) {
            ownView = pa->localFrames();
            QTest::qWait(400);
        }
        QTest::qWait(500);
        QCOMPARE(pa->localFrames(), ownView);
        QVERIFY(looksLike(pa->lastRemoteFrame(), 0, 255, 0)); // Bela's camera still sends
        l.a.current()->toggleCamera();
        QTRY_VERIFY_WITH_TIMEOUT(looksLike(pb->lastRemoteFrame(), 255, 0, 0), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pa->localFrames() > ownView + 5, 5000);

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

    void offersAreWholeFromTheFirstInstant_data() {
        QTest::addColumn<bool>("video");
        QTest::newRow("voice") << false;
        QTest::newRow("video") << true;
    }
    void offersAreWholeFromTheFirstInstant() {
        QFETCH(bool, video);
        // The call places its offer as soon as capture has started: the Opus line
        // must already be whole then, with its two channels, format and source.
        GstCallMedia media(device("440", {kRed}));
        for (int round = 0; round < 5; ++round) {
            auto peer = media.peer(callConfig({}, video));
            QCoro::waitFor(peer->capture(video));
            const QString offer = QCoro::waitFor(peer->offer(video, false));
            QVERIFY2(offer.contains(QStringLiteral("a=rtpmap:111 OPUS/48000/2\r\n")), qPrintable(offer));
            QVERIFY2(QRegularExpression(QStringLiteral("a=ssrc:\\d+ ")).match(offer.section(QStringLiteral("m=video"), 0, 0)).hasMatch(),
                     qPrintable(offer));
            // The peer's bandwidth estimation needs the transport-wide sequence numbers.
            const QStringList sections = offer.split(QStringLiteral("m="));
            for (const QString &m : sections.mid(1))
                QVERIFY2(m.contains(QStringLiteral(" http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n")) &&
                             m.contains(QStringLiteral("a=extmap:")),
                         qPrintable(m));
            peer->close();
        }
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
        // Each pipeline has a DTLS certificate of its own.
        const QString firstA = fingerprint(pa->localDescription()), firstB = fingerprint(pb->localDescription());
        QVERIFY(!firstA.isEmpty() && !firstB.isEmpty());
        QVERIFY(firstA != firstB);
        // The connection-state handler hears of a loss: the caller renegotiates.
        l.a.current()->connection(CallLink::Disconnected);
        QCOMPARE(l.a.current()->status(), QStringLiteral("Reconnecting…"));
        QTRY_VERIFY_WITH_TIMEOUT(pa->builds() == 2 && pb->builds() == 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(l.a.current()->phase(), CallPhase::talking, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 2, 5000);
        // The fresh pipelines bring new certificates: a peer that keeps its
        // connection object sees new fingerprints and starts a new DTLS session.
        const QString secondA = fingerprint(pa->localDescription()), secondB = fingerprint(pb->localDescription());
        QVERIFY(!secondA.isEmpty() && !secondB.isEmpty());
        QVERIFY(secondA != firstA);
        QVERIFY(secondB != firstB);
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
