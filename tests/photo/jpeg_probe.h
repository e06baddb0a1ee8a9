/*
 * Takes a JPEG apart so tests can check its structure as well as its pixels. layoutOf splits the
 * bytes into a Layout; markersOf, bodiesOf and quantTable look things up in it. decodeScan starts
 * again from the raw file, builds its Huffman tables from the 0xC4 segments and walks the scan bit
 * by bit, keeping symbols but not coefficient values. The turbo functions give a second opinion
 * through libjpeg-turbo, and psnr puts a number on the difference between source and decoded
 * pixels.
 */
#pragma once

// Reading JPEG files in tests: the marker segments, the coded blocks of the
// scan (an independent Huffman decoder), and libjpeg-turbo for pixels.

#include <QByteArray>
#include <QHash>
#include <QList>

#include <turbojpeg.h>

#include <cmath>
#include <cstdint>
#include <optional>

namespace inspect {

struct Segment {
    int marker = 0;
    QByteArray body; // without marker and length
};

struct Layout {
    QList<Segment> segments; // up to and including SOS
    QByteArray scan;         // entropy-coded bytes, as stored
    bool endsWithEoi = false;
};

// Walks from segment to segment by their length fields and stops at the first 0xDA. Returns
// nullopt when a marker is not where a length says it should be, when a segment runs past the end,
// or when no 0xDA is found.
inline std::optional<Layout> layoutOf(const QByteArray &jpeg)
{
    const auto *d = reinterpret_cast<const std::uint8_t *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return std::nullopt;
    Layout out;
    // 0xD8 has no length field, so it is entered by hand with an empty body and the walk starts
    // behind it.
    out.segments.append(Segment{0xD8, {}});
    qsizetype pos = 2;
    while (pos + 4 <= n) {
        if (d[pos] != 0xFF)
            return std::nullopt;
        const int marker = d[pos + 1];
        const int length = d[pos + 2] << 8 | d[pos + 3];
        if (length < 2 || pos + 2 + length > n)
            return std::nullopt;
        // The length counts its own two bytes but not the marker: a length of 67 means a body of
        // 65 bytes, with the next marker 69 bytes after this one.
        out.segments.append(Segment{marker, jpeg.mid(pos + 4, length - 2)});
        pos += 2 + length;
        if (marker == 0xDA) {
            out.endsWithEoi = n - pos >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9;
            // The last two bytes are left out as the end marker without looking at them;
            // endsWithEoi tells whether they were one.
            out.scan = jpeg.mid(pos, n - pos - 2);
            return out;
        }
    }
    return std::nullopt;
}

inline QList<int> markersOf(const Layout &layout)
{
    QList<int> out;
    for (const Segment &s : layout.segments)
        out.append(s.marker);
    return out;
}

inline QList<QByteArray> bodiesOf(const Layout &layout, int marker)
{
    QList<QByteArray> out;
    for (const Segment &s : layout.segments)
        if (s.marker == marker)
            out.append(s.body);
    return out;
}

// The quantisation table `id` in natural order.
inline QList<int> quantTable(const Layout &layout, int id)
{
    static const int zigzag[64] = {
        0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
        41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
        30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // Matches only a segment with a single table of 8-bit entries: one id byte plus 64 values.
    // Otherwise the result is an empty list.
    for (const QByteArray &body : bodiesOf(layout, 0xDB))
        if (body.size() == 65 && body[0] == char(id)) {
            QList<int> out(64);
            for (int k = 0; k < 64; ++k)
                out[zigzag[k]] = std::uint8_t(body[1 + k]);
            return out;
        }
    return {};
}

// One coded block: the DC category, then the AC symbols in order.
struct Block {
    int dcCategory = 0;
    // Each symbol is (zero run << 4 | value bits); a closing 0x00 is kept in the list too.
    QList<int> ac;
};

struct Scan {
    bool ok = false;          // every MCU decoded with known codes
    bool stuffed = true;      // every 0xFF followed by 0x00
    int stuffedBytes = 0;     // how many 0xFF bytes the data holds
    int paddingBits = -1;     // bits left after the last block
    bool paddingOnes = false; // and all of them 1
    QList<Block> blocks;
};

// On failure ok stays false and paddingBits stays -1, while blocks keeps those completed before
// the bad one.
inline Scan decodeScan(const QByteArray &jpeg)
{
    Scan out;
    const auto layout = layoutOf(jpeg);
    if (!layout)
        return out;
    // The length is part of the key because codes of different lengths can have the same number:
    // 00 and 000 are both 0.
    QHash<quint32, int> codes[2][2]; // [class][id]: (length << 16 | code) -> symbol
    for (const QByteArray &body : bodiesOf(*layout, 0xC4)) {
        const int cls = std::uint8_t(body[0]) >> 4, id = body[0] & 15;
        if (cls > 1 || id > 1)
            return out;
        quint32 code = 0;
        // The symbols start behind the class and id byte and the 16 counts.
        int k = 17;
        for (int len = 1; len <= 16; ++len) {
            for (int i = 0; i < std::uint8_t(body[len]); ++i)
                codes[cls][id].insert(quint32(len) << 16 | code++, std::uint8_t(body[k++]));
            // Codes of one length are consecutive, and the next length goes on from the following
            // number with a zero added. After the two-bit code 00 the first three-bit code is 010.
            code <<= 1;
        }
    }
    const QByteArray sof = bodiesOf(*layout, 0xC0).value(0);
    if (sof.size() < 5)
        return out;
    const int height = std::uint8_t(sof[1]) << 8 | std::uint8_t(sof[2]);
    const int width = std::uint8_t(sof[3]) << 8 | std::uint8_t(sof[4]);

    QByteArray data;
    for (qsizetype i = 0; i < layout->scan.size(); ++i) {
        data.append(layout->scan[i]);
        // Keeps the 0xFF and drops the byte after it, whatever it is, so that only coded bits
        // reach the reader; a byte other than 0 is recorded in stuffed.
        if (std::uint8_t(layout->scan[i]) == 0xFF) {
            ++out.stuffedBytes;
            if (i + 1 >= layout->scan.size() || layout->scan[i + 1] != 0)
                out.stuffed = false;
            ++i;
        }
    }
    const qint64 totalBits = qint64(data.size()) * 8;
    qint64 bit = 0;
    auto next = [&]() -> int {
        if (bit >= totalBits)
            return -1;
        const int b = (std::uint8_t(data[bit / 8]) >> (7 - bit % 8)) & 1;
        ++bit;
        return b;
    };
    // Adds one bit at a time until length and code are in the table. No code is the start of
    // another, so the first hit is the right one.
    auto symbol = [&](const QHash<quint32, int> &table) -> int {
        quint32 code = 0;
        for (int len = 1; len <= 16; ++len) {
            const int b = next();
            if (b < 0)
                return -1;
            code = code << 1 | quint32(b);
            const auto it = table.find(quint32(len) << 16 | code);
            if (it != table.end())
                return *it;
        }
        return -1;
    };
    auto skip = [&](int n) {
        for (int i = 0; i < n; ++i)
            if (next() < 0)
                return false;
        return true;
    };

    // Partly covered MCUs count as whole ones: 17x16 pixels give 2 MCUs and so 12 blocks. The
    // 4:2:0 layout is assumed, not read from the frame header.
    const int mcus = ((width + 15) / 16) * ((height + 15) / 16);
    for (int m = 0; m < mcus; ++m)
        for (int b = 0; b < 6; ++b) {
            // Four luma blocks use table 0, then the two chroma blocks use table 1.
            const int t = b < 4 ? 0 : 1;
            Block block;
            block.dcCategory = symbol(codes[0][t]);
            if (block.dcCategory < 0 || !skip(block.dcCategory))
                return out;
            // k is the zigzag position of the next coefficient. A block whose position 63 is coded
            // ends by k reaching 64, without a 0x00 symbol.
            for (int k = 1; k < 64;) {
                const int s = symbol(codes[1][t]);
                if (s < 0)
                    return out;
                block.ac.append(s);
                if (s == 0x00)
                    break;
                if (s == 0xF0) {
                    k += 16;
                    continue;
                }
                if (!skip(s & 15))
                    return out;
                // Passes the zeros and the value itself: 0x21 has one value bit and moves k by 3.
                k += (s >> 4) + 1;
            }
            out.blocks.append(block);
        }
    out.ok = true;
    // Must be taken before the loop below, which reads the remaining bits and moves the position.
    out.paddingBits = int(totalBits - bit);
    out.paddingOnes = true;
    for (int b; (b = next()) >= 0;)
        out.paddingOnes = out.paddingOnes && b == 1;
    return out;
}

// Pixels decoded by libjpeg-turbo.
struct Decoded {
    bool ok = false;
    bool warning = false;
    int width = 0, height = 0, subsampling = -1;
    QByteArray rgb;
};

inline Decoded turboDecode(const QByteArray &jpeg)
{
    Decoded out;
    tjhandle h = tjInitDecompress();
    int w = 0, hgt = 0, sub = -1, colorspace = -1;
    auto *buf = reinterpret_cast<unsigned char *>(const_cast<char *>(jpeg.constData()));
    if (tjDecompressHeader3(h, buf, jpeg.size(), &w, &hgt, &sub, &colorspace) == 0) {
        out.width = w;
        out.height = hgt;
        out.subsampling = sub;
        out.rgb.resize(qsizetype(w) * hgt * 3);
        const int rc = tjDecompress2(h, buf, jpeg.size(), reinterpret_cast<unsigned char *>(out.rgb.data()), w, 0, hgt,
                                     TJPF_RGB, 0);
        // A warning also gives a non-zero rc, so ok is false then, although rgb may hold usable
        // pixels.
        out.warning = rc != 0 && tjGetErrorCode(h) == TJERR_WARNING;
        out.ok = rc == 0;
    }
    tjDestroy(h);
    return out;
}

// libjpeg-turbo's own baseline 4:2:0 encoding of opaque RGBA pixels.
inline QByteArray turboEncode(const QByteArray &rgba, int width, int height, int quality)
{
    tjhandle h = tjInitCompress();
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    QByteArray out;
    if (tjCompress2(h, reinterpret_cast<const unsigned char *>(rgba.constData()), width, 0, height, TJPF_RGBA, &buf,
                    &size, TJSAMP_420, quality, 0)
        == 0)
        out = QByteArray(reinterpret_cast<const char *>(buf), qsizetype(size));
    // The library allocated buf, so it has to be released by tjFree, after the bytes were copied
    // into out.
    tjFree(buf);
    tjDestroy(h);
    return out;
}

// Each pixel put on white as the encoder does; the result is opaque.
inline QByteArray onWhite(const QByteArray &rgba)
{
    QByteArray out = rgba;
    for (qsizetype i = 0; i < out.size(); i += 4) {
        const int a = std::uint8_t(out[i + 3]);
        for (int c = 0; c < 3; ++c) {
            const int v = std::uint8_t(out[i + c]);
            // Adding 127 rounds to nearest: v = 100 with a = 128 gives 45312 / 255 = 177.
            out[i + c] = char(a == 255 ? v : (v * a + 255 * (255 - a) + 127) / 255);
        }
        out[i + 3] = char(255);
    }
    return out;
}

// PSNR in dB of decoded RGB against opaque RGBA pixels.
inline double psnr(const QByteArray &rgba, const QByteArray &rgb)
{
    double sum = 0;
    // The count comes from rgb, so rgba must cover at least as many pixels, in the same order.
    const qsizetype pixels = rgb.size() / 3;
    for (qsizetype i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = double(std::uint8_t(rgba[i * 4 + c])) - std::uint8_t(rgb[i * 3 + c]);
            sum += d * d;
        }
    const double mse = sum / double(pixels * 3);
    // Equal pictures would divide by zero and get 100 instead. A mean squared error of 1 gives
    // about 48.1 dB.
    return mse == 0 ? 100.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace inspect
