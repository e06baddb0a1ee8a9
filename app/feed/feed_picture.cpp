/*
 * Fetches, decodes and draws the feed's pictures. A change of store, address or width ends in
 * restart, which starts load; load awaits the bytes from a cache kept on the store, decodes them
 * on the two-thread pool and leaves the image for updatePaintNode to upload. The turn counter ties
 * each load to the request that began it, so a late result for an older address is dropped.
 * Members are written on the item's own thread, and the workers see only copies.
 */
#include "feed/feed_picture.h"

#include "core/api.h"
#include "core/shared_task.h"
#include "core/store.h"
#include "ui/picture_guard.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

namespace quel {

namespace feed {

namespace {

// Photos are decoded on two threads of their own. Every thread keeps the
// picture memory freed after it for its own later use: on the shared pool (one
// thread per core) that held tens of megabytes after a long scroll.
struct Decoders : QThreadPool {
    Decoders() { setMaxThreadCount(2); }
};
Q_GLOBAL_STATIC(Decoders, decoders)

// Bytes of the pictures fetched lately, one shared download per address; a child
// of the store, so it goes with it.
class PictureCache : public QObject {
public:
    // Counts addresses, not bytes.
    static constexpr qsizetype kKept = 48;
    using QObject::QObject;

    // Finds the store's cache or makes it on first use. The class has no Q_OBJECT, so the object
    // name is what tells it from the store's other children and must stay the same in both places.
    static PictureCache *of(QuelStore *store) {
        auto *cache = store->findChild<PictureCache *>(QStringLiteral("feedPictures"), Qt::FindDirectChildrenOnly);
        if (!cache) {
            cache = new PictureCache(store);
            cache->setObjectName(QStringLiteral("feedPictures"));
        }
        return cache;
    }

    // Keeps the least recently asked path at the front of order_: a hit moves its path to the
    // back, and a miss with 48 held drops the front one first. Both containers must hold the same
    // paths.
    SharedTask<std::optional<QByteArray>> get(QuelStore *store, const QString &path) {
        const auto it = tasks_.constFind(path);
        if (it != tasks_.constEnd()) {
            order_.removeOne(path);
            order_.append(path);
            return *it;
        }
        while (order_.size() >= kKept) tasks_.remove(order_.takeFirst());
        SharedTask<std::optional<QByteArray>> task(fetch(store->api, path));
        tasks_.insert(path, task);
        order_.append(path);
        return task;
    }

private:
    // Static, with its arguments by value, so that a running download depends on neither the cache
    // object nor the caller's strings. Every exception ends as "no bytes", so those who wait need
    // no handler.
    static QCoro::Task<std::optional<QByteArray>> fetch(QPointer<Api> api, QString path) {
        try {
            if (!api) co_return std::nullopt;
            QByteArray bytes = co_await api->bytes(path);
            co_return bytes;
        } catch (...) {
            co_return std::nullopt;
        }
    }

    QHash<QString, SharedTask<std::optional<QByteArray>>> tasks_;
    QStringList order_;
};

} // namespace

// Strips the base but keeps the rest, so base + "/api/cv/feed/media/7" gives
// "/api/cv/feed/media/7". Any other address, even one on the same base, gives an empty path, which
// pictureBytes answers with no bytes.
QString servicePath(const QuelStore &store, const QString &url)
{
    const QString base = store.api->base();
    const QString root = base + QStringLiteral("/api/cv/feed/media/");
    if (!url.startsWith(root)) return {};
    return url.mid(base.size());
}

QCoro::Task<std::optional<QByteArray>> pictureBytes(QPointer<QuelStore> store, QString url)
{
    if (!store) co_return std::nullopt;
    const QString path = servicePath(*store, url);
    if (path.isEmpty()) co_return std::nullopt;
    // Held as a local copy, so the task stays alive here even if the cache drops its entry during
    // the wait.
    const SharedTask<std::optional<QByteArray>> task = PictureCache::of(store)->get(store, path);
    std::optional<QByteArray> bytes = co_await task;
    co_return bytes;
}

QImage decodeAtWidth(const QByteArray &bytes, int width)
{
    if (bytes.isEmpty() || width <= 0) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Runs before the pixels are read, so a refused picture costs no decoding.
    if (checkPicture(reader, bytes) != PictureCheck::ok) return {};
    const QSize full = reader.size();
    if (full.width() <= 0 || full.height() <= 0) return {};
    // A picture of 1200 x 900 at width 400 gets height 900 * 400 / 1200 = 300. A very flat one
    // could round to 0, hence the least height of 1.
    const int height = std::max(1, int(std::lround(double(full.height()) * width / full.width())));
    reader.setScaledSize(QSize(width, height));
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() != width) image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace feed

FeedPicture::FeedPicture(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    // Writing cover only emits sourceChanged, as it has no setter; this turns that into a repaint
    // without a new load.
    connect(this, &FeedPicture::sourceChanged, this, [this] { update(); });
}

QObject *FeedPicture::storeObject() const { return store_; }

void FeedPicture::setStore(QObject *store)
{
    // An object of another type casts to null and so clears the store.
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    store_ = s;
    emit sourceChanged();
    restart();
}

void FeedPicture::setUrl(const QString &url)
{
    if (url == url_) return;
    url_ = url;
    emit sourceChanged();
    restart();
}

void FeedPicture::setDecodeWidth(int width)
{
    if (width == decodeWidth_) return;
    decodeWidth_ = width;
    emit sourceChanged();
    restart();
}

void FeedPicture::setStatus(const QString &s)
{
    if (s == status_) return;
    status_ = s;
    emit statusChanged();
}

// Every setter comes here, so while QML fills the properties one by one, loading starts only once
// store, address and width are all there. The turn goes up first, which makes loads still under
// way stale, and the old picture is dropped at once rather than shown for the new address.
void FeedPicture::restart()
{
    ++turn_;
    if (!image_.isNull()) {
        image_ = QImage();
        newImage_ = true;
        update();
    }
    if (!store_ || url_.isEmpty() || decodeWidth_ <= 0) {
        // Only a missing address is "broken"; a missing store or width may still come.
        setStatus(url_.isEmpty() ? QStringLiteral("broken") : QStringLiteral("loading"));
        return;
    }
    setStatus(QStringLiteral("loading"));
    load(turn_, store_, url_, decodeWidth_);
}

QCoro::Task<void> FeedPicture::load(quint64 turn, QPointer<QuelStore> store, QString url, int width)
{
    QPointer<FeedPicture> self(this);
    const std::optional<QByteArray> bytes = co_await feed::pictureBytes(store, url);
    // After each wait the item may be gone or asked for something else, so self and the turn are
    // tested before members are touched.
    if (!self || self->turn_ != turn) co_return;
    QImage image;
    if (bytes) {
        QFuture<QImage> decoding = QtConcurrent::run(static_cast<QThreadPool *>(feed::decoders()), [copy = *bytes, width] { return feed::decodeAtWidth(copy, width); });
        image = co_await decoding;
    }
    // The picture comes from the event loop, never inside the call that set the address.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self || self->turn_ != turn) co_return;
    // Set before the status, so a handler of statusChanged already reads the new picture.
    self->image_ = image;
    self->newImage_ = true;
    self->setStatus(image.isNull() ? QStringLiteral("broken") : QStringLiteral("shown"));
    self->update();
}

void FeedPicture::geometryChange(const QRectF &now, const QRectF &before)
{
    QQuickItem::geometryChange(now, before);
    // The node's rectangles depend on the item's size, so a resize needs a repaint but no new
    // decoding.
    if (now.size() != before.size()) update();
}

QSGNode *FeedPicture::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        newImage_ = false;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // Lets the node free its texture when another replaces it or the node is deleted.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A fresh node has no texture, so the upload is forced even when the picture is unchanged,
        // as when the item had zero size for a while.
        newImage_ = true;
    }
    if (newImage_) {
        // The texture shares the picture's pixels: no second copy is kept.
        node->setTexture(window()->createTextureFromImage(image_));
        newImage_ = false;
    }
    // Covering: the middle of the picture in the item's shape; fitting: the whole
    // picture, centred.
    const QSizeF box(width(), height());
    const QSizeF size(image_.size());
    if (cover_) {
        // An 800 x 600 picture in a 400 x 400 box: the box grows to 600 x 600 inside the picture,
        // and the part shown starts at x = 100, y = 0.
        const QSizeF shown = box.scaled(size, Qt::KeepAspectRatio);
        node->setSourceRect(QRectF(QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown));
        node->setRect(QRectF(QPointF(0, 0), box));
    } else {
        // The same picture fitted is drawn 400 x 300, starting at y = 50.
        const QSizeF drawn = size.scaled(box, Qt::KeepAspectRatio);
        node->setSourceRect(QRectF(QPointF(0, 0), size));
        node->setRect(QRectF(QPointF((box.width() - drawn.width()) / 2, (box.height() - drawn.height()) / 2), drawn));
    }
    return node;
}

} // namespace quel
