/*
 * Exercises an encrypted key-value store that keeps its entries in one store.bin file and takes
 * its sealing key from a key file or a keyring. The cases act out program restarts by destroying
 * one store object and building another over the same folder, then check what the new one reads,
 * which files lie there and what was reported. init() gives each run a new folder name and an
 * empty report list. The keyring is an in-memory fake that outlives the stores, so a case can
 * change its entries or its answers between two starts. Damage is done straight to the files while
 * no store is open, because opening is the step that must notice it.
 */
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

// The callback from sink() holds a pointer to this object, so a Reports must stay in place for as
// long as a store may still report to it.
struct Reports {
    QStringList lines;
    std::function<void(const QString &)> sink() {
        return [this](const QString &l) { lines << l; };
    }
};

// Gives paths relative to root, sorted, because the iterator promises no order and callers compare
// two snapshots for equality. Hidden files count, so a dot-file left behind shows up too; empty
// folders do not.
QStringList filesUnder(const QString &root) {
    QStringList out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A keyring that keeps its entries in memory and can stop answering, or answer
// "empty" for entries it holds, as a locked one does.
struct FakeKeyring {
    // Cases also plant, take and replace keys here directly, which leaves the write counter
    // untouched.
    QHash<QString, QByteArray> entries;
    // Checked before the other flags: while it is set, reads give no answer and writes fail,
    // whatever the entries hold.
    bool silent = false;
    // Reads then look exactly like a missing entry, so the answer to a read alone cannot tell a
    // locked keyring from one without the key. Writes fail as well.
    bool locked = false;
    // Affects writes alone; reads still answer truthfully.
    bool refuseWrites = false;
    // Counts accepted writes only, as refused ones return earlier. The cases use it to show that a
    // start reused a key and did not store another.
    int writes = 0;
    // Runs right after each write: another start writing the same entry, say.
    std::function<void(const QString &entry)> afterWrite;
    // Both callbacks point back at this object, so a flag changed later also affects rings handed
    // out earlier, and the fake must outlive each store that uses one.
    FileSecureStore::Keyring ring() {
        FileSecureStore::Keyring k;
        k.read = [this](const QString &name, QByteArray *key) {
            if (silent) return FileSecureStore::Keyring::Answer::silent;
            if (locked || !entries.contains(name)) return FileSecureStore::Keyring::Answer::empty;
            *key = entries.value(name);
            return FileSecureStore::Keyring::Answer::key;
        };
        k.write = [this](const QString &name, const QByteArray &key) {
            if (silent || locked || refuseWrites) return false;
            ++writes;
            entries.insert(name, key);
            // Runs after the insert, so a callback can replace the entry just written and a later
            // read sees the replacement.
            if (afterWrite) afterWrite(name);
            return true;
        };
        return k;
    }
};

} // namespace

// Qt Test runs the private slots that return void and take no arguments, once per row where a
// matching _data slot exists. Helpers among the slots that take arguments, such as fileBytes() and
// withRing(), are therefore not run as tests.
class TestFileSecureStore : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // Raised before each use and never reset, so no two runs share a folder inside the one
    // temporary directory.
    int run_ = 0;
    QString folder_;
    Reports reports_;

    // Base settings for every store here: the key file sits beside the store unless another path
    // is given. All stores of a case report into the same list, so the line counts checked later
    // add up over several starts.
    FileSecureStore::Options opts(const QString &keyFile = {}) {
        FileSecureStore::Options o;
        o.folder = folder_;
        o.keyFile = keyFile.isEmpty() ? folder_ + QStringLiteral("/key") : keyFile;
        // Cases that want a keyring turn this on and supply the fake one together with it.
        o.useKeyring = false;
        o.report = reports_.sink();
        return o;
    }

private slots:
    void init() {
        // Only names the folder, for example run1/Brovenhal/Quelmo on the first run. Nothing here
        // creates it, so the first store has to make the whole path.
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
            // Written and removed again before the store closes, so finding it after the restart
            // would mean that the removal never reached the disk.
            QVERIFY(s.remove(QStringLiteral("other")));
        }
        FileSecureStore again(opts());
        // Starts as false so that the check below fails if read() leaves the flag alone.
        bool ok = false;
        QCOMPARE(again.read(key, &ok), std::optional<QString>(value));
        QVERIFY(ok);
        // No value together with a true flag means the entry is absent. A store that could not be
        // read gives no value and a false flag.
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
        // The entry names must be sealed as well as the values.
        QVERIFY(!bytes.contains("cookies"));
        const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                            | QFileDevice::WriteOther;
        // The mask drops the bits that are not compared, since Qt may also report the current
        // user's own rights next to the owner's. What remains must be exactly read and write for
        // the owner.
        QCOMPARE(QFile::permissions(f.fileName()) & (ownerOnly | others), ownerOnly);
        QCOMPARE(QFile::permissions(folder_ + QStringLiteral("/key")) & (ownerOnly | others), ownerOnly);
    }

    void listsAndRemovesByPrefix() {
        {
            FileSecureStore s(opts());
            // The bare "ck" is there to show that matching takes the whole prefix: listing "ck:"
            // must leave it out, and removing "ck:1:" takes two of the six entries and leaves
            // four.
            for (const char *k : {"ck:1:a", "ck:1:b", "ck:2:a", "dev:me", "cookies", "ck"})
                QVERIFY(s.write(QString::fromLatin1(k), QStringLiteral("v")));
            QStringList ck = s.keys(QStringLiteral("ck:"));
            ck.sort();
            QCOMPARE(ck, (QStringList{"ck:1:a", "ck:1:b", "ck:2:a"}));
            QCOMPARE(s.keys().size(), 6);
            QVERIFY(s.removePrefix(QStringLiteral("ck:1:")));
            // A prefix that matches no entry still counts as success.
            QVERIFY(s.removePrefix(QStringLiteral("nothing:")));
        }
        FileSecureStore again(opts());
        QStringList all = again.keys();
        all.sort();
        QCOMPARE(all, (QStringList{"ck", "ck:2:a", "cookies", "dev:me"}));
        // A null prefix matches every entry, so this clears the store.
        QVERIFY(again.removePrefix(QString()));
        QVERIFY(again.keys().isEmpty());
        // A third start shows that the clearing was saved and did not just happen in the memory of
        // the second store.
        FileSecureStore third(opts());
        QVERIFY(third.keys().isEmpty());
    }

    void unreadableFileIsKeptAsideAndReportedOnce_data() {
        QTest::addColumn<QByteArray>("damage");
        QTest::addColumn<bool>("otherKey");
        QTest::newRow("garbage") << QByteArray("not a store at all") << false;
        QTest::newRow("truncated") << QByteArray("QSS1") << false;
        // "flip" is a marker for the test body and is never written to the file; it asks for one
        // changed bit in the real contents.
        QTest::newRow("flipped byte") << QByteArray("flip") << false;
        // Empty damage leaves the file intact; this row opens it with a different key file
        // instead.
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
            // Changes a single bit in the middle, so 0x41 would become 0x61. The length and both
            // ends of the file stay as they were, which leaves only a check over the contents to
            // notice it.
            b[b.size() / 2] = char(b[b.size() / 2] ^ 0x20);
            // readAll() left the position at the end, and without this step the write would append
            // a second copy.
            f.seek(0);
            f.write(b);
        } else if (!damage.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(damage);
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Taken after the damage and before the next start, because the file set aside must hold
        // these exact bytes.
        const QByteArray before = f.readAll();
        f.close();

        // No file exists under this name yet, so the store starts with a key that did not seal the
        // data. The null string makes opts() fall back to the usual key file.
        const QString keyFile = otherKey ? folder_ + QStringLiteral("/another-key") : QString();
        FileSecureStore s(opts(keyFile));
        // The report is there before any read or write, so the constructor itself loads the file
        // and judges it.
        QCOMPARE(reports_.lines.size(), 1);
        QVERIFY2(reports_.lines.first().contains(QStringLiteral("kept as")), qPrintable(reports_.lines.first()));
        QVERIFY(s.usable());
        bool ok = false;
        QCOMPARE(s.read(QStringLiteral("cookies"), &ok), std::nullopt);
        // Once the bad file is out of the way the store counts as empty, not as failed, so a
        // missing entry is an ordinary answer.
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
        // The third store opened a good file: no second report and no second file set aside.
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
        // Covers 32 seconds, from one before now to thirty after, so a slow start still meets a
        // taken name. The names use UTC and the same pattern as the store's own.
        for (int s = -1; s <= 30; ++s) {
            QFile taken(file + QStringLiteral(".unreadable-")
                        + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss")));
            QVERIFY(taken.open(QIODevice::WriteOnly));
        }
        const QString parent = tmp_.path();
        // Lists the top of the temporary directory, where a file moved by a wrongly cut name would
        // turn up.
        const QStringList outside = QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        FileSecureStore s(opts());
        QVERIFY(s.usable());
        QCOMPARE(reports_.lines.size(), 1);
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), outside);
        // The planted files have no suffix, so the pattern finds only the one that had to take a
        // second name.
        const QStringList second = QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*~2")}, QDir::Files);
        QCOMPARE(second.size(), 1);
        QFile kept(folder_ + QLatin1Char('/') + second.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The planted files are empty, so this content proves that the damaged store itself was
        // moved here and replaced none of them.
        QCOMPARE(kept.readAll(), QByteArray("broken"));
        // The report has to give the final name, with its suffix, or the user would be sent to one
        // of the empty files.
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
        // Root can write regardless of the permission bits, so the failure could not be produced.
        // The rights are put back before skipping so that the temporary directory can be deleted.
        if (QFileInfo(folder_).isWritable() && ::geteuid() == 0) {
            QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QSKIP("root ignores folder permissions");
        }
        FileSecureStore s(opts());
        // The folder is writable again before the checks, so the refusals below come from what the
        // store decided on opening and not from a write that fails on disk.
        QFile::setPermissions(folder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(reports_.lines.size(), 1);
        QVERIFY(!s.usable());
        // Starts as true here, because read() is expected to clear it.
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
        // Joined from QString parts because a plain C string would end at the zero character and
        // leave just "a".
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    }
    void entryNamesNeverBecomePaths() {
        QFETCH(QString, key);
        // Resolves to the run's top folder, two levels above the store. "../../escape" used as a
        // path from the store's folder would land right there, so the snapshot would show it.
        const QString root = QFileInfo(folder_).absolutePath() + QStringLiteral("/..");
        {
            FileSecureStore s(opts());
            // Creates the store and its key file before the snapshot, so any file that appears
            // afterwards comes from the odd entry name.
            QVERIFY(s.write(QStringLiteral("seed"), QStringLiteral("1")));
        }
        const QStringList before = filesUnder(root);
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(key, QStringLiteral("value")));
        }
        QCOMPARE(filesUnder(root), before);
        // An absolute name would land outside the snapshot's root, so it needs a check of its own.
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/quelmo-escape")));
        FileSecureStore again(opts());
        QCOMPARE(again.read(key), std::optional<QString>(QStringLiteral("value")));
        // The name must come back unaltered from the listing too. The prefix is its first
        // character, such as "." for "../../escape".
        QVERIFY(again.keys(key.left(1)).contains(key));
        QVERIFY(again.remove(key));
        QCOMPARE(filesUnder(root), before);
    }

    // A file that cannot be opened gives an empty array, so a missing store compares as different
    // from an earlier non-empty snapshot.
    QByteArray fileBytes(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void keyringThatCannotGiveTheKeyKeepsTheStoreClosed_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("no answer in time") << true;
        QTest::newRow("locked: the entry reads as absent") << false;
    }
    void keyringThatCannotGiveTheKeyKeepsTheStoreClosed() {
        QFETCH(bool, silent);
        FakeKeyring keyring;
        // Builds new options on each call but always over the same fake, so the keys carry over
        // from one start to the next.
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
        QCOMPARE(keyring.entries.keys(), QList<QString>{FileSecureStore::keyringEntry(folder_)});
        QCOMPARE(keyring.entries.begin().value().size(), 32);
        // A key the keyring accepted must not also lie in a file beside the store.
        QVERIFY(!QFileInfo::exists(folder_ + QStringLiteral("/key")));
        {
            FileSecureStore s(withRing());
            QCOMPARE(s.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("c1")));
        }
        QCOMPARE(keyring.writes, 1);
        const QString file = folder_ + QStringLiteral("/store.bin");
        const QByteArray before = fileBytes(file);

        // Nothing read, nothing written, said once; the file stays as it is.
        keyring.silent = silent;
        // Exactly one of the two flags is set in each row. The store already exists and is sealed,
        // so making a new key now would cut the user off from its entries.
        keyring.locked = !silent;
        {
            FileSecureStore s(withRing());
            QVERIFY(!s.usable());
            // Both rows end in the same state; only the wording of the report tells them apart.
            QCOMPARE(s.closed(), SecureStore::Closed::keyringLocked);
            bool ok = true;
            QCOMPARE(s.read(QStringLiteral("cookies"), &ok), std::nullopt);
            QVERIFY(!ok);
            QVERIFY(!s.write(QStringLiteral("cookies"), QStringLiteral("lost")));
            QVERIFY(!s.remove(QStringLiteral("cookies")));
            // One line although three calls were refused: the report belongs to the opening, not
            // to each failed call.
            QCOMPARE(reports_.lines.size(), 1);
            const QString said = reports_.lines.first();
            QVERIFY2(said.contains(file) && said.contains(QStringLiteral("keyring")), qPrintable(said));
            QVERIFY2(said.contains(silent ? QStringLiteral("did not answer") : QStringLiteral("locked")),
                     qPrintable(said));
            // The file is fine and only its key is out of reach, so the message must not suggest a
            // loss.
            QVERIFY2(!said.contains(QStringLiteral("damaged")), qPrintable(said));
        }
        QCOMPARE(fileBytes(file), before);
        // Nothing was set aside, no key file was made as a substitute and no temporary copy
        // remains.
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("store.bin")});
        QCOMPARE(keyring.writes, 1);

        keyring.silent = false;
        keyring.locked = false;
        FileSecureStore s(withRing());
        QVERIFY(s.usable());
        QCOMPARE(s.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("c1")));
        QCOMPARE(reports_.lines.size(), 1);
    }

    void keyFileServesUntilTheKeyringAnswers_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("refuseWrites");
        QTest::addColumn<QString>("said");
        QTest::newRow("no answer on a fresh start") << true << false << false << "did not answer";
        QTest::newRow("locked on a fresh start") << false << true << false << "would not keep a new key";
        QTest::newRow("keyring refuses the key") << false << false << true << "would not keep a new key";
    }
    // Differs from the closed store above in that no sealed store exists yet, so a new key in a
    // file endangers nothing and the store stays usable.
    void keyFileServesUntilTheKeyringAnswers() {
        QFETCH(bool, silent);
        QFETCH(bool, locked);
        QFETCH(bool, refuseWrites);
        QFETCH(QString, said);
        const QString keyFile = folder_ + QStringLiteral("/key");
        const QString file = folder_ + QStringLiteral("/store.bin");
        FakeKeyring keyring;
        keyring.silent = silent;
        keyring.locked = locked;
        keyring.refuseWrites = refuseWrites;
        auto o = opts();
        o.useKeyring = true;
        o.keyring = keyring.ring();
        // The first start makes the key file and the second has to reuse it. Had it made another
        // key, k0 would be unreadable further down.
        for (int start = 0; start < 2; ++start) {
            FileSecureStore s(o);
            QVERIFY(s.usable());
            QVERIFY(s.write(QStringLiteral("k%1").arg(start), QStringLiteral("v")));
        }
        QVERIFY(QFileInfo::exists(keyFile));
        // Said on each start that falls back, once.
        QCOMPARE(reports_.lines.size(), 2);
        QVERIFY2(reports_.lines.first().contains(keyFile), qPrintable(reports_.lines.first()));
        QVERIFY2(reports_.lines.first().contains(said), qPrintable(reports_.lines.first()));
        QByteArray before;
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            before = f.readAll();
        }

        // The keyring answers: the store moves under a key it holds and the key file goes.
        keyring.silent = false;
        keyring.locked = false;
        keyring.refuseWrites = false;
        o.keyring = keyring.ring();
        {
            FileSecureStore s(o);
            QVERIFY(s.usable());
            QCOMPARE(s.read(QStringLiteral("k0")), std::optional<QString>(QStringLiteral("v")));
            QCOMPARE(s.read(QStringLiteral("k1")), std::optional<QString>(QStringLiteral("v")));
        }
        QCOMPARE(keyring.writes, 1);
        QCOMPARE(keyring.entries.value(FileSecureStore::keyringEntry(folder_)).size(), 32);
        QVERIFY(!QFileInfo::exists(keyFile));
        // The move to the keyring is silent: the two lines are still those of the two starts that
        // fell back.
        QCOMPARE(reports_.lines.size(), 2);
        QVERIFY(QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files).isEmpty());
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Opening alone rewrote the store, since this start only read from it. Different bytes
            // fit a store sealed anew under the other key.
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
    // Each row builds the files by hand as a stopped move would leave them. One more start must
    // then finish the move without a report and without storing another key.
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
            // Stands in for the old key file. It does not match the store, so the entry can be
            // read only if the keyring's key is used.
            stray.write(QByteArray(32, 'x'));
        } else {
            {
                // Sealed with the keyring off, hence under the key file. The keyring then gets a
                // different key, so the store has to try that one, fall back to the file's key and
                // seal itself again.
                FileSecureStore s(opts());
                QVERIFY(s.write(QStringLiteral("k"), QStringLiteral("v")));
            }
            keyring.entries.insert(FileSecureStore::keyringEntry(folder_), QByteArray(32, 'k'));
        }
        QVERIFY(QFileInfo::exists(keyFile));
        // One if the store was made through the keyring, zero if its entry was planted directly.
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

    FileSecureStore::Options withRing(FakeKeyring &keyring, const QString &folder = {}) {
        auto o = opts();
        if (!folder.isEmpty()) {
            o.folder = folder;
            // opts() derived the key file from folder_, so it must change along with the folder or
            // two stores would share one.
            o.keyFile = folder + QStringLiteral("/key");
        }
        o.useKeyring = true;
        o.keyring = keyring.ring();
        return o;
    }

    void eachFolderHasAKeyringEntryOfItsOwn() {
        const QString other = folder_ + QStringLiteral("-second");
        FakeKeyring keyring;
        {
            FileSecureStore first(withRing(keyring));
            QVERIFY(first.write(QStringLiteral("cookies"), QStringLiteral("first")));
            FileSecureStore second(withRing(keyring, other));
            QVERIFY(second.write(QStringLiteral("cookies"), QStringLiteral("second")));
        }
        QCOMPARE(keyring.entries.size(), 2);
        QVERIFY(keyring.entries.contains(FileSecureStore::keyringEntry(folder_)));
        QVERIFY(keyring.entries.contains(FileSecureStore::keyringEntry(other)));
        QVERIFY(FileSecureStore::keyringEntry(folder_) != FileSecureStore::keyringEntry(other));
        // The entry follows the folder, not the path that led to it.
        QCOMPARE(FileSecureStore::keyringEntry(folder_ + QStringLiteral("/../Quelmo/")),
                 FileSecureStore::keyringEntry(folder_));
        // Losing one entry costs only its own store.
        keyring.entries.remove(FileSecureStore::keyringEntry(other));
        // The second folder's entry is gone by now, yet this store still opens with its own.
        FileSecureStore first(withRing(keyring));
        QCOMPARE(first.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("first")));
    }

    // Another start of the same folder wrote its key right after this one: the key
    // that stands in the keyring is the one to seal with.
    void clashTakesTheKeyThatStands() {
        FakeKeyring keyring;
        const QByteArray theirs(32, 't');
        // Replaces each key the store writes with another start's key. A store that sealed with
        // the key it made, without reading the entry back, would write a file that the next start
        // cannot open.
        keyring.afterWrite = [&](const QString &entry) { keyring.entries.insert(entry, theirs); };
        {
            FileSecureStore s(withRing(keyring));
            QVERIFY(s.usable());
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("c")));
        }
        keyring.afterWrite = nullptr;
        QCOMPARE(keyring.entries.value(FileSecureStore::keyringEntry(folder_)), theirs);
        FileSecureStore again(withRing(keyring));
        QCOMPARE(again.read(QStringLiteral("cookies")), std::optional<QString>(QStringLiteral("c")));
        QVERIFY(reports_.lines.isEmpty());
        QCOMPARE(keyring.writes, 1);
    }

    // Stores sealed before each folder had its own entry have their key under the
    // one name every folder shared.
    void keyUnderTheSharedEntryIsTakenOver_data() {
        QTest::addColumn<bool>("opens");
        QTest::newRow("the shared key opens the store") << true;
        QTest::newRow("the shared key is another folder's") << false;
    }
    // A start without an entry of its own has to try the shared key. If that opens the store, it
    // is copied under the folder's own entry; if not, the store is set aside and a new key is
    // made.
    void keyUnderTheSharedEntryIsTakenOver() {
        QFETCH(bool, opens);
        const QString shared = QStringLiteral("secure-store-key");
        const QString own = FileSecureStore::keyringEntry(folder_);
        FakeKeyring keyring;
        {
            FileSecureStore s(withRing(keyring));
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("c")));
        }
        // Removes the folder's own entry and keeps its key, so that this key can be placed under
        // the shared name.
        const QByteArray key = keyring.entries.take(own);
        keyring.entries.insert(shared, opens ? key : QByteArray(32, 'o'));
        const int writes = keyring.writes;
        {
            FileSecureStore s(withRing(keyring));
            QVERIFY(s.usable());
            QCOMPARE(s.read(QStringLiteral("cookies")), opens ? std::optional<QString>(QStringLiteral("c"))
                                                              : std::nullopt);
        }
        // One write in either row: the copied key in the first, a new key in the second.
        QCOMPARE(keyring.writes, writes + 1);
        QVERIFY(keyring.entries.contains(own));
        // Another folder may still need the shared entry.
        QVERIFY(keyring.entries.contains(shared));
        const QStringList aside = QDir(folder_).entryList({QStringLiteral("store.bin.unreadable-*")}, QDir::Files);
        if (opens) {
            // The same key under the new name, so the store does not have to be sealed again.
            QCOMPARE(keyring.entries.value(own), key);
            QVERIFY(aside.isEmpty());
            QVERIFY(reports_.lines.isEmpty());
        } else {
            // The keyring answers and holds no key for this store: it is truly lost.
            QCOMPARE(aside.size(), 1);
            QCOMPARE(reports_.lines.size(), 1);
            QVERIFY2(reports_.lines.first().contains(QStringLiteral("no key for it")),
                     qPrintable(reports_.lines.first()));
        }
        // Shows that the folder no longer depends on the shared entry after one start.
        keyring.entries.remove(shared);
        FileSecureStore again(withRing(keyring));
        QVERIFY(again.usable());
        QCOMPARE(again.read(QStringLiteral("cookies")), opens ? std::optional<QString>(QStringLiteral("c"))
                                                              : std::nullopt);
    }

    // A save that stopped between writing its temporary copy and renaming it.
    void leftoverOfAnInterruptedSaveIsDeleted_data() {
        QTest::addColumn<bool>("closed");
        QTest::newRow("store opens") << false;
        QTest::newRow("store closed: keyring locked") << true;
    }
    void leftoverOfAnInterruptedSaveIsDeleted() {
        QFETCH(bool, closed);
        FakeKeyring keyring;
        const QString file = folder_ + QStringLiteral("/store.bin");
        {
            FileSecureStore s(withRing(keyring));
            QVERIFY(s.write(QStringLiteral("cookies"), QStringLiteral("signed-in")));
            QVERIFY(s.write(QStringLiteral("bak:u1"), QStringLiteral("old backup key")));
        }
        // The whole sealed copy, as the atomic save leaves it, holding an entry that the
        // app removes afterwards.
        const QString leftover = file + QStringLiteral(".QrStUv");
        // Copied while "bak:u1" still exists. Left in place, the copy would keep the entry on disk
        // in sealed form after its removal.
        QVERIFY(QFile::copy(file, leftover));
        {
            FileSecureStore s(withRing(keyring));
            QVERIFY(s.remove(QStringLiteral("bak:u1")));
        }
        // Begins with store.bin and a dot just like the leftover, so the cleanup has to tell the
        // two apart and spare this one.
        const QString keptAside = file + QStringLiteral(".unreadable-20240101-000000");
        {
            QFile f(keptAside);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kept for the user");
        }
        // The cleanup needs no key, so it must also happen when the store stays closed.
        keyring.locked = closed;
        {
            FileSecureStore s(withRing(keyring));
            QCOMPARE(s.usable(), !closed);
        }
        QVERIFY(!QFileInfo::exists(leftover));
        QStringList left = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
        // entryList() sorts by name by default, so the order can be compared directly.
        QCOMPARE(left, (QStringList{QStringLiteral("store.bin"), QStringLiteral("store.bin.unreadable-20240101-000000")}));
        keyring.locked = false;
        FileSecureStore s(withRing(keyring));
        QCOMPARE(s.keys(), QStringList{QStringLiteral("cookies")});
    }

    // Losing the key also loses the store sealed with it, so both files are set aside, each under
    // its own name, and a fresh pair takes their place.
    void damagedKeyFileIsKeptAside() {
        {
            FileSecureStore s(opts());
            QVERIFY(s.write(QStringLiteral("k"), QStringLiteral("v")));
        }
        {
            QFile k(folder_ + QStringLiteral("/key"));
            QVERIFY(k.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Five bytes, where the keys elsewhere in these cases have 32.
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

// Runs the cases with a core application and no display. The moc include that follows is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestFileSecureStore)
#include "test_file_secure_store.moc"
