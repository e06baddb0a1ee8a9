#pragma once
// A small notification service for tests: it owns org.freedesktop.Notifications
// on a private bus, keeps what is "on screen", records every call, and can act as
// the user would (tap an action, dismiss a notification).
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>

namespace quel::test {

class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString method; // "Notify" or "CloseNotification"
        QString appName;
        uint replaces = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
        uint id = 0; // the id answered, or the id closed
    };

    explicit FakeNotificationServer(QDBusConnection bus, QStringList capabilities = {QStringLiteral("body"),
                                                                                      QStringLiteral("actions")});
    ~FakeNotificationServer() override;

    bool registered() const { return registered_; }
    QList<Call> calls;       // Notify and CloseNotification, oldest first
    QMap<uint, Call> shown;  // on screen now, by id
    QStringList capabilities;
    bool refuse = false;     // Notify answers with an error
    int capabilityAsks = 0;
    // Runs with every Notify as it arrives (benchmarks take the time here).
    std::function<void(const Call &)> onNotify;

    QList<Call> notifies() const;
    QList<Call> closes() const;
    // The user taps `action` ("default": the notification itself) of `id`; a
    // token, when given, is sent first as the desktop's leave to take the focus.
    void invoke(uint id, const QString &action = QStringLiteral("default"), const QString &token = {});
    // The user dismisses `id`.
    void dismiss(uint id);
    // A notification of another program, shown without this process's client.
    uint showForOther(const QString &summary);

public slots:
    Q_SCRIPTABLE QStringList GetCapabilities();
    Q_SCRIPTABLE uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                             const QString &body, const QStringList &actions, const QVariantMap &hints,
                             int expireTimeout);
    Q_SCRIPTABLE void CloseNotification(uint id);
    Q_SCRIPTABLE QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    Q_SCRIPTABLE void ActionInvoked(uint id, const QString &actionKey);
    Q_SCRIPTABLE void ActivationToken(uint id, const QString &activationToken);
    Q_SCRIPTABLE void NotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    bool registered_ = false;
    uint next_ = 1;
};

} // namespace quel::test
