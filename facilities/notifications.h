#pragma once
// Desktop notifications as the app sees them. The desktop implementation arrives
// with the notification subsystem; until then the host registers none and the app
// simply shows nothing.
#include <QString>
#include <functional>

namespace quel {

struct Notification {
    QString id;      // one per chat, so a newer message replaces the older one
    QString title;
    QString text;
    QString payload; // handed back on a tap
};

class Notifications {
public:
    virtual ~Notifications() = default;
    // False when the desktop offers no notifications.
    virtual bool init(const QString &appName) = 0;
    virtual void show(const Notification &n) = 0;
    virtual void cancel(const QString &id) = 0;
    // Set by the app; runs with the payload of a tapped notification.
    std::function<void(const QString &payload)> onTap;
};

} // namespace quel
