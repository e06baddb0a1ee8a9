// Known answers and failure texts of the byte-level primitives.
#include "core/crypto.h"

#include <QTest>

using namespace quel;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typing slip in a vector gives
// wrong or missing bytes instead of an error. The expected values come from Qt here, not from
// unhex, so a fault in unhex cannot hide in them.
QByteArray H(const char *hex) { return QByteArray::fromHex(hex); }

// The text of the CryptoError that `f` throws, or "<no error>".
template <typename F> QString failureOf(F &&f) {
    // The result of f is dropped, since only the failure matters. An exception of another type is
    // not caught here and leaves the helper.
    try {
        f();
    } catch (const CryptoError &e) {
        return e.message;
    }
    // Reaching this line means f returned normally. The marker text then fails the caller's
    // QCOMPARE and shows plainly that the expected error did not come.
    return QStringLiteral("<no error>");
}

// The generator is kept as hex text because publicPointOfGenerator compares it with toHex(), which
// writes lower case. The digits must therefore stay lower case, 64 for each coordinate.
const char *kP256Gx = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
const char *kP256Gy = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";

// Builds the base64 text that ecdhBits takes as the other side's key: one prefix byte, then X,
// then Y, which is 1 + 32 + 32 = 65 bytes for full coordinates. Nothing is checked, so the same
// helper can also build points that must be refused. It encodes with Qt's toBase64 so that its
// output does not depend on b64.
QString pointText(const QByteArray &x, const QByteArray &y, char prefix = 0x04) {
    return QString::fromLatin1((QByteArray(1, prefix) + x + y).toBase64());
}

} // namespace

// Qt Test finds the private slots by name. A slot ending in _data fills a table first, and the
// slot without that ending then runs once per row. The class has no fields, so the slots pass
// nothing to one another through it.
class TestCrypto : public QObject {
    Q_OBJECT
private slots:
    void gcmKnownAnswers_data();
    void gcmKnownAnswers();
    void gcmEmptyPlainIsTagAlone();
    void gcmTamperingFails_data();
    void gcmTamperingFails();
    void gcmRefusesBadInput_data();
    void gcmRefusesBadInput();
    void hashAndMac_data();
    void hashAndMac();
    void hkdfRfc5869_data();
    void hkdfRfc5869();
    void pbkdf2Vectors_data();
    void pbkdf2Vectors();
    void pbkdf2JobChecksTypes_data();
    void pbkdf2JobChecksTypes();
    void ecdhRfc5903BothWays();
    void ecdhRefusesBadPoints_data();
    void ecdhRefusesBadPoints();
    void publicPointOfGenerator();
    void hexEncodings_data();
    void hexEncodings();
    void unhexRefusesBadPair();
    void base64_data();
    void base64();
    void utf8Bytes_data();
    void utf8Bytes();
    void strictUtf8_data();
    void strictUtf8();
    void bigNumbers();
    void randomBytesAreFresh();
};

// The column types must match the QFETCH types in gcmKnownAnswers exactly, and the values of each
// row must follow the column order. The sealed column holds the cipher text followed by the
// 16-byte tag.
void TestCrypto::gcmKnownAnswers_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QByteArray>("aad");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("sealed");
    const QByteArray k0(32, '\0');
    const QByteArray k = H("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray p64 = H("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                             "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255");
    // 60 bytes are three full AES blocks and 12 bytes more, so the rows using p60 also cover a
    // partly filled last block. Their sealed value is 60 + 16 = 76 bytes long.
    const QByteArray p60 = p64.left(60);
    // The 20 bytes of associated data are not a multiple of the 16-byte block either, so padding
    // of this part is covered too.
    const QByteArray aad = H("feedfacedeadbeeffeedfacedeadbeefabaddad2");
    QTest::newRow("empty plain") << k0 << QByteArray(12, '\0') << QByteArray() << QByteArray()
                                 << H("530f8afbc74536b9a963b4f1c4cb738b");
    QTest::newRow("one block") << k0 << QByteArray(12, '\0') << QByteArray() << QByteArray(16, '\0')
                               << H("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
    QTest::newRow("four blocks")
        << k << H("cafebabefacedbaddecaf888") << QByteArray() << p64
        << H("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
             "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad"
             "b094dac5d93471bdec1a502270e3cc6c");
    QTest::newRow("associated data")
        << k << H("cafebabefacedbaddecaf888") << aad << p60
        << H("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
             "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"
             "76fc6ece0f4e1768cddf8853bb2d551b");
    // GCM uses a 12-byte iv directly in its starting counter block, but hashes an iv of another
    // length to get that block. This row and the 60-byte one take the second way, once with an iv
    // shorter than 12 bytes and once with a longer one.
    QTest::newRow("8-byte iv")
        << k << H("cafebabefacedbad") << aad << p60
        << H("c3762df1ca787d32ae47c13bf19844cbaf1ae14d0b976afac52ff7d79bba9de0"
             "feb582d33934a4f0954cc2363bc73f7862ac430e64abe499f47c9b1f"
             "3a337dbf46a792c45e454913fe2ea8f2");
    QTest::newRow("60-byte iv")
        << k
        << H("9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728"
             "c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b")
        << aad << p60
        << H("5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf4"
             "0fc0c3b780f244452da3ebf1c5d82cdea2418997200ef82e44ae7e3f"
             "a44a8266ee1c8eb0c8b5d4cf5ae9f19a");
}

void TestCrypto::gcmKnownAnswers() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QByteArray, aad);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, sealed);
    // Comparing hex text instead of raw bytes keeps the report of a mismatch readable.
    QCOMPARE(gcmSeal(key, iv, aad, plain).toHex(), sealed.toHex());
    QCOMPARE(gcmOpen(key, iv, aad, sealed).toHex(), plain.toHex());
    // Again with a 12-byte iv in between: the reused context must not keep an iv length.
    const QByteArray other = gcmSeal(key, QByteArray(12, 'x'), aad, plain);
    QCOMPARE(gcmOpen(key, QByteArray(12, 'x'), aad, other).toHex(), plain.toHex());
    // For the 8-byte row the iv lengths now run 8, 12, 8. A length left over from the 12-byte
    // calls would change this result, although the first seal above was right.
    QCOMPARE(gcmSeal(key, iv, aad, plain).toHex(), sealed.toHex());
}

void TestCrypto::gcmEmptyPlainIsTagAlone() {
    // Fresh random values are enough here, because the test checks only sizes and the round trip,
    // not fixed output.
    const QByteArray key = randomBytes(32), iv = randomBytes(12);
    const QByteArray sealed = gcmSeal(key, iv, "note", {});
    QCOMPARE(sealed.size(), 16);
    // A tag that did not verify would throw here, so an empty result does mean success. isEmpty()
    // holds for a null and for an empty array, which leaves open which of the two gcmOpen returns.
    const QByteArray opened = gcmOpen(key, iv, "note", sealed);
    QVERIFY(opened.isEmpty());
}

void TestCrypto::gcmTamperingFails_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<int>("index");
    QTest::newRow("associated data, first byte") << "aad" << 0;
    QTest::newRow("associated data, last byte") << "aad" << 20;
    QTest::newRow("iv, first byte") << "iv" << 0;
    QTest::newRow("iv, last byte") << "iv" << 11;
    // The sealed data is 100 bytes of cipher text and 16 of tag, 116 in all. Indexes 0 and 99 are
    // therefore the ends of the cipher text, and 100 and 115 the ends of the tag. A change to the
    // plain text length in gcmTamperingFails must move these numbers as well.
    QTest::newRow("cipher text, first byte") << "sealed" << 0;
    QTest::newRow("cipher text, last byte") << "sealed" << 99;
    QTest::newRow("tag, first byte") << "sealed" << 100;
    QTest::newRow("tag, last byte") << "sealed" << 115;
}

void TestCrypto::gcmTamperingFails() {
    QFETCH(QString, part);
    QFETCH(int, index);
    const QByteArray key = randomBytes(32);
    QByteArray iv = randomBytes(12);
    QByteArray aad = "label|chat-1|kid-1|user-1";
    QByteArray sealed = gcmSeal(key, iv, aad, QByteArray(100, 'm'));
    // Opening the untouched data first proves that the key, iv and associated data fit together.
    // The failure below can then come only from the changed bit.
    QCOMPARE(gcmOpen(key, iv, aad, sealed), QByteArray(100, 'm'));
    // All three choices are QByteArray variables, so the expression yields a reference to one of
    // them and not a copy. The change through target is what the lambda below sees.
    QByteArray &target = part == "aad" ? aad : part == "iv" ? iv : sealed;
    // XOR with 1 flips the lowest bit, so the byte differs from the old one whatever its random
    // value was.
    target[index] = char(target[index] ^ 0x01);
    QCOMPARE(failureOf([&] { gcmOpen(key, iv, aad, sealed); }), QStringLiteral("the tag does not verify"));
}

// Each row breaks a single condition so that the error text names the cause. For sealing rows,
// sealedLen is the length of the plain text, where 0 is allowed.
void TestCrypto::gcmRefusesBadInput_data() {
    QTest::addColumn<int>("keyLen");
    QTest::addColumn<int>("ivLen");
    QTest::addColumn<int>("sealedLen");
    QTest::addColumn<bool>("seal");
    QTest::addColumn<QString>("error");
    QTest::newRow("seal with empty iv") << 32 << 0 << 0 << true << "empty iv";
    // 16 bytes are just enough for a tag, so the length of the data gives no reason to refuse and
    // the empty iv must be what is reported.
    QTest::newRow("open with empty iv") << 32 << 0 << 16 << false << "empty iv";
    // One byte less than a tag. Such data is refused for its length, with another message than a
    // tag that does not verify.
    QTest::newRow("open 15 bytes") << 32 << 12 << 15 << false << "sealed data too short";
    QTest::newRow("open nothing") << 32 << 12 << 0 << false << "sealed data too short";
    QTest::newRow("31-byte key") << 31 << 12 << 0 << true << "not an AES key";
}

void TestCrypto::gcmRefusesBadInput() {
    QFETCH(int, keyLen);
    QFETCH(int, ivLen);
    QFETCH(int, sealedLen);
    QFETCH(bool, seal);
    QFETCH(QString, error);
    const QByteArray key(keyLen, 'k'), iv(ivLen, 'i'), data(sealedLen, 'd');
    // Both branches run inside the lambda, so failureOf catches the error of whichever call the
    // row chooses.
    QCOMPARE(failureOf([&] { seal ? gcmSeal(key, iv, {}, data) : gcmOpen(key, iv, {}, data); }), error);
}

// In rows with mac set to false the key column is only a filler, since hashAndMac passes no key to
// sha256.
void TestCrypto::hashAndMac_data() {
    QTest::addColumn<bool>("mac");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("sha256 abc") << false << QByteArray() << QByteArray("abc")
                                << H("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    QTest::newRow("sha256 empty") << false << QByteArray() << QByteArray()
                                  << H("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    QTest::newRow("hmac rfc4231 1") << true << QByteArray(20, '\x0b') << QByteArray("Hi There")
                                    << H("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    QTest::newRow("hmac rfc4231 2") << true << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                                    << H("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // HMAC-SHA256 works on 64-byte blocks and replaces a longer key by its hash. The 131-byte key
    // takes that branch, while the keys of 20 and 4 bytes are padded instead.
    QTest::newRow("hmac rfc4231 6, key longer than a block")
        << true << QByteArray(131, '\xaa') << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
        << H("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
    // An empty key is valid for HMAC and is padded with zeros to a full block. The call must
    // return a MAC and not an error.
    QTest::newRow("hmac with empty key and data")
        << true << QByteArray() << QByteArray()
        << H("b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

void TestCrypto::hashAndMac() {
    QFETCH(bool, mac);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, expected);
    const QByteArray got = mac ? hmacSha256(key, data) : sha256(data);
    QCOMPARE(got.toHex(), expected.toHex());
}

void TestCrypto::hkdfRfc5869_data() {
    QTest::addColumn<QByteArray>("ikm");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<QByteArray>("info");
    QTest::addColumn<QByteArray>("okm");
    QByteArray ikm2, salt2, info2;
    // Fills three runs of 80 bytes: 00 to 4f, 60 to af and b0 to ff. The last value, 0xb0 + 79 =
    // 0xff, still fits one byte.
    for (int i = 0; i < 80; ++i) {
        ikm2.append(char(i));
        salt2.append(char(0x60 + i));
        info2.append(char(0xb0 + i));
    }
    // The expected output is 32 bytes, one SHA-256 result, so a single expansion round is enough.
    // HKDF does not mix the output length into its result, so a longer output for the same inputs
    // would start with these same bytes.
    QTest::newRow("case 1") << QByteArray(22, '\x0b') << H("000102030405060708090a0b0c")
                            << H("f0f1f2f3f4f5f6f7f8f9")
                            << H("3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
    QTest::newRow("case 2, long inputs") << ikm2 << salt2 << info2
                                         << H("b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c");
    QTest::newRow("case 3, no salt or info") << QByteArray(22, '\x0b') << QByteArray() << QByteArray()
                                             << H("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
    // A zero salt of hash length equals no salt (HMAC pads keys with zeros).
    QTest::newRow("case 3 with 32 zero bytes of salt")
        << QByteArray(22, '\x0b') << QByteArray(32, '\0') << QByteArray()
        << H("8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
    // Never needed by our own derivations, but the function must not refuse it.
    QTest::newRow("empty input key material") << QByteArray() << QByteArray("salt") << QByteArray("info")
                                              << H("7aac7b8120501c2c8e1ee50e6cde135361e99ceb9d8d406ac528b9e9175614c0");
}

void TestCrypto::hkdfRfc5869() {
    QFETCH(QByteArray, ikm);
    QFETCH(QByteArray, salt);
    QFETCH(QByteArray, info);
    QFETCH(QByteArray, okm);
    QCOMPARE(hkdf(ikm, salt, info).toHex(), okm.toHex());
}

void TestCrypto::pbkdf2Vectors_data() {
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<qint64>("iterations");
    QTest::addColumn<QByteArray>("expected"); // a prefix of the 32 bytes
    // Shared by the first two rows, so that a count of 0 is held to exactly the output of a count
    // of 1.
    const QByteArray one = H("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    QTest::newRow("1 iteration") << QByteArray("password") << QByteArray("salt") << qint64(1) << one;
    QTest::newRow("0 iterations count as 1") << QByteArray("password") << QByteArray("salt") << qint64(0) << one;
    QTest::newRow("2 iterations") << QByteArray("password") << QByteArray("salt") << qint64(2)
                                  << H("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
    QTest::newRow("4096 iterations") << QByteArray("password") << QByteArray("salt") << qint64(4096)
                                     << H("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    // The password has 24 bytes and the salt 36, so both are longer than in the rows above.
    QTest::newRow("long password and salt")
        << QByteArray("passwordPASSWORDpassword") << QByteArray("saltSALTsaltSALTsaltSALTsaltSALTsalt")
        << qint64(4096) << H("348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1");
    // The explicit lengths 9 and 5 keep the bytes after the zero, since building from a bare
    // literal would stop there and give "pass" and "sa". Only 16 bytes of output are given, and so
    // the test compares a prefix.
    QTest::newRow("zero bytes inside") << QByteArray("pass\0word", 9) << QByteArray("sa\0lt", 5) << qint64(4096)
                                       << H("89b69d0516f829893c696226650a8687");
    QTest::newRow("rfc7914") << QByteArray("passwd") << QByteArray("salt") << qint64(1)
                             << H("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
}

void TestCrypto::pbkdf2Vectors() {
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(qint64, iterations);
    QFETCH(QByteArray, expected);
    const QByteArray out = pbkdf2Sha256(password, salt, iterations);
    // The size is checked separately because the next line compares only as many bytes as the row
    // supplies.
    QCOMPARE(out.size(), 32);
    QCOMPARE(out.left(expected.size()).toHex(), expected.toHex());
    // pbkdf2Job takes its arguments as a list in this fixed order: password, salt, count. It must
    // give the same bytes as the direct call.
    const QVariantList job{password, salt, iterations};
    QCOMPARE(pbkdf2Job(job).toHex(), out.toHex());
}

// QVariant could convert several of these values without complaint, such as text to bytes, "1" to
// a number or 1.5 to an integer. The rows demand an error instead, because a silent conversion
// would derive a different key from the one meant.
void TestCrypto::pbkdf2JobChecksTypes_data() {
    QTest::addColumn<QVariantList>("args");
    QTest::newRow("password as text") << QVariantList{QString("pw"), QByteArray("salt"), 1};
    // With the salt left out, the count moves into the salt's place and the list has only two
    // entries.
    QTest::newRow("salt missing") << QVariantList{QByteArray("pw"), 1};
    QTest::newRow("count as text") << QVariantList{QByteArray("pw"), QByteArray("salt"), QString("1")};
    QTest::newRow("count as fraction") << QVariantList{QByteArray("pw"), QByteArray("salt"), 1.5};
    QTest::newRow("empty") << QVariantList{};
}

void TestCrypto::pbkdf2JobChecksTypes() {
    QFETCH(QVariantList, args);
    QCOMPARE(failureOf([&] { pbkdf2Job(args); }), QStringLiteral("pbkdf2Job: wrong arguments"));
}

// i and r are the two private keys, gi and gr their public points. Both sides must reach the same
// value because i·(r·G) = r·(i·G), and the shared result is the 32-byte X coordinate of that
// point.
void TestCrypto::ecdhRfc5903BothWays() {
    const BigInt i = toBig(H("c88f01f510d9ac3f70a292daa2316de544e9aab8afe84049c62a9c57862d1433"));
    const BigInt r = toBig(H("c6ef9c5d78ae012a011164acb397ce2088685d8f06bf9be0b283ab46476bee53"));
    const QString gi = pointText(H("dad0b65394221cf9b051e1feca5787d098dfe637fc90b9ef945d0c3772581180"),
                                 H("5271a0461cdb8252d61f1c456fa3e59ab1f45b33accf5f58389e0577b8990bb3"));
    const QString gr = pointText(H("d12dfb5289c8d4f81208b70270398c342296970a0bccb74c736fc7554494bf63"),
                                 H("56fbf3ca366cc23e8157854c13c58d6aac23f046ada30f8353e74f33039872ab"));
    const QByteArray girx = H("d6840f6b42f6edafd13116e0e12565202fef8e9ece7dce03812464d04b9442de");
    // The public points are derived before the exchange, so a fault in multiplying the generator
    // shows up here and not as a wrong shared value. pointText and b64 both encode the same
    // 65-byte form.
    QCOMPARE(b64(publicPointOf(i)), gi);
    QCOMPARE(b64(publicPointOf(r)), gr);
    QCOMPARE(ecdhBits(i, gr).toHex(), girx.toHex());
    QCOMPARE(ecdhBits(r, gi).toHex(), girx.toHex());
}

// The two messages mark two stages. Base64, length, prefix and coordinate range give "not a public
// key", and only a well-formed point gets as far as the curve equation and "not a point of the
// curve".
void TestCrypto::ecdhRefusesBadPoints_data() {
    QTest::addColumn<QString>("pub");
    QTest::addColumn<QString>("error");
    const QByteArray gx = H(kP256Gx), gy = H(kP256Gy);
    // This is the field prime of P-256. A valid coordinate lies below it, so the prime itself is
    // the smallest value to refuse.
    const QByteArray p = H("ffffffff00000001000000000000000000000000ffffffffffffffffffffffff");
    QByteArray gyOff = gy;
    // Turns the last byte of Y from f5 into f4. For a given X only Y and p − Y lie on the curve,
    // and the new value is neither, though it is still in range.
    gyOff[31] = char(gyOff[31] ^ 1);
    QTest::newRow("compressed 33 bytes") << QString::fromLatin1((QByteArray(1, 0x02) + gx).toBase64())
                                         << "not a public key";
    // The length and both coordinates are right, which leaves the prefix byte as the only reason
    // to refuse.
    QTest::newRow("65 bytes starting 0x02") << pointText(gx, gy, 0x02) << "not a public key";
    // One byte short: 1 + 32 + 31 = 64.
    QTest::newRow("64 bytes") << QString::fromLatin1((QByteArray(1, 0x04) + gx + gy.left(31)).toBase64())
                              << "not a public key";
    // A decoding failure is reported as a bad key, not with the "not base64" text that unb64 gives
    // when called directly.
    QTest::newRow("not base64") << "not base64!" << "not a public key";
    QTest::newRow("empty") << "" << "not a public key";
    QTest::newRow("x equals p") << pointText(p, gy) << "not a public key";
    QTest::newRow("y equals p") << pointText(gx, p) << "not a public key";
    // x = p + small would still be on the curve mod p; the range check must catch it first.
    QTest::newRow("x all ones") << pointText(QByteArray(32, '\xff'), gy) << "not a public key";
    // Both coordinates are in range, so this row reaches the curve equation.
    QTest::newRow("off the curve") << pointText(gx, gyOff) << "not a point of the curve";
    // Zero is a valid coordinate value, so the range check lets the origin pass. It fails the
    // equation y² = x³ − 3x + b, because b is not zero.
    QTest::newRow("origin") << pointText(QByteArray(32, '\0'), QByteArray(32, '\0'))
                            << "not a point of the curve";
}

void TestCrypto::ecdhRefusesBadPoints() {
    QFETCH(QString, pub);
    QFETCH(QString, error);
    // 7 is a valid private key, so an error can come only from the public point.
    QCOMPARE(failureOf([&] { ecdhBits(BigInt(7), pub); }), error);
}

void TestCrypto::publicPointOfGenerator() {
    // The private key 1 gives the generator itself. The prefix 04 is joined as hex text because
    // the left side is hex text too.
    QCOMPARE(publicPointOf(BigInt(1)).toHex(), (QByteArray("04") + kP256Gx + kP256Gy));
    // Valid private keys run from 1 to n − 1, where n is the order of the curve. Zero and n are
    // the nearest values outside, and both would lead to the point at infinity, which has no
    // coordinates to write.
    QCOMPARE(failureOf([] { publicPointOf(BigInt()); }), QStringLiteral("not a private key of P-256"));
    QCOMPARE(failureOf([] { publicPointOf(p256Order()); }), QStringLiteral("not a private key of P-256"));
    // n − 1 is −1: the generator mirrored, same X.
    const QByteArray last = publicPointOf(toBig(H("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632550")));
    // Skips the prefix byte and takes the 32 bytes of X. Y is left out because it is p − Y for the
    // mirrored point.
    QCOMPARE(last.mid(1, 32).toHex(), QByteArray(kP256Gx));
}

// The rows start with 00 or 01 to show that each byte gives two digits: 01 must become "01", not
// "1", or the text could not be split into pairs again.
void TestCrypto::hexEncodings_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("hex");
    QTest::newRow("00 ab") << H("00ab") << "00ab";
    QTest::newRow("nothing") << QByteArray() << "";
    QTest::newRow("small values padded") << H("010f10ff") << "010f10ff";
}

void TestCrypto::hexEncodings() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, hex);
    QCOMPARE(hexOf(bytes), hex);
    QCOMPARE(unhex(hex), bytes);
    // hexOf writes lower case, but unhex must read both cases.
    QCOMPARE(unhex(hex.toUpper()), bytes);
}

void TestCrypto::unhexRefusesBadPair() {
    QCOMPARE(unhex(QStringLiteral("0a1")), H("0a"));  // last odd character ignored
    // The z stands alone at the end and is ignored like the 1 above, without being checked as a
    // digit. In the next line the bad character is part of a full pair and is refused.
    QCOMPARE(unhex(QStringLiteral("0az")), H("0a"));
    QCOMPARE(failureOf([] { unhex(QStringLiteral("0g")); }), QStringLiteral("not hexadecimal"));
    // The pairs are "00" and " 1". Number parsers often accept a leading blank, and likewise the
    // sign in the next line, so both need a check of each character.
    QCOMPARE(failureOf([] { unhex(QStringLiteral("00 1")); }), QStringLiteral("not hexadecimal"));
    QCOMPARE(failureOf([] { unhex(QStringLiteral("-1")); }), QStringLiteral("not hexadecimal"));
}

void TestCrypto::base64_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    // Q stands for 16, so "QQ" carries the bits 010000 010000. The first eight are 01000001, the
    // letter A, and the four left over are zero.
    QTest::newRow("padded") << "QQ==" << true << QByteArray("A");
    QTest::newRow("empty") << "" << true << QByteArray();
    // The characters stand for 62, 63, 62, 63. Their 24 bits regroup into the bytes fb, ff and bf.
    QTest::newRow("both extra characters") << "+/+/" << true << H("fbffbf");
    // Qt's own decoder takes this text by default. unb64 is stricter and demands the fill
    // characters.
    QTest::newRow("missing fill") << "QQ" << false << QByteArray();
    QTest::newRow("one character") << "Q" << false << QByteArray();
    QTest::newRow("fill inside") << "QQ==QQ==" << false << QByteArray();
    // The text has four characters, so its length is acceptable and the blank itself must be
    // caught.
    QTest::newRow("space") << "Q Q=" << false << QByteArray();
    QTest::newRow("url alphabet") << "-_-_" << false << QByteArray();
    QTest::newRow("non-ASCII") << QString::fromUtf8("QQ=\xc3\xa9") << false << QByteArray();
    QTest::newRow("newline") << "QUJD\nREVG" << false << QByteArray();
    QTest::newRow("one fill") << "QUI=" << true << QByteArray("AB");
    QTest::newRow("no fill") << "QUJD" << true << QByteArray("ABC");
    QTest::newRow("fill only") << "====" << false << QByteArray();
    QTest::newRow("three fills") << "Q===" << false << QByteArray();
    QTest::newRow("fill before a character") << "QQ=A" << false << QByteArray();
    QTest::newRow("fill in an earlier group") << "QQ==QUJD" << false << QByteArray();
    QTest::newRow("five characters") << "QUJDR" << false << QByteArray();
    QTest::newRow("six characters") << "QUJDRE" << false << QByteArray();
    QTest::newRow("seven characters") << "QUJDREV" << false << QByteArray();
    QTest::newRow("percent") << "QU%D" << false << QByteArray();
    // Joining the pieces keeps the NUL as a real character inside the text, so its length is four.
    QTest::newRow("NUL") << QString(QStringLiteral("QU") + QChar(0) + QStringLiteral("D")) << false << QByteArray();
    // Characters whose low byte is a base64 letter: U+0141 ("A" + 0x100), U+FF21.
    QTest::newRow("U+0141 in a group") << QString(QStringLiteral("QU") + QChar(0x141) + QStringLiteral("D")) << false
                                       << QByteArray();
    QTest::newRow("U+FF21 in the last group") << QString(QStringLiteral("QUJDQU") + QChar(0xff21) + QStringLiteral("="))
                                              << false << QByteArray();
    // Long enough for the decoder's runs of sixteen characters, with the fault at
    // each kind of place: inside a run, in the groups after it, in the last group.
    const QByteArray bytes48 = QByteArray("the quick brown fox jumps over the lazy dog, 48.");
    // 48 bytes are 16 groups of three, which gives 64 characters and no fill. Each row below edits
    // its own copy, and every replacement keeps the length at 64 so that a length check cannot
    // catch the fault.
    const QString text48 = QString::fromLatin1(bytes48.toBase64());
    QTest::newRow("64 characters") << text48 << true << bytes48;
    QTest::newRow("bad character inside a run") << QString(text48).replace(5, 1, QChar(u'*')) << false << QByteArray();
    QTest::newRow("U+0141 inside a run") << QString(text48).replace(9, 1, QChar(0x141)) << false << QByteArray();
    // Positions 14 and 15 end the group of 12 to 15, where fill would be well placed if the text
    // stopped there. It must be refused because more characters follow.
    QTest::newRow("fill inside a run") << QString(text48).replace(14, 2, QStringLiteral("==")) << false << QByteArray();
    QTest::newRow("bad character in the second run") << QString(text48).replace(21, 1, QChar(u'!')) << false
                                                     << QByteArray();
    // Position 53 lies in the last sixteen characters, 48 to 63, but before the final group of 60
    // to 63. Position 62 in the next row lies inside that group.
    QTest::newRow("bad character after the runs") << QString(text48).replace(53, 1, QChar(u'-')) << false
                                                  << QByteArray();
    QTest::newRow("bad character in the last group") << QString(text48).replace(62, 1, QChar(u'.')) << false
                                                     << QByteArray();
    // One byte over a multiple of three adds two characters and two fill characters: 64 + 2 + 2 =
    // 68 in all.
    const QByteArray bytes49 = bytes48 + '!';
    QTest::newRow("66 characters with fill") << QString::fromLatin1(bytes49.toBase64()) << true << bytes49;
}

void TestCrypto::base64() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    if (ok) {
        QCOMPARE(unb64(text), bytes);
        // Encoding the decoded bytes must give back the same text, so each accepted row has to be
        // in the exact form that b64 writes.
        QCOMPARE(b64(bytes), text);
    } else {
        QCOMPARE(failureOf([&] { unb64(text); }), QStringLiteral("not base64"));
    }
}

void TestCrypto::utf8Bytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ASCII") << "abc" << QByteArray("abc");
    // Six characters of three bytes each, 18 bytes in all.
    QTest::newRow("Devanagari") << QString::fromUtf8("नमस्ते") << H("e0a4a8e0a4aee0a4b8e0a58de0a4a4e0a587");
    // The text holds this character as two UTF-16 units, which must be joined into one four-byte
    // sequence and not encoded separately.
    QTest::newRow("emoji") << QString::fromUtf8("👋") << H("f09f918b");
    // A surrogate without its partner has no UTF-8 form, so it becomes U+FFFD, the bytes ef bf bd.
    // The letter after it must survive, and the call does not fail.
    QTest::newRow("lone high surrogate") << (QString(QChar(0xD800)) + "a") << H("efbfbd61");
    QTest::newRow("lone low surrogate at end") << (QString("a") + QChar(0xDC00)) << H("61efbfbd");
}

void TestCrypto::utf8Bytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    // The quel:: prefix is needed because this slot has the same name and would hide the function
    // inside the class. The same holds for strictUtf8 below.
    QCOMPARE(quel::utf8Bytes(text).toHex(), bytes.toHex());
}

void TestCrypto::strictUtf8_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("ok");
    QTest::newRow("text") << H("e0a4a8f09f918b") << true;
    // All four bytes must come back after the round trip, so the decoder may not drop the mark.
    QTest::newRow("byte-order mark kept") << H("efbbbf41") << true;
    QTest::newRow("encoded surrogate") << H("eda080") << false;
    // c0 af carries the bits of 2f, a slash, in two bytes although one is enough. Accepting such
    // forms would give one character several spellings, which a comparison of bytes would miss.
    QTest::newRow("overlong slash") << H("c0af") << false;
    // These bytes decode to 0x110000, one past the last code point. The U+10FFFF row further down
    // holds the highest value that must pass.
    QTest::newRow("beyond U+10FFFF") << H("f4908080") << false;
    QTest::newRow("cut character") << H("41e0a4") << false;
    QTest::newRow("stray continuation") << H("4180") << false;
    QTest::newRow("ASCII only") << QByteArray("{\"t\":\"plain\"}") << true;
    QTest::newRow("byte-order mark alone") << H("efbbbf") << true;
    // U+FFFF is a noncharacter but still has a valid encoding, so it must not be refused.
    QTest::newRow("U+FFFF") << H("efbfbf") << true;
    QTest::newRow("U+10FFFF") << H("f48fbfbf") << true;
    QTest::newRow("encoded low surrogate") << H("41edb080") << false;
    // The two halves are D83D and DE00, which would form a valid pair in UTF-16. In UTF-8 each
    // half is still an encoded surrogate and is refused.
    QTest::newRow("encoded surrogate pair") << H("eda0bdedb880") << false;
    QTest::newRow("overlong three bytes") << H("e080af") << false;
    // The bits give 0x20ac, which fits in three bytes, so the four-byte form is overlong.
    QTest::newRow("overlong four bytes") << H("f08282ac") << false;
    QTest::newRow("C1 lead") << H("c1bf") << false;
    QTest::newRow("F5 lead") << H("f5808080") << false;
    QTest::newRow("FF byte") << H("41ff") << false;
    QTest::newRow("cut four-byte character") << H("f09f91") << false;
    // The bad byte comes after 40 plain letters, so a decoder that handles ASCII in larger steps
    // must still check what follows them.
    QTest::newRow("bad byte after a long ASCII run") << (QByteArray(40, 'a') + H("80")) << false;
}

void TestCrypto::strictUtf8() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ok);
    // Accepted input is checked by encoding it again, which shows that no byte was lost or
    // replaced on the way.
    if (ok)
        QCOMPARE(quel::utf8Bytes(quel::strictUtf8(bytes)).toHex(), bytes.toHex());
    else
        QCOMPARE(failureOf([&] { quel::strictUtf8(bytes); }), QStringLiteral("not UTF-8"));
}

void TestCrypto::bigNumbers() {
    // fromBig writes 32 bytes with the highest byte first and pads small numbers with zeros in
    // front, so 1 ends in 01 after 31 zero bytes.
    QCOMPARE(fromBig(BigInt(1)).toHex(), (QByteArray(31, '\0') + '\x01').toHex());
    QCOMPARE(toBig(fromBig(BigInt(1))), BigInt(1));
    QCOMPARE(toBig(QByteArray()), BigInt());
    QVERIFY(toBig(QByteArray()).isZero());
    // Only the low 256 bits are written.
    QCOMPARE(fromBig(toBig(H("01") + QByteArray(31, '\0') + H("02"))).toHex(),
             (QByteArray(31, '\0') + '\x02').toHex());
    // As bytes these are 01 00 and 00 ff. A comparison that started at the low end would put them
    // in the wrong order.
    QVERIFY(BigInt(256) > BigInt(255));
    QVERIFY(toBig(H("0000ff")) == BigInt(255));
    QVERIFY(p256Order() < p256Prime());
    // An odd number of digits is fine here, unlike in unhex, because the text is read as a number
    // and not as pairs. Empty text and a bad digit give no value instead of an exception.
    QCOMPARE(BigInt::fromHex(u"0ff").value(), BigInt(255));
    QVERIFY(!BigInt::fromHex(u"").has_value());
    QVERIFY(!BigInt::fromHex(u"12x4").has_value());
}

void TestCrypto::randomBytesAreFresh() {
    QCOMPARE(randomBytes(0).size(), 0);
    QCOMPARE(randomBytes(1000).size(), 1000);
    // Two equal results have a chance of 1 in 2^256, so a failure here means the generator repeats
    // itself.
    QVERIFY(randomBytes(32) != randomBytes(32));
}

// Creates main with a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCrypto)
#include "test_crypto.moc"
