#pragma once
// The call manager and one call: placing, ringing, answering, declining and ending
// one-to-one calls through the service's call paths and the live line's "call",
// "callice" and "callsdp" events. Offers and answers travel sealed with the chat's
// key; candidates travel in the clear. The media half sits behind CallPeer.
#include "facilities/call_media.h"
#include "facilities/secure_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QImage>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;
class Navigator;
class Clock;
class Calls;

enum class CallPhase { starting, ringing, connecting, talking, reconnecting, ended };

// Every wait of the call logic; tests shorten them.
struct CallTimes {
    std::chrono::milliseconds iceBatch{150};
    std::chrono::milliseconds clock{1000};
    std::chrono::milliseconds alive{20000};
    std::chrono::milliseconds stats{3000};
    std::chrono::milliseconds restartDelay{1500};
    std::chrono::milliseconds restartGuard{8000};
    std::chrono::milliseconds giveUp{30000};
    std::chrono::milliseconds ringPoll{3000};
    int ringPolls = 20;
    std::chrono::milliseconds readyWait{500};
    int readyWaits = 30;
    std::chrono::milliseconds cameraRetry{600}; // attempt n waits n times this
    qint64 staleRingMs = 42000;
};

// A session description.
struct CallSdp {
    QString type;
    QString sdp;
};

// The Opus rewrite of a local description: mono, in-band FEC, no DTX, 10 ms minimum
// packets, 40 kbit/s on average. Only the first Opus line and its first format line
// are touched.
QString opusRewrite(const QString &sdp);

// The call clock: "" before the first connection, then m:ss, from an hour on h:mm:ss.
QString callClock(qint64 elapsedMs);

// Weak link: an RTT above 0.45 s, or a known outgoing bit rate below 180 kbit/s
// (video call) or 30 kbit/s (voice call).
bool weakLink(const CallStats &stats, bool video);

// The peer connection configuration and capture constraints the calls use.
CallConfig callConfig(const QJsonArray &iceServers, bool video);

// One video view of a call: the other side's video or this side's camera. It
// shows a stream once attached to the peer that carries it, picks up each new
// picture the peer reports, and lets go of it when detached or released.
class CallRenderer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY frameChanged)
public:
    CallRenderer(bool remote, QObject *parent);
    ~CallRenderer() override;

    // Ready to show a stream (again after a release).
    void init();
    // Shows the peer's stream of this side; nothing before init.
    void show(CallPeer *peer);
    // No stream any more; the last picture goes.
    void detach();
    // Detached and no longer ready.
    void release();
    bool initialised() const { return initialised_; }
    bool attached() const { return !peer_.isNull(); }
    bool remote() const { return remote_; }
    QImage image() const { return image_; }
    bool hasFrame() const { return !image_.isNull(); }
    // Pictures taken from the stream so far.
    int pictures() const { return pictures_; }

    // How often the stream is looked at for a new picture.
    static std::chrono::milliseconds interval;

signals:
    void frameChanged();

private:
    void poll();

    bool remote_;
    bool initialised_ = false;
    QPointer<CallPeer> peer_;
    QTimer timer_;
    int seen_ = -1;
    int pictures_ = 0;
    QImage image_;
};

class ActiveCall : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString chatId READ chatId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool video READ video CONSTANT)
    Q_PROPERTY(bool incoming READ incoming CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString clock READ clock NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool cameraOn READ cameraOn NOTIFY changed)
    Q_PROPERTY(bool weakNetwork READ weakNetwork NOTIFY changed)
    Q_PROPERTY(bool remoteVideo READ remoteVideo NOTIFY changed)
    Q_PROPERTY(bool cameraFailed READ cameraFailed NOTIFY changed)
    Q_PROPERTY(bool ended READ ended NOTIFY changed)
    Q_PROPERTY(bool frontCamera READ frontCamera NOTIFY changed)
    Q_PROPERTY(quel::CallRenderer *localView READ localView CONSTANT)
    Q_PROPERTY(quel::CallRenderer *remoteView READ remoteView CONSTANT)
public:
    ActiveCall(Calls *calls, QString chatId, QString peerUserId, QString name, std::optional<QString> photo,
               bool video, bool incoming);
    ~ActiveCall() override;

    Calls *calls() const { return calls_.data(); }
    QString chatId() const { return chatId_; }
    QString peerUserId() const { return peerUserId_; }
    QString name() const { return name_; }
    std::optional<QString> photo() const { return photo_; }
    bool video() const { return video_; }
    bool incoming() const { return incoming_; }
    std::optional<QString> serverId() const { return serverId_; }
    CallPhase phase() const { return phase_; }
    QString status() const { return status_; }
    std::optional<QString> endText() const { return endText_; }
    std::optional<qint64> connectedAt() const { return connectedAt_; }
    bool muted() const { return muted_; }
    bool cameraOn() const { return cameraOn_; }
    bool frontCamera() const { return frontCamera_; }
    bool weakNetwork() const { return weak_; }
    bool remoteVideo() const { return remoteVideo_; }
    bool cameraFailed() const { return cameraFailed_; }
    bool ended() const { return ended_; }
    bool remoteSet() const { return remoteSet_; }
    bool restartRunning() const { return restarting_; }
    // The peer connection, or null before the media set-up and after the end.
    CallPeer *peer() const { return peer_.get(); }
    CallRenderer *localView() const { return localView_; }
    CallRenderer *remoteView() const { return remoteView_; }
    bool renderersReady() const { return renderersReady_; }
    // Shows the call's streams again on a page that opens after its views were released.
    void attachViews();
    qsizetype heldRemoteCandidates() const { return remoteQueue_.size(); }
    qsizetype heldLocalCandidates() const { return localQueue_.size(); }

    Q_INVOKABLE void hangUp(); // "Call ended"
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleCamera();
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void disposeViews();
    QString clock() const;

    // A live event of this call.
    void onEvent(const QString &kind, const QJsonObject &data);

    // The two roads; not awaited by their starters.
    QCoro::Task<void> placeRoad();
    QCoro::Task<void> answerRoad();
    // Ends the call and posts the end when it had an id.
    QCoro::Task<void> hangUpWith(QString text);
    // The media's connection-state handler.
    void connection(CallLink state);

signals:
    void changed();

private:
    friend class Calls;
    void set(CallPhase phase, const QString &text);
    void end(const QString &text, bool remote = false);
    QCoro::Task<void> hangUpNow(std::optional<QString> id = std::nullopt);
    QCoro::Task<QJsonObject> seal(QJsonObject map);
    QCoro::Task<CallSdp> open(QJsonValue sealed, QString from);
    QCoro::Task<void> setup(QJsonArray iceServers);
    QCoro::Task<void> watchRang();
    QCoro::Task<void> onCallEvent(QJsonObject data);
    QCoro::Task<void> onSdp(QJsonObject data);
    QCoro::Task<void> remote(CallSdp sdp);
    QCoro::Task<void> restartIce();
    QCoro::Task<void> measure();
    QCoro::Task<void> alive();
    void addIce(const QJsonValue &list);
    void sendIceSoon();
    QCoro::Task<void> sendIceNow();
    void startTalking();
    void tune();
    void release();
    void stopTimers();
    QTimer *timer(QTimer *&slot, std::chrono::milliseconds every, bool single, std::function<void()> fire);
    QString permissionText(bool placing) const;

    QPointer<Calls> calls_;
    QString chatId_;
    QString peerUserId_;
    QString name_;
    std::optional<QString> photo_;
    bool video_;
    bool incoming_;
    std::optional<QString> serverId_;
    CallPhase phase_ = CallPhase::starting;
    QString status_;
    std::optional<QString> endText_;
    std::optional<qint64> connectedAt_;
    bool muted_ = false;
    bool cameraOn_ = true;
    bool frontCamera_ = true;
    bool weak_ = false;
    bool remoteVideo_ = false;
    bool cameraFailed_ = false;
    std::unique_ptr<CallPeer> peer_;
    CallRenderer *localView_;
    CallRenderer *remoteView_;
    bool localShown_ = false;  // the local view shows the camera
    bool remoteShown_ = false; // the remote view shows the other side's stream
    bool hasLocalStream_ = false;
    bool renderersReady_ = false;
    bool remoteSet_ = false;
    bool ended_ = false;
    bool restarting_ = false;
    QList<CallCandidate> remoteQueue_;
    QJsonArray localQueue_;
    QTimer *iceTimer_ = nullptr;
    QTimer *aliveTimer_ = nullptr;
    QTimer *statsTimer_ = nullptr;
    QTimer *reconnectTimer_ = nullptr;
    QTimer *clockTimer_ = nullptr;
};

class Calls : public QObject {
    Q_OBJECT
public:
    // Tests make their own managers; the app makes its one through start().
    Calls(QuelStore *store, Navigator *navigator, CallMedia *media = nullptr, QObject *parent = nullptr);
    ~Calls() override;

    // Makes the one call manager and installs its handler as the store's call hook.
    // Returns at once; never fails. A second call keeps the first manager.
    static void start(QuelStore *store, Navigator *navigator);
    // The one call manager, or null before start.
    static Calls *instance();
    // The media stack used by the app's manager; the real one registers itself.
    static void setDefaultMedia(CallMedia *media);

    // The store's call hook: "call", "callice" or "callsdp" with the event's data.
    // Never throws into the store.
    void fromServer(const QString &event, const QJsonObject &data) noexcept;
    // Installs fromServer as the store's call hook.
    void hook();

    // Places a call (the chat page's call buttons). Shows the current call again
    // instead when one is running.
    void call(const QString &chatId, const QString &name, const QString &peerUserId,
              const std::optional<QString> &photo, bool video);
    // The ring page's Answer, after the ring page has closed.
    QCoro::Task<void> answerCall(QString id, QString chatId, QString from, QString name, bool video);
    // The ring page's Decline: the id is handled and, the first time, the service told.
    QCoro::Task<void> declineCall(QString id);
    // Calls::call for pages: an empty photo is none.
    Q_INVOKABLE void placeCall(const QString &chatId, const QString &name, const QString &peerUserId,
                               const QString &photo, bool video);
    Navigator *navigator() const;

    ActiveCall *current() const { return current_; }
    // The id of the current call, when it has one.
    std::optional<QString> currentId() const;
    std::optional<QString> ringingId() const { return ringingId_; }
    void setRingingId(std::optional<QString> id) { ringingId_ = std::move(id); }
    bool handled(const QString &id) const { return handled_.contains(id); }

    QuelStore *store() const;
    CallMedia *media() const { return media_; }
    SecureStore *secure() const;
    Clock *clockSource() const;

    CallTimes times;
    // Whether the root navigator can show pages; answering waits on it.
    std::function<bool()> navigatorReady;
    // The secure store for "call_answered"; the store's when not set.
    SecureStore *secureStore = nullptr;

signals:
    // Another call's state moved (not to "ringing"): a showing ring page of that id closes.
    void callChanged(const QString &id);
    // A call rings on this computer: the ring page shows it (pushed on the navigator). `ring` holds "id", "name",
    // "chat", "from" and "video".
    void ringing(const QString &id, const QJsonObject &ring);
    // The call page of this call is shown.
    void showCall(quel::ActiveCall *call);

private:
    friend class ActiveCall;
    void ringOnComputer(const QJsonObject &data);
    QCoro::Task<bool> ready();
    void show(ActiveCall *call);
    void finished(ActiveCall *call);
    void webrtcReady();
    void adopt(ActiveCall *call);

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    CallMedia *media_;
    QPointer<ActiveCall> current_;
    QPointer<ActiveCall> last_;
    QSet<QString> handled_;
    std::optional<QString> ringingId_;
    bool webrtcStarted_ = false;
    // The call that rang last; its call notice goes once its state moves on.
    QString rang_;
    // Events that came while the call being placed had no server id yet: the
    // callee's end, answer or candidates can outrun the reply that brings the id.
    QList<QPair<QString, QJsonObject>> early_;
    QList<QPair<QString, QJsonObject>> takeEarly(const QString &id);
};

// A JSON value as text: texts as they are, whole numbers as their digits, nothing
// for a missing value.
QString idText(const QJsonValue &v);

} // namespace quel
