#pragma once
// The call media on GStreamer's webrtcbin: Opus and VP8, max-bundle, the
// microphone and cameras found with GstDeviceMonitor (or given pipelines in
// tests), remote audio to the desktop and remote video frames kept for the page.
//
// webrtcbin 1.22 has no ICE restart, so a restart offer (and a new offer arriving
// after a negotiation) builds a fresh pipeline and negotiates again; each pipeline
// brings a DTLS certificate of its own, so the peer sees a new fingerprint and
// starts a new DTLS session with it. Its ICE states
// do not notice a dead path in time either: a path whose inbound RTP packet count
// stops growing for two seconds is reported as disconnected, and as connected
// again once packets flow.
#include "facilities/call_media.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>

struct _GstSample;

namespace quel {

struct GstCallOptions {
    // A pipeline description with one unlinked source pad for the microphone;
    // empty: the desktop's default microphone from the process's device monitor.
    QString audioSource;
    // The cameras, front first; empty: the default camera and one more from the
    // process's device monitor.
    QStringList videoSources;
    // Where the other side's voice goes.
    QString audioSink = QStringLiteral("autoaudiosink");
    // When set, ICE gathers on these addresses only.
    QStringList localAddresses;
    // No inbound packets for this long on a connected path: disconnected.
    std::chrono::milliseconds deadAfter{2000};
};

class GstCallPeer;

class GstCallMedia final : public CallMedia {
public:
    explicit GstCallMedia(GstCallOptions options = {});
    void start() override;
    std::unique_ptr<CallPeer> peer(const CallConfig &config) override;

    // Pipelines that exist now, across every engine of the process.
    static int livePipelines();

private:
    GstCallOptions options_;
};

class GstCallPeer final : public CallPeer {
    Q_OBJECT
public:
    GstCallPeer(const GstCallOptions &options, const CallConfig &config);
    ~GstCallPeer() override;

    QCoro::Task<void> capture(bool video) override;
    QStringList senderKinds() const override;
    void limitSender(int index, const SenderLimit &limit) override;
    QCoro::Task<QString> offer(bool receiveVideo, bool iceRestart) override;
    QCoro::Task<QString> answer() override;
    QCoro::Task<void> setLocal(QString type, QString sdp) override;
    QCoro::Task<void> setRemote(QString type, QString sdp) override;
    void addCandidate(const CallCandidate &c) override;
    QCoro::Task<CallStats> stats() override;
    void setAudioEnabled(bool on) override;
    void setVideoEnabled(bool on) override;
    bool hasVideoTrack() const override;
    QCoro::Task<bool> switchCamera() override;
    void close() override;
    QImage frame(bool remote) const override { return remote ? lastRemoteFrame() : lastLocalFrame(); }
    int frameCount(bool remote) const override { return remote ? remoteFrames() : localFrames(); }

    // What the other side sends, as this device receives it.
    double remoteAudioDb() const { return remoteDb_.load(); }
    int remoteFrames() const { return remoteFrames_.load(); }
    QImage lastRemoteFrame() const;
    // What this side's camera sends (the local view); nothing while the camera is off.
    int localFrames() const { return localFrames_.load(); }
    QImage lastLocalFrame() const;
    // The description set locally on the pipeline now; empty before one is set.
    QString localDescription() const;
    // Fresh negotiations built so far (1 for a call that never restarted).
    int builds() const { return builds_; }

    struct Impl;

private:
    void report(CallLink state);
    static QImage imageOf(::_GstSample *sample);
    void watchPath();

    std::unique_ptr<Impl> d;
    std::atomic<double> remoteDb_{-1000};
    std::atomic<int> remoteFrames_{0};
    std::atomic<int> localFrames_{0};
    int builds_ = 0;
};

} // namespace quel
