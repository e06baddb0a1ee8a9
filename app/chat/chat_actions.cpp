/*
 * Runs the questions and store calls behind the actions on a chat. The free coroutines do the
 * work: each asks with a sheet or dialog where needed, checks that the page and store still exist,
 * then passes the store's result to say(). The ChatActions methods turn plain QML arguments into
 * guarded pointers and copies and start those coroutines without waiting for them. Two plain
 * helpers build list rows from data, and callTarget() settles whom a call reaches.
 */
#include "chat/chat_actions.h"

#include "chat/chats_screen.h"
#include "core/store.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

namespace quel {

namespace {

// Builds one entry for sheetMenu(). The value is what comes back as the choice, so a caller may
// parse it, as muteChat() does, while the label is just shown.
QVariantMap row(const QString &value, const QString &label, const QString &icon, bool danger = false) {
    return {{QStringLiteral("value"), value},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("danger"), danger}};
}

const QUrl kInfoPage(QStringLiteral("qrc:/quel/qml/ChatInfoScreen.qml"));

} // namespace

// The chat is a copy, so a change of the store's list during the question cannot leave it
// dangling. Whether this mutes or unmutes is settled by the muted flag at the time of the call.
QCoro::Task<void> muteChat(QPointer<QQuickItem> context, QPointer<QuelStore> store, Chat chat) {
    if (!store) co_return;
    if (chat.muted) {
        co_await say(context, store->muteFor(chat.id, 0), QStringLiteral("Notifications on."));
        co_return;
    }
    // The values are durations in milliseconds: 8 x 3,600,000 is 28,800,000 for eight hours and 7
    // x 86,400,000 is 604,800,000 for a week. "Always" is sent as -1, while 0 is what unmutes
    // above.
    const QVariantList items{QVariantMap{{QStringLiteral("heading"), QStringLiteral("Mute notifications")}},
                             row(QStringLiteral("28800000"), QStringLiteral("8 hours"), QStringLiteral("belloff")),
                             row(QStringLiteral("604800000"), QStringLiteral("1 week"), QStringLiteral("belloff")),
                             row(QStringLiteral("-1"), QStringLiteral("Always"), QStringLiteral("belloff"))};
    const std::optional<QString> choice = co_await sheetMenu(context, items);
    if (!choice || !context || !store) co_return;
    co_await say(context, store->muteFor(chat.id, choice->toLongLong()), QStringLiteral("Muted."));
}

QVariantList blockedContactRows(const QuelStore *store) {
    QVariantList out;
    if (!store) return out;
    for (const QString &id : store->blocked) {
        QString label = QStringLiteral("ID ") + id;
        // The first chat with that person gives the label and ends the search. With no such chat,
        // id 42 stays "ID 42".
        for (const Chat &c : store->chats)
            if (c.other && *c.other == id) {
                label = capital(c.title);
                break;
            }
        out << QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}};
    }
    return out;
}

// The texts are taken by value because the coroutine outlives the call that started it, and
// references to the caller's strings could be gone after the question.
QCoro::Task<void> blockPerson(QPointer<QQuickItem> context, QPointer<QuelStore> store, QString personId,
                              QString name, bool block) {
    if (block) {
        const bool yes = co_await confirmIt(context, QStringLiteral("Block ") + capital(name) + QStringLiteral("?"),
                                            QStringLiteral("Blocked contacts cannot send you messages. They are not told."),
                                            QStringLiteral("Block"));
        if (!yes) co_return;
    }
    // Checked on both paths: after the question the page or store may be gone, and an unblock
    // arrives here without any earlier check.
    if (!context || !store) co_return;
    const QString done = block ? QStringLiteral("Blocked.") : QStringLiteral("Unblocked.");
    co_await say(context, store->block(personId, block), done);
}

QVariantList reportReasons() {
    const std::pair<const char *, const char *> reasons[] = {
        {"spam", "Spam or advertising"},          {"abuse", "Abuse or threats"},
        {"fraud", "Fraud or cheating"},           {"adult", "Adult or indecent content"},
        {"contact", "Asking to talk outside Quelmo"}, {"other", "Something else"}};
    QVariantList out;
    for (const auto &[reason, label] : reasons)
        out << QVariantMap{{QStringLiteral("reason"), QString::fromUtf8(reason)},
                           {QStringLiteral("label"), QString::fromUtf8(label)}};
    return out;
}

QCoro::Task<void> reportChat(QPointer<QQuickItem> context, QPointer<QuelStore> store, QString chatId,
                             std::optional<QString> anchor) {
    const QVariantMap props{{QStringLiteral("reasons"), reportReasons()}};
    const QVariant answer = co_await showDialog(context, QStringLiteral("qrc:/quel/qml/ReportDialog.qml"), props);
    // No answer means that nothing is reported. The page and store are checked here too, since
    // either can vanish while the dialog is open.
    if (!answer.isValid() || answer.isNull() || !context || !store) co_return;
    const QVariantMap chosen = answer.toMap();
    QString reason = chosen.value(QStringLiteral("reason")).toString();
    // An answer without a reason counts as "spam", the first entry of reportReasons().
    if (reason.isEmpty()) reason = QStringLiteral("spam");
    co_await say(context, store->report(chatId, reason, chosen.value(QStringLiteral("note")).toString(), anchor),
                 QStringLiteral("Reported. Thank you."));
}

QCoro::Task<void> callMenu(QPointer<QQuickItem> context, QPointer<QuelStore> store, Msg msg) {
    const QVariantList items{row(QStringLiteral("hide"), QStringLiteral("Delete for me"), QStringLiteral("bin"), true),
                             QVariantMap{{QStringLiteral("gap"), 8}}};
    const std::optional<QString> choice = co_await sheetMenu(context, items);
    if (!choice || !context) co_return;
    const bool yes = co_await confirmIt(context, QStringLiteral("Delete this call from the chat?"),
                                        QStringLiteral("It goes from your chat only. The other person still has it."),
                                        QStringLiteral("Delete"));
    // The store is needed for the first time here, so it is checked after the last question, while
    // the page is checked after each one.
    if (!yes || !context || !store) co_return;
    co_await say(context, store->hideForMe(msg));
}

// Each field falls back by itself, not all together. If the list knows the chat with a title but
// no other person, the name comes from the list and the user from the page's peer. The photo stays
// unset when neither side has one.
CallTarget callTarget(const QuelStore *store, const QString &chatId, const QString &title, const QString &peer,
                      const QString &photo) {
    const Chat *chat = store ? store->chatOf(chatId) : nullptr;
    CallTarget target;
    target.user = chat && chat->other && !chat->other->isEmpty() ? *chat->other : peer;
    target.name = chat && !chat->title.isEmpty() ? capital(chat->title) : title;
    if (chat && chat->photo && !chat->photo->isEmpty()) target.photo = chat->photo;
    else if (!photo.isEmpty()) target.photo = photo;
    return target;
}

QObject *ChatActions::storeObject() const { return store_.data(); }
void ChatActions::setStore(QObject *store) {
    if (store_ == store) return;
    store_ = qobject_cast<QuelStore *>(store);
    emit storeChanged();
}
QObject *ChatActions::navigatorObject() const { return navigator_.data(); }
void ChatActions::setNavigator(QObject *navigator) {
    if (navigator_ == navigator) return;
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit navigatorChanged();
}

void ChatActions::info(QQuickItem *page, const QVariantMap &fields) {
    if (!navigator_) return;
    QVariantMap props;
    // Just these five fields are passed on. One that is missing from the map goes through as an
    // invalid QVariant.
    for (const char *key : {"chatId", "title", "peer", "isGroup", "photo"})
        props.insert(QString::fromUtf8(key), fields.value(QString::fromUtf8(key)));
    props.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data()));
    props.insert(QStringLiteral("navigator"), QVariant::fromValue<QObject *>(navigator_.data()));
    navigator_->pushNear(page, kInfoPage, props);
}

void ChatActions::mute(QQuickItem *page, const QString &chatId) {
    const Chat *chat = store_ ? store_->chatOf(chatId) : nullptr;
    if (!chat) return;
    // A QCoro task starts at once and runs on after the returned Task is dropped, so the QML call
    // returns while the sheet is still open.
    muteChat(QPointer<QQuickItem>(page), store_, *chat);
}

void ChatActions::exitGroup(QQuickItem *page, const QString &chatId, const QString &name) {
    // The qualifier is needed: without it the name would find this method instead of the free
    // function.
    quel::exitGroup(QPointer<QQuickItem>(page), store_, chatId, name);
}

void ChatActions::block(QQuickItem *page, const QString &personId, const QString &name, bool on) {
    blockPerson(QPointer<QQuickItem>(page), store_, personId, name, on);
}

void ChatActions::report(QQuickItem *page, const QString &chatId, const QString &anchor) {
    // QML passes a plain string, so an empty one stands for "no anchor" and becomes nullopt.
    reportChat(QPointer<QQuickItem>(page), store_, chatId,
               anchor.isEmpty() ? std::nullopt : std::optional<QString>(anchor));
}

void ChatActions::callMenu(QQuickItem *page, const QString &msgId) {
    if (!store_ || !store_->view) return;
    // The search covers the messages held by the open view, and an unknown id does nothing. The
    // message is copied into the coroutine, so the list may change while the menu is up.
    for (const Msg &m : store_->view->msgs)
        if (m.id == msgId) {
            quel::callMenu(QPointer<QQuickItem>(page), store_, m);
            return;
        }
}

} // namespace quel
