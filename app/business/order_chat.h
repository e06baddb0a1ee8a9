#pragma once
// The chat of one order between its customer and its provider, shown in the
// centred popup 580 wide: a header with the other party and the service, the
// band of the order panel, the conversation and the composer for texts and
// voice messages. It pulls new messages and the order's state every 4 s while
// the app is in front; texts and clips are sealed with the order's own keys.
//
// Entry points for other screens: `orderHasChat` decides whether an order shows a
// chat button, `openOrderChat` opens the chat and completes when it closes. The
// order panel reads the page's `pulled`, `orderId`, `stripOpen` and `acting` and
// calls `pull` after each action (see OrderChatScreenState).
#include "business/order_keys.h"
#include "core/clock.h"
#include "media/voice.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

// Whether an order shows a chat: one of the three open statuses, or a chat map
// that is open or holds messages.
bool orderHasChat(const QJsonObject &order);
// Opens the order's chat in the centred popup, 580 wide; completes when it closes.
QCoro::Task<void> openOrderChat(QQuickItem *context, QuelStore *store, QJsonObject order);

// Minutes and seconds of a length: "1:05", "0:07".
QString mmssOf(double secs);
// The tick of an own message: "clock" while sending, else "seen", "got" or "sent".
QString tickOf(qint64 n, bool pending, qint64 seen, qint64 got);
// The header's lines from the last pull (none before the first) and the order map.
QString orderChatTitle(const std::optional<QJsonObject> &pulled);
QString orderChatSubtitle(const std::optional<QJsonObject> &pulled, const QJsonObject &order);
// The first letter of the title, upper-cased; "?" for an empty title.
QString badgeOf(const QString &title);
// The composer's field keeps at most this many characters (grapheme clusters).
QString clampDraft(const QString &text, int characters);

inline const QString kOrderChatNotOpened = QStringLiteral("The chat could not be opened.");
inline const QString kOrderTextTooLong = QStringLiteral("That message is too long. Keep it under 500 characters.");
inline const QString kOrderNotReady = QStringLiteral("This phone is not ready for encrypted chats yet. Please try again.");
inline const QString kOrderVoiceNotSent = QStringLiteral("The voice message could not be sent. Please try again.");
inline const QString kOrderVoiceTooShort = QStringLiteral("That was too short. Speak a little longer.");
inline const QString kOrderVoiceTooLong = QStringLiteral("That voice message is too long. Keep it under 2 minutes.");
inline const QString kOrderVoiceUnplayable = QStringLiteral("This voice message cannot be played on this device.");
inline const QString kOrderWaiting = QStringLiteral("Waiting for this message. It opens when the sender is online again.");
inline const QString kOrderE2eNote =
    QStringLiteral("🔒 Messages are end-to-end encrypted. Only the two of you can read them — not even Brovenhal.");

// The conversation in display order, with what each row shows.
class OrderMessagesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "system", "text", "voice", "locked"
        MineRole,
        TextRole,
        TimeRole,
        TickRole, // "", "clock", "sent", "got", "seen"
        DayRole,  // the day chip before the row, or ""
        FirstRole, // the row starts a run of one sender
        PendingRole,
        VoiceKeyRole,
        SecsRole,
        NumberRole,
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<OM> &rows() const { return rows_; }
    // Replaces the rows from `from` on with `tail`; rows before stay as they are.
    void replaceTail(qsizetype from, const QList<OM> &tail);
    void setRow(qsizetype row, const OM &m);
    void setContext(const QString &orderId, const QString &role, qint64 seen, qint64 got);
    // The day label of a time; the machine's clock and zone unless a test sets one.
    std::function<QString(qint64)> dayOf;

private:
    QString dayAt(qsizetype row) const;
    QList<OM> rows_;
    QString order_, role_;
    qint64 seen_ = 0, got_ = 0;
};

class OrderChatScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QVariantMap order READ order WRITE setOrder NOTIFY sourceChanged)
    Q_PROPERTY(QObject *messages READ messages CONSTANT)
    Q_PROPERTY(QObject *player READ playerObject CONSTANT)
    Q_PROPERTY(QString orderId READ orderId NOTIFY sourceChanged)

    // Loading until the first pull succeeds (or fails: `error`).
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    // The last pull's `open` is true: the composer shows; else `closedText`.
    Q_PROPERTY(bool chatOpen READ chatOpen NOTIFY changed)
    Q_PROPERTY(QString closedText READ closedText NOTIFY changed)
    // The last successful pull response, for the order panel.
    Q_PROPERTY(QVariantMap pulled READ pulledMap NOTIFY changed)
    Q_PROPERTY(QString role READ role NOTIFY changed)

    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(bool acting READ acting WRITE setActing NOTIFY changed)
    Q_PROPERTY(bool stripOpen READ stripOpen WRITE setStripOpen NOTIFY changed)
    Q_PROPERTY(bool recording READ recording NOTIFY changed)
    Q_PROPERTY(QString recordTime READ recordTime NOTIFY changed)
    // The composer's text; `draftSet` puts a text into the field.
    Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
    // The button: "busy" while sending, "send" or "mic".
    Q_PROPERTY(QString action READ action NOTIFY changed)
public:
    explicit OrderChatScreenState(QObject *parent = nullptr);
    ~OrderChatScreenState() override;

    // How the page gets its recorder and player; tests feed test sources here.
    using RecorderFactory = std::function<std::unique_ptr<AudioRecorder>()>;
    using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;
    static RecorderFactory &recorderFactory();
    static PlayerFactory &playerFactory();
    static inline const Clock *recorderClock = nullptr;
    // Timings; tests shorten them.
    static inline int pollMs = 4000;
    static inline int recordTickMs = 500;
    static inline int voiceFetchLimitMs = 60000;
    static constexpr int kMaxChars = 500;
    static constexpr int kMaxVoiceSecs = 120;
    static constexpr qint64 kMaxVoiceBytes = 1433600;
    static constexpr double kNearEnd = 80;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QuelStore *store() const { return store_; }
    QVariantMap order() const { return order_.toVariantMap(); }
    void setOrder(const QVariantMap &order);
    QString orderId() const { return id_; }
    QObject *messages() { return &model_; }
    OrderMessagesModel *model() { return &model_; }
    QObject *playerObject() const;
    VoicePlayer *player() const;
    VoiceRecorder *recorder() const { return recorder_; }

    bool loaded() const { return pulled_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    QString title() const;
    QString subtitle() const;
    QString badge() const;
    bool chatOpen() const;
    QString closedText() const;
    QVariantMap pulledMap() const { return pulled_ ? pulled_->toVariantMap() : QVariantMap(); }
    const std::optional<QJsonObject> &pulled() const { return pulled_; }
    QString role() const;
    bool sending() const { return sending_; }
    bool acting() const { return acting_; }
    void setActing(bool on);
    bool stripOpen() const { return stripOpen_; }
    void setStripOpen(bool on);
    bool recording() const { return recording_; }
    QString recordTime() const { return mmssOf(recordSecs_); }
    int recordSecs() const { return recordSecs_; }
    QString draft() const { return draft_; }
    void setDraft(const QString &text);
    QString action() const;
    qint64 last() const { return last_; }
    bool closed() const { return closed_; }

    // The page shows: starts the first pull and the poll timer. `page` is where
    // notices go, `list` the conversation (its position decides auto-scrolling).
    Q_INVOKABLE void begin(QQuickItem *page, QQuickItem *list);
    // The page closes: timers stop, a recording is dropped, the player lets go.
    Q_INVOKABLE void end();
    // Fetches new messages and the order's state; one at a time, one more queued.
    Q_INVOKABLE void pull();
    QCoro::Task<void> pullNow();
    // The button: send the text or the recording, or start recording.
    Q_INVOKABLE void press();
    Q_INVOKABLE void send();
    Q_INVOKABLE void startRecording();
    // Stops the recording; sends it unless `discard`.
    Q_INVOKABLE void stopRecording(bool discard);
    // Plays, pauses or resumes the clip of a row.
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void flipStrip() { setStripOpen(!stripOpen_); }
    Q_INVOKABLE QString mmss(double secs) const { return mmssOf(secs); }
    // The app came to the front or left it.
    void appStateChanged(Qt::ApplicationState state);
    bool resumed() const { return resumed_; }

signals:
    void sourceChanged();
    void changed();
    void draftChanged();
    void draftSet(const QString &text);
    // Scroll the conversation to its end after the next frame (at once when `jump`).
    void scrollToEnd(bool jump);
    void pulledNow();

private:
    QCoro::Task<void> runSend(QString text);
    QCoro::Task<void> runStart();
    QCoro::Task<void> runStop(bool send);
    QCoro::Task<void> sendVoice(Recording clip);
    QCoro::Task<void> runPlay(OM m);
    QCoro::Task<void> ensureDevice();
    void take(const QJsonObject &response);
    bool atEnd() const;
    void note(const QString &text);
    void addPending(OM m);
    void dropPending(quint64 local);
    void tick();
    void refreshModel();
    OrderKeys &keys();

    QPointer<QuelStore> store_;
    QJsonObject order_;
    QString id_;
    std::unique_ptr<OrderKeys> keys_;
    OrderMessagesModel model_;
    QList<OM> msgs_;
    QPointer<QQuickItem> page_;
    QPointer<QQuickItem> list_;
    VoiceRecorder *recorder_ = nullptr;
    mutable std::unique_ptr<VoicePlayer> player_;
    std::optional<QJsonObject> pulled_;
    std::optional<QString> error_;
    qint64 last_ = 0;
    bool pulling_ = false;
    bool pullAgain_ = false;
    bool sending_ = false;
    bool acting_ = false;
    bool resumed_ = true;
    bool stripOpen_ = true;
    bool registered_ = false;
    bool recording_ = false;
    bool starting_ = false;
    bool begun_ = false;
    bool closed_ = false;
    int recordSecs_ = 0;
    quint64 localSerial_ = 0;
    QString draft_;
    QTimer pollTimer_;
    QTimer recordTimer_;
    QMetaObject::Connection appLink_;
};

// Registers the order screens' types under "Quelmo 1.0"; safe to call again.
void registerBusinessTypes();

} // namespace quel
