// Key pairs, their stored form, PKCS#8 reading and the keys of a backup PIN.
#include "core/crypto.h"
#include "core/keys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace quel;

namespace {

QByteArray H(const char *hex) { return QByteArray::fromHex(hex); }

template <typename F> QString failureOf(F &&f) {
    try {
        f();
    } catch (const CryptoError &e) {
        return e.message;
    }
    return QStringLiteral("<no error>");
}

// RFC 5903's first P-256 key.
const char *kD = "c88f01f510d9ac3f70a292daa2316de544e9aab8afe84049c62a9c57862d1433";
const char *kPoint = "04dad0b65394221cf9b051e1feca5787d098dfe637fc90b9ef945d0c3772581180"
                     "5271a0461cdb8252d61f1c456fa3e59ab1f45b33accf5f58389e0577b8990bb3";
// n − 1
const char *kLast = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550";
const char *kOrder = "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551";
// A PKCS#8 form of kD as OpenSSL writes it (with the public key inside).
const char *kPkcs8 =
    "308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420"
    "c88f01f510d9ac3f70a292daa2316de544e9aab8afe84049c62a9c57862d1433"
    "a14403420004dad0b65394221cf9b051e1feca5787d098dfe637fc90b9ef945d0c3772581180"
    "5271a0461cdb8252d61f1c456fa3e59ab1f45b33accf5f58389e0577b8990bb3";

// The stretched bytes, or the failure text. QCoro::waitFor passes no exception on
// (it would wait for ever), so the failure is caught inside the coroutine.
struct Stretch {
    QByteArray bytes;
    QString error;
};

Stretch stretchedWaiting(QString user, QString pin, QByteArray salt, qint64 iterations) {
    auto run = [](QString user, QString pin, QByteArray salt, qint64 iterations) -> QCoro::Task<Stretch> {
        Stretch result;
        try {
            result.bytes = co_await stretchPin(user, pin, salt, iterations);
        } catch (const CryptoError &e) {
            result.error = e.message;
        }
        co_return result;
    };
    return QCoro::waitFor(run(user, pin, salt, iterations));
}

} // namespace

class TestKeys : public QObject {
    Q_OBJECT
private slots:
    void fromPrivateKnownPair();
    void fromPrivateRange_data();
    void fromPrivateRange();
    void generateGivesUsablePairs();
    void storedFormRoundTrip();
    void fromStoreRefuses_data();
    void fromStoreRefuses();
    void pkcs8Scan_data();
    void pkcs8Scan();
    void backupKeysFromStretchedPin();
    void openBackupKeyWithWrongPin();
    void backupIterations_data();
    void backupIterations();
    void stretchPinOnWorker();
    void stretchPinZeroIsOneRound();
    void stretchPinRefusesCount_data();
    void stretchPinRefusesCount();
};

void TestKeys::fromPrivateKnownPair() {
    const KeyPair p = KeyPair::fromPrivate(toBig(H(kD)));
    QCOMPARE(p.pub, QString::fromLatin1(H(kPoint).toBase64()));
    QCOMPARE(p.pub.size(), 88);
    // The id is the same everywhere: it depends only on the public point.
    QCOMPARE(p.id, QStringLiteral("320e65a0432b88f3"));
    QCOMPARE(p.id, hexOf(sha256(H(kPoint))).left(16));
    QCOMPARE(p.d, toBig(H(kD)));
}

void TestKeys::fromPrivateRange_data() {
    QTest::addColumn<QByteArray>("d");
    QTest::addColumn<bool>("ok");
    QTest::newRow("0") << QByteArray() << false;
    QTest::newRow("1") << H("01") << true;
    QTest::newRow("n - 1") << H(kLast) << true;
    QTest::newRow("n") << H(kOrder) << false;
    QTest::newRow("2^256 - 1") << QByteArray(32, '\xff') << false;
    QTest::newRow("33 bytes") << (H("01") + QByteArray(32, '\0')) << false;
}

void TestKeys::fromPrivateRange() {
    QFETCH(QByteArray, d);
    QFETCH(bool, ok);
    if (ok) {
        const KeyPair p = KeyPair::fromPrivate(toBig(d));
        QCOMPARE(p.id.size(), 16);
        QCOMPARE(unb64(p.pub).size(), 65);
    } else {
        QCOMPARE(failureOf([&] { KeyPair::fromPrivate(toBig(d)); }), QStringLiteral("not a private key of P-256"));
    }
}

void TestKeys::generateGivesUsablePairs() {
    const KeyPair a = KeyPair::generate();
    const KeyPair b = KeyPair::generate();
    QVERIFY(a.id != b.id);
    QVERIFY(!a.d.isZero() && a.d < p256Order());
    QCOMPARE(KeyPair::fromPrivate(a.d).pub, a.pub);
    QCOMPARE(ecdhBits(a.d, b.pub), ecdhBits(b.d, a.pub));
}

void TestKeys::storedFormRoundTrip() {
    const KeyPair p = KeyPair::fromPrivate(BigInt(5));
    const QString stored = p.toStore();
    QCOMPARE(stored, QStringLiteral(R"({"d":"%1","pub":"%2"})")
                         .arg(QString(63, u'0') + u'5', p.pub));
    const std::optional<KeyPair> back = KeyPair::fromStore(stored);
    QVERIFY(back.has_value());
    QCOMPARE(back->id, p.id);
    QCOMPARE(back->pub, p.pub);
    QCOMPARE(back->d, p.d);
    const KeyPair g = KeyPair::generate();
    QCOMPARE(KeyPair::fromStore(g.toStore())->id, g.id);
}

void TestKeys::fromStoreRefuses_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    const KeyPair p = KeyPair::fromPrivate(toBig(H(kD)));
    QString pubChanged = p.pub;
    pubChanged[10] = pubChanged[10] == u'A' ? u'B' : u'A';
    const auto form = [](const QString &d, const QJsonValue &pub) {
        QJsonObject o{{"d", d}};
        if (!pub.isUndefined()) o.insert("pub", pub);
        return std::optional<QString>(QString::fromUtf8(QJsonDocument(o).toJson()));
    };
    QTest::newRow("missing") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(QString());
    QTest::newRow("not JSON") << std::optional<QString>("{d:");
    QTest::newRow("a list") << std::optional<QString>("[1,2]");
    QTest::newRow("d a number") << std::optional<QString>(QStringLiteral(R"({"d":5,"pub":"%1"})").arg(p.pub));
    QTest::newRow("d not hexadecimal") << form("xyz", p.pub);
    QTest::newRow("d empty") << form("", p.pub);
    QTest::newRow("d zero") << form(QString(64, u'0'), p.pub);
    QTest::newRow("d is n") << form(kOrder, p.pub);
    QTest::newRow("pub changed by one character") << form(kD, pubChanged);
    QTest::newRow("pub missing") << form(kD, QJsonValue(QJsonValue::Undefined));
    QTest::newRow("pub of another pair") << form(kD, KeyPair::fromPrivate(BigInt(2)).pub);
}

void TestKeys::fromStoreRefuses() {
    QFETCH(std::optional<QString>, stored);
    QVERIFY(!KeyPair::fromStore(stored).has_value());
}

void TestKeys::pkcs8Scan_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("result"); // the pair's id, or the failure text
    const QString id = QStringLiteral("320e65a0432b88f3");
    const QByteArray mark = H("0201010420");
    QTest::newRow("OpenSSL's PKCS#8") << H(kPkcs8) << id;
    QTest::newRow("pattern and exactly 32 bytes") << (mark + H(kD)) << id;
    QTest::newRow("bytes before the pattern") << (H("30770201") + mark + H(kD)) << id;
    QTest::newRow("only 31 bytes after the pattern") << (mark + H(kD).left(31)) << "not a P-256 private key";
    QTest::newRow("no pattern") << H("3003020100") << "not a P-256 private key";
    QTest::newRow("nothing") << QByteArray() << "not a P-256 private key";
    QTest::newRow("first pattern wins") << (mark + H(kD) + mark + QByteArray(31, '\0') + '\x01') << id;
    QTest::newRow("first pattern with scalar 0")
        << (mark + QByteArray(32, '\0') + mark + H(kD)) << "not a private key of P-256";
    QTest::newRow("first pattern with scalar n") << (mark + H(kOrder)) << "not a private key of P-256";
}

void TestKeys::pkcs8Scan() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, result);
    QString got;
    try {
        got = keyPairFromPkcs8(bytes).id;
    } catch (const CryptoError &e) {
        got = e.message;
    }
    QCOMPARE(got, result);
}

void TestKeys::backupKeysFromStretchedPin() {
    const QByteArray stretched = pbkdf2Sha256(backupPassword("u1", "1234"), "salt", 10);
    const BackupKeys k(stretched);
    QCOMPARE(k.lock.size(), 32);
    QCOMPARE(unb64(k.auth).size(), 32);
    // The proof sent to the service never reveals the lock key.
    QVERIFY(unb64(k.auth) != k.lock);
    QVERIFY(BackupKeys(pbkdf2Sha256(backupPassword("u2", "1234"), "salt", 10)).auth != k.auth);
}

void TestKeys::openBackupKeyWithWrongPin() {
    const QByteArray pkcs8 = H(kPkcs8);
    const QString user = "u1", backupId = "320e65a0432b88f3";
    const BackupKeys right(pbkdf2Sha256(backupPassword(user, "1234"), "salt", 3));
    const QByteArray iv = randomBytes(12);
    const QString ct = b64(gcmSeal(right.lock, iv, backupPassword(user, backupId), pkcs8));
    QCOMPARE(openBackupKey(right.lock, user, backupId, b64(iv), ct).id, backupId);

    const BackupKeys wrong(pbkdf2Sha256(backupPassword(user, "1235"), "salt", 3));
    QCOMPARE(failureOf([&] { openBackupKey(wrong.lock, user, backupId, b64(iv), ct); }),
             QStringLiteral("the tag does not verify"));
    QCOMPARE(failureOf([&] { openBackupKey(right.lock, user, "other-id", b64(iv), ct); }),
             QStringLiteral("the tag does not verify"));
    // Sealed bytes that open but hold no key.
    const QString junk = b64(gcmSeal(right.lock, iv, backupPassword(user, backupId), "no key here"));
    QCOMPARE(failureOf([&] { openBackupKey(right.lock, user, backupId, b64(iv), junk); }),
             QStringLiteral("not a P-256 private key"));
}

void TestKeys::backupIterations_data() {
    QTest::addColumn<QJsonValue>("iters");
    QTest::addColumn<qint64>("expected"); // -1: refused
    QTest::newRow("whole number") << QJsonValue(100000) << qint64(100000);
    QTest::newRow("fraction cut") << QJsonValue(1000.7) << qint64(1000);
    QTest::newRow("number as text") << QJsonValue("5000") << qint64(5000);
    QTest::newRow("lowest") << QJsonValue(1) << qint64(1);
    QTest::newRow("highest") << QJsonValue(10000000) << qint64(10000000);
    QTest::newRow("highest plus a fraction") << QJsonValue(10000000.5) << qint64(10000000);
    QTest::newRow("zero is one round") << QJsonValue(0) << qint64(1);
    QTest::newRow("zero as text") << QJsonValue("0") << qint64(1);
    QTest::newRow("half is one round") << QJsonValue(0.5) << qint64(1);
    QTest::newRow("just below zero") << QJsonValue(-0.5) << qint64(-1);
    QTest::newRow("negative") << QJsonValue(-5) << qint64(-1);
    QTest::newRow("one too many") << QJsonValue(10000001) << qint64(-1);
    QTest::newRow("huge") << QJsonValue(1e300) << qint64(-1);
    QTest::newRow("huge text") << QJsonValue("99999999999999999999") << qint64(-1);
    QTest::newRow("text with letters") << QJsonValue("12a") << qint64(-1);
    QTest::newRow("text with space") << QJsonValue(" 12") << qint64(-1);
    QTest::newRow("negative text") << QJsonValue("-12") << qint64(-1);
    QTest::newRow("empty text") << QJsonValue("") << qint64(-1);
    QTest::newRow("bool") << QJsonValue(true) << qint64(-1);
    QTest::newRow("null") << QJsonValue() << qint64(-1);
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << qint64(-1);
}

void TestKeys::backupIterations() {
    QFETCH(QJsonValue, iters);
    QFETCH(qint64, expected);
    QCOMPARE(quel::backupIterations(iters).value_or(-1), expected);
}

void TestKeys::stretchPinOnWorker() {
    const QByteArray salt = H("0011223344556677");
    const Stretch got = stretchedWaiting("u1", "4321", salt, 1000);
    QCOMPARE(got.error, QString());
    QCOMPARE(got.bytes.toHex(), pbkdf2Sha256(backupPassword("u1", "4321"), salt, 1000).toHex());
}

void TestKeys::stretchPinZeroIsOneRound() {
    const QByteArray salt = H("0011223344556677");
    const Stretch got = stretchedWaiting("u1", "4321", salt, 0);
    QCOMPARE(got.error, QString());
    QCOMPARE(got.bytes.toHex(), pbkdf2Sha256(backupPassword("u1", "4321"), salt, 1).toHex());
}

void TestKeys::stretchPinRefusesCount_data() {
    QTest::addColumn<qint64>("iterations");
    QTest::newRow("negative") << qint64(-1);
    QTest::newRow("above ten million") << qint64(10000001);
}

void TestKeys::stretchPinRefusesCount() {
    QFETCH(qint64, iterations);
    QCOMPARE(stretchedWaiting("u1", "4321", "salt", iterations).error,
             QStringLiteral("The backup could not be opened. Please try again."));
}

QTEST_GUILESS_MAIN(TestKeys)
#include "test_keys.moc"
