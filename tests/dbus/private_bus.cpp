/*
 * Runs a dbus-daemon as a child process for as long as the object lives and hands out connections
 * to it. The constructor blocks until the daemon prints its address, and an empty address is the
 * sign of failure, so ok() has to be checked before connect().
 */
#include "private_bus.h"

#include <QDeadlineTimer>

namespace quel::test {

PrivateBus::PrivateBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=" QUEL_DBUS_CONFIG), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start();
    if (!daemon_.waitForStarted(10000)) return;
    QByteArray line;
    // One deadline covers the whole loop, so output arriving in pieces does not restart the 20
    // seconds.
    const QDeadlineTimer deadline(20000);
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (!daemon_.waitForReadyRead(int(deadline.remainingTime()))) break;
        line += daemon_.readAllStandardOutput();
    }
    if (line.contains('\n')) address_ = QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
}

PrivateBus::~PrivateBus() {
    // Qt keeps a named connection open until it is disconnected by name, so this is done while the
    // daemon still runs.
    for (const QString &name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(5000)) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
}

QDBusConnection PrivateBus::connect(const QString &name) {
    // Names are per process: one test's bus must not hand out another's connection.
    const QString unique = name + QLatin1Char('@') + address_;
    names_ << unique;
    return QDBusConnection::connectToBus(address_, unique);
}

} // namespace quel::test
