// Dictation's recogniser on real speech: a phrase spoken by espeak-ng (4.4 s of
// audio) read through the offline recogniser as fast as it goes, against the same
// pipeline without the recogniser (the floor). Reports the real-time factor (time
// to recognise / length of the audio; the goal is under 0.5) and the longest the
// UI thread's event loop waited on anything during a pass, against an idle loop.
#include "facilities/gst_audio.h"
#include "facilities/gst_speech.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <functional>

#include <gst/gst.h>

using namespace quel;

namespace {

QTemporaryDir &dir()
{
    static QTemporaryDir d;
    return d;
}

// The phrase as a WAV file, and its length in seconds; empty when espeak-ng is missing.
const QString &phrase(double *secs = nullptr)
{
    static double length = 0;
    static const QString path = [] {
        const QString p = dir().filePath(QStringLiteral("phrase.wav"));
        QProcess e;
        e.start(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us+klatt2"), QStringLiteral("-s"), QStringLiteral("140"),
                                              QStringLiteral("-w"), p, QStringLiteral("nine eight seven six five four three two one zero")});
        if (!e.waitForFinished(20000) || e.exitCode() != 0) return QString();
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly)) return QString();
        const QByteArray wav = f.readAll();
        // A plain PCM WAV: 16-bit samples after a 44-byte header.
        const quint32 rate = quint8(wav[24]) | quint8(wav[25]) << 8 | quint8(wav[26]) << 16 | quint32(quint8(wav[27])) << 24;
        const int channels = quint8(wav[22]);
        length = double(wav.size() - 44) / (2.0 * channels * rate);
        return p;
    }();
    if (secs) *secs = length;
    return path;
}

// Runs the loop until `done`, noting the longest gap between two turns of a 1 ms timer.
double loopUntil(const std::function<bool()> &done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    double worst = 0;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6);
        last = now;
    });
    tick.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() > limitMs) loop.quit();
    });
    check.start();
    loop.exec();
    return worst;
}

void recognise(benchmark::State &state)
{
    double secs = 0;
    const QString wav = phrase(&secs);
    if (wav.isEmpty() || !GstSpeech::installed()) {
        state.SkipWithError("espeak-ng or the recogniser is missing");
        return;
    }
    auto speech = GstSpeech::fromFile(wav);
    bool ended = false;
    bool ready = false;
    auto init = [](GstSpeech *s, bool *ended, bool *ready) -> QCoro::Task<void> {
        SpeechRecognizer::Handlers h;
        h.onStatus = [ended](const QString &) { *ended = true; };
        *ready = co_await s->initialize(h);
    };
    init(speech.get(), &ended, &ready);
    loopUntil([&] { return ready; }, 30000);
    if (!ready) {
        state.SkipWithError("the recogniser did not start");
        return;
    }
    double total = 0, worstStall = 0;
    QString heard;
    for (auto _ : state) {
        ended = false;
        QElapsedTimer t;
        t.start();
        speech->listen({}, [&heard](const QString &w, bool final) {
            if (final) heard = w;
        });
        worstStall = std::max(worstStall, loopUntil([&] { return ended; }, 60000));
        total += double(t.nsecsElapsed()) / 1e9;
        if (!ended) {
            state.SkipWithError("the pass did not end");
            return;
        }
    }
    state.counters["rtf"] = total / double(state.iterations()) / secs;
    state.counters["audio_s"] = secs;
    state.counters["max_loop_stall_ms"] = worstStall;
    state.counters["heard_right"] = heard == QLatin1String("nine eight seven six five four three two one zero") ? 1 : 0;
}
BENCHMARK(recognise)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor: the same file decoded and resampled for the recogniser, without it.
void decodeOnly(benchmark::State &state)
{
    double secs = 0;
    const QString wav = phrase(&secs);
    if (wav.isEmpty() || !gstReady()) {
        state.SkipWithError("espeak-ng or GStreamer is missing");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        GstElement *p = gst_parse_launch(
            "filesrc name=file ! decodebin ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=16000 ! fakesink sync=false",
            nullptr);
        GstElement *src = gst_bin_get_by_name(GST_BIN(p), "file");
        const QByteArray local = QFile::encodeName(wav);
        g_object_set(src, "location", local.constData(), nullptr);
        gst_object_unref(src);
        QElapsedTimer t;
        t.start();
        gst_element_set_state(p, GST_STATE_PLAYING);
        GstBus *bus = gst_element_get_bus(p);
        GstMessage *m = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        total += double(t.nsecsElapsed()) / 1e9;
        if (m) gst_message_unref(m);
        gst_object_unref(bus);
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
    state.counters["rtf"] = total / double(state.iterations()) / secs;
    state.counters["audio_s"] = secs;
}
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

// The floor of the loop's stalls: the same timer with nothing else to do.
void idleLoop(benchmark::State &state)
{
    double worst = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        worst = std::max(worst, loopUntil([&] { return t.elapsed() >= 2000; }, 3000));
    }
    state.counters["max_loop_stall_ms"] = worst;
}
BENCHMARK(idleLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
