// A received 20-megapixel photo shown on the photo page: the bounded decode
// (picture check, allocation limit, scaled to the screen times the largest
// zoom) beside decoding the whole picture with QImage, in time and in the
// process's peak memory while decoding. Also a picture larger than the bound,
// where the scaled decode pays off.
#include "chat/chat_media.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace quel;

namespace {

QByteArray photoOf(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(250, 160, 60));
    g.setColorAt(1, QColor(40, 60, 140));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 200; ++i) {
        p.setPen(QPen(QColor::fromHsv((i * 37) % 360, 200, 220), 9));
        p.drawLine((i * 131) % size.width(), 0, (i * 71) % size.width(), size.height());
    }
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    return out;
}

// The resident high-water mark in KiB, after resetting it.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}
qint64 peakKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

const QByteArray &twentyMp() {
    static const QByteArray bytes = photoOf(QSize(5472, 3648));
    return bytes;
}
const QByteArray &fiftyMp() {
    static const QByteArray bytes = photoOf(QSize(8660, 5773));
    return bytes;
}

template <typename Decode>
void measure(benchmark::State &state, const QByteArray &bytes, Decode decode) {
    qint64 worst = 0, before = 0;
    QSize size;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeak();
        before = peakKiB();
        state.ResumeTiming();
        const QImage img = decode(bytes);
        benchmark::DoNotOptimize(img.constBits());
        size = img.size();
        worst = std::max(worst, peakKiB() - before);
    }
    state.counters["peak_MiB"] = double(worst) / 1024.0;
    state.counters["width"] = size.width();
    state.counters["height"] = size.height();
}

void BM_PhotoPage20MpBounded(benchmark::State &state) {
    measure(state, twentyMp(), [](const QByteArray &b) { return decodePicture(b, pageDecodeBox(QSize(1920, 1080)), true); });
}
void BM_PhotoPage20MpWholeQImage(benchmark::State &state) {
    measure(state, twentyMp(), [](const QByteArray &b) { return QImage::fromData(b); });
}
void BM_PhotoPage20MpBoundedLaptop(benchmark::State &state) {
    measure(state, twentyMp(), [](const QByteArray &b) { return decodePicture(b, pageDecodeBox(QSize(1366, 768)), true); });
}
void BM_PhotoPage50MpBounded(benchmark::State &state) {
    measure(state, fiftyMp(), [](const QByteArray &b) { return decodePicture(b, pageDecodeBox(QSize(1366, 768)), true); });
}
void BM_PhotoPage50MpWholeQImage(benchmark::State &state) {
    // Qt's own limit (128 MB) refuses a whole 50 MP decode: lifted for the floor alone.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(0);
    measure(state, fiftyMp(), [](const QByteArray &b) { return QImage::fromData(b); });
    QImageReader::setAllocationLimit(limit);
}
void BM_Bubble20MpBounded(benchmark::State &state) {
    measure(state, twentyMp(), [](const QByteArray &b) { return decodePicture(b, bubbleDecodeBox()); });
}

} // namespace

BENCHMARK(BM_PhotoPage20MpBounded)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PhotoPage20MpWholeQImage)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PhotoPage20MpBoundedLaptop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PhotoPage50MpBounded)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PhotoPage50MpWholeQImage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Bubble20MpBounded)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv) {
    // Runs without a display too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    twentyMp();
    fiftyMp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
