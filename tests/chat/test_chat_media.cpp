/*
 * Checks how received pictures are decoded to fit a box, how oversized ones are refused, and how a
 * picked photo is named for sending. Real pictures are drawn and encoded in memory, while the
 * oversized ones are forged by writing a huge size into a tiny file, so no test needs gigabytes of
 * pixels. The forged JPEG is first read back through QImageReader, which shows that the size
 * really is declared before the refusal tests rely on it.
 */
#include "chat/chat_media.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <QTest>

using namespace quel;

namespace {

QByteArray encode(const QImage &img, const char *format) {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return out;
}

// The CRC-32 that PNG chunks carry, worked out bit by bit: start with all ones, use the reflected
// polynomial, invert at the end. A wrong checksum could get the file rejected as damaged instead
// of for its size.
quint32 crc(const QByteArray &data) {
    quint32 c = 0xFFFFFFFFu;
    for (const char ch : data) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
        // sign-extended and flip the upper 24 bits too.
        c ^= quint8(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A PNG that declares `w` x `h` in its header and holds a few bytes of nothing.
QByteArray declaredPng(quint32 w, quint32 h) {
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The chunk type stays in the same array as the data because the checksum covers both, but not
    // the length in front of them.
    QByteArray ihdr("IHDR");
    char be[4];
    qToBigEndian(w, be);
    ihdr.append(be, 4);
    qToBigEndian(h, be);
    ihdr.append(be, 4);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace 0. The explicit
    // length keeps the zero bytes, at which a plain C string would end.
    ihdr.append("\x08\x06\x00\x00\x00", 5);
    // The length counts the data alone: 4 + 4 + 5 = 13, without the four letters of the type.
    qToBigEndian(quint32(13), be);
    png.append(be, 4);
    png.append(ihdr);
    qToBigEndian(crc(ihdr), be);
    png.append(be, 4);
    // The closing IEND chunk: length 0, type and its fixed checksum. No IDAT chunk comes before
    // it, so there are no pixels to decode.
    png.append(QByteArray("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12));
    return png;
}

// A small real JPEG whose frame header is changed to declare `w` x `h`.
QByteArray declaredJpeg(quint16 w, quint16 h) {
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(Qt::gray);
    QByteArray bytes = encode(img, "JPEG");
    // FF C0 starts a baseline frame header. After the marker come two bytes of length and one of
    // precision, which puts the height at +5 and the width at +7, both high byte first: 40000 is
    // written as 9C 40.
    const qsizetype sof = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0) return {};
    bytes[sof + 5] = char(h >> 8);
    bytes[sof + 6] = char(h & 0xff);
    bytes[sof + 7] = char(w >> 8);
    bytes[sof + 8] = char(w & 0xff);
    return bytes;
}

} // namespace

class TestChatMedia : public QObject {
    Q_OBJECT
private slots:
    void aPhotoIsDecodedAtMostAsLargeAsTheBox_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("decoded");
        QTest::addColumn<bool>("wholeFraction");
        QTest::newRow("wide photo in a bubble") << QSize(2000, 1500) << bubbleDecodeBox() << QSize(720, 540) << false;
        // Here the height is the limit: 3000 shrinks to 2160 and 300 to 216. In the row above it
        // is the width, 2000 to 720.
        QTest::newRow("tall photo in a bubble") << QSize(300, 3000) << bubbleDecodeBox() << QSize(216, 2160) << false;
        QTest::newRow("small photo stays small") << QSize(320, 200) << bubbleDecodeBox() << QSize(320, 200) << false;
        // The box is a square of 2000, so the exact fit of 3000 x 2000 is 2000 x 1333.
        QTest::newRow("photo page") << QSize(3000, 2000) << pageDecodeBox(QSize(400, 300)) << QSize(2000, 1333) << false;
        // The page takes the half that fits rather than an odd size that needs the whole picture first.
        QTest::newRow("photo page, half") << QSize(3000, 2000) << pageDecodeBox(QSize(400, 300)) << QSize(1500, 1000)
                                          << true;
        // Half would be 2000 x 1500, still over 1200, so the next step down is taken: 1000 x 750.
        QTest::newRow("photo page, quarter") << QSize(4000, 3000) << QSize(1200, 1200) << QSize(1000, 750) << true;
        QTest::newRow("photo page, fits whole") << QSize(1600, 1200) << QSize(2000, 2000) << QSize(1600, 1200) << true;
        // Even an eighth, 500 x 100, is wider than 400, so the exact fit is used although a whole
        // fraction was asked for.
        QTest::newRow("photo page, beyond an eighth") << QSize(4000, 800) << QSize(400, 400) << QSize(400, 80) << true;
    }
    void aPhotoIsDecodedAtMostAsLargeAsTheBox() {
        QFETCH(QSize, picture);
        QFETCH(QSize, box);
        QFETCH(QSize, decoded);
        QFETCH(bool, wholeFraction);
        QImage img(picture, QImage::Format_RGB32);
        img.fill(QColor(30, 120, 200));
        const QImage got = decodePicture(encode(img, "JPEG"), box, wholeFraction);
        QVERIFY(!got.isNull());
        // One pixel of slack allows for rounding, as with 1333.33 above.
        QVERIFY2(qAbs(got.width() - decoded.width()) <= 1 && qAbs(got.height() - decoded.height()) <= 1,
                 qPrintable(QStringLiteral("%1x%2").arg(got.width()).arg(got.height())));
    }

    void thePageBoxIsTheScreenTimesTheLargestZoom() {
        // Both sides come from the longer screen side, so the 1080 plays no part and a tall photo
        // gets as much room as a wide one.
        QCOMPARE(pageDecodeBox(QSize(1920, 1080)), QSize(1920 * kPhotoPageZoom, 1920 * kPhotoPageZoom));
    }

    void theDeclaredSizeIsReadBeforeAnythingIsDecoded() {
        // The forged header is read as the size it declares: the check below refuses it for that size.
        QByteArray bytes = declaredJpeg(40000, 40000);
        QBuffer b(&bytes);
        b.open(QIODevice::ReadOnly);
        QImageReader reader(&b);
        QCOMPARE(reader.size(), QSize(40000, 40000));
    }

    void picturesThatDeclareTooMuchAreNotDecoded_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("jpeg 40000 x 40000") << declaredJpeg(40000, 40000);
        // 400 million pixels, about 1.6 GB at four bytes each. The 100000 x 2000 row has half as
        // many but one very long side.
        QTest::newRow("jpeg 20000 x 20000") << declaredJpeg(20000, 20000);
        QTest::newRow("png 65535 x 65535") << declaredPng(65535, 65535);
        QTest::newRow("100000 x 2000") << declaredPng(100000, 2000);
        // Bytes that are no picture, or no bytes at all, give the same null image as a refused
        // size, so a caller has one failure to handle.
        QTest::newRow("no picture") << QByteArray("not a picture at all");
        QTest::newRow("empty") << QByteArray();
    }
    void picturesThatDeclareTooMuchAreNotDecoded() {
        QFETCH(QByteArray, bytes);
        QVERIFY(decodePicture(bytes, pageDecodeBox(QSize(1920, 1080))).isNull());
    }

    void aPngIsScaledToo() {
        QImage img(1600, 800, QImage::Format_ARGB32);
        img.fill(Qt::red);
        const QImage got = decodePicture(encode(img, "PNG"), bubbleDecodeBox());
        // Exact, unlike the JPEG sizes: 720 / 1600 is 0.45, and 800 x 0.45 is 360 with nothing to
        // round. PNG is lossless, so the plain red must come through unchanged too.
        QCOMPARE(got.size(), QSize(720, 360));
        QCOMPARE(QColor(got.pixel(10, 10)), QColor(Qt::red));
    }

    void photoSendNames_data() {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("sent");
        QTest::newRow("last ending only") << "/home/a/holiday.final.PNG" << "holiday.final.jpg";
        // With only an ending there is no name to keep, so "photo" stands in. In the other rows
        // the folder is dropped and just the last ending becomes .jpg.
        QTest::newRow("nothing before the ending") << "/tmp/.png" << "photo.jpg";
        QTest::newRow("no ending") << "/tmp/scan" << "scan.jpg";
        QTest::newRow("jpeg") << "IMG_0001.jpeg" << "IMG_0001.jpg";
    }
    void photoSendNames() {
        QFETCH(QString, picked);
        QFETCH(QString, sent);
        QCOMPARE(photoSendName(picked), sent);
    }
};

QTEST_MAIN(TestChatMedia)
#include "test_chat_media.moc"
