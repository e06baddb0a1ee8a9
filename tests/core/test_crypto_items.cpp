// Sealed bodies, files and chat-key copies: what a peer receives and what it can open.
#include "core/crypto.h"
#include "core/keys.h"
#include "core/labels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quel;

namespace {

// Seals bodies, files and chat-key copies under fresh random keys, then checks that they open with
// the same key and ids and are refused when something differs. A refusal is compared by its exact
// text: failureOf turns a CryptoError into its message, and a call that succeeds gives "<no
// error>", which matches no expected text. Other exception types pass through it. Where a slot has
// a partner ending in _data, Qt Test runs it once for each row of that table. The tests share only
// the constant ids, so they can run in any order.
template <typename F> QString failureOf(F &&f) {
    try {
        f();
    } catch (const CryptoError &e) {
        return e.message;
    }
    return QStringLiteral("<no error>");
}

const QString kChat = QStringLiteral("chat-A");
const QString kKid = QStringLiteral("0123456789ab");
const QString kSender = QStringLiteral("user-S");

} // namespace

class TestCryptoItems : public QObject {
    Q_OBJECT
private slots:
    void labelsAreDistinctAscii();
    void associatedDataTexts();
    void bodyRoundTrip_data();
    void bodyRoundTrip();
    void bodyBoundToItsIds_data();
    void bodyBoundToItsIds();
    void bodiesUnderSeveralKeysInTurn();
    void bodyRefusesMalformedWire_data();
    void bodyRefusesMalformedWire();
    void bodyIvIsFresh();
    void fileLayout_data();
    void fileLayout();
    void fileBoundToItsIdsAndBytes_data();
    void fileBoundToItsIdsAndBytes();
    void fileTooShort_data();
    void fileTooShort();
    void keyCopyOpensOnReceiver();
    void keyCopyRefusedElsewhere_data();
    void keyCopyRefusedElsewhere();
    void backupPasswordDependsOnUser();
};

void TestCryptoItems::labelsAreDistinctAscii() {
    const QList<QByteArray> all{labels::body,        labels::file,           labels::keyCopy,
                                labels::backup,      labels::keyWrapInfo,    labels::backupLockInfo,
                                labels::backupAuthInfo};
    for (int i = 0; i < all.size(); ++i) {
        QVERIFY(!all[i].isEmpty());
        // The character '|' separates the label from the ids in the associated data, so a label
        // must not contain it. Bytes of 0x80 and above fail whether char is signed or not: as
        // negative numbers they miss the lower bound, as positive ones the upper.
        for (char c : all[i]) QVERIFY2(c > 0x20 && c < 0x7f && c != '|', all[i].constData());
        // Starting at i + 1 compares each pair once, 21 pairs for seven labels. With two equal
        // labels, one kind of sealed data could pass for another.
        for (int j = i + 1; j < all.size(); ++j) QVERIFY(all[i] != all[j]);
    }
}

void TestCryptoItems::associatedDataTexts() {
    QCOMPARE(bodyNote(kChat, kKid, kSender), QByteArray("quelmo-body-v1|chat-A|0123456789ab|user-S"));
    QCOMPARE(fileNote(kChat, kKid, kSender), QByteArray("quelmo-file-v1|chat-A|0123456789ab|user-S"));
    QCOMPARE(keyNote(kChat, kKid), QByteArray("quelmo-keycopy-v1|chat-A|0123456789ab"));
    // The PIN goes in as typed: these four Devanagari digits become 12 bytes of UTF-8 and are not
    // turned into 1234, so the two spellings are different passwords.
    QCOMPARE(backupPassword("u1", QString::fromUtf8("१२३४")),
             QByteArray("quelmo-backup-v1|u1|") + QString::fromUtf8("१२३४").toUtf8());
}

void TestCryptoItems::bodyRoundTrip_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("text") << R"({"t":"hello"})";
    QTest::newRow("Hindi and emoji") << QString::fromUtf8(R"({"t":"नमस्ते 👋 ₹1,20,000"})");
    QTest::newRow("empty text") << "";
    QTest::newRow("long") << (QStringLiteral("{\"t\":\"") + QString(100000, u'x') + QStringLiteral("\"}"));
}

void TestCryptoItems::bodyRoundTrip() {
    QFETCH(QString, json);
    const QByteArray key = randomBytes(32);
    const SealedText s = sealBody(key, kChat, kKid, kSender, json);
    QCOMPARE(unb64(s.iv).size(), 12);
    // The length counts UTF-8 bytes, not QChars, plus the 16-byte tag: {"t":"hello"} is 13 bytes
    // and gives 29, and the empty text gives the tag alone.
    QCOMPARE(unb64(s.ct).size(), json.toUtf8().size() + 16);
    QCOMPARE(openBody(key, kChat, kKid, kSender, s.iv, s.ct), json);
}

void TestCryptoItems::bodyBoundToItsIds_data() {
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("kid");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("otherKey");
    QTest::newRow("other chat") << "chat-B" << kKid << kSender << false;
    QTest::newRow("other key id") << kChat << "0123456789ac" << kSender << false;
    QTest::newRow("other sender") << kChat << kKid << "user-T" << false;
    // Shifting the separator must not give the same associated data.
    QTest::newRow("ids shifted across the separator") << "chat-A|0123456789ab" << "user" << "S" << false;
    QTest::newRow("other key") << kChat << kKid << kSender << true;
}

void TestCryptoItems::bodyBoundToItsIds() {
    QFETCH(QString, chat);
    QFETCH(QString, kid);
    QFETCH(QString, sender);
    QFETCH(bool, otherKey);
    const QByteArray key = randomBytes(32);
    const SealedText s = sealBody(key, kChat, kKid, kSender, R"({"t":"secret"})");
    const QByteArray openKey = otherKey ? randomBytes(32) : key;
    // The message is the same for each row because GCM has a single check over key, iv, associated
    // data and cipher text; it cannot tell which of them was wrong.
    QCOMPARE(failureOf([&] { openBody(openKey, chat, kid, sender, s.iv, s.ct); }),
             QStringLiteral("the tag does not verify"));
    // A file sealed with the same ids is not a body: the labels differ.
    const QByteArray file = sealFile(key, kChat, kKid, kSender, "x");
    // A sealed file is one array with the iv in front, so it is cut at byte 12 and encoded as the
    // two fields of a body. Key and ids are right here, which leaves the label as the only
    // difference.
    QCOMPARE(failureOf([&] { openBody(key, kChat, kKid, kSender, b64(file.left(12)), b64(file.mid(12))); }),
             QStringLiteral("the tag does not verify"));
}

// A device opens bodies of several chat keys in any order, seals between them and
// meets a wrong key or an iv of another length on the way: each body opens to its
// own text under its own key only.
void TestCryptoItems::bodiesUnderSeveralKeysInTurn() {
    const QByteArray a = randomBytes(32), b = randomBytes(32), c16 = randomBytes(16);
    struct Item {
        QByteArray key;
        SealedText sealed;
        QString text;
    };
    QList<Item> items;
    for (int i = 0; i < 12; ++i) {
        // Items 3 and 8 use the 16-byte key, items 0, 6 and 9 use b, and the rest use a. The order
        // b a a c16 a a b a c16 b a a has both repeats and changes of key between neighbours.
        const QByteArray &key = i % 5 == 3 ? c16 : (i % 3 == 0 ? b : a);
        const QString text = QStringLiteral("{\"t\":\"number %1\"}").arg(i);
        items.append({key, sealBody(key, kChat, kKid, kSender, text), text});
    }
    // The same key in another array, and a 16-byte iv between two 12-byte ones.
    const QByteArray aCopy(a.constData(), a.size());
    const QByteArray iv16 = randomBytes(16);
    // sealBody picks its own iv of 12 bytes, so the fixed:: form is needed to seal with one of 16.
    const SealedText long16 = fixed::sealBody(a, iv16, kChat, kKid, kSender, QStringLiteral("{\"t\":\"long iv\"}"));
    // The second round opens the same items again after every key, the wrong keys and the long iv
    // have been used, so anything kept from earlier calls would show.
    for (int round = 0; round < 2; ++round) {
        for (const Item &item : items) {
            QCOMPARE(openBody(item.key, kChat, kKid, kSender, item.sealed.iv, item.sealed.ct), item.text);
            // An item under c16 is tried with a, so there the wrong key also has another length,
            // 32 bytes instead of 16.
            const QByteArray &wrong = item.key == a ? b : a;
            QCOMPARE(failureOf([&] { openBody(wrong, kChat, kKid, kSender, item.sealed.iv, item.sealed.ct); }),
                     QStringLiteral("the tag does not verify"));
            // Repeats the opening right after the refusal: a failed call must not spoil the next
            // one with the right key.
            QCOMPARE(openBody(item.key, kChat, kKid, kSender, item.sealed.iv, item.sealed.ct), item.text);
            const SealedText again = sealBody(item.key, kChat, kKid, kSender, item.text);
            QCOMPARE(openBody(item.key, kChat, kKid, kSender, again.iv, again.ct), item.text);
        }
        // aCopy has the same bytes as a at another address, so the key must count by its content.
        // The next line then goes back to a 12-byte iv under that key, as item 1 was sealed with
        // a.
        QCOMPARE(openBody(aCopy, kChat, kKid, kSender, long16.iv, long16.ct), QStringLiteral("{\"t\":\"long iv\"}"));
        QCOMPARE(openBody(aCopy, kChat, kKid, kSender, items[1].sealed.iv, items[1].sealed.ct), items[1].text);
    }
}

void TestCryptoItems::bodyRefusesMalformedWire_data() {
    // 0: iv "***", 1: ct cut by one character, 2: both fine but plain text not UTF-8,
    // 3: ct without its fill, 4: a character of the ct replaced by U+0141,
    // 5: ct with a lone surrogate, 6: empty iv, 7: ct of fewer than 16 bytes
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("error");
    QTest::newRow("iv not base64") << 0 << "not base64";
    QTest::newRow("ct not base64") << 1 << "not base64";
    // This row has no branch in the test, since the shared ct already holds bytes that are not
    // UTF-8. The tag verifies, and the refusal comes from the opened bytes.
    QTest::newRow("opened bytes not UTF-8") << 2 << "not UTF-8";
    QTest::newRow("ct fill dropped") << 3 << "not base64";
    QTest::newRow("ct with U+0141") << 4 << "not base64";
    QTest::newRow("ct with a lone surrogate") << 5 << "not base64";
    QTest::newRow("empty iv") << 6 << "empty iv";
    QTest::newRow("ct too short") << 7 << "sealed data too short";
}

void TestCryptoItems::bodyRefusesMalformedWire() {
    QFETCH(int, which);
    QFETCH(QString, error);
    const QByteArray key = randomBytes(32);
    const QByteArray iv = randomBytes(12);
    // A peer that seals bytes that are not UTF-8 gets its body refused.
    const QByteArray ct = gcmSeal(key, iv, bodyNote(kChat, kKid, kSender), QByteArray::fromHex("7b22eda08041"));
    // The sealed bytes are 6 of plain text and 16 of tag. 22 bytes make 32 base64 characters, the
    // last two of them '=', and the cases below rely on that ending.
    QString ivText = b64(iv), ctText = b64(ct);
    if (which == 0) ivText = "***";
    if (which == 1) ctText.chop(1);
    if (which == 3) {
        // Guards the case itself: if the plain text changed so that the sealed length became a
        // multiple of 3, there would be no fill to drop and nothing would be tested.
        QVERIFY(ctText.endsWith(u'='));
        while (ctText.endsWith(u'=')) ctText.chop(1);
    }
    // The low byte of U+0141 is 0x41, the letter A, so a decoder that cut characters down to one
    // byte would take it as valid base64.
    if (which == 4) ctText[3] = QChar(0x141);
    if (which == 5) ctText[0] = QChar(0xd800);
    // An empty string is valid base64 for no bytes, so the decoder has no reason to refuse it and
    // the iv needs a check of its own.
    if (which == 6) ivText.clear();
    if (which == 7) ctText = b64(QByteArray(15, 'x'));
    QCOMPARE(failureOf([&] { openBody(key, kChat, kKid, kSender, ivText, ctText); }), error);
}

void TestCryptoItems::bodyIvIsFresh() {
    const QByteArray key = randomBytes(32);
    const SealedText a = sealBody(key, kChat, kKid, kSender, "same");
    const SealedText b = sealBody(key, kChat, kKid, kSender, "same");
    // Two messages under one key must not share an iv: in GCM that would give both the same key
    // stream and expose how their plain texts differ.
    QVERIFY(a.iv != b.iv);
    QVERIFY(a.ct != b.ct);
    const QByteArray f1 = sealFile(key, kChat, kKid, kSender, "same");
    const QByteArray f2 = sealFile(key, kChat, kKid, kSender, "same");
    QVERIFY(f1.left(12) != f2.left(12));
}

void TestCryptoItems::fileLayout_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    // The + binds tighter than the streaming <<, so the row holds 1048579. That is 3 bytes past a
    // multiple of 16, which leaves a partial last block.
    QTest::newRow("1 MiB + 3") << (1 << 20) + 3;
}

void TestCryptoItems::fileLayout() {
    QFETCH(int, size);
    const QByteArray key = randomBytes(32);
    const QByteArray bytes = randomBytes(size);
    const QByteArray sealed = sealFile(key, kChat, kKid, kSender, bytes);
    // The 28 extra bytes are the 12-byte iv and the 16-byte tag, so an empty file seals to exactly
    // 28.
    QCOMPARE(sealed.size(), size + 28);
    // The layout a peer reads: iv, then what gcm sealed under the file's associated data.
    QCOMPARE(gcmOpen(key, sealed.left(12), fileNote(kChat, kKid, kSender), sealed.mid(12)), bytes);
    QCOMPARE(openFile(key, kChat, kKid, kSender, sealed), bytes);
}

void TestCryptoItems::fileBoundToItsIdsAndBytes_data() {
    QTest::addColumn<QString>("chat");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("flip"); // byte of the sealed file to change, or -1
    QTest::newRow("other chat") << "chat-B" << kSender << -1;
    QTest::newRow("other sender") << kChat << "user-T" << -1;
    QTest::newRow("iv changed") << kChat << kSender << 3;
    QTest::newRow("cipher text changed") << kChat << kSender << 20;
    // With 50 plain bytes the iv takes bytes 0 to 11, the cipher text 12 to 61 and the tag 62 to
    // 77. The sum is 77, the very last byte.
    QTest::newRow("tag changed") << kChat << kSender << 12 + 50 + 15;
}

void TestCryptoItems::fileBoundToItsIdsAndBytes() {
    QFETCH(QString, chat);
    QFETCH(QString, sender);
    QFETCH(int, flip);
    const QByteArray key = randomBytes(32);
    QByteArray sealed = sealFile(key, kChat, kKid, kSender, QByteArray(50, 'f'));
    // XOR with 0x80 turns over the top bit, so the byte changes whatever its random value was.
    if (flip >= 0) sealed[flip] = char(sealed[flip] ^ 0x80);
    QCOMPARE(failureOf([&] { openFile(key, chat, kKid, sender, sealed); }), QStringLiteral("the tag does not verify"));
}

void TestCryptoItems::fileTooShort_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << 0 << "sealed file too short";
    QTest::newRow("11 bytes") << 11 << "sealed file too short";
    // From 12 bytes on there is a whole iv, so the refusal comes from the rest being shorter than
    // a tag: 27 - 12 = 15. The shortest input that gets as far as the tag check is 28 bytes.
    QTest::newRow("iv alone") << 12 << "sealed data too short";
    QTest::newRow("iv and 15 bytes") << 27 << "sealed data too short";
}

void TestCryptoItems::fileTooShort() {
    QFETCH(int, size);
    QFETCH(QString, error);
    const QByteArray key = randomBytes(32);
    QCOMPARE(failureOf([&] { openFile(key, kChat, kKid, kSender, QByteArray(size, 'z')); }), error);
}

void TestCryptoItems::keyCopyOpensOnReceiver() {
    const KeyPair x = KeyPair::generate();
    const KeyPair y = KeyPair::generate();
    const QByteArray chatKey = randomBytes(32);
    // Device X seals a copy for Y...
    const QJsonObject copy = makeKeyCopy(wrapKeyFor(x.d, y.pub), x.pub, kChat, kKid, chatKey);
    QCOMPARE(copy.value("pub").toString(), x.pub);
    QCOMPARE(unb64(copy.value("iv").toString()).size(), 12);
    // The 32-byte chat key and the 16-byte tag.
    QCOMPARE(unb64(copy.value("ct").toString()).size(), 48);
    QVERIFY(!copy.contains("b"));
    // ...and Y opens it with its own scalar and the copy's "pub".
    const QByteArray wrapOnY = wrapKeyFor(y.d, copy.value("pub").toString());
    const QByteArray opened =
        unlockChatKey(wrapOnY, copy.value("iv").toString(), copy.value("ct").toString(), kChat, kKid);
    QCOMPARE(opened.size(), 32);
    QCOMPARE(opened, chatKey);
}

void TestCryptoItems::keyCopyRefusedElsewhere_data() {
    QTest::addColumn<QString>("case_");
    QTest::newRow("third device") << "third";
    QTest::newRow("other chat") << "chat";
    QTest::newRow("other key id") << "kid";
    QTest::newRow("sender's pub replaced") << "pub";
}

void TestCryptoItems::keyCopyRefusedElsewhere() {
    QFETCH(QString, case_);
    const KeyPair x = KeyPair::generate(), y = KeyPair::generate(), z = KeyPair::generate();
    const QByteArray chatKey = randomBytes(32);
    const QJsonObject copy = makeKeyCopy(wrapKeyFor(x.d, y.pub), x.pub, kChat, kKid, chatKey);
    // The row picks one departure. "third" and "pub" lead to a different wrap key, through the
    // wrong scalar or the wrong public key; "chat" and "kid" keep the right wrap key but change
    // the associated data.
    const KeyPair &opener = case_ == "third" ? z : y;
    const QString pub = case_ == "pub" ? z.pub : copy.value("pub").toString();
    const QString chat = case_ == "chat" ? QStringLiteral("chat-B") : kChat;
    const QString kid = case_ == "kid" ? QStringLiteral("ffffffffffff") : kKid;
    QCOMPARE(failureOf([&] {
                 unlockChatKey(wrapKeyFor(opener.d, pub), copy.value("iv").toString(),
                               copy.value("ct").toString(), chat, kid);
             }),
             QStringLiteral("the tag does not verify"));
}

void TestCryptoItems::backupPasswordDependsOnUser() {
    QVERIFY(backupPassword("u1", "1234") != backupPassword("u2", "1234"));
    QVERIFY(backupPassword("u1", "1234") != backupPassword("u1", "1235"));
    // Salt and iteration count are equal on both sides, so the user id alone makes the stretched
    // bytes differ. Two iterations are enough to show it.
    QVERIFY(pbkdf2Sha256(backupPassword("u1", "1234"), "salt", 2)
            != pbkdf2Sha256(backupPassword("u2", "1234"), "salt", 2));
}

QTEST_GUILESS_MAIN(TestCryptoItems)
#include "test_crypto_items.moc"
