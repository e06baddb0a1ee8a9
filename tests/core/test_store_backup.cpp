// The backup PIN through the store, as the settings page's dialog uses it: the
// right PIN opens the backup, reloads the list and makes the open chat's locked
// messages readable; anything else gives the text the dialog shows.
#include "road_rig.h"

#include "core/keys.h"
#include "service/keys_state.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace quel;
using namespace quel::road;

namespace {

// Bela's and Asha's setup and the success row all use this PIN; the wrong-PIN row uses its
// reverse, 0852, so the length and the characters stay valid.
const QString kPin = QStringLiteral("2580");
const QString kBackupPath = QStringLiteral("/api/quel/backup");
const QString kOpenPath = QStringLiteral("/api/quel/backup/open");
const QString kListPath = QStringLiteral("/api/quel/chats");

// The output is fixed bytes, the private number, more fixed bytes and the decoded public key,
// strictly in that order. It is the plain text that makeBackup seals and that the store must be
// able to read back once the PIN is right.
QByteArray pkcs8Of(const KeyPair &pair)
{
    return QByteArray::fromHex("308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420")
           + fromBig(pair.d) + QByteArray::fromHex("a144034200") + unb64(pair.pub);
}

// A backup pair sealed under a PIN, as another client of the account made it.
struct Made {
    // Kept in the clear so that a test can wrap a chat key for the pair or put its id into a
    // hand-made answer.
    KeyPair pair;
    // What the service stores: salt, count and auth value beside the sealed private key, but
    // neither the PIN nor the lock key.
    service::BackupSeed seed;
};

// The user and the PIN together are stretched by PBKDF2, and the result is split into two keys:
// auth goes into the seed, while lock seals the private key here and is then dropped.
Made makeBackup(const QString &user, const QString &pin)
{
    Made m;
    m.pair = KeyPair::generate();
    const QByteArray salt = randomBytes(16);
    const qint64 iterations = 1000;
    const BackupKeys keys(pbkdf2Sha256(backupPassword(user, pin), salt, iterations));
    const QByteArray iv = randomBytes(12);
    m.seed.id = m.pair.id;
    m.seed.pub = m.pair.pub;
    m.seed.salt = b64(salt);
    // The salt and the count travel in the seed because the device has to repeat the same
    // derivation; a different count would give different keys for the right PIN.
    m.seed.iters = iterations;
    m.seed.auth = keys.auth;
    m.seed.iv = b64(iv);
    // The user and the pair's id are bound into the seal too, so the ciphertext opens only for the
    // same account and the same pair id.
    m.seed.ct = b64(gcmSeal(keys.lock, iv, backupPassword(user, m.pair.id), pkcs8Of(m.pair)));
    return m;
}

// Keeps the device's live line refused, so that the only reloads and openings are
// the ones the PIN brings (the live line's own "hello" and "keys" would bring them too).
void withoutLiveLine(Road &road, Gadget &g)
{
    *g.hold = true;
    // The large count keeps the refusal in force over every reconnect within a test; the refusals
    // set without a count are used up by one request. Call this before start().
    road.svc.failWith(QStringLiteral("/api/quel/stream"), 403, QByteArray("{\"error\":\"Not now.\"}"), 100000);
}

// An empty optional means the backup was opened, otherwise it holds the dialog's text. The store
// must turn every failure into text, so an exception ends the run at once.
std::optional<QString> opened(Gadget &g, const QString &pin)
{
    const auto o = test::run(g.store->openBackup(pin));
    if (!o.ok()) qFatal("openBackup threw: %s", qPrintable(o.describe()));
    return *o.value;
}

} // namespace

class TestStoreBackup : public QObject {
    Q_OBJECT

private slots:
    void theRightPinOpensLockedMessages();
    void whatTheDialogShows_data();
    void whatTheDialogShows();
};

void TestStoreBackup::theRightPinOpensLockedMessages()
{
    Road road;
    const Made made = makeBackup(road.asha, kPin);
    // The backup has to be on the service before Asha's device starts, because that is when the
    // device learns that a PIN is needed.
    road.svc.keys().setBackup(road.asha, made.seed);

    // Bela writes with a key whose only copy for Asha is the one for her backup pair.
    Gadget &b = *road.b1;
    QVERIFY(b.start());
    const QString kid = QStringLiteral("feedc0ffee00");
    const QByteArray key = randomBytes(32);
    const KeyPair &sender = *b.ring->device;
    // The wrapping key comes from Bela's private key and the backup's public key. Her public key
    // goes into the copy so that the holder of the backup's private key can derive the same
    // wrapping key.
    const QJsonObject copy = makeKeyCopy(wrapKeyFor(sender.d, made.pair.pub), sender.pub, road.chat, kid, key);
    const QJsonObject post{{"kid", kid}, {"epoch", 1}, {"wraps", QJsonObject{{made.pair.id, copy}}}};
    QVERIFY(test::run(b.api->req("POST", QStringLiteral("/api/quel/chats/%1/keys").arg(road.chat), post)).ok());
    const QString body = QString::fromUtf8(QJsonDocument(QJsonObject{{"t", "from the old phone"}}).toJson(QJsonDocument::Compact));
    // Chat, key id and sender are part of the seal, so the seeded message must carry exactly these
    // values or it would stay locked even with the right key.
    const SealedText sealed = sealBody(key, road.chat, kid, road.bela, body);
    const QString id = road.svc.messages().seed(road.chat, road.bela, QJsonObject{{"kid", kid}, {"iv", sealed.iv}, {"ct", sealed.ct}});

    // Asha's new device: the message is there but cannot be read before the PIN.
    Gadget &a = *road.a1;
    withoutLiveLine(road, a);
    QVERIFY(a.start());
    QVERIFY(eventually([&] { return a.store->chatsLoaded && a.store->listLoad && a.store->listLoad->done(); }));
    QVERIFY(a.ring->needsPin());
    a.open(road.chat);
    QCOMPARE(a.msgs()->size(), 1);
    QVERIFY(!a.msgs()->first().body);
    // Taken only after the first load is done; an unfinished one could otherwise be mistaken for
    // the reload that the PIN brings.
    const int lists = road.svc.requestCount(kListPath);

    // The spy is in place before the PIN is given, because the signal may come while openBackup is
    // still running; the check below accepts it then or up to a second later.
    QSignalSpy changed(a.store.get(), &QuelStore::changed);
    QCOMPARE(opened(a, kPin), std::optional<QString>());
    QVERIFY(!a.ring->needsPin());
    QVERIFY(changed.count() > 0 || changed.wait(1000));
    QVERIFY(eventually([&] { return a.msgs()->first().body.has_value(); }));
    QVERIFY(eventually([&] { return road.svc.requestCount(kListPath) == lists + 1; }));
    QCOMPARE(a.msgs()->first().id, id);
    QCOMPARE(a.msgs()->first().text(), QStringLiteral("from the old phone"));
    QVERIFY(a.secure.values.contains("bak:" + road.asha));
}

void TestStoreBackup::whatTheDialogShows_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("text");
    // How often the opening path is asked: 0 where the failure shows before the auth value is
    // sent, 1 where it shows in or after the opening answer.
    QTest::addColumn<int>("openAsks");
    QTest::newRow("a wrong PIN") << "" << "0852" << "That PIN is not right." << 1;
    QTest::newRow("no backup") << "none" << kPin << "There is no backup for this account." << 0;
    QTest::newRow("a record with a broken salt") << "salt" << kPin << "The backup could not be opened. Please try again." << 0;
    QTest::newRow("a record without a count") << "iters" << kPin << "The backup could not be opened. Please try again." << 0;
    QTest::newRow("an opening answer that is a list") << "answer" << kPin
                                                       << "The backup could not be opened. Please try again." << 1;
    QTest::newRow("a sealed key that does not open") << "sealed" << kPin
                                                     << "The backup could not be opened on this phone." << 1;
    QTest::newRow("the service is down") << "down" << kPin << "Down for a moment." << 0;
}

void TestStoreBackup::whatTheDialogShows()
{
    QFETCH(QString, fault);
    QFETCH(QString, pin);
    QFETCH(QString, text);
    QFETCH(int, openAsks);

    Road road;
    const Made made = makeBackup(road.asha, kPin);
    if (fault != "none") road.svc.keys().setBackup(road.asha, made.seed);
    Gadget &a = *road.a1;
    withoutLiveLine(road, a);
    QVERIFY(a.start());
    QVERIFY(eventually([&] { return a.store->chatsLoaded && a.store->listLoad && a.store->listLoad->done(); }));
    const int lists = road.svc.requestCount(kListPath);
    const int opens = road.svc.requestCount(kOpenPath);

    // A well-formed record to start from, so that each of the two record faults breaks exactly one
    // field.
    QJsonObject record{{"on", true}, {"id", made.pair.id}, {"salt", made.seed.salt}, {"iters", 1000}};
    if (fault == "salt") record.insert("salt", "not base64 at all!");
    if (fault == "iters") record.remove("iters");
    if (fault == "salt" || fault == "iters") road.svc.failWith(kBackupPath, 200, QJsonDocument(record).toJson());
    if (fault == "answer") road.svc.failWith(kOpenPath, 200, QByteArray("[\"id\"]"));
    // The id and the iv are the real ones and only the ciphertext is random, so the answer has the
    // right shape and fails at the GCM check on the device.
    if (fault == "sealed")
        road.svc.failWith(kOpenPath, 200, QJsonDocument(QJsonObject{{"id", made.pair.id}, {"iv", made.seed.iv}, {"ct", b64(randomBytes(90))}}).toJson());
    if (fault == "down") road.svc.failWith(kBackupPath, 503, QByteArray("{\"error\":\"Down for a moment.\"}"));

    QCOMPARE(opened(a, pin), std::optional<QString>(text));
    QCOMPARE(road.svc.requestCount(kOpenPath) - opens, openAsks);
    // After a failure the device still asks for the PIN; without a backup there is nothing to ask
    // for.
    QCOMPARE(a.ring->needsPin(), fault != "none");
    QVERIFY(!a.secure.values.contains("bak:" + road.asha));
    QCOMPARE(a.store->phase, Phase::ready);
    // Nothing was reloaded: the user may simply try again.
    QTest::qWait(50);
    QCOMPARE(road.svc.requestCount(kListPath), lists);
    // The fault was used up by the first try, so the right PIN now works on the same store: a
    // failed try leaves nothing behind that blocks the next one.
    if (fault != "none") QCOMPARE(opened(a, kPin), std::optional<QString>());
}

QTEST_GUILESS_MAIN(TestStoreBackup)
#include "test_store_backup.moc"
