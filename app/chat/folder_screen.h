#pragma once
// The folder editor's state: a private copy of the folder's name and chosen chats,
// saved with saveList or dropped with deleteList.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

class FolderScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    // "" for a new folder.
    Q_PROPERTY(QString folderId READ folderId WRITE setFolderId NOTIFY changed)
    Q_PROPERTY(QStringList preset READ preset WRITE setPreset NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString startName READ startName NOTIFY changed)
    Q_PROPERTY(bool canDelete READ canDelete NOTIFY changed)
    Q_PROPERTY(bool nameEditable READ nameEditable NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // {id, name, peer, photo, group, chosen} per chat of the store's list.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QStringList chosen READ chosen NOTIFY changed)
public:
    using QObject::QObject;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QString folderId() const { return folderId_; }
    void setFolderId(const QString &id);
    QStringList preset() const { return preset_; }
    void setPreset(const QStringList &ids);
    QString title() const;
    QString startName() const;
    bool canDelete() const;
    bool nameEditable() const;
    bool busy() const { return busy_; }
    QVariantList rows() const;
    QStringList chosen() const { return chosen_; }

    Q_INVOKABLE void toggle(const QString &chatId);
    // `page` is the editor page: it closes on success.
    Q_INVOKABLE void save(const QString &name, QQuickItem *page);
    Q_INVOKABLE void remove(QQuickItem *page);

signals:
    void changed();
    // The page closes itself.
    void done();

private:
    void seed();
    bool hasFolder() const;
    QCoro::Task<void> runSave(QString name, QPointer<QQuickItem> page);
    QCoro::Task<void> runRemove(QPointer<QQuickItem> page);

    QPointer<QuelStore> store_;
    QString folderId_;
    QString folderName_;
    bool due_ = false;
    QStringList preset_;
    QStringList chosen_;
    bool seeded_ = false;
    bool busy_ = false;
};

} // namespace quel
