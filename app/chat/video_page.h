#pragma once
// The video page's state: has the store fetch and open the video's bytes, writes
// them to a private temporary file for the player, and deletes that file when
// the page goes.
#include "core/msg.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

Q_DECLARE_METATYPE(quel::Msg)

namespace quel {

class QuelStore;

inline const QString kVideoGone = QStringLiteral("That video is not there any more.");
inline const QString kVideoCannotPlay = QStringLiteral("This video cannot play here. Press Download to save it and play it.");

class VideoScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    // The message, as QVariant::fromValue(Msg).
    Q_PROPERTY(QVariant message READ message WRITE setMessage NOTIFY changed)
    // The page, for notices and the save dialog.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The file to play; empty until it is written.
    Q_PROPERTY(QUrl source READ source NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    explicit VideoScreenState(QObject *parent = nullptr);
    ~VideoScreenState() override;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QVariant message() const { return QVariant::fromValue(msg_); }
    void setMessage(const QVariant &m);
    QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page);
    QString title() const;
    QUrl source() const { return source_; }
    QString error() const { return error_; }
    // The temporary file, once written.
    QString file() const { return file_; }

    // Fetches the bytes and writes the file (once; the page calls it when shown).
    Q_INVOKABLE void open();
    // The player could not be made or could not play the file.
    Q_INVOKABLE void playerFailed();
    Q_INVOKABLE void download();

    // The properties a page push needs for `m`.
    static QVariantMap pageProperties(QuelStore *store, const Msg &m);

signals:
    void changed();

private:
    QCoro::Task<void> load();

    QPointer<QuelStore> store_;
    Msg msg_;
    QPointer<QQuickItem> page_;
    QUrl source_;
    QString error_;
    QString file_;
    bool opened_ = false;
};

} // namespace quel
