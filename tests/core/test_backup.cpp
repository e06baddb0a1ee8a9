// The account's key backup through the local service: when the PIN is asked for,
// what a right or wrong PIN does, and what the user reads when it cannot open.
#include "key_ring_rig.h"

#include <QJsonDocument>

using namespace quel;
using namespace quel::test;

namespace {

// Tests count requests to this path to tell whether openBackup() got as far as asking the service,
// and plant faulty answers on it.
const QString kOpenPath = QStringLiteral("/api/quel/backup/open");

// A backup pair sealed under a PIN, as another client of the account made it.
struct Made {
    KeyPair pair;
    service::BackupSeed seed;
};

// Puts the private number and the decoded public key between fixed byte strings, giving the form
// of the key that is sealed into a backup. The order of the four parts is fixed.
QByteArray pkcs8Of(const KeyPair &pair)
{
    return QByteArray::fromHex("308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420")
           + fromBig(pair.d) + QByteArray::fromHex("a144034200") + unb64(pair.pub);
}

// The user and PIN are stretched with a random salt into two keys: auth goes into the record for
// the service to check, while lock seals the private key and is left out of the record. Pair, salt
// and iv are new on every call, so two calls with the same PIN give unrelated records.
Made makeBackup(const QString &user, const QString &pin, qint64 iterations = 1000)
{
    Made m;
    m.pair = KeyPair::generate();
    const QByteArray salt = randomBytes(16);
    const BackupKeys keys(pbkdf2Sha256(backupPassword(user, pin), salt, iterations));
    const QByteArray iv = randomBytes(12);
    m.seed.id = m.pair.id;
    m.seed.pub = m.pair.pub;
    m.seed.salt = b64(salt);
    m.seed.iters = iterations;
    m.seed.auth = keys.auth;
    m.seed.iv = b64(iv);
    // The third argument ties the sealed text to this user and pair id. Opening must supply the
    // same value, so a record moved to another account will not open.
    m.seed.ct = b64(gcmSeal(keys.lock, iv, backupPassword(user, m.pair.id), pkcs8Of(m.pair)));
    return m;
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    void needsPinFollowsTheRecord_data();
    void needsPinFollowsTheRecord();
    void failedRecordReadKeepsWhatWasKnown();
    void rightPinOpensTheBackupAndItsCopies();
    void unreadableStoreKeepsTheOpenedBackup();
    void zeroIterationsStretchOnce();
    void wrongPinShowsTheServiceText();
    void noBackupIsSaidWithoutAskingToOpen_data();
    void noBackupIsSaidWithoutAskingToOpen();
    void sealedKeyThatWillNotOpen_data();
    void sealedKeyThatWillNotOpen();
    void malformedRecordOrAnswer_data();
    void malformedRecordOrAnswer();
};

// The PIN is needed only when the record is on and the stored pair is not the one it names. A
// stored pair counts as open only when the record is on and the ids match, so a leftover pair is
// ignored once the backup is off.
void TestBackup::needsPinFollowsTheRecord_data()
{
    QTest::addColumn<QString>("record");  // none, on, off
    QTest::addColumn<QString>("stored");  // none, same, other
    QTest::addColumn<bool>("needsPin");
    QTest::addColumn<bool>("open");
    QTest::newRow("no backup") << "none" << "none" << false << false;
    QTest::newRow("backup on, nothing stored") << "on" << "none" << true << false;
    QTest::newRow("backup on, its pair stored") << "on" << "same" << false << true;
    QTest::newRow("backup on, another pair stored") << "on" << "other" << true << false;
    QTest::newRow("backup off, its pair stored") << "off" << "same" << false << false;
    QTest::newRow("no backup, a pair stored") << "none" << "same" << false << false;
}

void TestBackup::needsPinFollowsTheRecord()
{
    QFETCH(QString, record);
    QFETCH(QString, stored);
    QFETCH(bool, needsPin);
    QFETCH(bool, open);
    World w;
    const QString a = w.user("asha");
    // Made in every row, even when no record is placed, because the "same" rows need its pair for
    // the store.
    Made m = makeBackup(a, "2580");
    m.seed.on = record == "on";
    if (record != "none") w.svc.keys().setBackup(a, m.seed);
    auto a1 = w.phone(a);
    // The store has to be filled before start(), which is where the kept pair is looked up.
    if (stored == "same") a1->dev.store.values.insert("bak:" + a, m.pair.toStore());
    if (stored == "other") a1->dev.store.values.insert("bak:" + a, KeyPair::generate().toStore());

    QVERIFY(a1->start());
    QCOMPARE(a1->ring.needsPin(), needsPin);
    QCOMPARE(a1->ring.backup.has_value(), open);
    if (open) QCOMPARE(a1->ring.backup->id, m.pair.id);
    // Holds in every row, also without a backup: a value here means that the record was read, not
    // that a backup exists.
    QCOMPARE(a1->ring.backupInfo.has_value(), true);
}

void TestBackup::failedRecordReadKeepsWhatWasKnown()
{
    World w;
    const QString a = w.user("asha");
    const Made m = makeBackup(a, "2580");
    w.svc.keys().setBackup(a, m.seed);
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    QVERIFY(a1->ring.needsPin());
    // Set after the first start, so there is a good reading to fall back on when the second one
    // fails.
    w.svc.failWith(QStringLiteral("/api/quel/backup"), 500, QByteArray("{\"error\":\"Down.\"}"));
    QVERIFY(a1->start()); // the backup step fails quietly
    QVERIFY(a1->ring.needsPin());
    QCOMPARE(a1->ring.backupInfo->value("id").toString(), m.pair.id);
    // One read for each start(), with the failed one counted too.
    QCOMPARE(w.svc.requestCount(QStringLiteral("/api/quel/backup")), 2);
}

void TestBackup::rightPinOpensTheBackupAndItsCopies()
{
    World w;
    const QString a = w.user("asha"), b = w.user("bilal");
    const QString chat = w.svc.addChat({a, b});
    // Uses 2000 rounds instead of the default 1000, so the PIN opens this backup only if the count
    // is taken from the record.
    const Made m = makeBackup(a, "2580", 2000);
    w.svc.keys().setBackup(a, m.seed);

    // B's device writes a key with a copy for A's backup pair only.
    auto b1 = w.phone(b);
    QVERIFY(b1->start());
    const QString kid = QStringLiteral("feedc0ffee00");
    const QByteArray key = randomBytes(32);
    const KeyPair &sender = *b1->ring.device;
    const QJsonObject copy = makeKeyCopy(wrapKeyFor(sender.d, m.pair.pub), sender.pub, chat, kid, key);
    // The only entry is for the backup pair's id. A's new device has a pair of its own and finds
    // no copy made for it.
    const QJsonObject post{{"kid", kid}, {"epoch", 1}, {"wraps", QJsonObject{{m.pair.id, copy}}}};
    const auto posted = run(b1->dev.api->req("POST", w.keysPath(chat), post));
    QVERIFY(posted.ok());
    QCOMPARE(posted.value->toObject().value("has").toObject().value(m.pair.id), QJsonValue(true));

    // A new device of A cannot read it before the PIN.
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    QVERIFY(a1->ring.needsPin());
    // The sync itself succeeds although the copy cannot be opened yet; a missing backup pair is
    // not an error.
    QVERIFY(a1->sync(chat));
    QVERIFY(!a1->ring.has(chat, kid));
    QVERIFY(a1->ring.failedCopies.isEmpty()); // skipped, not failed

    const Ending opened = finish(a1->ring.openBackup("2580"));
    QVERIFY2(opened.ok, qPrintable(opened.error ? opened.error->message : opened.other));
    QVERIFY(!a1->ring.needsPin());
    QCOMPARE(a1->ring.backup->id, m.pair.id);
    // The pair is written to the store as well as kept in memory, which the restart below depends
    // on.
    QCOMPARE(KeyPair::fromStore(a1->dev.store.values.value("bak:" + a))->id, m.pair.id);

    // No time has passed, yet the next sync asks the service again and opens the copy.
    QVERIFY(a1->sync(chat));
    QCOMPARE(a1->ring.keyOf(chat, kid), std::optional<QByteArray>(key));

    // A restarted program opens the backup from what it kept.
    Phone again(w.svc, w.ca, a, &w.clock);
    // The second phone has its own store, so the kept value is carried over by hand, before
    // start() looks for it.
    again.dev.store.values.insert("bak:" + a, a1->dev.store.values.value("bak:" + a));
    QVERIFY(again.start());
    QVERIFY(!again.ring.needsPin());
    QCOMPARE(again.ring.backup->id, m.pair.id);
}

void TestBackup::zeroIterationsStretchOnce()
{
    // A record that asks for 0 rounds was made with one.
    World w;
    const QString a = w.user("asha");
    // Stretched with one round, then relabelled as zero. It opens only if the reader treats 0 as
    // 1; a negative count is refused instead, as malformedRecordOrAnswer() shows.
    Made m = makeBackup(a, "2580", 1);
    m.seed.iters = 0;
    w.svc.keys().setBackup(a, m.seed);
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    const Ending opened = finish(a1->ring.openBackup("2580"));
    QVERIFY2(opened.ok, qPrintable(opened.error ? opened.error->message : opened.other));
    QCOMPARE(a1->ring.backup->id, m.pair.id);
}

void TestBackup::unreadableStoreKeepsTheOpenedBackup()
{
    World w;
    const QString a = w.user("asha");
    const Made m = makeBackup(a, "2580");
    w.svc.keys().setBackup(a, m.seed);
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    QVERIFY(finish(a1->ring.openBackup("2580")).ok);
    // Reads fail only from here on, after the pair has been opened and stored. The second start()
    // must not take an unreadable store for one without a pair, or the user would be asked for the
    // PIN again.
    a1->dev.store.failReads = true;
    QVERIFY(a1->start());
    QVERIFY(!a1->ring.needsPin());
    QCOMPARE(a1->ring.backup->id, m.pair.id);
}

void TestBackup::wrongPinShowsTheServiceText()
{
    World w;
    const QString a = w.user("asha");
    w.svc.keys().setBackup(a, makeBackup(a, "2580").seed);
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    // Taken after start(), so that any writes made while starting are not blamed on the failed
    // opening.
    const int writes = a1->dev.store.writes;

    const Ending e = finish(a1->ring.openBackup("0852"));
    QVERIFY(e.error);
    QCOMPARE(e.error->status, 403);
    QCOMPARE(e.error->message, QStringLiteral("That PIN is not right."));
    // The service has counted the attempt, so the refusal came from there and not from a check on
    // the device.
    QCOMPARE(w.svc.keys().backupOpenAttempts(a), 1);
    QVERIFY(a1->ring.needsPin());
    QCOMPARE(a1->dev.store.writes, writes);
    QVERIFY(!a1->dev.store.values.contains("bak:" + a));
}

void TestBackup::noBackupIsSaidWithoutAskingToOpen_data()
{
    QTest::addColumn<bool>("seeded");
    QTest::newRow("never made") << false;
    QTest::newRow("switched off") << true;
}

void TestBackup::noBackupIsSaidWithoutAskingToOpen()
{
    QFETCH(bool, seeded);
    World w;
    const QString a = w.user("asha");
    if (seeded) {
        Made m = makeBackup(a, "2580");
        // The record stays on the service with its keys intact; only the switch tells the client
        // not to use it.
        m.seed.on = false;
        w.svc.keys().setBackup(a, m.seed);
    }
    auto a1 = w.phone(a);
    QVERIFY(a1->start());
    QVERIFY(!a1->ring.needsPin());
    const Ending e = finish(a1->ring.openBackup("2580"));
    QVERIFY(e.error);
    QCOMPARE(e.error->status, 404);
    QCOMPARE(e.error->message, QStringLiteral("There is no backup for this account."));
    // With no request made, the 404 and its text come from the client itself, decided from the
    // record it read at start.
    QCOMPARE(w.svc.requestCount(kOpenPath), 0);
}

void TestBackup::sealedKeyThatWillNotOpen_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("sealed for another user") << "user";
    QTest::newRow("cipher text changed") << "ct";
    QTest::newRow("no private key inside") << "pkcs8";
    QTest::newRow("iv missing from the answer") << "iv";
}

// In each row the PIN is right and the service lets the opening through; the fault lies in what
// comes back. All four must end in the same message with status 0, and leave neither an open pair
// nor a stored one.
void TestBackup::sealedKeyThatWillNotOpen()
{
    QFETCH(QString, fault);
    World w;
    const QString a = w.user("asha");
    Made m = makeBackup(a, "2580");
    // Derived again with the record's own salt and the default 1000 rounds, so lock equals the key
    // makeBackup() used and a new seal differs only in the part under test.
    const BackupKeys keys(pbkdf2Sha256(backupPassword(a, "2580"), unb64(m.seed.salt), 1000));
    if (fault == "user")
        m.seed.ct = b64(gcmSeal(keys.lock, unb64(m.seed.iv), backupPassword("u99", m.pair.id), pkcs8Of(m.pair)));
    if (fault == "ct") {
        QByteArray ct = unb64(m.seed.ct);
        // Flips a single bit of one byte, which is enough for the GCM tag check to fail.
        ct[10] = char(ct[10] ^ 1);
        m.seed.ct = b64(ct);
    }
    // These 40 bytes are sealed correctly and so decrypt without error; the failure has to come
    // from reading them as a private key.
    if (fault == "pkcs8")
        m.seed.ct = b64(gcmSeal(keys.lock, unb64(m.seed.iv), backupPassword(a, m.pair.id), QByteArray(40, '\x02')));
    if (fault == "iv") m.seed.iv.clear();
    w.svc.keys().setBackup(a, m.seed);
    // The planted answer carries id and ct but no iv, so the client has nothing to open the text
    // with.
    if (fault == "iv")
        w.svc.failWith(kOpenPath, 200, QJsonDocument(QJsonObject{{"id", m.pair.id}, {"ct", m.seed.ct}}).toJson());
    auto a1 = w.phone(a);
    QVERIFY(a1->start());

    const Ending e = finish(a1->ring.openBackup("2580"));
    QVERIFY(e.error);
    QCOMPARE(e.error->status, 0);
    QCOMPARE(e.error->message, QStringLiteral("The backup could not be opened on this phone."));
    QVERIFY(a1->ring.needsPin());
    QVERIFY(!a1->dev.store.values.contains("bak:" + a));
}

// A record or answer that cannot be used fails with something other than a
// service error, which the store shows as its "Please try again." text.
void TestBackup::malformedRecordOrAnswer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("salt not base64") << "salt";
    QTest::newRow("iteration count missing") << "itersMissing";
    QTest::newRow("iteration count negative") << "itersNegative";
    QTest::newRow("iteration count not a number") << "itersText";
    QTest::newRow("opening answer not a map") << "answer";
}

// Differs from sealedKeyThatWillNotOpen() in how it ends: there the error is filled with a message
// for the user, here error stays empty and only other has text.
void TestBackup::malformedRecordOrAnswer()
{
    QFETCH(QString, fault);
    World w;
    const QString a = w.user("asha");
    Made m = makeBackup(a, "2580");
    if (fault == "salt") m.seed.salt = "%%not base64%%";
    // A QJsonObject drops a key whose value is undefined, so this stands for a field that is
    // absent and not for null.
    if (fault == "itersMissing") m.seed.iters = QJsonValue(QJsonValue::Undefined);
    if (fault == "itersNegative") m.seed.iters = -1;
    if (fault == "itersText") m.seed.iters = "many";
    w.svc.keys().setBackup(a, m.seed);
    // Valid JSON but an array, so the request succeeds and the fault appears only when the fields
    // are looked up.
    if (fault == "answer") w.svc.failWith(kOpenPath, 200, QByteArray("[\"id\"]"));
    auto a1 = w.phone(a);
    QVERIFY(a1->start());

    const Ending e = finish(a1->ring.openBackup("2580"));
    QVERIFY(!e.ok);
    QVERIFY(!e.error);
    QVERIFY(!e.other.isEmpty());
    // A bad salt or count stops the work before anything is sent, giving 0 requests. The faulty
    // answer can only be met after asking once, giving 1.
    QCOMPARE(w.svc.requestCount(kOpenPath), fault == "answer" ? 1 : 0);
    QVERIFY(!a1->dev.store.values.contains("bak:" + a));
    QVERIFY(a1->ring.needsPin());
}

QTEST_GUILESS_MAIN(TestBackup)
#include "test_backup.moc"
