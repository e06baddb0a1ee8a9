#pragma once
// The rows of the chat list as a list model: one row per shown chat, every value
// a row draws worked out here, so the QML row only lays out. A store change that
// keeps the same chats in the same order updates the changed rows in place; any
// other change resets the model (the list view reuses its row items either way).
#include "core/chat.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace quel {

class QuelStore;

struct ChatRowData {
    QString id;
    QString name;       // the shown name
    QString peer;       // seeds the avatar colour: the other user, else the chat id
    QString photo;
    bool group = false;
    QString line;       // the last line, with the sender's name in groups
    bool sealed = false;  // the last message waits for its key: drawn in italics
    bool typing = false;  // the other person types in the open chat
    bool emphasised = false;
    QString time;
    int tick = 0;       // 0 none, 1 single, 2 delivered, 3 seen
    bool blocked = false;
    bool muted = false;
    bool pinned = false;
    qint64 unread = 0;
    bool selected = false;

    bool operator==(const ChatRowData &) const = default;
};

// The row of one chat. `now` (epoch ms) is the store's clock, for the time label
// and the typing notice; `selected`: the chat shown in the desk pane.
ChatRowData rowOf(const QuelStore &store, const Chat &chat, bool selected, qint64 now);
// The name a chat is shown by: its title, else "Group" or "Account removed".
QString chatName(const Chat &chat);
// The badge text: "" below 1, "99+" above 99, else the count.
QString badgeText(qint64 count);

class ChatListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1, NameRole, PeerRole, PhotoRole, GroupRole, LineRole, SealedRole, TypingRole,
        EmphasisedRole, TimeRole, TickRole, BlockedRole, MutedRole, PinnedRole, UnreadRole, BadgeRole, SelectedRole
    };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(rows_.size()); }

    void setRows(QList<ChatRowData> rows);
    const QList<ChatRowData> &rows() const { return rows_; }
    Q_INVOKABLE QString idAt(int row) const;

signals:
    void countChanged();

private:
    QList<ChatRowData> rows_;
};

} // namespace quel
