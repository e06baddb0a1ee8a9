// Call signalling between two real clients through the local service, with the
// deterministic media double in place of the WebRTC stack.
#include "call_rig.h"
#include "double_media.h"

#include "core/crypto.h"

#include <QTest>

using namespace quel;
using namespace quel::calltest;
using quel::testing::DoubleMedia;
using quel::testing::DoubleNet;
using quel::testing::DoublePeer;

namespace {

// One simulated network shared by up to three clients. The media doubles hold the address of net,
// so net is declared first: it is built before them and destroyed after them. Counters such as
// micsOpen therefore add up over all sides of a call.
struct Net {
    DoubleNet net;
    DoubleMedia ma{&net}, mb{&net}, ma2{&net};
};

// A fresh pair for each test: the nets outlive the clients.
struct Pair : Net, Duo {
    // Bases are built in the order of the struct's base list, so the media doubles exist before
    // Duo receives their addresses, and Duo is torn down first. Pass second = true for a test that
    // uses a2, Asha's second device; otherwise the third pointer is null.
    explicit Pair(bool second = false, const CallTimes &t = quickTimes())
        : Net(), Duo(&ma, &mb, second ? &ma2 : nullptr, t) {}
};

} // namespace

// Table tests check the pure helpers: the Opus rewrite, the clock text, the weak-link rule and the
// call settings. The other tests build a fresh Pair, start it, usually let Asha ring Bela, and
// then steer the clients, the service or the simulated network. Events cross between the sides
// asynchronously, so results are polled with a timeout, while a fixed wait precedes checks that
// nothing more happened. Outcomes are read from three places: the call objects, the service's
// record of the call, and the counters of the shared network.
class TestCallSignalling : public QObject {
    Q_OBJECT
private slots:
    // The rows fix these rules: the first whole rtpmap line for opus/48000/2 picks the payload,
    // and that payload's format line receives seven settings. Keys already present are overwritten
    // where they stand, missing ones are appended, and foreign keys survive. Without such an
    // rtpmap line the text comes back unchanged.
    void opusRewrite_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The order matters: missing settings are appended in this sequence, and the expected
        // texts are compared character by character.
        const QString all = "minptime=10;useinbandfec=1;usedtx=0;stereo=0;sprop-stereo=0;maxplaybackrate=48000;"
                            "maxaveragebitrate=40000";
        QTest::newRow("no opus") << "m=audio 9 RTP 0\r\na=rtpmap:0 PCMU/8000\r\n"
                                 << "m=audio 9 RTP 0\r\na=rtpmap:0 PCMU/8000\r\n";
        QTest::newRow("opus mono only is not ours") << "a=rtpmap:111 opus/48000/1\r\n"
                                                    << "a=rtpmap:111 opus/48000/1\r\n";
        // A new format line goes directly after its rtpmap line, ahead of the payload's other
        // attributes.
        QTest::newRow("no format line") << "a=rtpmap:96 opus/48000/2\r\na=rtcp-fb:96 nack\r\n"
                                        << "a=rtpmap:96 opus/48000/2\r\na=fmtp:96 " + all + "\r\na=rtcp-fb:96 nack\r\n";
        // The line break is added between the two lines and not after the last, so the text still
        // ends without one.
        QTest::newRow("at the end without newline") << "a=rtpmap:96 opus/48000/2"
                                                    << "a=rtpmap:96 opus/48000/2\r\na=fmtp:96 " + all;
        // minptime goes from 20 to 10 and useinbandfec from 0 to 1 in their old places, and the
        // blank before useinbandfec is trimmed. The unknown x-google key is kept, and the five
        // settings not yet present follow it.
        QTest::newRow("existing keys keep their places")
            << "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=20; useinbandfec=0;x-google-min-bitrate=30\r\nx\r\n"
            << "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;useinbandfec=1;x-google-min-bitrate=30;usedtx=0;"
               "stereo=0;sprop-stereo=0;maxplaybackrate=48000;maxaveragebitrate=40000\r\nx\r\n";
        // "=1" has nothing before the equals sign and "junk" has no equals sign, so both go.
        // stereo stays in front because it was there already, with its value turned from 1 to 0.
        // Bare \n line ends are kept as they are.
        QTest::newRow("pieces without a key are dropped")
            << "a=rtpmap:111 opus/48000/2\na=fmtp:111 =1;junk;stereo=1\n"
            << "a=rtpmap:111 opus/48000/2\na=fmtp:111 stereo=0;minptime=10;useinbandfec=1;usedtx=0;sprop-stereo=0;"
               "maxplaybackrate=48000;maxaveragebitrate=40000\n";
        // 1111 begins with 111, so comparing just the start of the number would rewrite the wrong
        // line. The payload number must match as a whole.
        QTest::newRow("another payload's format line is left")
            << "a=rtpmap:111 opus/48000/2\r\na=fmtp:1111 stereo=1\r\n"
            << "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 " + all + "\r\na=fmtp:1111 stereo=1\r\n";
        // The codec name is matched without regard to case, but the rtpmap line itself keeps its
        // spelling.
        QTest::newRow("upper-case codec name, as GStreamer writes it")
            << "a=rtpmap:111 OPUS/48000/2\r\na=rtcp-fb:111 transport-cc\r\n"
            << "a=rtpmap:111 OPUS/48000/2\r\na=fmtp:111 " + all + "\r\na=rtcp-fb:111 transport-cc\r\n";
        QTest::newRow("mixed case with a format line")
            << "a=rtpmap:109 Opus/48000/2\r\na=fmtp:109 sprop-stereo=1\r\n"
            << "a=rtpmap:109 Opus/48000/2\r\na=fmtp:109 sprop-stereo=0;minptime=10;useinbandfec=1;usedtx=0;stereo=0;"
               "maxplaybackrate=48000;maxaveragebitrate=40000\r\n";
        QTest::newRow("upper case at the end without newline") << "a=rtpmap:96 OPUS/48000/2"
                                                               << "a=rtpmap:96 OPUS/48000/2\r\na=fmtp:96 " + all;
        QTest::newRow("a longer channel field is not split") << "a=rtpmap:96 opus/48000/2x\r\na=rtcp-fb:96 nack\r\n"
                                                             << "a=rtpmap:96 opus/48000/2x\r\na=rtcp-fb:96 nack\r\n";
        QTest::newRow("twenty channels are not two") << "a=rtpmap:96 OPUS/48000/20\n"
                                                     << "a=rtpmap:96 OPUS/48000/20\n";
        // Payload 96 fails on the trailing x, and the search goes on to 111 instead of giving up
        // at the first near match.
        QTest::newRow("the first whole line counts")
            << "a=rtpmap:96 opus/48000/2x\r\na=rtpmap:111 opus/48000/2\r\n"
            << "a=rtpmap:96 opus/48000/2x\r\na=rtpmap:111 opus/48000/2\r\na=fmtp:111 " + all + "\r\n";
        // U+017F folds to an ordinary s under Unicode case rules, so a case-blind comparison that
        // uses them would accept this name. The match has to be limited to ASCII letters.
        QTest::newRow("long s is not s") << QString::fromUtf8("a=rtpmap:111 opu\u017F/48000/2\r\n")
                                         << QString::fromUtf8("a=rtpmap:111 opu\u017F/48000/2\r\n");
        // Found by fuzzing: text inside another line's value is no line of its own.
        QTest::newRow("a line inside a value")
            << "a=fmtp:111 a=rtpmap:111 OPUS/48000/2\na=rtpmap:2 OPUS/48000/2"
            << "a=fmtp:111 a=rtpmap:111 OPUS/48000/2\na=rtpmap:2 OPUS/48000/2\r\na=fmtp:2 " + all;
        // Keys are trimmed before they are tested for emptiness, so both pieces vanish and just
        // the seven settings remain.
        QTest::newRow("a key of blanks is no key")
            << "a=rtpmap:1 OPUS/48000/2\na=fmtp:1  =;  =2"
            << "a=rtpmap:1 OPUS/48000/2\na=fmtp:1 " + all;
        // The format line must start at the beginning of a line. The text after "x=" does not
        // count, so a new line is inserted for 111 and the x line is left alone.
        QTest::newRow("a format line inside a value")
            << "a=rtpmap:111 opus/48000/2\r\nx=a=fmtp:111 stereo=1\r\n"
            << "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 " + all + "\r\nx=a=fmtp:111 stereo=1\r\n";
        // Payload 112 is stereo Opus too but gets no format line, since the rewrite stops after
        // the first match.
        QTest::newRow("only the first opus line")
            << "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 a=b\r\na=rtpmap:112 opus/48000/2\r\n"
            << "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 a=b;" + all + "\r\na=rtpmap:112 opus/48000/2\r\n";
    }
    void opusRewrite() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // The quel:: prefix is needed: inside the class the plain name finds this test slot, which
        // takes no arguments and hides the free function.
        QCOMPARE(quel::opusRewrite(in), out);
        // Stable: a description rewritten once is left as it is.
        QCOMPARE(quel::opusRewrite(out), out);
    }

    // Milliseconds are cut down to whole seconds, so 59999 still reads 0:59. The hour field
    // appears from 3600000 on, and from then on the minutes are padded to two digits: 3725 s =
    // 3600 + 2 * 60 + 5 gives 1:02:05.
    void clockText_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        // The casts are required: QTest checks that the streamed type equals the column's type,
        // and a plain 0 would be an int.
        QTest::newRow("0") << qint64(0) << "0:00";
        QTest::newRow("59 s") << qint64(59999) << "0:59";
        QTest::newRow("65 s") << qint64(65000) << "1:05";
        QTest::newRow("3599 s") << qint64(3599000) << "59:59";
        QTest::newRow("3600 s") << qint64(3600000) << "1:00:00";
        QTest::newRow("3725 s") << qint64(3725000) << "1:02:05";
        QTest::newRow("36001 s") << qint64(36001000) << "10:00:01";
    }
    void clockText() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(callClock(ms), text);
    }

    // The rows sit on both sides of each limit. A round trip is weak above 0.45 and not at it; an
    // outgoing bitrate is weak below 180000 with video and below 30000 without, and exactly on the
    // limit it still passes.
    void weak_data() {
        QTest::addColumn<double>("rtt");
        QTest::addColumn<double>("bitrate"); // < 0: not known
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("weak");
        QTest::newRow("rtt 0.45") << 0.45 << -1.0 << false << false;
        QTest::newRow("rtt 0.46") << 0.46 << -1.0 << false << true;
        QTest::newRow("video 179999") << 0.1 << 179999.0 << true << true;
        QTest::newRow("video 180000") << 0.1 << 180000.0 << true << false;
        QTest::newRow("voice 30000") << 0.1 << 30000.0 << false << false;
        QTest::newRow("voice 29999") << 0.1 << 29999.0 << false << true;
        // The rate is more than enough for voice, but the video flag picks the higher limit of
        // 180000.
        QTest::newRow("voice 100000 on video") << 0.0 << 100000.0 << true << true;
        // Missing measurements must not raise the warning; a link counts as weak on evidence
        // alone.
        QTest::newRow("nothing known") << 0.0 << -1.0 << true << false;
    }
    void weak() {
        QFETCH(double, rtt);
        QFETCH(double, bitrate);
        QFETCH(bool, video);
        QFETCH(bool, weak);
        CallStats s;
        // A value the table marks as unknown is left unset instead of being stored as 0 or -1,
        // because a stored bitrate of 0 would lie below both limits and count as weak.
        if (rtt > 0) s.rtt = rtt;
        if (bitrate >= 0) s.outBitrate = bitrate;
        QCOMPARE(weakLink(s, video), weak);
    }

    void configHoldsTheCallsSettings() {
        // The video flag alone decides whether capture settings are present: a video call gets 960
        // by 540 at 24 frames, and the voice call at the end gets an empty object. The server list
        // is handed through into the peer settings.
        const CallConfig v = callConfig(QJsonArray{QJsonObject{{"urls", "stun:x"}}}, true);
        QCOMPARE(v.peer.value("bundlePolicy").toString(), QStringLiteral("max-bundle"));
        QCOMPARE(v.peer.value("rtcpMuxPolicy").toString(), QStringLiteral("require"));
        QCOMPARE(v.peer.value("iceServers").toArray().size(), 1);
        QCOMPARE(v.video.value("width").toInt(), 960);
        QCOMPARE(v.video.value("height").toInt(), 540);
        QCOMPARE(v.video.value("frameRate").toInt(), 24);
        QVERIFY(callConfig({}, false).video.isEmpty());
    }

    // ---------------------------------------------------------------- the roads

    void placeRingAnswerTalkHangUp() {
        // A complete voice call from the first ring to the hang-up, checked at each stage on both
        // clients and on the service. The later tests go through the same opening steps and then
        // branch off to one special case.
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        QJsonObject ring = p.b.rings.last();
        QCOMPARE(ring.value("id").toString(), id);
        QCOMPARE(ring.value("name").toString(), QStringLiteral("Asha"));
        QCOMPARE(ring.value("chat").toString(), p.road.chat);
        QCOMPARE(ring.value("from").toString(), p.road.asha);
        QCOMPARE(ring.value("video").toBool(), false);
        // The ring reached the caller: "Ringing…".
        QTRY_COMPARE_WITH_TIMEOUT(p.a.status(), QStringLiteral("Ringing…"), 10000);
        // The pointer is kept for the whole test because current() is null once the call has
        // ended, while the ended call itself can still be asked for its phase and status.
        ActiveCall *out = p.a.current();
        QCOMPARE(out->phase(), CallPhase::ringing);
        QCOMPARE(p.a.shown.size(), 1);
        // Placing a call marks its id as handled at once, which is what later stops a ring for the
        // same id from ringing on the caller's own device.
        QVERIFY(p.a.calls->handled(id));

        // The offer reached the service sealed: no description in the clear.
        const QJsonObject offer = p.svcCalls().call(id)->offer;
        QStringList keys = offer.keys();
        keys.sort();
        QCOMPARE(keys, QStringList({"ct", "iv", "kid"}));
        QVERIFY(!QJsonDocument(offer).toJson().contains("opus"));
        // What Bela opens is what Asha set locally, with the Opus rewrite applied.
        DoublePeer *pa = p.ma.last();
        QVERIFY(pa->local.contains("a=fmtp:111 minptime=10;useinbandfec=1;usedtx=0;stereo=0"));
        QCOMPARE(pa->localType, QStringLiteral("offer"));
        QCOMPARE(pa->config.peer.value("bundlePolicy").toString(), QStringLiteral("max-bundle"));
        // A voice call has a single sender. Its cap of 48000 lies above the 40000 average that the
        // Opus rewrite asks for, so the cap does not squeeze the codec's own target.
        QCOMPARE(pa->limits.size(), 1);
        QCOMPARE(pa->limits[0].maxBitrate, 48000);
        QVERIFY(pa->limits[0].highPriority);
        // Bela's copy of the chat key arrives on its own road; under load it can come after the ring.
        QTRY_VERIFY_WITH_TIMEOUT(p.road.b1->ring->has(p.road.chat, offer.value("kid").toString()), 10000);
        // keyOf is dereferenced without a check, so the wait for has() above must come first.
        const QByteArray key = *p.road.b1->ring->keyOf(p.road.chat, offer.value("kid").toString());
        // Opening takes the chat, the key id and the sender besides the iv and the ciphertext. The
        // result is JSON whose sdp field must equal the caller's local description, which shows
        // that the rewritten text was sealed and not the original one.
        const QString plain = openBody(key, p.road.chat, offer.value("kid").toString(), p.road.asha,
                                       offer.value("iv").toString(), offer.value("ct").toString());
        QCOMPARE(QJsonDocument::fromJson(plain.toUtf8()).object().value("sdp").toString(), pa->local);
        // Asha's candidate was queued until the id existed, then sent.
        QTRY_VERIFY_WITH_TIMEOUT(p.svcCalls().call(id)->callerIce.size() >= 1, 5000);

        p.b.answerLast();
        // Each side reaches the talking phase through its own events, so both are awaited
        // separately before either call object is used.
        QTRY_VERIFY_WITH_TIMEOUT(p.b.current() && p.b.current()->phase() == CallPhase::talking, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(p.a.current() && p.a.current()->phase() == CallPhase::talking, 10000);
        ActiveCall *in = p.b.current();
        QVERIFY(in->incoming());
        QCOMPARE(in->status(), QString());
        QCOMPARE(in->serverId(), std::optional<QString>(id));
        // The device that answers records the call's id under this key. A device that loses the
        // race to answer must not, as answeredOnAnotherDeviceClosesTheRing checks.
        QCOMPARE(p.road.b1->secure.values.value("call_answered"), id);
        QCOMPARE(p.mb.last()->localType, QStringLiteral("answer"));
        QVERIFY(p.mb.last()->local.contains("a=fmtp:111 minptime=10;useinbandfec=1"));
        // Each side took the other's candidate.
        QTRY_VERIFY_WITH_TIMEOUT(!p.mb.last()->added.isEmpty() && !p.ma.last()->added.isEmpty(), 5000);
        // The candidate text carries the number of the peer that produced it, so this proves that
        // Asha added Bela's candidate and not one of her own.
        QVERIFY(p.ma.last()->added[0].candidate.startsWith(QStringLiteral("candidate:%1 ").arg(p.mb.last()->n)));
        QCOMPARE(p.ma.last()->added[0].mid, std::optional<QString>(QStringLiteral("0")));
        QCOMPARE(p.ma.last()->added[0].mline, std::optional<int>(0));
        QVERIFY(out->connectedAt());
        QCOMPARE(out->clock(), QStringLiteral("0:00"));
        // Time is moved by hand: 65000 ms on Asha's clock turns 0:00 into 1:05 without any
        // waiting.
        p.road.a1->clock.now += 65000;
        QCOMPARE(out->clock(), QStringLiteral("1:05"));
        // One microphone for each side, counted on the shared network.
        QCOMPARE(p.net.micsOpen, 2);
        QCOMPARE(p.ma.starts, 1);

        // Hanging up takes effect locally at once, so Asha's side is checked without polling. Bela
        // learns of it through the service and has to be awaited.
        out->hangUp();
        QCOMPARE(out->phase(), CallPhase::ended);
        QCOMPARE(out->status(), QStringLiteral("Call ended"));
        QVERIFY(!p.a.current());
        QTRY_COMPARE_WITH_TIMEOUT(in->status(), QStringLiteral("Call ended"), 10000);
        QCOMPARE(in->endText(), std::optional<QString>(QStringLiteral("Call ended")));
        QCOMPARE(p.net.micsOpen, 0);
        // A call that connected posts one end.
        QTRY_COMPARE_WITH_TIMEOUT(p.svcCalls().endPosts(id), 1, 5000);
        // The polled check above passes as soon as the count is 1. Waiting and counting again
        // catches a second end that arrives late.
        QTest::qWait(100);
        QCOMPARE(p.svcCalls().endPosts(id), 1);
        QCOMPARE(p.svcCalls().call(id)->state, QStringLiteral("ended"));
    }

    // ends is the total number of end requests the service has seen for the call. A decline or a
    // hang-up by Bela makes one, and a timeout on the service makes none. An empty callee text
    // means that Bela's status is not checked.
    void endsOfAnOutgoingCall_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("callee");
        QTest::addColumn<int>("ends");
        QTest::newRow("declined") << "decline" << "Declined" << "" << 1;
        QTest::newRow("missed") << "miss" << "No answer" << "" << 0;
        QTest::newRow("ended by callee after answer") << "answer-hangup" << "Call ended" << "Call ended" << 1;
    }
    void endsOfAnOutgoingCall() {
        QFETCH(QString, how);
        QFETCH(QString, caller);
        QFETCH(QString, callee);
        QFETCH(int, ends);
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        ActiveCall *out = p.a.current();
        if (how == "decline") {
            p.b.calls->declineCall(id);
            // Bela's ring page hears that the call went away.
            QTRY_VERIFY_WITH_TIMEOUT(p.b.wentAway.contains(id), 10000);
        } else if (how == "miss") {
            // The service itself gives the call up here, with no request from either client, hence
            // the expected count of 0.
            p.road.svc.calls().miss(id);
            QTRY_VERIFY_WITH_TIMEOUT(p.b.wentAway.contains(id), 10000);
        } else {
            p.b.answerLast();
            QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
            // Bela's own call must be talking before she hangs up: current() could otherwise still
            // be null, or the hang-up would test an earlier phase.
            QTRY_VERIFY_WITH_TIMEOUT(p.b.current() && p.b.current()->phase() == CallPhase::talking, 10000);
            p.b.current()->hangUp();
        }
        QTRY_COMPARE_WITH_TIMEOUT(out->status(), caller, 10000);
        QVERIFY(out->ended());
        QCOMPARE(p.net.micsOpen, p.b.current() ? 1 : 0);
        if (!callee.isEmpty()) QCOMPARE(p.b.shown.last()->status(), callee);
        // The other side ended it: the caller posts no end.
        QTest::qWait(100);
        QCOMPARE(p.svcCalls().endPosts(id), ends);
        QVERIFY(p.a.calls->handled(id));
    }

    // Bela's computer rings as soon as the service has the call, which can be before
    // Asha's client reads the id from its answer: what Bela does meanwhile still counts.
    void theCalleeMovesBeforeTheCallerHasTheId_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("declined") << "decline";
        QTest::newRow("answered") << "answer";
    }
    void theCalleeMovesBeforeTheCallerHasTheId() {
        QFETCH(QString, how);
        Pair p;
        QVERIFY(p.start());
        // Holds back the body of the answer to Asha's request for 3000 ms. The service has the
        // call and rings Bela meanwhile, but Asha's client does not know the id. This must be set
        // before ring(), which sends that request.
        p.road.svc.slowBody(QStringLiteral("/api/quel/calls"), 3000);
        QVERIFY(p.ring());
        ActiveCall *out = p.a.current();
        QVERIFY(!out->serverId());
        // The id is taken from the service, since the caller's object has none yet.
        const QString id = p.lastCallId();
        if (how == "decline") {
            p.b.calls->declineCall(id);
            QTRY_COMPARE_WITH_TIMEOUT(p.svcCalls().call(id)->state, QStringLiteral("ended"), 10000);
            // The call is over on the service while Asha still lacks the id, so the news cannot be
            // matched to her call yet. It must be kept until the id is known and then applied, or
            // she would go on ringing forever.
            QVERIFY(!out->serverId());
            QTRY_COMPARE_WITH_TIMEOUT(out->status(), QStringLiteral("Declined"), 10000);
            QVERIFY(out->ended());
            QCOMPARE(p.net.micsOpen, 0);
        } else {
            p.b.answerLast();
            QTRY_COMPARE_WITH_TIMEOUT(p.svcCalls().call(id)->state, QStringLiteral("talking"), 10000);
            // The same gap on the other road: the answer precedes the id. Talking and the
            // exchanged candidate below show that neither was lost.
            QVERIFY(!out->serverId());
            QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(p.b.current() && p.b.current()->phase() == CallPhase::talking, 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!p.ma.last()->added.isEmpty(), 5000);
            out->hangUp();
        }
        // Whichever way the call went, the late id must still end up on the call object.
        QCOMPARE(out->serverId(), std::optional<QString>(id));
    }

    void hangingUpWhileRingingPostsTwoEnds() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        // Bela may ring before Asha's phone has read the call's id; ringing on Asha's side means it has.
        QTRY_VERIFY_WITH_TIMEOUT(p.a.current() && p.a.current()->phase() == CallPhase::ringing, 10000);
        const QString id = p.lastCallId();
        p.a.current()->hangUp();
        // A call that connected posts one end, as placeRingAnswerTalkHangUp checks; one given up
        // while ringing posts two. The service then records the reason as missed.
        QTRY_COMPARE_WITH_TIMEOUT(p.svcCalls().endPosts(id), 2, 5000);
        // Bela's ring goes away as a missed call.
        QTRY_VERIFY_WITH_TIMEOUT(p.b.wentAway.contains(id), 10000);
        QCOMPARE(p.svcCalls().call(id)->reason, QStringLiteral("missed"));
        QCOMPARE(p.net.micsOpen, 0);
    }

    void busyCalleeGivesOnAnotherCall() {
        Pair p;
        const QString cara = p.road.svc.addUser("cara@example.com", "Cara", "9876511111");
        const QString chat2 = p.road.svc.addChat({cara, p.road.bela});
        // A third person needs her own device and her own client, but her media double joins the
        // pair's network so that all three share one set of counters.
        road::Gadget cg(p.road.svc, p.road.ca, cara);
        QVERIFY(cg.start());
        Phone c;
        DoubleMedia mc(&p.net);
        c.attach(&cg, &mc, quickTimes());
        QVERIFY(p.start());
        QVERIFY(p.ring());
        p.b.answerLast();
        QTRY_VERIFY_WITH_TIMEOUT(p.a.current() && p.a.current()->phase() == CallPhase::talking, 10000);
        // Bela's ring count is taken before Cara calls, so that the comparison below proves she
        // was not disturbed.
        const int ringsBefore = p.b.rings.size();
        c.calls->call(chat2, "Bela", p.road.bela, std::nullopt, false);
        QTRY_COMPARE_WITH_TIMEOUT(c.status(), QString(), 10000); // ended: no current call any more
        QCOMPARE(c.shown.last()->status(), QStringLiteral("On another call"));
        QCOMPARE(p.b.rings.size(), ringsBefore);
        QCOMPARE(p.b.current()->phase(), CallPhase::talking);
        // Locals are destroyed in reverse order, so mc would go before the phone and the gadget
        // declared above it. The phone's calls are cleared and the store released here, while the
        // media double still exists.
        c.calls.clear();
        cg.store.reset();
    }

    void ringDuringACallIsDroppedSilently() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        p.b.answerLast();
        QTRY_VERIFY_WITH_TIMEOUT(p.b.current() && p.b.current()->phase() == CallPhase::talking, 10000);
        // The event is pushed straight to Bela under an id the service never created. Both the
        // ring count and the number of "rang" requests must stay put, so the caller is not told
        // that anything rang.
        const int rangBefore = p.road.svc.requestCount("/api/quel/calls/other/rang");
        p.road.svc.pushEvent(p.road.bela, "call", QJsonObject{{"id", "other"}, {"state", "ringing"}, {"chat", p.road.chat},
                                                              {"from", p.road.asha}, {"name", "Asha"}});
        // There is no event to wait for when nothing should happen, so the test gives the push
        // time to arrive and then looks.
        QTest::qWait(300);
        QCOMPARE(p.b.rings.size(), 1);
        QCOMPARE(p.road.svc.requestCount("/api/quel/calls/other/rang"), rangBefore);
        QCOMPARE(p.b.current()->phase(), CallPhase::talking);
    }

    void ringRules_data() {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("title"); // the chat's title as Bela's store knows it
        QTest::addColumn<bool>("rings");
        QTest::addColumn<QString>("name");
        // The age rows count back from this fixed time. A ring of exactly 42000 ms still rings,
        // and one millisecond more is too old.
        const qint64 now = 1'765'000'000'000;
        const QJsonObject base{{"id", "r1"}, {"state", "ringing"}, {"from", "someone"}, {"name", "Dev"}};
        // Builds a row from the base ring by overriding keys. An Undefined value removes the key,
        // so a row can tell a missing field from an empty one.
        auto with = [&](std::initializer_list<std::pair<QString, QJsonValue>> kv) {
            QJsonObject o = base;
            for (const auto &[k, v] : kv) {
                if (v.isUndefined()) o.remove(k);
                else o.insert(k, v);
            }
            return o;
        };
        QTest::newRow("no at") << base << "" << true << "Dev";
        QTest::newRow("42000 ms old") << with({{"at", now - 42000}}) << "" << true << "Dev";
        QTest::newRow("42001 ms old") << with({{"at", now - 42001}}) << "" << false << "";
        // A time of 0 is treated like a missing one. Taken literally, it would make the ring far
        // older than the limit.
        QTest::newRow("at 0") << with({{"at", 0}}) << "" << true << "Dev";
        QTest::newRow("no id") << with({{"id", QJsonValue::Undefined}}) << "" << false << "";
        // CHAT is a placeholder, since the real chat id exists once a Pair has been built. An
        // empty name falls back to the chat's title with its first letter raised: "zoya" becomes
        // "Zoya".
        QTest::newRow("name from the chat title") << with({{"name", ""}, {"chat", "CHAT"}}) << "zoya" << true << "Zoya";
        // With neither a name nor a known chat, a general word stands in and the call still rings.
        QTest::newRow("someone") << with({{"name", QJsonValue::Undefined}, {"chat", "nochat"}}) << "" << true
                                 << "Someone";
        QTest::newRow("video as text 1") << with({{"video", "1"}}) << "" << true << "Dev";
    }
    void ringRules() {
        QFETCH(QJsonObject, data);
        QFETCH(QString, title);
        QFETCH(bool, rings);
        QFETCH(QString, name);
        Pair p;
        QVERIFY(p.start());
        if (data.value("chat").toString() == "CHAT") {
            data.insert("chat", p.road.chat);
            // The chat list arrives after the start.
            QTRY_VERIFY_WITH_TIMEOUT(p.road.b1->store->chatOf(p.road.chat), 10000);
            Chat *chat = p.road.b1->store->chatOf(p.road.chat);
            chat->title = title;
        }
        // The event is handed to the client directly and not sent over the live line, so the ring
        // count can be checked at once.
        p.b.calls->fromServer("call", data);
        QCOMPARE(p.b.rings.size(), rings ? 1 : 0);
        if (rings) {
            QCOMPARE(p.b.rings[0].value("name").toString(), name);
            QCOMPARE(p.b.calls->ringingId(), std::optional<QString>(QStringLiteral("r1")));
            // The text "1" counts as true. In the rows without a video field the comparison is
            // false, which is also the expected result.
            QCOMPARE(p.b.rings[0].value("video").toBool(), data.value("video") == QJsonValue("1"));
            // The report to the service is a network request and has to be awaited. The count of 1
            // belongs to the first ring; the repeat below must not add a ring.
            QTRY_COMPARE_WITH_TIMEOUT(p.road.svc.requestCount("/api/quel/calls/r1/rang"), 1, 5000);
            // The same ring again rings nothing.
            p.b.calls->fromServer("call", data);
            QCOMPARE(p.b.rings.size(), 1);
        }
    }

    void ringOfAHandledCallRingsNothing() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        p.b.calls->declineCall(id);
        // Clearing the ringing id rules out the simpler reason for silence, a repeat of the ring
        // on screen. What stops the ring now is the record that this call was handled.
        p.b.calls->setRingingId(std::nullopt);
        p.b.calls->fromServer("call", QJsonObject{{"id", id}, {"state", "ringing"}, {"from", p.road.asha}});
        // The one ring counted here is the original from ring().
        QCOMPARE(p.b.rings.size(), 1);
        // A call this device placed never rings here either.
        const QString placed = id;
        p.a.calls->fromServer("call", QJsonObject{{"id", placed}, {"state", "ringing"}, {"from", p.road.bela}});
        QCOMPARE(p.a.rings.size(), 0);
    }

    void answeredOnAnotherDeviceClosesTheRing() {
        // The roles are swapped: Asha has two devices in this test, so she has to be the one who
        // is called.
        Pair p(true);
        QVERIFY(p.start());
        // Bela calls Asha, who rings on both devices.
        p.b.calls->call(p.road.chat, "Asha", p.road.asha, std::nullopt, true);
        QTRY_VERIFY_WITH_TIMEOUT(p.a.rings.size() == 1 && p.a2.rings.size() == 1, 10000);
        const QString id = p.lastCallId();
        QCOMPARE(p.a.rings[0].value("video").toBool(), true);
        p.a.answerLast();
        // The second device closes its ring on news from the service, without any action on it.
        QTRY_VERIFY_WITH_TIMEOUT(p.a2.wentAway.contains(id), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(p.a.current() && p.a.current()->phase() == CallPhase::talking, 10000);
        QVERIFY(!p.a2.current());
        // The video call carries the video limits on its second sender.
        DoublePeer *pa = p.ma.last();
        // The order of the kinds matters for the checks that follow: index 0 is audio and index 1
        // is video. The video sender is capped at 1200000 and 24 frames and balances its quality,
        // while high priority stays with audio in the voice call checked earlier.
        QCOMPARE(pa->kinds, QStringList({"audio", "video"}));
        QCOMPARE(pa->limits[1].maxBitrate, 1200000);
        QCOMPARE(pa->limits[1].maxFramerate, 24);
        QVERIFY(pa->limits[1].balanced);
        QVERIFY(!pa->limits[1].highPriority);
        QVERIFY(p.a.current()->remoteVideo());
        // A late answer from the second device finds the call taken.
        p.a2.answerLast();
        // The last shown entry can be null, so it is tested before ended() is called on it.
        QTRY_VERIFY_WITH_TIMEOUT(!p.a2.shown.isEmpty() && p.a2.shown.last() && p.a2.shown.last()->ended(), 10000);
        QCOMPARE(p.a2.shown.last()->status(), QStringLiteral("This call has ended."));
        // Losing the race leaves no trace: the answered id belongs on the device that took the
        // call.
        QVERIFY(!p.road.a2->secure.values.contains("call_answered"));
    }

    void answeringAnEndedCall() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        p.a.current()->hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(p.svcCalls().call(id)->state, QStringLiteral("ended"), 5000);
        // Bela's ring page has heard of it too; she presses Answer all the same.
        QTRY_VERIFY_WITH_TIMEOUT(p.b.wentAway.contains(id), 10000);
        // Counted before Answer is pressed. The equal count afterwards shows that the client found
        // the call ended without sending an answer, and no microphone stays open for it.
        const int answers = p.road.svc.requestCount("/api/quel/calls/" + id + "/answer");
        p.b.answerLast();
        QTRY_VERIFY_WITH_TIMEOUT(!p.b.shown.isEmpty() && p.b.shown.last()->ended(), 10000);
        QCOMPARE(p.b.shown.last()->status(), QStringLiteral("This call has ended."));
        QCOMPARE(p.road.svc.requestCount("/api/quel/calls/" + id + "/answer"), answers);
        QCOMPARE(p.net.micsOpen, 0);
    }

    void callingAgainShowsTheCurrentCall() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        ActiveCall *first = p.a.current();
        // While a call exists, the new chat, name and video flag are ignored: the same object is
        // shown a second time. After a short wait the service still knows one call, so no request
        // was made for the other chat.
        p.a.calls->call("other-chat", "X", "x", std::nullopt, true);
        QCOMPARE(p.a.current(), first);
        QCOMPARE(p.a.shown.size(), 2);
        QCOMPARE(p.a.shown[1].data(), first);
        QTest::qWait(200);
        QCOMPARE(p.svcCalls().ids().size(), 1);
    }

    void aChatWithNobodyElsePlacesNoCall() {
        Pair p;
        QVERIFY(p.start());
        // The third argument names the person to call. Equal to the chat's own id, or empty, it
        // means there is nobody else, and call() returns without creating or showing anything.
        p.a.calls->call(p.road.chat, "Notes", p.road.chat, std::nullopt, false);
        p.a.calls->call(p.road.chat, "Notes", "", std::nullopt, false);
        QVERIFY(!p.a.current());
        QVERIFY(p.a.shown.isEmpty());
    }

    void hangUpDuringMediaSetUpLeavesNothingOpen() {
        Pair p;
        // Opening the devices takes 300 ms here, which leaves a window in which to hang up. The
        // delay is set before the call that uses it.
        p.net.captureDelay = 300ms;
        QVERIFY(p.start());
        p.a.calls->call(p.road.chat, "Bela", p.road.bela, std::nullopt, true);
        // The peer exists but capture is still pending, so the hang-up lands in the middle of the
        // set-up.
        QTRY_VERIFY_WITH_TIMEOUT(p.ma.last(), 5000);
        p.a.current()->hangUp();
        // Waits until the delayed capture has come back. Checking earlier would prove nothing,
        // because no device would have been opened yet. Whatever the late capture opens after the
        // end has to be closed again.
        QTRY_COMPARE_WITH_TIMEOUT(p.net.capturesResumed, 1, 5000);
        QTest::qWait(50);
        QCOMPARE(p.net.micsOpen, 0);
        QCOMPARE(p.net.camerasOpen, 0);
        // Ended before the seal: nothing was created on the service.
        QCOMPARE(p.svcCalls().ids().size(), 0);
    }

    void hangUpWhileTheServiceCreatesTheCall() {
        Pair p;
        QVERIFY(p.start());
        // Holds back the service's answer for 500 ms, so that the hang-up falls between the
        // request and the id.
        p.road.svc.delayHead("/api/quel/calls", 500);
        p.a.calls->call(p.road.chat, "Bela", p.road.bela, std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(p.road.svc.requestCount("/api/quel/calls") == 1, 5000);
        ActiveCall *out = p.a.current();
        // No id is known at this point, so the end cannot be posted yet. It has to follow once the
        // answer arrives, or the call would stay open on the service and Bela's phone would keep
        // ringing.
        out->hangUp();
        QTRY_COMPARE_WITH_TIMEOUT(p.svcCalls().ids().size(), 1, 5000);
        const QString id = p.lastCallId();
        QTRY_COMPARE_WITH_TIMEOUT(p.svcCalls().endPosts(id), 1, 5000);
        QTest::qWait(200);
        // Exactly one end, unlike the two for a call that is already ringing with its id known.
        QCOMPARE(p.svcCalls().endPosts(id), 1);
        QCOMPARE(p.net.micsOpen, 0);
        QVERIFY(p.a.calls->handled(id));
    }

    void cameraFailingThreeTimesFallsBackToVoice() {
        Pair p;
        // Three failures use up all three attempts. The call is then placed with audio alone, so
        // ring(true) still succeeds, one microphone is open and the failure can be read from the
        // call.
        p.net.cameraFailures = 3;
        QVERIFY(p.start());
        QVERIFY(p.ring(true));
        ActiveCall *out = p.a.current();
        QCOMPARE(p.net.cameraAttempts, 3);
        QVERIFY(out->cameraFailed());
        QVERIFY(!out->cameraOn());
        QCOMPARE(p.ma.last()->kinds, QStringList({"audio"}));
        QCOMPARE(p.net.camerasOpen, 0);
        QCOMPARE(p.net.micsOpen, 1);
    }

    // The text depends on two things: placing says "could not start" and answering "could not
    // connect", and the camera is mentioned just for a video call.
    void microphoneFailureEndsWithThePermissionText_data() {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("placing");
        QTest::addColumn<QString>("text");
        QTest::newRow("voice, placing") << false << true << "The call could not start. Check the microphone permission.";
        QTest::newRow("video, placing") << true << true
                                        << "The call could not start. Check the microphone and camera permission.";
        QTest::newRow("voice, answering") << false << false
                                          << "The call could not connect. Check the microphone permission.";
    }
    void microphoneFailureEndsWithThePermissionText() {
        QFETCH(bool, video);
        QFETCH(bool, placing);
        QFETCH(QString, text);
        Pair p;
        QVERIFY(p.start());
        if (placing) {
            // The failure switch acts on the shared network. When placing, it is set before the
            // call, and the call ends before anything is created on the service. When answering,
            // it must wait until after ring(), or Asha's microphone would fail and Bela would
            // never be rung.
            p.net.micFails = true;
            p.a.calls->call(p.road.chat, "Bela", p.road.bela, std::nullopt, video);
            QTRY_VERIFY_WITH_TIMEOUT(!p.a.current(), 10000);
            QCOMPARE(p.a.shown.last()->status(), text);
            QCOMPARE(p.svcCalls().ids().size(), 0);
        } else {
            QVERIFY(p.ring(video));
            p.net.micFails = true;
            p.b.answerLast();
            QTRY_VERIFY_WITH_TIMEOUT(!p.b.shown.isEmpty() && p.b.shown.last()->ended(), 10000);
            QCOMPARE(p.b.shown.last()->status(), text);
        }
    }

    void candidatesBeforeTheRemoteDescriptionAreHeld() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        ActiveCall *out = p.a.current();
        // Sends Asha a candidate before Bela has answered, when there is no remote description it
        // could be added to. The second array entry is a plain string and must be skipped without
        // losing the first.
        p.road.svc.pushEvent(p.road.asha, "callice",
                             QJsonObject{{"id", id},
                                         {"c", QJsonArray{QJsonObject{{"candidate", "candidate:early 1 udp 1 127.0.0.1 5 typ host"},
                                                                      {"sdpMid", QJsonValue::Null},
                                                                      {"sdpMLineIndex", 0}},
                                                          "not a map"}}});
        // One of the two entries is held, and the peer has received none so far.
        QTRY_COMPARE_WITH_TIMEOUT(out->heldRemoteCandidates(), qsizetype(1), 5000);
        QVERIFY(p.ma.last()->added.isEmpty());
        p.b.answerLast();
        QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
        QCOMPARE(out->heldRemoteCandidates(), qsizetype(0));
        // Held candidates are handed over ahead of those that come after the answer, so the early
        // one is at index 0. Its null sdpMid arrives as an absent value and not as an empty text.
        QCOMPARE(p.ma.last()->added[0].candidate, QStringLiteral("candidate:early 1 udp 1 127.0.0.1 5 typ host"));
        QVERIFY(!p.ma.last()->added[0].mid);
    }

    void reconnectionThroughARestartOffer() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        p.b.answerLast();
        ActiveCall *out = p.a.current();
        QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(p.b.current() && p.b.current()->phase() == CallPhase::talking, 10000);
        const qint64 connectedAt = *out->connectedAt();
        // Five seconds pass before the break. The clock must read 0:05 afterwards, which shows
        // that the reconnection did not reset the start time.
        p.road.a1->clock.now += 5000;
        p.net.report(CallLink::Disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(out->status(), QStringLiteral("Reconnecting…"), 5000);
        // The caller offers a fresh negotiation; the callee answers on the same path.
        QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(p.b.current()->phase() == CallPhase::talking, 10000);
        const QList<QJsonObject> sdp = p.svcCalls().sdpPosts(id);
        // The first offer and answer travel with placing and answering the call, so these two
        // posts belong to the restart alone.
        QCOMPARE(sdp.size(), 2);
        QCOMPARE(sdp[0].value("kind").toString(), QStringLiteral("offer"));
        QCOMPARE(sdp[1].value("kind").toString(), QStringLiteral("answer"));
        QVERIFY(sdp[0].value("s").toObject().contains("ct"));
        // One entry for each offer the caller made: the first without a restart, the second with
        // one.
        QCOMPARE(p.ma.last()->restarts, QList<bool>({false, true}));
        QVERIFY(p.mb.last()->restarts.isEmpty()); // only the caller offers restarts
        QVERIFY(p.ma.last()->local.contains("a=fmtp:111 minptime=10"));
        QCOMPARE(*out->connectedAt(), connectedAt); // the clock keeps counting
        QCOMPARE(out->clock(), QStringLiteral("0:05"));
        // The give-up was cancelled by the reconnection.
        QTest::qWait(1800);
        QCOMPARE(out->phase(), CallPhase::talking);
    }

    void connectionLostAfterTheGiveUp() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        p.b.answerLast();
        ActiveCall *out = p.a.current();
        QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
        // Refusing new connections makes the restart fail, so the give-up time runs out. It is set
        // after both have connected, or the call would not reach talking at all.
        p.net.refuse = true;
        // Only Asha's side notices: Bela hears of the end from the service.
        p.ma.last()->say(CallLink::Disconnected);
        QTRY_COMPARE_WITH_TIMEOUT(out->status(), QStringLiteral("Reconnecting…"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(out->status(), QStringLiteral("Connection lost"), 10000);
        QVERIFY(out->ended());
        // current() turns null when Bela's call ends, so the polled expression maps null to "gone"
        // instead of reading through it.
        QTRY_COMPARE_WITH_TIMEOUT(p.b.current() ? p.b.current()->status() : QStringLiteral("gone"),
                                  QStringLiteral("gone"), 10000);
        QCOMPARE(p.b.shown.last()->status(), QStringLiteral("Call ended"));
        // The single end comes from Asha, who gave up. Bela was told by the service and posts
        // none.
        QCOMPARE(p.svcCalls().endPosts(id), 1);
        QCOMPARE(p.net.micsOpen, 0);
    }

    void failureBeforeTheFirstConnection() {
        Pair p;
        // The first connection attempt itself fails, so the user gets the text about a better
        // network and not "Connection lost", which is for a call that had connected.
        p.net.failFirst = true;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        ActiveCall *out = p.a.current();
        p.b.answerLast();
        QTRY_VERIFY_WITH_TIMEOUT(out->ended(), 10000);
        QCOMPARE(out->status(), QStringLiteral("The call could not connect. Try again on a better network."));
        // Not remote: the caller posts its end.
        QTRY_VERIFY_WITH_TIMEOUT(p.svcCalls().endPosts(id) >= 1, 5000);
    }

    void muteCameraAndWeakNetwork() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring(true));
        p.b.answerLast();
        ActiveCall *out = p.a.current();
        QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
        DoublePeer *pa = p.ma.last();
        // Taken before the controls are used, to show later that mute and camera switch the tracks
        // locally and start no new negotiation.
        const int sdpBefore = p.svcCalls().sdpPosts(p.lastCallId()).size();
        out->toggleMute();
        QVERIFY(out->muted());
        QVERIFY(!pa->audioOn);
        // Muting must leave the video track running; the two switches are independent.
        QVERIFY(pa->videoOn);
        out->toggleCamera();
        QVERIFY(!out->cameraOn());
        QVERIFY(!pa->videoOn);
        out->toggleMute();
        QVERIFY(pa->audioOn);
        out->switchCamera();
        // Switching to the other camera finishes later, unlike mute and camera off, which are
        // checked at once.
        QTRY_VERIFY_WITH_TIMEOUT(!out->frontCamera(), 2000);
        QCOMPARE(pa->switches, 1);
        // Nothing of this reaches the service.
        QCOMPARE(p.svcCalls().sdpPosts(p.lastCallId()).size(), sdpBefore);
        // 0.6 is above the limit of 0.45 and 0.1 is below it. The statistics are read
        // periodically, so both the warning and its removal have to be awaited.
        p.net.stats.rtt = 0.6;
        QTRY_VERIFY_WITH_TIMEOUT(out->weakNetwork(), 3000);
        p.net.stats.rtt = 0.1;
        QTRY_VERIFY_WITH_TIMEOUT(!out->weakNetwork(), 3000);
    }

    void aliveFindingTheCallEndedEndsIt() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        p.b.answerLast();
        ActiveCall *out = p.a.current();
        QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
        // Bela's device vanishes; her end reaches the service but Asha's live line is down.
        *p.road.a1->hold = true;
        // With the device already on hold, its stream is closed and the test waits until none is
        // open. Only then does Bela hang up, so her end cannot reach Asha as a live event.
        p.road.svc.closeStreams(p.road.asha);
        QTRY_VERIFY_WITH_TIMEOUT(p.road.svc.openStreams(p.road.asha) == 0, 5000);
        p.b.current()->hangUp();
        // Asha finds out from the answer to her next alive check, which reports that the call is
        // over.
        QTRY_COMPARE_WITH_TIMEOUT(out->status(), QStringLiteral("Call ended"), 5000);
        QVERIFY(p.road.svc.requestCount("/api/quel/calls/" + id + "/alive") >= 1);
        // The one end is Bela's; a call found ended is not ended a second time by Asha.
        QCOMPARE(p.svcCalls().endPosts(id), 1);
        *p.road.a1->hold = false;
    }

    void aCallWhoseSideDiedEndsOnTheService() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        p.b.answerLast();
        ActiveCall *out = p.a.current();
        QTRY_VERIFY_WITH_TIMEOUT(out->phase() == CallPhase::talking, 10000);
        // Both the call and its checks must be running before Bela disappears, so at least two
        // alive requests are awaited.
        QTRY_VERIFY_WITH_TIMEOUT(p.road.svc.requestCount("/api/quel/calls/" + id + "/alive") >= 2, 5000);
        // Bela's program dies mid-call: no end, no more alive checks from her.
        delete p.b.calls.data();
        // A minute passes on the service; Asha's device still says it is alive.
        p.road.b1->clock.now += 61000;
        // With Bela's last sign of life more than a minute old, the service closes the call by
        // itself. The count of 0 end requests below confirms that neither client asked for it.
        QTRY_COMPARE_WITH_TIMEOUT(out->status(), QStringLiteral("Call ended"), 10000);
        QCOMPARE(p.svcCalls().call(id)->state, QStringLiteral("ended"));
        QCOMPARE(p.svcCalls().endPosts(id), 0);
        // Bela starts again and Asha calls her: it rings, she is not "on another call".
        Phone again;
        // A new client on Bela's same device and media double stands for the restarted program. It
        // would be refused as busy if the dead call still counted as hers.
        again.attach(p.road.b1.get(), &p.mb, quickTimes());
        p.a.calls->call(p.road.chat, "Bela", p.road.bela, std::nullopt, false);
        QTRY_COMPARE_WITH_TIMEOUT(again.rings.size(), 1, 10000);
        QCOMPARE(p.a.current()->phase(), CallPhase::ringing);
        QVERIFY(!p.a.current()->ended());
    }

    void aCallWhoseSidesAreAliveGoesOn() {
        Pair p;
        QVERIFY(p.start());
        QVERIFY(p.ring());
        const QString id = p.lastCallId();
        p.b.answerLast();
        QTRY_VERIFY_WITH_TIMEOUT(p.a.current() && p.a.current()->phase() == CallPhase::talking, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(p.b.current() && p.b.current()->phase() == CallPhase::talking, 10000);
        // Two minutes in steps shorter than the limit, both sides checking in meanwhile.
        const auto *c = p.svcCalls().call(id);
        // Four steps of 30000 ms make 120000 in all, past the limit as a whole but below it each
        // time. A single jump could end the call before either side had checked in.
        for (int step = 0; step < 4; ++step) {
            p.road.b1->clock.now += 30000;
            const qint64 now = p.road.b1->clock.now;
            // The next step waits until both last-seen times equal the new clock value, so neither
            // side ever falls more than one step behind.
            QTRY_VERIFY_WITH_TIMEOUT(c->callerSeen == now && c->calleeSeen == now, 5000);
        }
        QCOMPARE(p.svcCalls().call(id)->state, QStringLiteral("talking"));
        QCOMPARE(p.a.current()->phase(), CallPhase::talking);
    }
};

// Starts the tests under a QCoreApplication: timers and network events need its event loop, but no
// display is required.
QTEST_GUILESS_MAIN(TestCallSignalling)
#include "test_call_signalling.moc"
