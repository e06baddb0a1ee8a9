#include "photo/jpeg.h"
#include "photo/photo.h"

#include "jpeg_probe.h"
#include "pictures.h"
#include "reference_jpeg.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace quel;

namespace {

const QString kTooSmall = QStringLiteral("That photo is too small. Choose a clearer one.");
const QString kUnreadable = QStringLiteral("This photo could not be read. Please choose another photo.");
const QString kTooBig = QStringLiteral("That photo is too big. Please choose another photo.");
const QString kTooLarge = QStringLiteral("That photo is too large. Choose a smaller one.");
const QString kVideoUnreadable = QStringLiteral("That photo could not be read.");
const QString kOver4Mb = QStringLiteral("Each photo must be smaller than 4 MB.");

template <typename T>
struct Outcome {
    std::optional<T> value;
    QString problem; // a PhotoProblem's message
    QString failure; // any other exception
};

template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, Outcome<T> &out, QEventLoop &loop, bool &done)
{
    try {
        out.value = co_await std::move(task);
    } catch (const PhotoProblem &p) {
        out.problem = p.message;
    } catch (const std::exception &e) {
        out.failure = QString::fromUtf8(e.what());
    }
    done = true;
    loop.quit();
}

// Runs a photo routine to its end on this thread's event loop.
template <typename T>
Outcome<T> run(QCoro::Task<T> task)
{
    QEventLoop loop;
    Outcome<T> out;
    bool done = false;
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    auto running = capture(std::move(task), out, loop, done);
    if (!done)
        loop.exec();
    if (!done)
        out.failure = QStringLiteral("did not finish");
    return out;
}

QByteArray fileOf(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return bytes;
}

// A picture file of the given size: JPEG from our encoder (fast at any
// size), or PNG / BMP through Qt.
QByteArray pictureFile(int width, int height, const char *format = "JPEG")
{
    const QByteArray rgba = pictures::gradient(width, height);
    if (QByteArray(format) == "JPEG")
        return jpegEncode(rgba, width, height, 90);
    return fileOf(pictures::imageOf(rgba, width, height), format);
}

QByteArray pngFile(const QByteArray &rgba, int width, int height)
{
    return fileOf(pictures::imageOf(rgba, width, height), "PNG");
}

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

QByteArray bigEndian(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (24 - 8 * i));
    return out;
}

// A PNG whose header claims the size and whose pixel data is one tiny chunk.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    auto chunk = [](const QByteArray &type, const QByteArray &data) {
        return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
    };
    const QByteArray ihdr = bigEndian(width) + bigEndian(height) + QByteArray::fromHex("0806000000");
    return QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", ihdr)
        + chunk("IDAT", QByteArray::fromHex("789c030000000001")) + chunk("IEND", {});
}

// A real JPEG whose frame header is changed to claim the size.
QByteArray jpegClaiming(int width, int height)
{
    QByteArray jpeg = jpegEncode(pictures::gradient(64, 64), 64, 64, 80);
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    jpeg.replace(sof + 5, 4, bigEndian(quint32(height) << 16 | quint32(width)).mid(0, 4));
    return jpeg;
}

QSize jpegSize(const QByteArray &jpeg)
{
    const auto layout = inspect::layoutOf(jpeg);
    if (!layout)
        return {};
    const QByteArray sof = inspect::bodiesOf(*layout, 0xC0).value(0);
    if (sof.size() < 5)
        return {};
    return QSize(std::uint8_t(sof[3]) << 8 | std::uint8_t(sof[4]), std::uint8_t(sof[1]) << 8 | std::uint8_t(sof[2]));
}

// The quality whose standard tables the file carries, or -1.
int jpegQuality(const QByteArray &jpeg)
{
    const auto layout = inspect::layoutOf(jpeg);
    if (!layout)
        return -1;
    const QList<int> luma = inspect::quantTable(*layout, 0), chroma = inspect::quantTable(*layout, 1);
    for (int q = 1; q <= 100; ++q) {
        const std::vector<int> l = reference::scaled(reference::kLuma, q), c = reference::scaled(reference::kChroma, q);
        if (luma == QList<int>(l.begin(), l.end()) && chroma == QList<int>(c.begin(), c.end()))
            return q;
    }
    return -1;
}

QByteArray jpegOfDataText(const QString &text)
{
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    if (!text.startsWith(prefix))
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

} // namespace

class TestPhoto : public QObject {
    Q_OBJECT

    int limitAtStart_ = 0;

private slots:
    void initTestCase()
    {
        // A limit of the program's own choosing (Qt 6.4's default is 128 MB),
        // which the photo routines must leave as it is.
        limitAtStart_ = 256;
        QImageReader::setAllocationLimit(limitAtStart_);
    }

    void chatPhoto_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("thumb");
        QTest::addRow("4000x3000 camera picture") << pictureFile(4000, 3000) << QSize(1600, 1200) << QSize(72, 54);
        QTest::addRow("3000x4000 upright") << pictureFile(3000, 4000) << QSize(1200, 1600) << QSize(54, 72);
        QTest::addRow("1000x20 strip, sides never below 1") << pictureFile(1000, 20, "PNG") << QSize(1000, 20) << QSize(72, 1);
        QTest::addRow("500x500 is not enlarged") << pictureFile(500, 500, "PNG") << QSize(500, 500) << QSize(72, 72);
        QTest::addRow("16x16, the smallest") << pictureFile(16, 16, "BMP") << QSize(16, 16) << QSize(16, 16);
        // 72 * 1000 / 3200 = 22.5: halves round up.
        QTest::addRow("3200x1000, a half rounds up") << pictureFile(3200, 1000) << QSize(1600, 500) << QSize(72, 23);
        QTest::addRow("2001x1001") << pictureFile(2001, 1001, "PNG") << QSize(1600, 800) << QSize(72, 36);
        QTest::addRow("photograph") << fileOf(pictures::photo(), "JPEG") << QSize(1600, 1000) << QSize(72, 45);
    }
    void chatPhoto()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, photo);
        QFETCH(QSize, thumb);
        const auto out = run(readyPhoto(file));
        QVERIFY2(out.value, qPrintable(out.problem + out.failure));
        QCOMPARE(QSize(out.value->width, out.value->height), photo);
        QCOMPARE(jpegSize(out.value->bytes), photo);
        QCOMPARE(jpegQuality(out.value->bytes), 82);
        const inspect::Decoded d = inspect::turboDecode(out.value->bytes);
        QVERIFY(d.ok);
        QCOMPARE(QSize(d.width, d.height), photo);

        const QByteArray thumbJpeg = jpegOfDataText(out.value->thumb);
        QCOMPARE(jpegSize(thumbJpeg), thumb);
        QCOMPARE(jpegQuality(thumbJpeg), 50);
        QVERIFY(inspect::turboDecode(thumbJpeg).ok);
    }

    // What the user sees as the photo: the picture's colours survive.
    void chatPhotoKeepsTheColours()
    {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 60));
        const auto out = run(readyPhoto(fileOf(image, "PNG")));
        QVERIFY(out.value);
        const inspect::Decoded d = inspect::turboDecode(out.value->bytes);
        QVERIFY(d.ok);
        const int mid = (100 * 300 + 150) * 3;
        QVERIFY(qAbs(std::uint8_t(d.rgb[mid]) - 200) <= 3);
        QVERIFY(qAbs(std::uint8_t(d.rgb[mid + 1]) - 40) <= 3);
        QVERIFY(qAbs(std::uint8_t(d.rgb[mid + 2]) - 60) <= 3);
    }

    // A see-through picture is sent on white.
    void transparentPictureIsOnWhite()
    {
        QImage image(64, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        for (int y = 0; y < 48; ++y)
            for (int x = 32; x < 64; ++x)
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
        const auto out = run(readyPhoto(fileOf(image, "PNG")));
        QVERIFY(out.value);
        const inspect::Decoded d = inspect::turboDecode(out.value->bytes);
        QVERIFY(d.ok);
        const int left = (24 * 64 + 8) * 3, right = (24 * 64 + 56) * 3;
        for (int c = 0; c < 3; ++c) {
            QVERIFY(std::uint8_t(d.rgb[left + c]) > 245);
            QVERIFY(std::uint8_t(d.rgb[right + c]) < 10);
        }
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("message");
        const QByteArray narrow = pictureFile(15, 500, "PNG");
        const QByteArray flat = pictureFile(500, 15, "PNG");
        const QByteArray text("This is a letter, not a picture.");
        const QByteArray hugePng = pngClaiming(100000, 100000);
        const QByteArray bigPng = pngClaiming(20000, 20000);
        const QByteArray hugeJpeg = jpegClaiming(65000, 65000);
        const QByteArray cutPng = pictureFile(64, 64, "PNG").left(60);
        // 545 bytes claiming 100.5 megapixels: gigabytes inside libjpeg if decoded.
        const QByteArray claimingJpeg = pictures::progressiveJpeg(10050, 10000);
        const QByteArray headersOnly = pictures::jpegHeadersOnly(pictureFile(64, 64), true);
        const QByteArray headersOnlyNoEnd = pictures::jpegHeadersOnly(pictureFile(64, 64), false);
        const QByteArray progressiveHeadersOnly = pictures::jpegHeadersOnly(pictures::progressiveJpeg(), true);
        for (const QString &routine : {QStringLiteral("chat"), QStringLiteral("profile"), QStringLiteral("video")}) {
            const QByteArray r = routine.toLatin1();
            const QString unreadable = routine == QLatin1String("video") ? kVideoUnreadable : kUnreadable;
            QTest::addRow("%s: 15x500 too small", r.constData()) << narrow << routine << kTooSmall;
            QTest::addRow("%s: 500x15 too small", r.constData()) << flat << routine << kTooSmall;
            QTest::addRow("%s: not a picture", r.constData()) << text << routine << unreadable;
            QTest::addRow("%s: no bytes", r.constData()) << QByteArray() << routine << unreadable;
            QTest::addRow("%s: PNG cut short", r.constData()) << cutPng << routine << unreadable;
            QTest::addRow("%s: PNG claiming 100000x100000", r.constData()) << hugePng << routine << unreadable;
            QTest::addRow("%s: PNG claiming 20000x20000", r.constData()) << bigPng << routine << unreadable;
            QTest::addRow("%s: JPEG claiming 65000x65000", r.constData()) << hugeJpeg << routine << unreadable;
            QTest::addRow("%s: progressive JPEG claiming 10050x10000", r.constData())
                << claimingJpeg << routine << unreadable;
            // No picture data: refused, never a flat grey photo.
            QTest::addRow("%s: JPEG headers only", r.constData()) << headersOnly << routine << kUnreadable;
            QTest::addRow("%s: JPEG headers only, no end", r.constData()) << headersOnlyNoEnd << routine << kUnreadable;
            QTest::addRow("%s: progressive JPEG headers only", r.constData())
                << progressiveHeadersOnly << routine << kUnreadable;
        }
        QTest::addRow("profile: 900x119 too small") << pictureFile(900, 119, "PNG") << QStringLiteral("profile") << kTooSmall;
        QTest::addRow("profile: 119x900 too small") << pictureFile(119, 900, "PNG") << QStringLiteral("profile") << kTooSmall;
        // Decoded at 900x113 (112.5 rounds up), whatever its own shorter side.
        QTest::addRow("profile: 4000x500 too small") << pictureFile(4000, 500) << QStringLiteral("profile") << kTooSmall;
    }
    void refusals()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, routine);
        QFETCH(QString, message);
        QString problem, failure;
        bool produced = false;
        if (routine == QLatin1String("chat")) {
            const auto out = run(readyPhoto(file));
            produced = out.value.has_value();
            problem = out.problem;
            failure = out.failure;
        } else if (routine == QLatin1String("profile")) {
            const auto out = run(profilePhoto(file));
            produced = out.value.has_value();
            problem = out.problem;
            failure = out.failure;
        } else {
            const auto out = run(quel::videoPhoto(file));
            produced = out.value.has_value();
            problem = out.problem;
            failure = out.failure;
        }
        QVERIFY(!produced);
        QCOMPARE(failure, QString());
        QCOMPARE(problem, message);
    }

    void profileSquare_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("side");
        QTest::addRow("900x120 gives 120") << pictureFile(900, 120, "PNG") << 120;
        QTest::addRow("2000x1000 is decoded at 900x450") << pictureFile(2000, 1000) << 450;
        QTest::addRow("1000x1000 gives 480") << pictureFile(1000, 1000) << 480;
        QTest::addRow("480x600 gives 480") << pictureFile(480, 600, "PNG") << 480;
        QTest::addRow("300x200 gives 200") << pictureFile(300, 200, "BMP") << 200;
        QTest::addRow("photograph") << fileOf(pictures::photo(), "JPEG") << 480;
    }
    void profileSquare()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, side);
        const auto out = run(profilePhoto(file));
        QVERIFY2(out.value, qPrintable(out.problem + out.failure));
        const QByteArray jpeg = jpegOfDataText(*out.value);
        QCOMPARE(jpegSize(jpeg), QSize(side, side));
        QCOMPARE(jpegQuality(jpeg), 82);
        QVERIFY(inspect::turboDecode(jpeg).ok);
    }

    // Red quarters left and right, green in the middle: the square is all green.
    void profileSquareIsCutFromTheMiddle()
    {
        QImage image(2000, 1000, QImage::Format_RGB32);
        image.fill(QColor(220, 0, 0));
        for (int y = 0; y < 1000; ++y)
            for (int x = 500; x < 1500; ++x)
                image.setPixel(x, y, qRgb(0, 200, 0));
        const auto out = run(profilePhoto(fileOf(image, "PNG")));
        QVERIFY(out.value);
        const inspect::Decoded d = inspect::turboDecode(jpegOfDataText(*out.value));
        QVERIFY(d.ok);
        QCOMPARE(d.width, 450);
        for (const QPoint p : {QPoint(4, 4), QPoint(445, 4), QPoint(4, 445), QPoint(445, 445), QPoint(225, 225)}) {
            const int i = (p.y() * 450 + p.x()) * 3;
            QVERIFY2(std::uint8_t(d.rgb[i]) < 40 && std::uint8_t(d.rgb[i + 1]) > 160,
                     qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        }
    }

    // Too large at 82: tried again 14 lower, down to 40 at most.
    void profileLowersTheQuality_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<int>("quality");
        const QByteArray noise = pngFile(pictures::noise(480, 480, 2), 480, 480);
        QTest::addRow("small enough at 82") << pictureFile(480, 480, "PNG") << qsizetype(143360) << 82;
        QTest::addRow("noise: small enough at 68") << noise << qsizetype(143360) << 68;
        QTest::addRow("noise, lower limit: at 54") << noise << qsizetype(110000) << 54;
        QTest::addRow("noise, lower limit: at 40") << noise << qsizetype(90000) << 40;
        QTest::addRow("noise, lower limit: refused after 40") << noise << qsizetype(60000) << -1;
    }
    void profileLowersTheQuality()
    {
        QFETCH(QByteArray, file);
        QFETCH(qsizetype, limit);
        QFETCH(int, quality);
        PhotoLimits limits;
        limits.profilePhoto = limit;
        const auto out = run(profilePhoto(file, limits));
        if (quality < 0) {
            QVERIFY(!out.value);
            QCOMPARE(out.problem, kTooLarge);
            return;
        }
        QVERIFY2(out.value, qPrintable(out.problem + out.failure));
        const QByteArray jpeg = jpegOfDataText(*out.value);
        QVERIFY(jpeg.size() <= limit);
        QCOMPARE(jpegQuality(jpeg), quality);
    }

    void chatPhotoTooBig()
    {
        PhotoLimits limits;
        limits.chatPhoto = 4000;
        const auto refused = run(readyPhoto(pngFile(pictures::noise(100, 100, 3), 100, 100), limits));
        QVERIFY(!refused.value);
        QCOMPARE(refused.problem, kTooBig);
        const auto fits = run(readyPhoto(pngFile(pictures::flat(100, 100, 90, 120, 200), 100, 100), limits));
        QVERIFY(fits.value);
        QVERIFY(fits.value->bytes.size() <= 4000);
    }

    void videoPhoto_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("quality");
        const QByteArray noise = pngFile(pictures::noise(400, 300, 8), 400, 300);
        QTest::addRow("3000x2000 gives 1280x853 at 85") << pictureFile(3000, 2000) << qsizetype(3891200) << QSize(1280, 853) << 85;
        QTest::addRow("1280x1280 at 85") << pictureFile(1280, 1280) << qsizetype(3891200) << QSize(1280, 1280) << 85;
        QTest::addRow("800x600 is not enlarged") << pictureFile(800, 600, "PNG") << qsizetype(3891200) << QSize(800, 600) << 85;
        QTest::addRow("over at 85: again at 60") << noise << qsizetype(70000) << QSize(400, 300) << 60;
        QTest::addRow("over at 60 too: refused") << noise << qsizetype(40000) << QSize() << -1;
    }
    void videoPhoto()
    {
        QFETCH(QByteArray, file);
        QFETCH(qsizetype, limit);
        QFETCH(QSize, size);
        QFETCH(int, quality);
        PhotoLimits limits;
        limits.videoPhoto = limit;
        const auto out = run(quel::videoPhoto(file, limits));
        if (quality < 0) {
            QVERIFY(!out.value);
            QCOMPARE(out.problem, kOver4Mb);
            return;
        }
        QVERIFY2(out.value, qPrintable(out.problem + out.failure));
        const QByteArray jpeg = jpegOfDataText(*out.value);
        QCOMPARE(jpegSize(jpeg), size);
        QCOMPARE(jpegQuality(jpeg), quality);
        QVERIFY(jpeg.size() <= limit);
    }

    // A camera picture stored sideways with an orientation tag is sent the
    // way it is shown.
    void chatPhotoFollowsTheOrientationTag()
    {
        // 400x200 pixels: left half red, right half blue; tag 6 turns them a
        // quarter clockwise, so red ends up on top.
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(QColor(0, 0, 230));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                image.setPixel(x, y, qRgb(230, 0, 0));
        QByteArray file = fileOf(image, "JPEG");
        const QByteArray exif = QByteArray::fromHex("ffe10022") + QByteArray("Exif\0\0", 6)
            + QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
        file.insert(2, exif);
        const auto out = run(readyPhoto(file));
        QVERIFY2(out.value, qPrintable(out.problem + out.failure));
        QCOMPARE(QSize(out.value->width, out.value->height), QSize(200, 400));
        QCOMPARE(jpegSize(jpegOfDataText(out.value->thumb)), QSize(36, 72));
        const inspect::Decoded d = inspect::turboDecode(out.value->bytes);
        QVERIFY(d.ok);
        const int top = (20 * 200 + 100) * 3, bottom = (380 * 200 + 100) * 3;
        QVERIFY(std::uint8_t(d.rgb[top]) > 180 && std::uint8_t(d.rgb[top + 2]) < 60);
        QVERIFY(std::uint8_t(d.rgb[bottom]) < 60 && std::uint8_t(d.rgb[bottom + 2]) > 180);
    }

    // What the checks before decoding must still let through.
    void decodableEdgesStillPass_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("progressive JPEG") << pictures::progressiveJpeg() << QSize(64, 64);
        // A file cut partway through its picture data is kept as the decoder gives it.
        const QByteArray whole = pictureFile(400, 300);
        QTest::newRow("JPEG cut partway") << whole.left(whole.size() / 2) << QSize(400, 300);
        QTest::newRow("JPEG of 100 megapixels exactly") << jpegClaiming(10000, 10000) << QSize(1600, 1600);
    }
    void decodableEdgesStillPass()
    {
        QFETCH(QByteArray, file);
        QFETCH(QSize, size);
        const auto out = run(readyPhoto(file));
        QCOMPARE(out.failure, QString());
        QCOMPARE(out.problem, QString());
        QVERIFY(out.value);
        QCOMPARE(QSize(out.value->width, out.value->height), size);
    }

    // Decoding leaves Qt's allocation limit as it was for the rest of the program.
    void processImageLimitUntouched()
    {
        QVERIFY(run(readyPhoto(pictureFile(200, 100))).value);
        QVERIFY(run(profilePhoto(pictureFile(300, 300))).value);
        QVERIFY(run(quel::videoPhoto(pictureFile(200, 100))).value);
        QCOMPARE(QImageReader::allocationLimit(), limitAtStart_);
    }

    // The UI thread keeps turning while a large photo is prepared.
    void preparingKeepsTheEventLoopFree()
    {
        const QByteArray file = pictureFile(4000, 3000);
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(0);
        const auto out = run(readyPhoto(file));
        QVERIFY(out.value);
        QVERIFY(ticks > 1);
    }
};

QTEST_GUILESS_MAIN(TestPhoto)
#include "test_photo.moc"
