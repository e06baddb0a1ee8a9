#pragma once
// The picture inside a round avatar: fetched through the store, decoded at the
// size shown and drawn cropped to a circle. Until bytes arrive, or when none
// arrive or they cannot be decoded, `ready` stays false and the avatar shows its
// initials instead.
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

// The picture's bytes as the store has them, or nothing.
QCoro::Task<std::optional<QByteArray>> pictureBytes(QPointer<QuelStore> store, QString path);
// Decodes `bytes` to a `side` x `side` picture that covers the square (centre
// crop), decoding no more pixels than that needs; a null image when it cannot or
// when the picture's header fails checkPicture. Safe on a worker thread.
QImage decodeCovering(const QByteArray &bytes, int side);

class AvatarPicture : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString photo READ photo WRITE setPhoto NOTIFY photoChanged)
    // Pixels across to decode: the shown size times the display's pixel ratio.
    Q_PROPERTY(int decodeSize READ decodeSize WRITE setDecodeSize NOTIFY decodeSizeChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit AvatarPicture(QQuickItem *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    QString photo() const { return photo_; }
    void setPhoto(const QString &photo);
    int decodeSize() const { return decodeSize_; }
    void setDecodeSize(int size);
    bool ready() const { return ready_; }
    QImage image() const { return image_; }

    void paint(QPainter *painter) override;

signals:
    void storeChanged();
    void photoChanged();
    void decodeSizeChanged();
    void readyChanged();

private:
    void reload();
    QCoro::Task<void> load(quint64 turn, QPointer<QuelStore> store, QString photo, int side);
    void show(const QImage &image);

    QPointer<QuelStore> store_;
    QString photo_;
    int decodeSize_ = 0;
    bool ready_ = false;
    QImage image_;
    quint64 turn_ = 0;
};

} // namespace quel
