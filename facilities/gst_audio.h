#pragma once
// Recorder and player on GStreamer. The recorder runs
//   source ! convert ! resample ! mono 44.1 kHz ! level ! AAC encoder ! mp4mux ! file
// and the player is a playbin. Sources and sinks are pipeline descriptions, so
// tests can record from "audiotestsrc" and play into "fakesink".
#include "facilities/audio.h"

#include <QByteArray>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace quel {

// Initialises GStreamer once per process; false when it cannot be used here.
bool gstReady();
// The AAC encoder this machine has ("avenc_aac" or "voaacenc"), or "" when none.
QByteArray aacEncoder();

class GstRecorder final : public AudioRecorder {
    Q_OBJECT
public:
    // `source`: a pipeline description of the microphone; "autoaudiosrc" takes the
    // desktop's default input.
    explicit GstRecorder(QByteArray source = "autoaudiosrc", QObject *parent = nullptr);
    ~GstRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    // True only once the microphone delivers sound: a missing or busy device
    // fails here, at once, not later at stop.
    QCoro::Task<bool> start(QString path, RecordSettings settings) override;
    std::optional<double> levelDb() override;
    // How long start waits for the first sound; tests shorten it.
    std::chrono::milliseconds startWait{3000};
    QCoro::Task<bool> stop() override;
    bool failed() const override { return failed_; }

    // A bus message, on this object's thread.
    void onMessage(GstMessage *m);

signals:
    void finishedStream(); // end of stream reached the file
    void brokeOff();
    void flowing(); // the first sound reached the meter

private:
    void teardown();

    QByteArray source_;
    GstElement *pipeline_ = nullptr;
    std::optional<double> level_;
    bool failed_ = false;
    bool ended_ = false;
    bool flowing_ = false;
};

class GstPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    // `sink`: a pipeline description of the speaker; "autoaudiosink" takes the
    // desktop's default output.
    explicit GstPlayer(QByteArray sink = "autoaudiosink", QObject *parent = nullptr);
    ~GstPlayer() override;

    QCoro::Task<bool> play(QString path) override;
    void pause() override;
    void resume() override;
    void stop() override;

    // A bus message, on this object's thread.
    void onMessage(GstMessage *m);

signals:
    void prerolled();
    void brokeOff();

private:
    void poll();
    void queryDuration();

    QByteArray sink_;
    GstElement *bin_ = nullptr;
    QTimer poll_;
    qint64 position_ = -1;
    qint64 duration_ = -1;
    bool started_ = false;
    quint64 turn_ = 0;
};

} // namespace quel
