#pragma once
// A bus daemon of the test's own, started with tests/dbus/session.conf; never the
// machine's session bus, where a real notification daemon may answer.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace quel::test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool ok() const { return !address_.isEmpty(); }
    QString address() const { return address_; }
    // A new connection to the bus (each is a peer of its own).
    QDBusConnection connect(const QString &name);

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

} // namespace quel::test
