#pragma once
// Pictures from outside (a peer's or a chat's picture, a picked file) can declare
// any size in a few bytes, and some decoders allocate for the declared size
// whatever size they are asked to hand out: libjpeg keeps a progressive file's
// whole coefficient buffer even when it decodes scaled. Every decode of such
// bytes asks `checkPicture` first and reads nothing unless it says `ok`.
// Header-only, so that any library that decodes pictures can use it.
#include <QByteArray>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

namespace quel {

// The most pixels a picture from outside may declare.
inline constexpr qint64 kMaxPicturePixels = 100'000'000;
// Decoders that cannot scale while decoding build the whole picture first:
// at most this many bytes of it.
inline constexpr qint64 kMaxFullDecodeBytes = qint64(128) * 1024 * 1024;

enum class PictureCheck {
    ok,
    unknownSize, // the reader cannot tell the size: not a picture it reads
    tooLarge,    // declares more than the bounds above
    noPixels,    // a JPEG holding its headers and no picture data
};

// True for a JPEG that holds no compressed picture data at all: no scan, or a
// scan header followed by nothing but the end. A decoder would hand back a flat
// grey frame for it. A file cut partway through its data is not caught here.
// False for anything that is not a JPEG.
inline bool jpegHoldsHeadersOnly(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 2 || p[0] != 0xFF || p[1] != 0xD8) return false;
    qsizetype at = 2;
    while (at < n) {
        if (p[at] != 0xFF) return false; // not where a marker belongs: the decoder judges
        while (at < n && p[at] == 0xFF) ++at; // fill bytes
        if (at >= n) break;
        const uchar marker = p[at++];
        if (marker == 0xD9) return true; // the end before any scan
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue; // no length
        if (at + 1 >= n) break;
        const qsizetype length = (qsizetype(p[at]) << 8) | p[at + 1];
        if (length < 2) return false;
        if (marker == 0xDA) {
            const qsizetype data = at + length;
            if (data >= n) return true;
            return p[data] == 0xFF && data + 1 < n && p[data + 1] == 0xD9;
        }
        at += length;
    }
    return true; // cut inside the headers
}

// What `reader`, opened on `bytes`, declares, checked before anything is decoded.
inline PictureCheck checkPicture(QImageReader &reader, const QByteArray &bytes)
{
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return PictureCheck::unknownSize;
    const qint64 pixels = qint64(size.width()) * size.height();
    if (pixels > kMaxPicturePixels) return PictureCheck::tooLarge;
    if (!reader.supportsOption(QImageIOHandler::ScaledSize) && pixels * 4 > kMaxFullDecodeBytes)
        return PictureCheck::tooLarge;
    if (jpegHoldsHeadersOnly(bytes)) return PictureCheck::noPixels;
    return PictureCheck::ok;
}

} // namespace quel
