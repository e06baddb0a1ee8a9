#pragma once
// Desktop notifications through the freedesktop notification service on the
// session bus (org.freedesktop.Notifications).
//
// The service picks its own ids. The app's id for a notification maps to the
// service's id of the notification shown for it: a show passes that id as
// replaces_id, a cancel closes it, and NotificationClosed forgets it. Requests for
// one app id go one at a time, so a show that follows another before its answer
// still replaces it rather than adding a second notification.
#include "facilities/notifications.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

namespace quel {

class DBusNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    // The session bus unless another connection is given (tests use a private bus).
    explicit DBusNotifications(std::optional<QDBusConnection> bus = std::nullopt, QObject *parent = nullptr);
    ~DBusNotifications() override;

    QCoro::Task<bool> init(QString appName) override;
    void show(int id, const QString &title, const QString &body, const QString &payload) override;
    void cancel(int id) override;

    bool started() const { return started_; }
    // Whether the service shows a notification under `id`, as far as it told us.
    bool isShown(int id) const { return shown_.contains(id) && shown_.value(id).server != 0; }
    // What the service said it can do (its GetCapabilities answer).
    QStringList capabilities() const { return capabilities_; }
    // Where the one line about a missing service goes; standard error by default.
    std::function<void(const QString &line)> say;
    // How long a call on the bus may take.
    std::chrono::milliseconds callLimit{10000};

    // Markup of the notification body format: "<", ">" and "&" written as entities.
    static QString escapeBody(const QString &text);

private slots:
    void actionInvoked(uint serverId, const QString &action);
    void activationToken(uint serverId, const QString &token);
    void notificationClosed(uint serverId, uint reason);

private:
    struct Request {
        QString title;
        QString body;
        QString payload;
    };
    struct Slot {
        uint server = 0;               // the service's id of what is shown, 0 for none
        QString payload;               // of what is shown
        bool busy = false;             // a Notify is on its way
        std::optional<Request> next;   // the latest show asked for meanwhile
        bool closeAfter = false;       // a cancel asked for meanwhile
    };

    void send(int id, const Request &r);
    void notified(int id, const Request &r, QDBusPendingCallWatcher *w);
    void close(uint serverId);
    void forget(int id);

    QDBusConnection bus_;
    QString appName_;
    bool started_ = false;
    bool markup_ = false;
    QStringList capabilities_;
    QHash<int, Slot> shown_;
    QHash<uint, int> byServer_;
    // Tokens the service sent just before a tap's ActionInvoked, by its id.
    QHash<uint, QString> tokens_;
};

} // namespace quel
