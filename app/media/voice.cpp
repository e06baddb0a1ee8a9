/*
 * Turns microphone recordings into finished clips and plays clips from files in the private media
 * folder. In the recorder a non-empty path_ marks a recording as under way: start() sets it before
 * opening the device, and stop(), cancel() and the destructor use it to find the file. A timer
 * collects levels meanwhile, which stop() reduces to bars. The player keeps one current key and a
 * map from keys to written files, so a clip is fetched once and its file lasts until dispose().
 * Both run as coroutines, so state is checked again after a wait.
 */
#include "media/voice.h"

#include "core/private_dir.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace quel {

// Linear between the ends: -25 dB gives (-25 + 50) / 50 = 0.5. Of the values that are not finite,
// plus infinity gives 1, while minus infinity and NaN give 0.
double levelOf(double db) {
    if (!std::isfinite(db)) return db > 0 ? 1.0 : 0.0;
    const double x = (db + 50.0) / 50.0;
    return x < 0 ? 0.0 : (x > 1 ? 1.0 : x);
}

// Picks samples at even steps instead of averaging them: 80 samples use every second one, 20 use
// each twice. The index i * c / 40 stays below c because i ends at 39. With no samples each bar is
// lround(0.2 * 26 + 4) = 9.
QList<int> waveOf(const QList<double> &samples) {
    const QList<double> levels = samples.isEmpty() ? QList<double>{0.2} : samples;
    const qsizetype c = levels.size();
    QList<int> bars;
    bars.reserve(40);
    for (qsizetype i = 0; i < 40; ++i) {
        const double l = levels.at(i * c / 40);
        bars << int(std::lround(l * 26 + 4)); // halves away from zero
    }
    return bars;
}

// Rounds to the nearest second before limiting: 1499 ms gives 1, 1500 ms gives 2, and 0 still
// gives 1.
int voiceSeconds(qint64 ms) {
    const qint64 s = std::llround(double(ms) / 1000.0);
    return int(s < 1 ? 1 : (s > 600 ? 600 : s));
}

// Looks for a substring, so a type with parameters such as "audio/ogg; codecs=opus" still matches.
// Whatever matches none of the three is named m4a.
QString voiceExtension(const QString &mime) {
    if (mime.contains(QLatin1String("webm"))) return QStringLiteral("webm");
    if (mime.contains(QLatin1String("ogg"))) return QStringLiteral("ogg");
    if (mime.contains(QLatin1String("wav"))) return QStringLiteral("wav");
    return QStringLiteral("m4a");
}

QString voiceFileName(const QString &key, const QString &mime) {
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QStringLiteral("cv_voice_") + QString::fromLatin1(hash) + QLatin1Char('.') + voiceExtension(mime);
}

// ---- recorder

VoiceRecorder::VoiceRecorder(std::unique_ptr<AudioRecorder> recorder, const Clock *clock, QObject *parent)
    : QObject(parent), recorder_(std::move(recorder)), clock_(clock) {
    timer_.setInterval(levelEveryMs);
    connect(&timer_, &QTimer::timeout, this, &VoiceRecorder::sample);
}

VoiceRecorder::~VoiceRecorder() {
    timer_.stop();
    // A recording nobody stopped is not kept.
    if (!path_.isEmpty()) QFile::remove(path_);
}

// Does nothing once dispose() has dropped the recorder. A skipped reading leaves no gap in
// levels_, so the samples carry no times.
void VoiceRecorder::sample() {
    if (!recorder_) return;
    const std::optional<double> db = recorder_->levelDb();
    if (!db) return; // a failed reading is skipped
    levels_ << levelOf(*db);
    emit levelsChanged();
}

QCoro::Task<std::optional<QString>> VoiceRecorder::start() {
    // The object may be destroyed during a wait, so self is tested after each co_await before a
    // member is touched.
    QPointer<VoiceRecorder> self(this);
    if (!path_.isEmpty()) co_return std::nullopt;
    if (!recorder_) co_return kRecordNotStarted;
    const bool allowed = co_await recorder_->hasPermission();
    if (!self) co_return std::nullopt;
    if (!allowed) co_return kMicNotAllowed;
    const QString dir = privateMediaDir();
    if (dir.isEmpty()) co_return kRecordNotStarted;
    const QString path = dir + QStringLiteral("/cv_rec_") + QString::number(clock_->nowMs()) + QStringLiteral(".m4a");
    // The recorder writes into a file of the user's alone, made here before it opens it.
    if (!makePrivateFile(path)) co_return kRecordNotStarted;
    // Marked as under way at once, so a second start while this one opens the
    // device does nothing.
    path_ = path;
    const bool ok = co_await recorder_->start(path, RecordSettings{});
    if (!self) co_return std::nullopt;
    // stop() or cancel() may have cleared path_ while the device was opening. The file is then
    // removed and the start reported as failed; path_ is cleared only if it still names this file.
    if (!ok || path_ != path) {
        if (path_ == path) path_.clear();
        QFile::remove(path);
        co_return kRecordNotStarted;
    }
    // Taken after the device has opened, so the opening time does not count towards the length.
    started_ = clock_->nowMs();
    levels_.clear();
    emit levelsChanged();
    timer_.setInterval(levelEveryMs);
    timer_.start();
    co_return std::nullopt;
}

// Cuts to whole seconds where voiceSeconds() rounds: 1999 ms shows 1. A clock set back gives 0,
// not a negative number.
int VoiceRecorder::secs() const {
    if (path_.isEmpty()) return 0;
    const qint64 ms = clock_->nowMs() - started_;
    return ms < 0 ? 0 : int(ms / 1000);
}

QCoro::Task<RecordingResult> VoiceRecorder::stop() {
    QPointer<VoiceRecorder> self(this);
    if (path_.isEmpty()) co_return RecordingResult{};
    // Taken before the device is asked to stop, so the time it needs to close is not counted.
    const qint64 end = clock_->nowMs();
    timer_.stop();
    const QString path = path_;
    path_.clear();
    // Copied before the wait below, since a new start() clears levels_ and sets started_ again.
    const QList<double> levels = levels_;
    const qint64 started = started_;
    bool stopped = false;
    if (recorder_) stopped = co_await recorder_->stop();
    if (!stopped) {
        // Nothing was recorded (the device gave no sound): no empty file stays
        // behind, and it reads as too short. A recording that broke midway stays
        // where it is until the next start clears the folder.
        if (QFileInfo(path).size() <= 0) {
            QFile::remove(path);
            co_return RecordingResult{};
        }
        co_return RecordingResult{std::nullopt, true};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) co_return RecordingResult{std::nullopt, true};
    const QByteArray bytes = file.readAll();
    const bool read = file.error() == QFileDevice::NoError;
    file.close();
    if (!read) co_return RecordingResult{std::nullopt, true};
    // Removed only after a complete read; a file that could not be read stays on disk.
    QFile::remove(path);
    const qint64 length = end - started;
    // Under 600 ms or 200 bytes counts as too short: no clip, but failed stays false.
    if (length < 600 || bytes.size() < 200) co_return RecordingResult{};
    co_return RecordingResult{Recording{bytes, voiceSeconds(length), waveOf(levels)}, false};
}

QCoro::Task<void> VoiceRecorder::cancel() {
    QPointer<VoiceRecorder> self(this);
    timer_.stop();
    const QString path = path_;
    // Cleared before the wait, so a start() still opening the device finds the mismatch and gives
    // up.
    path_.clear();
    if (path.isEmpty()) co_return;
    if (recorder_) co_await recorder_->stop();
    QFile::remove(path);
}

// path_ is kept, so the destructor can still remove an unfinished file.
void VoiceRecorder::dispose() {
    timer_.stop();
    recorder_.reset();
}

// ---- player

VoicePlayer::VoicePlayer(std::unique_ptr<AudioPlayer> player, QObject *parent)
    : QObject(parent), player_(std::move(player)) {
    if (!player_) return;
    subscriptions_ << connect(player_.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        position_ = ms;
        emit changed();
    });
    subscriptions_ << connect(player_.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        duration_ = ms;
        emit changed();
    });
    // key_ stays while position_ returns to 0, so the next toggle() of this clip plays it from the
    // start, using the cached file.
    subscriptions_ << connect(player_.get(), &AudioPlayer::completed, this, [this] {
        playing_ = false;
        position_ = 0;
        emit changed();
    });
    subscriptions_ << connect(player_.get(), &AudioPlayer::failedWhilePlaying, this, [this] { fail(); });
}

VoicePlayer::~VoicePlayer() { dispose(); }

void VoicePlayer::fail() {
    loading_ = false;
    playing_ = false;
    emit changed();
}

QCoro::Task<std::optional<QString>> VoicePlayer::toggle(QString key, QString mime, Fetch fetch) {
    QPointer<VoicePlayer> self(this);
    if (!player_) co_return kVoiceUnplayable;
    if (key_ == key && playing_) {
        player_->pause();
        playing_ = false;
        emit changed();
        co_return std::nullopt;
    }
    // A position above 0 means the clip was paused partway; at 0 it goes through the full start
    // below.
    if (key_ == key && position_ > 0) {
        player_->resume();
        playing_ = true;
        emit changed();
        co_return std::nullopt;
    }
    if (loading_) co_return std::nullopt;
    loading_ = true;
    key_ = key;
    playing_ = false;
    position_ = 0;
    duration_ = 0;
    emit changed();
    player_->stop();

    QString path = cache_.value(key);
    if (path.isEmpty()) {
        std::optional<QByteArray> bytes;
        try {
            bytes = co_await fetch();
        } catch (...) {
            bytes.reset();
            if (self) fail();
            co_return self ? std::optional<QString>(kVoiceUnplayable) : std::nullopt;
        }
        if (!self) co_return std::nullopt;
        if (!bytes) {
            loading_ = false;
            // A missing clip stops being the current one, whereas fail() leaves key_ set.
            key_.reset();
            emit changed();
            co_return kVoiceGone;
        }
        const QString dir = privateMediaDir();
        const QString target = dir.isEmpty() ? QString() : dir + QLatin1Char('/') + voiceFileName(key, mime);
        if (!writePrivateFile(target, *bytes)) {
            fail();
            co_return kVoiceUnplayable;
        }
        path = target;
        // Entered only after a successful write, so a failed one is fetched again next time.
        cache_.insert(key, path);
    }
    // Another clip was chosen while this one loaded.
    if (key_ != key) {
        loading_ = false;
        emit changed();
        co_return std::nullopt;
    }
    const bool ok = co_await player_->play(path);
    if (!self) co_return std::nullopt;
    // Another clip is current now, so loading_ and playing_ are left alone.
    if (key_ != key) co_return std::nullopt;
    if (!ok) {
        fail();
        co_return kVoiceUnplayable;
    }
    loading_ = false;
    playing_ = true;
    emit changed();
    co_return std::nullopt;
}

// Disconnects first, so signals sent while the player stops change nothing here. A second call, as
// from the destructor, finds nothing left to do.
void VoicePlayer::dispose() {
    for (const auto &c : subscriptions_) disconnect(c);
    subscriptions_.clear();
    if (player_) player_->stop();
    player_.reset();
    for (const QString &path : std::as_const(cache_)) QFile::remove(path);
    cache_.clear();
    loading_ = false;
    playing_ = false;
}

} // namespace quel
