#pragma once
// Pictures of the feed (photos of posts, posters of videos): fetched from the
// service with the sign-in cookie, decoded on a worker at the width shown times
// the display's pixel ratio, and drawn covering (cropped) or fitted whole.
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

namespace feed {

// The service path of a feed address on the store's base, or "" for any other.
QString servicePath(const QuelStore &store, const QString &url);
// The bytes at a feed address, shared between callers and kept for a while (the
// last few dozen); none when they cannot be got.
QCoro::Task<std::optional<QByteArray>> pictureBytes(QPointer<QuelStore> store, QString url);
// Decodes a picture `width` pixels wide, keeping its shape; null when it cannot
// or when its header fails the picture check. Safe on a worker thread.
QImage decodeAtWidth(const QByteArray &bytes, int width);

} // namespace feed

// Drawn straight from the decoded picture (no painted copy of it): an opaque
// photo is a plain copy for the software renderer, and what lies under it is
// not drawn at all.
class FeedPicture : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY sourceChanged)
    // Pixels across to decode: the shown width times the pixel ratio.
    Q_PROPERTY(int decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY sourceChanged)
    // Cover the item (cropped), or fit whole inside it.
    Q_PROPERTY(bool cover MEMBER cover_ NOTIFY sourceChanged)
    // "loading", "shown" or "broken".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    explicit FeedPicture(QQuickItem *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    QString url() const { return url_; }
    void setUrl(const QString &url);
    int decodeWidth() const { return decodeWidth_; }
    void setDecodeWidth(int width);
    QString status() const { return status_; }
    QImage image() const { return image_; }

signals:
    void sourceChanged();
    void statusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;

private:
    void restart();
    QCoro::Task<void> load(quint64 turn, QPointer<QuelStore> store, QString url, int width);
    void setStatus(const QString &s);

    QPointer<QuelStore> store_;
    QString url_;
    int decodeWidth_ = 0;
    bool cover_ = true;
    QString status_ = QStringLiteral("loading");
    QImage image_;
    bool newImage_ = false;
    quint64 turn_ = 0;
};

} // namespace quel
