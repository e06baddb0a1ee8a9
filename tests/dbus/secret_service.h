#pragma once
// A real Secret Service for one test program: gnome-keyring-daemon (secrets only) on
// a private bus of its own, with a login keyring made for the run and unlocked with a
// known password. start() points this process's session bus at that bus, so that the
// desktop keyring code under test (QtKeychain over libsecret) reaches this daemon and
// nothing of the machine's. libsecret keeps its bus connection for the whole process:
// one daemon serves every test of a program.
#include "private_bus.h"

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace quel::test {

class SecretService {
public:
    SecretService();
    ~SecretService();
    SecretService(const SecretService &) = delete;
    SecretService &operator=(const SecretService &) = delete;

    // Starts bus and daemon and waits until the unlocked default keyring answers;
    // on failure `why` says what went wrong.
    bool start(QString *why);
    QString address() const { return bus_ ? bus_->address() : QString(); }

    // Through the Secret Service's own Lock call.
    bool lock();
    // With the password the keyring was made with.
    bool unlock();
    bool locked();
    // The daemon stops answering (SIGSTOP) and goes on (SIGCONT).
    void freeze();
    void thaw();
    // How many items of the program's service name stand under `entry` (QtKeychain's
    // "user" attribute), locked or not.
    int items(const QString &entry);

private:
    QString collection();

    QTemporaryDir home_;
    std::unique_ptr<PrivateBus> bus_;
    QProcess daemon_;
    std::unique_ptr<QDBusConnection> conn_;
    bool frozen_ = false;
};

} // namespace quel::test
