#include "facilities/file_secure_store.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;

namespace {

struct Reports {
    QStringList lines;
    std::function<void(const QString &)> sink() {
        return [this](const QString &l) { lines << l; };
    }
};

QStringList filesUnder(const QString &root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A keyring that keeps its one entry in memory and can stop answering.
struct FakeKeyring {
    QByteArray entry;
    bool silent = false;
    bool refuseWrites = false;
    int writes = 0;
    FileSecureStore::Keyring ring() {
        FileSecureStore::Keyring k;
        k.read = [this](QByteArray *key) {
            if (silent) return FileSecureStore::Keyring::Answer::silent;
            if (entry.isEmpty()) return FileSecureStore::Keyring::Answer::empty;
            *key = entry;
            return FileSecureStore::Keyring::Answer::key;
        };
        k.write = [this](const QByteArray &key) {
            if (silent || refuseWrites) return false;
            ++writes;
            entry = key;
            return true;
        };
        return k;
    }
};

} // namespace

class TestFileSecureStore : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    int run_ = 0;
    QString folder_;
    Reports reports_;

    FileSecureStore::Options opts(const QString &keyFile = {}) {
        FileSecureStore::Options o;
        o.folder = folder_;
        o.keyFile = keyFile.isEmpty() ? folder_ + QStringLiteral("/key") : keyFile;
        o.useKeyring = false;
        o.report = reports_.sink();
        return o;
    }

private slots:
    void init() {
        folder_ = tmp_.path() + QStringLiteral("/run%1/Brovenhal/Quelmo").arg(++run_);
        reports_.lines.clear();
    }

    void survivesRestart_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "cookies" << R"({"sid":"abc"})";
        QTest::newRow("prefixed") << "ck:42:k1" << "c2VjcmV0";
        QTest::newRow("empty value") << "quel_font" << "";
        QTest::newRow("unicode") << "nh:चैट" << "नमस्ते 😀";
    }
    void survivesRestart() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(key, value));
            QVERIFY(s.write(QStringLiteral("other"), QStringLiteral("x")));
            QVERIFY(s.remove(QStringLiteral("other")));
        }
        FileSecureStore again(opts());
        bool ok = false;
        QCOMPARE(again.read(key, &ok), std::optional<QString>(value));
        QVERIFY(ok);
        QCOMPARE(again.read(QStringLiteral("other"), &ok), std::nullopt);
        QVERIFY(ok);
        QVERIFY(reports_.lines.isEmpty());
    }

    void storedEncryptedAndPrivate() {
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("very-secret-cookie")));
        }
        QFile f(folder_ + QStringLiteral("/store.bin"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(!bytes.contains("very-secret-cookie"));
        QVERIFY(!bytes.contains("cookies"));
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                            | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(f.fileName()) & (ownerOnly | others), ownerOnly);
        QCOMPARE(QFile::permissions(folder_ + QStringLiteral("/key")) & (ownerOnly | others), ownerOnly);
    }

    void listsAndRemovesByPrefix() {
        {
            FileSecureStore s(opts());
            for (const char *k : {"ck:1:a", "ck:1:b", "ck:2:a", "dev:me", "cookies", "ck"})
                QVERIFY(s.write(QString::fromLatin1(k), QStringLiteral("v")));
            QStringList ck = s.keys(QStringLiteral("ck:"));
            ck.sort();
            QCOMPARE(ck, (QStringList{"ck:1:a", "ck:1:b", "ck:2:a"}));
            QCOMPARE(s.keys().size(), 6);
            QVERIFY(s.removePrefix(QStringLiteral("ck:1:")));
            QVERIFY(s.removePrefix(QStringLiteral("nothing:")));
        }
        FileSecureStore again(opts());
        QStringList all = again.keys();
        all.sort();
        QCOMPARE(all, (QStringList{"ck", "ck:2:a", "cookies", "dev:me"}));
        QVERIFY(again.removePrefix(QString()));
        QVERIFY(again.keys().isEmpty());
        FileSecureStore third(opts());
        QVERIFY(third.keys().isEmpty());
    }

    void unreadableFileIsKeptAsideAndReportedOnce_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<bool>("otherKey");
        QTest::newRow("garbage") << QByteArray("not a store at all") << false;
        QTest::newRow("truncated") << QByteArray("QSS1") << false;
        QTest::newRow("flipped byte") << QByteArray("flip") << false;
        QTest::newRow("wrong key") << QByteArray() << true;
    }
    void unreadableFileIsKeptAsideAndReportedOnce() {
        QFETCH(QByteArray, damage);
        QFETCH(bool, otherKey);
        const QString file = folder_ + QStringLiteral("/store.bin");
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("c")));
        }
        if (damage == "flip") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray b = f.readAll();
            b[b.size() / 2] = char(b[b.size() / 2] ^ 0x20);
            f.seek(0);
            f.write(b);
        } else if (!damage.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damage);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        const QString keyFile = otherKey ? folder_ + QStringLiteral("/another-key") : QString();
        FileSecureStore s(opts(keyFile));
        QCOMPARE(reports_.lines.size(), 1);
        QVERIFY2(reports_.lines.first().contains(QStringLiteral("kept as")), qPrintable(reports_.lines.first()));
        QVERIFY(s.usable());
        bool ok = false;
        QCOMPARE(s.read(QStringLiteral("cookies"), &ok), std::nullopt);
        QVERIFY(ok);

        const QStringList aside = QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QFile kept(folder_ + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);

        // The fresh store works and the kept file is left alone.
        QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("new")));
        FileSecureStore again(opts(keyFile));
        QCOMPARE(again.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("new")));
        QCOMPARE(reports_.lines.size(), 1);
        QCOMPARE(QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files), aside);
    }

    void keptAsideNameStaysInTheFolder() {
        // A "~" in a parent folder's name, and an earlier damaged file of the same second.
        folder_ = tmp_.path() + QStringLiteral("/run%1~home/Brovenhal/Quelmo").arg(++run_);
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("c")));
        }
        const QString file = folder_ + QStringLiteral("/store.bin");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("broken");
        }
        // Every name the next seconds could give is taken already.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (int s = -1; s <= 30; ++s) {
            QFile taken(file + QStringLiteral(".unreadable-")
                        + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        const QString parent = tmp_.path();
        const QStringList outside = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        FileSecureStore s(opts());
        QVERIFY(s.usable());
        QCOMPARE(reports_.lines.size(), 1);
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outside);
        const QStringList second = QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*~2")}, QDir::Files);
        QCOMPARE(second.size(), 1);
        QFile kept(folder_ + QLatin1Char('/') + second.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("broken"));
        QVERIFY2(reports_.lines.first().contains(kept.fileName()), qPrintable(reports_.lines.first()));
    }

    void storeThatCannotBeSetAsideRefusesWrites() {
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("c")));
        }
        const QString file = folder_ + QStringLiteral("/store.bin");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("broken");
        }
        // A read-only folder: the file can be neither renamed nor replaced.
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        if (QFileInfo(folder_).isWritable() && ::geteuid() == 0) {
            QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("root ignores folder permissions");
        }
        FileSecureStore s(opts());
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(reports_.lines.size(), 1);
        QVERIFY(!s.usable());
        bool ok = true;
        QCOMPARE(s.read(QStringLiteral("cookies"), &ok), std::nullopt);
        QVERIFY(!ok);
        QVERIFY(!s.write(QStringLiteral("cookies"), QStringLiteral("x")));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("broken"));
    }

    void entryNamesNeverBecomePaths_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("slash") << "a/b";
        QTest::newRow("dot dot") << "../../escape";
        QTest::newRow("absolute") << "/tmp/quelmo-escape";
        QTest::newRow("dots only") << "..";
        QTest::newRow("backslash") << "..\\..\\x";
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    }
    void entryNamesNeverBecomePaths() {
        QFETCH(QString, key);
        const QString root = QFileInfo(folder_).absolutePath() + QStringLiteral("/..");
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(QStringLiteral("seed"), QStringLiteral("1")));
        }
        const QStringList before = filesUnder(root);
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(key, QStringLiteral("value")));
        }
        QCOMPARE(filesUnder(root), before);
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/quelmo-escape")));
        FileSecureStore again(opts());
        QCOMPARE(again.read(key), std::optional<QString>(QStringLiteral("value")));
        QVERIFY(again.keys(key.left(1)).contains(key));
        QVERIFY(again.remove(key));
        QCOMPARE(filesUnder(root), before);
    }

    void keyringHoldsTheKeyWhenItAnswers() {
        FakeKeyring keyring;
        auto withRing = [&] {
            auto o = opts();
            o.useKeyring = true;
            o.keyring = keyring.ring();
            return o;
        };
        {
            FileSecureStore s(withRing());
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("c1")));
        }
        QCOMPARE(keyring.writes, 1);
        QCOMPARE(keyring.entry.size(), 32);
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/key")));
        {
            FileSecureStore s(withRing());
            QCOMPARE(s.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("c1")));
        }
        QCOMPARE(keyring.writes, 1);

        // A keyring that does not answer keeps the store closed rather than setting it aside.
        keyring.silent = true;
        {
            FileSecureStore s(withRing());
            QVERIFY(!s.usable());
            bool ok = true;
            QCOMPARE(s.read(QStringLiteral("cookies"), &ok), std::nullopt);
            QVERIFY(!ok);
            QVERIFY(!s.write(QStringLiteral("cookies"), QStringLiteral("lost")));
            QCOMPARE(reports_.lines.size(), 1);
        }
        QVERIFY(QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files).isEmpty());
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/key")));
        keyring.silent = false;
        FileSecureStore s(withRing());
        QCOMPARE(s.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("c1")));
    }

    void keyFileServesUntilTheKeyringAnswers_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("refuseWrites");
        QTest::newRow("no answer on a fresh start") << true << false;
        QTest::newRow("keyring refuses the key") << false << true;
    }
    void keyFileServesUntilTheKeyringAnswers() {
        QFETCH(bool, silent);
        QFETCH(bool, refuseWrites);
        const QString keyFile = folder_ + QStringLiteral("/key");
        const QString file = folder_ + QStringLiteral("/store.bin");
        FakeKeyring keyring;
        keyring.silent = silent;
        keyring.refuseWrites = refuseWrites;
        auto o = opts();
        o.useKeyring = true;
        o.keyring = keyring.ring();
        for (int start = 0; start < 2; ++start) {
            FileSecureStore s(o);
            QVERIFY(s.usable());
            QVERIFY(s.write(QStringLiteral("k%1").arg(start), QStringLiteral("v")));
        }
        QVERIFY(QFileInfo::exists(keyFile));
        // Said on each start that falls back, once.
        QCOMPARE(reports_.lines.size(), 2);
        QVERIFY2(reports_.lines.first().contains(keyFile), qPrintable(reports_.lines.first()));
        QByteArray before;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }

        // The keyring answers: the store moves under a key it holds and the key file goes.
        keyring.silent = false;
        keyring.refuseWrites = false;
        o.keyring = keyring.ring();
        {
            FileSecureStore s(o);
            QVERIFY(s.usable());
            QCOMPARE(s.read(QStringLiteral("k0")), std::optional<QString>(QStringLiteral("v")));
            QCOMPARE(s.read(QStringLiteral("k1")), std::optional<QString>(QStringLiteral("v")));
        }
        QCOMPARE(keyring.writes, 1);
        QCOMPARE(keyring.entry.size(), 32);
        QVERIFY(!QFileInfo::exists(keyFile));
        QCOMPARE(reports_.lines.size(), 2);
        QVERIFY(QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files).isEmpty());
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll() != before);
        }
        // Only the keyring's key opens it now.
        FileSecureStore again(o);
        QCOMPARE(again.read(QStringLiteral("k1")), std::optional<QString>(QStringLiteral("v")));
        QVERIFY(!QFileInfo::exists(keyFile));
        QCOMPARE(keyring.writes, 1);
        QCOMPARE(reports_.lines.size(), 2);
    }

    // A start that stopped halfway through the move leaves one readable store.
    void moveToTheKeyringResumes_data() {
        QTest::addColumn<bool>("storeMoved");
        QTest::newRow("key in the keyring, store still under the key file") << false;
        QTest::newRow("store moved, key file not yet deleted") << true;
    }
    void moveToTheKeyringResumes() {
        QFETCH(bool, storeMoved);
        const QString keyFile = folder_ + QStringLiteral("/key");
        FakeKeyring keyring;
        auto o = opts();
        o.useKeyring = true;
        o.keyring = keyring.ring();
        if (storeMoved) {
            {
                FileSecureStore s(o);
                QVERIFY(s.write(QStringLiteral("k"), QStringLiteral("v")));
            }
            QFile stray(keyFile);
            QVERIFY(stray.open(QIODevice::WriteOnly));
            stray.write(QByteArray(32, 'x'));
        } else {
            {
                FileSecureStore s(opts());
                QVERIFY(s.write(QStringLiteral("k"), QStringLiteral("v")));
            }
            keyring.entry = QByteArray(32, 'k');
        }
        QVERIFY(QFileInfo::exists(keyFile));
        const int writes = keyring.writes;
        {
            FileSecureStore s(o);
            QCOMPARE(s.read(QStringLiteral("k")), std::optional<QString>(QStringLiteral("v")));
        }
        QVERIFY(!QFileInfo::exists(keyFile));
        QCOMPARE(keyring.writes, writes);
        QVERIFY(reports_.lines.isEmpty());
        FileSecureStore again(o);
        QCOMPARE(again.read(QStringLiteral("k")), std::optional<QString>(QStringLiteral("v")));
    }

    void damagedKeyFileIsKeptAside() {
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(QStringLiteral("k"), QStringLiteral("v")));
        }
        {
            QFile k(folder_ + QStringLiteral("/key"));
            QVERIFY(k.open(QIODevice::WriteOnly | QIODevice::Truncate));
            k.write("short");
        }
        FileSecureStore s(opts());
        QVERIFY(s.usable());
        QCOMPARE(QDir(folder_).entryList({QStringLiteral("key.unreadable-*")}, QDir::Files).size(), 1);
        QCOMPARE(QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files).size(), 1);
        QCOMPARE(s.read(QStringLiteral("k")), std::nullopt);
        QVERIFY(s.write(QStringLiteral("k"), QStringLiteral("w")));
    }
};

QTEST_GUILESS_MAIN(TestFileSecureStore)
#include "test_file_secure_store.moc"
