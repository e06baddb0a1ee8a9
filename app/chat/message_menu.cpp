/*
 * Works out which actions a message allows, turns them into the rows of a bottom sheet and carries
 * out the one the user picks. menuRows reads the store and the open chat into flags, menuItems
 * turns the flags into a list of maps, and run shows that list and compares the chosen value with
 * the same strings, so a value renamed in one place must be renamed in the other. open ties the
 * three together and returns before the user has chosen. The page, the store and the menu can go
 * away while run waits, so it holds them by QPointer and tests what it still needs afterwards.
 */
#include "chat/message_menu.h"

#include "chat/chat_actions.h"
#include "core/store.h"
#include "ui/blocks.h"
#include "ui/navigator.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quel {

std::optional<MenuRows> menuRows(QuelStore &store, const ChatView &view, const Msg &msg) {
    if (msg.kind == QStringLiteral("sys") || msg.kind == QStringLiteral("call")) return std::nullopt;
    if (msg.sending || msg.failed) return std::nullopt;
    MenuRows r;
    const bool mine = store.mine(msg);
    // Reacting, replying and editing hang on this flag. Copy, forward, star, report and hide are
    // not held back by it, so they can still show in a chat the user has left.
    const bool mayAct = !view.left() && !view.iBlocked() && !view.gone();
    // Stops at the user's first reaction; myReaction stays empty when there is none.
    for (const Reaction &x : view.reacts.value(msg.id))
        if (x.user == store.userId) {
            r.myReaction = x.emoji;
            break;
        }
    // A message without a body can be neither forwarded nor starred, and starred then stays false
    // whatever the store holds.
    const bool opened = msg.body.has_value();
    r.reactions = mayAct && store.settled(msg);
    r.reply = mayAct;
    r.copy = !msg.text().isEmpty();
    r.edit = mayAct && store.canEdit(msg);
    r.forward = opened;
    r.star = opened;
    r.starred = opened && store.starred(msg.id);
    r.report = !mine;
    r.hide = store.canHide(msg);
    // Tests only for having left, so a block does not take this row away as it does reply and
    // edit.
    r.takeBack = !view.left() && store.canTakeBack(msg);
    return r;
}

// The sheet's order is the order of the tests below. Each flag adds at most one entry, and the gap
// at the end is added even when no flag is set.
QVariantList menuItems(const MenuRows &rows, const QStringList &reactions) {
    QVariantList items;
    auto row = [&items](const QString &value, const QString &icon, const QString &label, bool danger = false) {
        items.append(QVariantMap{{QStringLiteral("value"), value},
                                 {QStringLiteral("icon"), icon},
                                 {QStringLiteral("label"), label},
                                 {QStringLiteral("danger"), danger}});
    };
    // This entry has no "value" of its own: it carries the emoji to offer and the user's present
    // one.
    if (rows.reactions)
        items.append(QVariantMap{{QStringLiteral("reactions"), reactions}, {QStringLiteral("mine"), rows.myReaction}});
    if (rows.reply) row(QStringLiteral("reply"), QStringLiteral("reply"), QStringLiteral("Reply"));
    if (rows.copy) row(QStringLiteral("copy"), QStringLiteral("copy"), QStringLiteral("Copy"));
    if (rows.edit) row(QStringLiteral("edit"), QStringLiteral("pencil"), QStringLiteral("Edit"));
    if (rows.forward) row(QStringLiteral("forward"), QStringLiteral("forward"), QStringLiteral("Forward"));
    if (rows.star)
        row(QStringLiteral("star"), rows.starred ? QStringLiteral("starFilled") : QStringLiteral("star"),
            rows.starred ? QStringLiteral("Unstar") : QStringLiteral("Star"));
    if (rows.report) row(QStringLiteral("report"), QStringLiteral("shield"), QStringLiteral("Report"));
    if (rows.hide) row(QStringLiteral("hide"), QStringLiteral("trash"), QStringLiteral("Delete for me"), true);
    if (rows.takeBack)
        row(QStringLiteral("takeBack"), QStringLiteral("bin"), QStringLiteral("Delete for everyone"), true);
    items.append(QVariantMap{{QStringLiteral("gap"), 8}});
    return items;
}

QObject *MessageMenu::storeObject() const { return store_.data(); }
void MessageMenu::setStore(QObject *store) {
    // An object of another type casts to null, which open then answers with false.
    store_ = qobject_cast<QuelStore *>(store);
    emit sourceChanged();
}
QObject *MessageMenu::navigatorObject() const { return navigator_.data(); }
void MessageMenu::setNavigator(QObject *navigator) {
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit sourceChanged();
}

bool MessageMenu::open(QQuickItem *page, const QString &msgId) {
    if (!store_ || !store_->view) return false;
    const ChatView &v = *store_->view;
    for (const Msg &m : v.msgs) {
        if (m.id != msgId) continue;
        const std::optional<MenuRows> rows = menuRows(*store_, v, m);
        if (!rows) return false;
        // The message is passed by value because the loop's reference points into the store's
        // list, which may change while the sheet is up. The returned task is dropped: a QCoro task
        // starts at once and goes on without its handle.
        run(QPointer<QQuickItem>(page), m, *rows);
        return true;
    }
    return false;
}

// Parameters are taken by value since the coroutine outlives the call that started it; references
// would dangle after the first wait.
QCoro::Task<void> MessageMenu::run(QPointer<QQuickItem> page, Msg msg, MenuRows rows) {
    QPointer<MessageMenu> self(this);
    QPointer<QuelStore> store = store_;
    // Read before the wait, as the store may have another chat open by the time the user picks a
    // row.
    const QString chatId = store->view ? store->view->chat : msg.chat;
    const QVariantList items = menuItems(rows, store->reactions);
    const std::optional<QString> chosen = co_await sheetMenu(page.data(), items);
    // Nothing chosen ends here too. Past this test members such as navigator_ may be used, but
    // only until the next co_await, because self is not tested again.
    if (!self || !page || !store || !chosen) co_return;
    const QString c = *chosen;
    if (c.startsWith(QStringLiteral("react:"))) {
        // "react:" is six characters long, so "react:👍" leaves "👍". Picking the emoji that was
        // already the user's own when the menu opened sends an empty text instead.
        QString emoji = c.mid(6);
        if (emoji == rows.myReaction) emoji.clear();
        auto reacting = store->react(msg, emoji);
        co_await say(page, std::move(reacting));
    } else if (c == QStringLiteral("reply")) {
        store->startReply(msg);
        emit replyStarted();
    } else if (c == QStringLiteral("copy")) {
        QGuiApplication::clipboard()->setText(msg.text());
        toast(page, QStringLiteral("Copied."));
    } else if (c == QStringLiteral("edit")) {
        store->startEdit(msg);
        emit editStarted(msg.text());
    } else if (c == QStringLiteral("forward")) {
        const QVariantMap props{{QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data())},
                                {QStringLiteral("msgId"), msg.id}};
        if (navigator_) navigator_->pushNear(page, kForwardPage, props);
    } else if (c == QStringLiteral("star")) {
        const bool was = rows.starred;
        auto toggling = store->toggleStar(msg);
        const bool now = co_await std::move(toggling);
        if (!page) co_return;
        // A false result has two readings, told apart by the state when the menu opened: starred
        // before means the star came off, not starred before means the new star was not kept.
        toast(page, now ? QStringLiteral("Starred.") : was ? QStringLiteral("Star taken off.") : kStarDropped);
    } else if (c == QStringLiteral("report")) {
        auto reporting = reportChat(page, store, chatId, msg.id);
        co_await std::move(reporting);
    } else if (c == QStringLiteral("hide")) {
        auto asking = confirmIt(page, QStringLiteral("Delete this message for you?"),
                                QStringLiteral("It goes from your chat only. The other person still has it."),
                                QStringLiteral("Delete"));
        const bool yes = co_await std::move(asking);
        // The question may stay up for a long time, so the page and the store are tested again
        // before the message is touched.
        if (!yes || !page || !store) co_return;
        auto hiding = store->hideForMe(msg);
        co_await say(page, std::move(hiding));
    } else if (c == QStringLiteral("takeBack")) {
        auto asking = confirmIt(page, QStringLiteral("Delete this message for everyone?"),
                                QStringLiteral("It is taken away from every phone in this chat."),
                                QStringLiteral("Delete"));
        const bool yes = co_await std::move(asking);
        if (!yes || !page || !store) co_return;
        auto taking = store->takeBack(msg);
        co_await say(page, std::move(taking));
    }
}

} // namespace quel
