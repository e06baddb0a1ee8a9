#include "calls/notify.h"

#include "ui/navigator.h"
#include "core/store.h"
#include "engine/engine.h"

#include <QGuiApplication>

namespace quel {
namespace {

Notifications *engineNotifications() {
    Engine *e = Engine::current();
    return e ? e->facilities().get<Notifications>(QStringLiteral("notifications")) : nullptr;
}

SecureStore *engineSecureStore() {
    Engine *e = Engine::current();
    return e ? e->facilities().get<SecureStore>(QStringLiteral("secure_store")) : nullptr;
}

// The facilities clearChatPush reaches; set by the notifier that was made last.
Notifications *g_notifications = nullptr;
SecureStore *g_secure = nullptr;

// Chats carry a title and a muted flag once the chat list has them.
template <class C>
ChatFacts factsOf(const C &chat) {
    ChatFacts f;
    if constexpr (requires { chat.title; }) f.title = chat.title;
    if constexpr (requires { chat.muted; }) f.muted = bool(chat.muted);
    return f;
}

} // namespace

QString notificationTitle(const QString &chatTitle) {
    if (chatTitle.isEmpty()) return QStringLiteral("Quelmo");
    // The first letter, not the first UTF-16 unit: a title may begin outside the BMP.
    const int n = chatTitle.at(0).isHighSurrogate() && chatTitle.size() > 1 ? 2 : 1;
    return chatTitle.left(n).toUpper() + chatTitle.mid(n);
}

QString notificationText(const Msg &msg) {
    const QString text = msg.text();
    if (!text.isEmpty()) return text;
    if (msg.kind == QLatin1String("photo")) return QStringLiteral("\U0001F4F7 Photo");
    if (msg.kind == QLatin1String("voice")) return QStringLiteral("\U0001F3A4 Voice message");
    if (msg.kind == QLatin1String("video")) return QStringLiteral("\U0001F3AC Video");
    return QStringLiteral("New message");
}

QString notificationId(const QString &chatId) {
    return QStringLiteral("chat:") + chatId;
}

std::optional<Notification> notificationFor(const Msg &msg, const std::optional<ChatFacts> &chat, bool openInFront) {
    if (!chat || chat->muted || openInFront) return std::nullopt;
    return Notification{notificationId(msg.chat), notificationTitle(chat->title), notificationText(msg), msg.chat};
}

Notifier::Notifier(QuelStore *store, Navigator *navigator, Notifications *notifications, SecureStore *secure,
                   QObject *parent)
    : QObject(parent), store_(store), navigator_(navigator),
      notifications_(notifications ? notifications : engineNotifications()),
      secure_(secure ? secure : engineSecureStore()) {
    foreground = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    g_notifications = notifications_;
    g_secure = secure_;
}

Notifier::~Notifier() {
    if (g_notifications == notifications_) g_notifications = nullptr;
    if (g_secure == secure_) g_secure = nullptr;
}

QCoro::Task<void> Notifier::init() {
    QPointer<Notifier> self(this);
    if (notifications_) {
        notifications_->onTap = [self](const QString &payload) {
            if (self && !payload.isEmpty()) emit self->openChat(payload);
        };
        try {
            notifications_->init(QStringLiteral("Quelmo"));
        } catch (...) {
            // Without desktop notifications the app still runs.
        }
    }
    if (self && self->store_) {
        self->store_->messageHook = [self](const Msg &msg) {
            if (self) self->onMessage(msg);
        };
    }
    co_return;
}

std::optional<ChatFacts> Notifier::chatFacts(const QString &chatId) const {
    if (!store_) return std::nullopt;
    for (const auto &chat : store_->chats)
        if (chat.id == chatId) return factsOf(chat);
    return std::nullopt;
}

void Notifier::onMessage(const Msg &msg) noexcept {
    try {
        if (!store_) return;
        const bool open = store_->view && store_->view->chat == msg.chat;
        const bool front = open && foreground && foreground();
        const auto n = notificationFor(msg, chatFacts(msg.chat), front);
        if (n && notifications_) notifications_->show(*n);
    } catch (...) {
        // Never towards the store.
    }
}

QCoro::Task<void> clearChatPush(QString chatId) {
    try {
        Notifications *n = g_notifications ? g_notifications : engineNotifications();
        SecureStore *s = g_secure ? g_secure : engineSecureStore();
        if (n) n->cancel(notificationId(chatId));
        if (s) s->remove(QStringLiteral("nh:") + chatId);
    } catch (...) {
    }
    co_return;
}

} // namespace quel
