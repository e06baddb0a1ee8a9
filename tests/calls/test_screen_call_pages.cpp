// The ring page and the call page in two application windows, Asha's and Bela's,
// during real calls through the local service: webrtcbin on 127.0.0.1 with colour
// bars and test tones as the devices (or the deterministic media double where a
// test needs a failed camera or a weak link).
#include "call_rig.h"
#include "double_media.h"

#include "calls/call.h"
#include "calls/call_pages.h"
#include "facilities/gst_audio.h"
#include "facilities/webrtc/gst_call_media.h"
#include "shell/main.h"
#include "ui/navigator.h"
#include "ui/screen_support.h"

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickView>
#include <QTest>

using namespace quel;
using namespace quel::calltest;
using namespace quel::screens;

namespace {

GstCallOptions device(const QString &tone, const QStringList &videos) {
    GstCallOptions o;
    o.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.4 freq=") + tone;
    for (const QString &v : videos) o.videoSources << QStringLiteral("videotestsrc is-live=true ") + v;
    o.audioSink = QStringLiteral("fakesink sync=true");
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    return o;
}

// Asha's cameras: colour bars, then plain blue. Bela's: plain green.
const QString kBars = QStringLiteral("pattern=smpte");
const QString kBlue = QStringLiteral("pattern=solid-color foreground-color=0xff0000ff");
const QString kGreen = QStringLiteral("pattern=solid-color foreground-color=0xff00ff00");

// One device's application window with its own root navigator and call manager.
struct Screen {
    Navigator nav;
    std::unique_ptr<QQuickView> view;
    QPointer<Calls> calls;
    road::Gadget *g = nullptr;

    bool open(road::Gadget *gadget, CallMedia *media) {
        g = gadget;
        view = std::make_unique<QQuickView>();
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->setInitialProperties({{QStringLiteral("store"), QVariant::fromValue<QObject *>(g->store.get())},
                                    {QStringLiteral("navigator"), QVariant::fromValue<QObject *>(&nav)}});
        view->setSource(QUrl(QStringLiteral("qrc:/quel/qml/QuelApp.qml")));
        if (!view->rootObject()) return false;
        view->resize(480, 800);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get())) return false;
        calls = new Calls(g->store.get(), &nav, media);
        calls->times = quickTimes();
        calls->hook();
        return true;
    }
    QQuickItem *root() const { return view->rootObject(); }
    QQuickItem *stack() const { return root()->findChild<QQuickItem *>(QStringLiteral("rootStack")); }
    int depth() const { return nav.depth(); }
    QQuickItem *top() const { return qvariant_cast<QQuickItem *>(stack()->property("currentItem")); }
    QQuickItem *on(const QString &name) const { return shown(top(), name); }
    QString text(const QString &name) const { return textOf(on(name)); }
    // The top page, once the stack has finished moving.
    QQuickItem *page(const QString &name, int ms = 20000) const {
        road::eventually([&] { return top() && top()->objectName() == name && !stack()->property("busy").toBool(); },
                         ms);
        return top() && top()->objectName() == name ? top() : nullptr;
    }
    template <typename T> T *state() const { return top() ? top()->findChild<T *>() : nullptr; }
    bool idle() const {
        return road::eventually([&] { return !stack()->property("busy").toBool(); }, 10000);
    }
    bool shot(const QString &name) const {
        idle();
        return screenshot(view.get(), name);
    }
    void close() {
        view.reset();
        delete calls;
    }
};

// Records what the ring asks of the speaker.
class ListeningPlayer final : public AudioPlayer {
public:
    static inline QStringList played;
    static inline int stops = 0;
    QCoro::Task<bool> play(QString path) override {
        played << path;
        co_return true;
    }
    void pause() override {}
    void resume() override {}
    void stop() override { ++stops; }
};

// The picture on the screen matches the frame the renderer holds at the same place
// (the frame covers the page, centred, scaled to fill).
bool screenShowsFrame(const QImage &screen, const QImage &frame, QPoint at) {
    if (screen.isNull() || frame.isNull()) return false;
    const double s = std::max(double(screen.width()) / frame.width(), double(screen.height()) / frame.height());
    const QPoint src(int((at.x() - screen.width() / 2.0) / s + frame.width() / 2.0),
                     int((at.y() - screen.height() / 2.0) / s + frame.height() / 2.0));
    const QColor a = screen.pixelColor(at), b = frame.pixelColor(src);
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

bool near(const QColor &c, int r, int g, int b) {
    return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60;
}

} // namespace

class TestScreenCallPages : public QObject {
    Q_OBJECT

    std::unique_ptr<road::Road> road_;
    Screen a_, b_;
    // The media outlive the windows and the call managers.
    testing::DoubleNet net_;
    std::unique_ptr<CallMedia> ma_, mb_, mc_;

    bool startLive(const GstCallOptions &a, const GstCallOptions &b) {
        ma_ = std::make_unique<GstCallMedia>(a);
        mb_ = std::make_unique<GstCallMedia>(b);
        return start(ma_.get(), mb_.get());
    }
    bool startDouble() {
        ma_ = std::make_unique<testing::DoubleMedia>(&net_);
        mb_ = std::make_unique<testing::DoubleMedia>(&net_);
        mc_ = std::make_unique<testing::DoubleMedia>(&net_);
        return start(ma_.get(), mb_.get());
    }
    bool start(CallMedia *ma, CallMedia *mb) {
        road_ = std::make_unique<road::Road>();
        road_->svc.calls().now = [this] { return road_ && road_->b1 ? road_->b1->clock.now : 0; };
        if (!road_->startAll()) return false;
        return a_.open(road_->a1.get(), ma) && b_.open(road_->b1.get(), mb);
    }
    QString lastId() const { return road_->svc.calls().ids().value(road_->svc.calls().ids().size() - 1); }
    bool ringBela(bool video) {
        a_.calls->call(road_->chat, QStringLiteral("bela"), road_->bela, std::nullopt, video);
        return b_.page(QStringLiteral("ringScreen")) != nullptr;
    }

private slots:
    void initTestCase() {
        registerQmlTypes();
        registerCallTypes();
        RingScreenState::makePlayer = [] { return std::unique_ptr<AudioPlayer>(new ListeningPlayer); };
    }
    void init() {
        ListeningPlayer::played.clear();
        ListeningPlayer::stops = 0;
        RingScreenState::timeout = std::chrono::milliseconds(45000);
    }
    void cleanup() {
        a_.close();
        b_.close();
        road_.reset();
        QTRY_COMPARE_WITH_TIMEOUT(GstCallMedia::livePipelines(), 0, 10000);
        ma_.reset();
        mb_.reset();
        mc_.reset();
        net_ = testing::DoubleNet{};
    }

    // A video call from ringing to its end, with both pages in every phase.
    void aVideoCallFromRingToEnd() {
        QVERIFY(startLive(device("440", {kBars, kBlue}), device("660", {kGreen})));

        // Asha calls: her call page, "Calling…" until Bela's computer rings.
        a_.calls->call(road_->chat, QStringLiteral("bela"), road_->bela, std::nullopt, true);
        QCOMPARE(a_.calls->current()->status(), QStringLiteral("Calling…"));
        QVERIFY(a_.page(QStringLiteral("callScreen")));
        if (a_.calls->current()->status() == QStringLiteral("Calling…")) {
            QCOMPARE(a_.text(QStringLiteral("callStatus")), QStringLiteral("Calling…"));
            QVERIFY(a_.shot(QStringLiteral("call_page_calling")));
        }
        QCOMPARE(a_.text(QStringLiteral("callName")), QStringLiteral("Bela"));
        QCOMPARE(a_.text(QStringLiteral("callKind")), QStringLiteral("Video call"));
        QVERIFY(a_.on(QStringLiteral("callEncrypted")));
        QVERIFY(a_.on(QStringLiteral("callAvatar")));
        QVERIFY(!a_.on(QStringLiteral("callPip")));
        // Before the other side's picture, her own camera covers the page.
        QTRY_VERIFY_WITH_TIMEOUT(a_.on(QStringLiteral("callLocalBackground")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<CallVideo *>(a_.on(QStringLiteral("callLocalBackground")))->frames() > 2,
                                 15000);

        // Bela's computer rings.
        QVERIFY(b_.page(QStringLiteral("ringScreen")));
        QPointer<RingScreenState> ring = b_.state<RingScreenState>();
        QVERIFY(ring);
        QCOMPARE(b_.text(QStringLiteral("ringName")), QStringLiteral("Asha"));
        QCOMPARE(b_.text(QStringLiteral("ringKind")), QStringLiteral("Quelmo video call"));
        QVERIFY(b_.on(QStringLiteral("ringIcon")));
        QVERIFY(b_.on(QStringLiteral("ringDecline")));
        QCOMPARE(ListeningPlayer::played, QStringList{ringFile()});
        QVERIFY(b_.shot(QStringLiteral("ring_page_video")));
        const QString id = lastId();
        QCOMPARE(b_.calls->ringingId(), std::optional<QString>(id));

        // The other side rang: Asha reads "Ringing…".
        QTRY_COMPARE_WITH_TIMEOUT(a_.text(QStringLiteral("callStatus")), QStringLiteral("Ringing…"), 15000);
        QVERIFY(a_.shot(QStringLiteral("call_page_ringing")));

        // Bela answers: the ring goes, her call page comes.
        click(b_.view.get(), b_.on(QStringLiteral("ringAnswerDisc")));
        QVERIFY(ring.isNull() || ring->closed());
        QVERIFY(ListeningPlayer::stops >= 1);
        QVERIFY(!b_.calls->ringingId());
        QVERIFY(b_.calls->handled(id));
        QVERIFY(b_.page(QStringLiteral("callScreen")));
        QCOMPARE(b_.depth(), 2); // the ring page is gone, not under the call page
        if (b_.calls->current()->phase() == CallPhase::connecting) {
            QCOMPARE(b_.text(QStringLiteral("callStatus")), QStringLiteral("Connecting…"));
            QVERIFY(b_.shot(QStringLiteral("call_page_connecting")));
        }

        // Talking: the other side's picture covers the page, the own camera sits top right.
        QTRY_VERIFY_WITH_TIMEOUT(b_.on(QStringLiteral("callRemoteVideo")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(a_.on(QStringLiteral("callRemoteVideo")), 30000);
        auto *remote = qobject_cast<CallVideo *>(b_.on(QStringLiteral("callRemoteVideo")));
        QVERIFY(remote);
        QTRY_VERIFY_WITH_TIMEOUT(remote->frames() > 5, 15000);
        QVERIFY(!b_.on(QStringLiteral("callAvatar")));
        QVERIFY(!b_.on(QStringLiteral("callKind")));
        QVERIFY(!b_.on(QStringLiteral("callWeakNetwork")));
        QTRY_VERIFY_WITH_TIMEOUT(b_.text(QStringLiteral("callStatus")).startsWith(QStringLiteral("0:")), 10000);
        auto *pip = qobject_cast<CallVideo *>(b_.on(QStringLiteral("callPip")));
        QVERIFY(pip);
        QVERIFY(pip->mirrored());
        QTRY_VERIFY_WITH_TIMEOUT(pip->frames() > 2, 10000);
        // What the screen shows is Asha's colour bars, where the page has no writing.
        ActiveCall *bc = b_.calls->current();
        QTRY_VERIFY_WITH_TIMEOUT(
            screenShowsFrame(b_.view->grabWindow(), bc->remoteView()->image(), QPoint(60, 420)) &&
                screenShowsFrame(b_.view->grabWindow(), bc->remoteView()->image(), QPoint(240, 420)) &&
                screenShowsFrame(b_.view->grabWindow(), bc->remoteView()->image(), QPoint(400, 560)),
            10000);
        // Her own green camera fills the picture-in-picture 16 from the right, 90 from the top.
        QVERIFY(near(b_.view->grabWindow().pixelColor(480 - 16 - 54, 90 + 78), 0, 255, 0));
        QVERIFY(b_.shot(QStringLiteral("call_page_talking_video")));
        QVERIFY(a_.shot(QStringLiteral("call_page_talking_video_caller")));

        // Back is refused while the call runs.
        QTest::keyClick(b_.view.get(), Qt::Key_Escape);
        QVERIFY(!b_.nav.back());
        QCOMPARE(b_.depth(), 2);

        // Dragging the picture-in-picture: it stops 8 from the right and 40 from the top.
        {
            const QPoint from = centreOf(pip);
            QTest::mousePress(b_.view.get(), Qt::LeftButton, Qt::NoModifier, from);
            for (int i = 1; i <= 10; ++i)
                QTest::mouseMove(b_.view.get(), from + QPoint(6 * i, -10 * i));
            QTest::mouseRelease(b_.view.get(), Qt::LeftButton, Qt::NoModifier, from + QPoint(60, -100));
            auto *st = b_.state<CallScreenState>();
            QCOMPARE(st->pipRight(), 8.0);
            QCOMPARE(st->pipTop(), 40.0);
            QCOMPARE(pip->x(), 480.0 - 8 - 108);
            QVERIFY(bc->frontCamera()); // a drag is not a tap
        }

        // A tap on Asha's preview switches her camera: Bela now sees blue.
        ActiveCall *ac = a_.calls->current();
        click(a_.view.get(), a_.on(QStringLiteral("callPip")));
        QTRY_VERIFY_WITH_TIMEOUT(!ac->frontCamera(), 10000);
        QVERIFY(!qobject_cast<CallVideo *>(a_.on(QStringLiteral("callPip")))->mirrored());
        QTRY_VERIFY_WITH_TIMEOUT(near(b_.view->grabWindow().pixelColor(240, 420), 0, 0, 255), 15000);

        // Mute and camera off, highlighted.
        click(b_.view.get(), b_.on(QStringLiteral("callMuteDisc")));
        QVERIFY(bc->muted());
        QCOMPARE(b_.on(QStringLiteral("callMuteDisc"))->property("color").value<QColor>(), QColor("#f2f5f7"));
        click(a_.view.get(), a_.on(QStringLiteral("callCameraDisc")));
        QVERIFY(!ac->cameraOn());
        QVERIFY(!a_.on(QStringLiteral("callPip")));
        QVERIFY(a_.on(QStringLiteral("callRemoteVideo")));
        QVERIFY(a_.shot(QStringLiteral("call_page_camera_off")));
        QVERIFY(b_.shot(QStringLiteral("call_page_muted")));

        // Asha ends: both pages show the end, then close 1400 ms later and let go of the views.
        // Started before the click: the page's own wait starts while the click is handled.
        QElapsedTimer sinceEnd;
        sinceEnd.start();
        click(a_.view.get(), a_.on(QStringLiteral("callEndDisc")));
        QCOMPARE(a_.text(QStringLiteral("callStatus")), QStringLiteral("Call ended"));
        QVERIFY(!a_.on(QStringLiteral("callEnd")));
        QVERIFY(a_.on(QStringLiteral("callGradient")));
        QVERIFY(a_.shot(QStringLiteral("call_page_ended")));
        QTRY_COMPARE_WITH_TIMEOUT(b_.text(QStringLiteral("callStatus")), QStringLiteral("Call ended"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(a_.depth(), 1, 10000);
        QVERIFY2(sinceEnd.elapsed() >= 1400, qPrintable(QString::number(sinceEnd.elapsed())));
        // The closed page lets go of the renderers.
        QTRY_VERIFY_WITH_TIMEOUT(!ac->renderersReady(), 5000);
        QVERIFY(!ac->remoteView()->initialised() && !ac->remoteView()->hasFrame());
        QVERIFY(!ac->localView()->initialised());
        // Bela leaves hers by back navigation before it closes itself: the call has ended.
        if (b_.depth() == 2) QVERIFY(b_.nav.back());
        QTRY_COMPARE_WITH_TIMEOUT(b_.depth(), 1, 10000);
    }

    void aVoiceCallShowsNoCameraAndNoVideo() {
        QVERIFY(startLive(device("440", {kBars}), device("660", {kGreen})));
        QVERIFY(ringBela(false));
        QCOMPARE(b_.text(QStringLiteral("ringKind")), QStringLiteral("Quelmo voice call"));
        QVERIFY(b_.shot(QStringLiteral("ring_page_voice")));
        click(b_.view.get(), b_.on(QStringLiteral("ringAnswerDisc")));
        QVERIFY(b_.page(QStringLiteral("callScreen")));
        QTRY_VERIFY_WITH_TIMEOUT(b_.text(QStringLiteral("callStatus")).startsWith(QStringLiteral("0:")), 30000);
        QVERIFY(b_.on(QStringLiteral("callGradient")));
        QVERIFY(b_.on(QStringLiteral("callAvatar")));
        QVERIFY(!b_.on(QStringLiteral("callCamera")));
        QVERIFY(!b_.on(QStringLiteral("callShade")));
        QVERIFY(b_.on(QStringLiteral("callMute")));
        QVERIFY(b_.shot(QStringLiteral("call_page_talking_voice")));
        click(b_.view.get(), b_.on(QStringLiteral("callEndDisc")));
        QTRY_COMPARE_WITH_TIMEOUT(a_.text(QStringLiteral("callStatus")), QStringLiteral("Call ended"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(a_.depth(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(b_.depth(), 1, 10000);
    }

    // How a ring page closes: Decline, the call going away, or its time limit.
    void ringPageCloses_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("decline") << "decline";
        QTest::newRow("went away") << "went away";
        QTest::newRow("time limit") << "time limit";
    }
    void ringPageCloses() {
        QFETCH(QString, how);
        QVERIFY(startDouble());
        testing::DoubleNet &net = net_;
        // Long enough that a loaded machine still sees the page before it closes.
        if (how == "time limit") RingScreenState::timeout = std::chrono::milliseconds(3000);
        QVERIFY(ringBela(true));
        const QString id = lastId();
        QPointer<RingScreenState> ring = b_.state<RingScreenState>();
        QVERIFY(ring);
        if (how == "decline") {
            click(b_.view.get(), b_.on(QStringLiteral("ringDeclineDisc")));
            QCOMPARE(b_.depth(), 1);
            QVERIFY(b_.calls->handled(id));
            QTRY_COMPARE_WITH_TIMEOUT(a_.text(QStringLiteral("callStatus")), QStringLiteral("Declined"), 15000);
            QCOMPARE(road_->svc.calls().endPosts(id), 1);
            // A later ring of that id rings nothing.
            b_.calls->fromServer(QStringLiteral("call"),
                                 QJsonObject{{"id", id}, {"state", "ringing"}, {"chat", road_->chat}, {"from", road_->asha}});
            QTest::qWait(50);
            QCOMPARE(b_.depth(), 1);
        } else if (how == "went away") {
            a_.calls->current()->hangUp();
            QTRY_COMPARE_WITH_TIMEOUT(b_.depth(), 1, 15000);
            QVERIFY(!b_.calls->handled(id));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(b_.depth(), 1, 10000);
            QCOMPARE(road_->svc.calls().endPosts(id), 0);
            QVERIFY(!b_.calls->handled(id));
        }
        QVERIFY(!b_.calls->ringingId());
        QVERIFY(ListeningPlayer::stops >= 1);
        QVERIFY(!b_.calls->current());
    }

    // A second ring while one shows: each page closes itself and no other.
    void twoRingsCloseTheirOwnPages() {
        QVERIFY(startDouble());
        const QString cara = road_->svc.addUser("cara@example.com", "Cara", "9876511111");
        const QString chat2 = road_->svc.addChat({cara, road_->bela});
        road::Gadget cg(road_->svc, road_->ca, cara);
        QVERIFY(cg.start());
        // Cara's manager belongs to her store.
        auto *cc = new Calls(cg.store.get(), nullptr, mc_.get());
        cc->times = quickTimes();
        cc->hook();

        QVERIFY(ringBela(true));
        const QString first = lastId();
        QQuickItem *firstPage = b_.top();
        cc->call(chat2, QStringLiteral("Bela"), road_->bela, std::nullopt, false);
        QTRY_VERIFY_WITH_TIMEOUT(b_.depth() == 3 && b_.top() != firstPage, 15000);
        QVERIFY(b_.idle());
        QCOMPARE(b_.text(QStringLiteral("ringName")), QStringLiteral("Cara"));
        QCOMPARE(b_.calls->ringingId(), std::optional<QString>(lastId()));
        // Asha gives up: her ring page goes from under Cara's, which stays on top.
        a_.calls->current()->hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(firstPage->findChild<RingScreenState *>()->closed(), 15000);
        QVERIFY(b_.idle());
        QCOMPARE(b_.text(QStringLiteral("ringName")), QStringLiteral("Cara"));
        QCOMPARE(b_.calls->ringingId(), std::optional<QString>(lastId()));
        // Cara's page goes with Decline; Asha's, already closed, follows at once.
        click(b_.view.get(), b_.on(QStringLiteral("ringDeclineDisc")));
        QTRY_COMPARE_WITH_TIMEOUT(b_.depth(), 1, 10000);
        Q_UNUSED(first);
        cg.store.reset();
    }

    // The warnings of the call page, with the media double: a camera that fails and a weak link.
    void cameraFailedAndWeakNetwork() {
        QVERIFY(startDouble());
        testing::DoubleNet &net = net_;
        net.cameraFailures = 3;
        a_.calls->call(road_->chat, QStringLiteral("bela"), road_->bela, std::nullopt, true);
        QVERIFY(a_.page(QStringLiteral("callScreen")));
        QTRY_VERIFY_WITH_TIMEOUT(a_.on(QStringLiteral("callCameraFailed")), 10000);
        QCOMPARE(textOf(a_.on(QStringLiteral("callCameraFailed"))->childItems().value(0)),
                 QStringLiteral("Your camera could not start -- voice only"));
        QVERIFY(!a_.on(QStringLiteral("callCamera")));
        QVERIFY(!a_.on(QStringLiteral("callWeakNetwork"))); // not in a call yet
        net.stats.rtt = 0.6;
        QVERIFY(b_.page(QStringLiteral("ringScreen")));
        click(b_.view.get(), b_.on(QStringLiteral("ringAnswerDisc")));
        QTRY_VERIFY_WITH_TIMEOUT(a_.on(QStringLiteral("callWeakNetwork")), 15000);
        QVERIFY(a_.calls->current()->phase() == CallPhase::talking);
        QVERIFY(a_.shot(QStringLiteral("call_page_camera_failed_weak")));
        // Reconnecting keeps the chip and says so.
        a_.calls->current()->connection(CallLink::Disconnected);
        QCOMPARE(a_.text(QStringLiteral("callStatus")), QStringLiteral("Reconnecting…"));
        QVERIFY(a_.on(QStringLiteral("callWeakNetwork")));
        QVERIFY(a_.shot(QStringLiteral("call_page_reconnecting")));
        a_.calls->current()->hangUp();
        QVERIFY(!a_.on(QStringLiteral("callWeakNetwork")));
        QVERIFY(!a_.on(QStringLiteral("callCameraFailed")));
        QTRY_COMPARE_WITH_TIMEOUT(a_.depth(), 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(b_.depth(), 1, 10000);
    }

    // A caller's name built to turn itself around and pile marks over the page.
    void aCallersNameStaysInItsPlace() {
        QVERIFY(startDouble());
        const QString acute = QStringLiteral("\u0301");
        road_->svc.setName(road_->asha, QStringLiteral("\u202EAsha R") + acute.repeated(50) + QStringLiteral("ao"));
        QVERIFY(ringBela(false));
        QCOMPARE(b_.text(QStringLiteral("ringName")), QStringLiteral("Asha R") + acute.repeated(4) + QStringLiteral("ao"));
        QVERIFY(b_.shot(QStringLiteral("ring_page_peer_name")));
    }

    // The ring sound: the project's file, over and over, silent once the page closes.
    void ringLoopsTheRingSound() {
        const QString path = ringFile();
        QVERIFY(!path.isEmpty());
        RingTone tone(std::make_unique<GstPlayer>("fakesink sync=true"));
        tone.start(path);
        // The file lasts 2.6 s: a second round means it played to its end and began again.
        QTRY_VERIFY_WITH_TIMEOUT(tone.rounds() >= 2, 15000);
        tone.stop();
        QVERIFY(!tone.ringing());
        const int rounds = tone.rounds();
        QTest::qWait(3000);
        QCOMPARE(tone.rounds(), rounds);
    }
};

QTEST_MAIN(TestScreenCallPages)
#include "test_screen_call_pages.moc"
