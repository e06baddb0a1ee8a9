#pragma once
// The microphone and the speaker as the app sees them: a recorder that writes an
// AAC file while it samples the input level, and a player of one local file at a
// time. The desktop implementations are in gst_audio.h; tests may use either a
// real one fed by a test source or a double of their own.
#include <QObject>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

// How a voice message is recorded.
struct RecordSettings {
    int bitRate = 32000;
    int sampleRate = 44100;
    int channels = 1;
};

class AudioRecorder : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Whether the microphone may be used.
    virtual QCoro::Task<bool> hasPermission() = 0;
    // Starts recording into `path`; false when it could not start.
    virtual QCoro::Task<bool> start(QString path, RecordSettings settings) = 0;
    // The input level just now in dBFS, or nothing when it cannot be read.
    virtual std::optional<double> levelDb() = 0;
    // Stops; the file is complete afterwards. False when the recording failed on
    // the way (device lost, encoder error) or could not be finished.
    virtual QCoro::Task<bool> stop() = 0;
    // True once something went wrong while recording.
    virtual bool failed() const = 0;
};

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Plays a local file from its start; false when it cannot be played.
    virtual QCoro::Task<bool> play(QString path) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;

signals:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void completed();
    // Playback broke off after it had started.
    void failedWhilePlaying();
};

} // namespace quel
