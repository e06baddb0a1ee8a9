// Voice messages on the media stack: the CPU a second of recording costs (level
// meter and AAC encoder) beside the bare pipeline of the same elements, and the
// time from a tap on play to the first audio buffer of a cached 60 s clip beside
// a bare playbin on the same file.
#include "media/voice.h"
#include "core/private_dir.h"
#include "facilities/gst_audio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <qcoro/qcorotask.h>
#include <sys/resource.h>

using namespace quel;

namespace {

// 10 s of audio at 44.1 kHz in buffers of 1024 samples.
constexpr int kBuffers = 431;
// 431 × 1024 / 44100 is about 10.008 s. The CPU figures are divided by this rather than by a round
// 10, so they hold per second of audio.
constexpr double kSeconds = kBuffers * 1024.0 / 44100.0;

// User and system time of the whole process, so the work of GStreamer's streaming threads counts
// as well as the caller's. Only the difference of two readings means anything here.
double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs a pipeline description to its end and blocks meanwhile. The description must name its file
// sink "file", as the path is set on that element. True only at end of stream: an error, or 60 s
// without either message, gives false.
bool runToEnd(const QByteArray &description, const QString &location) {
    GError *err = nullptr;
    GstElement *p = gst_parse_launch(description.constData(), &err);
    if (err) {
        g_error_free(err);
        return false;
    }
    GstElement *out = gst_bin_get_by_name(GST_BIN(p), "file");
    // Set as a property rather than written into the description, so the path needs no quoting for
    // the launch parser.
    g_object_set(out, "location", QFile::encodeName(location).constData(), nullptr);
    gst_object_unref(out);
    gst_element_set_state(p, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(p);
    // The pipeline posts EOS once its sink has received it, which is after the muxer has written
    // the end of the file. Popping from the bus needs no running main loop.
    GstMessage *m = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
    // An element has to be back in the NULL state before its last reference goes.
    gst_element_set_state(p, GST_STATE_NULL);
    gst_object_unref(p);
    return ok;
}

// The start of a pipeline description, without a sink. The fixed buffer count makes the stream end
// by itself, and both recording benchmarks use it so that they encode the same amount of audio.
QByteArray source() {
    return "audiotestsrc num-buffers=" + QByteArray::number(kBuffers) + " samplesperbuffer=1024 wave=pink-noise";
}

// The recorder as the app runs it, from a source that runs as fast as it can.
void recordWithTheRecorder(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.m4a"));
    for (auto _ : state) {
        // Read before the recorder is made, so its construction, start and stop are all part of
        // the figure.
        const double cpu0 = cpuSeconds();
        GstRecorder rec(source());
        if (!QCoro::waitFor(rec.start(path, RecordSettings{}))) {
            state.SkipWithError("the recorder did not start");
            return;
        }
        // The finite source ends by itself; stop then finishes the file.
        QEventLoop loop;
        QObject::connect(&rec, &GstRecorder::finishedStream, &loop, &QEventLoop::quit);
        // Bounds the wait: without it a stream that never reports its end would hang the
        // benchmark.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        const bool ok = QCoro::waitFor(rec.stop());
        if (!ok) {
            state.SkipWithError("the recording failed");
            return;
        }
        // For example, 0.2 s of CPU over the 10.008 s of audio gives about 20 ms per second. Each
        // iteration overwrites the counter, so the last one's value is reported.
        state.counters["cpu_ms_per_s"] = (cpuSeconds() - cpu0) * 1000.0 / kSeconds;
    }
}

void recordWithTheBarePipeline(benchmark::State &state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.m4a"));
    // The level element's interval is in nanoseconds: 100000000 is a message every 100 ms. The
    // sink's name is the one runToEnd looks up.
    const QByteArray description = source() +
                                   " ! audioconvert ! audioresample ! audio/x-raw,rate=44100,channels=1 ! level "
                                   "interval=100000000 post-messages=true ! " +
                                   aacEncoder() + " bitrate=32000 ! mp4mux ! filesink name=file";
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        if (!runToEnd(description, path)) {
            state.SkipWithError("the bare pipeline failed");
            return;
        }
        state.counters["cpu_ms_per_s"] = (cpuSeconds() - cpu0) * 1000.0 / kSeconds;
    }
}

// 2584 × 1024 / 44100 is 60.0 s. Encoded before the timed loop of its callers; an empty string
// means the encoding failed.
QString sixtySecondClip(const QTemporaryDir &dir) {
    const QString path = dir.filePath(QStringLiteral("clip60.m4a"));
    if (QFile::exists(path)) return path;
    const QByteArray description = "audiotestsrc num-buffers=2584 samplesperbuffer=1024 ! audioconvert ! "
                                   "audio/x-raw,rate=44100,channels=1 ! " +
                                   aacEncoder() + " bitrate=32000 ! mp4mux ! filesink name=file";
    return runToEnd(description, path) ? path : QString();
}

QCoro::Task<std::optional<QByteArray>> bytesOf(QString path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) co_return std::nullopt;
    co_return f.readAll();
}

void firstBufferWithThePlayer(benchmark::State &state) {
    QTemporaryDir dir;
    const QString clip = sixtySecondClip(dir);
    for (auto _ : state) {
        GstPlayer player("fakesink sync=true");
        // Started after the player is constructed, so first_buffer_ms covers play() alone.
        QElapsedTimer t;
        t.start();
        const bool ok = QCoro::waitFor(player.play(clip));
        state.counters["first_buffer_ms"] = double(t.nsecsElapsed()) / 1e6;
        if (!ok) {
            state.SkipWithError("the clip did not play");
            return;
        }
        player.stop();
    }
}

void firstBufferWithABarePlaybin(benchmark::State &state) {
    QTemporaryDir dir;
    const QString clip = sixtySecondClip(dir);
    const QByteArray uri = "file://" + QFile::encodeName(clip);
    for (auto _ : state) {
        // Started before playbin exists, so this figure also holds the making of the elements.
        QElapsedTimer t;
        t.start();
        GstElement *bin = gst_element_factory_make("playbin", nullptr);
        // TRUE asks for ghost pads on the unlinked ends, without which playbin could not link to
        // the bin.
        GstElement *sink = gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr);
        // playbin takes over the floating reference of the sink, so the sink is not released
        // separately below.
        g_object_set(bin, "audio-sink", sink, "uri", uri.constData(), nullptr);
        gst_element_set_state(bin, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(bin);
        // ASYNC_DONE comes when the pipeline has prerolled, that is, when the sink holds its first
        // buffer.
        GstMessage *m =
            gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
        state.counters["first_buffer_ms"] = double(t.nsecsElapsed()) / 1e6;
        if (m) gst_message_unref(m);
        gst_object_unref(bus);
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_object_unref(bin);
    }
}

} // namespace

BENCHMARK(recordWithTheRecorder)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(recordWithTheBarePipeline)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(firstBufferWithThePlayer)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(firstBufferWithABarePlaybin)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv) {
    // Has to exist before the event loops and timers the benchmarks use.
    QCoreApplication app(argc, argv);
    if (!gstReady()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
