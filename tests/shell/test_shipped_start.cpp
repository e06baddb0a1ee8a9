// The program as it ships, bin/quelmo with its data/libapp.so, started in a fresh
// home against the local service: it signs in and opens its live line, and the
// pages it loads on the way come compiled with the module (nothing lands in the
// QML disk cache of the fresh home).
#include "facilities/file_secure_store.h"
#include "service/local_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;

namespace {
const QString kBin = QStringLiteral(QUEL_BIN_DIR);
}

// Runs the program as a separate process, so it can only be judged from outside: by the streams
// the service sees, by whether the process is still running, and by the files left in its home.
class TestShippedStart : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    std::unique_ptr<service::LocalService> service_;
    QString ca_;

    QProcessEnvironment env(const QString &home) const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // Inherited settings go first, so that only the values set below count. QML variables are
        // included because one of them can turn off the disk cache, and an empty cache would then
        // prove nothing. Here keys() returns a copy, so removing entries inside the loop is fine.
        for (const QString &k : e.keys())
            if (k.startsWith(QLatin1String("XDG_")) || k.startsWith(QLatin1String("QUELMO_")) ||
                k.startsWith(QLatin1String("QML")))
                e.remove(k);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        // The folder the cookie is written to in the test lies under this path, so the two must be
        // changed together.
        e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        e.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        // Points at a socket that does not exist, which keeps the program away from the desktop's
        // session bus.
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        e.insert(QStringLiteral("QUELMO_BASE_URL"), service_->baseUrl().toString());
        e.insert(QStringLiteral("QUELMO_SITE_URL"), service_->baseUrl().toString());
        e.insert(QStringLiteral("QUELMO_CA_FILE"), ca_);
        return e;
    }

private slots:
    void initTestCase() {
        QVERIFY(QFile::exists(kBin + QStringLiteral("/quelmo")));
        QVERIFY(QFile::exists(kBin + QStringLiteral("/data/libapp.so")));
        service_ = std::make_unique<service::LocalService>();
        QVERIFY(service_->listen());
        QFile ca(tmp_.filePath(QStringLiteral("ca.pem")));
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.write(service_->caPem());
        ca_ = ca.fileName();
    }

    void aFreshStartSignsInWithItsPagesCompiled() {
        const QString home = tmp_.filePath(QStringLiteral("home"));
        for (const char *d : {"/.cache", "/.config", "/.local/share", "/run"}) QVERIFY(QDir().mkpath(home + QLatin1String(d)));
        // Qt expects the runtime folder to be open to its owner only.
        QFile::setPermissions(home + QStringLiteral("/run"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Signed in on an earlier run: the sign-in cookie in the program's own store.
        const QString user = service_->addUser(QStringLiteral("asha@demo.quelmo.test"), QStringLiteral("Asha"),
                                               QStringLiteral("9876500001"));
        const QString sid = service_->newSession(user);
        {
            // The block ends the store's life before the program starts and opens the same folder.
            // The keyring is off, so the cookie goes into that folder.
            FileSecureStore::Options o;
            o.folder = home + QStringLiteral("/.local/share/Brovenhal/Quelmo");
            o.useKeyring = false;
            FileSecureStore store(o);
            QVERIFY(store.write(QStringLiteral("cookies"),
                                QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("qsid"), sid}})
                                                      .toJson(QJsonDocument::Compact))));
        }

        QProcess quelmo;
        quelmo.setProcessEnvironment(env(home));
        // Both output channels are joined, so the failure message below carries all that the
        // program printed.
        quelmo.setProcessChannelMode(QProcess::MergedChannels);
        quelmo.start(kBin + QStringLiteral("/quelmo"));
        QVERIFY(quelmo.waitForStarted());
        // Also ends when the process exits, so a crash at start is reported at once and not after
        // the full minute. A stream open for this user shows that the saved cookie was accepted.
        QTRY_VERIFY_WITH_TIMEOUT(service_->openStreams(user) == 1 || quelmo.state() == QProcess::NotRunning, 60000);
        // Noted before terminate, since afterwards the process has stopped in either case.
        const bool running = quelmo.state() == QProcess::Running;
        quelmo.terminate();
        // A program that ignores the request for 10 seconds is killed, so none outlives the test.
        // The output is read after the exit and is therefore complete.
        if (!quelmo.waitForFinished(10000)) {
            quelmo.kill();
            quelmo.waitForFinished();
        }
        const QByteArray said = quelmo.readAll();
        QVERIFY2(running, said.constData());

        QStringList compiled;
        // Qt writes a .qmlc file when it compiles a QML file at run time and caches the result.
        // The cache folder was created empty for this run, so a match comes from this start, and
        // the failure message lists the paths.
        QDirIterator it(home + QStringLiteral("/.cache"), {QStringLiteral("*.qmlc")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) compiled << it.next();
        QVERIFY2(compiled.isEmpty(), qPrintable(compiled.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestShippedStart)
#include "test_shipped_start.moc"
