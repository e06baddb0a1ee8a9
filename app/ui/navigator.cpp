/*
 * Opens, closes and moves pages by calling functions of the QML page stack by name, and decides
 * where a chat is shown. In the narrow layout a chat is a page pushed on a stack; in the desk
 * layout it is a map of properties in `deskChat_`, announced by deskChatChanged. Switching to the
 * desk layout, or a change of depth while in it, queues a check that moves a chat page from the
 * stack into the pane. Calls that need the root do nothing, or return null, false or 0, until
 * setRoot() has given one.
 */
#include "ui/navigator.h"

#include "core/store.h"
#include "ui/blocks.h"
#include "ui/ui_helpers.h"

#include <QJSValue>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTimer>

namespace quel {

void Navigator::setRoot(QQuickItem *root) {
    if (root_ == root) return;
    // The old root must stop reporting its depth as ours.
    if (root_) disconnect(root_, nullptr, this, nullptr);
    root_ = root;
    if (root_) {
        // The signal is looked up at run time because QQuickItem itself doesn't declare it; a root
        // without it is accepted, but its depth changes aren't passed on.
        const int signal = root_->metaObject()->indexOfSignal("depthChanged()");
        if (signal >= 0)
            connect(root_, root_->metaObject()->method(signal), this,
                    metaObject()->method(metaObject()->indexOfSignal("depthChanged()")));
    }
    // A page that closes in the desk layout may uncover a chat page of the narrow one.
    if (!watchingDepth_) {
        // This connection is to our own signal and outlives a change of root, so it is made once;
        // otherwise the handler would run once more for each root set.
        watchingDepth_ = true;
        connect(this, &Navigator::depthChanged, this, [this] {
            if (deskMode_) queueTakeBack();
        });
    }
    emit rootChanged();
    emit depthChanged();
}

int Navigator::depth() const {
    return root_ ? QQmlProperty::read(root_, QStringLiteral("depth")).toInt() : 0;
}

// Arguments and result travel as QVariant, the type QML functions take. The result is null when
// the call fails or returns no item.
QQuickItem *Navigator::push(const QUrl &page, const QVariantMap &properties) {
    if (!root_) return nullptr;
    QVariant result;
    QMetaObject::invokeMethod(root_, "pushPage", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, page),
                              Q_ARG(QVariant, properties));
    return qvariant_cast<QQuickItem *>(result);
}

void Navigator::bringToFront(const QString &activationToken) {
    QQuickWindow *w = root_ ? root_->window() : nullptr;
    if (!w || !w->isVisible()) return;
    // Clears the minimized bit alone, so a maximized window comes back maximized.
    if (w->windowStates() & Qt::WindowMinimized) w->setWindowStates(w->windowStates() & ~Qt::WindowMinimized);
    w->raise();
    // Qt's Wayland window reads the token from the environment when it asks for
    // the focus; it is the leave of this one tap only, so it goes again after.
    const bool token = !activationToken.isEmpty();
    if (token) qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    w->requestActivate();
    if (token) qunsetenv("XDG_ACTIVATION_TOKEN");
}

void Navigator::popToFirst() {
    if (!root_) return;
    QMetaObject::invokeMethod(root_, "popToFirst");
    // Dialogs and menus live over the window's pages, not on the stack. A dialog
    // is known by the answer object its caller waits on; once it is gone, that
    // caller hears "dismissed".
    QQuickWindow *window = root_->window();
    if (!window) return;
    // deleteLater() leaves the child list unchanged while the loop walks it; deleting at once
    // would alter it.
    for (QObject *child : window->contentItem()->children())
        if (qobject_cast<DialogAnswer *>(child->property("answer").value<QObject *>())) child->deleteLater();
}

void Navigator::setStore(QuelStore *store) { store_ = store; }

void Navigator::setDeskMode(bool on) {
    if (deskMode_ == on) return;
    deskMode_ = on;
    emit deskModeChanged();
    if (on) queueTakeBack();
}

// Several triggers in a row lead to one check, run from the event loop after the current call has
// finished. The flag is cleared before the check, so the check may queue another.
void Navigator::queueTakeBack() {
    if (takeBackQueued_) return;
    takeBackQueued_ = true;
    QMetaObject::invokeMethod(this, [this] {
        takeBackQueued_ = false;
        takeBackChatPage();
    }, Qt::QueuedConnection);
}

// Moves an open chat page from the root stack into the desk pane. Depth 2 means the home page with
// one page over it; deeper stacks are left until closing pages brings them back to that.
void Navigator::takeBackChatPage() {
    // Only while the home page is shown and the chat page lies right over it.
    if (!deskMode_ || !root_ || !openChatsTab || depth() != 2) return;
    auto *stack = root_->findChild<QQuickItem *>(QStringLiteral("rootStack"));
    auto *top = stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    if (!top || top->objectName() != QLatin1String("chatScreen")) return;
    if (stack->property("busy").toBool()) {
        // The page is still moving in: look again once it stands.
        QPointer<Navigator> self(this);
        // Repeats every 100 ms while the stack is busy, and stops if the navigator is gone or the
        // desk layout has ended.
        QTimer::singleShot(100, this, [self] {
            if (self && self->deskMode_) self->queueTakeBack();
        });
        return;
    }
    // The page's properties are copied before the pop, which may destroy the page.
    QVariantMap screen;
    for (const char *name : {"chatId", "title", "peer", "isGroup", "photo"})
        screen.insert(QString::fromLatin1(name), top->property(name));
    if (screen.value(QStringLiteral("chatId")).toString().isEmpty()) return;
    if (store_) screen.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data()));
    screen.insert(QStringLiteral("navigator"), QVariant::fromValue<QObject *>(this));
    // Calls the stack directly instead of our own popToFirst(), which would also close open
    // dialogs.
    QMetaObject::invokeMethod(root_, "popToFirst");
    openChatsTab();
    setDeskChat(screen);
}

// Puts a chat in the pane, or clears it when `screen` is empty. A map without a key gets a fresh
// one, so opening the same chat again still gives a different map. Clearing an empty pane sends no
// signal.
void Navigator::setDeskChat(const QVariantMap &screen) {
    QVariantMap next = screen;
    if (!next.isEmpty() && !next.contains(QStringLiteral("key"))) next.insert(QStringLiteral("key"), ++keys_);
    if (next.isEmpty() && deskChat_.isEmpty()) return;
    deskChat_ = next;
    emit deskChatChanged();
}

QVariantMap Navigator::chatScreenFor(const QString &chatId) const {
    // All the fields are set up front, so an unknown chat or an absent store still gives a
    // complete map with an empty title.
    QVariantMap screen{{QStringLiteral("chatId"), chatId},
                       {QStringLiteral("title"), QString()},
                       {QStringLiteral("peer"), QString()},
                       {QStringLiteral("isGroup"), false},
                       {QStringLiteral("photo"), QString()}};
    const Chat *chat = store_ ? store_->chatOf(chatId) : nullptr;
    if (!chat) return screen;
    const bool group = chat->kind == QLatin1String("group");
    QString title = capital(chat->title);
    if (title.isEmpty()) title = group ? QStringLiteral("Group") : QStringLiteral("Account removed");
    screen.insert(QStringLiteral("title"), title);
    // Only a real person may be called: never the chat id.
    screen.insert(QStringLiteral("peer"), chat->other.value_or(QString()));
    screen.insert(QStringLiteral("isGroup"), group);
    screen.insert(QStringLiteral("photo"), chat->photo.value_or(QString()));
    return screen;
}

void Navigator::showChat(const QString &chatId) { showChatPage(chatScreenFor(chatId)); }

// Walks up from `context`, itself included, to the pane's stack. A null context or one outside the
// pane gives the root, which may be null.
QQuickItem *Navigator::nearestStack(QQuickItem *context) const {
    for (QQuickItem *item = context; item; item = item->parentItem())
        if (item->objectName() == QLatin1String("deskPaneStack")) return item;
    return root_;
}

QQuickItem *Navigator::pushNear(QQuickItem *context, const QUrl &page, const QVariantMap &properties) {
    QQuickItem *stack = nearestStack(context);
    if (!stack) return nullptr;
    if (stack == root_) return push(page, properties);
    QVariant result;
    QMetaObject::invokeMethod(stack, "pushPage", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, page),
                              Q_ARG(QVariant, properties));
    return qvariant_cast<QQuickItem *>(result);
}

namespace {
// Tells whether opening the chat has something to run or jump to: a callable `onOpen`, an `onOpen`
// that holds an object, or a jumpTarget that isn't empty.
bool hasOpenStep(const QVariantMap &screen) {
    const QVariant onOpen = screen.value(QStringLiteral("onOpen"));
    const bool action = onOpen.isValid() && (onOpen.value<QJSValue>().isCallable() || onOpen.canConvert<QObject *>());
    return action || !screen.value(QStringLiteral("jumpTarget")).toString().isEmpty();
}
} // namespace

// Shows a chat where the layout wants it. In the narrow layout it replaces the top page or is
// pushed on the stack nearest to `context`; in the desk layout it goes to the pane, and `replace`
// has no effect.
void Navigator::showChatPage(const QVariantMap &given, QQuickItem *context, bool replace) {
    QVariantMap screen = given;
    // A key left from an earlier opening is dropped so that setDeskChat() assigns a new one.
    screen.remove(QStringLiteral("key"));
    if (store_) screen.insert(QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data()));
    screen.insert(QStringLiteral("navigator"), QVariant::fromValue<QObject *>(this));
    QQuickItem *stack = nearestStack(context);
    if (!stack) return;
    const bool inPane = stack != root_;
    if (!deskMode_) {
        if (replace) {
            QMetaObject::invokeMethod(stack, "replacePage", Q_ARG(QVariant, kChatPage), Q_ARG(QVariant, screen));
        } else if (inPane) {
            pushNear(context, kChatPage, screen);
        } else {
            push(kChatPage, screen);
        }
        return;
    }
    // Desk layout: close what lies over the chat list (or over the pane's chat),
    // show the Chats tab, then put the chat into the pane.
    if (inPane)
        QMetaObject::invokeMethod(stack, "popToFirst");
    else
        popToFirst();
    if (openChatsTab) openChatsTab();
    const QString id = screen.value(QStringLiteral("chatId")).toString();
    if (deskChat_.isEmpty() || deskChat_.value(QStringLiteral("chatId")).toString() != id) {
        setDeskChat(screen);
        return;
    }
    // The same chat: it stays as it is unless it must open again to run its step.
    if (!hasOpenStep(screen)) return;
    // The pane is emptied now and filled on a later turn of the event loop, so listeners see the
    // chat go before it returns. Setting the map directly would skip that empty state. The lambda
    // keeps its own copy of `screen`.
    setDeskChat({});
    QPointer<Navigator> self(this);
    QTimer::singleShot(0, this, [self, screen] {
        if (self) self->setDeskChat(screen);
    });
}

// Opens the site page on the stack nearest to `context`, so a site opened from the desk pane stays
// in the pane. Returns null when there is no stack.
QQuickItem *Navigator::showSite(const QString &siteId, QQuickItem *context) {
    return pushNear(context, kSitePage,
                    {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data())},
                     {QStringLiteral("navigator"), QVariant::fromValue<QObject *>(this)},
                     {QStringLiteral("siteId"), siteId}});
}

void Navigator::closePage(QQuickItem *page) {
    if (!root_ || !page) return;
    QMetaObject::invokeMethod(root_, "closePage", Q_ARG(QVariant, QVariant::fromValue<QObject *>(page)));
}

// Passes on the root's answer; a failed call leaves `result` empty, which reads as false.
bool Navigator::back() {
    if (!root_) return false;
    QVariant result;
    QMetaObject::invokeMethod(root_, "back", Q_RETURN_ARG(QVariant, result));
    return result.toBool();
}

} // namespace quel
