#pragma once
// The settings page's state (read from the store on every change: read receipts,
// blocked contacts, whether the backup PIN is needed) and the font-size sheet.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

class SettingsScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool receipts READ receipts NOTIFY shownChanged)
    // {id, label} per blocked person.
    Q_PROPERTY(QVariantList blockedRows READ blockedRows NOTIFY shownChanged)
    Q_PROPERTY(bool needsPin READ needsPin NOTIFY shownChanged)
public:
    using QObject::QObject;
    QObject *storeObject() const;
    void setStore(QObject *store);
    bool receipts() const;
    QVariantList blockedRows() const;
    bool needsPin() const;

    Q_INVOKABLE void setReceipts(QQuickItem *page, bool on);
    Q_INVOKABLE void unblock(QQuickItem *page, const QString &userId);
    Q_INVOKABLE void askPin(QQuickItem *page);

signals:
    void storeChanged();
    void shownChanged();

private:
    QPointer<QuelStore> store_;
    QMetaObject::Connection link_;
};

// The four text sizes of the font-size sheet and which one the store's scale is.
class FontSizeState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    // {label, scale, chosen}; chosen only for an exact match of the store's scale.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY scaleChanged)
public:
    using QObject::QObject;
    QObject *storeObject() const;
    void setStore(QObject *store);
    double scale() const;
    QVariantList choices() const;
    Q_INVOKABLE void choose(double scale);

signals:
    void storeChanged();
    void scaleChanged();

private:
    QPointer<QuelStore> store_;
    QMetaObject::Connection link_;
};

// Shows the font-size sheet; completes when it is closed.
QCoro::Task<void> pickFontSize(QPointer<QQuickItem> context, QPointer<QuelStore> store);

} // namespace quel
