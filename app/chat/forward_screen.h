#pragma once
// The forwarding page: the chats a message may go to, narrowed by a search text,
// each picked or not; "Send" forwards a copy to every picked chat.
#include "core/chat.h"
#include "core/msg.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

// The chat's name on the page: its title with a capital, else "Group" or "Chat".
QString forwardName(const Chat &chat);

class ForwardScreenState : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    // The message to forward, taken from the open chat when set.
    Q_PROPERTY(QString msgId READ msgId WRITE setMsgId NOTIFY sourceChanged)
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY stateChanged)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY stateChanged)
    Q_PROPERTY(QString sendLabel READ sendLabel NOTIFY stateChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, PersonRole, PhotoRole, GroupRole, PickedRole };

    explicit ForwardScreenState(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QString msgId() const { return msgId_; }
    void setMsgId(const QString &id);
    QString filter() const { return filter_; }
    void setFilter(const QString &f);
    bool sending() const { return sending_; }
    int pickedCount() const { return int(picked_.size()); }
    QString sendLabel() const;
    QStringList picked() const { return picked_; }

    Q_INVOKABLE void toggle(const QString &chatId);
    // Forwards to the picked chats; the page closes itself on success.
    Q_INVOKABLE void send(QQuickItem *page);

signals:
    void sourceChanged();
    void filterChanged();
    void stateChanged();
    // The forward succeeded: the page goes.
    void done();

private:
    void rebuild();
    void resolve();
    QCoro::Task<void> runSend(QPointer<QQuickItem> page);

    QPointer<QuelStore> store_;
    QString msgId_;
    std::optional<Msg> msg_;
    QString filter_;
    QStringList picked_;
    bool sending_ = false;
    QList<Chat> rows_;
};

} // namespace quel
