/*
 * Carries a new post from the first choice to the finished upload. newPost shows the chooser and
 * either calls the caller's make action or pushes the editor page, whose state turns the chosen
 * mode into a picker, the poster sheet or text focus. The pickers fill one shared list of picks,
 * and runPost puts up the picks that have no key yet and creates the post from the keys and the
 * words. The work runs in coroutines that may outlast the page, so they hold guarded pointers and
 * look at them again after waiting. While photos are prepared or a post is going out, the busy
 * flag keeps other edits to the picks from starting. BytesThumb draws a pick from the bytes the
 * editor holds.
 */
#include "feed/new_post.h"

#include "core/feed.h"
#include "core/store.h"
#include "feed/picture_pick.h"
#include "feed/post_actions.h"
#include "feed/poster_sheet.h"
#include "feed/upload_file.h"
#include "media/files.h"
#include "photo/photo.h"
#include "ui/blocks.h"
#include "ui/file_dialogs.h"
#include "ui/navigator.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>

#include <qcoro/qcorosignal.h>

namespace quel {

namespace feed {

// The "make" tile appears only when the caller can act on it: newPost passes whether it was given
// an onMake. The other values become the editor's mode and are matched by opened().
QList<NewPostChoice> newPostChoices(bool video, bool withMake)
{
    if (video) {
        QList<NewPostChoice> out{{QStringLiteral("video"), QStringLiteral("Gallery"), QStringLiteral("An MP4 video")}};
        if (withMake)
            out.append({QStringLiteral("make"), QStringLiteral("Make with Ilsena"), QStringLiteral("Her voice and music")});
        return out;
    }
    return {{QStringLiteral("photos"), QStringLiteral("Gallery"), QStringLiteral("Up to 10 photos")},
            {QStringLiteral("ilsena"), QStringLiteral("Ilsena poster"), QStringLiteral("She makes it for you")},
            {QStringLiteral("write"), QStringLiteral("Write"), QStringLiteral("Only words")}};
}

// Judges the name and the size, not the contents: "CLIP.MP4" of exactly 41943040 bytes passes, one
// byte more is refused. The ending is tested first, so a large .mov gets the message about the
// type.
std::optional<QString> videoFileProblem(const QString &path, qint64 size)
{
    if (!path.toLower().endsWith(QLatin1String(".mp4"))) return QStringLiteral("Choose an MP4 video.");
    if (size > kPostVideoMax) return QStringLiteral("That video is too large (up to 40 MB).");
    return std::nullopt;
}

// i counts from 1, so callers add one to a list index; for a video both numbers are ignored.
QString uploadStatus(bool video, int i, int n)
{
    if (video) return QStringLiteral("Putting up the video…");
    return QStringLiteral("Putting up photo %1 of %2…").arg(i).arg(n);
}

// 7 picks leave room for 3, 10 or more for 0. The floor at 0 matters to addPhotos, which passes
// the result to mid(), where a length of -1 would take the whole list.
int photoRoom(int picks) { return std::max(0, kPostPhotos - picks); }

} // namespace feed

// ---------------------------------------------------------------- the editor

CreatePostScreenState::CreatePostScreenState(QObject *parent) : QObject(parent) {}

QObject *CreatePostScreenState::storeObject() const { return store_; }

// An object of another type becomes a null store, and the user getters then return empty strings.
void CreatePostScreenState::setStore(QObject *store)
{
    store_ = qobject_cast<QuelStore *>(store);
    emit shownChanged();
}

void CreatePostScreenState::setPage(QQuickItem *page)
{
    page_ = page;
    emit shownChanged();
}

void CreatePostScreenState::setVideo(bool on)
{
    video_ = on;
    emit shownChanged();
}

void CreatePostScreenState::setMode(const QString &mode)
{
    mode_ = mode;
    emit shownChanged();
}

// Cuts to 2000 characters and stays silent when nothing changed. Typed words arrive here and no
// textReplaced goes back; that signal is for changes that start in this class.
void CreatePostScreenState::setText(const QString &text)
{
    const QString cut = text.left(feed::kPostTextMax);
    if (cut == text_) return;
    text_ = cut;
    emit shownChanged();
}

QVariantList CreatePostScreenState::picks() const
{
    QVariantList out;
    for (const PostPick &p : picks_) {
        QString url;
        // Only a poster has a key before posting, so only posters get a url here; a photo's
        // picture comes through thumbBytes instead.
        if (p.key && store_) {
            FeedMedia m;
            m.key = *p.key;
            m.type = QStringLiteral("photo");
            m.w = 1080;
            m.h = 1080;
            url = store_->feedMediaUrl(m);
        }
        out.append(QVariantMap{{QStringLiteral("video"), p.video}, {QStringLiteral("key"), p.key.value_or(QString())},
                               {QStringLiteral("url"), url}});
    }
    return out;
}

QString CreatePostScreenState::userId() const { return store_ ? store_->userId : QString(); }
QString CreatePostScreenState::userName() const { return store_ ? store_->name.value_or(store_->displayName) : QString(); }
QString CreatePostScreenState::userPhoto() const { return store_ ? store_->photo.value_or(QString()) : QString(); }

// A thumbnail may ask with its starting index of -1, or for a place that a removal has just
// emptied; both give empty bytes, as do videos and posters.
QByteArray CreatePostScreenState::thumbBytes(int index) const
{
    return index >= 0 && index < picks_.size() ? picks_.at(index).bytes : QByteArray();
}

// A page that still exists but has left its window counts as not shown, which is how a task
// returning from a wait learns that the user has moved on.
bool CreatePostScreenState::shown() const { return page_ && page_->window(); }

void CreatePostScreenState::toastText(const QString &text)
{
    emit noticed(text);
    if (page_) toast(page_, text);
}

void CreatePostScreenState::opened()
{
    if (!shown()) return;
    if (mode_ == QLatin1String("photos")) photos();
    else if (mode_ == QLatin1String("ilsena")) ilsena();
    else if (mode_ == QLatin1String("video")) chooseVideo();
    else if (mode_ == QLatin1String("write")) emit focusText();
}

// Refused while busy: runPost works on its own copy of the list, so a pick removed then would
// vanish from the page and still be posted.
void CreatePostScreenState::removePick(int index)
{
    if (busy_ || index < 0 || index >= picks_.size()) return;
    picks_.removeAt(index);
    emit shownChanged();
}

// ---- photos

void CreatePostScreenState::photos() { runPhotos(); }

QCoro::Task<void> CreatePostScreenState::runPhotos()
{
    // The object can be destroyed while the chooser is open; this pointer then turns null, and
    // members must not be touched after a wait until it has been tested.
    QPointer<CreatePostScreenState> self(this);
    if (busy_) co_return;
    for (const PostPick &p : picks_)
        if (p.video) {
            toastText(QStringLiteral("A post has one video, or up to 10 photos."));
            co_return;
        }
    if (feed::photoRoom(int(picks_.size())) == 0) co_return;
    QPointer<QQuickItem> page = page_;
    auto asking = feed::pickPictures(page, QStringLiteral("Choose photos"), true);
    const feed::PicturePick pick = co_await std::move(asking);
    if (!self) co_return;
    if (pick.failed) {
        self->toastText(QStringLiteral("That photo could not be read."));
        co_return;
    }
    // A cancelled choice arrives as an empty list, which addPhotos ignores.
    co_await self->addPhotos(pick.paths);
}

QCoro::Task<void> CreatePostScreenState::addPhotos(QStringList paths)
{
    QPointer<CreatePostScreenState> self(this);
    if (paths.isEmpty() || busy_) co_return;
    busy_ = true;
    emit shownChanged();
    // The room is counted here again, as the picks may have changed while the chooser was open.
    // With 7 picks and 5 chosen paths, the first 3 are taken and the rest dropped.
    const QStringList taken = paths.mid(0, feed::photoRoom(int(picks_.size())));
    // Photos are prepared one after another and appended as each is ready. The first failure ends
    // the loop, but those already appended stay.
    try {
        for (const QString &path : taken) {
            const FileRead file = co_await readWholeAway(path, kMaxPictureFileBytes);
            if (!self) co_return;
            if (file.tooLarge) throw PhotoProblem(kPictureTooBig);
            if (!file.ok) throw std::runtime_error("unreadable");
            const ReadyPhoto photo = co_await readyPhoto(file.bytes);
            if (!self) co_return;
            PostPick p;
            p.bytes = photo.bytes;
            self->picks_.append(p);
            emit self->shownChanged();
        }
    } catch (const PhotoProblem &p) {
        if (self) self->toastText(p.message);
    } catch (...) {
        if (self) self->toastText(QStringLiteral("That photo could not be read."));
    }
    // Reached after success and after failure alike, so the editor does not stay busy because of
    // one bad photo.
    if (!self) co_return;
    self->busy_ = false;
    emit self->shownChanged();
}

// ---- the video

void CreatePostScreenState::chooseVideo() { runVideo(); }

QCoro::Task<void> CreatePostScreenState::runVideo()
{
    QPointer<CreatePostScreenState> self(this);
    if (busy_) co_return;
    // A pick of any kind blocks this, which keeps a video alone in its post.
    if (!picks_.isEmpty()) {
        toastText(QStringLiteral("A post has one video. Remove it to choose another."));
        co_return;
    }
    QPointer<QQuickItem> page = page_;
    // The filter shows more endings than can be posted; choosing a .mov, for example, leads to the
    // message from videoFileProblem.
    const QString filter = nameFilter(QStringLiteral("Videos"), feed::kVideoFileEndings);
    auto asking = chooseFileToOpen(page, QStringLiteral("Choose a video"), filter, picturesFolder());
    const FileChoice choice = co_await std::move(asking);
    if (!self || choice.path.isEmpty() || !self->shown()) co_return;
    co_await self->addVideo(choice.path);
}

QCoro::Task<void> CreatePostScreenState::addVideo(QString path)
{
    const QFileInfo info(path);
    if (const auto problem = feed::videoFileProblem(path, info.size())) {
        toastText(*problem);
        co_return;
    }
    // A missing file reports a size of 0 and so passes the size limit above; it is caught here.
    if (!info.isFile() || !info.isReadable()) {
        toastText(kFileGone);
        co_return;
    }
    // Kept as its file: it is streamed from there when put up.
    PostPick p;
    p.video = true;
    // The absolute path keeps the later upload independent of the working directory.
    p.path = info.absoluteFilePath();
    picks_.append(p);
    emit shownChanged();
}

// ---- a poster

void CreatePostScreenState::ilsena() { runIlsena(); }

QCoro::Task<void> CreatePostScreenState::runIlsena()
{
    QPointer<CreatePostScreenState> self(this);
    if (busy_) co_return;
    for (const PostPick &p : picks_)
        if (p.video) {
            toastText(QStringLiteral("A post has one video, or up to 10 photos."));
            co_return;
        }
    if (picks_.size() >= feed::kPostPhotos) {
        toastText(QStringLiteral("A post has up to 10 photos."));
        co_return;
    }
    QPointer<QQuickItem> page = page_;
    QPointer<QuelStore> store = store_;
    const std::optional<PosterChoice> poster = co_await showIlsenaPoster(page, store, text_.trimmed());
    if (!self || !poster || !self->shown()) co_return;
    PostPick p;
    // With its key set, the pick needs no upload: runPost takes the key as it is.
    p.key = poster->key;
    self->picks_.append(p);
    // The caption fills in only when there are no words once the sheet has closed, so the user's
    // own text is kept. It is cut to the same limit as typed text, and textReplaced makes the
    // input follow.
    if (self->text_.trimmed().isEmpty()) {
        self->text_ = poster->caption.left(feed::kPostTextMax);
        emit self->textReplaced(self->text_);
    }
    emit self->shownChanged();
}

// ---- the post

void CreatePostScreenState::post() { runPost(); }

QCoro::Task<void> CreatePostScreenState::runPost()
{
    QPointer<CreatePostScreenState> self(this);
    if (busy_ || !store_) co_return;
    const QString text = text_.trimmed();
    // An editor opened for video needs a pick even when there are words; otherwise either words or
    // a pick will do.
    if (video_ && picks_.isEmpty()) {
        toastText(QStringLiteral("Choose a video first."));
        co_return;
    }
    if (text.isEmpty() && picks_.isEmpty()) {
        toastText(QStringLiteral("Write something or add a photo."));
        co_return;
    }
    QPointer<QQuickItem> page = page_;
    QPointer<QuelStore> store = store_;
    const bool agreed = co_await feed::agreeToRules(page, store);
    // The rules question may stay open for long, so the object, the page and the store are all
    // tested again before anything is marked busy.
    if (!self || !agreed || !self->shown() || !self->store_) co_return;

    self->busy_ = true;
    emit self->shownChanged();
    // The loop waits between files, so it walks a copy that stays the same throughout. Keys are
    // appended in pick order, posters included.
    const QList<PostPick> picks = self->picks_;
    QStringList keys;
    bool anyVideo = false;
    for (int i = 0; i < picks.size(); ++i) {
        const PostPick &p = picks.at(i);
        anyVideo = anyVideo || p.video;
        if (p.key) {
            keys.append(*p.key);
            continue;
        }
        // The count runs over all picks, posters too: a poster followed by one photo shows "photo
        // 2 of 2".
        self->status_ = feed::uploadStatus(p.video, i + 1, int(picks.size()));
        emit self->shownChanged();
        QuelStore::Upload up;
        if (p.video) up = co_await feed::uploadFeedFileFrom(store, p.path, true);
        else up = co_await store->uploadFeedFile(p.bytes, false);
        // Leaving the page during an upload ends the task here, before createPost, so no post is
        // made.
        if (!self || !self->shown()) co_return;
        if (!up.key) {
            // Keys gathered so far are dropped: the next attempt puts every file up again.
            self->busy_ = false;
            self->status_.clear();
            emit self->shownChanged();
            self->toastText(up.error.value_or(QStringLiteral("The file could not be put up.")));
            co_return;
        }
        keys.append(*up.key);
    }
    self->status_ = QStringLiteral("Posting…");
    emit self->shownChanged();
    const std::optional<QString> error = co_await store->createPost(text, keys);
    if (!self || !self->shown()) co_return;
    self->busy_ = false;
    self->status_.clear();
    emit self->shownChanged();
    // On an error the words and picks are still in place, so the user can press post again.
    if (error) {
        self->toastText(*error);
        co_return;
    }
    // The text follows what was really sent, not the mode the editor was opened in.
    self->toastText(anyVideo ? QStringLiteral("Posted on POST. The video stays for 24 hours.")
                             : QStringLiteral("Posted in the Community."));
    self->text_.clear();
    self->picks_.clear();
    emit self->textReplaced(QString());
    emit self->shownChanged();
    emit self->done();
}

// ---------------------------------------------------------------- thumbnails

BytesThumb::BytesThumb(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void BytesThumb::setSource(QObject *source)
{
    if (source == source_) return;
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    // Connected by name because the source can be any QObject that has this signal and thumbBytes;
    // a typed connection would tie the thumbnail to one class.
    if (source_) connect(source_, SIGNAL(shownChanged()), this, SLOT(reload()));
    reload();
    emit changed();
}

void BytesThumb::setIndex(int index)
{
    if (index == index_) return;
    index_ = index;
    reload();
    emit changed();
}

void BytesThumb::setDecodeWidth(int width)
{
    if (width == decodeWidth_ || width < 1) return;
    decodeWidth_ = width;
    // Without this, reload would find the same bytes and keep the image decoded at the old width.
    shownBytes_.clear();
    reload();
    emit changed();
}

void BytesThumb::reload()
{
    QByteArray bytes;
    // Compares addresses, not contents. shownBytes_ shares the buffer with the pick and keeps it
    // alive, so the same address and size mean the same bytes.
    if (source_) QMetaObject::invokeMethod(source_, "thumbBytes", Q_RETURN_ARG(QByteArray, bytes), Q_ARG(int, index_));
    // Redrawn often (every key typed): decoded again only for other bytes.
    if (bytes.constData() == shownBytes_.constData() && bytes.size() == shownBytes_.size() && !image_.isNull()) return;
    shownBytes_ = bytes;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QImage img;
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0 && size.height() > 0) {
        const int w = std::min(decodeWidth_, size.width());
        // Decoded small to save memory, and not enlarged: 4000 by 3000 at width 200 becomes 200 by
        // 150. The 64-bit product avoids overflow, and the floor of 1 keeps a 5000 by 10 strip
        // from getting height 0.
        reader.setScaledSize(QSize(w, std::max(1, int(qint64(size.height()) * w / size.width()))));
        img = reader.read();
    }
    image_ = img;
    update();
}

void BytesThumb::paint(QPainter *painter)
{
    if (image_.isNull()) return;
    // Cropped to fill.
    const QSizeF box = size();
    // The larger scale covers the box on both sides. A 200 by 150 image in a 100 by 100 box is
    // scaled by 0.667 to about 133 by 100, and centring puts about 17 outside at the left and at
    // the right.
    const double scale = std::max(box.width() / image_.width(), box.height() / image_.height());
    const QSizeF drawn(image_.width() * scale, image_.height() * scale);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn),
                       image_);
}

// ---------------------------------------------------------------- newPost

QCoro::Task<void> newPost(QPointer<QQuickItem> context, QPointer<QuelStore> store, QPointer<Navigator> navigator,
                          bool video, std::function<void()> onMake)
{
    if (!context || !store) co_return;
    QVariantList tiles;
    for (const feed::NewPostChoice &c : feed::newPostChoices(video, bool(onMake)))
        tiles.append(QVariantMap{{QStringLiteral("value"), c.value}, {QStringLiteral("label"), c.label},
                                 {QStringLiteral("line"), c.line}});
    QVariantMap props;
    props.insert(QStringLiteral("video"), video);
    props.insert(QStringLiteral("tiles"), tiles);
    const std::optional<QVariant> answer =
        co_await runDialogOf(context, QStringLiteral("qrc:/quel/qml/NewPostBox.qml"), props);
    // Closing the box without a choice ends here, and so does a context that left its window
    // meanwhile.
    if (!answer || !answer->isValid() || answer->isNull() || !context || !context->window()) co_return;
    const QString value = answer->toString();
    if (value == QLatin1String("make")) {
        if (onMake) onMake();
        co_return;
    }
    if (!navigator || !store) co_return;
    QVariantMap page;
    page.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data()));
    page.insert(QStringLiteral("navigator"), QVariant::fromValue<QObject *>(navigator.data()));
    page.insert(QStringLiteral("video"), video);
    page.insert(QStringLiteral("mode"), value);
    QPointer<QQuickItem> editor =
        navigator->pushNear(context, QUrl(QStringLiteral("qrc:/quel/qml/CreatePostScreen.qml")), page);
    if (!editor) co_return;
    // The task lasts as long as the editor page, so a caller that awaits newPost continues once
    // the page is destroyed.
    co_await qCoro(editor.data(), &QObject::destroyed);
}

void NewPostStarter::start(QQuickItem *context, QObject *store, QObject *navigator, bool video, bool withMake)
{
    // The starter may be gone by the time a tile is picked, so the callback holds a guarded
    // pointer. Without withMake the function stays empty, and newPost then offers no "make" tile.
    QPointer<NewPostStarter> self(this);
    std::function<void()> make;
    if (withMake)
        make = [self] {
            if (self) emit self->makeChosen();
        };
    newPost(context, qobject_cast<QuelStore *>(store), qobject_cast<Navigator *>(navigator), video, make);
}

} // namespace quel
