// The call engine against a second WebRTC implementation: headless Chromium with
// its fake camera and microphone, every address on loopback. Asha's device runs
// the engine on webrtcbin; Bela's device runs the same call logic on the browser's
// own peer connections. Both directions (we offer, it offers): what each side
// receives is read from its own statistics, and the figures go to the log.
#include "browser_peer.h"
#include "call_rig.h"
#include "udp_relay.h"

#include "facilities/webrtc/gst_call_media.h"

#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

using namespace quel;
using namespace quel::calltest;

namespace {

QString g_network;

// A network namespace of the test's own (only its loopback) when the system
// allows one; the browser then inherits it. Must run before any thread starts.
QString isolateNetwork() {
    if (unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("the machine's network (no namespace of our own: %1); the browser is held to "
                              "loopback by its flags and our candidates")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq lo{};
    strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = s >= 0 && ioctl(s, SIOCGIFFLAGS, &lo) == 0 && (lo.ifr_flags |= IFF_UP | IFF_RUNNING) &&
                    ioctl(s, SIOCSIFFLAGS, &lo) == 0;
    if (s >= 0) close(s);
    return up ? QStringLiteral("a network namespace of its own (loopback only)")
              : QStringLiteral("a network namespace of its own, but its loopback did not come up");
}

// Asha's devices: a 440 Hz tone and a red picture.
GstCallOptions engineDevices() {
    GstCallOptions o;
    o.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.4 freq=440");
    o.videoSources = {QStringLiteral("videotestsrc is-live=true pattern=solid-color foreground-color=0xffff0000")};
    o.audioSink = QStringLiteral("fakesink sync=true");
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    // A busy machine delays packets by seconds now and then: a path counts as dead
    // only after 5 s without any (else the engine restarts a path that works).
    o.deadAfter = std::chrono::milliseconds(5000);
    return o;
}

// The call's own timing, as a real device runs it (a restart waits 1.5 s and the
// next one 8 s more: a browser takes a moment to move to a new path), but no give-up
// on a loaded machine.
CallTimes realTimes() {
    CallTimes t;
    t.giveUp = std::chrono::minutes(2);
    return t;
}

QJsonObject part(const QJsonObject &stats, const char *key) {
    return stats.value(QLatin1String(key)).toObject();
}

QString mime(const QJsonObject &rtp) {
    return rtp.value(QStringLiteral("codec")).toObject().value(QStringLiteral("mime")).toString();
}

double num(const QJsonObject &o, const char *key) {
    return o.value(QLatin1String(key)).toDouble();
}

QString fingerprint(const QString &sdp) {
    static const QRegularExpression re(QStringLiteral("a=fingerprint:\\S+ (\\S+)"));
    return re.match(sdp).captured(1);
}

// The Opus format line of a description, whatever its payload type.
QString opusFormat(const QString &sdp) {
    static const QRegularExpression map(QStringLiteral("a=rtpmap:(\\d+) opus/48000/2"), QRegularExpression::CaseInsensitiveOption);
    const QString pt = map.match(sdp).captured(1);
    if (pt.isEmpty()) return {};
    const QRegularExpression fmtp(QStringLiteral("a=fmtp:") + pt + QStringLiteral(" ([^\\r\\n]*)"));
    return fmtp.match(sdp).captured(1);
}

bool darkCentre(const QImage &img) {
    if (img.isNull()) return false;
    const QColor c = img.pixelColor(img.width() / 2, img.height() / 2);
    return c.red() < 40 && c.green() < 40 && c.blue() < 40;
}

// The browser's fake microphone beeps at about -44 dB twice a second over a floor
// near -88 dB; muted, what arrives is digital silence.
constexpr double kSound = -65, kSilence = -95;

const QString kTwccUri = QStringLiteral("http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01");

// The loudest the engine heard the browser over a stretch.
double loudestOver(GstCallPeer *p, int ms) {
    double top = -1000;
    eventually([&] {
        top = std::max(top, p->remoteAudioDb());
        return false;
    }, ms);
    return top;
}

} // namespace

// Where each side of the call stands, for a failure's message.
QByteArray where(Duo &duo) {
    QByteArray out;
    for (Phone *p : {&duo.a, &duo.b}) {
        ActiveCall *c = p->current() ? p->current() : (p->shown.isEmpty() ? nullptr : p->shown.last().data());
        out += (p == &duo.a ? "engine: " : "; browser: ");
        out += c ? QByteArray::number(int(c->phase())) + " \"" + c->status().toUtf8() + "\"" : QByteArray("no call");
    }
    if (duo.b.current())
        if (auto *web = dynamic_cast<BrowserPeer *>(duo.b.current()->peer()))
            out += "\nbrowser sees: " + QJsonDocument(web->browserStats()).toJson(QJsonDocument::Compact).left(6000);
    return out;
}

bool talking(Duo &duo) {
    return duo.a.current() && duo.a.current()->phase() == CallPhase::talking && duo.b.current() &&
           duo.b.current()->phase() == CallPhase::talking;
}

class TestCallBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<PageServer> server;
    std::unique_ptr<Browser> browser;

    struct Sides {
        GstCallPeer *engine = nullptr;
        BrowserPeer *web = nullptr;
        ActiveCall *ours = nullptr;
        ActiveCall *theirs = nullptr;
    };

    // Waits for the browser's own statistics to show our Opus and VP8 arriving
    // whole; returns the last reading.
    // With a reading to start from, only what arrived since counts (a stream
    // with another source starts from nothing).
    QJsonObject browserReceives(BrowserPeer *web, const char *label, const QJsonObject &since = {}) {
        QJsonObject s;
        const auto base = [&](const char *kind, const char *key, const QJsonObject &now) {
            const QJsonObject was = part(since, kind);
            return was.value(QStringLiteral("ssrc")) == now.value(QStringLiteral("ssrc")) ? num(was, key) : 0.0;
        };
        const bool ok = eventually([&] {
            s = web->browserStats();
            const QJsonObject a = part(s, "inAudio"), v = part(s, "inVideo");
            const double packetsAbove = base("inAudio", "packets", a), framesAbove = base("inVideo", "frames", v);
            return mime(a).compare(QStringLiteral("audio/opus"), Qt::CaseInsensitive) == 0 &&
                   num(a, "packets") > packetsAbove + 50 && num(a, "energy") > 0 &&
                   mime(v).compare(QStringLiteral("video/VP8"), Qt::CaseInsensitive) == 0 &&
                   num(v, "frames") > framesAbove + 20 && num(v, "width") == 960 && num(v, "height") == 540;
        }, 30000);
        const QJsonObject a = part(s, "inAudio"), v = part(s, "inVideo");
        qInfo("%s: browser receives %s, %.0f packets, audio energy %.3f, level %.3f; %s, %.0f packets, %.0f frames "
              "decoded at %.0fx%.0f",
              label, qPrintable(mime(a)), num(a, "packets"), num(a, "energy"), num(a, "level"), qPrintable(mime(v)),
              num(v, "packets"), num(v, "frames"), num(v, "width"), num(v, "height"));
        if (!ok) qWarning("browser statistics: %s", QJsonDocument(s).toJson(QJsonDocument::Compact).left(3000).constData());
        return ok ? s : QJsonObject();
    }

    // Everything both directions check once the call talks.
    // With `fullSize`, it waits for the browser's video to reach 960x540 (the
    // browser grows its picture in steps, over 15 to 25 s); otherwise for its
    // bandwidth estimate to double from where it starts (300 kbit/s), which
    // without our feedback it never does.
    void checkCall(Sides c, const QElapsedTimer &sinceTalking, const char *direction, bool fullSize) {
        // What the browser receives of ours: Opus and VP8 at 960x540, with the Opus rewrite.
        const QJsonObject first = browserReceives(c.web, direction);
        if (qEnvironmentVariableIsSet("QUELMO_BROWSER_TRACE"))
            qInfo("%s: the browser's descriptions:\nremote:\n%s\nlocal:\n%s", direction,
                  qPrintable(first.value(QStringLiteral("remoteSdp")).toString()),
                  qPrintable(first.value(QStringLiteral("localSdp")).toString()));
        QVERIFY2(!first.isEmpty(), "the browser did not receive Opus and VP8 at 960x540");
        const QString fmtp = opusFormat(first.value(QStringLiteral("remoteSdp")).toString());
        qInfo("%s: Opus format line the browser got: %s", direction, qPrintable(fmtp));
        for (const char *p : {"minptime=10", "useinbandfec=1", "usedtx=0", "stereo=0", "sprop-stereo=0",
                              "maxplaybackrate=48000", "maxaveragebitrate=40000"})
            QVERIFY2(fmtp.split(QLatin1Char(';')).contains(QLatin1String(p)), p);

        // What we receive of the browser's: its sound (the fake microphone beeps
        // twice a second) and its pictures.
        QVERIFY(eventually([&] { return c.engine->remoteFrames() > 10; }, 20000));
        const double heard = loudestOver(c.engine, 1500);
        qInfo("%s: loudest of the browser's sound we hear: %.1f dB; %d of its frames so far", direction, heard,
              c.engine->remoteFrames());
        QVERIFY(heard > kSound);

        // Mute on our side: the browser hears nothing, then hears us again.
        c.ours->toggleMute();
        QJsonObject before = part(c.web->browserStats(), "inAudio");
        QVERIFY(eventually([&] {
            const QJsonObject now = part(c.web->browserStats(), "inAudio");
            const bool silent = num(now, "energy") - num(before, "energy") < 1e-6 && num(now, "level") < 0.001 &&
                                num(now, "packets") > num(before, "packets");
            before = now;
            return silent;
        }, 20000));
        qInfo("%s: muted: the browser's audio level %.4f, its energy stays at %.4f while packets arrive", direction,
              num(before, "level"), num(before, "energy"));
        c.ours->toggleMute();
        QVERIFY(eventually([&] { return num(part(c.web->browserStats(), "inAudio"), "energy") > num(before, "energy") + 0.01; }, 20000));

        // Camera off on our side: the browser decodes black pictures, then ours again.
        c.ours->toggleCamera();
        double dark = 255;
        QJsonObject offReading;
        QVERIFY(eventually([&] {
            offReading = c.web->browserStats();
            dark = offReading.value(QStringLiteral("brightness")).toDouble();
            return dark >= 0 && dark < 25;
        }, 20000));
        const QJsonObject later = browserReceives(c.web, direction, offReading);
        const double decoded = num(part(later, "inVideo"), "frames") - num(part(offReading, "inVideo"), "frames");
        qInfo("%s: camera off: the browser shows brightness %.1f, and decoded %.0f more frames", direction, dark, decoded);
        QVERIFY(decoded > 0);
        QVERIFY(later.value(QStringLiteral("brightness")).toDouble() < 25);
        c.ours->toggleCamera();
        double bright = 0;
        QVERIFY(eventually([&] { return (bright = c.web->browserStats().value(QStringLiteral("brightness")).toDouble()) > 60; }, 20000));
        qInfo("%s: camera on again: brightness %.1f", direction, bright);

        // The browser mutes and turns its camera off: silence and black here.
        c.theirs->toggleMute();
        double quiet = 0;
        QVERIFY(eventually([&] { return (quiet = loudestOver(c.engine, 1200)) < kSilence; }, 20000));
        qInfo("%s: the browser muted: the loudest we hear is %.1f dB", direction, quiet);
        c.theirs->toggleMute();
        QVERIFY(eventually([&] { return loudestOver(c.engine, 1200) > kSound; }, 20000));
        c.theirs->toggleCamera();
        QVERIFY(eventually([&] { return darkCentre(c.engine->lastRemoteFrame()); }, 20000));
        const int darkFrames = c.engine->remoteFrames();
        QVERIFY(eventually([&] { return c.engine->remoteFrames() > darkFrames + 1; }, 20000));
        QVERIFY(darkCentre(c.engine->lastRemoteFrame()));
        qInfo("%s: the browser's camera off: we show black, %d frames arrived meanwhile", direction,
              c.engine->remoteFrames() - darkFrames);
        c.theirs->toggleCamera();
        QVERIFY(eventually([&] { return !darkCentre(c.engine->lastRemoteFrame()); }, 20000));

        // Its bandwidth estimate grows on our transport-wide congestion feedback, and
        // its picture with it, to 960x540.
        QVERIFY2(first.value(QStringLiteral("remoteSdp")).toString().contains(QStringLiteral(" ") + kTwccUri),
                 "our description has no transport-wide congestion control");
        QJsonObject s;
        const bool grown = eventually([&] {
            s = c.web->browserStats();
            return fullSize ? c.engine->lastRemoteFrame().size() == QSize(960, 540)
                            : s.value(QStringLiteral("outBitrate")).toDouble() >= 600000;
        }, 30000);
        const QJsonObject out = part(s, "outVideo");
        qInfo("%s: %lld ms after the call started talking the browser's bandwidth estimate is %.0f bit/s; it sends "
              "%.0fx%.0f (limited by \"%s\") and we receive %dx%d",
              direction, sinceTalking.elapsed(), s.value(QStringLiteral("outBitrate")).toDouble(), num(out, "width"),
              num(out, "height"), qPrintable(out.value(QStringLiteral("limitation")).toString()),
              c.engine->lastRemoteFrame().width(), c.engine->lastRemoteFrame().height());
        QVERIFY2(grown, fullSize ? "the browser's video never reached 960x540" : "the browser's bandwidth estimate starved");
    }

    // The caller negotiates afresh mid-call (after a broken path, through the
    // relay, or at once); both sides talk again and media flow on the browser's
    // same connection.
    void freshNegotiation(Sides c, Duo &duo, ActiveCall *caller, UdpRelay *relay, const char *direction) {
        const QStringList seenBefore = c.web->remoteSdps;
        const int framesBefore = c.engine->remoteFrames();
        QElapsedTimer t;
        t.start();
        if (relay) {
            relay->cut();
            QVERIFY(eventually([&] { return caller->status() == QStringLiteral("Reconnecting…"); }, 20000));
            qInfo("%s: the path broke; the engine noticed after %lld ms", direction, t.elapsed());
        } else {
            caller->connection(CallLink::Disconnected);
            QCOMPARE(caller->status(), QStringLiteral("Reconnecting…"));
        }
        QVERIFY(eventually([&] { return c.engine->builds() >= 2; }, 20000));
        QVERIFY2(eventually([&] { return talking(duo); }, 30000), where(duo).constData());
        QCOMPARE(duo.b.current()->peer(), static_cast<CallPeer *>(c.web));
        QVERIFY(c.web->remoteSdps.size() > seenBefore.size());
        const QString oldPrint = fingerprint(seenBefore.last()), newPrint = fingerprint(c.web->remoteSdps.last());
        qInfo("%s: fresh negotiation: talking again after %lld ms; our fingerprint %s… became %s…", direction,
              t.elapsed(), qPrintable(oldPrint.left(11)), qPrintable(newPrint.left(11)));
        QVERIFY(!newPrint.isEmpty());
        QVERIFY(newPrint != oldPrint);
        const QJsonObject after = browserReceives(c.web, direction, c.web->browserStats());
        QVERIFY2(!after.isEmpty(), "no media reached the browser after the fresh negotiation");
        QVERIFY(eventually([&] { return c.engine->remoteFrames() > framesBefore + 20; }, 30000));
        double heard = -1000;
        QVERIFY(eventually([&] { return (heard = loudestOver(c.engine, 1200)) > kSound; }, 20000));
        qInfo("%s: after the fresh negotiation we hear %.1f dB and got %d frames more", direction, heard,
              c.engine->remoteFrames() - framesBefore);
    }

private slots:
    void initTestCase() {
        qInfo("network: %s", qPrintable(g_network));
        if (Browser::program().isEmpty()) {
            if (qEnvironmentVariableIsSet("QUELMO_NEED_CHROMIUM")) QFAIL("chromium is not installed");
            QSKIP("chromium is not installed: the browser interop test did NOT run (script/setup installs it)");
        }
        GstCallMedia probe;
        probe.start();
        QFile page(QStringLiteral(QUEL_TEST_DATA "/browser_peer.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        server = std::make_unique<PageServer>(page.readAll());
        browser = std::make_unique<Browser>();
        QString why;
        QVERIFY2(browser->start(server->url(), &why), qPrintable(why));
    }

    void cleanupTestCase() {
        if (browser) browser->stop();
    }

    void weOfferTheBrowserAnswers() {
        QElapsedTimer t;
        t.start();
        GstCallMedia engine(engineDevices());
        BrowserMedia web(browser.get());
        Duo duo(&engine, &web, nullptr, realTimes());
        // Every path between the two goes through a relay of ours, which can break.
        UdpRelay relay;
        duo.road.svc.calls().iceFilter = [&relay](const QString &, const QJsonArray &list) { return relay.rewrite(list); };
        QVERIFY(duo.start());
        QVERIFY(duo.ring(true));
        duo.b.answerLast();
        QVERIFY2(eventually([&] { return talking(duo); }, 30000), where(duo).constData());
        qInfo("we offer: talking after %lld ms", t.elapsed());
        QElapsedTimer sinceTalking;
        sinceTalking.start();
        Sides c{dynamic_cast<GstCallPeer *>(duo.a.current()->peer()), dynamic_cast<BrowserPeer *>(duo.b.current()->peer()),
                duo.a.current(), duo.b.current()};
        QVERIFY(c.engine && c.web);
        QVERIFY(relay.forwarded > 0); // the media really take the relay
        checkCall(c, sinceTalking, "we offer", true);
        if (QTest::currentTestFailed()) return;
        freshNegotiation(c, duo, duo.a.current(), &relay, "we offer");
        if (QTest::currentTestFailed()) return;
        duo.a.current()->hangUp();
        QVERIFY(eventually([&] { return !duo.b.current(); }, 20000));
        QVERIFY(eventually([] { return GstCallMedia::livePipelines() == 0; }, 5000));
        qInfo("we offer: done in %lld ms", t.elapsed());
    }

    void theBrowserOffersWeAnswer() {
        QElapsedTimer t;
        t.start();
        GstCallMedia engine(engineDevices());
        BrowserMedia web(browser.get());
        Duo duo(&engine, &web, nullptr, realTimes());
        QVERIFY(duo.start());
        duo.b.calls->call(duo.road.chat, QStringLiteral("Asha"), duo.road.asha, std::nullopt, true);
        QVERIFY(eventually([&] { return !duo.a.rings.isEmpty(); }, 20000));
        duo.a.answerLast();
        QVERIFY2(eventually([&] { return talking(duo); }, 30000), where(duo).constData());
        qInfo("it offers: talking after %lld ms", t.elapsed());
        QElapsedTimer sinceTalking;
        sinceTalking.start();
        Sides c{dynamic_cast<GstCallPeer *>(duo.a.current()->peer()), dynamic_cast<BrowserPeer *>(duo.b.current()->peer()),
                duo.a.current(), duo.b.current()};
        QVERIFY(c.engine && c.web);
        checkCall(c, sinceTalking, "it offers", false);
        if (QTest::currentTestFailed()) return;
        // The browser's call logic offers afresh; its connection restarts ICE.
        freshNegotiation(c, duo, duo.b.current(), nullptr, "it offers");
        if (QTest::currentTestFailed()) return;
        duo.b.current()->hangUp();
        QVERIFY(eventually([&] { return !duo.a.current(); }, 20000));
        QVERIFY(eventually([] { return GstCallMedia::livePipelines() == 0; }, 5000));
        qInfo("it offers: done in %lld ms", t.elapsed());
    }
};

int main(int argc, char **argv) {
    g_network = isolateNetwork();
    QCoreApplication app(argc, argv);
    TestCallBrowser t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_call_browser.moc"
