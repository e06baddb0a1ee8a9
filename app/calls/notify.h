#pragma once
// The notification front: a desktop notification for each new message another
// user sends to one of my chats and for each incoming call; a tap on a message's
// notification opens its chat; opening a chat's or a site's page clears theirs.
//
// Notifications are keyed by a 31-bit id: one per chat (idOf(chat id)), so the
// later message replaces the earlier, and one fixed id for the call notice.
#include "core/msg.h"
#include "facilities/notifications.h"
#include "facilities/secure_store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;
class Navigator;
struct Site;

// The id of the incoming-call notice.
constexpr int kCallNoticeId = 0x7FFFFFF0;

class Notifier : public QObject {
    Q_OBJECT
public:
    // One per run. The facilities come from the engine when not given.
    Notifier(QuelStore *store, Navigator *navigator, Notifications *notifications = nullptr,
             SecureStore *secure = nullptr, QObject *parent = nullptr);
    ~Notifier() override;

    // Makes this notifier the tap opener, sets the desktop notifications up (a
    // failure there is swallowed) and then installs the store's new-message hook.
    QCoro::Task<void> init();
    // The new-message hook: starts the notification, if one is due, and returns.
    void onMessage(const Msg &msg) noexcept;

    // The notification id of a text: a decimal (or "0x" hexadecimal) integer that
    // fits in 64 bits gives its low 31 bits, any other text a hash of it; the
    // call notice's id is never given (the id below it is, in its place).
    static int idOf(const QString &text);
    // The body of a message's notification.
    static QString bodyOf(const Msg &msg);

    // A tapped notification's payload, a chat id: opens that chat once the store is
    // ready and brings the window to the front, with the desktop's activation token
    // when the tap brought one.
    QCoro::Task<void> tapped(QString payload, QString token = {});

    // Whether the app is in front; tests set it.
    std::function<bool()> foreground;
    // The wait between two looks at the store's phase while a tap waits for it.
    std::chrono::milliseconds readyStep{500};

private:
    QCoro::Task<void> open(QString payload);
    void storeChanged();

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
};

// Shows the notification `id` (after the once-only set-up); never fails.
QCoro::Task<void> showOnComputer(int id, QString title, QString body, QString payload);
// The incoming-call notice: the caller's name and the kind of call. Returns at once.
void showComputerCallNotice(const QString &name, bool video);
// Closes the call notice: the call was answered, declined, missed or ended.
void closeComputerCallNotice();
// Removes a chat's notification and its "nh:" entry. Never fails; nobody waits.
QCoro::Task<void> clearChatPush(QString chatId);
// Removes a site's notifications (by its id and slug, and those listed in its "sn:"
// entries) and those entries. Never fails; nobody waits.
QCoro::Task<void> clearSitePush(Site site);

} // namespace quel
