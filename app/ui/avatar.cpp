#include "ui/avatar.h"

#include "ui/picture_guard.h"
#include "core/store.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace quel {

namespace {

// Pictures decoded lately, by store, sign-in, path and size: a row that moves in
// its list is made anew, and its avatar shows the picture at once instead of its
// initials until the same picture is decoded again.
class DecodedPictures {
public:
    static QString keyOf(const QuelStore *store, const QString &photo, int side) {
        return QStringLiteral("%1|%2|%3|%4").arg(quintptr(store)).arg(store->gen).arg(side).arg(photo);
    }
    QImage find(const QString &key) {
        const auto it = images_.constFind(key);
        if (it == images_.constEnd()) return {};
        order_.removeOne(key);
        order_.append(key);
        return *it;
    }
    void put(const QString &key, const QImage &image) {
        if (image.isNull()) return;
        if (images_.contains(key)) order_.removeOne(key);
        images_.insert(key, image);
        order_.append(key);
        while (order_.size() > kMost) images_.remove(order_.takeFirst());
    }

private:
    static constexpr qsizetype kMost = 160;
    QHash<QString, QImage> images_;
    QStringList order_; // oldest first
};

DecodedPictures &decoded() {
    static DecodedPictures cache;
    return cache;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> pictureBytes(QPointer<QuelStore> store, QString path) {
    try {
        if (!store) co_return std::nullopt;
        // Through the store's picture cache: one download per path, shared.
        auto pending = store->picture(path);
        std::optional<QByteArray> bytes = co_await std::move(pending);
        co_return bytes;
    } catch (...) {
        co_return std::nullopt;
    }
}

QImage decodeCovering(const QByteArray &bytes, int side) {
    if (bytes.isEmpty() || side <= 0) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Bytes from a peer or the service: nothing is decoded unless its header passes.
    if (checkPicture(reader, bytes) != PictureCheck::ok) return {};
    const QSize full = reader.size();
    // Scale so the shorter side just covers the square, then keep its middle.
    const double k = double(side) / std::min(full.width(), full.height());
    const QSize scaled(std::max(side, int(std::lround(full.width() * k))),
                       std::max(side, int(std::lround(full.height() * k))));
    reader.setScaledSize(scaled);
    reader.setScaledClipRect(QRect((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side));
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() != side || image.height() != side)
        image = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                    .copy(0, 0, side, side);
    return image;
}

AvatarPicture::AvatarPicture(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
}

QObject *AvatarPicture::storeObject() const { return store_; }

void AvatarPicture::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    store_ = s;
    emit storeChanged();
    reload();
}

void AvatarPicture::setPhoto(const QString &photo) {
    if (photo == photo_) return;
    photo_ = photo;
    emit photoChanged();
    reload();
}

void AvatarPicture::setDecodeSize(int size) {
    if (size == decodeSize_) return;
    decodeSize_ = size;
    emit decodeSizeChanged();
    reload();
}

void AvatarPicture::reload() {
    const quint64 turn = ++turn_;
    if (photo_.isEmpty() || !store_ || decodeSize_ <= 0) {
        show(QImage());
        return;
    }
    const QImage known = decoded().find(DecodedPictures::keyOf(store_, photo_, decodeSize_));
    if (!known.isNull()) {
        show(known);
        return;
    }
    // The old picture stays until the new one is decoded: no blank frame between.
    load(turn, store_, photo_, decodeSize_);
}

QCoro::Task<void> AvatarPicture::load(quint64 turn, QPointer<QuelStore> store, QString photo, int side) {
    QPointer<AvatarPicture> self(this);
    const QString key = DecodedPictures::keyOf(store, photo, side); // the sign-in it was asked in
    const std::optional<QByteArray> bytes = co_await pictureBytes(store, photo);
    if (!self || self->turn_ != turn) co_return;
    if (!bytes) {
        self->show(QImage());
        co_return;
    }
    // Decoded on a worker with its own copy of the bytes; only the image comes back.
    QFuture<QImage> decoding = QtConcurrent::run([copy = *bytes, side] { return decodeCovering(copy, side); });
    const QImage image = co_await decoding;
    // A decode done before the await ends it without a suspension; the picture
    // still comes from the event loop, never inside the call that set the photo.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || self->turn_ != turn) co_return;
    decoded().put(key, image);
    self->show(image);
}

void AvatarPicture::show(const QImage &image) {
    image_ = image;
    const bool ready = !image_.isNull();
    if (ready != ready_) {
        ready_ = ready;
        emit readyChanged();
    }
    update();
}

void AvatarPicture::paint(QPainter *painter) {
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, width(), height()));
    painter->setClipPath(circle);
    painter->drawImage(QRectF(0, 0, width(), height()), image_);
}

} // namespace quel
