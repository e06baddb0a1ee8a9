#pragma once
// The notification front: turns new messages from others into desktop
// notifications, one per chat, and clears them when a chat is opened.
#include "core/msg.h"
#include "facilities/notifications.h"
#include "facilities/secure_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;
class Navigator;

// What the notification front needs to know of a chat of the loaded chat list.
struct ChatFacts {
    QString title;
    bool muted = false;
};

// The notification for a message, or none when none is due: the chat is not in the
// loaded list, it is muted, or it is open in front.
std::optional<Notification> notificationFor(const Msg &msg, const std::optional<ChatFacts> &chat, bool openInFront);
QString notificationTitle(const QString &chatTitle);
QString notificationText(const Msg &msg);
// One id per chat, so a newer message replaces the older notification.
QString notificationId(const QString &chatId);

class Notifier : public QObject {
    Q_OBJECT
public:
    // The facilities come from the engine when not given.
    Notifier(QuelStore *store, Navigator *navigator, Notifications *notifications = nullptr,
             SecureStore *secure = nullptr, QObject *parent = nullptr);
    ~Notifier() override;

    // Installs the tap opener, starts desktop notifications (a failure there is
    // swallowed) and then installs the message hook on the store.
    QCoro::Task<void> init();
    // The store's message hook. Changes nothing in the store; never throws.
    void onMessage(const Msg &msg) noexcept;

    // Whether the app is in front; tests set it.
    std::function<bool()> foreground;

signals:
    // A tapped notification asks for this chat.
    void openChat(const QString &chatId);

private:
    std::optional<ChatFacts> chatFacts(const QString &chatId) const;

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    Notifications *notifications_;
    SecureStore *secure_;
};

// Removes the notification shown for a chat and its "nh:" entry. Every failure is
// swallowed.
QCoro::Task<void> clearChatPush(QString chatId);

} // namespace quel
