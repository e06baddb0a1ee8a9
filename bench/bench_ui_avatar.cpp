// Avatar pictures are decoded at the size shown: how that compares with decoding
// the whole picture and scaling it down afterwards.
#include "ui/avatar.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// Paints bands 16 rows high whose hue moves 112 degrees at a time: 0, 112, 224, 336, then 88. At
// 1800 rows the last band starts at 1792 and is clipped to 8.
QByteArray photoJpeg(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < h; y += 16)
        p.fillRect(0, y, w, 16, QColor::fromHsv((y * 7) % 360, 160, 220));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return out;
}

void decodeAtShownSize(benchmark::State &state) {
    // Encoded once outside the loop, so only decoding is timed.
    const QByteArray bytes = photoJpeg(2400, 1800);
    const int side = int(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(quel::decodeCovering(bytes, side));
}

void decodeWholeThenScale(benchmark::State &state) {
    const QByteArray bytes = photoJpeg(2400, 1800);
    const int side = int(state.range(0));
    for (auto _ : state) {
        QImage full;
        full.loadFromData(bytes, "JPEG");
        // Expanding keeps the proportions and covers the square: at side 40, 2400 x 1800 becomes
        // 53 x 40. All 4.3 million pixels are decoded first.
        benchmark::DoNotOptimize(full.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
}

} // namespace

BENCHMARK(decodeAtShownSize)->Arg(40)->Arg(112)->Unit(benchmark::kMillisecond);
BENCHMARK(decodeWholeThenScale)->Arg(40)->Arg(112)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    // Must come before the application object, which picks its platform plugin while being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
