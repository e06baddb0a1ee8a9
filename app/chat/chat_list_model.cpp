/*
 * Turns a chat from the store into a flat row of finished texts and flags, and serves those rows
 * to a list view. rowOf reads the store and the chat once, so data() can answer from the held rows
 * without going back to either. setRows compares new rows with the held ones by id and then picks
 * a full reset or updates of single rows. The badge text is the one value worked out on reading,
 * from the unread count in the row.
 */
#include "chat/chat_list_model.h"

#include "chat/previews.h"
#include "core/store.h"
#include "ui/ui_helpers.h"

namespace quel {

QString chatName(const Chat &chat) {
    const QString title = peerLine(chat.title);
    if (!title.isEmpty()) return capital(title);
    return chat.kind == QLatin1String("group") ? QStringLiteral("Group") : QStringLiteral("Account removed");
}

QString badgeText(qint64 count) {
    if (count > 99) return QStringLiteral("99+");
    if (count < 1) return {};
    return QString::number(count);
}

ChatRowData rowOf(const QuelStore &store, const Chat &chat, bool selected, qint64 now) {
    ChatRowData r;
    r.id = chat.id;
    r.name = chatName(chat);
    r.peer = chat.other.value_or(chat.id);
    r.photo = chat.photo.value_or(QString());
    r.group = chat.kind == QLatin1String("group");
    const Boxed<Msg> &last = chat.last;
    // System messages are ruled out first, so they get no tick below whatever store.mine would say
    // of them.
    const bool mine = last && last->kind != QLatin1String("sys") && store.mine(*last);
    if (!last) {
        r.line = QStringLiteral("No messages yet");
    } else {
        r.line = lineOf(*last, store.userId, {});
        if (last->kind != QLatin1String("sys") && !mine && r.group && !chat.lastFrom.isEmpty())
            r.line = capital(chat.lastFrom) + QStringLiteral(": ") + r.line;
        r.sealed = sealedUnopened(*last);
        // Runs after the sender's name is joined on, so the name passes through peerLine together
        // with the text.
        r.line = peerLine(r.line);
    }
    // Worked out for the moment `now`: once typingUntil has passed, the flag drops when the row is
    // next built, not by itself.
    r.typing = store.view && store.view->chat == chat.id && store.view->typingUntil > now;
    r.emphasised = chat.unread > 0 || chat.marked;
    bool numeric = false;
    // An id that is not a plain number gives numeric = false and so no tick, even on a message of
    // one's own.
    const qint64 number = last ? last->id.toLongLong(&numeric) : 0;
    if (mine && numeric && number > 0) {
        switch (tickOf(number, &chat)) {
        case Tick::single: r.tick = 1; break;
        case Tick::delivered: r.tick = 2; break;
        case Tick::seen: r.tick = 3; break;
        }
    }
    r.time = rowTime(last ? last->at : chat.at, now, QTimeZone::systemTimeZone());
    r.blocked = chat.blocked;
    r.muted = chat.muted;
    r.pinned = chat.pinned;
    r.unread = chat.unread;
    r.selected = selected;
    // A row lives as long as the list: no spare room in the texts it made itself
    // (one it shares with the chat would be copied).
    for (QString *s : {&r.name, &r.line, &r.time})
        if (s->isDetached()) s->squeeze();
    return r;
}

// A flat list: a valid parent is a row, and rows have no children.
int ChatListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ChatListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const ChatRowData &r = rows_.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case NameRole: return r.name;
    case PeerRole: return r.peer;
    case PhotoRole: return r.photo;
    case GroupRole: return r.group;
    case LineRole: return r.line;
    case SealedRole: return r.sealed;
    case TypingRole: return r.typing;
    case EmphasisedRole: return r.emphasised;
    case TimeRole: return r.time;
    case TickRole: return r.tick;
    case BlockedRole: return r.blocked;
    case MutedRole: return r.muted;
    case PinnedRole: return r.pinned;
    case UnreadRole: return r.unread;
    case BadgeRole: return badgeText(r.unread);
    case SelectedRole: return r.selected;
    default: return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const {
    return {{IdRole, "chatId"},   {NameRole, "name"},         {PeerRole, "peer"},     {PhotoRole, "photo"},
            {GroupRole, "group"}, {LineRole, "line"},         {SealedRole, "sealed"}, {TypingRole, "typing"},
            {EmphasisedRole, "emphasised"}, {TimeRole, "time"}, {TickRole, "tick"}, {BlockedRole, "blocked"},
            {MutedRole, "muted"}, {PinnedRole, "pinned"},     {UnreadRole, "unread"}, {BadgeRole, "badge"},
            {SelectedRole, "selected"}};
}

void ChatListModel::setRows(QList<ChatRowData> rows) {
    bool sameOrder = rows.size() == rows_.size();
    for (qsizetype i = 0; sameOrder && i < rows.size(); ++i) sameOrder = rows[i].id == rows_[i].id;
    if (!sameOrder) {
        // Compared before the move, because afterwards rows_ already has the new size. Going from
        // [a, b] to [a, c] resets without countChanged; going to [a] resets and emits it.
        const bool countMoves = rows.size() != rows_.size();
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        if (countMoves) emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i]) continue;
        rows_[i] = rows[i];
        // No roles are named, which tells the view to read all of them again for this row.
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

QString ChatListModel::idAt(int row) const { return row >= 0 && row < rows_.size() ? rows_.at(row).id : QString(); }

} // namespace quel
