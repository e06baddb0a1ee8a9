/*
 * Turns a picked picture's bytes into JPEGs within the byte limits. The three public coroutines
 * take the same path: pixels() decodes and shrinks on a worker, encode() compresses on a worker,
 * and the result is measured before it is handed out. Each job owns its input, so the workers
 * share no mutable state with the caller. A PhotoProblem thrown while decoding passes through with
 * its own text, while other decoding errors are replaced by one fixed text.
 */
#include "photo/photo.h"

#include "photo/jpeg.h"
#include "ui/picture_guard.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quel {

// utf8 is built from message because text has already been moved from. This relies on message
// being declared before utf8, as members are initialised in that order. what() points into utf8,
// so its text lives as long as the exception.
PhotoProblem::PhotoProblem(QString text)
    : message(std::move(text)), utf8(message.toUtf8())
{
}

namespace {

const char *const kTooSmall = "That photo is too small. Choose a clearer one.";
const char *const kUnreadable = "This photo could not be read. Please choose another photo.";
const char *const kTooBig = "That photo is too big. Please choose another photo.";
const char *const kTooLarge = "That photo is too large. Choose a smaller one.";
const char *const kVideoUnreadable = "That photo could not be read.";
const char *const kOver4Mb = "Each photo must be smaller than 4 MB.";

// The decoder refused the bytes (not a picture, damaged, absurd size).
struct DecodeFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decoded pixels: RGBA, 4 bytes a pixel, rows without padding.
struct Pixels {
    QByteArray rgba;
    int width = 0;
    int height = 0;
};

int roundHalfAway(double v)
{
    return int(std::round(v));
}

// Decodes the first frame at most `largest` pixels on its longer side,
// never enlarging. Runs on a worker.
Pixels decodePixels(const QByteArray &file, int largest)
{
    QBuffer device;
    device.setData(file);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device);
    // Orientation stored in the file is applied by read(), while size() and the scaled size refer
    // to the picture before that turn.
    reader.setAutoTransform(true);

    // A header can claim any size: refuse what would need an absurd buffer
    // before anything is allocated for it.
    const PictureCheck check = checkPicture(reader, file);
    // DecodeFailure carries a technical text that the callers replace; only PhotoProblem texts get
    // out of here.
    if (check == PictureCheck::unknownSize)
        throw DecodeFailure("no picture size");
    if (check == PictureCheck::tooLarge)
        throw DecodeFailure("picture too large to decode");
    const QSize own = reader.size();
    const int w = own.width();
    const int h = own.height();

    const bool tooSmall = w < 16 || h < 16;
    // The longer side sets the scale and 1.0 caps it. With largest 1600, 4000 x 3000 gives 0.4 and
    // 1600 x 1200. The floor of 1 matters for thin pictures: 10000 x 20 at 72 would round its
    // height of 0.144 to 0.
    const double scale = std::min(1.0, double(largest) / std::max(1, std::max(w, h)));
    const QSize target(std::max(1, roundHalfAway(w * scale)), std::max(1, roundHalfAway(h * scale)));
    if (tooSmall)
        throw PhotoProblem(kTooSmall);
    // A decoder fills a file without picture data with flat grey: never send that.
    if (check == PictureCheck::noPixels)
        throw PhotoProblem(kUnreadable);

    // Must come before read(), so that no full-size frame is handed back only to be shrunk.
    reader.setScaledSize(target);
    QImage frame = reader.read();
    if (frame.isNull())
        throw DecodeFailure(reader.errorString().toStdString());
    // This format fixes the byte order as R, G, B, A on every processor, which is what jpegEncode
    // reads.
    frame = std::move(frame).convertToFormat(QImage::Format_RGBA8888);
    if (frame.isNull() || frame.width() < 1 || frame.height() < 1)
        throw PhotoProblem(kUnreadable);

    Pixels out;
    // Taken from the frame and not from target, since a quarter turn swaps the sides.
    out.width = frame.width();
    out.height = frame.height();
    const qsizetype rowBytes = qsizetype(out.width) * 4;
    out.rgba.resize(rowBytes * out.height);
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.rgba.data() + rowBytes * y, frame.constScanLine(y), size_t(rowBytes));
    return out;
}

// Runs fn on a fresh worker; its result or its exception comes back as is.
template <typename Fn>
QCoro::Task<std::invoke_result_t<Fn>> onWorker(Fn fn)
{
    using Result = std::invoke_result_t<Fn>;
    using Outcome = std::pair<std::optional<Result>, std::exception_ptr>;
    // The exception travels as a value inside the pair, so its own type survives the thread change
    // and callers can still catch PhotoProblem by type.
    QFuture<Outcome> future = QtConcurrent::run([fn = std::move(fn)]() mutable -> Outcome {
        try {
            return Outcome(fn(), nullptr);
        } catch (...) {
            return Outcome(std::nullopt, std::current_exception());
        }
    });
    Outcome outcome = co_await future;
    // Tested first, because the optional is empty whenever an exception was stored.
    if (outcome.second)
        std::rethrow_exception(outcome.second);
    co_return std::move(*outcome.first);
}

QCoro::Task<Pixels> pixels(QByteArray file, int largest)
{
    // Named locals, not temporaries, across co_await: GCC 12 destroys some
    // temporaries of a co_await expression twice.
    auto job = [file = std::move(file), largest] { return decodePixels(file, largest); };
    QCoro::Task<Pixels> task = onWorker(std::move(job));
    Pixels decoded = co_await std::move(task);
    co_return decoded;
}

// The worker gets its own pixels and sends back only the JPEG.
QCoro::Task<QByteArray> encode(QByteArray rgba, int width, int height, int quality)
{
    auto job = [rgba = std::move(rgba), width, height, quality] { return jpegEncode(rgba, width, height, quality); };
    QCoro::Task<QByteArray> task = onWorker(std::move(job));
    QByteArray jpeg = co_await std::move(task);
    co_return jpeg;
}

QString dataText(const QByteArray &jpeg)
{
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

} // namespace

QCoro::Task<ReadyPhoto> readyPhoto(QByteArray file, PhotoLimits limits)
{
    Pixels large;
    Pixels small;
    try {
        // Passed by copy because the second decode needs the bytes again; the copy only shares the
        // buffer. The second starts after the first has finished, so the two decodes never run at
        // once.
        QCoro::Task<Pixels> first = pixels(file, 1600);
        large = co_await std::move(first);
        QCoro::Task<Pixels> second = pixels(std::move(file), 72);
        small = co_await std::move(second);
    } catch (const PhotoProblem &) {
        // Without this clause the catch-all below would replace a specific text, such as the one
        // for a tiny picture.
        throw;
    } catch (...) {
        throw PhotoProblem(kUnreadable);
    }
    ReadyPhoto ready;
    ready.width = large.width;
    ready.height = large.height;
    QCoro::Task<QByteArray> encoding = encode(std::move(large.rgba), large.width, large.height, 82);
    ready.bytes = co_await std::move(encoding);
    // Small enough to encode here.
    const QByteArray thumb = jpegEncode(small.rgba, small.width, small.height, 50);
    // The limit counts JPEG bytes, before any base64 growth. There is no second try at a lower
    // quality here.
    if (ready.bytes.size() > limits.chatPhoto)
        throw PhotoProblem(kTooBig);
    ready.thumb = dataText(thumb);
    co_return ready;
}

QCoro::Task<QString> profilePhoto(QByteArray file, PhotoLimits limits)
{
    Pixels p;
    try {
        QCoro::Task<Pixels> decoding = pixels(std::move(file), 900);
        p = co_await std::move(decoding);
    } catch (const PhotoProblem &) {
        throw;
    } catch (...) {
        throw PhotoProblem(kUnreadable);
    }
    // Measured on the decoded picture, not on the file's: 3000 x 300 arrives as 900 x 90 and is
    // refused.
    const int side = std::min(p.width, p.height);
    if (side < 120)
        throw PhotoProblem(kTooSmall);

    // Centred square, resampled by nearest neighbour.
    const int n = std::min(side, 480);
    // For 900 x 600, side is 600, n is 480, left is 150 and top is 0. The last column reads 150 +
    // 600 * 479 / 480 = 748, inside the square's end at 750. As x and y stay below n, no read
    // leaves the picture.
    const int left = (p.width - side) / 2;
    const int top = (p.height - side) / 2;
    QByteArray square(qsizetype(n) * n * 4, Qt::Uninitialized);
    const char *src = p.rgba.constData();
    char *dst = square.data();
    for (int y = 0; y < n; ++y) {
        const qsizetype sy = top + qsizetype(side) * y / n;
        for (int x = 0; x < n; ++x) {
            const qsizetype sx = left + qsizetype(side) * x / n;
            std::memcpy(dst, src + (sy * p.width + sx) * 4, 4);
            dst += 4;
        }
    }

    // Tries 82, 68, 54 and 40, and returns the first JPEG that fits. square is passed by copy, as
    // a later round may need it.
    for (int quality = 82;; quality -= 14) {
        QCoro::Task<QByteArray> encoding = encode(square, n, n, quality);
        const QByteArray jpeg = co_await std::move(encoding);
        if (jpeg.size() <= limits.profilePhoto)
            co_return dataText(jpeg);
        if (quality <= 40)
            break;
    }
    throw PhotoProblem(kTooLarge);
}

QCoro::Task<QString> videoPhoto(QByteArray file, PhotoLimits limits)
{
    Pixels p;
    try {
        QCoro::Task<Pixels> decoding = pixels(std::move(file), 1280);
        p = co_await std::move(decoding);
    } catch (const PhotoProblem &) {
        throw;
    } catch (...) {
        throw PhotoProblem(kVideoUnreadable);
    }
    // The pixels are kept for a possible second try, which may then move them away.
    QCoro::Task<QByteArray> encoding = encode(p.rgba, p.width, p.height, 85);
    QByteArray jpeg = co_await std::move(encoding);
    if (jpeg.size() > limits.videoPhoto) {
        QCoro::Task<QByteArray> again = encode(std::move(p.rgba), p.width, p.height, 60);
        jpeg = co_await std::move(again);
    }
    // Judges whichever JPEG was made last, so a picture is refused only after the try at quality
    // 60.
    if (jpeg.size() > limits.videoPhoto)
        throw PhotoProblem(kOver4Mb);
    co_return dataText(jpeg);
}

} // namespace quel
