#pragma once

// Test pictures as RGBA bytes, made the same way on every run.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <random>

namespace pictures {

// A photograph shipped by a Debian package (mate-backgrounds, see script/setup).
inline const char *kPhotoPath = "/usr/share/backgrounds/mate/nature/LadyBird.jpg";

inline QByteArray rgbaOf(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out;
    for (int y = 0; y < rgba.height(); ++y)
        out.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), qsizetype(rgba.width()) * 4);
    return out;
}

inline QImage imageOf(const QByteArray &rgba, int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), rgba.constData() + qsizetype(y) * width * 4, size_t(width) * 4);
    return image;
}

inline QByteArray flat(int width, int height, int r, int g, int b, int a = 255)
{
    QByteArray out;
    out.reserve(qsizetype(width) * height * 4);
    for (int i = 0; i < width * height; ++i) {
        out.append(char(r));
        out.append(char(g));
        out.append(char(b));
        out.append(char(a));
    }
    return out;
}

// Uniform noise; alpha is 255, or random when `alpha` is -1.
inline QByteArray noise(int width, int height, unsigned seed, int alpha = 255)
{
    std::mt19937 rng(seed);
    QByteArray out(qsizetype(width) * height * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); i += 4) {
        const std::uint32_t v = rng();
        out[i] = char(v & 255);
        out[i + 1] = char((v >> 8) & 255);
        out[i + 2] = char((v >> 16) & 255);
        out[i + 3] = char(alpha < 0 ? (v >> 24) & 255 : alpha);
    }
    return out;
}

// Smooth colour ramps with a little grain: what a camera picture looks like
// to the encoder.
inline QByteArray gradient(int width, int height, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    QByteArray out(qsizetype(width) * height * 4, Qt::Uninitialized);
    char *p = out.data();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int grain = int(rng() % 9) - 4;
            const double fx = double(x) / std::max(1, width - 1), fy = double(y) / std::max(1, height - 1);
            *p++ = char(std::clamp(int(255 * fx) + grain, 0, 255));
            *p++ = char(std::clamp(int(255 * fy) + grain, 0, 255));
            *p++ = char(std::clamp(int(128 + 100 * std::sin(6 * fx + 4 * fy)) + grain, 0, 255));
            *p++ = char(255);
        }
    return out;
}

inline QImage photo()
{
    return QImage(QString::fromLatin1(kPhotoPath));
}

// A part of the photograph at the given size (cropped from its middle, then scaled).
inline QByteArray photoCrop(int width, int height)
{
    const QImage full = photo();
    if (full.isNull())
        return {};
    const QImage crop = full.copy(full.width() / 4, full.height() / 4, full.width() / 2, full.height() / 2)
                             .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return rgbaOf(crop);
}

// A small progressive grey JPEG made by Qt's writer, its frame header changed to
// claim the size when one is given: libjpeg keeps the whole coefficient buffer
// of the claimed size for such a file.
inline QByteArray progressiveJpeg(int width = 0, int height = 0)
{
    QImage image(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            image.setPixel(x, y, qRgb(x * 4, y * 4, 100));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.setQuality(50);
    if (!writer.write(image))
        qFatal("cannot write a progressive JPEG");
    if (width > 0) {
        const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC2", 2));
        const char size[4] = {char(height >> 8), char(height), char(width >> 8), char(width)};
        jpeg.replace(sof + 5, 4, QByteArray(size, 4));
    }
    return jpeg;
}

// A JPEG cut right after its first scan header: every header, no picture data.
inline QByteArray jpegHeadersOnly(const QByteArray &jpeg, bool withEnd)
{
    const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    const int length = std::uint8_t(jpeg[sos + 2]) << 8 | std::uint8_t(jpeg[sos + 3]);
    return jpeg.left(sos + 2 + length) + (withEnd ? QByteArray("\xFF\xD9", 2) : QByteArray());
}

} // namespace pictures
