/*
 * Brings up gnome-keyring-daemon on a private bus with a throwaway home, and drives it through
 * blocking D-Bus calls. start() must succeed before the other calls, because it creates the
 * connection they use. They find the default keyring afresh through collection() each time, and
 * lock() and unlock() confirm their effect by reading the Locked property back. freeze() and
 * thaw() stop and resume the process itself, and the destructor takes that state into account.
 */
#include "secret_service.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QThread>

#include <csignal>
#include <sys/types.h>

namespace quel::test {

// A secret as the Secret Service passes one: (session, parameters, value, content type).
struct KeyringSecret {
    // The order of the fields is the order on the wire, and both stream operators below have to
    // keep it.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &a, const KeyringSecret &s) {
    a.beginStructure();
    a << s.session << s.parameters << s.value << s.contentType;
    a.endStructure();
    return a;
}

const QDBusArgument &operator>>(const QDBusArgument &a, KeyringSecret &s) {
    a.beginStructure();
    a >> s.session >> s.parameters >> s.value >> s.contentType;
    a.endStructure();
    return a;
}

} // namespace quel::test

// Needed before the struct can travel in a QVariant, as unlock() sends it. The constructor's
// qDBusRegisterMetaType call then ties it to the two stream operators.
Q_DECLARE_METATYPE(quel::test::KeyringSecret)

namespace quel::test {

namespace {

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kPath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceIface = QStringLiteral("org.freedesktop.Secret.Service");
const QByteArray kPassword = QByteArrayLiteral("quelmo test keyring");

// An array of object paths arrives as an undecoded QDBusArgument, which qdbus_cast unpacks.
QList<QDBusObjectPath> paths(const QVariant &v) {
    return qdbus_cast<QList<QDBusObjectPath>>(v);
}

} // namespace

SecretService::SecretService() {
    // QtDBus can only marshal custom types that were registered first: the secret is used by
    // unlock(), the string map by items().
    qDBusRegisterMetaType<KeyringSecret>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

SecretService::~SecretService() {
    // Drops only this handle. The named connection is closed by PrivateBus when bus_ goes, which
    // comes last so that the daemon keeps its bus while it shuts down.
    conn_.reset();
    if (daemon_.state() != QProcess::NotRunning) {
        // A process held by SIGSTOP does not handle SIGTERM until it is continued, so without this
        // the wait below would use up its 10 seconds and end in kill().
        if (frozen_) thaw();
        daemon_.terminate();
        if (!daemon_.waitForFinished(10000)) {
            daemon_.kill();
            daemon_.waitForFinished(10000);
        }
    }
    bus_.reset();
}

bool SecretService::start(QString *why) {
    // Stores the reason if the caller passed a place for it and returns false, so each failure can
    // be reported and returned in one statement.
    auto failed = [why](const QString &text) {
        if (why) *why = text;
        return false;
    };
    if (!home_.isValid()) return failed(QStringLiteral("no temporary folder"));
    // The bus comes first because its address goes into the daemon's environment.
    bus_ = std::make_unique<PrivateBus>();
    if (!bus_->ok()) return failed(QStringLiteral("dbus-daemon did not start"));

    // A home of its own: the keyring file of the run lives there.
    const QString home = home_.path();
    const QString runtime = home + QStringLiteral("/run");
    for (const QString &dir : {home + QStringLiteral("/data"), home + QStringLiteral("/config"), runtime})
        QDir().mkpath(dir);
    // Access for the owner alone, as the XDG base directory rules ask of a runtime directory.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    // No window system: nothing can prompt, as on a desktop whose prompt is dismissed.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"})
        env.remove(QString::fromLatin1(name));
    daemon_.setProcessEnvironment(env);
    daemon_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    // --unlock reads the password from standard input and makes the login keyring with it.
    daemon_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                          QStringLiteral("--components=secrets")});
    daemon_.setStandardOutputFile(QProcess::nullDevice());
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start();
    if (!daemon_.waitForStarted(30000)) return failed(QStringLiteral("gnome-keyring-daemon did not start"));
    daemon_.write(kPassword);
    // The password is written without a newline, so it is the end of the input that tells the
    // daemon it is complete.
    daemon_.closeWriteChannel();

    // From here on this process's session bus is the private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().toUtf8());
    // QtKeychain picks its back end by the desktop's name: with none it takes the
    // Secret Service.
    for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "KDE_SESSION_VERSION"})
        qunsetenv(name);
    // A connection for this fixture's own calls, separate from whatever the code under test opens.
    conn_ = std::make_unique<QDBusConnection>(bus_->connect(QStringLiteral("keyring-fixture")));

    // Generous: the machine may be busy.
    const QDeadlineTimer deadline(90000);
    // Being started does not mean being ready, so this polls about every 50 ms until the default
    // keyring exists and is unlocked. A call in progress can run past the deadline, which is
    // checked only between rounds.
    while (!deadline.hasExpired()) {
        // Ends the wait as soon as the daemon has exited, rather than polling a dead service for
        // 90 seconds.
        if (daemon_.state() != QProcess::Running)
            return failed(QStringLiteral("gnome-keyring-daemon ended with %1").arg(daemon_.exitCode()));
        const QString c = collection();
        // The Secret Service answers "/" when no collection has the alias, while an empty string
        // means that the call itself failed.
        if (!c.isEmpty() && c != QLatin1String("/") && !locked()) return true;
        // Lets QProcess notice that the daemon has ended, so that state() above is up to date.
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return failed(QStringLiteral("the keyring did not come up unlocked in time"));
}

// Asks for the path of the collection behind the alias "default". It returns an empty string on an
// error or a timeout.
QString SecretService::collection() {
    QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, kServiceIface, QStringLiteral("ReadAlias"));
    m << QStringLiteral("default");
    const QDBusMessage r = conn_->call(m, QDBus::Block, 20000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusObjectPath>(r.arguments().first()).path();
}

// Without a usable answer the keyring counts as locked, so start() goes on waiting and unlock()
// reports failure instead of a success nobody confirmed.
bool SecretService::locked() {
    QDBusMessage m = QDBusMessage::createMethodCall(kName, collection(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage r = conn_->call(m, QDBus::Block, 20000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return true;
    // Properties.Get wraps its result in a D-Bus variant, so the value is unwrapped twice: first
    // the QDBusVariant, then the bool inside.
    return qvariant_cast<QDBusVariant>(r.arguments().first()).variant().toBool();
}

bool SecretService::lock() {
    QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, kServiceIface, QStringLiteral("Lock"));
    m << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(collection())});
    const QDBusMessage r = conn_->call(m, QDBus::Block, 20000);
    // A reply only shows that the request was taken, so the property is read as well.
    return r.type() == QDBusMessage::ReplyMessage && locked();
}

// Opens a session, wraps the keyring's password as a secret of that session and passes it to the
// daemon. Success means that the keyring reads as unlocked afterwards, not just that the call was
// answered.
bool SecretService::unlock() {
    QDBusMessage open = QDBusMessage::createMethodCall(kName, kPath, kServiceIface, QStringLiteral("OpenSession"));
    // The method takes its input as a variant, hence the QDBusVariant wrapper. With the "plain"
    // algorithm the secret is not encrypted, which is why its parameters stay empty below.
    open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage session = conn_->call(open, QDBus::Block, 20000);
    // The reply holds two values, the algorithm's output and the session path. The path at index 1
    // is the one needed.
    if (session.type() != QDBusMessage::ReplyMessage || session.arguments().size() < 2) return false;
    const KeyringSecret secret{qvariant_cast<QDBusObjectPath>(session.arguments().at(1)), {}, kPassword,
                               QStringLiteral("text/plain")};
    // gnome-keyring's own way to unlock without a prompt, as its tools do.
    QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath,
                                                    QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
                                                    QStringLiteral("UnlockWithMasterPassword"));
    m << QVariant::fromValue(QDBusObjectPath(collection())) << QVariant::fromValue(secret);
    const QDBusMessage r = conn_->call(m, QDBus::Block, 20000);
    if (r.type() != QDBusMessage::ReplyMessage) return false;
    return !locked();
}

// SIGSTOP cannot be caught or ignored, so the daemon goes silent while its bus connection stays
// open. Calls made here in the meantime block for up to their 20 seconds.
void SecretService::freeze() {
    ::kill(pid_t(daemon_.processId()), SIGSTOP);
    frozen_ = true;
}

void SecretService::thaw() {
    ::kill(pid_t(daemon_.processId()), SIGCONT);
    frozen_ = false;
}

// Returns -1 if the search fails, so that an error is not mistaken for an entry without items.
int SecretService::items(const QString &entry) {
    QDBusMessage m = QDBusMessage::createMethodCall(kName, kPath, kServiceIface, QStringLiteral("SearchItems"));
    m << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("user"), entry},
                                                    {QStringLiteral("server"), QStringLiteral("Quelmo")}});
    const QDBusMessage r = conn_->call(m, QDBus::Block, 20000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().size() < 2) return -1;
    // SearchItems answers with two lists, unlocked and locked items. One unlocked and none locked
    // gives 1, and the sum stays the same when the keyring is locked.
    return int(paths(r.arguments().at(0)).size() + paths(r.arguments().at(1)).size());
}

} // namespace quel::test
