#pragma once
// Speech recognition as the app sees it: one listening pass at a time, its words
// handed out while they are heard and once more when the pass ends. The desktop
// one is GstSpeech (gst_speech.h); a Windows build puts the platform's recogniser
// behind the same calls. Header only, with plain callbacks, so that headless code
// can hold it.
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quel {

// One listening pass.
struct ListenOptions {
    QString locale = QStringLiteral("en_IN"); // "en_IN", "hi_IN"…
    bool partialResults = true;               // words while they are heard, not only at the end
    bool dictation = true;                    // free speech rather than short commands
    bool cancelOnError = true;                // an error ends the pass
    bool onDevice = false;                    // only a recogniser on this device
    int listenForMs = 60000;                  // the longest a pass runs
    int pauseForMs = 3000;                    // the pass ends after this much silence
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;

    // Every callback runs on the thread that made the recogniser.
    struct Handlers {
        std::function<void(const QString &)> onError;  // what went wrong
        std::function<void(const QString &)> onStatus; // "listening", "notListening", "done"
    };
    // Readies the recogniser; false when there is none on this machine. The
    // handlers stay until the next initialize.
    virtual QCoro::Task<bool> initialize(Handlers handlers) = 0;
    // Whether a model for the locale is installed.
    virtual bool hasLocale(const QString &locale) const = 0;
    // Starts one pass; false when it could not start (no microphone, no model for
    // the locale, a pass already running). `onResult` gets the words heard so far
    // (final: false) and, at the end of a pass that heard something, all of them
    // with final true; the status "done" follows the end of every pass.
    virtual QCoro::Task<bool> listen(ListenOptions options, std::function<void(const QString &words, bool final)> onResult) = 0;
    // Ends the running pass as if its silence had come: the final words, then "done".
    virtual QCoro::Task<void> stop() = 0;
    // Ends the running pass with no more results; "notListening" follows.
    virtual void cancel() = 0;
    virtual bool listening() const = 0;
};

} // namespace quel
