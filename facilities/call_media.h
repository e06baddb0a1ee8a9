#pragma once
// The media half of a call: one peer connection with its local capture. The call
// logic drives it; the real one runs on GStreamer's webrtcbin (facilities/webrtc),
// tests may use a deterministic double. Everything a peer reports reaches its
// listeners on the UI thread.
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

// One ICE candidate as the peers exchange it.
struct CallCandidate {
    QString candidate;
    std::optional<QString> mid;
    std::optional<int> mline;
};

// The peer connection's state, as WebRTC names them.
enum class CallLink { New, Connecting, Connected, Disconnected, Failed, Closed };

// What one reading of the link offers; a value the stack does not give stays empty.
struct CallStats {
    std::optional<double> rtt;        // seconds
    std::optional<double> outBitrate; // bits per second
};

// What one sender may send.
struct SenderLimit {
    int maxBitrate = 0;     // bit/s
    int maxFramerate = 0;   // 0: no limit
    bool highPriority = false;
    bool balanced = false;  // degrade frame rate and resolution alike
};

// A capture that could not start (no device, no permission, a device that failed).
struct CaptureFailed : std::exception {
    const char *what() const noexcept override { return "capture failed"; }
};

// A step of the peer connection that failed.
struct MediaFailed : std::exception {
    QByteArray why;
    explicit MediaFailed(QByteArray w = {}) : why(std::move(w)) {}
    const char *what() const noexcept override { return why.isEmpty() ? "media failed" : why.constData(); }
};

// The constraint and configuration maps of a call, in the form the stack takes them.
struct CallConfig {
    QJsonArray iceServers;
    QJsonObject peer;  // sdpSemantics, bundlePolicy, rtcpMuxPolicy, ...
    QJsonObject audio; // capture constraints
    QJsonObject video; // capture constraints; empty for a voice call
};

class CallPeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CallPeer() override = default;

    // Opens the microphone and, when `video`, the camera; adds their tracks to the
    // connection. Throws CaptureFailed. A peer that was closed meanwhile opens
    // nothing.
    virtual QCoro::Task<void> capture(bool video) = 0;
    // The kinds of the senders that carry a track ("audio", "video").
    virtual QStringList senderKinds() const = 0;
    virtual void limitSender(int index, const SenderLimit &limit) = 0;

    // Session descriptions. A restart offer begins a fresh negotiation.
    virtual QCoro::Task<QString> offer(bool receiveVideo, bool iceRestart) = 0;
    virtual QCoro::Task<QString> answer() = 0;
    virtual QCoro::Task<void> setLocal(QString type, QString sdp) = 0;
    virtual QCoro::Task<void> setRemote(QString type, QString sdp) = 0;
    // Throws MediaFailed when the candidate cannot be taken.
    virtual void addCandidate(const CallCandidate &c) = 0;
    virtual QCoro::Task<CallStats> stats() = 0;

    // The local tracks' enabled state; nothing is renegotiated.
    virtual void setAudioEnabled(bool on) = 0;
    virtual void setVideoEnabled(bool on) = 0;
    virtual bool hasVideoTrack() const = 0;
    // The first video track to the other camera; false when there is none to switch to.
    virtual QCoro::Task<bool> switchCamera() = 0;

    // Stops the local tracks and closes the connection; idempotent. Nothing is
    // reported afterwards.
    virtual void close() = 0;

    // The latest picture of the other side's video (remote) or of this side's
    // camera, and how many have arrived so far; a renderer redraws on a new count.
    virtual QImage frame(bool remote) const { return {}; }
    virtual int frameCount(bool remote) const { return 0; }

signals:
    void localCandidate(const quel::CallCandidate &c);
    void remoteTrack(const QString &kind);
    void linkState(quel::CallLink state);
};

class CallMedia {
public:
    virtual ~CallMedia() = default;
    // Starts the stack; later calls do nothing. Throws on failure.
    virtual void start() = 0;
    // A new peer connection with this configuration, owned by the caller.
    virtual std::unique_ptr<CallPeer> peer(const CallConfig &config) = 0;
};

} // namespace quel
