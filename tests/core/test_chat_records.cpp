// Reading the service's message, chat, folder and person maps, and what a message
// shows of its opened body.
#include "core/chat.h"
#include "core/json_read.h"
#include "core/msg.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace quel;

namespace {

// Parses the JSON text of a test row. Malformed text or a top level that is not an object ends the
// whole run through qFatal, so a typo in a row can't slip through as an empty map and match an
// "absent" expectation.
QJsonObject obj(const char *json) {
    QJsonParseError err;
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(json), &err);
    if (err.error != QJsonParseError::NoError || !d.isObject()) qFatal("bad test JSON: %s", json);
    return d.object();
}

// None becomes an invalid QVariant, while an empty text becomes a valid one holding a QString. The
// two compare unequal, so the tables can tell "no value" from "empty value".
QVariant opt(const std::optional<QString> &v) { return v ? QVariant(*v) : QVariant(); }

// Picks a field by its name so that one table with a single QVariant column can check fields of
// different types. A field added to the tables needs a branch here too.
QVariant msgField(const Msg &m, const QString &f) {
    if (f == "id") return m.id;
    if (f == "chat") return m.chat;
    if (f == "from") return m.from;
    if (f == "kind") return m.kind;
    if (f == "kid") return opt(m.kid);
    if (f == "iv") return opt(m.iv);
    if (f == "ct") return opt(m.ct);
    if (f == "cid") return opt(m.cid);
    if (f == "reply") return opt(m.reply);
    // Maps are compared as compact JSON bytes, so spacing in the row's text doesn't matter:
    // {"key": "k1"} comes out as {"key":"k1"}. The expected value therefore has to be a
    // QByteArray, not a QString.
    if (f == "media") return m.media ? QVariant(QJsonDocument(*m.media).toJson(QJsonDocument::Compact)) : QVariant();
    if (f == "sys") return m.sys ? QVariant(QJsonDocument(*m.sys).toJson(QJsonDocument::Compact)) : QVariant();
    if (f == "at") return m.at;
    if (f == "edited") return m.edited;
    if (f == "deleted") return m.deleted;
    if (f == "fwd") return m.fwd;
    // Reports just whether there is a body; what it holds is checked by bodyReadsBackAsOpened and
    // msgViews.
    if (f == "body") return m.body.has_value();
    if (f == "sending") return m.sending;
    if (f == "failed") return m.failed;
    if (f == "error") return opt(m.error);
    // A misspelt field name in a row stops the run here instead of giving some default value.
    // qFatal doesn't return, so no value has to follow it.
    qFatal("unknown field");
}

// The chat counterpart of msgField. Two fields are reduced to something a table can hold: the last
// message to its id, and the key list to its length.
QVariant chatField(const Chat &c, const QString &f) {
    if (f == "id") return c.id;
    if (f == "kind") return c.kind;
    if (f == "title") return c.title;
    if (f == "other") return opt(c.other);
    if (f == "photo") return opt(c.photo);
    if (f == "gone") return c.gone;
    if (f == "blocked") return c.blocked;
    if (f == "mutedUntil") return c.mutedUntil;
    if (f == "muted") return c.muted;
    if (f == "last") return c.last ? QVariant(c.last->id) : QVariant();
    if (f == "lastFrom") return c.lastFrom;
    if (f == "key") return c.key.size();
    if (f == "unread") return c.unread;
    if (f == "marked") return c.marked;
    if (f == "pinned") return c.pinned;
    if (f == "left") return c.left;
    if (f == "delivered") return c.delivered;
    if (f == "seen") return c.seen;
    if (f == "at") return c.at;
    qFatal("unknown field");
}

// Every other field keeps the default of a new Msg. Assigning the result to an existing message
// replaces all of it, so a caller sets id, from or kind afterwards.
Msg withBody(const char *body) {
    Msg m;
    m.body = obj(body);
    return m;
}

// The 36 bars expected when a message has no usable wave. Since 37 and 17 share no factor, the
// values run through all of 6 to 22 before repeating after 17 bars: i = 1 gives 37 % 17 + 6 = 9,
// and i = 6 gives 222 % 17 + 6 = 7.
QList<int> fixedWave() {
    QList<int> out;
    for (int i = 0; i < 36; ++i) out.append((i * 37) % 17 + 6);
    return out;
}

// A clock that stands still, so localEcho can compare the time of a new message exactly.
class FixedClock : public Clock {
public:
    qint64 nowMs() const override { return 1700000000123; }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data is not a test itself: it fills
// the table for the slot of the same name, which then runs once per row. Renaming one of a pair
// without the other leaves the test without its rows.
class TestChatRecords : public QObject {
    Q_OBJECT
private slots:
    void msgFields_data();
    void msgFields();
    void msgViews_data();
    void msgViews();
    void bodyReadsBackAsOpened_data();
    void bodyReadsBackAsOpened();
    void voiceWave_data();
    void voiceWave();
    void thumb_data();
    void thumb();
    void localEcho();
    void replySnippet_data();
    void replySnippet();
    void chatViewInfo_data();
    void chatViewInfo();
    void chatFields_data();
    void chatFields();
    void folders_data();
    void folders();
    void dueFolder_data();
    void dueFolder();
    void folderList();
    void person_data();
    void person();
};

void TestChatRecords::msgFields_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    // Qt Test checks at run time that each streamed value has exactly its column's type. Taking v
    // as a QVariant lets rows pass a QString, a number or a bool and still match the "expected"
    // column.
    auto row = [](const char *name, const char *json, const char *field, QVariant v) {
        QTest::newRow(name) << QString::fromUtf8(json) << QString::fromUtf8(field) << v;
    };
    // Ids may arrive as numbers or as texts and are kept as text either way. A missing id gives an
    // empty text, not an error.
    row("numeric id as digits", R"({"id": 42})", "id", QString("42"));
    row("text id", R"({"id": "901"})", "id", QString("901"));
    row("numeric chat and sender", R"({"chat": 7, "from": 12})", "chat", QString("7"));
    row("numeric sender", R"({"from": 12})", "from", QString("12"));
    row("missing id", R"({})", "id", QString());
    row("kind absent is text", R"({})", "kind", QString("text"));
    row("kind photo", R"({"kind": "photo"})", "kind", QString("photo"));
    // Unlike the ids, kid, iv, ct and cid are not converted: a value of another type counts as
    // absent. Compare reply further down, where 17 becomes "17".
    row("kid as a number gives none", R"({"kid": 5})", "kid", QVariant());
    row("kid text", R"({"kid": "a1b2"})", "kid", QString("a1b2"));
    row("iv not a text", R"({"iv": [1]})", "iv", QVariant());
    row("ct text", R"({"ct": "AAAA"})", "ct", QString("AAAA"));
    row("cid as a number gives none", R"({"cid": 77})", "cid", QVariant());
    row("media list gives none", R"({"media": [1]})", "media", QVariant());
    row("media map kept", R"({"media": {"key": "k1"}})", "media", QByteArray(R"({"key":"k1"})"));
    row("sys text gives none", R"({"sys": "call"})", "sys", QVariant());
    row("reply absent", R"({})", "reply", QVariant());
    row("reply number as text", R"({"reply": 17})", "reply", QString("17"));
    // The fraction is cut toward zero: 12.9 gives 12 and -3.7 gives -3, where rounding down would
    // give -4. A number written as text is not parsed and gives 0.
    row("at fraction truncated", R"({"at": 12.9})", "at", qint64(12));
    row("at negative fraction toward zero", R"({"at": -3.7})", "at", qint64(-3));
    row("at as text gives 0", R"({"at": "12"})", "at", qint64(0));
    // Any number here marks the message as edited, even 0, because the field holds a time and not
    // a flag. A boolean true is no number and so doesn't count.
    row("edited 0 is edited", R"({"edited": 0})", "edited", true);
    row("edited time", R"({"edited": 1700000000000})", "edited", true);
    row("edited absent", R"({})", "edited", false);
    row("edited boolean is not a number", R"({"edited": true})", "edited", false);
    row("deleted true", R"({"deleted": true})", "deleted", true);
    // The two flags differ in strictness: deleted accepts the boolean true but not 1, while fwd
    // accepts true and the number 1, but neither 2 nor the text "1".
    row("deleted 1 is not true", R"({"deleted": 1})", "deleted", false);
    row("fwd text 1", R"({"fwd": "1"})", "fwd", false);
    row("fwd number 1", R"({"fwd": 1})", "fwd", true);
    row("fwd true", R"({"fwd": true})", "fwd", true);
    row("fwd 2", R"({"fwd": 2})", "fwd", false);
    // A body or an error sent in the service's map is ignored, so the message starts without
    // either one.
    row("no body from the service", R"({"body": {"t": "hi"}})", "body", false);
    row("not sending", R"({})", "sending", false);
    row("not failed", R"({})", "failed", false);
    row("no error", R"({"error": "x"})", "error", QVariant());
}

// Each row builds a whole message but compares one field of it. The bytes from toUtf8 are a
// temporary that lives until the end of the statement, long enough for obj to read through the
// pointer.
void TestChatRecords::msgFields() {
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const Msg m = Msg::fromJson(obj(json.toUtf8().constData()));
    QCOMPARE(msgField(m, field), expected);
}

// The store keeps an opened body in a compact form; every way of reading it gives
// the map it was opened as, and a copy of the message holds the same.
void TestChatRecords::bodyReadsBackAsOpened_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("snippet"); // what a reply to it quotes
    // A row without a snippet expects a reply to quote the text itself. The row for a file without
    // a caption needs its own, since its text is empty but the quote carries the file name.
    auto row = [](const char *name, const char *body, const char *text, const char *snippet = nullptr) {
        QTest::newRow(name) << QString::fromUtf8(body) << QString::fromUtf8(text)
                            << QString::fromUtf8(snippet ? snippet : text);
    };
    row("text only", R"({"t": "see you at six"})", "see you at six");
    row("empty text", R"({"t": ""})", "");
    // The raw string leaves the backslash escapes for the JSON parser, while the ordinary literal
    // beside it has them resolved by the compiler. Both must end as the same characters.
    row("Hindi, emoji and escapes", R"({"t": "नमस्ते 😀 \"quoted\" \\ back\ttab"})", "नमस्ते 😀 \"quoted\" \\ back\ttab");
    row("text not a text", R"({"t": 5})", "");
    row("text null", R"({"t": null})", "");
    row("empty map", R"({})", "");
    row("text and a reply", R"({"t": "yes", "r": {"id": "3", "from": "u1", "s": "ok?", "k": "text"}})", "yes");
    // 9007199254740993 is 2^53 + 1, which a double can't hold; stored as a double it would come
    // back as 9007199254740992. The fractions and the nested list check that other numbers keep
    // their values as well.
    row("file with numbers",
        R"({"f": {"n": "plan.pdf", "m": "application/pdf", "s": 9007199254740993, "w": 1.5, "wf": [3, 30, 12.25]}})", "", "plan.pdf");
    row("caption and file", R"({"t": "sunset", "f": {"m": "image/jpeg", "w": 1200, "h": 1000}})", "sunset");
}

// Goes through the ways calling code may use the body: dereference, value_or, conversion to a
// std::optional, the arrow, comparison and reset. Each has to agree with the map that was put in.
void TestChatRecords::bodyReadsBackAsOpened() {
    QFETCH(QString, body);
    QFETCH(QString, text);
    QFETCH(QString, snippet);
    const QJsonObject opened = obj(body.toUtf8().constData());
    Msg m;
    m.body = opened;
    QVERIFY(m.body.has_value());
    QCOMPARE(*m.body, opened);
    QCOMPARE(m.body.value_or(QJsonObject()), opened);
    QCOMPARE(std::optional<QJsonObject>(m.body), std::optional<QJsonObject>(opened));
    QCOMPARE(m.body->value("t"), opened.value("t"));
    QCOMPARE(m.text(), text);
    // In rows without an "r" map both sides are none, so this also checks that quote() invents
    // nothing.
    QCOMPARE(m.quote(), json::Reader(opened).object("r"));
    // Taken while the body is still there. The last line of the test reads it again after the
    // original has been reset, so a copy must not lose its body when the original does.
    const Msg copy = m;
    QVERIFY(copy.body == m.body);
    QCOMPARE(*copy.body, opened);
    // What a reply to it quotes is made from the same body.
    QCOMPARE(quel::replySnippet(m, "text").value("s").toString(), snippet);
    // After a reset the message behaves like one that was never opened: the body tests false and
    // text() gives an empty string instead of failing.
    m.body.reset();
    QVERIFY(!m.body);
    QCOMPARE(m.text(), QString());
    QCOMPARE(*copy.body, opened);
}

void TestChatRecords::msgViews_data() {
    QTest::addColumn<QString>("body"); // empty: no body at all
    QTest::addColumn<QString>("view");
    QTest::addColumn<QVariant>("expected");
    auto row = [](const char *name, const char *body, const char *view, QVariant v) {
        QTest::newRow(name) << QString::fromUtf8(body) << QString::fromUtf8(view) << v;
    };
    row("text", R"({"t": "hello"})", "text", QString("hello"));
    row("text not a text", R"({"t": 5})", "text", QString());
    row("text without a body", "", "text", QString());
    // For a quote the expected value is the id inside the quoted map, or an invalid QVariant when
    // "r" is not a map.
    row("quote map", R"({"r": {"id": "3", "s": "hi"}})", "quote", QString("3"));
    row("quote not a map", R"({"r": "3"})", "quote", QVariant());
    row("mime", R"({"f": {"m": "image/jpeg"}})", "mime", QString("image/jpeg"));
    row("mime when f is not a map", R"({"f": "x"})", "mime", QString());
    // The ratio is w / h held between 0.5 and 1.8: 4000 / 1000 = 4 gives 1.8, 100 / 400 = 0.25
    // gives 0.5, and 1200 / 1000 stays 1.2. With h at 0, w as text or no body there is nothing to
    // divide, and the answer is 1.33.
    row("ratio with h 0", R"({"f": {"w": 400, "h": 0}})", "ratio", 1.33);
    row("ratio clamped high", R"({"f": {"w": 4000, "h": 1000}})", "ratio", 1.8);
    row("ratio clamped low", R"({"f": {"w": 100, "h": 400}})", "ratio", 0.5);
    row("ratio in range", R"({"f": {"w": 1200, "h": 1000}})", "ratio", 1.2);
    row("ratio w as text", R"({"f": {"w": "400", "h": 300}})", "ratio", 1.33);
    row("ratio without a body", "", "ratio", 1.33);
    // Seconds are rounded to the nearest whole number with halves going up in size: 4.4 gives 4
    // and 2.5 gives 3, where rounding to even would give 2. A text or a missing value gives 0.
    row("voice seconds rounded", R"({"f": {"d": 4.4}})", "voiceSecs", 4);
    row("voice half away from zero", R"({"f": {"d": 2.5}})", "voiceSecs", 3);
    row("voice seconds as text", R"({"f": {"d": "5"}})", "voiceSecs", 0);
    row("voice without file info", R"({"t": "x"})", "voiceSecs", 0);
}

void TestChatRecords::msgViews() {
    QFETCH(QString, body);
    QFETCH(QString, view);
    QFETCH(QVariant, expected);
    // An empty column leaves the message without a body, which is a different case from a body
    // that is an empty map.
    Msg m;
    if (!body.isEmpty()) m = withBody(body.toUtf8().constData());
    // QCOMPARE expands to a single do-while statement, so it can stand as a branch without braces.
    // Ratios are compared as doubles, where QCOMPARE allows for tiny rounding differences.
    if (view == "text") QCOMPARE(QVariant(m.text()), expected);
    else if (view == "quote") QCOMPARE(m.quote() ? QVariant(m.quote()->value("id").toString()) : QVariant(), expected);
    else if (view == "mime") QCOMPARE(QVariant(m.mime()), expected);
    else if (view == "ratio") QCOMPARE(m.ratio(), expected.toDouble());
    else if (view == "voiceSecs") QCOMPARE(m.voiceSecs(), expected.toInt());
    else QFAIL("unknown view");
}

void TestChatRecords::voiceWave_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<int>>("bars");
    QList<int> sixty;
    QString many = "[";
    // Builds the list and the expected bars together. The values run 0 to 39 and then 0 to 19; the
    // first 48 are expected, held between 3 and 30, so i = 0 gives 3, i = 35 gives 30 and i = 47
    // gives 7.
    for (int i = 0; i < 60; ++i) {
        // No comma after the last value: JSON doesn't allow a trailing one, and obj would end the
        // run.
        many += QString::number(i % 40) + (i < 59 ? "," : "");
        if (sixty.size() < 48) sixty.append(std::clamp(i % 40, 3, 30));
    }
    many += "]";
    QTest::newRow("60 values give 48 bars") << QString(R"({"f": {"wf": %1}})").arg(many) << sixty;
    // Worked through: 2.4 rounds to 2 and is raised to 3, 31 is lowered to 30, "x" and null become
    // 3, and 10.5 rounds to 11. Bad entries keep their place instead of being dropped, so five
    // values give five bars.
    QTest::newRow("rounded and clamped, non-numbers 3")
        << R"({"f": {"wf": [2.4, 31, "x", 10.5, null]}})" << QList<int>{3, 30, 3, 11, 3};
    QTest::newRow("empty list gives the pattern") << R"({"f": {"wf": []}})" << fixedWave();
    QTest::newRow("not a list gives the pattern") << R"({"f": {"wf": "1,2"}})" << fixedWave();
    QTest::newRow("no body gives the pattern") << QString() << fixedWave();
}

void TestChatRecords::voiceWave() {
    QFETCH(QString, body);
    QFETCH(QList<int>, bars);
    Msg m;
    if (!body.isEmpty()) m = withBody(body.toUtf8().constData());
    QCOMPARE(m.voiceWave(), bars);
    // fixedWave is a formula, so the first seven bars are also checked against written-out
    // numbers; a mistake made in the formula on both sides would show here.
    if (body.isEmpty()) QCOMPARE(m.voiceWave().mid(0, 7), (QList<int>{6, 9, 12, 15, 18, 21, 7}));
}

void TestChatRecords::thumb_data() {
    QTest::addColumn<QString>("th");
    QTest::addColumn<QVariant>("bytes");
    // The length is given explicitly: four raw bytes and the six characters of " small" make 10.
    const QByteArray jpeg("\xFF\xD8\xFF\xE0 small", 10);
    QTest::newRow("jpeg data address") << "data:image/jpeg;base64," + QString::fromLatin1(jpeg.toBase64())
                                       << QVariant(jpeg);
    // Holds the very same bytes as the row before, so it is the prefix alone that makes this one
    // give none.
    QTest::newRow("png data address") << "data:image/png;base64," + QString::fromLatin1(jpeg.toBase64()) << QVariant();
    // The @ sign is outside the base64 alphabet. A failed decode has to give none, not an empty
    // image.
    QTest::newRow("does not decode") << "data:image/jpeg;base64,@@@@" << QVariant();
    QTest::newRow("absent") << QString() << QVariant();
}

void TestChatRecords::thumb() {
    QFETCH(QString, th);
    QFETCH(QVariant, bytes);
    Msg m;
    QJsonObject f{{"m", "image/jpeg"}};
    // A null text means the "th" entry is left out of the map altogether. The test is isNull and
    // not isEmpty, so a row with "" would still insert an entry.
    if (!th.isNull()) f.insert("th", th);
    m.body = QJsonObject{{"f", f}};
    const auto got = m.thumb();
    QCOMPARE(got ? QVariant(*got) : QVariant(), bytes);
}

// A message made on this device before the service has answered. Its id is the letter l before the
// client id, "abc" giving "labc", while cid keeps the client id unchanged.
void TestChatRecords::localEcho() {
    FixedClock clock;
    const Msg m = Msg::local("c9", "abc", "u1", QJsonObject{{"t", "hi"}}, true, "photo", QString("55"), &clock);
    QCOMPARE(m.id, QString("labc"));
    QCOMPARE(m.chat, QString("c9"));
    QCOMPARE(m.from, QString("u1"));
    QCOMPARE(m.kind, QString("photo"));
    QCOMPARE(m.reply, std::optional<QString>("55"));
    QCOMPARE(m.at, qint64(1700000000123));
    QVERIFY(m.fwd);
    QVERIFY(m.sending);
    QVERIFY(!m.failed && !m.edited && !m.deleted);
    QVERIFY(!m.kid && !m.iv && !m.ct && !m.media && !m.sys && !m.error);
    QCOMPARE(m.cid, std::optional<QString>("abc"));
    QCOMPARE(m.text(), QString("hi"));
    QVERIFY(!m.stored()); // a local echo is not confirmed by the service

    // Leaves out the trailing arguments to check their defaults: kind text, not forwarded, no
    // reply. No clock is passed, so the time is not compared in this half.
    const Msg plain = Msg::local("c9", "x", "u1", QJsonObject{});
    QCOMPARE(plain.kind, QString("text"));
    QVERIFY(!plain.fwd && !plain.reply);
}

// kind and body describe the message being answered, and answerKind the answer to it. s and k are
// the quoted text and quoted kind expected in the result.
void TestChatRecords::replySnippet_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("answerKind");
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("k");
    const QString long200 = QString(200, QChar('a'));
    QTest::newRow("200 characters cut to 120")
        << "text" << QString(R"({"t": "%1"})").arg(long200) << "text" << QString(120, QChar('a')) << "text";
    // The same file answered in two ways: a text answer quotes the file's name, a voice answer
    // quotes an empty text. The quoted kind stays "file" in both.
    QTest::newRow("file answered by text carries its name")
        << "file" << R"({"f": {"m": "application/pdf", "n": "plan.pdf"}})" << "text" << "plan.pdf" << "file";
    QTest::newRow("file answered by voice carries nothing")
        << "file" << R"({"f": {"m": "application/pdf", "n": "plan.pdf"}})" << "voice" << "" << "file";
    QTest::newRow("photo caption wins over its name")
        << "photo" << R"({"t": "look", "f": {"n": "photo.jpg"}})" << "text" << "look" << "photo";
    // The kind is not always carried over: an answered call is written as "text", with nothing
    // quoted.
    QTest::newRow("call written as text") << "call" << "" << "text" << "" << "text";
}

void TestChatRecords::replySnippet() {
    QFETCH(QString, kind);
    QFETCH(QString, body);
    QFETCH(QString, answerKind);
    QFETCH(QString, s);
    QFETCH(QString, k);
    Msg m;
    if (!body.isEmpty()) m = withBody(body.toUtf8().constData());
    // Set after the body, because the assignment from withBody above replaces the whole message
    // and would wipe these fields.
    m.id = "31";
    m.from = "u7";
    m.kind = kind;
    // The quel:: prefix is needed: inside this class the plain name finds the test slot
    // replySnippet first and hides the free function.
    const QJsonObject r = quel::replySnippet(m, answerKind);
    QCOMPARE(r.value("id").toString(), QString("31"));
    QCOMPARE(r.value("from").toString(), QString("u7"));
    QCOMPARE(r.value("s").toString(), s);
    QCOMPARE(r.value("k").toString(), k);
}

void TestChatRecords::chatViewInfo_data() {
    QTest::addColumn<QString>("info"); // empty: not arrived
    QTest::addColumn<bool>("isGroup");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<bool>("iBlocked");
    QTest::addColumn<QVariant>("other");
    QTest::addColumn<int>("people");
    // Before the info arrives every reader must still answer: the flags are false, there is no
    // other person and the people map is empty.
    QTest::newRow("info not arrived") << QString() << false << false << false << false << QVariant() << 0;
    QTest::newRow("group") << R"({"kind": "group", "left": true, "people": {"u1": {"name": "A"}, "u2": {}}})" << true
                           << true << false << false << QVariant() << 2;
    QTest::newRow("one to one") << R"({"kind": "direct", "other": 44, "gone": true, "iBlocked": true})" << false
                                << false << true << true << QVariant(QString("44")) << 0;
    // 1 and the text "true" don't switch a flag on, and a list in place of the people map counts
    // as nobody.
    QTest::newRow("flags only for boolean true")
        << R"({"left": 1, "gone": "true", "iBlocked": 1, "people": []})" << false << false << false << false
        << QVariant() << 0;
}

// The first checks fix the state of a new view, loading with no messages, before the row's info is
// put in. Rows with an empty info column leave it unset.
void TestChatRecords::chatViewInfo() {
    QFETCH(QString, info);
    ChatView v("c1", "Title");
    QCOMPARE(v.chat, QString("c1"));
    QCOMPARE(v.title, QString("Title"));
    QVERIFY(v.loading);
    QVERIFY(!v.more && !v.loadingOlder && v.msgs.isEmpty());
    if (!info.isEmpty()) v.info = obj(info.toUtf8().constData());
    // QTEST compares with the named column directly, without a QFETCH. The value must have exactly
    // the column's type, hence the cast of the people count to int below.
    QTEST(v.isGroup(), "isGroup");
    QTEST(v.left(), "left");
    QTEST(v.gone(), "gone");
    QTEST(v.iBlocked(), "iBlocked");
    QTEST(opt(v.other()), "other");
    QTEST(int(v.people().size()), "people");
}

void TestChatRecords::chatFields_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    auto row = [](const char *name, const char *json, const char *field, QVariant v) {
        QTest::newRow(name) << QString::fromUtf8(json) << QString::fromUtf8(field) << v;
    };
    // A chat with nothing but its id and kind, used by the rows that check what absent fields
    // give.
    const char *bare = R"({"id": 5, "kind": "direct"})";
    row("numeric id", bare, "id", QString("5"));
    row("kind", bare, "kind", QString("direct"));
    row("no title", bare, "title", QString());
    row("no lastFrom", bare, "lastFrom", QString());
    row("no got: delivered 0", bare, "delivered", qint64(0));
    row("no got: seen 0", bare, "seen", qint64(0));
    row("no at", bare, "at", qint64(0));
    row("no last", bare, "last", QVariant());
    row("no key", bare, "key", qsizetype(0));
    row("numeric title as text", R"({"title": 12})", "title", QString("12"));
    // The other person's id follows the id rule, so 7 becomes "7", but null means nobody. A photo
    // gets no such conversion: a number there gives none.
    row("other null", R"({"other": null})", "other", QVariant());
    row("other number", R"({"other": 7})", "other", QString("7"));
    row("photo not a text", R"({"photo": 3})", "photo", QVariant());
    row("photo text", R"({"photo": "/api/quel/chats/5/photo?v=2"})", "photo", QString("/api/quel/chats/5/photo?v=2"));
    row("gone only for true", R"({"gone": "true"})", "gone", false);
    row("gone true", R"({"gone": true})", "gone", true);
    row("blocked true", R"({"blocked": true})", "blocked", true);
    // Pinned means a number above zero: 3 counts, while 0, -1 and the boolean true do not.
    row("pinned 3", R"({"pinned": 3})", "pinned", true);
    row("pinned true is not a number", R"({"pinned": true})", "pinned", false);
    row("pinned 0", R"({"pinned": 0})", "pinned", false);
    row("pinned negative", R"({"pinned": -1})", "pinned", false);
    // -1 counts as muted and is kept as it is in mutedUntil, so code that compares mutedUntil with
    // the current time has to treat it separately. A boolean is no number and gives not muted and
    // 0.
    row("muted -1 is muted", R"({"muted": -1})", "muted", true);
    row("muted -1 until turned on", R"({"muted": -1})", "mutedUntil", qint64(-1));
    row("muted until a time, fraction cut", R"({"muted": 1700000000000.7})", "mutedUntil", qint64(1700000000000));
    row("muted 0", R"({"muted": 0})", "muted", false);
    row("muted boolean", R"({"muted": true})", "muted", false);
    row("muted boolean gives 0", R"({"muted": true})", "mutedUntil", qint64(0));
    // The receipt positions accept digits as text or a whole number. Anything else gives 0,
    // including 12.5, which is not cut to 12 the way the fraction of "at" or "muted" is.
    row("got delivered text", R"({"got": {"delivered": "120", "seen": 118}})", "delivered", qint64(120));
    row("got seen number", R"({"got": {"delivered": "120", "seen": 118}})", "seen", qint64(118));
    row("got delivered abc", R"({"got": {"delivered": "abc"}})", "delivered", qint64(0));
    row("got delivered fraction", R"({"got": {"delivered": 12.5}})", "delivered", qint64(0));
    row("got not an object", R"({"got": [120]})", "delivered", qint64(0));
    row("last message read", R"({"last": {"id": 99, "kid": "k"}})", "last", QString("99"));
    row("last not an object", R"({"last": "99"})", "last", QVariant());
    // The entries are counted without looking inside them: the stray 3 is kept, so the length is
    // 2.
    row("key copies", R"({"key": [{"pub": "p", "iv": "i", "ct": "c"}, 3]})", "key", qsizetype(2));
    row("key not a list", R"({"key": {"pub": "p"}})", "key", qsizetype(0));
    row("unread number", R"({"unread": 4})", "unread", qint64(4));
    // A count sent as text gives 0, although the receipt positions above do accept text.
    row("unread as text", R"({"unread": "4"})", "unread", qint64(0));
    row("marked only for true", R"({"marked": 1})", "marked", false);
    row("left true", R"({"left": true})", "left", true);
    row("at number", R"({"at": 1700000000000})", "at", qint64(1700000000000));
    row("at as text", R"({"at": "1700000000000"})", "at", qint64(0));
}

void TestChatRecords::chatFields() {
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const Chat c = Chat::fromJson(obj(json.toUtf8().constData()));
    QCOMPARE(chatField(c, field), expected);
}

void TestChatRecords::folders_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("chats");
    // Chat ids become texts first and repeats are dropped afterwards, with the first place kept:
    // 5, "6", 5 gives "5", "6".
    QTest::newRow("ids as texts") << R"({"id": 3, "name": "Work", "chats": [5, "6", 5]})" << true << "3" << "Work"
                                  << QStringList{"5", "6"};
    QTest::newRow("missing name and chats") << R"({"id": "a"})" << true << "a" << "" << QStringList{};
    // Null is treated like a missing list and gives an empty folder. Any other value that is not a
    // list makes the whole folder unreadable, as the next row shows.
    QTest::newRow("chats null") << R"({"id": "a", "chats": null})" << true << "a" << "" << QStringList{};
    QTest::newRow("chats not a list") << R"({"id": "a", "chats": "5,6"})" << false << "" << "" << QStringList{};
}

void TestChatRecords::folders() {
    QFETCH(QString, json);
    QFETCH(bool, readable);
    const auto l = QuelList::fromJson(obj(json.toUtf8().constData()));
    QCOMPARE(l.has_value(), readable);
    // Reached without a folder only when the row expects that, since a failed QCOMPARE has already
    // left the function. The lines below would otherwise read from an empty optional.
    if (!l) return;
    QTEST(l->id, "id");
    QTEST(l->name, "name");
    QTEST(l->chats, "chats");
}

void TestChatRecords::dueFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("due");
    // The name is trimmed and compared without regard to case, and it has to match as a whole:
    // "dues" is not "due", and two blanks inside the name are not folded into one.
    QTest::newRow("Payments Due with blanks") << "  Payments Due " << true;
    QTest::newRow("due") << "DUE" << true;
    QTest::newRow("payment due") << "payment due" << true;
    QTest::newRow("dues") << "dues" << false;
    QTest::newRow("payments  due with two blanks") << "payments  due" << false;
    QTest::newRow("work") << "Work" << false;
}

void TestChatRecords::dueFolder() {
    QFETCH(QString, name);
    QuelList l;
    l.name = name;
    QTEST(l.isDue(), "due");
}

// One bad entry must not spoil the list. Of the four, the text "junk" and folder 2, whose chats
// are a number, are skipped, and folders 1 and 3 stay in their order.
void TestChatRecords::folderList() {
    const QJsonObject answer =
        obj(R"({"lists": [{"id": 1, "name": "A", "chats": [1]}, "junk", {"id": 2, "chats": 4}, {"id": 3}]})");
    const QList<QuelList> lists = listsFromJson(answer.value("lists"));
    // Comes before the indexing below on purpose: a wrong length leaves the test here instead of
    // reading past the end.
    QCOMPARE(lists.size(), 2);
    QCOMPARE(lists[0].id, QString("1"));
    QCOMPARE(lists[1].id, QString("3"));
    QVERIFY(listsFromJson(QJsonValue("x")).isEmpty());
}

void TestChatRecords::person_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("photo");
    QTest::addColumn<QVariant>("user");
    QTest::addColumn<QVariant>("phone");
    QTest::newRow("full") << R"({"id": 9, "name": "Asha", "photo": "/p", "user": "asha", "phone": "9876543210"})" << "9"
                          << "Asha" << QVariant(QString("/p")) << QVariant(QString("asha"))
                          << QVariant(QString("9876543210"));
    // A phone sent as a number is not turned into text, although the id 9 in the row above is. The
    // missing name gives an empty text, while the other three give none.
    QTest::newRow("wrong types give none") << R"({"id": "x", "photo": 1, "user": null, "phone": 98765})" << "x" << ""
                                           << QVariant() << QVariant() << QVariant();
}

void TestChatRecords::person() {
    QFETCH(QString, json);
    const Person p = Person::fromJson(obj(json.toUtf8().constData()));
    QTEST(p.id, "id");
    QTEST(p.name, "name");
    QTEST(opt(p.photo), "photo");
    QTEST(opt(p.user), "user");
    QTEST(opt(p.phone), "phone");
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestChatRecords)
#include "test_chat_records.moc"
