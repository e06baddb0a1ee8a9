#include "photo/jpeg.h"

#include "jpeg_probe.h"
#include "pictures.h"
#include "reference_jpeg.h"

#include <QTest>

#include <stdexcept>
#include <thread>
#include <tuple>

using quel::jpegEncode;

namespace {

// Grey pixels whose luma block 0 (top left) has the given coefficients
// F(u, v) and is 128 elsewhere: the inverse transform, rounded.
QByteArray greyWithCoefficients(const QList<std::tuple<int, int, double>> &coefficients)
{
    QByteArray rgba = pictures::flat(16, 16, 128, 128, 128);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            double s = 0;
            for (const auto &[u, v, f] : coefficients) {
                const double cu = u == 0 ? M_SQRT1_2 : 1, cv = v == 0 ? M_SQRT1_2 : 1;
                s += cu * cv / 4 * f * std::cos((2 * x + 1) * u * M_PI / 16) * std::cos((2 * y + 1) * v * M_PI / 16);
            }
            const char g = char(std::clamp(int(std::lround(128 + s)), 0, 255));
            for (int c = 0; c < 3; ++c)
                rgba[(y * 16 + x) * 4 + c] = g;
        }
    return rgba;
}

QByteArray withoutFrameSize(QByteArray jpeg)
{
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    jpeg.replace(sof + 5, 4, QByteArray(4, '\0'));
    return jpeg;
}

} // namespace

class TestJpeg : public QObject {
    Q_OBJECT

private:
    void pictureTable(bool allQualities)
    {
        QTest::addColumn<QByteArray>("rgba");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("quality");

        struct Pic {
            const char *name;
            QByteArray rgba;
            int w, h;
        };
        const QByteArray photo = pictures::photoCrop(203, 131);
        QVERIFY2(!photo.isEmpty(), pictures::kPhotoPath);
        const QList<Pic> pics = {
            {"1x1", pictures::flat(1, 1, 200, 30, 90), 1, 1},
            {"16x16 ramp", pictures::gradient(16, 16), 16, 16},
            {"17x17 ramp", pictures::gradient(17, 17), 17, 17},
            {"odd 37x9 noise", pictures::noise(37, 9, 7), 37, 9},
            {"odd 5x61 ramp", pictures::gradient(5, 61), 5, 61},
            {"transparent", pictures::noise(24, 20, 3, 0), 24, 20},
            {"half transparent", pictures::noise(24, 20, 4, 128), 24, 20},
            {"mixed alpha", pictures::noise(40, 33, 5, -1), 40, 33},
            {"flat grey 129", pictures::flat(32, 16, 129, 129, 129), 32, 16},
            {"flat grey 127", pictures::flat(16, 32, 127, 127, 127), 16, 32},
            {"flat orange", pictures::flat(20, 20, 255, 128, 0), 20, 20},
            {"flat white", pictures::flat(16, 16, 255, 255, 255), 16, 16},
            {"flat black", pictures::flat(16, 16, 0, 0, 0), 16, 16},
            {"noise 64x48", pictures::noise(64, 48, 11), 64, 48},
            {"photograph 203x131", photo, 203, 131},
        };
        const QList<int> qualities = allQualities ? QList<int>{0, 1, 50, 82, 100, 150} : QList<int>{1, 50, 82, 100};
        for (const Pic &p : pics)
            for (int q : qualities)
                QTest::addRow("%s q%d", p.name, q) << p.rgba << p.w << p.h << q;
    }

private slots:
    void matchesReference_data()
    {
        pictureTable(true);
        QTest::addRow("photograph 800x533 q82") << pictures::photoCrop(800, 533) << 800 << 533 << 82;
        QTest::addRow("ramp 1000x20 q82") << pictures::gradient(1000, 20) << 1000 << 20 << 82;
        // DC of -919.9999999999999 over 80: a quotient just short of a half,
        // where multiplying by 1/80 would land on the half itself.
        QTest::addRow("flat grey 13 q10") << pictures::flat(16, 16, 13, 13, 13) << 16 << 16 << 10;
        QTest::addRow("flat grey 243 q10") << pictures::flat(16, 16, 243, 243, 243) << 16 << 16 << 10;
    }
    void matchesReference()
    {
        QFETCH(QByteArray, rgba);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, quality);
        const QByteArray ours = jpegEncode(rgba, width, height, quality);
        const QByteArray expected = reference::encode(rgba, width, height, quality);
        QCOMPARE(ours.size(), expected.size());
        QVERIFY(ours == expected);
    }

    // Each instruction set's code gives the same bytes.
    void everyKernelMatchesReference_data()
    {
        QTest::addColumn<int>("kernel");
        QTest::addColumn<QByteArray>("rgba");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("quality");
        const QByteArray photo = pictures::photoCrop(203, 131);
        const QByteArray alpha = pictures::noise(37, 29, 13, -1);
        const QByteArray grey = pictures::flat(16, 16, 13, 13, 13);
        for (auto [kernel, name] : {std::pair{quel::JpegKernel::Plain, "plain"}, std::pair{quel::JpegKernel::Avx2, "avx2"},
                                    std::pair{quel::JpegKernel::Avx512, "avx512"}}) {
            if (!quel::jpegKernelSupported(kernel))
                continue; // this processor cannot run it
            for (int q : {1, 10, 50, 82, 100}) {
                QTest::addRow("%s photograph q%d", name, q) << int(kernel) << photo << 203 << 131 << q;
                QTest::addRow("%s mixed alpha q%d", name, q) << int(kernel) << alpha << 37 << 29 << q;
                QTest::addRow("%s grey 13 q%d", name, q) << int(kernel) << grey << 16 << 16 << q;
            }
        }
    }
    void everyKernelMatchesReference()
    {
        QFETCH(int, kernel);
        QFETCH(QByteArray, rgba);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, quality);
        QCOMPARE(quel::jpegEncodeWith(quel::JpegKernel(kernel), rgba, width, height, quality),
                 reference::encode(rgba, width, height, quality));
    }

    // Every file decodes cleanly at its size, as 4:2:0, and looks at least
    // about as good as libjpeg-turbo's own at the same quality.
    void decodesLikeLibjpeg_data() { pictureTable(false); }
    void decodesLikeLibjpeg()
    {
        QFETCH(QByteArray, rgba);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, quality);
        const QByteArray ours = jpegEncode(rgba, width, height, quality);
        const inspect::Decoded d = inspect::turboDecode(ours);
        QVERIFY(d.ok);
        QVERIFY(!d.warning);
        QCOMPARE(d.width, width);
        QCOMPARE(d.height, height);
        QCOMPARE(d.subsampling, int(TJSAMP_420));
        const auto layout = inspect::layoutOf(ours);
        QVERIFY(layout);
        QVERIFY(layout->endsWithEoi);
        QCOMPARE(inspect::bodiesOf(*layout, 0xC0).size(), 1); // baseline frame

        const QByteArray source = inspect::onWhite(rgba);
        const QByteArray theirs = inspect::turboEncode(source, width, height, std::clamp(quality, 1, 100));
        const inspect::Decoded t = inspect::turboDecode(theirs);
        QVERIFY(t.ok);
        const double ourPsnr = inspect::psnr(source, d.rgb), theirPsnr = inspect::psnr(source, t.rgb);
        QVERIFY2(ourPsnr >= theirPsnr - 0.2, qPrintable(QStringLiteral("%1 dB against %2 dB").arg(ourPsnr).arg(theirPsnr)));
    }

    // Quantisation and Huffman tables are the standard ones, as libjpeg-turbo
    // writes them for the same quality.
    void tablesAsLibjpeg_data()
    {
        QTest::addColumn<int>("quality");
        for (int q : {1, 10, 25, 49, 50, 51, 82, 99, 100})
            QTest::addRow("q%d", q) << q;
    }
    void tablesAsLibjpeg()
    {
        QFETCH(int, quality);
        const QByteArray rgba = pictures::gradient(48, 32);
        const auto ours = inspect::layoutOf(jpegEncode(rgba, 48, 32, quality));
        const auto theirs = inspect::layoutOf(inspect::turboEncode(rgba, 48, 32, quality));
        QVERIFY(ours && theirs);
        QCOMPARE(inspect::bodiesOf(*ours, 0xDB), inspect::bodiesOf(*theirs, 0xDB));
        QCOMPARE(inspect::bodiesOf(*ours, 0xC4), inspect::bodiesOf(*theirs, 0xC4));
        QCOMPARE(inspect::bodiesOf(*ours, 0xDA), inspect::bodiesOf(*theirs, 0xDA));
    }

    void oneByOneIsACompleteFile()
    {
        const QByteArray jpeg = jpegEncode(pictures::flat(1, 1, 10, 200, 30), 1, 1, 82);
        QVERIFY(jpeg.startsWith(QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000")));
        QVERIFY(jpeg.endsWith(QByteArray::fromHex("ffd9")));
        const auto layout = inspect::layoutOf(jpeg);
        QVERIFY(layout);
        const QList<int> markers{0xD8, 0xE0, 0xDB, 0xDB, 0xC0, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA};
        QCOMPARE(inspect::markersOf(*layout), markers);
        QCOMPARE(inspect::bodiesOf(*layout, 0xC0).value(0), QByteArray::fromHex("080001000103012200021101031101"));
        QCOMPARE(inspect::bodiesOf(*layout, 0xDA).value(0), QByteArray::fromHex("03010002110311003f00"));
        const inspect::Scan scan = inspect::decodeScan(jpeg);
        QVERIFY(scan.ok);
        QCOMPARE(scan.blocks.size(), 6);
        QVERIFY(scan.paddingBits < 8);
        QVERIFY(scan.paddingOnes);
        const inspect::Decoded d = inspect::turboDecode(jpeg);
        QVERIFY(d.ok);
        QCOMPARE(d.width, 1);
        QCOMPARE(d.height, 1);
    }

    // The last column and row repeat into the padding: a 17x17 picture codes
    // exactly as the 32x32 picture with them repeated.
    void edgesRepeatIntoPadding()
    {
        const QByteArray small = pictures::noise(17, 17, 21);
        QByteArray big(32 * 32 * 4, Qt::Uninitialized);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                std::memcpy(big.data() + (y * 32 + x) * 4, small.constData() + (std::min(y, 16) * 17 + std::min(x, 16)) * 4, 4);
        const QByteArray a = jpegEncode(small, 17, 17, 82);
        const QByteArray b = jpegEncode(big, 32, 32, 82);
        QCOMPARE(inspect::decodeScan(a).blocks.size(), 4 * 6);
        QVERIFY(a != b);
        QCOMPARE(withoutFrameSize(a), withoutFrameSize(b));
    }

    void transparencyIsOnWhite_data()
    {
        QTest::addColumn<QByteArray>("rgba");
        QTest::addColumn<QByteArray>("same");
        QTest::addRow("fully transparent is white") << pictures::noise(24, 18, 9, 0) << pictures::flat(24, 18, 255, 255, 255);
        QTest::addRow("half transparent black is grey")
            << pictures::flat(24, 18, 0, 0, 0, 128) << pictures::flat(24, 18, 127, 127, 127);
        const QByteArray mixed = pictures::noise(24, 18, 10, -1);
        QTest::addRow("mixed alpha") << mixed << inspect::onWhite(mixed);
        const QByteArray opaque = pictures::noise(24, 18, 12);
        QTest::addRow("opaque keeps its colour") << opaque << opaque;
    }
    void transparencyIsOnWhite()
    {
        QFETCH(QByteArray, rgba);
        QFETCH(QByteArray, same);
        QCOMPARE(jpegEncode(rgba, 24, 18, 90), jpegEncode(same, 24, 18, 90));
        if (rgba == same) {
            // An opaque colour comes back as itself, up to the compression.
            const QByteArray flat = pictures::flat(16, 16, 30, 140, 220);
            const inspect::Decoded d = inspect::turboDecode(jpegEncode(flat, 16, 16, 90));
            QVERIFY(d.ok);
            QVERIFY(qAbs(std::uint8_t(d.rgb[0]) - 30) <= 2);
            QVERIFY(qAbs(std::uint8_t(d.rgb[1]) - 140) <= 2);
            QVERIFY(qAbs(std::uint8_t(d.rgb[2]) - 220) <= 2);
        }
    }

    void refusesWhatIsNotAPicture_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bytes");
        QTest::addRow("width 65536") << 65536 << 1 << 65536 * 4;
        QTest::addRow("height 0") << 4 << 0 << 64;
        QTest::addRow("width 0") << 0 << 4 << 64;
        QTest::addRow("negative width") << -4 << 4 << 64;
        QTest::addRow("height 65536") << 1 << 65536 << 65536 * 4;
        QTest::addRow("one byte short") << 4 << 4 << 63;
        QTest::addRow("no bytes") << 1 << 1 << 0;
    }
    void refusesWhatIsNotAPicture()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bytes);
        const QByteArray rgba(bytes, char(100));
        try {
            jpegEncode(rgba, width, height, 82);
            QFAIL("encoded");
        } catch (const std::invalid_argument &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("not a picture"));
        }
    }

    void extraBytesAreIgnored()
    {
        const QByteArray rgba = pictures::noise(4, 4, 2);
        QCOMPARE(jpegEncode(rgba + QByteArray(7, 'x'), 4, 4, 82), jpegEncode(rgba, 4, 4, 82));
    }

    // 65535 is the largest side a JPEG frame can state (libjpeg itself stops
    // at 65500, so the file is read here by the test's own decoder).
    void largestSideIsAccepted()
    {
        const QByteArray jpeg = jpegEncode(pictures::gradient(65535, 1), 65535, 1, 50);
        const auto layout = inspect::layoutOf(jpeg);
        QVERIFY(layout);
        QCOMPARE(inspect::bodiesOf(*layout, 0xC0).value(0).mid(1, 4), QByteArray::fromHex("0001ffff"));
        const inspect::Scan scan = inspect::decodeScan(jpeg);
        QVERIFY(scan.ok);
        QCOMPARE(scan.blocks.size(), 4096 * 6);
        QVERIFY(scan.paddingBits < 8);
    }

    void qualityOutsideRangeActsAsNearerEnd_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("actsAs");
        QTest::addRow("0 as 1") << 0 << 1;
        QTest::addRow("-20 as 1") << -20 << 1;
        QTest::addRow("150 as 100") << 150 << 100;
        QTest::addRow("101 as 100") << 101 << 100;
    }
    void qualityOutsideRangeActsAsNearerEnd()
    {
        QFETCH(int, quality);
        QFETCH(int, actsAs);
        const QByteArray rgba = pictures::noise(20, 20, 31);
        QCOMPARE(jpegEncode(rgba, 20, 20, quality), jpegEncode(rgba, 20, 20, actsAs));
    }

    void qualityTables_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<QList<int>>("lumaStart");
        QTest::addColumn<QList<int>>("chromaStart");
        QTest::addRow("100: all ones") << 100 << QList<int>(64, 1) << QList<int>(64, 1);
        QTest::addRow("50: the standard tables") << 50 << QList<int>{16, 11, 10, 16, 24, 40, 51, 61}
                                                 << QList<int>{17, 18, 24, 47, 99, 99, 99, 99};
        // 5000 / 1 = 5000: every entry clamps to 255.
        QTest::addRow("1: all 255") << 1 << QList<int>(64, 255) << QList<int>(64, 255);
        // factor 36: (36 * 16 + 50) / 100 = 6
        QTest::addRow("82") << 82 << QList<int>{6, 4, 4, 6, 9, 14, 18, 22} << QList<int>{6, 6, 9, 17, 36, 36, 36, 36};
    }
    void qualityTables()
    {
        QFETCH(int, quality);
        QFETCH(QList<int>, lumaStart);
        QFETCH(QList<int>, chromaStart);
        const auto layout = inspect::layoutOf(jpegEncode(pictures::flat(8, 8, 1, 2, 3), 8, 8, quality));
        QVERIFY(layout);
        QCOMPARE(inspect::quantTable(*layout, 0).mid(0, lumaStart.size()), lumaStart);
        QCOMPARE(inspect::quantTable(*layout, 1).mid(0, chromaStart.size()), chromaStart);
    }

    void codedDataIsStuffedHeadersAreNot()
    {
        const QByteArray jpeg = jpegEncode(pictures::noise(96, 96, 41), 96, 96, 1);
        const inspect::Scan scan = inspect::decodeScan(jpeg);
        QVERIFY(scan.ok);
        QVERIFY(scan.stuffedBytes > 0);
        QVERIFY(scan.stuffed);
        // At quality 1 the tables are full of 255, written as they are.
        const auto layout = inspect::layoutOf(jpeg);
        QCOMPARE(inspect::bodiesOf(*layout, 0xDB).value(0), QByteArray(1, '\0') + QByteArray(64, char(255)));
    }

    // 16x16 grey 136 at quality 100: block 1 has DC 64 (category 7), the
    // other three luma blocks repeat it, chroma is flat. 42 bits, then six
    // 1 bits of padding.
    void lastByteIsPaddedWithOnes()
    {
        const QByteArray jpeg = jpegEncode(pictures::flat(16, 16, 136, 136, 136), 16, 16, 100);
        const auto layout = inspect::layoutOf(jpeg);
        QVERIFY(layout);
        // 11110 1000000 1010 | 00 1010 | 00 1010 | 00 1010 | 00 00 | 00 00 | 111111
        QCOMPARE(layout->scan, QByteArray::fromHex("f40a28a2803f"));
    }

    void zeroRunsAndEndOfBlock_data()
    {
        QTest::addColumn<QByteArray>("rgba");
        QTest::addColumn<QList<int>>("symbols");
        // Quality 1 divides everything by 255: a coefficient of 200 codes as 1.
        // Zigzag 1 is (u 1, v 0), 17 is (3, 2), 18 is (2, 3), 22 is (1, 5), 63 is (7, 7).
        QTest::addRow("20 zeros: one ZRL, then run 4")
            << greyWithCoefficients({{1, 0, 200}, {1, 5, 200}}) << QList<int>{0x01, 0xF0, 0x41, 0x00};
        QTest::addRow("last coefficient set: no end of block")
            << greyWithCoefficients({{7, 7, 200}}) << QList<int>{0xF0, 0xF0, 0xF0, 0xE1};
        QTest::addRow("15 zeros: no ZRL") << greyWithCoefficients({{1, 0, 200}, {3, 2, 200}})
                                          << QList<int>{0x01, 0xF1, 0x00};
        QTest::addRow("16 zeros before 18: ZRL, run 0")
            << greyWithCoefficients({{1, 0, 200}, {2, 3, 200}}) << QList<int>{0x01, 0xF0, 0x01, 0x00};
        QTest::addRow("flat: end of block only") << pictures::flat(16, 16, 128, 128, 128) << QList<int>{0x00};
    }
    void zeroRunsAndEndOfBlock()
    {
        QFETCH(QByteArray, rgba);
        QFETCH(QList<int>, symbols);
        const QByteArray jpeg = jpegEncode(rgba, 16, 16, 1);
        const inspect::Scan scan = inspect::decodeScan(jpeg);
        QVERIFY(scan.ok);
        QCOMPARE(scan.blocks.size(), 6);
        QCOMPARE(scan.blocks[0].ac, symbols);
        QVERIFY(scan.paddingOnes);
        QCOMPARE(jpeg, reference::encode(rgba, 16, 16, 1));
    }

    // Several workers encode at once with the same results.
    void encodesConcurrently()
    {
        const QByteArray rgba = pictures::noise(160, 120, 77);
        const QByteArray expected = jpegEncode(rgba, 160, 120, 82);
        QList<QByteArray> results(8);
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&, i] { results[i] = jpegEncode(rgba, 160, 120, 82); });
        for (auto &t : threads)
            t.join();
        for (const QByteArray &r : results)
            QCOMPARE(r, expected);
    }
};

QTEST_GUILESS_MAIN(TestJpeg)
#include "test_jpeg.moc"
