/*
 * Works out from the store what the chat list page shows and runs the page's actions. Store and
 * navigator signals go through changed() to rebuild(), which fills the rows, tabs, folder line and
 * connect banner from the chosen tab and search text, then sends one shownChanged. While the page
 * is inactive, a change only sets a flag, and setActive() does the work later. The menus are
 * coroutines: the page, the store or the anchor item can vanish while one is open, so they hold
 * QPointers and test them again after the wait.
 */
#include "chat/chat_actions.h"
#include "chat/chats_screen.h"

#include "chat/pin_dialog.h"
#include "core/key_ring.h"
#include "core/store.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QJsonObject>

namespace quel {

namespace {

// The sites view is selected when key_ equals this one. The keys of the add chip and the site chip
// are only requests to selectTab() and are never stored in key_.
const QString kSites = QStringLiteral("__sites");
const QString kAdd = QStringLiteral("__add");
const QString kSiteTab = QStringLiteral("__site");
const QUrl kFolderPage(QStringLiteral("qrc:/quel/qml/FolderScreen.qml"));
const QUrl kNewChatPage(QStringLiteral("qrc:/quel/qml/NewChatScreen.qml"));

// Gives the first site the store recognises, or null when there is none, so callers must test the
// result.
const Site *makerSite(const QuelStore &store) {
    for (const Site &s : store.sites)
        if (store.isBrovenhal(s)) return &s;
    return nullptr;
}

// A chat marked unread by hand counts even with no unread messages. Folder counts and the
// read/unread entry of the row menu both use this rule, so they agree.
bool hasUnread(const Chat &c) { return c.unread > 0 || c.marked; }

QVariantMap tab(const QString &key, const QString &label, qint64 count, bool selected, const QString &icon) {
    return {{QStringLiteral("key"), key},
            {QStringLiteral("label"), label},
            {QStringLiteral("count"), count},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("icon"), icon}};
}

QVariantMap sheetItem(const QString &value, const QString &label, bool danger = false) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}, {QStringLiteral("danger"), danger}};
}

QVariantMap divider() { return {{QStringLiteral("divider"), true}, {QStringLiteral("value"), QString()}}; }

} // namespace

ChatsScreenState::ChatsScreenState(QObject *parent) : QObject(parent) {}

QObject *ChatsScreenState::storeObject() const { return store_; }

void ChatsScreenState::setStore(QObject *store) {
    // The cast gives null for an object of another type, which then counts as having no store.
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    // The old link must go before the pointer is replaced, or the previous store would keep
    // triggering rebuilds here.
    disconnect(storeLink_);
    store_ = s;
    if (store_) storeLink_ = connect(store_, &QuelStore::changed, this, &ChatsScreenState::changed);
    emit storeChanged();
    // Calls rebuild() directly rather than changed(), so a new store is taken in even while the
    // page is inactive.
    rebuild();
}

QObject *ChatsScreenState::navigatorObject() const { return navigator_; }

void ChatsScreenState::setNavigator(QObject *navigator) {
    auto *n = qobject_cast<Navigator *>(navigator);
    if (navigator_ == n) return;
    disconnect(deskLink_);
    navigator_ = n;
    if (navigator_) {
        deskLink_ = connect(navigator_, &Navigator::deskChatChanged, this, &ChatsScreenState::changed);
        connect(navigator_, &Navigator::deskModeChanged, this, &ChatsScreenState::changed);
    }
    emit navigatorChanged();
    rebuild();
}

void ChatsScreenState::setActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    emit activeChanged();
    // Several changes that came while hidden cost one rebuild here; with none, the rows are still
    // current and nothing is done.
    if (active_ && pending_) rebuild();
}

void ChatsScreenState::setQuery(const QString &q) {
    if (query_ == q) return;
    query_ = q;
    emit queryChanged();
    rebuild();
}

void ChatsScreenState::changed() {
    // A hidden tab only notes that something changed; it catches up when shown.
    if (!active_) {
        pending_ = true;
        return;
    }
    rebuild();
}

// This getter and the next four read live state instead of values kept by rebuild(). The page
// still learns of a change only through shownChanged, which rebuild() sends.
bool ChatsScreenState::loaded() const { return store_ && store_->chatsLoaded; }
bool ChatsScreenState::showSites() const { return key_ == kSites; }
bool ChatsScreenState::pinBanner() const { return store_ && store_->ring && store_->ring->needsPin(); }
bool ChatsScreenState::deskMode() const { return navigator_ && navigator_->deskMode(); }
QVariantMap ChatsScreenState::deskChat() const { return navigator_ ? navigator_->deskChat() : QVariantMap(); }

// A search text wins over the folder, so an empty search result inside a folder reads "No chats
// found".
QString ChatsScreenState::emptyText() const {
    if (!query_.trimmed().isEmpty()) return QStringLiteral("No chats found");
    if (folder_.isEmpty()) return QStringLiteral("No chats yet");
    return QStringLiteral("No chats in this folder yet");
}

QVariantList ChatsScreenState::blockedRows() const {
    return blockedContactRows(store_);
}

void ChatsScreenState::rebuild() {
    pending_ = false;
    if (!store_) return;
    const QuelStore &store = *store_;
    const QuelList *folder = nullptr;
    // The folder stays null for the All tab, for the sites view and for a key whose folder no
    // longer exists. In the last case all chats are listed and the All chip is shown as selected.
    for (const QuelList &l : store.lists)
        if (!key_.isEmpty() && l.id == key_) folder = &l;
    folder_ = folder ? folder->id : QString();
    const Site *site = makerSite(store);
    // Trimmed and lower-cased like the titles below, so " Ann " finds "Joanna". Text of spaces
    // only becomes empty and filters nothing.
    const QString q = query_.trimmed().toLower();
    // Outside desk mode this stays empty, and the test in the loop then keeps every row from being
    // marked as open.
    const QString open = deskMode() ? deskChat().value(QStringLiteral("chatId")).toString() : QString();
    // Read once, so all rows are worked out against the same moment.
    const qint64 now = store.clock->nowMs();

    QList<ChatRowData> rows;
    for (const Chat &c : store.chats) {
        if (folder && !folder->has(c.id)) continue;
        if (!q.isEmpty() && !c.title.toLower().contains(q)) continue;
        rows.append(rowOf(store, c, !open.isEmpty() && c.id == open, now));
    }
    // Counted before the move below, which gives the rows away to the model. The folder line needs
    // the number later.
    const qsizetype shown = rows.size();
    model_.setRows(std::move(rows));

    QVariantList tabs;
    tabs << tab(QString(), QStringLiteral("All"), 0, !folder && key_ != kSites, QString());
    if (site) {
        // A request to connect shows as 1 whatever else is set; otherwise muting hides the count.
        // With 5 unread: asked and muted gives 1, muted alone gives 0, neither gives 5.
        const qint64 count = site->asked() ? 1 : (site->muted ? 0 : site->unread);
        tabs << tab(kSiteTab, QStringLiteral("Brovenhal"), count, key_ == kSites, QStringLiteral("globe"));
    }
    for (const QuelList &l : store.lists) {
        // Lists that are due get no chip here and no entry in the row menu, yet they still count
        // towards listsMax below.
        if (l.isDue()) continue;
        // Counts chats, not messages, and ignores the search text: one chat with 12 unread and one
        // marked by hand give 2.
        qint64 count = 0;
        for (const Chat &c : store.chats)
            if (l.has(c.id) && hasUnread(c)) ++count;
        tabs << tab(l.id, l.name, count, key_ == l.id, QStringLiteral("folder"));
    }
    if (store.lists.size() < store.listsMax) tabs << tab(kAdd, QString(), 0, false, QStringLiteral("add"));
    tabs_ = tabs;

    // The number is what is left after both the folder and the search filter, so typing changes
    // it. Only 1 takes the singular; 0 reads "0 chats".
    folderLine_ = folder ? folder->name + QStringLiteral(" · ") + QString::number(shown)
                               + (shown == 1 ? QStringLiteral(" chat") : QStringLiteral(" chats"))
                         : QString();
    // Empty means no banner. It is also held back in the sites view.
    connect_ = key_ != kSites && site && site->asked()
                   ? (site->name.isEmpty() ? QStringLiteral("Brovenhal") : site->name)
                         + QStringLiteral(" wants to connect to your Quelmo")
                   : QString();
    // Sent last, when every value is in place, because bindings read the properties again as soon
    // as it fires.
    emit shownChanged();
}

void ChatsScreenState::selectTab(const QString &key, QQuickItem *context) {
    if (key == kAdd) {
        editFolder(QString(), context);
        return;
    }
    if (key == kSiteTab || key == kSites) {
        if (!store_) return;
        const Site *site = makerSite(*store_);
        store_->loadSites(false); // not awaited: the choice below uses the site as shown
        // The site chip leads to the sites view only while the site is asking to connect;
        // otherwise it opens the site itself and leaves the selected tab as it was.
        if (key == kSites || (site && site->asked())) {
            key_ = kSites;
            rebuild();
        } else if (site && navigator_) {
            navigator_->showSite(site->id, context);
        }
        return;
    }
    key_ = key;
    rebuild();
}

// The row is an index into the filtered model, not into the store's chats, so it has to be turned
// into an id first.
void ChatsScreenState::open(int row, QQuickItem *context) {
    const QString id = model_.idAt(row);
    if (id.isEmpty() || !navigator_) return;
    navigator_->showChatPage(navigator_->chatScreenFor(id), context);
}

void ChatsScreenState::rowMenu(int row, QQuickItem *context) {
    if (!store_) return;
    const Chat *chat = store_->chatOf(model_.idAt(row));
    if (!chat) return;
    // The chat is passed by value: the coroutine outlives this call, and the store may replace its
    // chats while the menu is open.
    runRowMenu(QPointer<QQuickItem>(context), *chat);
}

QCoro::Task<void> ChatsScreenState::runRowMenu(QPointer<QQuickItem> context, Chat chat) {
    QPointer<ChatsScreenState> self(this);
    QPointer<QuelStore> store = store_;
    if (!store) co_return;
    // Mute times count from the opening of the menu, not from the choice.
    const qint64 now = store->clock->nowMs();
    const QString name = chat.title.isEmpty() ? QStringLiteral("this chat") : capital(chat.title);
    // Copies of the folders, split by whether the chat is in them: the first group gets "Take out
    // of" entries, the second "Move to" entries.
    QList<QuelList> in, out;
    for (const QuelList &l : store->lists) {
        if (l.isDue()) continue;
        (l.has(chat.id) ? in : out).append(l);
    }
    QVariantList items;
    if (chat.muted) {
        items << sheetItem(QStringLiteral("unmute"), QStringLiteral("Unmute notifications"));
    } else {
        items << sheetItem(QStringLiteral("mute8h"), QStringLiteral("Mute for 8 hours"))
              << sheetItem(QStringLiteral("mute1w"), QStringLiteral("Mute for 1 week"))
              << sheetItem(QStringLiteral("muteAlways"), QStringLiteral("Mute always"));
    }
    items << sheetItem(QStringLiteral("pin"), chat.pinned ? QStringLiteral("Unpin chat") : QStringLiteral("Pin chat"));
    items << (hasUnread(chat) ? sheetItem(QStringLiteral("read"), QStringLiteral("Mark as read"))
                              : sheetItem(QStringLiteral("unread"), QStringLiteral("Mark as unread")));
    items << divider();
    for (const QuelList &l : out)
        items << sheetItem(QStringLiteral("move:") + l.id, QStringLiteral("Move to “") + l.name + QStringLiteral("”"));
    if (store->lists.size() < store->listsMax) items << sheetItem(QStringLiteral("newFolder"), QStringLiteral("New folder"));
    for (const QuelList &l : in)
        items << sheetItem(QStringLiteral("out:") + l.id, QStringLiteral("Take out of “") + l.name + QStringLiteral("”"));
    // Offered only for a group the user has not left yet.
    if (chat.kind == QLatin1String("group") && !chat.left)
        items << divider() << sheetItem(QStringLiteral("exit"), QStringLiteral("Exit group"), true);

    const std::optional<QString> choice = co_await sheetMenu(context, items);
    if (!choice || !store || !context) co_return;
    const QString &c = *choice;
    // Gathers the choices that change a setting of the chat. It stays empty for the others, which
    // are handled in the branches after it.
    QJsonObject mine;
    // The muted value is 0 for off, -1 for always, or else the end time in milliseconds. Eight
    // hours are 8 × 3600 × 1000 = 28800000, and a week is 604800000.
    if (c == QLatin1String("unmute")) mine.insert(QStringLiteral("muted"), 0);
    else if (c == QLatin1String("mute8h")) mine.insert(QStringLiteral("muted"), now + 28800000);
    else if (c == QLatin1String("mute1w")) mine.insert(QStringLiteral("muted"), now + 604800000);
    else if (c == QLatin1String("muteAlways")) mine.insert(QStringLiteral("muted"), -1);
    else if (c == QLatin1String("pin")) mine.insert(QStringLiteral("pinned"), !chat.pinned);
    else if (c == QLatin1String("unread")) mine.insert(QStringLiteral("marked"), true);
    if (!mine.isEmpty()) {
        co_await say(context, store->setMine(chat.id, mine));
    } else if (c == QLatin1String("read")) {
        co_await say(context, store->markRead(chat));
    } else if (c.startsWith(QLatin1String("move:")) || c.startsWith(QLatin1String("out:"))) {
        const bool on = c.startsWith(QLatin1String("move:"));
        // Cuts at the first colon only, so an id with colons stays whole: "out:a:b" gives "a:b".
        const QString list = c.mid(c.indexOf(QLatin1Char(':')) + 1);
        co_await say(context, store->moveTo(list, chat.id, on));
    } else if (c == QLatin1String("newFolder")) {
        // Only this branch needs the page object; the other choices still go through when it is
        // gone.
        if (self) self->editFolder(QString(), context, {chat.id});
    } else if (c == QLatin1String("exit")) {
        co_await exitGroup(context, store, chat.id, name);
    }
}

// The task is not awaited; the coroutine carries on by itself after this returns.
void ChatsScreenState::mainMenu(QQuickItem *context) { runMainMenu(QPointer<QQuickItem>(context)); }

QCoro::Task<void> ChatsScreenState::runMainMenu(QPointer<QQuickItem> context) {
    QPointer<ChatsScreenState> self(this);
    QPointer<QuelStore> store = store_;
    if (!store) co_return;
    const QColor ink = QColor::fromRgba(0xFF008069);
    QList<GlassItem> items;
    // The same condition as pinBanner(), so the entry and the banner appear together.
    if (store->ring && store->ring->needsPin())
        items << GlassItem{QStringLiteral("pin"), QStringLiteral("Enter backup PIN"), QStringLiteral("🔑"), ink};
    items << GlassItem{QStringLiteral("stars"), QStringLiteral("Starred messages"), QStringLiteral("★"), QColor::fromRgba(0xFFB45309)};
    items << GlassItem{QStringLiteral("blocked"), QStringLiteral("Blocked contacts"), QStringLiteral("⊘"), QColor::fromRgba(0xFF3B4A54)};
    items << GlassItem{QStringLiteral("out"),
                       QStringLiteral("Sign out (") + capital(store->displayName) + QStringLiteral(")"),
                       QStringLiteral("⇥"), kDanger};
    const std::optional<QString> choice = co_await glassMenu(context, items);
    if (!choice || !self || !context) co_return;
    if (*choice == QLatin1String("pin")) {
        co_await askBackupPin(context, store);
    } else if (*choice == QLatin1String("stars")) {
        if (self->navigator_)
            self->navigator_->pushNear(context, QUrl(QStringLiteral("qrc:/quel/qml/StarredScreen.qml")),
                                       {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store.data())},
                                        {QStringLiteral("navigator"), QVariant::fromValue<QObject *>(self->navigator_.data())}});
    } else if (*choice == QLatin1String("blocked")) {
        emit self->blockedWanted();
    } else if (*choice == QLatin1String("out")) {
        co_await self->signOut(context);
    }
}

QCoro::Task<void> ChatsScreenState::signOut(QPointer<QQuickItem> context) {
    QPointer<ChatsScreenState> self(this);
    const bool yes = co_await confirmIt(context, QString::fromUtf8(kSignOutTitle), QString::fromUtf8(kSignOutBody),
                                        QStringLiteral("Sign out"));
    if (!yes || !self || !context || !self->store_) co_return;
    // Pages lying over the first one are closed before logging out, so none of them stays up for
    // an account that is signed out.
    if (self->navigator_) self->navigator_->popToFirst();
    co_await self->store_->logout();
}

void ChatsScreenState::refresh() { runRefresh(); }

void ChatsScreenState::reload() {
    if (store_) store_->loadList();
}

QCoro::Task<void> ChatsScreenState::runRefresh() {
    QPointer<ChatsScreenState> self(this);
    if (!store_) co_return;
    refreshing_ = true;
    emit refreshingChanged();
    const SharedTask<void> load = store_->loadList();
    co_await load;
    // The page may have been destroyed during the load, and the members below must not be touched
    // then.
    if (!self) co_return;
    refreshing_ = false;
    emit refreshingChanged();
}

void ChatsScreenState::newChat(QQuickItem *context) {
    if (!navigator_) return;
    navigator_->pushNear(context, kNewChatPage,
                         {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store_)},
                          {QStringLiteral("navigator"), QVariant::fromValue<QObject *>(navigator_)}});
}

// An empty folder id asks for a new folder, as the add chip and the row menu do. The row menu also
// passes its chat's id as the preset.
void ChatsScreenState::editFolder(const QString &folderId, QQuickItem *context, const QStringList &preset) {
    if (!navigator_) return;
    navigator_->pushNear(context, kFolderPage,
                         {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store_)},
                          {QStringLiteral("folderId"), folderId},
                          {QStringLiteral("preset"), preset}});
}

void ChatsScreenState::askPin(QQuickItem *context) { askBackupPin(QPointer<QQuickItem>(context), store_); }

void ChatsScreenState::unblock(const QString &userId, QQuickItem *context) {
    if (!store_) return;
    // Passing false to block() lifts the block.
    say(QPointer<QQuickItem>(context), store_->block(userId, false), QStringLiteral("Unblocked."));
}

void ChatsScreenState::takeOverDeskChat(QQuickItem *context) {
    QPointer<ChatsScreenState> self(this);
    QPointer<QQuickItem> page(context);
    // After the current frame: the chat may have been closed or the window widened meanwhile.
    QMetaObject::invokeMethod(
        this,
        [self, page] {
            // Everything is tested when the queued call runs, not when it was queued.
            if (!self || !page || !page->window() || !self->navigator_) return;
            Navigator *nav = self->navigator_;
            // Copied before the desk chat is closed, because the new page is built from these
            // values.
            const QVariantMap screen = nav->deskChat();
            if (screen.isEmpty() || nav->deskMode()) return;
            nav->closeDeskChat();
            QVariantMap props = screen;
            props.remove(QStringLiteral("key"));
            nav->pushNear(page, Navigator::kChatPage, props);
        },
        Qt::QueuedConnection);
}

// The parameters are taken by value because they must last until the question is answered, after
// the caller may have returned.
QCoro::Task<void> exitGroup(QPointer<QQuickItem> context, QPointer<QuelStore> store, QString chatId, QString name) {
    const bool yes = co_await confirmIt(context, QStringLiteral("Exit “") + name + QStringLiteral("”?"),
                                        QStringLiteral("You will not get its messages any more. Its admins are told."),
                                        QStringLiteral("Exit group"));
    if (!yes || !context || !store) co_return;
    co_await say(context, store->exitGroup(chatId));
}

} // namespace quel
