/*
 * Shows, plays, opens and sends the media of the open chat. PhotoBox gets a message's bytes from
 * the store, decodes them on a worker thread and paints the result in place of the thumbnail.
 * ChatMedia looks messages up by id in the store's current view and hands them to a page, the
 * voice player or a download. Sending runs in coroutines that choose, check and read a file before
 * the store gets it, with a scan dialog between for documents and a preview page for photos.
 * Pages, store and objects may vanish during a wait, so guarded pointers are tested again after
 * it.
 */
#include "chat/chat_media.h"

#include "media/files.h"
#include "chat/video_page.h"
#include "media/voice.h"
#include "core/api.h"
#include "core/store.h"
#include "facilities/gst_audio.h"
#include "ui/blocks.h"
#include "ui/file_dialogs.h"
#include "ui/navigator.h"
#include "ui/picture_guard.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace quel {

// ---------------------------------------------------------------- decoding

QImage decodePicture(const QByteArray &bytes, QSize most, bool wholeFraction) {
    // A null image is the sole sign of failure: empty bytes, an empty box, a refused check and a
    // failed read all end that way.
    if (bytes.isEmpty() || most.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The picture check bounds what any decode may cost; Qt's allocation limit is
    // the whole process's and is left alone.
    if (checkPicture(reader, bytes) != PictureCheck::ok) return {};
    const QSize declared = reader.size();
    QSize target = declared;
    // Pictures are shrunk but not enlarged: one that fits the box keeps its declared size. A
    // 4000x3000 picture in a 1000x1000 box becomes 1000x750.
    if (target.width() > most.width() || target.height() > most.height()) {
        target = declared.scaled(most, Qt::KeepAspectRatio);
        // A JPEG shrunk by a half, a quarter or an eighth is decoded at that size
        // straight away; any other size decodes whole first and is scaled after.
        if (wholeFraction && reader.format() == "jpeg") {
            // Takes the first, and so the largest, fraction that fits, with sides rounded up. For
            // 4001x3000 in 1100x1100, a half is 2001x1500 and too big, a quarter is 1001x750 and
            // is taken. If even an eighth is too big, the exact fit from above stands.
            for (const int k : {2, 4, 8}) {
                const QSize part((declared.width() + k - 1) / k, (declared.height() + k - 1) / k);
                if (part.width() <= most.width() && part.height() <= most.height()) {
                    target = part;
                    break;
                }
            }
        }
    }
    // A very thin picture can lose a side to rounding: 10000x1 fitted to 256x256 gives 256x0,
    // which becomes 256x1 here.
    target = target.expandedTo(QSize(1, 1));
    if (target != declared) reader.setScaledSize(target);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // A decoder that cannot scale hands back the declared size: scale it down here.
    if (image.width() > most.width() || image.height() > most.height())
        image = image.scaled(most, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// With a height of three widths, the width is the limit for photos up to three times as tall as
// wide. A taller one is held by the height and comes out narrower.
QSize bubbleDecodeBox() { return QSize(kBubblePhotoWidth, kBubblePhotoWidth * 3); }

QSize pageDecodeBox(QSize screenPixels) {
    // Without a known screen a common size stands in, since decodePicture refuses an empty box.
    if (screenPixels.isEmpty()) screenPixels = QSize(1920, 1080);
    const int side = std::max(screenPixels.width(), screenPixels.height()) * kPhotoPageZoom;
    // A tall or a wide photo fitted to the screen gets its long side on the screen's long side.
    return QSize(side, side);
}

// ---------------------------------------------------------------- PhotoBox

PhotoBox::PhotoBox(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // paint() draws into a QImage in memory, which the scene graph then shows as a texture.
    setRenderTarget(QQuickPaintedItem::Image);
}

PhotoBox::~PhotoBox() = default;

QObject *PhotoBox::storeObject() const { return store_; }

void PhotoBox::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit sourceChanged();
    // A load under way belongs to the former store, so everything starts over with the new one.
    restart();
}

void PhotoBox::setMessage(const QVariant &m) {
    const Msg next = m.value<Msg>();
    // A change in other fields of the same message does not reload the picture. An empty id does
    // not count as the same message, so it goes on to a restart.
    if (next.id == msg_.id && next.body == msg_.body && next.media == msg_.media && !msg_.id.isEmpty()) return;
    msg_ = next;
    emit sourceChanged();
    restart();
}

void PhotoBox::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // QML sets the properties one by one before this point, and restart() returns early until the
    // flag is set. The first load therefore starts once, with store and message both in place.
    complete_ = true;
    restart();
}

void PhotoBox::setStatus(const QString &s) {
    if (status_ == s) return;
    status_ = s;
    emit statusChanged();
}

void PhotoBox::restart() {
    if (!complete_) return;
    // Makes any load still waiting outdated: load() compares its own number with this one after
    // each wait and gives up if they differ.
    ++turn_;
    picture_ = QImage();
    thumb_ = QImage();
    // Decoded right here and not on a worker, so that the update() below already has something to
    // paint while the full picture is fetched.
    if (const auto t = msg_.thumb()) thumb_ = decodePicture(*t, QSize(256, 256));
    setStatus(QStringLiteral("loading"));
    update();
    if (store_ && !msg_.id.isEmpty()) load(turn_);
}

QCoro::Task<void> PhotoBox::load(quint64 turn) {
    QPointer<PhotoBox> self(this);
    auto shared = store_->photoOf(msg_);
    const std::optional<QByteArray> bytes = co_await shared;
    // The item may have been destroyed or given another message during the wait. If turn 3 is
    // waiting when setMessage starts turn 4, the bytes of turn 3 are dropped here and cannot
    // overwrite the newer picture.
    if (!self || self->turn_ != turn) co_return;
    if (!bytes) {
        // "gone" means the store had no bytes to give; bytes that arrive but do not decode end as
        // "broken" below.
        self->setStatus(QStringLiteral("gone"));
        co_return;
    }
    QSize box = bubbleDecodeBox();
    if (!self->inBubble_) {
        // The screen reports its size in logical pixels, so it is multiplied by the pixel ratio:
        // 1920x1080 at 1.5 becomes 2880x1620. The size here serves when the item is in no window.
        QSize screen(1920, 1080);
        if (self->window() && self->window()->screen())
            screen = self->window()->screen()->size() * self->window()->screen()->devicePixelRatio();
        box = pageDecodeBox(screen);
    }
    const bool page = !self->inBubble_;
    // The lambda holds copies of the bytes, box and flag and touches no member, so the item may be
    // destroyed while the worker is still decoding.
    QFuture<QImage> future =
        QtConcurrent::run([data = *bytes, box, page]() { return decodePicture(data, box, page); });
    const QImage image = co_await future;
    if (!self || self->turn_ != turn) co_return;
    self->picture_ = image;
    self->setStatus(image.isNull() ? QStringLiteral("broken") : QStringLiteral("shown"));
    self->update();
}

void PhotoBox::paint(QPainter *painter) {
    const QRectF area(0, 0, width(), height());
    // The thumbnail stands in while the picture loads, and stays if the picture turns out gone or
    // broken.
    const QImage &img = !picture_.isNull() ? picture_ : thumb_;
    painter->setRenderHint(QPainter::Antialiasing);
    // The clip is set before the placeholder is filled, so the plain area has round corners too.
    if (radius_ > 0) {
        QPainterPath rounded;
        rounded.addRoundedRect(area, radius_, radius_);
        painter->setClipPath(rounded);
    }
    if (img.isNull()) {
        painter->fillRect(area, QColor::fromRgba(0xFFDFE5E7));
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // For a 400x200 image in a 100x100 item, cover gives 200x100 at x = -50, so both ends fall
    // outside the item. Without cover it gives 100x50 at y = 25, with empty bands above and below.
    const QSizeF size = QSizeF(img.size()).scaled(area.size(), cover_ ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target((area.width() - size.width()) / 2, (area.height() - size.height()) / 2, size.width(), size.height());
    painter->drawImage(target, img);
}

// ---------------------------------------------------------------- ChatMedia

std::function<std::unique_ptr<AudioPlayer>()> &ChatMedia::playerMaker() {
    // Handed out by reference, so the maker can be replaced. That has to happen before player()
    // first runs, because a player already made is kept.
    static std::function<std::unique_ptr<AudioPlayer>()> maker = [] { return std::make_unique<GstPlayer>(); };
    return maker;
}

ChatMedia::ChatMedia(QObject *parent) : QObject(parent) {}

VoicePlayer *ChatMedia::player() const {
    // Made on first use: a photo page never plays a clip.
    if (!player_) player_ = std::make_unique<VoicePlayer>(playerMaker()());
    // playerObject() comes through here as well, so merely reading it creates the player.
    return player_.get();
}

ChatMedia::~ChatMedia() {
    // The player is told to stop its work before its memory is released; if no clip was asked for,
    // there is nothing to dispose of.
    if (player_) player_->dispose();
}

QObject *ChatMedia::storeObject() const { return store_; }

void ChatMedia::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit storeChanged();
}

QObject *ChatMedia::navigatorObject() const { return navigator_; }

void ChatMedia::setNavigator(QObject *navigator) {
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit storeChanged();
}

QObject *ChatMedia::playerObject() const { return player(); }

// Searches only the messages held in the open view, so an id from another chat gives nullopt. The
// result is a copy and stays valid when the view changes later.
std::optional<Msg> ChatMedia::find(const QString &id) const {
    if (!store_ || !store_->view || id.isEmpty()) return std::nullopt;
    for (const Msg &m : store_->view->msgs)
        if (m.id == id) return m;
    return std::nullopt;
}

QVariant ChatMedia::messageOf(const QString &id) const {
    const auto m = find(id);
    return m ? QVariant::fromValue(*m) : QVariant();
}

QVariantMap ChatMedia::fileInfo(const QString &id) const {
    QVariantMap out;
    const auto m = find(id);
    // An unknown id gives an empty map, without any of the keys set below.
    if (!m) return out;
    const QString name = fileNameOf(*m);
    const FileLook look = fileLook(name);
    const qint64 size = fileSizeOf(*m);
    QStringList parts;
    const QString ending = endingOf(name);
    // Unknown parts are left out with their separator: a name without an ending shows the size
    // alone, and with no size either the line is empty.
    if (!ending.isEmpty()) parts << ending.toUpper();
    if (size > 0) parts << sizeText(size);
    out.insert(QStringLiteral("name"), name);
    out.insert(QStringLiteral("line"), parts.join(QStringLiteral(" · ")));
    out.insert(QStringLiteral("color"), look.color);
    out.insert(QStringLiteral("sign"), look.sign);
    // The video tile: length and size.
    QStringList video;
    const QJsonValue d = m->body ? m->body->value(QStringLiteral("f")).toObject().value(QStringLiteral("d")) : QJsonValue();
    // The upper bound keeps the value within what qint64 can hold, since converting a double
    // outside that range is undefined. Zero, negative and non-numeric lengths leave the time out.
    if (d.isDouble() && d.toDouble() > 0 && d.toDouble() < 9.0e15) {
        const qint64 secs = qint64(d.toDouble());
        // Minutes are not split into hours: 75 seconds gives 1:15 and 3605 seconds gives 60:05.
        video << QStringLiteral("%1:%2").arg(secs / 60).arg(secs % 60, 2, 10, QLatin1Char('0'));
    }
    if (size > 0) video << sizeText(size);
    out.insert(QStringLiteral("videoLine"), video.join(QStringLiteral("  ·  ")));
    out.insert(QStringLiteral("sending"), m->sending);
    return out;
}

QVariantList ChatMedia::waveOf(const QString &id) const {
    QVariantList out;
    const auto m = find(id);
    if (!m) return out;
    for (int h : m->voiceWave()) out << h;
    return out;
}

// Works from the message handed in, with no search of the open view, so it still works when that
// view has moved on.
void ChatMedia::downloadMessage(QQuickItem *context, const QVariant &message) {
    if (!message.canConvert<Msg>()) return;
    downloadMsg(context, store_, message.value<Msg>());
}

void ChatMedia::download(QQuickItem *context, const QString &id) {
    const auto m = find(id);
    // A message still being sent is passed over, as in openVideo.
    if (!m || m->sending) return;
    downloadMsg(context, store_, *m);
}

namespace {
// Returns the new page, or null if none was made; runPick needs it to find the page's state
// object.
QQuickItem *pushPage(Navigator *navigator, QQuickItem *context, const QUrl &url, const QVariantMap &props) {
    // The nearest page stack: the desk pane's, else the window's root navigator.
    for (QQuickItem *item = context; item; item = item->parentItem()) {
        if (item->objectName() == QLatin1String("deskPaneStack") || item->inherits("QQuickStackView")) {
            // A stack is used only if it has a pushPage method with this exact signature. One
            // without it is passed over and the walk goes on up the parents, ending at the
            // navigator.
            if (item->metaObject()->indexOfMethod("pushPage(QVariant,QVariant)") >= 0) {
                QVariant result;
                QMetaObject::invokeMethod(item, "pushPage", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, url),
                                          Q_ARG(QVariant, props));
                return qvariant_cast<QQuickItem *>(result);
            }
        }
    }
    if (navigator) return navigator->pushNear(context, url, props);
    return nullptr;
}
} // namespace

void ChatMedia::openPhoto(QQuickItem *context, const QString &id) {
    const auto m = find(id);
    if (!m) return;
    QVariantMap props;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store_));
    // The page gets its own copy of the message, so it does not depend on the message staying in
    // the open view.
    props.insert(QStringLiteral("message"), QVariant::fromValue(*m));
    props.insert(QStringLiteral("caption"), m->text());
    pushPage(navigator_, context, QUrl(QStringLiteral("qrc:/quel/qml/PhotoScreen.qml")), props);
}

void ChatMedia::openVideo(QQuickItem *context, const QString &id) {
    const auto m = find(id);
    if (!m || m->sending) return;
    pushPage(navigator_, context, QUrl(QStringLiteral("qrc:/quel/qml/VideoScreen.qml")), VideoScreenState::pageProperties(store_, *m));
}

void ChatMedia::toggleVoice(QQuickItem *context, const QString &id) {
    const auto m = find(id);
    if (!m) return;
    runVoice(context, *m);
}

// The message is taken by value because toggleVoice returns at the first wait, and a reference to
// its local would then dangle.
QCoro::Task<void> ChatMedia::runVoice(QPointer<QQuickItem> context, Msg m) {
    QPointer<ChatMedia> self(this);
    QPointer<QuelStore> store = store_;
    // The captures live in the lambda object and not in the coroutine's own frame, so that object
    // must outlive the fetch. The store is captured as a guarded pointer: if it is gone when the
    // fetch starts, the answer is simply no bytes.
    VoicePlayer::Fetch fetch = [store, m]() -> QCoro::Task<std::optional<QByteArray>> {
        if (!store) co_return std::nullopt;
        auto shared = store->photoOf(m);
        co_return co_await shared;
    };
    const std::optional<QString> problem = co_await player()->toggle(m.id, m.mime(), fetch);
    if (!self) co_return;
    // No value means nothing to report. A problem is shown only while the item that asked is still
    // in a window.
    if (problem && context && context->window()) toast(context, *problem);
}

void ChatMedia::reply(const QString &id) {
    const auto m = find(id);
    if (m && store_) store_->startReply(*m);
}

void ChatMedia::attach(QQuickItem *context, const QString &caption) { runAttach(context, caption); }

QCoro::Task<void> ChatMedia::runAttach(QPointer<QQuickItem> context, QString caption) {
    QPointer<ChatMedia> self(this);
    const QVariant choice = co_await showDialog(context, QStringLiteral("qrc:/quel/qml/AttachSheet.qml"), {});
    if (!self || !context) co_return;
    // A sheet closed without a choice matches none of the names below, so nothing further happens.
    const QString what = choice.toString();
    if (what == QLatin1String("gallery")) co_await self->runPick(context, caption);
    else if (what == QLatin1String("document")) co_await pickAndSendFile(context, self->store_);
    else if (what == QLatin1String("video")) co_await pickAndSendVideo(context, self->store_);
}

// A QCoro task starts at once and keeps running when its Task object is dropped, so these calls
// return at the first wait and the rest follows later.
void ChatMedia::pickPhoto(QQuickItem *context, const QString &caption) { runPick(context, caption); }
void ChatMedia::sendDocument(QQuickItem *context) { pickAndSendFile(context, store_); }
void ChatMedia::sendVideo(QQuickItem *context) { pickAndSendVideo(context, store_); }

QString photoSendName(const QString &fileName) {
    // Removes the last ending only: "trip.day.png" becomes "trip.day.jpg". A name that is all
    // ending, such as ".png", leaves nothing and becomes "photo.jpg".
    static const QRegularExpression ending(QStringLiteral("\\.\\w+$"));
    QString base = QFileInfo(fileName).fileName();
    base.remove(ending);
    if (base.isEmpty()) base = QStringLiteral("photo");
    return base + QStringLiteral(".jpg");
}

QCoro::Task<void> ChatMedia::runPick(QPointer<QQuickItem> context, QString caption) {
    // One pick at a time: the flag stays set from the file dialog until the preview page is
    // finished with.
    if (picking_) co_return;
    QPointer<ChatMedia> self(this);
    picking_ = true;
    emit pickingChanged();
    // Captures by reference are fine across the waits, since self and context live in this
    // coroutine's frame as long as the lambda does.
    const auto shown = [&] { return self && context && context->window(); };
    // Nothing inside returns early: failures are thrown, so that each way out reaches the reset of
    // picking_ below. A co_return added in here would leave picking blocked. The texts of the
    // runtime errors are not shown; the general message takes their place, while a PhotoProblem
    // brings its own.
    try {
        const QString filter = nameFilter(QStringLiteral("Pictures"), kPictureEndings);
        const QString folder = picturesFolder();
        auto asking = chooseFileToOpen(context, QStringLiteral("Choose a photo"), filter, folder);
        const FileChoice choice = co_await std::move(asking);
        if (choice.failed) throw std::runtime_error("no dialog");
        // An empty path means the dialog was cancelled, which ends quietly without a message.
        if (!choice.path.isEmpty() && shown()) {
            const FileRead file = co_await readWholeAway(choice.path, kMaxPictureFileBytes);
            if (file.tooLarge) throw PhotoProblem(kPictureTooBig);
            if (!file.ok) throw std::runtime_error("unreadable");
            if (!shown()) throw std::runtime_error("page gone");
            const ReadyPhoto photo = co_await readyPhoto(file.bytes);
            if (shown()) {
                QVariantMap props;
                props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(self->store_));
                props.insert(QStringLiteral("name"), photoSendName(choice.path));
                props.insert(QStringLiteral("caption"), caption.trimmed());
                QQuickItem *page = pushPage(self->navigator_, context, QUrl(QStringLiteral("qrc:/quel/qml/PhotoSendScreen.qml")), props);
                auto *state = page ? page->findChild<PhotoSendState *>() : nullptr;
                if (state) {
                    state->setPhoto(photo);
                    // Ends on sending, on close() and also when the page is destroyed, because the
                    // destructor of PhotoSendState emits finished(false) if nothing was emitted
                    // before.
                    const bool sent = co_await qCoro(state, &PhotoSendState::finished);
                    if (sent && self) emit self->photoSent();
                }
            }
        }
    } catch (const PhotoProblem &p) {
        if (shown()) toast(context, p.message);
    } catch (...) {
        if (shown()) toast(context, kPhotoCannotOpen);
    }
    if (self) {
        self->picking_ = false;
        emit self->pickingChanged();
    }
}

// ---------------------------------------------------------------- choosing and sending

namespace {

// An item taken out of its window counts as gone even while the object itself still exists.
bool gone(const QPointer<QQuickItem> &context) { return !context || !context->window(); }

} // namespace

QCoro::Task<void> pickAndSendFile(QPointer<QQuickItem> context, QPointer<QuelStore> store) {
    const QString filter = nameFilter(QStringLiteral("Documents"), kDocumentEndings);
    const QString folder = documentsFolder();
    auto asking = chooseFileToOpen(context, QStringLiteral("Choose a document"), filter, folder);
    const FileChoice choice = co_await std::move(asking);
    if (choice.failed) {
        if (!gone(context)) toast(context, kFilesCannotOpen);
        co_return;
    }
    // Cancelling is silent, unlike a dialog that failed to open.
    if (choice.path.isEmpty() || gone(context) || !store) co_return;
    const QString name = QFileInfo(choice.path).fileName();
    // The kind first, then the size the file system reports: nothing is read yet.
    if (const auto problem = documentProblem(name, QFileInfo(choice.path).size())) {
        toast(context, *problem);
        co_return;
    }
    // The limit is applied again while reading, since the file may have grown after its size was
    // checked.
    const FileRead file = co_await readWholeAway(choice.path, kMaxSendBytes);
    if (gone(context) || !store) co_return;
    if (file.tooLarge) {
        toast(context, kDocumentTooLarge);
        co_return;
    }
    if (!file.ok) {
        toast(context, kFileUnreadable);
        co_return;
    }
    const std::optional<QString> ticket = co_await scanDialog(context, store, file.bytes, name);
    // Without a ticket the document is not sent. There is no toast here, as the scan dialog has
    // already been on screen.
    if (!ticket || gone(context) || !store) co_return;
    // A returned text is the reason for refusal; no value means the store took the file. The
    // ticket goes along with the same bytes and name that were scanned.
    if (const auto refused = store->sendFile(file.bytes, QStringLiteral("file"), documentMime(endingOf(name)), name, ticket))
        toast(context, *refused);
}

// Same order as pickAndSendFile, with the cheap checks before the reading, but a video goes to the
// store without a scan and so without a ticket.
QCoro::Task<void> pickAndSendVideo(QPointer<QQuickItem> context, QPointer<QuelStore> store) {
    const QString filter = nameFilter(QStringLiteral("MP4 videos"), {QStringLiteral("mp4")});
    const QString folder = picturesFolder();
    auto asking = chooseFileToOpen(context, QStringLiteral("Choose a video"), filter, folder);
    const FileChoice choice = co_await std::move(asking);
    if (choice.failed) {
        if (!gone(context)) toast(context, kVideosCannotOpen);
        co_return;
    }
    if (choice.path.isEmpty() || gone(context) || !store) co_return;
    if (const auto problem = videoProblem(choice.path, QFileInfo(choice.path).size())) {
        toast(context, *problem);
        co_return;
    }
    const FileRead file = co_await readWholeAway(choice.path, kMaxSendBytes);
    if (gone(context) || !store) co_return;
    if (file.tooLarge) {
        toast(context, kVideoTooLarge);
        co_return;
    }
    if (!file.ok) {
        toast(context, kFileUnreadable);
        co_return;
    }
    if (const auto refused = store->sendFile(file.bytes, QStringLiteral("video"), QStringLiteral("video/mp4"),
                                             videoSendName(QFileInfo(choice.path).fileName())))
        toast(context, *refused);
}

QCoro::Task<std::optional<QString>> scanDialog(QPointer<QQuickItem> context, QPointer<QuelStore> store,
                                               QByteArray bytes, QString name) {
    if (gone(context) || !store) co_return std::nullopt;
    QVariantMap props;
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data()));
    props.insert(QStringLiteral("bytes"), bytes);
    props.insert(QStringLiteral("name"), name);
    const QVariant answer = co_await showDialog(context, QStringLiteral("qrc:/quel/qml/ScanDialog.qml"), props);
    // The type is checked first because toString() would also turn a bool or a number into text,
    // which would then pass for a ticket.
    if (answer.typeId() != QMetaType::QString || answer.toString().isEmpty()) co_return std::nullopt;
    co_return answer.toString();
}

// ---------------------------------------------------------------- ScanDialogState

ScanDialogState::ScanDialogState(QObject *parent) : QObject(parent) {}
ScanDialogState::~ScanDialogState() = default;
QObject *ScanDialogState::storeObject() const { return store_; }
void ScanDialogState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}
QColor ScanDialogState::kindColor() const { return fileLook(name_).color; }
QString ScanDialogState::kindSign() const { return fileLook(name_).sign; }

void ScanDialogState::start() {
    // The flag is not cleared again, so one state object runs one scan; another try needs a new
    // object.
    if (started_) return;
    started_ = true;
    run();
}

QCoro::Task<void> ScanDialogState::run() {
    QPointer<ScanDialogState> self(this);
    QPointer<QuelStore> store = store_;
    if (!store) {
        failure_ = kScanFailed;
        emit changed();
        co_return;
    }
    // The outcome is gathered in locals, because this object may be gone after the wait. Members
    // are written only once self has been checked.
    std::optional<QString> failure;
    bool virus = false;
    QString ticket;
    try {
        ticket = co_await store->scanFile(bytes_, name_);
    } catch (const ApiError &e) {
        failure = e.message.isEmpty() ? kScanFailed : e.message;
        // Needs status 422 and a "virus" entry that is not null: {"virus": null} counts as an
        // ordinary failure.
        virus = e.status == 422 && e.body.isObject() && e.body.toObject().contains(QStringLiteral("virus")) &&
                !e.body.toObject().value(QStringLiteral("virus")).isNull();
    } catch (...) {
        failure = kScanFailed;
    }
    if (!self) co_return;
    // An empty ticket counts as failure even without an exception, since scanDialog would take it
    // for a closed dialog.
    if (!failure && ticket.isEmpty()) failure = kScanFailed;
    if (failure) {
        self->failure_ = failure;
        self->virus_ = virus;
        emit self->changed();
        co_return;
    }
    // Both members are set before the signals go out, so a handler that reads the state finds it
    // complete.
    self->done_ = true;
    self->ticket_ = ticket;
    emit self->changed();
    emit self->passed(ticket);
}

// ---------------------------------------------------------------- PhotoSendState

PhotoSendState::PhotoSendState(QObject *parent) : QObject(parent) {}
// Releases whoever waits for finished when the page goes away undecided; after a send or close()
// this does nothing.
PhotoSendState::~PhotoSendState() { finish(false); }
QObject *PhotoSendState::storeObject() const { return store_; }
void PhotoSendState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    emit changed();
}

void PhotoSendState::finish(bool sent) {
    if (finished_) return;
    // Set before the signal, so a handler that calls close() or destroys the page cannot cause a
    // second one.
    finished_ = true;
    emit finished(sent);
}

void PhotoSendState::send(const QString &text) {
    if (sending_) return;
    if (!store_) {
        if (page_) toast(page_, QStringLiteral("The photo could not be sent."));
        return;
    }
    const auto refused =
        store_->sendPhoto(text, photo_.height, photo_.bytes, photo_.thumb, photo_.width, name_);
    // A refusal leaves sending_ false and the page unfinished, so the user can try again or close
    // it.
    if (refused) {
        if (page_) toast(page_, *refused);
        return;
    }
    // From here on send() and close() return at once, so the outcome stays "sent".
    sending_ = true;
    emit changed();
    finish(true);
}

void PhotoSendState::close() {
    if (sending_) return;
    finish(false);
}

} // namespace quel
