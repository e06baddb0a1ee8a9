#include "shell/home.h"

#include "core/store.h"
#include "ui/blocks.h"
#include "ui/navigator.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlProperty>
#include <QQuickWindow>

namespace quel {

bool deskWidth(double width) { return width >= 760.0; }

int unreadChats(const QuelStore &store) {
    int n = 0;
    for (const Chat &c : store.chats)
        if (c.unread > 0 || c.marked) ++n;
    return n;
}

HomeState::HomeState(QObject *parent) : QObject(parent) {
    later_.setSingleShot(true);
    later_.setInterval(buildLater);
    connect(&later_, &QTimer::timeout, this, [this] {
        if (built_ == 0xF) return;
        built_ = 0xF;
        emit builtChanged();
    });
    later_.start();
}

HomeState::~HomeState() {
    // The home page goes (sign-out): nothing may switch its tabs or keep a chat open.
    if (navigator_) {
        navigator_->openChatsTab = nullptr;
        navigator_->closeDeskChat();
    }
}

QObject *HomeState::storeObject() const { return store_; }

void HomeState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = s;
    if (store_)
        connect(store_, &QuelStore::changed, this, [this] {
            const int n = chatsBadge();
            if (n != badge_) {
                badge_ = n;
                emit badgeChanged();
            }
        });
    badge_ = chatsBadge();
    emit storeChanged();
    emit badgeChanged();
}

QObject *HomeState::navigatorObject() const { return navigator_; }

void HomeState::setNavigator(QObject *navigator) {
    auto *n = qobject_cast<Navigator *>(navigator);
    if (navigator_ == n) return;
    if (navigator_) navigator_->openChatsTab = nullptr;
    navigator_ = n;
    if (navigator_) {
        QPointer<HomeState> self(this);
        navigator_->openChatsTab = [self] {
            if (self) self->go(0);
        };
        navigator_->setDeskMode(deskMode());
    }
    emit storeChanged();
}

void HomeState::setWidth(double w) {
    if (width_ == w) return;
    const bool was = deskMode();
    width_ = w;
    if (navigator_) navigator_->setDeskMode(deskMode());
    if (was != deskMode()) {
        badge_ = chatsBadge();
        emit badgeChanged();
    }
    emit layoutChanged();
}

void HomeState::setKeyboard(bool shown) {
    if (keyboard_ == shown) return;
    keyboard_ = shown;
    emit barChanged();
}

int HomeState::chatsBadge() const { return store_ && deskMode() ? unreadChats(*store_) : 0; }

void HomeState::go(int index) {
    if (index < 0 || index > 3 || index == tab_) return;
    tab_ = index;
    if (!(built_ & (1 << index))) {
        built_ |= 1 << index;
        emit builtChanged();
    }
    const bool wasShown = barShown();
    barShown_ = true;
    emit tabChanged();
    if (barShown() != wasShown) emit barChanged();
}

void HomeState::scrolled(int direction) {
    if (direction == 0) return;
    const bool show = direction > 0;
    if (show == barShown_) return;
    barShown_ = show;
    emit barChanged();
}

// ---- the desk pane

DeskPaneState::DeskPaneState(QObject *parent) : QObject(parent) { qApp->installEventFilter(this); }

DeskPaneState::~DeskPaneState() {
    if (qApp) qApp->removeEventFilter(this);
}

QObject *DeskPaneState::navigatorObject() const { return navigator_; }
void DeskPaneState::setNavigator(QObject *navigator) {
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit changed();
}
void DeskPaneState::setStack(QQuickItem *stack) {
    stack_ = stack;
    emit changed();
}

namespace {
// A dialog or menu of ours, or any open pop-up, lies over the pages. A tooltip
// is no pop-up the user works in: it does not count.
bool somethingOver(QQuickWindow *window) {
    for (QObject *child : window->contentItem()->children()) {
        if (child->inherits("QQuickToolTip")) continue;
        if (qobject_cast<DialogAnswer *>(child->property("answer").value<QObject *>())) return true;
        if (child->property("opened").toBool()) return true;
    }
    // Pop-ups made inside pages show their items on the window's overlay.
    for (QQuickItem *item : window->contentItem()->childItems())
        if (qstrcmp(item->metaObject()->className(), "QQuickOverlay") == 0)
            for (QQuickItem *popup : item->childItems()) {
                // A pop-up's item is owned by its pop-up.
                if (popup->parent() && popup->parent()->inherits("QQuickToolTip")) continue;
                if (popup->isVisible()) return true;
            }
    return false;
}

// The search of the pane's top page, when it is searching: Escape ends the
// search before it closes anything.
bool leftSearch(QQuickItem *stack) {
    auto *top = QQmlProperty::read(stack, QStringLiteral("currentItem")).value<QQuickItem *>();
    QObject *state = top ? top->property("screenState").value<QObject *>() : nullptr;
    if (!state || !state->property("searching").toBool()) return false;
    return QMetaObject::invokeMethod(state, "leaveSearch");
}
} // namespace

bool DeskPaneState::escape() {
    if (!stack_ || !navigator_ || !stack_->isVisible() || !stack_->window()) return false;
    // Only while the home page is the top page and nothing lies over it.
    if (navigator_->depth() > 1 || somethingOver(stack_->window())) return false;
    if (leftSearch(stack_)) return true;
    if (QQmlProperty::read(stack_, QStringLiteral("depth")).toInt() > 1)
        QMetaObject::invokeMethod(stack_, "popTop");
    else
        navigator_->closeDeskChat();
    return true;
}

bool DeskPaneState::eventFilter(QObject *watched, QEvent *event) {
    // Every window event passes here more than once (window, then item): take the
    // key at the window only.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QQuickWindow *>(watched)) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) return false;
    if (!stack_ || stack_->window() != watched) return false;
    return escape();
}

} // namespace quel
