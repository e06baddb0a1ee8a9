#pragma once
// The composer under the chat page's list: the send rules of the text field, the
// reply and edit bar, the action button and the voice recording row. The text
// itself lives in the QML field; this class decides what the buttons do and talks
// to the store and the recorder.
#include "media/voice.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;
struct ChatView;

// A whole number of seconds as m:ss (0:00, 1:05, 10:00).
QString mmss(int secs);

inline const QString kTooShort = QStringLiteral("That was too short to send.");

class ComposerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QString chatId MEMBER chatId_ NOTIFY sourceChanged)
    // The attachment sheet is being chosen from.
    Q_PROPERTY(bool picking MEMBER picking_ NOTIFY changed)

    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool hasText READ hasText NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool hasBar READ hasBar NOTIFY changed)
    Q_PROPERTY(QString barTitle READ barTitle NOTIFY changed)
    Q_PROPERTY(QString barLine READ barLine NOTIFY changed)
    Q_PROPERTY(QColor barColor READ barColor NOTIFY changed)
    // "send", "mic", "check"; `actionEnabled` says whether it does anything.
    Q_PROPERTY(QString action READ action NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)

    Q_PROPERTY(bool recording READ recording NOTIFY recordChanged)
    Q_PROPERTY(QString recTime READ recTime NOTIFY recordChanged)
    // The live wave of the recording: 40 bars of 4..30 from the level meter.
    Q_PROPERTY(QList<int> recWave READ recWave NOTIFY recordChanged)
    Q_PROPERTY(int maxChars READ maxChars CONSTANT)
    // A press on the microphone at least this long is a hold: letting go sends.
    Q_PROPERTY(int holdMs READ holdMs CONSTANT)
public:
    explicit ComposerState(QObject *parent = nullptr);
    ~ComposerState() override;

    // How the composer gets a recorder; tests feed a test source here.
    using RecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;
    static RecorderFactory &recorderFactory();
    // The recorder's clock; tests set their own.
    static inline const Clock *recorderClock = nullptr;
    // The recording is sent by itself at this many seconds.
    static constexpr int kMaxSecs = 600;
    // The recording row's tick, in ms.
    static inline int tickMs = 500;
    static constexpr int kMaxChars = 4000;
    static constexpr int kHoldMs = 400;

    QObject *storeObject() const;
    void setStore(QObject *store);

    int maxChars() const { return kMaxChars; }
    int holdMs() const { return kHoldMs; }
    bool ready() const;
    bool hasText() const { return hasText_; }
    bool editing() const;
    bool hasBar() const;
    QString barTitle() const;
    QString barLine() const;
    QColor barColor() const;
    QString action() const;
    bool actionEnabled() const;
    bool recording() const { return recording_; }
    QString recTime() const;
    QList<int> recWave() const;
    VoiceRecorder *recorder() const { return recorder_; }

    // The page that shows the composer (notices go there); null when it went away.
    Q_INVOKABLE void begin(QQuickItem *page);
    Q_INVOKABLE void end();
    // The field's text changed.
    Q_INVOKABLE void edited(const QString &text);
    // The action button: sends the text, or starts a recording. True when the
    // field is to be cleared.
    Q_INVOKABLE bool press(const QString &text);
    Q_INVOKABLE bool send(const QString &text);
    Q_INVOKABLE void recStart();
    Q_INVOKABLE void recEnd(bool send);
    // The close button of the reply or edit bar.
    Q_INVOKABLE void closeBar();
    // Puts a text into the field with the caret at its end and the focus on it.
    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE void attach() { emit attachAsked(); }
    Q_INVOKABLE void pick() { emit pickAsked(); }

    // The character typed at `pos` begins a sentence and is to be upper-cased.
    Q_INVOKABLE static bool startsSentence(const QString &text, int pos);

signals:
    void sourceChanged();
    void changed();
    void recordChanged();
    // The field is to show `text` and take the focus.
    void textSet(const QString &text);
    void textCleared();
    void focusAsked();
    // Something was sent: the list goes to its newest end.
    void sent();
    // Hooks of the attachment sheet and the picture gallery.
    void attachAsked();
    void pickAsked();

private:
    const ChatView *view() const;
    void note(const QString &text);
    QCoro::Task<void> runStart();
    QCoro::Task<void> runEnd(bool send);
    void tick();

    QPointer<QuelStore> store_;
    QPointer<QQuickItem> page_;
    QString chatId_;
    bool picking_ = false;
    bool hasText_ = false;
    bool recording_ = false;
    bool starting_ = false;
    QPointer<VoiceRecorder> recorder_;
    QTimer recTimer_;
    QMetaObject::Connection storeLink_;
};

} // namespace quel
