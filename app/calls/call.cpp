/*
 * Runs voice and video calls: Calls holds the current call and routes live events to it,
 * ActiveCall takes one call from start to end, and CallRenderer polls the peer for pictures. A
 * placed call goes through placeRoad, an answered one through answerRoad; both build the peer in
 * setup() and reach talking in connection() once the link is up. Session descriptions travel
 * sealed with the chat's key. The steps are coroutines, so a call may have ended or been deleted
 * during a wait; they look at a QPointer first and at ended_ second.
 */
#include "calls/call.h"

#include "calls/call_pages.h"
#include "calls/notify.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"
#include "core/api.h"
#include "core/clock.h"
#include "core/crypto.h"
#include "core/json_read.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "engine/engine.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <cmath>

#include <qcoro/qcorotimer.h>

namespace quel {
namespace {

// Turns null when the Calls object is deleted, after which start() can make a new one.
QPointer<Calls> g_instance;
// Not owned; the Calls constructor takes it when no media is passed in, ahead of the engine's own
// facility.
CallMedia *g_defaultMedia = nullptr;

// Also serves as a state: watchRang goes on polling only while the status still equals this text.
const QString kCalling = QStringLiteral("Calling…");
const QString kRinging = QStringLiteral("Ringing…");
const QString kConnecting = QStringLiteral("Connecting…");
const QString kReconnecting = QStringLiteral("Reconnecting…");
const QString kCallEnded = QStringLiteral("Call ended");
const QString kHasEnded = QStringLiteral("This call has ended.");
const QString kCouldNotConnect = QStringLiteral("The call could not connect.");

// callPath("7", "end") gives /api/quel/calls/7/end; without a tail the path names the call itself.
QString callPath(const QString &id, const char *tail = nullptr) {
    QString p = QStringLiteral("/api/quel/calls/") + seg(id);
    if (tail) p += QLatin1Char('/') + QLatin1String(tail);
    return p;
}

// A reply that is no map, or has no list there, gives an empty array, and the call goes on without
// servers.
QJsonArray iceServersOf(const QJsonValue &reply) {
    return reply.toObject().value(QLatin1String("iceServers")).toArray();
}

QJsonObject sdpMap(const QString &type, const QString &sdp) {
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("sdp"), sdp}};
}

QString jsonText(const QJsonObject &o) {
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Runs a task to its end without anyone awaiting it.
void detach(QCoro::Task<void> &&task) {
    // The task is a parameter, not a capture: a parameter is moved into the coroutine's frame and
    // lives until it finishes, while this temporary lambda and its captures would be gone at the
    // first wait. Exceptions end here, so a detached task must show its own failures.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

// The values opusRewrite forces: a key already on the line is overwritten where it stands, and the
// others are appended in this order.
const std::pair<const char *, const char *> kOpusParams[] = {
    {"minptime", "10"},       {"useinbandfec", "1"},          {"usedtx", "0"},
    {"stereo", "0"},          {"sprop-stereo", "0"},          {"maxplaybackrate", "48000"},
    {"maxaveragebitrate", "40000"},
};

} // namespace

// Turns an id that may come as text or as a number into one form, so that both compare equal: "42"
// and 42 both give "42", 1.5 gives "1.5". Null, lists and maps give an empty string, which callers
// treat as no id.
QString idText(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // The bound stays below the largest qint64 (about 9.22e18), so the conversion to a whole
        // number cannot overflow; larger or broken numbers take the text form below.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return QString::number(v.toInteger());
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// ---------------------------------------------------------------- pure rules

QString opusRewrite(const QString &sdp) {
    // Codec names in SDP are case-insensitive (GStreamer writes "OPUS"); the line
    // must end after the channel count, or "opus/48000/2x" would be split. The
    // classes are spelled out: caseless matching would also take U+017F for "s".
    // Both lines are whole lines: text inside another line's value is none, or a
    // second pass would find another line than the first.
    static const QRegularExpression rtpmap(
        QStringLiteral("(?:^|(?<=[\\r\\n]))a=rtpmap:(\\d+) [Oo][Pp][Uu][Ss]/48000/2(?=[\\r\\n]|$)"));
    const QRegularExpressionMatch m = rtpmap.match(sdp);
    if (!m.hasMatch()) return sdp;
    const QString pt = m.captured(1);
    // The payload type is digits only, so it goes into the pattern without escaping.
    const QRegularExpression fmtp(QStringLiteral("(?:^|(?<=[\\r\\n]))a=fmtp:") + pt +
                                  QStringLiteral(" ([^\\r\\n]*)"));
    const QRegularExpressionMatch f = fmtp.match(sdp);
    QList<std::pair<QString, QString>> pairs;
    if (f.hasMatch()) {
        for (const QString &piece : f.captured(1).split(QLatin1Char(';'))) {
            const qsizetype eq = piece.indexOf(QLatin1Char('='));
            // Without a "=" eq is -1, and left(-1) would return the whole piece; the clamp gives
            // an empty key instead, and the piece is dropped.
            const QString key = piece.left(std::max<qsizetype>(eq, 0)).trimmed();
            if (eq < 1 || key.isEmpty()) continue; // blanks are no key either
            pairs.append({key, piece.mid(eq + 1).trimmed()});
        }
    }
    for (const auto &[key, value] : kOpusParams) {
        bool found = false;
        for (auto &p : pairs)
            if (p.first == QLatin1String(key)) {
                p.second = QLatin1String(value);
                found = true;
            }
        if (!found) pairs.append({QLatin1String(key), QLatin1String(value)});
    }
    QStringList joined;
    for (const auto &p : pairs) joined << p.first + QLatin1Char('=') + p.second;
    // Foreign keys keep their place: "a=fmtp:111 minptime=20;x=1" becomes "a=fmtp:111
    // minptime=10;x=1;useinbandfec=1;usedtx=0;..." and so on through the table. A second pass
    // changes nothing more.
    const QString line = QStringLiteral("a=fmtp:") + pt + QLatin1Char(' ') + joined.join(QLatin1Char(';'));
    // Edited as a copy of `sdp`, so the match positions still fit. With no fmtp line the new one
    // goes right behind the rtpmap text, and the line end that followed the rtpmap line then
    // closes the new line.
    QString out = sdp;
    if (f.hasMatch())
        out.replace(f.capturedStart(0), f.capturedLength(0), line);
    else
        out.insert(m.capturedEnd(0), QStringLiteral("\r\n") + line);
    return out;
}

// 65000 ms gives "1:05" and 3725000 ms gives "1:02:05"; a negative time, as after a clock set
// back, gives "0:00".
QString callClock(qint64 elapsedMs) {
    const qint64 s = std::max<qint64>(0, elapsedMs / 1000);
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600) return QString::number(s / 60) + QLatin1Char(':') + two(s % 60);
    return QString::number(s / 3600) + QLatin1Char(':') + two(s / 60 % 60) + QLatin1Char(':') + two(s % 60);
}

// A value that was not measured does not count as weak. An outgoing bitrate of 100000 is weak for
// a video call but fine for a voice call, whose bound is 30000.
bool weakLink(const CallStats &stats, bool video) {
    const double rtt = stats.rtt.value_or(0);
    if (rtt > 0.45) return true;
    return stats.outBitrate && *stats.outBitrate < (video ? 180000.0 : 30000.0);
}

// For a voice call the video part stays as CallConfig makes it.
CallConfig callConfig(const QJsonArray &iceServers, bool video) {
    CallConfig c;
    c.iceServers = iceServers;
    c.peer = QJsonObject{{QStringLiteral("iceServers"), iceServers},
                         {QStringLiteral("sdpSemantics"), QStringLiteral("unified-plan")},
                         {QStringLiteral("bundlePolicy"), QStringLiteral("max-bundle")},
                         {QStringLiteral("rtcpMuxPolicy"), QStringLiteral("require")},
                         {QStringLiteral("iceCandidatePoolSize"), 2},
                         {QStringLiteral("continualGatheringPolicy"), QStringLiteral("gather_continually")}};
    // The audio constraints carry the text "true", not a JSON boolean.
    const QString t = QStringLiteral("true");
    c.audio = QJsonObject{
        {QStringLiteral("mandatory"), QJsonObject{{QStringLiteral("googEchoCancellation"), t},
                                                  {QStringLiteral("googNoiseSuppression"), t},
                                                  {QStringLiteral("googAutoGainControl"), t},
                                                  {QStringLiteral("googHighpassFilter"), t},
                                                  {QStringLiteral("googTypingNoiseDetection"), t}}},
        {QStringLiteral("optional"), QJsonArray{QJsonObject{{QStringLiteral("googEchoCancellation2"), t}},
                                                QJsonObject{{QStringLiteral("googDAEchoCancellation"), t}},
                                                QJsonObject{{QStringLiteral("googNoiseSuppression2"), t}},
                                                QJsonObject{{QStringLiteral("googAutoGainControl2"), t}}}}};
    if (video)
        c.video = QJsonObject{{QStringLiteral("facingMode"), QStringLiteral("user")},
                              {QStringLiteral("width"), 960},
                              {QStringLiteral("height"), 540},
                              {QStringLiteral("frameRate"), 24}};
    return c;
}

// ---------------------------------------------------------------- CallRenderer

std::chrono::milliseconds CallRenderer::interval{40};

// `remote` picks whose pictures are polled, the other side's or this device's own. The timer only
// starts in show().
CallRenderer::CallRenderer(bool remote, QObject *parent) : QObject(parent), remote_(remote) {
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &CallRenderer::poll);
}

CallRenderer::~CallRenderer() = default;

void CallRenderer::init() {
    initialised_ = true;
}

// Does nothing before init() or after release(). Showing the same peer again keeps the count of
// seen frames, while another peer resets it to -1, so that even a count of 0 is looked at. The
// direct poll saves waiting one interval for the first picture.
void CallRenderer::show(CallPeer *peer) {
    if (!initialised_ || !peer) return;
    if (peer_ != peer) {
        peer_ = peer;
        seen_ = -1;
    }
    timer_.setInterval(interval);
    if (!timer_.isActive()) timer_.start();
    poll();
}

// Drops the last picture and tells the page, so that no frozen face stays on the screen after the
// stream ends.
void CallRenderer::detach() {
    timer_.stop();
    peer_.clear();
    seen_ = -1;
    if (!image_.isNull()) {
        image_ = QImage();
        emit frameChanged();
    }
}

// After this, show() is ignored until init() runs again.
void CallRenderer::release() {
    detach();
    initialised_ = false;
}

// Copies a picture only when the peer's frame count moved: a count going from 5 to 8 between two
// polls costs one copy, not three. The count is read before the frame, so a frame that arrives in
// between is fetched again on the next poll rather than missed.
void CallRenderer::poll() {
    if (!peer_) {
        timer_.stop();
        return;
    }
    const int count = peer_->frameCount(remote_);
    if (count == seen_) return;
    QImage next = peer_->frame(remote_);
    seen_ = count;
    // The count is already noted, so an empty frame is not asked for again, and the earlier
    // picture stays up.
    if (next.isNull()) return;
    image_ = std::move(next);
    ++pictures_;
    emit frameChanged();
}

// ---------------------------------------------------------------- ActiveCall

ActiveCall::ActiveCall(Calls *calls, QString chatId, QString peerUserId, QString name, std::optional<QString> photo,
                       bool video, bool incoming)
    : QObject(calls), calls_(calls), chatId_(std::move(chatId)), peerUserId_(std::move(peerUserId)),
      name_(std::move(name)), photo_(std::move(photo)), video_(video), incoming_(incoming),
      localView_(new CallRenderer(false, this)), remoteView_(new CallRenderer(true, this)) {}

// Only cleans up on this device; telling the service is left to end() and hangUpWith.
ActiveCall::~ActiveCall() {
    stopTimers();
    release();
}

// A video call being placed gives "The call could not start. Check the microphone and camera
// permission."
QString ActiveCall::permissionText(bool placing) const {
    return (placing ? QStringLiteral("The call could not start. Check the microphone")
                    : QStringLiteral("The call could not connect. Check the microphone")) +
           (video_ ? QStringLiteral(" and camera") : QString()) + QStringLiteral(" permission.");
}

// After the end, a step still under way cannot bring the call back to a live phase or overwrite
// the end text.
void ActiveCall::set(CallPhase phase, const QString &text) {
    if (ended_ && phase != CallPhase::ended) return;
    phase_ = phase;
    status_ = text;
    emit changed();
}

// `slot` is a reference to the member, so stopTimers later finds the timer that is made here. A
// timer already in the slot is replaced, which starts the wait anew.
QTimer *ActiveCall::timer(QTimer *&slot, std::chrono::milliseconds every, bool single, std::function<void()> fire) {
    if (slot) slot->deleteLater();
    slot = new QTimer(this);
    slot->setSingleShot(single);
    slot->setInterval(every);
    connect(slot, &QTimer::timeout, this, std::move(fire));
    slot->start();
    return slot;
}

// Can run from inside a timer's own timeout, as when the give-up timer hangs up, hence deleteLater
// and not delete. The emptied slots make a second run harmless.
void ActiveCall::stopTimers() {
    for (QTimer **t : {&iceTimer_, &aliveTimer_, &statsTimer_, &reconnectTimer_, &clockTimer_}) {
        if (*t) {
            (*t)->stop();
            (*t)->deleteLater();
            *t = nullptr;
        }
    }
}

// Can be called any number of times: once the peer is gone it returns at once. The roads rely on
// this when they find the call ended after a wait.
void ActiveCall::release() {
    // Stops the tracks and closes the connection. The object goes later: a road may
    // still be between two steps of it, and its pending step has just failed.
    if (!peer_) return;
    // The views let go of the streams that end here.
    localView_->detach();
    remoteView_->detach();
    localShown_ = remoteShown_ = false;
    // peer_ is emptied before close(), so whatever runs from within it already finds no peer.
    CallPeer *p = peer_.release();
    hasLocalStream_ = false;
    try {
        p->close();
    } catch (...) {
    }
    p->deleteLater();
}

// The first end wins: its text stays, and later ends return at once. The flag and phase are set
// before anything is torn down, so steps woken by the teardown see an ended call. `remote` means
// the service need not be told.
void ActiveCall::end(const QString &text, bool remote) {
    if (ended_) return;
    ended_ = true;
    endText_ = text;
    status_ = text;
    phase_ = CallPhase::ended;
    stopTimers();
    // A placed call that ends before it ever connected would go on ringing on the other side, so
    // the service is told here, also when the end came from a failure and not from the user.
    if (!remote && !incoming_ && serverId_ && !connectedAt_) detach(hangUpNow());
    release();
    // Lets Calls forget this call as the current one before the page hears of the change.
    if (calls_) calls_->finished(this);
    emit changed();
}

// Ends the call on this device first and posts afterwards, so the page does not wait for the
// network. Without an id the service does not know the call yet; placeRoad then hangs up itself
// once the id arrives.
QCoro::Task<void> ActiveCall::hangUpWith(QString text) {
    if (ended_) co_return;
    const auto id = serverId_;
    end(text);
    if (id) co_await hangUpNow(id);
}

void ActiveCall::hangUp() {
    detach(hangUpWith(kCallEnded));
}

// Without an argument the call's own id is used. A failure is swallowed, so callers need not
// handle one.
QCoro::Task<void> ActiveCall::hangUpNow(std::optional<QString> id) {
    if (!id) id = serverId_;
    if (!id || !calls_ || !calls_->store()) co_return;
    Api *api = calls_->store()->api;
    try {
        const QJsonObject empty;
        co_await api->req(QStringLiteral("POST"), callPath(*id, "end"), empty);
    } catch (...) {
        // The service ends a call it no longer hears about by itself.
    }
}

// Gives {kid, iv, ct} for a session description, sealed under a key of this chat and naming this
// user as the sender. The other side must open it with the same chat, kid and sender id. Fails
// with ApiError, whose text the roads show as it is.
QCoro::Task<QJsonObject> ActiveCall::seal(QJsonObject map) {
    QPointer<Calls> calls = calls_;
    if (!calls || !calls->store()) throw ApiError(0, QStringLiteral("The call could not start. Please try again."));
    QuelStore *store = calls->store();
    const QString chat = chatId_;
    const QString kid = co_await store->ring->keyToWrite(chat);
    // Asking for a key can take a while, and the store may be gone by then, so it is checked again
    // before the ring is used.
    if (!calls || !calls->store()) throw ApiError(0, QStringLiteral("The call could not start. Please try again."));
    const auto key = store->ring->keyOf(chat, kid);
    if (!key) throw ApiError(0, QStringLiteral("The call could not start. Please try again."));
    const SealedText s = sealBody(*key, chat, kid, store->userId, jsonText(map));
    co_return QJsonObject{{QStringLiteral("kid"), kid}, {QStringLiteral("iv"), s.iv}, {QStringLiteral("ct"), s.ct}};
}

// The counterpart of seal(): `from` is the id of the user who sealed it, which for both roads is
// the peer. Plain text that is no JSON map gives an empty type and an empty description.
QCoro::Task<CallSdp> ActiveCall::open(QJsonValue sealed, QString from) {
    if (!sealed.isObject()) throw ApiError(0, kCouldNotConnect);
    QPointer<Calls> calls = calls_;
    if (!calls || !calls->store()) throw ApiError(0, kCouldNotConnect);
    QuelStore *store = calls->store();
    const QJsonObject s = sealed.toObject();
    const QString chat = chatId_;
    const QString kid = idText(s.value(QLatin1String("kid")));
    auto key = store->ring->keyOf(chat, kid);
    // The sender may have written with a key this device has not fetched yet, so the chat's keys
    // are synced once before giving up.
    if (!key) {
        co_await store->ring->syncChat(chat, true);
        if (!calls || !calls->store()) throw ApiError(0, kCouldNotConnect);
        key = store->ring->keyOf(chat, kid);
    }
    if (!key) throw ApiError(0, QStringLiteral("The call could not connect (no key for this chat on this phone)."));
    const QString plain = openBody(*key, chat, kid, from, idText(s.value(QLatin1String("iv"))),
                                   idText(s.value(QLatin1String("ct"))));
    const QJsonObject d = QJsonDocument::fromJson(plain.toUtf8()).object();
    co_return CallSdp{idText(d.value(QLatin1String("type"))), idText(d.value(QLatin1String("sdp")))};
}

// Builds the peer connection and opens the microphone and camera; both roads run it before any
// session description is made or applied, so the tracks are part of it. It throws when the call
// ended meanwhile, which the roads' handlers then pass to an end() that does nothing.
QCoro::Task<void> ActiveCall::setup(QJsonArray iceServers) {
    QPointer<ActiveCall> self(this);
    Calls *calls = calls_;
    if (!calls || !calls->media()) throw MediaFailed("no media stack");
    calls->webrtcReady();
    if (!renderersReady_) {
        localView_->init();
        remoteView_->init();
        renderersReady_ = true;
    }
    peer_ = calls->media()->peer(callConfig(iceServers, video_));
    if (!peer_) throw MediaFailed("no peer connection");
    CallPeer *p = peer_.get();
    // The signals are connected before capture starts, so that nothing the peer reports in the
    // meantime is lost.
    connect(p, &CallPeer::localCandidate, this, [this](const CallCandidate &c) {
        // An empty candidate only marks the end of gathering and has nothing to send.
        if (c.candidate.isEmpty() || ended_) return;
        localQueue_.append(QJsonObject{
            {QStringLiteral("candidate"), c.candidate},
            {QStringLiteral("sdpMid"), c.mid ? QJsonValue(*c.mid) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("sdpMLineIndex"), c.mline ? QJsonValue(*c.mline) : QJsonValue(QJsonValue::Null)}});
        // Before the service has given the call an id this does nothing; the candidates wait in
        // localQueue_ until placeRoad calls it again.
        sendIceSoon();
    });
    // Can run once for sound and once for the picture; showing the same peer twice leaves the view
    // as it is.
    connect(p, &CallPeer::remoteTrack, this, [this](const QString &kind) {
        if (peer_) {
            remoteShown_ = true;
            remoteView_->show(peer_.get());
        }
        if (kind == QLatin1String("video")) remoteVideo_ = true;
        emit changed();
    });
    connect(p, &CallPeer::linkState, this, [this](CallLink s) { connection(s); });

    bool withCamera = false;
    if (video_) {
        // Tries the camera up to three times, waiting one, two and then three times cameraRetry
        // after a failure, since another app may be slow to let go of it. After the third wait the
        // call goes on with sound alone.
        for (int n = 1; n <= 3 && !withCamera; ++n) {
            // The failure is only noted in the handler, because C++ allows no co_await inside a
            // catch block.
            bool failed = false;
            try {
                co_await p->capture(true);
                withCamera = true;
            } catch (const CaptureFailed &) {
                failed = true;
            }
            // `self` has to be tested first: once the call is deleted, reading ended_ would touch
            // freed memory.
            if (!self || ended_) throw MediaFailed("ended");
            if (failed) {
                co_await QCoro::sleepFor(calls->times.cameraRetry * n);
                if (!self || ended_) throw MediaFailed("ended");
            }
        }
        // A video call without a camera is no failed call: the page learns of it through
        // cameraFailed_ and the peer's picture can still arrive.
        if (!withCamera) {
            cameraOn_ = false;
            cameraFailed_ = true;
            emit changed();
        }
    }
    // Sound alone, for a voice call or after the camera gave up. A failure here is not caught, so
    // without a microphone the call ends with the permission text.
    if (!withCamera) {
        co_await p->capture(false);
        if (!self || ended_) throw MediaFailed("ended");
    }
    hasLocalStream_ = true;
    if (withCamera) {
        localShown_ = true;
        localView_->show(p);
    }
    tune();
}

// Caps each sender: sound at 48000 with high priority, anything else at 1200000 and 24 frames.
// Each sender has its own try, so one that refuses its limit does not keep the others from theirs.
void ActiveCall::tune() {
    if (!peer_) return;
    const QStringList kinds = peer_->senderKinds();
    for (int i = 0; i < kinds.size(); ++i) {
        try {
            SenderLimit l;
            if (kinds[i] == QLatin1String("audio")) {
                l.maxBitrate = 48000;
                l.highPriority = true;
            } else {
                l.maxBitrate = 1200000;
                l.maxFramerate = 24;
                l.balanced = kinds[i] == QLatin1String("video");
            }
            peer_->limitSender(i, l);
        } catch (...) {
        }
    }
}

// The caller's road: fetch the ICE servers, build the peer, make and seal the offer, post it, then
// wait for events. The page is already showing while this runs. After each wait the code tests
// whether the object still exists and, at most points, whether the user has hung up.
QCoro::Task<void> ActiveCall::placeRoad() {
    QPointer<ActiveCall> self(this);
    QPointer<Calls> calls = calls_;
    try {
        set(CallPhase::starting, kCalling);
        if (!calls || !calls->store()) throw MediaFailed("no store");
        Api *api = calls->store()->api;
        const QJsonValue ice = co_await api->req(QStringLiteral("GET"), QStringLiteral("/api/quel/calls/ice"));
        if (!self) co_return;
        if (ended_) co_return release();
        co_await setup(iceServersOf(ice));
        if (!self) co_return;
        if (ended_) co_return release();
        QString offer = co_await peer_->offer(video_, false);
        if (!self) co_return;
        if (ended_) co_return release();
        // Rewritten before it is set locally, so this device works with the same text the other
        // side receives.
        offer = opusRewrite(offer);
        co_await peer_->setLocal(QStringLiteral("offer"), offer);
        if (!self) co_return;
        const QJsonObject sealed = co_await seal(sdpMap(QStringLiteral("offer"), offer));
        if (!self) co_return;
        if (ended_ || !calls) co_return release();
        const QJsonObject body{{QStringLiteral("chat"), chatId_}, {QStringLiteral("video"), video_}, {QStringLiteral("offer"), sealed}};
        const QJsonValue reply = co_await api->req(QStringLiteral("POST"), QStringLiteral("/api/quel/calls"), body);
        if (!self) co_return;
        // Stored even when the call has ended meanwhile: end() had no id to report then, so the
        // check below hangs up on its behalf. Otherwise the other phone would ring for a call
        // nobody is placing.
        serverId_ = idText(reply.toObject().value(QLatin1String("id")));
        // Keeps a ring event for this very call from ringing on the device that placed it.
        if (calls) calls->handled_.insert(*serverId_);
        if (ended_) {
            detach(hangUpNow());
            co_return release();
        }
        // Candidates found during setup have been waiting in localQueue_ for the id.
        sendIceSoon();
        set(CallPhase::ringing, kCalling);
        detach(watchRang());
        // The other side may have rung or even answered before the reply with the id came back.
        // Calls kept those events, and they are replayed in order, up to one that ends the call.
        if (calls)
            for (const auto &[kind, data] : calls->takeEarly(*serverId_))
                if (!ended_) onEvent(kind, data);
    } catch (const ApiError &e) {
        if (self) end(e.message);
    } catch (...) {
        if (self) end(permissionText(true));
    }
}

// Asks the service whether the other phone has rung, in case the live "rang" event does not come
// through. It gives up after ringPolls tries, or as soon as the call moves on.
QCoro::Task<void> ActiveCall::watchRang() {
    QPointer<ActiveCall> self(this);
    if (!calls_) co_return;
    // A copy, since the Calls object may go away during one of the waits.
    const CallTimes times = calls_->times;
    for (int i = 0; i < times.ringPolls; ++i) {
        co_await QCoro::sleepFor(times.ringPoll);
        if (!self || !calls_ || !calls_->store()) co_return;
        // When the live event has already changed the status to "Ringing…", the comparison fails
        // and the polling stops.
        if (ended_ || phase_ != CallPhase::ringing || status_ != kCalling || !serverId_) co_return;
        try {
            const QJsonValue r = co_await calls_->store()->api->req(QStringLiteral("GET"), callPath(*serverId_));
            if (!self) co_return;
            // The phase is tested once more because the call may have connected or ended while the
            // poll was under way; a late reply must not set it back to ringing.
            if (r.isObject() && r.toObject().value(QLatin1String("rang")) == QJsonValue(true) && !ended_ &&
                phase_ == CallPhase::ringing) {
                set(CallPhase::ringing, kRinging);
                co_return;
            }
        } catch (...) {
            // A failed poll is skipped.
        }
    }
}

// The answering side's road. Calls::answerCall sets serverId_ before starting it; without an id it
// fails at once. The offer comes from the call's record, not from a live event, so a call answered
// right after the app starts works as well.
QCoro::Task<void> ActiveCall::answerRoad() {
    QPointer<ActiveCall> self(this);
    QPointer<Calls> calls = calls_;
    try {
        set(CallPhase::connecting, kConnecting);
        if (!calls || !calls->store() || !serverId_) throw MediaFailed("no store");
        const QString id = *serverId_;
        Api *api = calls->store()->api;
        const QJsonValue record = co_await api->req(QStringLiteral("GET"), callPath(id));
        if (!self) co_return;
        if (ended_) co_return release();
        const QJsonObject rec = record.toObject();
        // Checked before setup, so the microphone and camera are not opened for a call that is
        // already over.
        if (rec.value(QLatin1String("state")).toString() != QLatin1String("ringing")) {
            end(kHasEnded);
            co_return;
        }
        const QJsonValue ice = co_await api->req(QStringLiteral("GET"), QStringLiteral("/api/quel/calls/ice"));
        if (!self) co_return;
        if (ended_) co_return release();
        co_await setup(iceServersOf(ice));
        if (!self) co_return;
        if (ended_) co_return release();
        const CallSdp offer = co_await open(rec.value(QLatin1String("offer")), peerUserId_);
        if (!self) co_return;
        if (ended_) co_return release();
        co_await remote(offer);
        if (!self) co_return;
        if (ended_) co_return release();
        // Only after remote(), which sets remoteSet_: the candidates kept in the record then go
        // straight to the peer. Those that came by live event earlier were queued and have been
        // added by remote() itself.
        addIce(rec.value(QLatin1String("c")));
        QString answer = co_await peer_->answer();
        if (!self) co_return;
        if (ended_) co_return release();
        answer = opusRewrite(answer);
        co_await peer_->setLocal(QStringLiteral("answer"), answer);
        if (!self) co_return;
        const QJsonObject sealed = co_await seal(sdpMap(QStringLiteral("answer"), answer));
        if (!self) co_return;
        if (ended_ || !calls) co_return release();
        // Noted before the answer is posted; a failed write does not keep the call from being
        // answered.
        if (SecureStore *s = calls->secure()) {
            try {
                s->write(QStringLiteral("call_answered"), id);
            } catch (...) {
            }
        }
        const QJsonObject body{{QStringLiteral("answer"), sealed}};
        co_await api->req(QStringLiteral("POST"), callPath(id, "answer"), body);
        if (!self) co_return;
        sendIceSoon();
    } catch (const ApiError &e) {
        // Status 410 is the service's sign that the call is gone, so it gets the same text as a
        // record that no longer rings.
        if (self) end(e.status == 410 ? kHasEnded : e.message);
    } catch (...) {
        if (self) end(permissionText(false));
    }
}

// Candidates are added at once, which keeps their order of arrival, while the other two kinds need
// waits and run as detached coroutines.
void ActiveCall::onEvent(const QString &kind, const QJsonObject &data) {
    if (ended_) return;
    if (kind == QLatin1String("callice")) {
        try {
            addIce(data.value(QLatin1String("c")));
        } catch (...) {
        }
    } else if (kind == QLatin1String("callsdp")) {
        detach(onSdp(data));
    } else if (kind == QLatin1String("call")) {
        detach(onCallEvent(data));
    }
}

// `data` is taken by value because the coroutine outlives the event that the caller's reference
// belongs to.
QCoro::Task<void> ActiveCall::onCallEvent(QJsonObject data) {
    QPointer<ActiveCall> self(this);
    const QString state = idText(data.value(QLatin1String("state")));
    try {
        if (state == QLatin1String("talking")) {
            // Only the caller needs the answer. Once it has been applied, remoteSet_ makes a
            // repeated "talking" do nothing.
            if (!incoming_ && !remoteSet_) {
                set(CallPhase::connecting, kConnecting);
                const CallSdp answer = co_await open(data.value(QLatin1String("answer")), peerUserId_);
                if (!self || ended_) co_return;
                co_await remote(answer);
            }
        } else if (state == QLatin1String("ended")) {
            const QString reason = idText(data.value(QLatin1String("reason")));
            // The reason is worded from this side's view: "declined" reads "Declined" for the
            // caller and "Call ended" for the side that was called. An unknown reason keeps the
            // general text.
            QString text = kCallEnded;
            if (reason == QLatin1String("declined"))
                text = incoming_ ? kCallEnded : QStringLiteral("Declined");
            else if (reason == QLatin1String("missed"))
                text = incoming_ ? kCallEnded : QStringLiteral("No answer");
            else if (reason == QLatin1String("busy"))
                text = QStringLiteral("On another call");
            // The news comes from the service, so nothing is sent back to it.
            end(text, true);
        } else if (state == QLatin1String("answered")) {
            if (incoming_ && phase_ == CallPhase::starting) end(QStringLiteral("Answered on another phone"), true);
        } else if (state == QLatin1String("rang")) {
            // Only while ringing: a late "rang" must not pull a connecting or talking call back.
            if (!incoming_ && phase_ == CallPhase::ringing) set(CallPhase::ringing, kRinging);
        }
    } catch (...) {
        // A bad event ends a call that is still being set up, since without the answer it cannot
        // connect. A call already talking carries on.
        if (self && phase_ != CallPhase::talking && phase_ != CallPhase::reconnecting) end(kCouldNotConnect);
    }
}

// Handles a description sent while the call exists, as after restartIce on the other side. An
// offer is applied and answered; an answer is only applied, and the road stops there.
QCoro::Task<void> ActiveCall::onSdp(QJsonObject data) {
    QPointer<ActiveCall> self(this);
    try {
        const CallSdp d = co_await open(data.value(QLatin1String("s")), peerUserId_);
        if (!self || ended_) co_return;
        co_await remote(d);
        if (!self || ended_) co_return;
        if (d.type != QLatin1String("offer") || !peer_ || !serverId_) co_return;
        QString answer = co_await peer_->answer();
        if (!self || ended_ || !peer_) co_return;
        answer = opusRewrite(answer);
        co_await peer_->setLocal(QStringLiteral("answer"), answer);
        if (!self || ended_) co_return;
        const QJsonObject sealed = co_await seal(sdpMap(QStringLiteral("answer"), answer));
        if (!self || ended_ || !calls_ || !calls_->store() || !serverId_) co_return;
        const QJsonObject body{{QStringLiteral("kind"), QStringLiteral("answer")}, {QStringLiteral("s"), sealed}};
        co_await calls_->store()->api->req(QStringLiteral("POST"), callPath(*serverId_, "sdp"), body);
    } catch (...) {
        // The call goes on as it was.
    }
}

// Applies the other side's description and then the candidates that came too early, because a peer
// connection takes candidates only once it has a remote description.
QCoro::Task<void> ActiveCall::remote(CallSdp sdp) {
    if (!peer_) throw MediaFailed("no peer connection");
    QPointer<ActiveCall> self(this);
    co_await peer_->setRemote(sdp.type, sdp.sdp);
    if (!self) co_return;
    // Set before the queue is emptied, so candidates arriving from now on skip the queue; a failed
    // setRemote leaves it unset, and candidates keep waiting.
    remoteSet_ = true;
    const QList<CallCandidate> held = std::exchange(remoteQueue_, {});
    for (const CallCandidate &c : held) {
        if (!peer_) break;
        try {
            peer_->addCandidate(c);
        } catch (...) {
        }
    }
}

// Takes candidates from a live event or from the call's record. Entries that are no maps are
// skipped, and one the peer refuses does not stop the rest.
void ActiveCall::addIce(const QJsonValue &list) {
    if (!list.isArray()) return;
    for (const QJsonValue &item : list.toArray()) {
        if (!item.isObject()) continue;
        const QJsonObject o = item.toObject();
        CallCandidate c;
        const QJsonValue cand = o.value(QLatin1String("candidate"));
        c.candidate = cand.isString() ? cand.toString() : json::textOf(cand).value_or(QString());
        const QJsonValue mid = o.value(QLatin1String("sdpMid"));
        if (mid.isString()) c.mid = mid.toString();
        const QJsonValue line = o.value(QLatin1String("sdpMLineIndex"));
        // Converting a number outside the range of int is undefined in C++, so an infinite or huge
        // index is left out.
        if (line.isDouble() && std::isfinite(line.toDouble()) && std::fabs(line.toDouble()) < 1e6)
            c.mline = int(line.toDouble());
        if (!remoteSet_ || !peer_) {
            remoteQueue_.append(c);
            continue;
        }
        try {
            peer_->addCandidate(c);
        } catch (...) {
        }
    }
}

// Gathers candidates into batches: the first one starts the timer, and those found before it fires
// go out in the same request. An active timer is left alone, so a steady flow of candidates cannot
// postpone the sending.
void ActiveCall::sendIceSoon() {
    if (!serverId_ || (iceTimer_ && iceTimer_->isActive()) || !calls_) return;
    timer(iceTimer_, calls_->times.iceBatch, true, [this] {
        if (iceTimer_) {
            // This runs inside the timer's own signal, so the timer may only be deleted later. The
            // empty slot lets the next candidate start a new batch.
            iceTimer_->deleteLater();
            iceTimer_ = nullptr;
        }
        detach(sendIceNow());
    });
}

QCoro::Task<void> ActiveCall::sendIceNow() {
    if (!serverId_ || localQueue_.isEmpty() || ended_ || !calls_ || !calls_->store()) co_return;
    // Taken out before the request starts, so candidates found during the post form the next batch
    // and none is sent twice.
    const QJsonArray batch = std::exchange(localQueue_, {});
    try {
        const QJsonObject body{{QStringLiteral("c"), batch}};
        co_await calls_->store()->api->req(QStringLiteral("POST"), callPath(*serverId_, "ice"), body);
    } catch (...) {
        // Lost candidates are not sent again; the others may still do.
    }
}

// Follows the state of the link. The first Connected stamps the start time and starts the talking
// timers; a later one only returns to talking, so the call clock runs on across a break.
void ActiveCall::connection(CallLink state) {
    if (ended_ || !calls_) return;
    switch (state) {
    case CallLink::Connected:
        // The link is back, so the pending give-up must not end the call.
        if (reconnectTimer_) {
            reconnectTimer_->stop();
            reconnectTimer_->deleteLater();
            reconnectTimer_ = nullptr;
        }
        restarting_ = false;
        if (!connectedAt_) {
            connectedAt_ = calls_->clockSource()->nowMs();
            startTalking();
        }
        set(CallPhase::talking, QString());
        return;
    case CallLink::Failed:
        // A link that fails before it ever worked ends the call. After that, a failure is treated
        // like a drop and gets the chance to reconnect.
        if (!connectedAt_) {
            end(QStringLiteral("The call could not connect. Try again on a better network."));
            return;
        }
        [[fallthrough]];
    case CallLink::Disconnected: {
        set(CallPhase::reconnecting, kReconnecting);
        QPointer<ActiveCall> self(this);
        // Short drops often heal by themselves, so the restart waits a moment; restartIce does
        // nothing if the call has left the reconnecting phase by then.
        QTimer::singleShot(calls_->times.restartDelay, this, [self] {
            if (self) detach(self->restartIce());
        });
        // The deadline counts from the first drop: a Failed that follows a Disconnected finds the
        // timer running and does not extend it.
        if (!reconnectTimer_ || !reconnectTimer_->isActive())
            timer(reconnectTimer_, calls_->times.giveUp, true, [this] { detach(hangUpWith(QStringLiteral("Connection lost"))); });
        return;
    }
    default:
        return;
    }
}

// Only the side that placed the call offers anew, so the two sides cannot send offers across each
// other; the other side answers through onSdp. restarting_ keeps a second drop from starting
// another restart.
QCoro::Task<void> ActiveCall::restartIce() {
    if (ended_ || incoming_ || restarting_ || !peer_ || phase_ != CallPhase::reconnecting || !calls_) co_return;
    QPointer<ActiveCall> self(this);
    restarting_ = true;
    const auto guard = calls_->times.restartGuard;
    try {
        QString offer = co_await peer_->offer(video_, true);
        // Throwing leads to the handler below and on to the guard, so each way out clears
        // restarting_ in one place.
        if (!self || ended_ || !peer_) throw MediaFailed("ended");
        offer = opusRewrite(offer);
        co_await peer_->setLocal(QStringLiteral("offer"), offer);
        if (!self || ended_) throw MediaFailed("ended");
        const QJsonObject sealed = co_await seal(sdpMap(QStringLiteral("offer"), offer));
        if (!self || ended_ || !calls_ || !calls_->store() || !serverId_) throw MediaFailed("ended");
        const QJsonObject body{{QStringLiteral("kind"), QStringLiteral("offer")}, {QStringLiteral("s"), sealed}};
        co_await calls_->store()->api->req(QStringLiteral("POST"), callPath(*serverId_, "sdp"), body);
    } catch (...) {
    }
    if (!self) co_return;
    // The flag stays up for the guard time, after a failed attempt too, which spaces the restarts.
    // Connected clears it earlier.
    QTimer::singleShot(guard, this, [self] {
        if (self) self->restarting_ = false;
    });
}

// Starts the three repeating timers of a connected call. The clock timer only tells the page to
// read clock() again; the time itself comes from connectedAt_, so a late tick causes no drift.
void ActiveCall::startTalking() {
    timer(clockTimer_, calls_->times.clock, false, [this] { emit changed(); });
    timer(aliveTimer_, calls_->times.alive, false, [this] { detach(alive()); });
    timer(statsTimer_, calls_->times.stats, false, [this] { detach(measure()); });
}

QCoro::Task<void> ActiveCall::measure() {
    if (!peer_ || ended_) co_return;
    QPointer<ActiveCall> self(this);
    try {
        const CallStats s = co_await peer_->stats();
        if (!self || ended_) co_return;
        const bool w = weakLink(s, video_);
        // The page is told only when the verdict changes, not at each measurement.
        if (w != weak_) {
            weak_ = w;
            emit changed();
        }
    } catch (...) {
    }
}

// Tells the service at intervals that this side is still in the call. The reply also catches an
// end whose live event was lost: ok false with state "ended" closes the call here. A failed
// request is ignored, and the next tick tries again.
QCoro::Task<void> ActiveCall::alive() {
    if (ended_ || !serverId_ || !calls_ || !calls_->store()) co_return;
    QPointer<ActiveCall> self(this);
    try {
        const QJsonValue r = co_await calls_->store()->api->req(QStringLiteral("POST"), callPath(*serverId_, "alive"));
        if (!self) co_return;
        const QJsonObject o = r.toObject();
        if (o.value(QLatin1String("ok")) == QJsonValue(false) &&
            o.value(QLatin1String("state")).toString() == QLatin1String("ended"))
            end(kCallEnded, true);
    } catch (...) {
    }
}

// Empty until the link has connected for the first time.
QString ActiveCall::clock() const {
    if (!connectedAt_ || !calls_) return {};
    return callClock(calls_->clockSource()->nowMs() - *connectedAt_);
}

void ActiveCall::toggleMute() {
    muted_ = !muted_;
    if (peer_ && hasLocalStream_) peer_->setAudioEnabled(!muted_);
    emit changed();
}

void ActiveCall::toggleCamera() {
    cameraOn_ = !cameraOn_;
    if (peer_ && hasLocalStream_) peer_->setVideoEnabled(cameraOn_);
    emit changed();
}

void ActiveCall::switchCamera() {
    if (!peer_ || !hasLocalStream_ || !peer_->hasVideoTrack()) return;
    QPointer<ActiveCall> self(this);
    // The call and the peer go in as parameters for the same reason as in detach(): captures would
    // not outlive the first wait. The front camera flag flips only when the switch succeeded, so
    // it keeps matching the picture.
    detach([](QPointer<ActiveCall> self, CallPeer *p) -> QCoro::Task<void> {
        QPointer<CallPeer> peer(p);
        try {
            const bool ok = co_await p->switchCamera();
            if (self && ok) {
                self->frontCamera_ = !self->frontCamera_;
                emit self->changed();
            }
        } catch (...) {
        }
    }(self, peer_.get()));
}

// Frees the views while the call itself goes on. The shown flags are kept, which is how
// attachViews knows what to bring back.
void ActiveCall::disposeViews() {
    if (!renderersReady_) return;
    renderersReady_ = false;
    localView_->release();
    remoteView_->release();
}

// Undoes disposeViews. Setup may have prepared the views already, and renderersReady_ keeps them
// from being prepared twice.
void ActiveCall::attachViews() {
    if (renderersReady_ || ended_) return;
    localView_->init();
    remoteView_->init();
    renderersReady_ = true;
    if (!peer_) return;
    if (localShown_) localView_->show(peer_.get());
    if (remoteShown_) remoteView_->show(peer_.get());
}

// ---------------------------------------------------------------- Calls

Calls::Calls(QuelStore *store, Navigator *navigator, CallMedia *media, QObject *parent)
    : QObject(parent ? parent : store), store_(store), navigator_(navigator),
      media_(media ? media : g_defaultMedia) {
    // Last choice after the constructor's argument and the default; without an engine media_ stays
    // null, and setup fails with MediaFailed.
    if (!media_)
        if (Engine *e = Engine::current()) media_ = e->facilities().get<CallMedia>(QStringLiteral("webrtc"));
    navigatorReady = [this] { return navigator_ && navigator_->hasState(); };
}

// Ended as if by the other side, so that no hang-up request starts while this object is being
// destroyed.
Calls::~Calls() {
    if (current_) current_->end(kCallEnded, true);
}

// Makes the one Calls object of the run, owned by the store; a second call does nothing.
void Calls::start(QuelStore *store, Navigator *navigator) {
    if (g_instance || !store) return;
    auto *calls = new Calls(store, navigator);
    g_instance = calls;
    calls->hook();
}

void Calls::hook() {
    if (!store_) return;
    // The hook stays in the store and may outlive this object, so it holds a guarded pointer.
    QPointer<Calls> self(this);
    store_->callHook = [self](const QString &event, const QJsonObject &data) {
        if (self) self->fromServer(event, data);
    };
}

Calls *Calls::instance() {
    return g_instance;
}

void Calls::setDefaultMedia(CallMedia *media) {
    g_defaultMedia = media;
}

Navigator *Calls::navigator() const {
    return navigator_.data();
}

QuelStore *Calls::store() const {
    return store_.data();
}

SecureStore *Calls::secure() const {
    if (secureStore) return secureStore;
    return store_ ? store_->secure : nullptr;
}

Clock *Calls::clockSource() const {
    if (store_ && store_->clock) return store_->clock;
    return SystemClock::instance();
}

std::optional<QString> Calls::currentId() const {
    return current_ ? current_->serverId() : std::nullopt;
}

// Sorts live events: those of the current call go to it alone, and of the rest only "call" events
// go on, to ring or to take a ring down. It is noexcept, so an exception that got past the handler
// would end the program.
void Calls::fromServer(const QString &event, const QJsonObject &data) noexcept {
    try {
        const QString id = idText(data.value(QLatin1String("id")));
        // A call that has no id yet compares unequal to any id, the empty one included.
        if (current_ && current_->serverId() == id) {
            current_->onEvent(event, data);
            return;
        }
        // Held for the call being placed until its id is known; at most a few.
        if (current_ && !current_->incoming() && !current_->serverId() && !current_->ended() && !id.isEmpty()) {
            // The 65th event pushes out the oldest, so events of other calls cannot pile up while
            // the id is awaited.
            if (early_.size() >= 64) early_.removeFirst();
            early_.append({event, data});
        }
        if (event != QLatin1String("call")) return;
        if (data.value(QLatin1String("state")).toString() == QLatin1String("ringing")) {
            ringOnComputer(data);
        } else {
            // Answered, declined, missed or ended: its notice must not stay up.
            if (!id.isEmpty() && id == rang_) {
                rang_.clear();
                closeComputerCallNotice();
            }
            emit callChanged(id);
        }
    } catch (...) {
        // Never towards the live line.
    }
}

// Empties the list and returns the events of this call in their order of arrival; those of other
// calls are dropped.
QList<QPair<QString, QJsonObject>> Calls::takeEarly(const QString &id) {
    QList<QPair<QString, QJsonObject>> mine;
    for (const auto &e : std::exchange(early_, {}))
        if (idText(e.second.value(QLatin1String("id"))) == id) mine.append(e);
    return mine;
}

// Rings for an incoming call unless it has no id, was handled or rang already, is too old, or
// another call is running. An event without a usable time counts as fresh.
void Calls::ringOnComputer(const QJsonObject &data) {
    const QString id = idText(data.value(QLatin1String("id")));
    if (id.isEmpty() || handled_.contains(id) || ringingId_ == id) return;
    const qint64 at = json::wholeOf(data.value(QLatin1String("at"))).value_or(0);
    if (at > 0 && clockSource()->nowMs() - at > times.staleRingMs) return;
    if (current_ && !current_->ended()) return;
    // Kept after the ring is over, so a repeated event does not ring again; rang_ in contrast
    // names the call whose notice is up and is cleared with it.
    ringingId_ = id;
    const QString chatId = idText(data.value(QLatin1String("chat")));
    QString name = idText(data.value(QLatin1String("name")));
    if (name.isEmpty() && store_) {
        if (const Chat *chat = store_->chatOf(chatId)) name = capital(chat->title);
    }
    // A chat without a title would leave the ring nameless.
    if (name.isEmpty()) name = QStringLiteral("Someone");
    const QJsonValue v = data.value(QLatin1String("video"));
    // The flag may come as true, as the number 1 or as the text "1"; idText brings the last two
    // together.
    const bool video = v == QJsonValue(true) || idText(v) == QLatin1String("1");
    rang_ = id;
    showComputerCallNotice(name, video);
    if (store_) {
        Api *api = store_->api;
        // Reports that this device rings. It is not awaited, so the ring screen comes up at once,
        // and a failure changes nothing here.
        detach([](Api *api, QString path) -> QCoro::Task<void> {
            co_await api->req(QStringLiteral("POST"), path);
        }(api, callPath(id, "rang")));
    }
    const QString from = idText(data.value(QLatin1String("from")));
    if (navigator_ && navigator_->hasState())
        navigator_->push(QUrl(QStringLiteral("qrc:/quel/qml/RingScreen.qml")),
                         ringScreenProperties(this, id, name, chatId, from, video));
    emit ringing(id, QJsonObject{{QStringLiteral("id"), id},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("chat"), chatId},
                                 {QStringLiteral("from"), from},
                                 {QStringLiteral("video"), video}});
}

void Calls::adopt(ActiveCall *call) {
    // The previous call's page may still be closing; a call two back is gone.
    if (last_ && last_ != current_ && last_->ended()) last_->deleteLater();
    last_ = current_;
    current_ = call;
}

// Places a call. With one still running, its page is shown again and no second call starts.
void Calls::call(const QString &chatId, const QString &name, const QString &peerUserId,
                 const std::optional<QString> &photo, bool video) {
    if (current_ && !current_->ended()) {
        show(current_);
        return;
    }
    // A chat with nobody else names the chat itself as the peer: there is no one to call.
    if (peerUserId.isEmpty() || peerUserId == chatId) return;
    // Events kept for an earlier attempt have no use for this call.
    early_.clear();
    auto *c = new ActiveCall(this, chatId, peerUserId, name, photo, video, false);
    // Has to come before placeRoad: fromServer keeps early events only while the call is the
    // current one.
    adopt(c);
    show(c);
    detach(c->placeRoad());
}

// Waits, for at most readyWaits times readyWait, until the store is ready, because an answer can
// come while the app is still starting. It gives true only if the navigator can show a page too.
QCoro::Task<bool> Calls::ready() {
    QPointer<Calls> self(this);
    for (int i = 0; i < times.readyWaits; ++i) {
        if (!self || !store_ || store_->phase == Phase::ready) break;
        co_await QCoro::sleepFor(times.readyWait);
    }
    if (!self || !store_) co_return false;
    co_return store_->phase == Phase::ready && navigatorReady && navigatorReady();
}

QCoro::Task<void> Calls::answerCall(QString id, QString chatId, QString from, QString name, bool video) {
    if (handled_.contains(id) || (current_ && current_->serverId() == id)) co_return;
    // Noted before the first wait, so a second tap on answer returns at once and later ring events
    // of this call are ignored.
    handled_.insert(id);
    QPointer<Calls> self(this);
    const bool ok = co_await ready();
    if (!self || !ok || chatId.isEmpty() || from.isEmpty()) co_return;
    if (current_ && !current_->ended()) {
        // The running call is reported as ended before the new one begins, so the service does not
        // see this device in two calls.
        co_await current_->hangUpWith(kCallEnded);
        if (!self) co_return;
    }
    std::optional<QString> photo;
    if (store_)
        if (const Chat *chat = store_->chatOf(chatId)) photo = chat->photo;
    auto *c = new ActiveCall(this, chatId, from, name, photo, video, true);
    // Known from the start, so live events reach this call and its candidates can be sent while
    // the road is still running.
    c->serverId_ = id;
    adopt(c);
    show(c);
    detach(c->answerRoad());
}

// Marks the call as handled first, so it cannot ring again even when the request fails.
QCoro::Task<void> Calls::declineCall(QString id) {
    if (handled_.contains(id)) co_return;
    handled_.insert(id);
    if (!store_) co_return;
    try {
        const QJsonObject body{{QStringLiteral("reason"), QStringLiteral("decline")}};
        co_await store_->api->req(QStringLiteral("POST"), callPath(id, "end"), body);
    } catch (...) {
    }
}

// The signal is sent also when there is no navigator to push the page.
void Calls::show(ActiveCall *call) {
    if (navigator_ && navigator_->hasState()) navigator_->push(QUrl(QStringLiteral("qrc:/quel/qml/CallScreen.qml")),
                                                             callScreenProperties(call));
    emit showCall(call);
}

// The form of call() that takes plain text for the photo; an empty one means none.
void Calls::placeCall(const QString &chatId, const QString &name, const QString &peerUserId, const QString &photo,
                      bool video) {
    call(chatId, name, peerUserId, photo.isEmpty() ? std::nullopt : std::optional<QString>(photo), video);
}

// Runs from ActiveCall::end. The id stays in handled_, so a late ring event for an ended call is
// ignored. The call is not deleted here, since its page may still be showing the end text.
void Calls::finished(ActiveCall *call) {
    if (call->serverId()) handled_.insert(*call->serverId());
    if (current_ == call) current_ = nullptr;
}

// Starts the media stack once, at the first call. The flag is set before the start, so a start
// that fails is not tried again; setup then goes on to ask for a peer.
void Calls::webrtcReady() {
    if (webrtcStarted_ || !media_) return;
    webrtcStarted_ = true;
    try {
        media_->start();
    } catch (...) {
    }
}

} // namespace quel
