// The line a notification shows for a pushed message.
#include "core/crypto.h"
#include "core/platform.h"
#include "core/push_words.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quel;

namespace {

// A secure store that counts its reads, to show which pushes never touch it.
class CountingStore final : public SecureStore {
public:
    // Calls are answered by a real in-memory store, so the code under test sees normal store
    // behaviour and the count is the one thing added.
    MemorySecureStore inner;
    int reads = 0;
    std::optional<QString> read(const QString &key, bool *ok = nullptr) override {
        // Counted before the call is passed on, so a read that finds nothing or fails counts as
        // well. The other four methods pass through uncounted, and a count of 0 therefore speaks
        // for read() alone.
        ++reads;
        return inner.read(key, ok);
    }
    bool write(const QString &key, const QString &value) override { return inner.write(key, value); }
    bool remove(const QString &key) override { return inner.remove(key); }
    QStringList keys(const QString &prefix = {}) override { return inner.keys(prefix); }
    bool removePrefix(const QString &prefix) override { return inner.removePrefix(prefix); }
};

// The 64 hex digits make 32 bytes. The storeFailures rows cut this same key to 31 bytes to get one
// of the wrong size.
const QByteArray kKey = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// Push data of a text message sealed as a peer would seal it.
QJsonObject pushOf(const QString &json, const QString &chat = "c1", const QString &kid = "k1",
                   const QString &sender = "u2") {
    // Chat, key id and sender go into the sealing as well as into the push fields. A row that
    // changes one of those fields afterwards gets a push whose parts no longer agree with its
    // sealed body.
    const SealedText s = sealBody(kKey, chat, kid, sender, json);
    return QJsonObject{{"c", chat}, {"k", kid}, {"f", sender}, {"i", s.iv}, {"x", s.ct}};
}

} // namespace

class TestPushWords : public QObject {
    Q_OBJECT
private slots:
    void platformIsComputer();
    void mediaWords_data();
    void mediaWords();
    void textMessages_data();
    void textMessages();
    void storeFailures_data();
    void storeFailures();
};

void TestPushWords::platformIsComputer() {
    QVERIFY(isComputer);
    QVERIFY(!isPhone);
}

void TestPushWords::mediaWords_data() {
    QTest::addColumn<QJsonValue>("kind");
    QTest::addColumn<QString>("line");
    QTest::newRow("photo") << QJsonValue("photo") << QString::fromUtf8("📷 Photo");
    QTest::newRow("voice") << QJsonValue("voice") << QString::fromUtf8("🎤 Voice message");
    QTest::newRow("video") << QJsonValue("video") << QString::fromUtf8("🎥 Video");
    QTest::newRow("file") << QJsonValue("file") << QString::fromUtf8("📄 Document");
    // Words outside the four known kinds fall back to one general line. The match is exact, so
    // "Photo" with a capital falls back too, and so does a value that is not a string.
    QTest::newRow("unknown kind") << QJsonValue("sticker") << QStringLiteral("New message");
    QTest::newRow("empty kind") << QJsonValue("") << QStringLiteral("New message");
    QTest::newRow("kind as a number") << QJsonValue(5) << QStringLiteral("New message");
    QTest::newRow("kind in capitals") << QJsonValue("Photo") << QStringLiteral("New message");
}

void TestPushWords::mediaWords() {
    QFETCH(QJsonValue, kind);
    QFETCH(QString, line);
    CountingStore store;
    // The sealed body is valid text and the store is empty, so the expected line can come from "m"
    // alone.
    QJsonObject data = pushOf(R"({"t":"hidden"})");
    data.insert("m", kind);
    QCOMPARE(sealedWords(&store, data), std::optional<QString>(line));
    QCOMPARE(store.reads, 0);
    // With a kind other than text, the store is not needed at all, so even a null pointer must
    // give the same line.
    QCOMPARE(sealedWords(nullptr, data), std::optional<QString>(line));
}

void TestPushWords::textMessages_data() {
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("pushUser"); // "-" for none
    QTest::addColumn<bool>("keyKept");
    QTest::addColumn<std::optional<QString>>("line");
    const auto none = std::optional<QString>();
    const auto line = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };

    // In the raw literal, \n stays a JSON escape and becomes a line feed when the body is parsed.
    // The blanks on both sides must then be gone from the shown line.
    QJsonObject explicitText = pushOf(R"({"t":"  Hi there \n"})");
    explicitText.insert("m", "text");
    QTest::newRow("text kind, trimmed") << explicitText << "u1" << true << line("Hi there");
    QTest::newRow("kind missing means text") << pushOf(R"({"t":"नमस्ते 👋"})") << "u1" << true
                                             << line("नमस्ते 👋");
    QTest::newRow("null kind means text") << [] {
        QJsonObject d = pushOf(R"({"t":"ok"})");
        d.insert("m", QJsonValue::Null);
        return d;
    }() << "u1" << true << line("ok");
    QTest::newRow("text as a number") << pushOf(R"({"t":42})") << "u1" << true << line("42");
    // Sealed with the strings "17", "99" and "5", but pushed as numbers. Opening works only if the
    // numbers are turned back into exactly those decimal texts.
    QTest::newRow("ids as numbers") << [] {
        QJsonObject d = pushOf(R"({"t":"numbered"})", "17", "99", "5");
        d.insert("c", 17);
        d.insert("k", 99);
        d.insert("f", 5);
        return d;
    }() << "u1" << true << line("numbered");
    QTest::newRow("no push user") << pushOf(R"({"t":"x"})") << "-" << true << none;
    QTest::newRow("empty push user") << pushOf(R"({"t":"x"})") << "" << true << none;
    QTest::newRow("key never kept") << pushOf(R"({"t":"x"})") << "u1" << false << none;
    // Sealed for c9, while textMessages() stores the key under c1, so the lookup for c9 finds no
    // key.
    QTest::newRow("key kept for another chat") << pushOf(R"({"t":"x"})", "c9") << "u1" << true << none;
    // The key is found here, but the body was sealed for sender u2 and the push names u3, so it
    // must not open.
    QTest::newRow("wrong sender") << [] {
        QJsonObject d = pushOf(R"({"t":"x"})");
        d.insert("f", "u3");
        return d;
    }() << "u1" << true << none;
    QTest::newRow("cipher text cut") << [] {
        QJsonObject d = pushOf(R"({"t":"x"})");
        d.insert("x", d.value("x").toString().left(8));
        return d;
    }() << "u1" << true << none;
    QTest::newRow("iv missing") << [] {
        QJsonObject d = pushOf(R"({"t":"x"})");
        d.remove("i");
        return d;
    }() << "u1" << true << none;
    QTest::newRow("body not JSON") << pushOf("hello") << "u1" << true << none;
    QTest::newRow("body a list") << pushOf(R"(["t"])") << "u1" << true << none;
    QTest::newRow("t missing") << pushOf(R"({"p":"photo"})") << "u1" << true << none;
    // The doubled backslashes leave JSON escapes for a no-break space and U+FEFF.
    // QString::trimmed() does not strip U+FEFF, so plain trimming would leave a line that looks
    // empty.
    QTest::newRow("t only blanks") << pushOf(QString::fromUtf8("{\"t\":\" \\u00a0\\ufeff\\n\"}")) << "u1"
                                   << true << none;
    // Unlike the number 42, which is shown as "42", an object has no text form and gives no line.
    QTest::newRow("t an object") << pushOf(R"({"t":{"a":1}})") << "u1" << true << none;
}

void TestPushWords::textMessages() {
    QFETCH(QJsonObject, data);
    QFETCH(QString, pushUser);
    QFETCH(bool, keyKept);
    QFETCH(std::optional<QString>, line);
    MemorySecureStore store;
    if (pushUser != "-") store.write("push_user", pushUser);
    // For a number, toString() would give an empty string, so the ids of the one numeric row, 17
    // and 99, are filled in by hand.
    const QString chat = data.value("c").isString() ? data.value("c").toString() : QStringLiteral("17");
    const QString kid = data.value("k").isString() ? data.value("k").toString() : QStringLiteral("99");
    // The entry name is "ck:", the user, the chat and the key id, as in "ck:u1|c1|k1". The user
    // part stays u1 even in rows without a push user, so those rows fail for want of the user and
    // not of the key.
    if (keyKept) store.write("ck:u1|" + (chat == "c9" ? QStringLiteral("c1") : chat) + "|" + kid, b64(kKey));
    QCOMPARE(sealedWords(&store, data), line);
}

void TestPushWords::storeFailures_data() {
    QTest::addColumn<bool>("failReads");
    QTest::addColumn<QString>("keptValue");
    // The kept key is a good one, so the failing read is the sole reason for getting no line.
    QTest::newRow("store cannot be read") << true << b64(kKey);
    QTest::newRow("kept key not base64") << false << "%%%";
    QTest::newRow("kept key of the wrong size") << false << b64(kKey.left(31));
    QTest::newRow("no store") << false << QString();
}

void TestPushWords::storeFailures() {
    QFETCH(bool, failReads);
    QFETCH(QString, keptValue);
    MemorySecureStore store;
    store.write("push_user", "u1");
    store.write("ck:u1|c1|k1", keptValue);
    store.failReads = failReads;
    // A null QString marks the row without a store. isNull() rather than isEmpty() keeps that
    // apart from a kept value that is merely empty.
    SecureStore *target = keptValue.isNull() ? nullptr : &store;
    QCOMPARE(sealedWords(target, pushOf(R"({"t":"x"})")), std::optional<QString>());
}

QTEST_GUILESS_MAIN(TestPushWords)
#include "test_push_words.moc"
