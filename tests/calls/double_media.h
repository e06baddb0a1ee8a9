/*
 * Media captures, descriptions and link states are simulated in memory, with no devices and no
 * network. Peers made through the media objects of one net get numbers from its counter, and each
 * description carries its maker's number, which is how two peers find each other. Setting either
 * description makes the net look for a pair that agrees; both sides then hear of the link through
 * a zero timer, so signals never fire inside the call that caused them. Peers and media hold a
 * plain pointer to the net, so it must outlive them, including a capture still waiting out its
 * delay.
 */
#pragma once
// A deterministic stand-in for the media stack: peers of one DoubleNet "connect"
// once each has set the other's description, and report it on the next turn of the
// event loop. It records what the call logic asked of it (descriptions, candidates,
// sender limits, enabled tracks) and can fail captures or break the link.
#include "facilities/call_media.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <chrono>

#include <qcoro/qcorotimer.h>

namespace quel::testing {

class DoublePeer;

struct DoubleNet {
    int nextPeer = 1;
    QList<QPointer<DoublePeer>> peers;
    // Used up only by captures that ask for video: with 2 here, two such captures throw and the
    // third opens the camera.
    int cameraFailures = 0; // the next captures with a camera that fail
    int cameraAttempts = 0;
    bool micFails = false;
    std::chrono::milliseconds captureDelay{0};
    bool refuse = false; // negotiations complete but never connect
    // Used up by the first matched pair, even when refuse takes precedence, so a later negotiation
    // can connect.
    bool failFirst = false; // the first negotiation reports "failed"
    int micsOpen = 0, camerasOpen = 0;
    int capturesResumed = 0; // captures that came back from their delay
    CallStats stats;
    void check();
    void report(CallLink state);
};

class DoublePeer final : public CallPeer {
public:
    DoubleNet *net;
    int n;
    CallConfig config;
    bool closed = false;
    bool micOpen = false, cameraOpen = false;
    bool audioOn = true, videoOn = true;
    QStringList kinds;
    QList<SenderLimit> limits;
    QString local, remote, localType, remoteType;
    int remotePeer = 0;
    // An answer also takes over the generation of the offer it replies to, so either side can
    // start the next restart from the same count.
    int generation = 0;  // raised by each restart offer
    // The value of round when a link was last reported for this peer; check() uses it to report
    // each negotiation once.
    int linkedRound = -1;
    int round = 0;       // raised by each description set
    QList<CallCandidate> added;
    QList<bool> restarts; // one per offer
    int switches = 0;
    bool tracked = false;

    DoublePeer(DoubleNet *net, int n, CallConfig c) : net(net), n(n), config(std::move(c)) {}

    QCoro::Task<void> capture(bool video) override {
        QPointer<DoublePeer> self(this);
        if (net->captureDelay.count() > 0) {
            // The net is copied into the coroutine's frame because this peer may be destroyed
            // during the sleep, and its members can't be read afterwards.
            DoubleNet *n = net;
            co_await QCoro::sleepFor(n->captureDelay);
            ++n->capturesResumed;
        }
        // A peer closed or destroyed during the delay must not open devices, or the open counts
        // would never return to zero. Such a capture is still counted in capturesResumed.
        if (!self || closed) co_return;
        // Throws before the microphone opens, so a failed camera leaves both open counts as they
        // were.
        if (video && net->cameraFailures > 0) {
            --net->cameraFailures;
            ++net->cameraAttempts;
            throw CaptureFailed();
        }
        if (video) ++net->cameraAttempts;
        if (net->micFails) throw CaptureFailed();
        micOpen = true;
        ++net->micsOpen;
        kinds = {QStringLiteral("audio")};
        if (video) {
            cameraOpen = true;
            ++net->camerasOpen;
            kinds << QStringLiteral("video");
        }
    }
    QStringList senderKinds() const override { return kinds; }
    void limitSender(int index, const SenderLimit &l) override {
        while (limits.size() <= index) limits.append(SenderLimit{});
        limits[index] = l;
    }
    // The origin line carries peer number and generation, which generationOf() and setRemote()
    // read back. Peer 2 at generation 1 writes "o=- 2 1" and "a=x-peer:2".
    QString sdp(bool video) const {
        QString s = QStringLiteral("v=0\r\no=- %1 %2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                                   "a=group:BUNDLE 0%3\r\na=x-peer:%1\r\n"
                                   "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\n"
                                   "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=20; useinbandfec=0\r\n")
                        .arg(n)
                        .arg(generation)
                        .arg(video ? QStringLiteral(" 1") : QString());
        if (video) s += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\n");
        return s;
    }
    QCoro::Task<QString> offer(bool receiveVideo, bool iceRestart) override {
        if (closed) throw MediaFailed("closed");
        restarts << iceRestart;
        // The new number changes the description's text, so the pair no longer matches until the
        // other side has answered it.
        if (iceRestart) ++generation;
        co_return sdp(receiveVideo || kinds.contains(QStringLiteral("video")));
    }
    static int generationOf(const QString &text) {
        static const QRegularExpression origin(QStringLiteral("o=- \\d+ (\\d+)"));
        return origin.match(text).captured(1).toInt();
    }
    QCoro::Task<QString> answer() override {
        if (closed) throw MediaFailed("closed");
        generation = generationOf(remote);
        // Video follows the offer alone: a peer without a camera still answers with a video
        // section.
        co_return sdp(remote.contains(QStringLiteral("m=video")));
    }
    QCoro::Task<void> setLocal(QString type, QString text) override {
        if (closed) throw MediaFailed("closed");
        local = text;
        localType = type;
        ++round;
        QPointer<DoublePeer> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->closed)
                emit self->localCandidate(
                    CallCandidate{QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(self->n).arg(40000 + self->n),
                                  QStringLiteral("0"), 0});
        });
        net->check();
        co_return;
    }
    QCoro::Task<void> setRemote(QString type, QString text) override {
        if (closed) throw MediaFailed("closed");
        static const QRegularExpression peerLine(QStringLiteral("a=x-peer:(\\d+)"));
        const auto m = peerLine.match(text);
        // Thrown before any field changes, so a rejected description leaves the previous
        // negotiation intact.
        if (!m.hasMatch()) throw MediaFailed("not a description of ours");
        remote = text;
        remoteType = type;
        remotePeer = m.captured(1).toInt();
        ++round;
        net->check();
        co_return;
    }
    void addCandidate(const CallCandidate &c) override {
        if (closed || c.candidate.contains(QStringLiteral("bad"))) throw MediaFailed("candidate");
        added << c;
    }
    QCoro::Task<CallStats> stats() override {
        if (closed) throw MediaFailed("closed");
        co_return net->stats;
    }
    void setAudioEnabled(bool on) override { audioOn = on; }
    void setVideoEnabled(bool on) override { videoOn = on; }
    bool hasVideoTrack() const override { return cameraOpen; }
    QCoro::Task<bool> switchCamera() override {
        ++switches;
        co_return cameraOpen;
    }
    void close() override {
        // Clearing the flags makes a second close harmless: the destructor closes again without
        // lowering the counts twice.
        closed = true;
        if (micOpen) --net->micsOpen;
        if (cameraOpen) --net->camerasOpen;
        micOpen = cameraOpen = false;
    }
    ~DoublePeer() override { close(); }
    void say(CallLink s) {
        QPointer<DoublePeer> self(this);
        QTimer::singleShot(0, this, [self, s] {
            if (!self || self->closed) return;
            // Tracks are announced once per peer and before the connected state; a reconnect after
            // a restart reports only the state.
            if (s == CallLink::Connected && !self->tracked) {
                self->tracked = true;
                emit self->remoteTrack(QStringLiteral("audio"));
                if (self->remote.contains(QStringLiteral("m=video"))) emit self->remoteTrack(QStringLiteral("video"));
            }
            emit self->linkState(s);
        });
    }
};

inline void DoubleNet::check() {
    for (const auto &a : peers) {
        if (!a || a->closed || a->local.isEmpty() || a->remote.isEmpty()) continue;
        for (const auto &b : peers) {
            if (!b || b == a || b->closed || b->n != a->remotePeer || b->remotePeer != a->n) continue;
            if (b->local.isEmpty() || b->remote.isEmpty()) continue;
            // Each side's remote is the other's current local description.
            if (a->remote != b->local || b->remote != a->local) continue;
            // Matching texts are not enough during a restart. Once the other side has set a
            // generation 1 offer, its old answer still equals what the offerer holds, but that
            // answer says generation 0, so the pair waits for the new answer.
            const int g = DoublePeer::generationOf(a->local);
            if (DoublePeer::generationOf(a->remote) != g || DoublePeer::generationOf(b->local) != g ||
                DoublePeer::generationOf(b->remote) != g)
                continue;
            const int ra = a->round, rb = b->round;
            // The loops meet each pair twice, as (a, b) and (b, a); the second visit finds both
            // rounds recorded and stops here. A first negotiation ends at round 2 on both sides,
            // and any description set later raises a round and allows a new report.
            if (a->linkedRound == ra && b->linkedRound == rb) continue;
            a->linkedRound = ra;
            b->linkedRound = rb;
            const CallLink s = refuse ? CallLink::Connecting : failFirst ? CallLink::Failed : CallLink::Connected;
            failFirst = false;
            a->say(s);
            b->say(s);
        }
    }
}

inline void DoubleNet::report(CallLink state) {
    for (const auto &p : peers)
        if (p && !p->closed) p->say(state);
}

// The caller owns each peer; the net and this list keep only guarded pointers, which turn null
// when a peer is destroyed. Two sides connect only if their media share one net.
class DoubleMedia final : public CallMedia {
public:
    DoubleNet *net;
    int starts = 0;
    QList<QPointer<DoublePeer>> made;
    explicit DoubleMedia(DoubleNet *net) : net(net) {}
    void start() override { ++starts; }
    std::unique_ptr<CallPeer> peer(const CallConfig &config) override {
        auto p = std::make_unique<DoublePeer>(net, net->nextPeer++, config);
        net->peers << p.get();
        made << p.get();
        return p;
    }
    DoublePeer *last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

} // namespace quel::testing
