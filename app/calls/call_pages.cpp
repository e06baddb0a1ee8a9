/*
 * Two state objects turn a call into what the ring page and the call page show, and send button
 * presses back to the call manager or the active call. Each leaves its page through the navigator:
 * the ring state when the call is answered, declined, changed or timed out, the call state a short
 * delay after the call has ended. One shared changed signal makes the bindings re-read every
 * property. The video item repaints whenever its renderer reports a new frame. Registration has to
 * run before QML using these types is loaded.
 */
#include "calls/call_pages.h"

#include "calls/call.h"
#include "calls/notify.h"
#include "core/store.h"
#include "facilities/gst_audio.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

// Stays outside the namespace because Q_INIT_RESOURCE declares a global function and does not link
// when expanded inside one.
static void initCallResources() {
    Q_INIT_RESOURCE(calls);
}

namespace quel {

using namespace std::chrono_literals;

namespace {

// One bound of the clamp. When the page is too small for [lo, hi], the preview
// keeps `lo` if it still fits, else sits at the page's edge.
double keepWithin(double v, double lo, double hi, double roomLeft) {
    if (hi >= lo) return std::min(std::max(v, lo), hi);
    // For a page 110 wide the x bounds are 8 and -10 and the room left is 2, so the offset becomes
    // 2. At 100 wide the room is -8 and the outer max gives 0.
    return std::max(0.0, std::min(lo, roomLeft));
}

} // namespace

QPointF pipAfterDrag(QPointF offset, double dx, double dy, QSizeF page) {
    // x is measured from the right edge, so dragging right makes it smaller: from 16, a dx of 10
    // gives 6, which is raised to 8. The upper bound leaves 12 beyond the preview's 108 on the
    // left.
    const double right = keepWithin(offset.x() - dx, 8, page.width() - 120, page.width() - 108);
    const double top = keepWithin(offset.y() + dy, 40, page.height() - 280, page.height() - 156);
    return {right, top};
}

QVariantMap ringScreenProperties(Calls *calls, const QString &id, const QString &name, const QString &chatId,
                                 const QString &from, bool video) {
    return {{QStringLiteral("calls"), QVariant::fromValue<QObject *>(calls)},
            {QStringLiteral("callId"), id},
            {QStringLiteral("callerName"), peerLine(name)},
            {QStringLiteral("chatId"), chatId},
            {QStringLiteral("from"), from},
            {QStringLiteral("video"), video}};
}

// A null call, or one without a manager, still yields both keys, holding null QObject pointers.
QVariantMap callScreenProperties(ActiveCall *call) {
    QObject *store = call && call->calls() ? call->calls()->store() : nullptr;
    return {{QStringLiteral("call"), QVariant::fromValue<QObject *>(call)},
            {QStringLiteral("store"), QVariant::fromValue<QObject *>(store)}};
}

void registerCallTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    initCallResources();
    qmlRegisterType<RingScreenState>("Quelmo", 1, 0, "RingScreenState");
    qmlRegisterType<CallScreenState>("Quelmo", 1, 0, "CallScreenState");
    qmlRegisterType<CallVideo>("Quelmo", 1, 0, "CallVideo");
    // QML may name these two as property types but cannot create them; the instances come from
    // C++.
    qmlRegisterUncreatableType<CallRenderer>("Quelmo", 1, 0, "CallRenderer", QStringLiteral("made with a call"));
    qmlRegisterUncreatableType<ActiveCall>("Quelmo", 1, 0, "ActiveCall", QStringLiteral("made by the call manager"));
}

// ---------------------------------------------------------------- ring tone

RingTone::RingTone(std::unique_ptr<AudioPlayer> player, QObject *parent) : QObject(parent), player_(std::move(player)) {
    if (player_)
        connect(player_.get(), &AudioPlayer::completed, this, [this] {
            if (looping_) round();
        });
}

// The flag drops before stop(), so a completed signal raised by stopping cannot begin another
// round. Exceptions are swallowed because one leaving a destructor ends the process.
RingTone::~RingTone() {
    looping_ = false;
    try {
        if (player_) player_->stop();
        player_.reset();
    } catch (...) {
    }
}

// An empty path, which ringFile() returns on failure, leaves the tone silent. looping_ must be set
// before round(), whose coroutine stops the player when it finds the flag cleared.
void RingTone::start(const QString &path) {
    if (!player_ || path.isEmpty()) return;
    path_ = path;
    looping_ = true;
    round();
}

void RingTone::round() {
    ++rounds_;
    QPointer<RingTone> self(this);
    // Everything the coroutine needs is passed as a parameter, not captured: parameters are copied
    // into its frame, while captures would die with the temporary lambda at its first suspension.
    // The QPointer shows whether the tone was destroyed during the wait.
    [](QPointer<RingTone> self, AudioPlayer *p, QString path) -> QCoro::Task<void> {
        try {
            co_await p->play(path);
        } catch (...) {
        }
        // Stopped while the file was opening: it must not go on.
        if (self && !self->looping_ && self->player_) self->player_->stop();
    }(self, player_.get(), path_);
}

void RingTone::stop() {
    looping_ = false;
    try {
        if (player_) player_->stop();
    } catch (...) {
    }
}

// The copy is reused while it still exists and is written again if something has cleaned it out of
// the temp folder. path is set only after a successful copy, so a failed one is tried again on the
// next call.
QString ringFile() {
    static QTemporaryDir *dir = nullptr;
    static QString path;
    if (!path.isEmpty() && QFile::exists(path)) return path;
    if (!dir) {
        dir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/quelmo-ring-XXXXXX"));
        // Removed with the process.
        qAddPostRoutine([] {
            delete dir;
            dir = nullptr;
        });
    }
    if (!dir->isValid()) return {};
    const QString target = dir->filePath(QStringLiteral("ring.wav"));
    // QFile::copy refuses to overwrite, so a leftover target has to go first.
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(":/assets/call/ring.wav"), target)) return {};
    path = target;
    return path;
}

// ---------------------------------------------------------------- ring page

std::chrono::milliseconds RingScreenState::timeout{45000};
std::function<std::unique_ptr<AudioPlayer>()> RingScreenState::makePlayer = [] {
    return std::unique_ptr<AudioPlayer>(new GstPlayer("autoaudiosink"));
};

RingScreenState::RingScreenState(QObject *parent) : QObject(parent) {
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, &RingScreenState::close);
}

RingScreenState::~RingScreenState() {
    disconnect(wentAway_);
    limit_.stop();
    tone_.reset();
}

QObject *RingScreenState::callsObject() const {
    return calls_.data();
}

void RingScreenState::setCalls(QObject *calls) {
    calls_ = qobject_cast<Calls *>(calls);
    emit changed();
}

QString RingScreenState::kindLine() const {
    return video_ ? QStringLiteral("Quelmo video call") : QStringLiteral("Quelmo voice call");
}

// Works once per state, and not after close(). A tone that fails to start is ignored, so the page
// still gets its listener and time limit and merely stays silent.
void RingScreenState::open() {
    if (opened_ || closed_) return;
    opened_ = true;
    try {
        tone_ = std::make_unique<RingTone>(makePlayer ? makePlayer() : nullptr);
        tone_->start(ringFile());
    } catch (...) {
    }
    if (calls_)
        wentAway_ = connect(calls_, &Calls::callChanged, this, [this](const QString &id) {
            // Whatever changed about this call ends the ring; changes to other calls are ignored.
            if (id == callId_) close();
        });
    limit_.start(timeout);
}

void RingScreenState::accept() {
    if (closed_) return;
    closeComputerCallNotice();
    // Closing first drops the callChanged listener and clears the ringing id, so changes raised
    // while answering do not come back to this page.
    close();
    if (calls_) calls_->answerCall(callId_, chatId_, from_, callerName_, video_);
}

void RingScreenState::decline() {
    if (closed_) return;
    closeComputerCallNotice();
    // If declining raises callChanged for this id, the listener closes the page right here and the
    // close() below returns at once.
    if (calls_) calls_->declineCall(callId_);
    close();
}

// closed_ is set before anything else, so a nested call through a signal or the navigator does
// nothing. Running out of time also ends here, without declining the call.
void RingScreenState::close() {
    if (closed_) return;
    closed_ = true;
    limit_.stop();
    disconnect(wentAway_);
    // Clears the id only if it is still this call's; when another call has begun ringing, its id
    // is kept.
    if (calls_ && calls_->ringingId() == callId_) calls_->setRingingId(std::nullopt);
    if (tone_) tone_->stop();
    emit changed();
    Navigator *nav = calls_ ? calls_->navigator() : nullptr;
    if (nav && page_) nav->closePage(page_);
}

// ---------------------------------------------------------------- call page

std::chrono::milliseconds CallScreenState::closeAfter{1400};

CallScreenState::CallScreenState(QObject *parent) : QObject(parent) {}

// Disconnects before disposing the views, so changes raised by the disposal do not reach a
// half-destroyed state.
CallScreenState::~CallScreenState() {
    if (call_) {
        disconnect(call_, nullptr, this, nullptr);
        call_->disposeViews();
    }
}

QObject *CallScreenState::callObject() const {
    return call_.data();
}

void CallScreenState::setCall(QObject *call) {
    auto *c = qobject_cast<ActiveCall *>(call);
    if (c == call_) return;
    if (call_) disconnect(call_, nullptr, this, nullptr);
    call_ = c;
    if (call_) {
        call_->attachViews();
        connect(call_, &ActiveCall::changed, this, &CallScreenState::callChanged);
    }
    // Run by hand because the new call may already be in a final state: one that has ended starts
    // its closing delay right away.
    callChanged();
}

QObject *CallScreenState::storeObject() const {
    return store_.data();
}

void CallScreenState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

// closing_ lets only the first change seen in the ended phase start the timer, however many
// follow.
void CallScreenState::callChanged() {
    emit changed();
    if (!call_ || call_->phase() != CallPhase::ended || closing_) return;
    closing_ = true;
    QPointer<CallScreenState> self(this);
    QTimer::singleShot(closeAfter, this, [self] {
        // Page, call or manager may have gone during the delay, for instance if the user went back
        // already.
        if (!self || !self->page_ || !self->call_ || !self->call_->calls()) return;
        if (Navigator *nav = self->call_->calls()->navigator()) nav->closePage(self->page_);
    });
}

CallRenderer *CallScreenState::localView() const {
    return call_ ? call_->localView() : nullptr;
}
CallRenderer *CallScreenState::remoteView() const {
    return call_ ? call_->remoteView() : nullptr;
}
bool CallScreenState::video() const {
    return call_ && call_->video();
}
// Reconnecting counts as in call, so the remote picture and the weak network chip can stay up
// through a dropout.
bool CallScreenState::inCall() const {
    return call_ && (call_->phase() == CallPhase::talking || call_->phase() == CallPhase::reconnecting);
}
// Having no call counts as ended, which also makes canGoBack true.
bool CallScreenState::ended() const {
    return !call_ || call_->phase() == CallPhase::ended;
}
bool CallScreenState::remoteShows() const {
    return call_ && call_->video() && inCall() && call_->remoteVideo();
}
// A video call still connecting with the camera on gives "local". Once the remote picture shows,
// this turns to "remote" and pipShows() moves the own picture into the preview.
QString CallScreenState::background() const {
    if (remoteShows()) return QStringLiteral("remote");
    if (!call_ || !call_->video() || !call_->cameraOn() || ended()) return QStringLiteral("gradient");
    return QStringLiteral("local");
}
bool CallScreenState::mirrored() const {
    return call_ && call_->frontCamera();
}
bool CallScreenState::pipShows() const {
    return remoteShows() && call_->cameraOn();
}
bool CallScreenState::cameraFailedChip() const {
    return call_ && call_->cameraFailed() && !ended();
}
bool CallScreenState::weakChip() const {
    return call_ && call_->weakNetwork() && inCall();
}
QString CallScreenState::name() const {
    return call_ ? capital(peerLine(call_->name())) : QString();
}
QString CallScreenState::peerId() const {
    return call_ ? call_->peerUserId() : QString();
}
QString CallScreenState::photo() const {
    return call_ ? call_->photo().value_or(QString()) : QString();
}
QString CallScreenState::statusLine() const {
    if (!call_) return {};
    // A missing and an empty end text both give the default, so the dereference is reached only
    // when a text exists.
    if (ended()) return call_->endText().value_or(QString()).isEmpty() ? QStringLiteral("Call ended") : *call_->endText();
    if (inCall()) return call_->phase() == CallPhase::reconnecting ? QStringLiteral("Reconnecting…") : call_->clock();
    return call_->status().isEmpty() ? QStringLiteral("Connecting…") : call_->status();
}
QString CallScreenState::kindLine() const {
    if (!call_ || inCall() || ended()) return {};
    return call_->video() ? QStringLiteral("Video call") : QStringLiteral("Voice call");
}
bool CallScreenState::cameraButton() const {
    return call_ && call_->video() && !call_->cameraFailed();
}
bool CallScreenState::cameraOff() const {
    return call_ && !call_->cameraOn();
}
bool CallScreenState::muted() const {
    return call_ && call_->muted();
}

// Deltas add to the stored offset, so each call must pass the movement since the previous one, not
// since the drag began. Pushing against a bound changes nothing and emits nothing.
void CallScreenState::dragPip(double dx, double dy, double pageWidth, double pageHeight) {
    const QPointF next = pipAfterDrag(pip_, dx, dy, QSizeF(pageWidth, pageHeight));
    if (next == pip_) return;
    pip_ = next;
    emit changed();
}

void CallScreenState::switchCamera() {
    if (call_) call_->switchCamera();
}
void CallScreenState::toggleCamera() {
    if (call_) call_->toggleCamera();
}
void CallScreenState::toggleMute() {
    if (call_) call_->toggleMute();
}
void CallScreenState::hangUp() {
    // A desktop has no haptic engine: the tick is left out.
    if (call_) call_->hangUp();
}

// The phase is not checked here; the answer is the navigator's, or false without one.
bool CallScreenState::goBack() {
    Navigator *nav = call_ && call_->calls() ? call_->calls()->navigator() : nullptr;
    return nav && nav->back();
}

// ---------------------------------------------------------------- video item

CallVideo::CallVideo(QQuickItem *parent) : QQuickItem(parent) {
    // Without this flag the scene graph never calls updatePaintNode().
    setFlag(ItemHasContents, true);
}

CallRenderer *CallVideo::renderer() const {
    return renderer_.data();
}

void CallVideo::setRenderer(CallRenderer *r) {
    if (r == renderer_) return;
    // The old renderer's frames must stop triggering repaints here; only this stored connection is
    // cut.
    disconnect(frameConn_);
    renderer_ = r;
    if (r) frameConn_ = connect(r, &CallRenderer::frameChanged, this, [this] { update(); });
    emit rendererChanged();
    update();
}

void CallVideo::setMirrored(bool m) {
    if (m == mirrored_) return;
    mirrored_ = m;
    emit mirroredChanged();
    update();
}

void CallVideo::setRadius(double r) {
    if (r == radius_) return;
    radius_ = r;
    emit radiusChanged();
    update();
}

bool CallVideo::hasFrame() const {
    return renderer_ && renderer_->hasFrame();
}

// Runs on the render thread while the GUI thread is blocked, which is why item members can be
// read. The node is rebuilt each time, and returning null leaves the item blank.
QSGNode *CallVideo::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    delete old;
    const QImage img = renderer_ ? renderer_->image() : QImage();
    if (img.isNull() || width() <= 0 || height() <= 0 || !window()) return nullptr;
    // The part of the picture that covers the item without stretching it.
    const double scale = std::max(width() / img.width(), height() / img.height());
    const QSizeF part(width() / scale, height() / scale);
    const QRectF source(QPointF((img.width() - part.width()) / 2, (img.height() - part.height()) / 2), part);
    QSGTexture *texture = nullptr;
    QSGImageNode *node = window()->createImageNode();
    if (radius_ > 0) {
        // Small views are drawn here with their corners cut.
        const qreal dpr = window()->effectiveDevicePixelRatio();
        // Sized in device pixels to stay sharp: 108 x 156 at a ratio of 1.5 gives 162 x 234. The
        // painter is then scaled, so the drawing below uses item units.
        QImage out(QSize(qCeil(width() * dpr), qCeil(height() * dpr)), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, which would show in the cut corners.
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(dpr, dpr);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, width(), height()), radius_, radius_);
        p.setClipPath(clip);
        if (mirrored_) {
            // Together these map x to width - x, flipping the picture in place.
            p.translate(width(), 0);
            p.scale(-1, 1);
        }
        p.drawImage(QRectF(0, 0, width(), height()), img, source);
        p.end();
        texture = window()->createTextureFromImage(out, QQuickWindow::TextureHasAlphaChannel);
        node->setTexture(texture);
        node->setSourceRect(QRectF(0, 0, out.width(), out.height()));
    } else {
        texture = window()->createTextureFromImage(img);
        node->setTexture(texture);
        // The whole picture is uploaded; cropping and mirroring are left to the texture
        // coordinates.
        node->setSourceRect(source);
        node->setTextureCoordinatesTransform(mirrored_ ? QSGImageNode::MirrorHorizontally
                                                       : QSGImageNode::NoTransform);
    }
    // Makes deleting the node free its texture too, which the delete at the top relies on for
    // every repaint.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setRect(boundingRect());
    const int before = frames_;
    frames_ = before + 1;
    // Queued so that the signal, and the QML bindings on it, run on the item's own thread instead
    // of the render thread.
    QMetaObject::invokeMethod(this, [this] { emit framesChanged(); }, Qt::QueuedConnection);
    return node;
}

} // namespace quel
