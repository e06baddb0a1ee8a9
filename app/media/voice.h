#pragma once
// Voice messages: VoiceRecorder records the microphone into an AAC file while it
// samples the input level, Recording is the finished clip, and VoicePlayer plays
// one clip at a time and tells its listeners where playback stands. They know
// nothing of chats or sealing: the caller sends the Recording and supplies the
// bytes to play.
#include "core/clock.h"
#include "facilities/audio.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

struct Recording {
    QByteArray bytes; // an MPEG-4 audio file with AAC-LC
    int seconds = 0;  // 1 to 600
    QList<int> wave;  // 40 bars, each 4 to 30
};

// What stop() gives: the clip, or none with `failed` telling a broken recording
// (device lost, encoder error, unreadable file) from one that was too short.
struct RecordingResult {
    std::optional<Recording> clip;
    bool failed = false;
};

// A level in dBFS as a bar fraction: -50 dB or less is 0, 0 dB or more is 1.
double levelOf(double db);
// The 40 bars of a clip from its level samples (0.2 when there are none).
QList<int> waveOf(const QList<double> &levels);
// A clip's length in whole seconds, 1 to 600.
int voiceSeconds(qint64 ms);
// The extension a clip of that MIME type is written with.
QString voiceExtension(const QString &mime);
// The file name of a clip in the private folder; keys are hashed, so two keys
// never share a file and nothing from a key reaches the file system.
QString voiceFileName(const QString &key, const QString &mime);

inline const QString kMicNotAllowed = QStringLiteral("Allow the microphone for Quelmo to record a voice message.");
inline const QString kRecordNotStarted = QStringLiteral("The recording could not be started. Please try again.");
inline const QString kRecordFailed = QStringLiteral("The recording failed. Please try again.");
inline const QString kVoiceGone = QStringLiteral("That voice message is not there any more.");
inline const QString kVoiceUnplayable = QStringLiteral("This voice message could not be played.");

class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    explicit VoiceRecorder(std::unique_ptr<AudioRecorder> recorder, const Clock *clock = SystemClock::instance(),
                           QObject *parent = nullptr);
    ~VoiceRecorder() override;

    // An error text, or none (also when a recording is already under way).
    QCoro::Task<std::optional<QString>> start();
    QCoro::Task<RecordingResult> stop();
    QCoro::Task<void> cancel();
    // Whole seconds since the recording started; 0 when idle.
    int secs() const;
    bool recording() const { return !path_.isEmpty(); }
    // The level samples of the recording under way (or of the last one).
    const QList<double> &levels() const { return levels_; }
    void dispose();

    // How often the level is read, in ms (tests shorten it).
    static inline int levelEveryMs = 150;

signals:
    void levelsChanged();

private:
    void sample();

    std::unique_ptr<AudioRecorder> recorder_;
    const Clock *clock_;
    QList<double> levels_;
    QTimer timer_;
    QString path_;
    qint64 started_ = 0;
};

class VoicePlayer : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentKey READ currentKey NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(qint64 position READ position NOTIFY changed)
    Q_PROPERTY(qint64 duration READ duration NOTIFY changed)
public:
    using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    explicit VoicePlayer(std::unique_ptr<AudioPlayer> player, QObject *parent = nullptr);
    ~VoicePlayer() override;

    // Plays, pauses or resumes the clip `key`; an error text or none.
    QCoro::Task<std::optional<QString>> toggle(QString key, QString mime, Fetch fetch);
    void dispose();

    QString currentKey() const { return key_.value_or(QString()); }
    bool hasCurrent() const { return key_.has_value(); }
    bool playing() const { return playing_; }
    bool loading() const { return loading_; }
    qint64 position() const { return position_; }
    qint64 duration() const { return duration_; }
    // The files written so far, by key.
    QHash<QString, QString> cache() const { return cache_; }

signals:
    void changed();

private:
    void fail();

    std::unique_ptr<AudioPlayer> player_;
    QHash<QString, QString> cache_;
    std::optional<QString> key_;
    bool playing_ = false;
    bool loading_ = false;
    qint64 position_ = 0;
    qint64 duration_ = 0;
    QList<QMetaObject::Connection> subscriptions_;
};

} // namespace quel
