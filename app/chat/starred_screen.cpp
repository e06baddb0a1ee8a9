/*
 * Turns the store's starred messages into display rows and opens the chat behind a tapped one.
 * Setting the first store starts a single load, which fills `entries_` and `rows_` together and
 * then signals QML. A tap passes a row index back, which is looked up in the raw entries to build
 * the fields for the navigator's chat page.
 */
#include "chat/starred_screen.h"

#include "chat/previews.h"
#include "core/store.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

namespace quel {

namespace {
QString textIn(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}
} // namespace

QVariantMap starRow(const QJsonObject &entry) {
    const QString title = capital(textIn(entry, "title"));
    const QJsonValue atValue = entry.value(QLatin1String("at"));
    // A missing or non-numeric time counts as 0, so the row is still built.
    const qint64 at = atValue.isDouble() ? atValue.toInteger() : 0;
    const QString who = textIn(entry, "who");
    QString kind = textIn(entry, "kind");
    if (kind.isEmpty()) kind = QStringLiteral("text");
    // The message's own text comes first; the kind only picks a label when that text comes out
    // empty. An entry of kind "voice" with no text therefore shows the voice label, and an unknown
    // kind shows "Message".
    QString preview = peerLine(textIn(entry, "t"));
    if (preview.isEmpty())
        preview = kind == QLatin1String("photo")   ? QStringLiteral("📷 Photo")
                  : kind == QLatin1String("voice") ? QStringLiteral("🎤 Voice message")
                                                   : QStringLiteral("Message");
    return {{QStringLiteral("title"), title.isEmpty() ? QStringLiteral("Chat") : title},
            {QStringLiteral("time"), dayLabel(at) + QLatin1Char(' ') + clockText(at)},
            {QStringLiteral("line"), (who.isEmpty() ? QStringLiteral("You") : capital(who)) + QStringLiteral(": ") + preview}};
}

QObject *StarredState::storeObject() const { return store_.data(); }

void StarredState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    store_ = s;
    emit storeChanged();
    // Loaded once: later changes of the stars are not followed.
    if (store_ && !asked_) {
        // Set before loading, so neither a second store nor clearing and resetting the first
        // starts another load.
        asked_ = true;
        load();
    }
}

QObject *StarredState::navigatorObject() const { return navigator_.data(); }
void StarredState::setNavigator(QObject *navigator) {
    if (navigator_ == navigator) return;
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit navigatorChanged();
}

QCoro::Task<void> StarredState::load() {
    // The page may be closed while the list is on its way; this pointer then turns null and the
    // members are left alone.
    QPointer<StarredState> self(this);
    const QList<QJsonObject> entries = co_await store_->starList();
    if (!self) co_return;
    // Entries and rows keep the same order and length, because a row's index is used to find its
    // entry.
    self->entries_ = entries;
    self->rows_.clear();
    for (const QJsonObject &e : entries) self->rows_ << starRow(e);
    self->loaded_ = true;
    emit self->rowsChanged();
}

QVariantMap StarredState::screenFor(int index) const {
    if (index < 0 || index >= entries_.size()) return {};
    const QJsonObject &e = entries_.at(index);
    const QString chatId = textIn(e, "chat");
    const Chat *chat = store_ ? store_->chatOf(chatId) : nullptr;
    // The chat's current title wins over the one kept in the star entry, which still serves when
    // the chat is no longer known to the store.
    QString title = chat && !chat->title.isEmpty() ? chat->title : textIn(e, "title");
    if (title.isEmpty()) title = QStringLiteral("Chat");
    return {{QStringLiteral("chatId"), chatId},
            {QStringLiteral("title"), capital(title)},
            {QStringLiteral("isGroup"), chat && chat->kind == QLatin1String("group")},
            {QStringLiteral("peer"), chat && chat->other ? *chat->other : chatId},
            {QStringLiteral("photo"), chat && chat->photo ? *chat->photo : QString()},
            {QStringLiteral("jumpTarget"), textIn(e, "id")}};
}

void StarredState::open(int index, QQuickItem *page) {
    const QVariantMap screen = screenFor(index);
    // An index out of range gives an empty map, so nothing opens.
    if (screen.isEmpty() || !navigator_) return;
    navigator_->showChatPage(screen, page, true);
}

} // namespace quel
