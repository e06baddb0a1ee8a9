/*
 * Serves the forwarding page as a list model. rebuild copies the store's forwardable chats that
 * match the filter into rows_, while picked_ holds the chosen ids apart from the rows, so a pick
 * survives a search that hides its chat. resolve keeps a copy of the message, and send passes that
 * copy and the picks to the store in one call; done follows only on success.
 */
#include "chat/forward_screen.h"

#include "core/store.h"
#include "ui/blocks.h"
#include "ui/ui_helpers.h"

namespace quel {

QString forwardName(const Chat &chat) {
    if (!chat.title.isEmpty()) return capital(chat.title);
    return chat.kind == QStringLiteral("group") ? QStringLiteral("Group") : QStringLiteral("Chat");
}

ForwardScreenState::ForwardScreenState(QObject *parent) : QAbstractListModel(parent) {}

int ForwardScreenState::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ForwardScreenState::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Chat &c = rows_.at(index.row());
    switch (role) {
    case IdRole: return c.id;
    case NameRole: return forwardName(c);
    // A chat without another person is identified by its own id.
    case PersonRole: return c.other.value_or(c.id);
    case PhotoRole: return c.photo.value_or(QString());
    case GroupRole: return c.kind == QStringLiteral("group");
    case PickedRole: return picked_.contains(c.id);
    default: return {};
    }
}

QHash<int, QByteArray> ForwardScreenState::roleNames() const {
    return {{IdRole, "chatId"}, {NameRole, "name"}, {PersonRole, "personId"},
            {PhotoRole, "photo"}, {GroupRole, "group"}, {PickedRole, "picked"}};
}

QObject *ForwardScreenState::storeObject() const { return store_.data(); }

void ForwardScreenState::setStore(QObject *store) {
    store_ = qobject_cast<QuelStore *>(store);
    resolve();
    emit sourceChanged();
    rebuild();
}

void ForwardScreenState::setMsgId(const QString &id) {
    msgId_ = id;
    resolve();
    emit sourceChanged();
}

// The message is copied when the page opens: the open chat may change under it.
void ForwardScreenState::resolve() {
    // A copy already held for this id is kept, even if the store has since opened another chat.
    if (msg_ && msg_->id == msgId_) return;
    msg_.reset();
    if (store_ && store_->view)
        for (const Msg &m : store_->view->msgs)
            if (m.id == msgId_) msg_ = m;
}

void ForwardScreenState::setFilter(const QString &f) {
    if (f == filter_) return;
    filter_ = f;
    emit filterChanged();
    rebuild();
}

void ForwardScreenState::rebuild() {
    beginResetModel();
    rows_.clear();
    if (store_) {
        // The match is against the title, without regard to case; the fallback names "Group" and
        // "Chat" are not searched.
        const QString q = filter_.trimmed().toLower();
        for (const Chat &c : store_->forwardable())
            if (q.isEmpty() || c.title.toLower().contains(q)) rows_.append(c);
    }
    endResetModel();
}

QString ForwardScreenState::sendLabel() const {
    return picked_.size() == 1 ? QStringLiteral("Send") : QStringLiteral("Send to %1").arg(picked_.size());
}

void ForwardScreenState::toggle(const QString &chatId) {
    if (!picked_.removeOne(chatId)) picked_.append(chatId);
    // Just the picked role of the matching row is refreshed, so the list is not rebuilt; a chat
    // hidden by the filter has no row to refresh.
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).id == chatId) emit dataChanged(index(i), index(i), {PickedRole});
    emit stateChanged();
}

void ForwardScreenState::send(QQuickItem *page) { runSend(QPointer<QQuickItem>(page)); }

QCoro::Task<void> ForwardScreenState::runSend(QPointer<QQuickItem> page) {
    // sending_ keeps a second press from forwarding twice while the store is at work.
    if (picked_.isEmpty() || sending_ || !store_ || !msg_) co_return;
    QPointer<ForwardScreenState> self(this);
    sending_ = true;
    emit stateChanged();
    // The picks are fixed here, so toggles during the wait change neither the targets nor the
    // closing notice.
    const QStringList chats = picked_;
    const std::optional<QString> error = co_await store_->forward(*msg_, chats);
    if (!self || !page) co_return;
    sending_ = false;
    emit stateChanged();
    if (error) {
        toast(page, *error);
        co_return;
    }
    toast(page, chats.size() == 1 ? QStringLiteral("Forwarded.") : QStringLiteral("Forwarded to each chat."));
    emit done();
}

} // namespace quel
