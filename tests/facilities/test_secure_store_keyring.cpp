// The secure store against a real Secret Service: gnome-keyring on a private bus,
// unlocked with a known password, locked through the service's own Lock call and
// frozen with SIGSTOP, reached through the same desktop keyring code as the program.
#include "dbus/secret_service.h"
#include "facilities/file_secure_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>

using namespace quel;
using quel::test::SecretService;

namespace {

// Long enough for an answering keyring on a busy machine; the frozen one never answers.
constexpr std::chrono::milliseconds kWait{30000};
constexpr std::chrono::milliseconds kFrozenWait{1500};

const QString kProbe = QStringLiteral("probe");

// One start of the program's store in a process of its own (a child of the test):
// keeps `value` under "probe" in the store in `folder`. It says "ready" once its
// connection to the keyring stands, and starts the store when told "go", so that
// two such starts reach the keyring at the same moment.
int startStore(const QString &folder, const QString &value) {
    QByteArray unused;
    FileSecureStore::desktopKeyring(kWait).read(QStringLiteral("warm-up"), &unused);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char go[8] = {};
    if (!std::fgets(go, sizeof go, stdin)) return 4;
    FileSecureStore::Options o;
    o.folder = folder;
    o.keyringWait = kWait;
    FileSecureStore store(o);
    if (!store.usable()) return 2;
    return store.write(kProbe, value) ? 0 : 3;
}

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSecureStoreKeyring : public QObject {
    Q_OBJECT

    SecretService keyring_;
    QTemporaryDir tmp_;
    int run_ = 0;
    QString folder_;
    QStringList reports_;

    FileSecureStore::Options opts(std::chrono::milliseconds wait = kWait, const QString &folder = {}) {
        FileSecureStore::Options o;
        o.folder = folder.isEmpty() ? folder_ : folder;
        o.keyringWait = wait;
        o.report = [this](const QString &line) { reports_ << line; };
        return o;
    }
    QString file() const { return folder_ + QStringLiteral("/store.bin"); }
    QString keyFile() const { return folder_ + QStringLiteral("/store.key"); }
    QStringList files() const { return QDir(folder_).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    QString entry() const { return FileSecureStore::keyringEntry(folder_); }

    void fill(const QHash<QString, QString> &values, FileSecureStore::Options o) {
        FileSecureStore s(std::move(o));
        QVERIFY(s.usable());
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) QVERIFY(s.write(it.key(), it.value()));
    }

private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(keyring_.start(&why), qPrintable(why));
    }
    void init() {
        folder_ = tmp_.path() + QStringLiteral("/run%1/Brovenhal/Quelmo").arg(++run_);
        reports_.clear();
    }
    void cleanup() {
        // A test that failed half-way leaves the keyring as the next one expects it.
        keyring_.thaw();
        if (keyring_.locked()) QVERIFY(keyring_.unlock());
    }

    void keyringThatCannotGiveTheKeyLeavesTheStoreWhole_data() {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("locked, no unlock prompt") << false;
        QTest::newRow("not answering") << true;
    }
    void keyringThatCannotGiveTheKeyLeavesTheStoreWhole() {
        QFETCH(bool, frozen);
        fill({{QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"s1\"}")},
              {QStringLiteral("dev:u1"), QStringLiteral("device key")},
              {QStringLiteral("ck:u1|c1|k1"), QStringLiteral("chat key")}},
             opts());
        QCOMPARE(files(), QStringList{QStringLiteral("store.bin")});
        QCOMPARE(keyring_.items(entry()), 1);
        QVERIFY(reports_.isEmpty());
        const QByteArray before = bytesOf(file());

        if (frozen) {
            keyring_.freeze();
        } else {
            QVERIFY(keyring_.lock());
        }
        {
            FileSecureStore s(opts(frozen ? kFrozenWait : kWait));
            QVERIFY(!s.usable());
            QCOMPARE(s.closed(), SecureStore::Closed::keyringLocked);
            bool ok = true;
            QCOMPARE(s.read(QStringLiteral("cookies"), &ok), std::nullopt);
            QVERIFY(!ok);
            QVERIFY(s.keys().isEmpty());
            // A new sign-in is not kept, and nothing replaces the sound file.
            QVERIFY(!s.write(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"s2\"}")));
            QVERIFY(!s.removePrefix(QStringLiteral("ck:")));
        }
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_.first().contains(frozen ? QStringLiteral("did not answer") : QStringLiteral("locked")),
                 qPrintable(reports_.first()));
        QVERIFY2(!reports_.first().contains(QStringLiteral("damaged")), qPrintable(reports_.first()));
        QCOMPARE(bytesOf(file()), before);
        QCOMPARE(files(), QStringList{QStringLiteral("store.bin")});

        if (frozen) {
            keyring_.thaw();
        } else {
            QVERIFY(keyring_.unlock());
        }
        FileSecureStore s(opts());
        QVERIFY(s.usable());
        QCOMPARE(s.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("{\"qsid\":\"s1\"}")));
        QCOMPARE(s.read(QStringLiteral("dev:u1")), std::optional<QString>(QStringLiteral("device key")));
        QCOMPARE(s.keys().size(), 3);
        QCOMPARE(reports_.size(), 1);
        QCOMPARE(keyring_.items(entry()), 1);
    }

    // A store that an earlier start set aside (as one did when the keyring was only
    // locked) comes back once the keyring's key opens it.
    void storeSetAsideComesBackWhenTheKeyOpensIt_data() {
        QTest::addColumn<QString>("since"); // what the user did after it was set aside
        QTest::newRow("nothing") << "";
        QTest::newRow("signed in again under a key file") << "push_user";
        QTest::newRow("an entry the store holds anew") << "cookies";
    }
    void storeSetAsideComesBackWhenTheKeyOpensIt() {
        QFETCH(QString, since);
        const QHash<QString, QString> old{{QStringLiteral("cookies"), QStringLiteral("old sign-in")},
                                          {QStringLiteral("dev:u1"), QStringLiteral("device key")},
                                          {QStringLiteral("bak:u1"), QStringLiteral("backup key")}};
        fill(old, opts());
        const QString aside = file() + QStringLiteral(".unreadable-20240101-120000");
        QVERIFY(QFile::rename(file(), aside));
        if (!since.isEmpty()) {
            // The start that set it aside went on under a key file.
            auto o = opts();
            o.useKeyring = false;
            o.keyFile = keyFile();
            fill({{since, QStringLiteral("new")}}, o);
            QVERIFY(QFileInfo::exists(keyFile()));
        }
        reports_.clear();

        {
            FileSecureStore s(opts());
            QVERIFY(s.usable());
            QCOMPARE(s.read(QStringLiteral("dev:u1")), std::optional<QString>(QStringLiteral("device key")));
            QCOMPARE(s.read(QStringLiteral("bak:u1")), std::optional<QString>(QStringLiteral("backup key")));
            QCOMPARE(s.read(QStringLiteral("cookies")),
                     std::optional<QString>(since == QLatin1String("cookies") ? QStringLiteral("new")
                                                                               : QStringLiteral("old sign-in")));
            if (since == QLatin1String("push_user"))
                QCOMPARE(s.read(QStringLiteral("push_user")), std::optional<QString>(QStringLiteral("new")));
        }
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_.first().contains(aside) && reports_.first().contains(QStringLiteral("taken back")),
                 qPrintable(reports_.first()));
        // Kept only while it holds a value that the store does not.
        const bool stays = since == QLatin1String("cookies");
        QCOMPARE(QFileInfo::exists(aside), stays);
        QVERIFY(!QFileInfo::exists(keyFile()));

        FileSecureStore again(opts());
        QCOMPARE(again.keys().size(), since == QLatin1String("push_user") ? 4 : 3);
        QCOMPARE(again.read(QStringLiteral("bak:u1")), std::optional<QString>(QStringLiteral("backup key")));
        QCOMPARE(reports_.size(), 1);
    }

    void firstStartWhileLockedKeepsTheKeyInAFileUntilUnlocked() {
        QVERIFY(keyring_.lock());
        {
            FileSecureStore s(opts());
            QVERIFY(s.usable());
            QCOMPARE(s.closed(), SecureStore::Closed::no);
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("c")));
        }
        QVERIFY(QFileInfo::exists(keyFile()));
        QCOMPARE(reports_.size(), 1);
        QVERIFY2(reports_.first().contains(keyFile()) && reports_.first().contains(QStringLiteral("locked")),
                 qPrintable(reports_.first()));
        QVERIFY(keyring_.unlock());
        QCOMPARE(keyring_.items(entry()), 0);
        {
            FileSecureStore s(opts());
            QCOMPARE(s.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("c")));
        }
        QVERIFY(!QFileInfo::exists(keyFile()));
        QCOMPARE(keyring_.items(entry()), 1);
        QCOMPARE(reports_.size(), 1);
    }

    // Two stores with data of their own (two windows, or two users' folders under
    // one desktop login) started at the same moment, each for the first time.
    void twoFirstStartsAtOnceKeepBothStores() {
        for (int pair = 0; pair < 8; ++pair) {
            const QString base = tmp_.path() + QStringLiteral("/pair%1").arg(pair);
            const QStringList folders{base + QStringLiteral("/a/Brovenhal/Quelmo"),
                                      base + QStringLiteral("/b/Brovenhal/Quelmo")};
            QProcess starts[2];
            for (int i = 0; i < 2; ++i) {
                starts[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
                starts[i].start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--start-store"), folders[i], QStringLiteral("value %1").arg(i)});
            }
            for (QProcess &p : starts) {
                QByteArray said;
                while (!said.contains('\n') && p.waitForReadyRead(180000)) said += p.readAllStandardOutput();
                QCOMPARE(said, QByteArray("ready\n"));
            }
            for (QProcess &p : starts) {
                p.write("go\n");
                QVERIFY(p.waitForBytesWritten(30000));
            }
            for (QProcess &p : starts) {
                QVERIFY(p.waitForFinished(180000));
                QCOMPARE(p.exitStatus(), QProcess::NormalExit);
                QCOMPARE(p.exitCode(), 0);
            }
            for (int i = 0; i < 2; ++i) {
                FileSecureStore s(opts(kWait, folders[i]));
                QVERIFY(s.usable());
                QCOMPARE(s.read(kProbe), std::optional<QString>(QStringLiteral("value %1").arg(i)));
                QCOMPARE(QDir(folders[i]).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("store.bin")});
                QCOMPARE(keyring_.items(FileSecureStore::keyringEntry(folders[i])), 1);
            }
            QVERIFY2(reports_.isEmpty(), qPrintable(reports_.join(QLatin1Char('\n'))));
        }
    }

    // A store sealed while every folder's key stood under one shared entry.
    void keyUnderTheSharedEntryIsTakenOver() {
        const QByteArray key(32, 'q');
        {
            auto o = opts();
            o.keyring.read = [&](const QString &, QByteArray *out) {
                *out = key;
                return FileSecureStore::Keyring::Answer::key;
            };
            fill({{QStringLiteral("cookies"), QStringLiteral("kept")}}, o);
        }
        // Written the way the earlier program did.
        QVERIFY(FileSecureStore::desktopKeyring(kWait).write(QStringLiteral("secure-store-key"), key));
        QCOMPARE(keyring_.items(entry()), 0);
        {
            FileSecureStore s(opts());
            QVERIFY(s.usable());
            QCOMPARE(s.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("kept")));
        }
        QCOMPARE(keyring_.items(entry()), 1);
        QByteArray standing;
        QCOMPARE(FileSecureStore::desktopKeyring(kWait).read(entry(), &standing), FileSecureStore::Keyring::Answer::key);
        QCOMPARE(standing, key);
        QCOMPARE(files(), QStringList{QStringLiteral("store.bin")});
        QVERIFY(reports_.isEmpty());
    }

    // A save interrupted between writing its temporary copy and renaming it.
    void leftoverOfAnInterruptedSaveIsDeleted_data() {
        QTest::addColumn<bool>("locked");
        QTest::newRow("keyring unlocked") << false;
        QTest::newRow("keyring locked") << true;
    }
    void leftoverOfAnInterruptedSaveIsDeleted() {
        QFETCH(bool, locked);
        fill({{QStringLiteral("cookies"), QStringLiteral("c")}, {QStringLiteral("bak:u1"), QStringLiteral("b")}}, opts());
        const QString leftover = file() + QStringLiteral(".aBcDeF");
        QVERIFY(QFile::copy(file(), leftover));
        {
            FileSecureStore s(opts());
            QVERIFY(s.remove(QStringLiteral("bak:u1")));
        }
        if (locked) QVERIFY(keyring_.lock());
        {
            FileSecureStore s(opts());
            QCOMPARE(s.usable(), !locked);
        }
        QCOMPARE(files(), QStringList{QStringLiteral("store.bin")});
        if (locked) QVERIFY(keyring_.unlock());
        FileSecureStore s(opts());
        QCOMPARE(s.keys(), QStringList{QStringLiteral("cookies")});
    }
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--start-store") == 0)
        return startStore(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestSecureStoreKeyring test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_secure_store_keyring.moc"
