// Calls on webrtcbin over loopback: the time from the answer to "talking" and to
// the first remote video frame, and the CPU time of one side of a 960x540, 24 fps
// video call; each beside its floor: two engine peers wired to each other in one
// process (no service, no sealing) and the bare pipeline of the same elements.
#include "calls/call_rig.h"
#include "facilities/webrtc/gst_call_media.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <sys/resource.h>

#include <gst/gst.h>

using namespace quel;
using namespace quel::calltest;

namespace {

// Measures call setup time and CPU load with generated sound and pictures, so no microphone or
// camera is needed. answerToTalking and videoCallCpu drive two endpoints through a Duo, while
// directPeers passes descriptions and candidates between two peers by hand and bareVideoCpu runs a
// plain GStreamer pipeline. All four report through SetIterationTime, so setup, settling and
// teardown stay out of the results. Both ends of a call live in this one process, which matters
// when its CPU time is divided.
GstCallOptions device(const QString &colour) {
    GstCallOptions o;
    // Live sources produce data at real-time pace, so the CPU figures reflect a running call and
    // not a pipeline going as fast as it can.
    o.audioSource = QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.4");
    o.videoSources = {QStringLiteral("videotestsrc is-live=true pattern=ball foreground-color=") + colour};
    o.audioSink = QStringLiteral("fakesink sync=true");
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    return o;
}

// User plus system time of the whole process, all threads included, so GStreamer's streaming
// threads are counted too. Only differences between two readings are meaningful.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The condition never holds, so the wait lasts the full ms.
void spin(int ms) {
    eventually([] { return false; }, ms);
}

// Through the service: Bela answers; the clock stops when both sides talk, and at
// the first remote video frame on Asha's side.
void answerToTalking(benchmark::State &state) {
    const bool video = state.range(0) != 0;
    for (auto _ : state) {
        // Declared before duo, which is given their addresses, so they are destroyed after it. New
        // ones are made for each iteration.
        GstCallMedia ma(device("0xffff0000")), mb(device("0xff00ff00"));
        Duo duo(&ma, &mb);
        if (!duo.start() || !duo.ring(video)) {
            state.SkipWithError("no ring");
            return;
        }
        // Started after the ring has arrived, so starting the two sides and ringing are not
        // measured.
        QElapsedTimer t;
        t.start();
        duo.b.answerLast();
        // Both sides must be talking at the same moment. current() is tested first because a side
        // may have no call.
        const bool talking = eventually([&] {
            return duo.a.current() && duo.a.current()->phase() == CallPhase::talking && duo.b.current() &&
                   duo.b.current()->phase() == CallPhase::talking;
        }, 30000);
        const double toTalking = t.nsecsElapsed() / 1e9;
        double toFrame = 0;
        // Without a connection no frame can come, so the second 30 s wait is skipped.
        if (video && talking) {
            auto *pa = qobject_cast<GstCallPeer *>(duo.a.current()->peer());
            eventually([&] { return pa && pa->remoteFrames() > 0; }, 30000);
            // Read from the same clock as toTalking, so it counts from the answer and includes the
            // connection time.
            toFrame = t.nsecsElapsed() / 1e9;
        }
        if (!talking) {
            state.SkipWithError("no connection");
            return;
        }
        state.SetIterationTime(video ? toFrame : toTalking);
        // Counters are overwritten on each pass, so the report shows the last iteration's values,
        // while the time column covers all of them.
        state.counters["to_talking_ms"] = toTalking * 1000;
        if (video) state.counters["to_first_frame_ms"] = toFrame * 1000;
        duo.a.current()->hangUp();
        // Lets the pipelines of this call go before the next iteration, so that leftovers do not
        // compete with it for CPU.
        eventually([] { return GstCallMedia::livePipelines() == 0; }, 5000);
    }
}

// The floor: two engine peers negotiated directly in this process.
void directPeers(benchmark::State &state) {
    const bool video = state.range(0) != 0;
    GstCallMedia media(device("0xffff0000"));
    media.start();
    for (auto _ : state) {
        auto a = media.peer(callConfig({}, video));
        auto b = media.peer(callConfig({}, video));
        // Candidates go straight to the other peer. Connected before the offer is made, so that
        // none emitted early is missed.
        QObject::connect(a.get(), &CallPeer::localCandidate, b.get(), [&b](const CallCandidate &c) { b->addCandidate(c); });
        QObject::connect(b.get(), &CallPeer::localCandidate, a.get(), [&a](const CallCandidate &c) { a->addCandidate(c); });
        // Each flag follows the latest link state, so it turns false again if the link leaves
        // Connected.
        bool ua = false, ub = false;
        QObject::connect(a.get(), &CallPeer::linkState, a.get(), [&ua](CallLink s) { ua = s == CallLink::Connected; });
        QObject::connect(b.get(), &CallPeer::linkState, b.get(), [&ub](CallLink s) { ub = s == CallLink::Connected; });
        QCoro::waitFor(a->capture(video));
        QCoro::waitFor(b->capture(video));
        // The rewritten offer is applied on both sides, so both work from the same text. All of
        // this is done before the clock starts, as the offer in a real call exists before anyone
        // answers.
        const QString offer = opusRewrite(QCoro::waitFor(a->offer(video, false)));
        QCoro::waitFor(a->setLocal(QStringLiteral("offer"), offer));
        QCoro::waitFor(b->setRemote(QStringLiteral("offer"), offer));
        // The clock starts where the service path's answer starts.
        QElapsedTimer t;
        t.start();
        const QString answer = opusRewrite(QCoro::waitFor(b->answer()));
        QCoro::waitFor(b->setLocal(QStringLiteral("answer"), answer));
        QCoro::waitFor(a->setRemote(QStringLiteral("answer"), answer));
        // Connected links stand in for the talking phase here, as there are no call objects.
        eventually([&] { return ua && ub; }, 30000);
        const double toTalking = t.nsecsElapsed() / 1e9;
        double toFrame = 0;
        if (video) {
            auto *pa = static_cast<GstCallPeer *>(a.get());
            eventually([&] { return pa->remoteFrames() > 0; }, 30000);
            toFrame = t.nsecsElapsed() / 1e9;
        }
        state.SetIterationTime(video ? toFrame : toTalking);
        state.counters["to_talking_ms"] = toTalking * 1000;
        if (video) state.counters["to_first_frame_ms"] = toFrame * 1000;
        a->close();
        b->close();
    }
}

// CPU seconds per second of one side of a running video call.
void videoCallCpu(benchmark::State &state) {
    // One call serves all the iterations; only the 3 s windows inside the loop are measured.
    GstCallMedia ma(device("0xffff0000")), mb(device("0xff00ff00"));
    Duo duo(&ma, &mb);
    if (!duo.start() || !duo.ring(true)) {
        state.SkipWithError("no ring");
        return;
    }
    duo.b.answerLast();
    eventually([&] { return duo.a.current() && duo.a.current()->phase() == CallPhase::talking; }, 30000);
    // Lets the start-up work of the call pass before the first reading.
    spin(1000);
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        spin(3000);
        // Halved because both sides run in this process. For example, 1.2 CPU seconds over a 3 s
        // window give 1.2 / 2 / 3 = 0.2 per side.
        const double perSide = (cpuSeconds() - c0) / 2 / (t.nsecsElapsed() / 1e9);
        // A ratio passed as seconds: 0.2 is shown as 200 ms, meaning 200 ms of CPU per second of
        // call.
        state.SetIterationTime(perSide);
        state.counters["cpu_s_per_s"] = perSide;
    }
    duo.a.current()->hangUp();
    eventually([] { return GstCallMedia::livePipelines() == 0; }, 5000);
}

// The same elements without webrtcbin: encode, pay, depay, decode, in one pipeline.
void bareVideoCpu(benchmark::State &state) {
    // Must come before any other GStreamer call; no GstCallMedia exists here to rely on.
    gst_init(nullptr, nullptr);
    GError *err = nullptr;
    // Two unlinked chains in one pipeline, video and audio. Each encodes and decodes one stream,
    // which is the media work of one side of a call.
    GstElement *p = gst_parse_launch(
        "videotestsrc is-live=true pattern=ball ! videoconvert ! videoscale ! videorate ! "
        "video/x-raw,width=960,height=540,framerate=24/1 ! vp8enc deadline=1 cpu-used=8 target-bitrate=1200000 "
        "keyframe-max-dist=48 threads=2 end-usage=cbr ! rtpvp8pay ! rtpvp8depay ! vp8dec ! videoconvert ! "
        "video/x-raw,format=RGBx ! fakesink sync=false "
        "audiotestsrc is-live=true ! audioconvert ! audioresample ! opusenc bitrate=48000 ! rtpopuspay ! "
        "rtpopusdepay ! opusdec ! audioconvert ! level ! fakesink sync=true",
        &err);
    if (err) {
        // The message belongs to err, so it is handed over before err is freed.
        state.SkipWithError(err->message);
        g_error_free(err);
        return;
    }
    gst_element_set_state(p, GST_STATE_PLAYING);
    spin(1000);
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        spin(3000);
        // Not halved, unlike in videoCallCpu: this pipeline already does the work of a single
        // side.
        const double perSecond = (cpuSeconds() - c0) / (t.nsecsElapsed() / 1e9);
        state.SetIterationTime(perSecond);
        state.counters["cpu_s_per_s"] = perSecond;
    }
    // An element must be back in the NULL state before its last reference is dropped.
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
}

} // namespace

// Argument 0 is a voice call, 1 a video call. The iteration count is fixed because each pass sets
// up a whole call.
BENCHMARK(answerToTalking)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(directPeers)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// Three windows of 3 s each, so about 9 s of measuring after the settling second.
BENCHMARK(videoCallCpu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(bareVideoCpu)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Must exist before the benchmarks run, since they wait on Qt events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
