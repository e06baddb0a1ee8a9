#pragma once
// Desktop notifications as the app sees them: notifications keyed by a 31-bit id
// of the app's own choosing. Showing under an id that is shown replaces that
// notification; cancelling an id removes it. A tap hands back the notification's
// payload.
#include <QString>
#include <functional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace quel {

// The facility was not started, or the desktop refused the request.
class NotificationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Notifications {
public:
    virtual ~Notifications() = default;
    // Starts the facility once. False when the desktop offers no notification
    // service; every later show and cancel then fails.
    virtual QCoro::Task<bool> init(QString appName) = 0;
    // Shows `title` and `body` as plain text under `id`; an empty payload makes a
    // notification that a tap does nothing with. Returns at once, the desktop is
    // told in the background. Throws NotificationError when not started.
    virtual void show(int id, const QString &title, const QString &body, const QString &payload) = 0;
    // Removes the notification shown under `id`, if any. Throws NotificationError
    // when not started.
    virtual void cancel(int id) = 0;
    // Set by the app; runs on the UI thread with the tapped notification's payload,
    // the action chosen ("default" for the notification itself) and the activation
    // token the desktop gave with the tap ("" when it gave none).
    std::function<void(const QString &payload, const QString &action, const QString &token)> onTap;
};

} // namespace quel
