#pragma once
// Offline speech recognition on GStreamer's pocketsphinx element with the US
// English model that Debian packages (pocketsphinx-en-us):
//   source ! audioconvert ! audioresample ! S16LE mono 16 kHz ! pocketsphinx ! fakesink
// The model loads once, off the UI thread, and the pipeline stays ready between
// passes. A pass ends after its silence (timed on the audio, so a file read
// faster than real time ends the same way), at its time limit, at the end of a
// file, or by stop() and cancel(). Locales without an installed model ("hi_IN")
// are unavailable. Tests read a sound file in place of the microphone.
#include "facilities/speech.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThread>
#include <QList>
#include <QStringList>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace quel {

class GstSpeech final : public QObject, public SpeechRecognizer {
    Q_OBJECT
public:
    // `source`: a pipeline description of the microphone; "autoaudiosrc" takes the
    // desktop's default input.
    explicit GstSpeech(QByteArray source = "autoaudiosrc", QObject *parent = nullptr);
    // Reads the sound file at `path` (any format the desktop decodes) in place of
    // the microphone; each pass starts from its beginning.
    static std::unique_ptr<GstSpeech> fromFile(const QString &path);
    // The file that the next pass reads (a recogniser made by fromFile).
    void setFile(const QString &path) { file_ = path; }
    ~GstSpeech() override;

    // Whether this machine has the element and the model.
    static bool installed();

    QCoro::Task<bool> initialize(Handlers handlers) override;
    bool hasLocale(const QString &locale) const override;
    QCoro::Task<bool> listen(ListenOptions options, std::function<void(const QString &, bool)> onResult) override;
    QCoro::Task<void> stop() override;
    void cancel() override;
    bool listening() const override { return running_; }

    // A bus message of pass `gen`, on this object's thread.
    void onMessage(quint64 gen, const std::shared_ptr<GstMessage> &m);

    // For the streaming threads: the running pass's audio clock and its limits.
    struct Clock;

signals:
    void loaded(bool ok);
    void started(quint64 gen, bool ok);
    void passEnded();

private:
    void finish(bool withResult, const QString &status);
    void toReady();
    QString words() const;

    QByteArray source_;
    QString file_;
    QThread worker_;
    QObject *jobs_ = nullptr; // lives in worker_: state changes run there, in order
    GstElement *pipeline_ = nullptr;
    std::mutex madeLock_;
    GstElement *made_ = nullptr; // the worker's pipeline until the UI thread takes it
    std::shared_ptr<Clock> clock_;
    Handlers handlers_;
    std::function<void(const QString &, bool)> onResult_;
    bool ready_ = false;
    bool loading_ = false;
    bool running_ = false;
    bool starting_ = false; // the pass waits for its pipeline to play
    QList<std::shared_ptr<GstMessage>> early_; // its messages meanwhile
    bool partials_ = true;
    quint64 active_ = 0; // the pass whose messages count
    QStringList heard_;  // the finished utterances of the pass
    QString hearing_;    // the utterance under way
    QString lastGiven_;
};

} // namespace quel
