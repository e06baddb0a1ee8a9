#pragma once
// The starred-messages page's state: the star entries, loaded once when the page
// is made, as rows; a tap opens the chat at that message.
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

// One star entry as its row shows it: {title, time, line}.
QVariantMap starRow(const QJsonObject &entry);

class StarredState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY navigatorChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
public:
    using QObject::QObject;
    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    bool loaded() const { return loaded_; }
    QVariantList rows() const { return rows_; }

    // The chat page's fields for the entry at `index` (it jumps to the message).
    QVariantMap screenFor(int index) const;
    Q_INVOKABLE void open(int index, QQuickItem *page);

signals:
    void storeChanged();
    void navigatorChanged();
    void rowsChanged();

private:
    QCoro::Task<void> load();

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    bool loaded_ = false;
    bool asked_ = false;
    QList<QJsonObject> entries_;
    QVariantList rows_;
};

} // namespace quel
