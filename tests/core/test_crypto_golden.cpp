// The fixed vectors in tests/data/crypto-golden.json were made by an independent
// implementation. Every client must produce and open exactly these bytes.
#include "core/crypto.h"
#include "core/keys.h"
#include "core/labels.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quel;

namespace {

// Recomputes each recorded value from its recorded inputs, then opens the recorded sealed data to
// get the plain values back. Qt Test runs initTestCase before the other slots, so the parsed JSON
// in golden is ready for them; they only read it and can run in any order. Sealing goes through
// the fixed:: functions, which take the iv as an argument, since a random iv would give other
// bytes on each run. A member missing from the JSON reads as empty bytes or an empty string, not
// as an error.
QByteArray H(const QJsonValue &v) { return QByteArray::fromHex(v.toString().toLatin1()); }
QString S(const QJsonObject &o, const char *k) { return o.value(QLatin1String(k)).toString(); }
BigInt D(const QJsonObject &o, const char *k) { return toBig(H(o.value(QLatin1String(k)))); }

} // namespace

class TestCryptoGolden : public QObject {
    Q_OBJECT
    QJsonObject golden;

private slots:
    void initTestCase();
    void labels();
    void body();
    void file();
    void keyCopy();
    void backup();
};

void TestCryptoGolden::initTestCase() {
    QFile f(QStringLiteral(QUEL_TEST_DATA "/crypto-golden.json"));
    // When a check fails in initTestCase, Qt Test runs none of the test functions, so they never
    // work on an empty object.
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    QVERIFY(doc.isObject());
    golden = doc.object();
}

void TestCryptoGolden::labels() {
    const QJsonObject l = golden.value("labels").toObject();
    QCOMPARE(S(l, "body"), QString::fromLatin1(labels::body));
    QCOMPARE(S(l, "file"), QString::fromLatin1(labels::file));
    QCOMPARE(S(l, "keyCopy"), QString::fromLatin1(labels::keyCopy));
    QCOMPARE(S(l, "backup"), QString::fromLatin1(labels::backup));
    QCOMPARE(S(l, "keyWrapInfo"), QString::fromLatin1(labels::keyWrapInfo));
    QCOMPARE(S(l, "backupLockInfo"), QString::fromLatin1(labels::backupLockInfo));
    QCOMPARE(S(l, "backupAuthInfo"), QString::fromLatin1(labels::backupAuthInfo));
}

void TestCryptoGolden::body() {
    const QJsonObject g = golden.value("body").toObject();
    const QByteArray key = H(g.value("chatKey"));
    QCOMPARE(QString::fromUtf8(bodyNote(S(g, "chat"), S(g, "kid"), S(g, "sender"))), S(g, "associatedData"));
    const SealedText s =
        fixed::sealBody(key, H(g.value("ivHex")), S(g, "chat"), S(g, "kid"), S(g, "sender"), S(g, "json"));
    // The iv is recorded twice, as hex to feed the seal and as the text that travels, so this line
    // checks the encoding alone.
    QCOMPARE(s.iv, S(g, "iv"));
    QCOMPARE(s.ct, S(g, "ct"));
    // Opens the recorded iv and ct rather than those in s, so opening is tested apart from
    // sealing.
    QCOMPARE(openBody(key, S(g, "chat"), S(g, "kid"), S(g, "sender"), S(g, "iv"), S(g, "ct")), S(g, "json"));
}

void TestCryptoGolden::file() {
    const QJsonObject g = golden.value("file").toObject();
    const QByteArray key = H(g.value("chatKey"));
    const QByteArray plain = H(g.value("plainHex"));
    QCOMPARE(QString::fromUtf8(fileNote(S(g, "chat"), S(g, "kid"), S(g, "sender"))), S(g, "associatedData"));
    const QByteArray sealed =
        fixed::sealFile(key, H(g.value("ivHex")), S(g, "chat"), S(g, "kid"), S(g, "sender"), plain);
    QCOMPARE(sealed.toHex(), H(g.value("sealedHex")).toHex());
    // The iv is not passed here: openFile takes it from the front of the sealed bytes.
    QCOMPARE(openFile(key, S(g, "chat"), S(g, "kid"), S(g, "sender"), H(g.value("sealedHex"))), plain);
}

void TestCryptoGolden::keyCopy() {
    const QJsonObject g = golden.value("keyCopy").toObject();
    const KeyPair x = KeyPair::fromPrivate(D(g, "senderD"));
    const KeyPair y = KeyPair::fromPrivate(D(g, "receiverD"));
    QCOMPARE(x.pub, S(g, "senderPub"));
    QCOMPARE(x.id, S(g, "senderId"));
    QCOMPARE(y.pub, S(g, "receiverPub"));
    QCOMPARE(y.id, S(g, "receiverId"));
    QCOMPARE(ecdhBits(x.d, y.pub).toHex(), H(g.value("ecdhHex")).toHex());
    const QByteArray wrap = wrapKeyFor(x.d, y.pub);
    QCOMPARE(wrap.toHex(), H(g.value("wrapKeyHex")).toHex());
    // Both ends must derive the same wrap key, each from its own scalar and the other's public
    // key; otherwise the receiver could not open the copy.
    QCOMPARE(wrapKeyFor(y.d, x.pub).toHex(), wrap.toHex());
    QCOMPARE(QString::fromUtf8(keyNote(S(g, "chat"), S(g, "kid"))), S(g, "associatedData"));

    const QJsonObject copy = g.value("copy").toObject();
    const SealedText s = fixed::lockChatKey(wrap, H(g.value("ivHex")), S(g, "chat"), S(g, "kid"), H(g.value("chatKey")));
    QCOMPARE(s.iv, S(copy, "iv"));
    QCOMPARE(s.ct, S(copy, "ct"));
    // The receiver's side, from the copy alone.
    const QByteArray opened =
        unlockChatKey(wrapKeyFor(y.d, S(copy, "pub")), S(copy, "iv"), S(copy, "ct"), S(g, "chat"), S(g, "kid"));
    QCOMPARE(opened.toHex(), H(g.value("chatKey")).toHex());
}

void TestCryptoGolden::backup() {
    const QJsonObject g = golden.value("backup").toObject();
    const QByteArray password = backupPassword(S(g, "user"), S(g, "pin"));
    QCOMPARE(password.toHex(), H(g.value("passwordHex")).toHex());
    const std::optional<qint64> iters = backupIterations(g.value("iters"));
    // A failed QVERIFY leaves the function, so *iters below is not read when the optional is
    // empty.
    QVERIFY(iters.has_value());
    const QByteArray stretched = pbkdf2Sha256(password, unb64(S(g, "salt")), *iters);
    QCOMPARE(stretched.toHex(), H(g.value("stretchedHex")).toHex());
    // Stretching comes first: the lock key and the auth value are both made from the stretched
    // bytes, not from the password.
    const BackupKeys keys(stretched);
    QCOMPARE(keys.lock.toHex(), H(g.value("lockHex")).toHex());
    QCOMPARE(keys.auth, S(g, "auth"));
    // The same joining function serves twice: with the PIN it gives the password, with the key id
    // in the PIN's place it gives the associated data.
    QCOMPARE(QString::fromUtf8(backupPassword(S(g, "user"), S(g, "id"))), S(g, "associatedData"));

    const KeyPair pair = openBackupKey(keys.lock, S(g, "user"), S(g, "id"), S(g, "iv"), S(g, "ct"));
    QCOMPARE(pair.id, S(g, "id"));
    QCOMPARE(pair.pub, S(g, "backupPub"));
    QCOMPARE(pair.d, D(g, "backupD"));
    const KeyPair fromDer = keyPairFromPkcs8(H(g.value("pkcs8Hex")));
    QCOMPARE(fromDer.id, S(g, "id"));
}

QTEST_GUILESS_MAIN(TestCryptoGolden)
#include "test_crypto_golden.moc"
