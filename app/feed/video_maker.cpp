/*
 * Runs the page that turns a script, photos and a voice into a video, and looks after the videos
 * made. Inputs are kept here; jobs, voices and the account belong to the store, whose change
 * signal leads to redraw. Work starts once both store and page are set: it restores the voice,
 * loads the jobs and follows the running ones by timer, round after round, until none is left.
 * Long actions are coroutines that hold a guarded pointer to the page and check it after a wait,
 * as the page may be gone by then.
 */
#include "feed/video_maker.h"

#include "core/api.h"
#include "core/store.h"
#include "facilities/gst_audio.h"
#include "facilities/secure_store.h"
#include "feed/picture_pick.h"
#include "media/files.h"
#include "media/voice.h"
#include "photo/photo.h"
#include "ui/blocks.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QTimer>

namespace quel {

namespace {

class SystemTimers final : public MakerTimers {
public:
    // The caller owns the returned object, and destroying it cancels the call. The callback is
    // tied to the timer itself, so it cannot fire after that.
    std::unique_ptr<QObject> after(int ms, std::function<void()> fire) override
    {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(fire));
        timer->start(ms);
        return timer;
    }
};

const QString kVoiceUnplayableText = QStringLiteral("The voice could not be played.");

} // namespace

MakerTimers *MakerTimers::system()
{
    static SystemTimers timers;
    return &timers;
}

// ---------------------------------------------------------------- job cards

JobRow jobRowOf(const QuelStore &store, const VideoJob &job, const QString &postingId)
{
    JobRow r;
    r.id = job.id;
    r.kind = feed::jobKind(job);
    r.title = job.title;
    r.ratio = feed::jobRatio(job.format);
    r.posting = !postingId.isEmpty() && postingId == job.id;
    // While one video is being posted the button is off on all cards, and posting marks just the
    // one concerned. With "b" being posted, card "a" has posting false and postEnabled false.
    r.postEnabled = postingId.isEmpty();
    // Anything neither failed nor running is drawn as finished, and only then does the row get a
    // file address. A percentage is set for running jobs alone.
    if (r.kind == QLatin1String("failed")) {
        r.line = feed::failedText(job);
    } else if (r.kind == QLatin1String("running")) {
        r.line = feed::runningLine(job);
        r.percent = feed::shownPercent(job.pct);
    } else {
        r.line = QStringLiteral("✅ ") + job.title;
        r.made = feed::madeLine(job.seconds);
        r.fileUrl = store.videoUrl(job.id);
    }
    return r;
}

QVariant JobCardModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const JobRow &r = rows_.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case KindRole: return r.kind;
    case LineRole: return r.line;
    case PercentRole: return r.percent;
    case MadeRole: return r.made;
    case TitleRole: return r.title;
    case RatioRole: return r.ratio;
    case FileUrlRole: return r.fileUrl;
    case PostingRole: return r.posting;
    case PostEnabledRole: return r.postEnabled;
    default: return {};
    }
}

QHash<int, QByteArray> JobCardModel::roleNames() const
{
    // These names are what the QML delegates bind to, so renaming one here breaks them without a
    // compile error. The job's id is called "jobId" because "id" is a reserved word in QML.
    return {{IdRole, "jobId"},     {KindRole, "kind"},   {LineRole, "line"},       {PercentRole, "percent"},
            {MadeRole, "made"},    {TitleRole, "title"}, {RatioRole, "ratio"},     {FileUrlRole, "fileUrl"},
            {PostingRole, "posting"}, {PostEnabledRole, "postEnabled"}};
}

// ---------------------------------------------------------------- the page

std::function<std::unique_ptr<AudioPlayer>()> &VideoMakerScreenState::playerMaker()
{
    // Returned by reference, so the maker can be swapped. The constructor calls it once, so a swap
    // affects pages created afterwards.
    static std::function<std::unique_ptr<AudioPlayer>()> maker = [] { return std::make_unique<GstPlayer>(); };
    return maker;
}

MakerTimers *&VideoMakerScreenState::timers()
{
    static MakerTimers *t = MakerTimers::system();
    return t;
}

VideoMakerScreenState::VideoMakerScreenState(QObject *parent)
    : QObject(parent), voicePlayer_(std::make_unique<VoicePlayer>(playerMaker()()))
{
    // The voices list shows which sample is playing, so a change in the player has to redraw the
    // page.
    connect(voicePlayer_.get(), &VoicePlayer::changed, this, &VideoMakerScreenState::redraw);
}

VideoMakerScreenState::~VideoMakerScreenState()
{
    // Removed: the following ends, and the samples' files go with their player.
    pollTimer_.reset();
    // Cut before dispose, so nothing the player emits while shutting down calls redraw on a page
    // being destroyed.
    disconnect(voicePlayer_.get(), nullptr, this, nullptr);
    voicePlayer_->dispose();
}

QObject *VideoMakerScreenState::storeObject() const { return store_; }

void VideoMakerScreenState::setStore(QObject *store)
{
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    disconnect(storeLink_);
    store_ = s;
    emit storeChanged();
    if (!store_) return;
    // Remembered here so that changed can tell a new account from an ordinary change in the same
    // store.
    owner_ = store_->userId;
    storeLink_ = connect(store_, &QuelStore::changed, this, &VideoMakerScreenState::changed);
    redraw();
    // Store and page may arrive in either order, so both setters make this check, and started_
    // lets only one of them start the work.
    if (page_ && !started_) {
        started_ = true;
        start();
    }
}

void VideoMakerScreenState::setPage(QQuickItem *page)
{
    if (page == page_) return;
    page_ = page;
    emit storeChanged();
    // Shown: the page starts its work once it has both its store and its place.
    if (page_ && store_ && !started_) {
        started_ = true;
        start();
    }
}

void VideoMakerScreenState::setScript(const QString &text)
{
    const QString cut = text.left(feed::kScriptMax);
    if (cut == script_) return;
    script_ = cut;
    redraw();
}

// The size counts UTF-16 units, as the cut in setScript does, so an emoji outside the basic plane
// counts as two.
QString VideoMakerScreenState::counter() const { return QStringLiteral("%1/%2").arg(script_.size()).arg(feed::kScriptMax); }

QVariantList VideoMakerScreenState::formats() const
{
    QVariantList out;
    for (const feed::VideoFormat &f : feed::videoFormats())
        out.append(QVariantMap{{QStringLiteral("key"), f.key}, {QStringLiteral("label"), f.label},
                               {QStringLiteral("ratio"), f.ratio}});
    return out;
}

QVariantList VideoMakerScreenState::voices() const
{
    QVariantList out;
    if (!store_) return out;
    const QString current = voicePlayer_->currentKey();
    for (const Voice &v : store_->voices) {
        const bool usable = feed::voiceUsable(v.id, store_->gvoice);
        out.append(QVariantMap{
            {QStringLiteral("id"), v.id},
            {QStringLiteral("label"), v.id == feed::kFreeVoice ? v.name + QStringLiteral(" · free") : v.name},
            {QStringLiteral("usable"), usable},
            {QStringLiteral("chosen"), v.id == choice_.id},
            {QStringLiteral("playing"), voicePlayer_->playing() && feed::sampleOf(current, v.id)},
        });
    }
    return out;
}

bool VideoMakerScreenState::locked() const
{
    // Covers the time between the press and the service's answer, when the new job may not be in
    // the list yet. From then on a running job keeps the page locked.
    if (making_) return true;
    if (!store_) return false;
    for (const VideoJob &j : store_->videoJobs)
        if (j.running()) return true;
    return false;
}

bool VideoMakerScreenState::slidersOff() const
{
    // The free voice has no pitch or speed to set, and without gvoice the sliders are off for all
    // voices.
    return choice_.id == feed::kFreeVoice || !store_ || !store_->gvoice || locked();
}

bool VideoMakerScreenState::canMake() const { return store_ && store_->videoReady && !locked(); }
bool VideoMakerScreenState::loaded() const { return store_ && store_->videoLoaded; }
bool VideoMakerScreenState::settingUp() const { return store_ && store_->videoLoaded && !store_->videoReady; }

void VideoMakerScreenState::changed()
{
    // Must come before redraw, or the rows would be drawn once with the last account's state.
    if (store_ && store_->userId != owner_) accountChanged();
    redraw();
}

void VideoMakerScreenState::accountChanged()
{
    // Another account (or none): nothing of the last one is followed, shown or sent.
    owner_ = store_ ? store_->userId : QString();
    pollTimer_.reset();
    armed_ = false;
    postingId_.clear();
    choice_ = feed::VoiceChoice{};
    photoUrls_.clear();
    photoBytes_.clear();
    script_.clear();
    note_.clear();
    noteBad_ = false;
}

void VideoMakerScreenState::redraw()
{
    QList<JobRow> rows;
    if (store_)
        for (const VideoJob &j : store_->videoJobs) rows.append(jobRowOf(*store_, j, postingId_));
    jobs_.setRows(rows);
    emit shownChanged();
}

void VideoMakerScreenState::say(const QString &text, bool bad)
{
    note_ = text;
    noteBad_ = bad;
    redraw();
}

void VideoMakerScreenState::toastText(const QString &text)
{
    emit noticed(text);
    if (page_) toast(page_, text);
}

// Returns a copy, not a pointer into the list, so a caller can hold it across a wait while the
// store replaces its jobs.
std::optional<VideoJob> VideoMakerScreenState::jobOf(const QString &id) const
{
    if (!store_) return std::nullopt;
    for (const VideoJob &j : store_->videoJobs)
        if (j.id == id) return j;
    return std::nullopt;
}

// ---- start and refresh

void VideoMakerScreenState::start() { runStart(); }

QCoro::Task<void> VideoMakerScreenState::runStart()
{
    QPointer<VideoMakerScreenState> self(this);
    if (!store_ || refreshing_) co_return;
    refreshing_ = true;
    redraw();
    // The kept voice; a store that cannot be read keeps the defaults.
    if (store_->secure) {
        try {
            // If the read throws, the assignment never happens and choice_ stays whole.
            choice_ = feed::restoreVoice(store_->secure->read(QuelStore::kVideoVoiceKey), choice_);
        } catch (...) {
        }
    }
    QPointer<QuelStore> store = store_;
    const std::optional<QString> error = co_await store->loadVideo();
    if (!self) co_return;
    self->refreshing_ = false;
    if (!self->store_) co_return;
    if (error) self->toastText(*error);
    QStringList listed;
    for (const Voice &v : self->store_->voices) listed.append(v.id);
    // Possible only after the load, which brings the list of voices and whether the paid ones are
    // available. The kept id may name a voice no longer offered; pitch and speed are left alone.
    self->choice_.id = feed::settleVoice(self->choice_.id, listed, self->store_->gvoice);
    self->redraw();
    // Jobs already running when the page opens are picked up here, not just those started from it.
    self->follow();
}

// ---- the inputs

void VideoMakerScreenState::setFormat(const QString &key)
{
    if (locked()) return;
    // A key not in the list of formats changes nothing, so format_ holds a known one when the
    // request is made.
    for (const feed::VideoFormat &f : feed::videoFormats())
        if (f.key == key) {
            format_ = key;
            redraw();
        }
}

void VideoMakerScreenState::chooseVoice(const QString &id)
{
    if (!store_ || locked() || !feed::voiceUsable(id, store_->gvoice)) return;
    choice_.id = id;
    keepVoice();
    redraw();
}

void VideoMakerScreenState::setPitch(double v)
{
    if (slidersOff()) return;
    // The value is brought into the slider's range and held in memory. It is written to the secure
    // store with the next voice chosen or heard, not on each move of the slider.
    choice_.pitch = feed::sliderValue(v, feed::kPitchLow, feed::kPitchHigh);
    redraw();
}

void VideoMakerScreenState::setSpeed(double v)
{
    if (slidersOff()) return;
    choice_.speed = feed::sliderValue(v, feed::kSpeedLow, feed::kSpeedHigh);
    redraw();
}

void VideoMakerScreenState::keepVoice()
{
    // Written without waiting; a failed write is ignored.
    if (!store_ || !store_->secure) return;
    try {
        store_->secure->write(QuelStore::kVideoVoiceKey, feed::keptVoiceText(choice_));
    } catch (...) {
    }
}

void VideoMakerScreenState::hear(const QString &id) { runHear(id); }

QCoro::Task<void> VideoMakerScreenState::runHear(QString id)
{
    QPointer<VideoMakerScreenState> self(this);
    if (!store_ || !feed::voiceUsable(id, store_->gvoice)) co_return;
    choice_.id = id;
    redraw();
    keepVoice();
    const QJsonObject settings = feed::sampleSettings(id, choice_.pitch, choice_.speed);
    // Made from the very settings the fetch sends, so the key and the sample belong to the same
    // voice, pitch and speed.
    const QString key = feed::sampleKey(settings);
    QPointer<QuelStore> store = store_;
    // Tells three cases apart: unset means the fetch did not fail, a text is the service's
    // message, and an empty string is a failure without one. It is shared because the player gets
    // its own copy of the fetch.
    auto failure = std::make_shared<std::optional<QString>>();
    VoicePlayer::Fetch fetch = [store, settings, failure]() -> QCoro::Task<std::optional<QByteArray>> {
        if (!store) co_return std::nullopt;
        try {
            const QByteArray bytes = co_await store->voiceSample(settings);
            co_return bytes;
        } catch (const ApiError &e) {
            *failure = e.message;
        } catch (...) {
            *failure = QString();
        }
        co_return std::nullopt;
    };
    const std::optional<QString> error = co_await voicePlayer_->toggle(key, QStringLiteral("audio/wav"), fetch);
    if (!self) co_return;
    // The fetch's failure goes first, as it can carry the service's reason, while the player's
    // error leads to the general text.
    if (*failure) self->toastText((*failure)->isEmpty() ? kVoiceUnplayableText : **failure);
    else if (error) self->toastText(kVoiceUnplayableText);
    self->redraw();
}

void VideoMakerScreenState::addPhotos() { runAddPhotos(); }

QCoro::Task<void> VideoMakerScreenState::runAddPhotos()
{
    QPointer<VideoMakerScreenState> self(this);
    // picking_ keeps a second chooser from opening while one is waiting for its answer.
    if (locked() || picking_ || photoUrls_.size() >= feed::kMakerPhotos) co_return;
    picking_ = true;
    QPointer<QQuickItem> page = page_;
    auto asking = feed::pickPictures(page, QStringLiteral("Choose photos"), true);
    const feed::PicturePick pick = co_await std::move(asking);
    if (!self) co_return;
    self->picking_ = false;
    if (pick.failed) {
        self->toastText(QStringLiteral("That photo could not be read."));
        co_return;
    }
    co_await self->addPhotoFiles(pick.paths);
}

QCoro::Task<void> VideoMakerScreenState::addPhotoFiles(QStringList paths)
{
    QPointer<VideoMakerScreenState> self(this);
    try {
        for (const QString &path : paths) {
            // Checked before each file, so a large choice is taken in part: with 3 photos held, a
            // limit of 5 and 4 chosen, two are added and the third brings the notice.
            if (self->photoUrls_.size() >= feed::kMakerPhotos) {
                self->toastText(QStringLiteral("Up to 5 photos."));
                co_return;
            }
            const FileRead file = co_await readWholeAway(path, kMaxPictureFileBytes);
            if (!self) co_return;
            // Thrown to leave the loop: photos added before stay, the rest of the choice is
            // dropped. A PhotoProblem shows its own text, any other exception the general one.
            if (file.tooLarge) throw PhotoProblem(kPictureTooBig);
            if (!file.ok) throw std::runtime_error("unreadable");
            const QString url = co_await videoPhoto(file.bytes);
            if (!self) co_return;
            // Takes what follows the last comma of the data address: "data:image/jpeg;base64,QUJD"
            // gives "QUJD", which decodes to "ABC".
            const auto bytes = QByteArray::fromBase64Encoding(url.mid(url.lastIndexOf(QLatin1Char(',')) + 1).toLatin1());
            self->photoUrls_.append(url);
            // Added even when decoding fails, as an empty entry. The two lists share their
            // indexes, and a gap would show and remove the wrong photo.
            self->photoBytes_.append(bytes ? *bytes : QByteArray());
            self->redraw();
        }
    } catch (const PhotoProblem &p) {
        if (self) self->toastText(p.message);
    } catch (...) {
        if (self) self->toastText(QStringLiteral("That photo could not be read."));
    }
}

void VideoMakerScreenState::removePhoto(int index)
{
    if (index < 0 || index >= photoUrls_.size()) return;
    photoUrls_.removeAt(index);
    photoBytes_.removeAt(index);
    redraw();
}

// ---- the make request

void VideoMakerScreenState::make() { runMake(); }

QCoro::Task<void> VideoMakerScreenState::runMake()
{
    QPointer<VideoMakerScreenState> self(this);
    if (!store_ || locked()) co_return;
    const QString script = script_.trimmed();
    // Measured after trimming, so a script of blanks counts as empty.
    if (script.size() < feed::kScriptMin) {
        say(QStringLiteral("Upar box me apni script likhein (max 450 akshar)."), true);
        co_return;
    }
    // Takes the focus from the item that has it, so typing does not go on in a script that is
    // cleared once the request succeeds.
    if (page_ && page_->window() && page_->window()->activeFocusItem()) page_->window()->activeFocusItem()->setFocus(false);
    making_ = true;
    note_ = QStringLiteral("Ilsena aapki script bolkar video bana rahi hai…");
    noteBad_ = false;
    redraw();
    QPointer<QuelStore> store = store_;
    const QJsonObject voice = feed::voiceNow(choice_, store_->gvoice);
    const QuelStore::VideoMade made =
        co_await store->makeVideo(format_, photoUrls_, script.left(feed::kScriptMax), voice);
    if (!self) co_return;
    // Before say, which redraws: the page would otherwise still look locked. After an error the
    // script and photos remain for another try; after success just the script is cleared.
    self->making_ = false;
    if (made.error) {
        self->say(*made.error, true);
        co_return;
    }
    self->script_.clear();
    self->say(QString());
    self->follow();
}

// ---- following the jobs

void VideoMakerScreenState::follow()
{
    // Dropping the old timer first makes follow callable at any time: there is at most one
    // waiting, and it watches the jobs running now.
    pollTimer_.reset();
    armed_ = false;
    // A round under way follows again when it ends: never two rounds at once.
    if (rounding_ || !store_) return;
    QStringList watched;
    for (const VideoJob &j : store_->videoJobs)
        if (j.running()) watched.append(j.id);
    if (watched.isEmpty()) return;
    QPointer<VideoMakerScreenState> self(this);
    armed_ = true;
    // The timer is owned by pollTimer_. Starting the round directly from its callback could let
    // follow destroy the timer while that callback is still running.
    pollTimer_ = timers()->after(kPollMs, [self, watched] {
        if (!self) return;
        self->armed_ = false;
        // The round starts once the timer's own call has returned; from now on a
        // follow waits for its end.
        self->rounding_ = true;
        QMetaObject::invokeMethod(self, [self, watched] { if (self) self->round(watched); }, Qt::QueuedConnection);
    });
}

QCoro::Task<void> VideoMakerScreenState::round(QStringList watched)
{
    QPointer<VideoMakerScreenState> self(this);
    const QString owner = owner_;
    QPointer<QuelStore> store = store_;
    for (const QString &id : watched) {
        // Asked again for each job, as the account can change during the wait for the one before.
        if (!store || store->userId != owner) break;
        // A failed refresh is ignored: the next round asks again.
        co_await store->videoStatus(id);
        if (!self) co_return;
    }
    // Must be cleared before follow below, which does nothing while a round is marked as under
    // way.
    self->rounding_ = false;
    if (!self->store_ || self->store_->userId != owner) co_return;
    bool ready = false;
    for (const QString &id : watched) {
        const std::optional<VideoJob> j = self->jobOf(id);
        // All watched jobs were running when the timer was set, so "done" means finished since
        // then. Two finished in one round give one notice, and a finished job is not watched
        // again, so it is not announced twice.
        if (j && j->status == QLatin1String("done")) ready = true;
    }
    if (ready) self->toastText(QStringLiteral("Your video is ready."));
    self->follow();
}

// ---- finished videos

void VideoMakerScreenState::toPost(const QString &jobId) { runToPost(jobId); }

QCoro::Task<void> VideoMakerScreenState::runToPost(QString jobId)
{
    QPointer<VideoMakerScreenState> self(this);
    // One post at a time: a second press, on this card or another, is turned away until postingId_
    // is empty again.
    if (!store_ || !postingId_.isEmpty()) co_return;
    const std::optional<VideoJob> job = jobOf(jobId);
    if (!job) co_return;
    postingId_ = jobId;
    redraw();
    QPointer<QuelStore> store = store_;
    const std::optional<QString> error = co_await store->shareVideoToPost(*job, job->title);
    if (!self) co_return;
    // Cleared on failure too, so the buttons come back and the video can be tried again.
    self->postingId_.clear();
    self->redraw();
    if (error) {
        self->toastText(*error);
        co_return;
    }
    self->toastText(QStringLiteral("Posted on POST: everybody can see it for 24 hours."));
    emit self->posted();
}

void VideoMakerScreenState::deleteJob(const QString &jobId) { runDelete(jobId); }

QCoro::Task<void> VideoMakerScreenState::runDelete(QString jobId)
{
    QPointer<VideoMakerScreenState> self(this);
    if (!store_ || !page_) co_return;
    // Taken before the question is shown, as the account may change while it is open.
    const QString owner = owner_;
    QPointer<QQuickItem> page = page_;
    const bool sure = co_await confirmIt(page, QStringLiteral("Delete this video?"),
                                         QStringLiteral("It is taken off the server."), QStringLiteral("Delete"));
    if (!self || !sure || !self->store_) co_return;
    // Asked for one account: never deleted for another.
    if (self->store_->userId != owner) co_return;
    QPointer<QuelStore> store = self->store_;
    const std::optional<QString> error = co_await store->deleteVideo(jobId);
    if (!self) co_return;
    self->toastText(error.value_or(QStringLiteral("Video deleted.")));
}

// ---------------------------------------------------------------- thumbnails

MakerThumb::MakerThumb(QQuickItem *parent) : QQuickPaintedItem(parent) {}

void MakerThumb::setMaker(QObject *maker)
{
    auto *m = qobject_cast<VideoMakerScreenState *>(maker);
    if (m == maker_) return;
    // Without this a change in the former maker would go on reloading this thumbnail.
    if (maker_) disconnect(maker_, nullptr, this, nullptr);
    maker_ = m;
    if (maker_) connect(maker_, &VideoMakerScreenState::shownChanged, this, &MakerThumb::reload);
    reload();
    emit changed();
}

void MakerThumb::setIndex(int index)
{
    if (index == index_) return;
    index_ = index;
    reload();
    emit changed();
}

void MakerThumb::reload()
{
    QByteArray bytes;
    // An index outside the list leaves the bytes empty, which clears the picture, as when the last
    // photo is removed.
    if (maker_ && index_ >= 0 && index_ < maker_->photoBytes().size()) bytes = maker_->photoBytes().at(index_);
    // Redrawn often (every key typed): decoded again only for other bytes.
    if (bytes.constData() == shownBytes_.constData() && bytes.size() == shownBytes_.size()) return;
    shownBytes_ = bytes;
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QImage img;
    // Read from the image's header where the format allows, before any pixels are decoded.
    const QSize size = reader.size();
    if (size.isValid() && size.width() > 0) {
        // Decoded small: the photo is at most 1280 wide, the thumbnail 162.
        const int w = std::min(kDecodeWidth, size.width());
        // Keeps the proportions: at a decode width of 162, a 1280 by 720 photo becomes 162 by 91.
        // Smaller photos are not enlarged, the product is taken in 64 bits against overflow, and a
        // very flat picture keeps a height of at least 1.
        reader.setScaledSize(QSize(w, std::max(1, int(qint64(size.height()) * w / size.width()))));
        img = reader.read();
    }
    image_ = img;
    update();
}

void MakerThumb::paint(QPainter *painter)
{
    if (image_.isNull()) return;
    // Cropped to fill.
    const QSizeF box = size();
    // The larger factor fills both directions: for a 162 by 91 image in a 100 by 100 box it is
    // about 1.1, so the picture is drawn 178 wide and 100 high. Centred, it starts at about -39,
    // and equal strips on the left and right fall outside.
    const double scale = std::max(box.width() / image_.width(), box.height() / image_.height());
    const QSizeF drawn(image_.width() * scale, image_.height() * scale);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn),
                       image_);
}

} // namespace quel
