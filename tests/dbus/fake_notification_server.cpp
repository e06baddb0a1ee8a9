/*
 * Plays the desktop's notification service inside the test process. Client calls arrive over D-Bus
 * at the scriptable slots, which log them in calls and keep shown in step, while invoke() and
 * dismiss() send the signals a user's actions would cause. Ids come from one counter shared by
 * client notifications and those of other programs. The slots run from the event loop of the
 * thread that owns the object, so a test has to let that loop spin before it looks at the results.
 */
#include "fake_notification_server.h"

#include <QDBusError>

namespace quel::test {
namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

FakeNotificationServer::FakeNotificationServer(QDBusConnection bus, QStringList caps)
    : capabilities(std::move(caps)), bus_(bus) {
    // The object is exported before the name is claimed, so a client that sees the name finds the
    // object behind it. If the export fails the name is not requested, and registered() reports
    // false in either case.
    registered_ = bus_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots |
                                                       QDBusConnection::ExportScriptableSignals) &&
                  bus_.registerService(kService);
}

FakeNotificationServer::~FakeNotificationServer() {
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
}

QList<FakeNotificationServer::Call> FakeNotificationServer::notifies() const {
    QList<Call> out;
    for (const Call &c : calls)
        if (c.method == QLatin1String("Notify")) out << c;
    return out;
}

QList<FakeNotificationServer::Call> FakeNotificationServer::closes() const {
    QList<Call> out;
    for (const Call &c : calls)
        if (c.method == QLatin1String("CloseNotification")) out << c;
    return out;
}

QStringList FakeNotificationServer::GetCapabilities() {
    ++capabilityAsks;
    return capabilities;
}

uint FakeNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                    const QString &summary, const QString &body, const QStringList &actions,
                                    const QVariantMap &hints, int expireTimeout) {
    // The last field, the id, starts at 0, so a refused call stays in the log with id 0.
    Call c{QStringLiteral("Notify"), appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout, 0};
    if (refuse) {
        calls << c;
        // Once an error reply has been sent QtDBus ignores the slot's return value, so the 0 below
        // does not reach the caller.
        sendErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"));
        return 0;
    }
    // As the freedesktop protocol has it: a replaces id that is shown keeps its id,
    // any other gets a new one.
    c.id = replacesId && shown.contains(replacesId) ? replacesId : next_++;
    // With a fresh server the first call gets id 1. A call replacing 1 while it is shown gets 1
    // again, and one replacing an unknown 7 gets 2.
    calls << c;
    shown.insert(c.id, c);
    // Runs before the slot returns, so the caller has not had its answer yet.
    if (onNotify) onNotify(c);
    return c.id;
}

// The request is logged even when the id is not on screen, but the closed signal goes out only if
// something was removed. Reason 3 is the protocol's code for a close by this call, 2 in dismiss()
// for one by the user.
void FakeNotificationServer::CloseNotification(uint id) {
    Call c;
    c.method = QStringLiteral("CloseNotification");
    c.id = id;
    calls << c;
    if (shown.remove(id)) emit NotificationClosed(id, 3);
}

QString FakeNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion) {
    vendor = QStringLiteral("Quelmo tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake notifications");
}

// Neither looks the id up nor takes it off the screen, so a test can tap the same notification
// twice or tap one already gone.
void FakeNotificationServer::invoke(uint id, const QString &action, const QString &token) {
    if (!token.isEmpty()) emit ActivationToken(id, token);
    emit ActionInvoked(id, action);
}

void FakeNotificationServer::dismiss(uint id) {
    if (shown.remove(id)) emit NotificationClosed(id, 2);
}

// Not added to calls, so notifies() keeps to what arrived through Notify.
uint FakeNotificationServer::showForOther(const QString &summary) {
    Call c;
    c.method = QStringLiteral("Notify");
    c.appName = QStringLiteral("another program");
    c.summary = summary;
    c.id = next_++;
    shown.insert(c.id, c);
    return c.id;
}

} // namespace quel::test
