// The live line's text rules: every row is fed whole, cut in two at every byte,
// and byte by byte; the events must be the same every time.
#include "core/live.h"
#include "core/api_private.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTest>

using namespace quel;

namespace {

// Feeds literal bytes to LiveParser and compares the events, flattened to text by show(), with
// expected strings; other tests check isUtf8 against readUtf8Strict and try decodeJson on good and
// bad text. A slot ending in _data supplies the rows for the slot of the same name, which QtTest
// runs once per row. The parser carries state between feed() calls, so parse() builds a new one
// each time and calls finish() after the last chunk. Events are appended to a list the caller
// owns, so those found before a StreamError can still be inspected.
QString show(const LiveEvent &e)
{
    // Undefined data keeps this marker, so it cannot be mistaken for JSON null, which prints as
    // null, or for a JSON string, which prints in quotes.
    QString data = QStringLiteral("<none>");
    if (!e.data.isUndefined()) {
        // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an
        // array and the brackets are cut off again: 1 becomes [1], then 1.
        const QByteArray a = QJsonDocument(QJsonArray{e.data}).toJson(QJsonDocument::Compact);
        data = QString::fromUtf8(a.mid(1, a.size() - 2));
    }
    return e.id + QLatin1Char('|') + e.event + QLatin1Char('|') + data;
}

// Feeds the chunks in order; gives the events shown, or "failed" on a failure.
QStringList parse(const QList<QByteArray> &chunks)
{
    LiveParser p;
    QList<LiveEvent> events;
    try {
        for (const QByteArray &c : chunks) p.feed(c, events);
        // An input that stops inside a character, such as one ending in E2 82, has no later byte
        // to show the fault, so finish() has to be able to fail the parse too.
        p.finish();
    } catch (const StreamError &) {
        // Events gathered so far are thrown away here, so a row expecting "failed" says nothing of
        // them; eventsBeforeABadLineAreKept checks those.
        return {QStringLiteral("failed")};
    }
    QStringList out;
    for (const auto &e : events) out << show(e);
    return out;
}

} // namespace

class LiveParserTest : public QObject {
    Q_OBJECT
private slots:
    void rules_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Each string has the form id|event|data: "|message|1" is an event with no id, the default
        // name and data 1. An empty list means the input is accepted but gives no event.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("id event data") << QByteArray("id: 7\nevent: msg\ndata: {\"a\":1}\n\n")
                                       << QStringList{R"(7|msg|{"a":1})"};
        // The lines must be joined before decoding, as neither {"a": nor 1} is JSON alone.
        QTest::newRow("two data lines joined") << QByteArray("data: {\"a\":\ndata: 1}\n\n")
                                               << QStringList{R"(|message|{"a":1})"};
        // The ping comes first because a comment is reported when its own line ends, while the
        // message waits for the blank line. The data collected so far survives the comment.
        QTest::newRow("comment between data lines")
            << QByteArray("data: {\"a\":\n: keep-alive\ndata: 1}\n\n") << QStringList{"|ping|<none>", R"(|message|{"a":1})"};
        QTest::newRow("comment alone") << QByteArray(":\n") << QStringList{"|ping|<none>"};
        QTest::newRow("comment does not touch id") << QByteArray("id: 4\n:x\ndata: 2\n\n") << QStringList{"|ping|<none>", "4|message|2"};
        // The blank line drops id 3 and the name typing even though no event came of them. This
        // differs from the EventSource standard, where an id lasts until it is replaced.
        QTest::newRow("empty line clears id and name")
            << QByteArray("id: 3\nevent: typing\n\ndata: 1\n\n") << QStringList{"|message|1"};
        QTest::newRow("empty line alone") << QByteArray("\n\n\n") << QStringList{};
        // Text that does not decode still delivers its event, with undefined data, and does not
        // fail the stream.
        QTest::newRow("data not JSON") << QByteArray("event: x\ndata: hello\n\n") << QStringList{"|x|<none>"};
        QTest::newRow("data alone is empty data") << QByteArray("data\n\n") << QStringList{};
        QTest::newRow("data alone after data") << QByteArray("data: 1\ndata\n\n") << QStringList{"|message|1"};
        QTest::newRow("empty first data line adds nothing") << QByteArray("data:\ndata: 5\n\n") << QStringList{"|message|5"};
        // A field without a colon has an empty value, which replaces the default name message.
        QTest::newRow("event alone is an empty name") << QByteArray("event\ndata: 1\n\n") << QStringList{"||1"};
        QTest::newRow("no blank after colon") << QByteArray("id:7\ndata:{\"a\":1}\n\n") << QStringList{R"(7|message|{"a":1})"};
        // Only one blank after the colon belongs to the syntax; the second is part of the id.
        QTest::newRow("two blanks keep one") << QByteArray("id:  7\ndata: 1\n\n") << QStringList{" 7|message|1"};
        QTest::newRow("value holds colons") << QByteArray("id: a:b\ndata: \"x:y\"\n\n") << QStringList{R"(a:b|message|"x:y")"};
        QTest::newRow("retry and unknown fields ignored")
            << QByteArray("retry: 1000\nfoo: bar\ndata: 1\n\n") << QStringList{"|message|1"};
        QTest::newRow("field names are exact") << QByteArray("Data: 1\nID: 2\ndata: 3\n\n") << QStringList{"|message|3"};
        QTest::newRow("id without data delivers nothing") << QByteArray("id: 9\n\n") << QStringList{};
        QTest::newRow("unended event dropped") << QByteArray("data: 1\n\ndata: 2\n") << QStringList{"|message|1"};
        QTest::newRow("unended line dropped") << QByteArray("data: 1\n\ndata: 2") << QStringList{"|message|1"};
        QTest::newRow("CRLF") << QByteArray("id: 1\r\nevent: e\r\ndata: 2\r\n\r\n") << QStringList{"1|e|2"};
        QTest::newRow("CR") << QByteArray("id: 1\revent: e\rdata: 2\r\r") << QStringList{"1|e|2"};
        QTest::newRow("mixed endings") << QByteArray("id: 1\r\nevent: e\rdata: 2\n\r\n") << QStringList{"1|e|2"};
        // The first CR ends the data line and the CR LF after it is the blank line that delivers
        // 1. Taken as one ending, the three bytes would leave both data lines in one event.
        QTest::newRow("CR CRLF is two lines") << QByteArray("data: 1\r\r\ndata: 2\n\n") << QStringList{"|message|1", "|message|2"};
        QTest::newRow("LF CR is two lines") << QByteArray("data: 1\n\rdata: 2\n\n") << QStringList{"|message|1", "|message|2"};
        QTest::newRow("multibyte") << QByteArray("event: नया\ndata: \"é € 😀\"\n\n")
                                   << QStringList{QStringLiteral("|नया|\"é € 😀\"")};
        QTest::newRow("several events in order")
            << QByteArray("id: 1\ndata: 1\n\nid: 2\nevent: b\ndata: 2\n\n: p\nid: 3\ndata: [3]\n\n")
            << QStringList{"1|message|1", "2|b|2", "|ping|<none>", "3|message|[3]"};
        QTest::newRow("malformed byte") << QByteArray("data: 1\n\ndata: \xFF\n\n") << QStringList{"failed"};
        QTest::newRow("malformed sequence") << QByteArray("data: \"\xC3\x28\"\n\n") << QStringList{"failed"};
        // C0 AF spells "/" (2F) in two bytes; UTF-8 allows only the shortest form.
        QTest::newRow("overlong encoding") << QByteArray("data: \"\xC0\xAF\"\n\n") << QStringList{"failed"};
        QTest::newRow("cut character at the end") << QByteArray("data: 1\n\ndata: \"\xE2\x82") << QStringList{"failed"};
    }

    void rules()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, expected);
        QCOMPARE(parse({input}), expected);
        // Cut in two at every position, including inside CRLF and inside a character.
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            // The first and last cuts leave one side empty, so feeding an empty chunk is covered
            // as well.
            const QStringList got = parse({input.left(cut), input.mid(cut)});
            if (got != expected) QFAIL(qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(got.join(QLatin1String(" / ")))));
        }
        // Here a CR and its LF always arrive in separate feeds, and a four-byte character takes
        // four, so whatever the parser must remember has to last over several calls.
        QList<QByteArray> bytes;
        for (char c : input) bytes.append(QByteArray(1, c));
        QCOMPARE(parse(bytes), expected);
    }

    void linesAreCounted()
    {
        // Every ended line restarts the idle limit, comments included; a line
        // still open does not.
        LiveParser p;
        QList<LiveEvent> out;
        // feed() returns how many lines this call ended, not how many events it added.
        QCOMPARE(p.feed("data: 1", out), 0);
        // A CR counts at once, without waiting to see whether an LF follows.
        QCOMPARE(p.feed("\r", out), 1);
        QCOMPARE(p.feed("\n", out), 0); // the LF of that CRLF ends nothing new
        // Two lines end: the comment, which gives a ping, and the blank line, which delivers the
        // data fed three calls earlier.
        QCOMPARE(p.feed(":ping\n\n", out), 2);
        QCOMPARE(out.size(), 2);
    }

    void eventsBeforeABadLineAreKept_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("bad byte") << QByteArray("id: 1\ndata: 1\n\n: p\ndata: \xFF\n\ndata: 3\n\n");
        // E2 82 needs a third byte, and the line feed standing in its place makes the sequence
        // malformed.
        QTest::newRow("cut character before a line end") << QByteArray("id: 1\ndata: 1\n\n: p\ndata: \xE2\x82\ndata: 3\n\n");
        // The bad bytes are in an event name, so checking only the data would not be enough.
        QTest::newRow("surrogate") << QByteArray("id: 1\ndata: 1\n\n: p\nevent: \xED\xA0\x80\n\n");
    }

    void eventsBeforeABadLineAreKept()
    {
        // However the bytes are cut into reads, what came before the bad line is
        // delivered and nothing after it.
        QFETCH(QByteArray, input);
        const QStringList expected{"1|message|1", "|ping|<none>"};
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            LiveParser p;
            QList<LiveEvent> out;
            bool failed = false;
            try {
                // If the cut lies after the bad line, this call throws and the next one is never
                // made; otherwise the second call throws. The list must be the same either way.
                p.feed(input.left(cut), out);
                p.feed(input.mid(cut), out);
            } catch (const StreamError &) {
                failed = true;
            }
            QStringList got;
            for (const auto &e : out) got << show(e);
            // The right events without a StreamError count as a failure too.
            if (!failed || got != expected)
                QFAIL(qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(got.join(QLatin1String(" / ")))));
        }
    }

    void aLineHasABound_data()
    {
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("ended");
        QTest::addColumn<bool>("fails");
        QTest::newRow("at the bound") << LiveParser::kLineMax << true << false;
        QTest::newRow("past the bound") << LiveParser::kLineMax + 1 << true << true;
        // With no line end to wait for, the parser must give up on the length alone.
        QTest::newRow("past the bound, never ended") << LiveParser::kLineMax + 1 << false << true;
    }

    void aLineHasABound()
    {
        QFETCH(qsizetype, size);
        QFETCH(bool, ended);
        QFETCH(bool, fails);
        // The size counts the field name but not the line ending: "data:" takes 5 bytes and sevens
        // fill the rest.
        QByteArray line = "data:" + QByteArray(size - 5, '7');
        if (ended) line += "\n\n";
        for (const qsizetype chunk : {qsizetype(65536), line.size()}) {
            LiveParser p;
            QList<LiveEvent> out;
            bool failed = false;
            try {
                // qMin shortens the last chunk, since sliced() must not reach past the end of the
                // view.
                for (qsizetype at = 0; at < line.size(); at += chunk) p.feed(QByteArrayView(line).sliced(at, qMin(chunk, line.size() - at)), out);
            } catch (const StreamError &) {
                failed = true;
            }
            QCOMPARE(failed, fails);
            // Only the row at the bound delivers an event. Just the count is compared, so it does
            // not matter what such a long run of digits decodes to.
            QCOMPARE(out.size(), fails || !ended ? 0 : 1);
        }
    }

    void aByteOrderMarkLeadsNothing()
    {
        // If the mark were kept, the first field name would not be exactly id, and the event would
        // come out without its id.
        QCOMPARE(parse({QByteArray("\xEF\xBB\xBFid: 2\ndata: 1\n\n")}), QStringList{"2|message|1"});
        // The mark is split over two chunks. The literal is split as well, because the d and a of
        // data are hex digits and would be read as part of the \xBF escape.
        QCOMPARE(parse({QByteArray("\xEF\xBB"), QByteArray("\xBF" "data: 1\n\n")}), QStringList{"|message|1"});
    }

    // Many rows sit on either side of a limit: C2 80 is the lowest two-byte character, while C1 BF
    // would spell 7F, which has a one-byte form, and is refused. In the same way E0 9F BF would
    // spell 7FF, and F0 8F BF BF would spell FFFF.
    void utf8Edges_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("ASCII, long") << QByteArray(40, 'a') << true;
        QTest::newRow("U+0080") << QByteArray("\xC2\x80") << true;
        QTest::newRow("overlong two bytes") << QByteArray("\xC1\xBF") << false;
        QTest::newRow("U+07FF") << QByteArray("\xDF\xBF") << true;
        QTest::newRow("U+0800") << QByteArray("\xE0\xA0\x80") << true;
        QTest::newRow("overlong three bytes") << QByteArray("\xE0\x9F\xBF") << false;
        QTest::newRow("U+D7FF") << QByteArray("\xED\x9F\xBF") << true;
        QTest::newRow("surrogate U+D800") << QByteArray("\xED\xA0\x80") << false;
        QTest::newRow("U+E000") << QByteArray("\xEE\x80\x80") << true;
        QTest::newRow("U+10000") << QByteArray("\xF0\x90\x80\x80") << true;
        QTest::newRow("overlong four bytes") << QByteArray("\xF0\x8F\xBF\xBF") << false;
        QTest::newRow("U+10FFFF") << QByteArray("\xF4\x8F\xBF\xBF") << true;
        QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false;
        QTest::newRow("lead F5") << QByteArray("\xF5\x80\x80\x80") << false;
        QTest::newRow("lone continuation") << QByteArray("ab\x80") << false;
        QTest::newRow("bad third byte") << QByteArray("\xE2\x82\x41") << false;
        QTest::newRow("bad fourth byte") << QByteArray("\xF0\x9F\x98\x41") << false;
        QTest::newRow("cut at the end") << QByteArray("abcdefgh\xF0\x9F\x98") << false;
        QTest::newRow("mixed, long") << QByteArray("नमस्ते 😀 and some plain text after it, é") << true;
        // Ten ASCII bytes come before the fault, so a check that passes over plain text in blocks
        // of eight must still look at the remainder.
        QTest::newRow("bad after eight ASCII") << QByteArray("abcdefghij\xFF") << false;
    }

    void utf8Edges()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(isUtf8(bytes), valid);
        // The same as Qt's strict decoder says.
        QCOMPARE(readUtf8Strict(bytes).has_value(), valid);
    }

    void utf8AgreesWithQtsDecoder()
    {
        // Random strings of bytes that lead, continue and end sequences.
        static const unsigned char pool[] = {'a', ' ', 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                             0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
        // The fixed seed gives the same strings on every run, so a disagreement can be repeated.
        QRandomGenerator rng(20261217);
        for (int n = 0; n < 50000; ++n) {
            QByteArray b;
            // Lengths run from 0 to 13, so the empty string takes part.
            const int len = int(rng.bounded(14));
            // The pool holds bytes at the edges of the UTF-8 ranges, so near-valid sequences turn
            // up far more often than with evenly spread bytes.
            for (int i = 0; i < len; ++i) b.append(char(pool[rng.bounded(int(sizeof pool))]));
            if (isUtf8(b) != readUtf8Strict(b).has_value())
                QFAIL(qPrintable(QStringLiteral("disagree on %1").arg(QString::fromLatin1(b.toHex(' ')))));
        }
    }

    void jsonIsStrict_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("expected"); // compact JSON, or <none>
        QTest::newRow("object") << QByteArray(" {\"a\": [1, \"x\"]}\n") << R"({"a":[1,"x"]})";
        QTest::newRow("bare number") << QByteArray("42") << "42";
        QTest::newRow("bare string") << QByteArray("\"hi\"") << R"("hi")";
        // In a raw literal \n stays a backslash and an n, which JSON allows; the later row with a
        // real line feed inside the string must be refused.
        QTest::newRow("escaped line feed") << QByteArray(R"({"t":"a\nb"})") << R"({"t":"a\nb"})";
        // The quote after the two backslashes closes the string. Taking it for an escaped quote
        // would confuse what is inside a string with what is outside.
        QTest::newRow("escaped backslash then quote") << QByteArray(R"(["a\\", "b"])") << R"(["a\\","b"])";
        QTest::newRow("line feed between values") << QByteArray("{\"a\":\n1}") << R"({"a":1})";
        QTest::newRow("raw line feed in a string") << QByteArray("{\"t\":\"a\nb\"}") << "<none>";
        QTest::newRow("raw tab in a string") << QByteArray("[\"a\tb\"]") << "<none>";
        // The length is given because the NUL would otherwise end the literal early; the text is 7
        // bytes long.
        QTest::newRow("raw NUL in a string") << QByteArray("[\"a\0b\"]", 7) << "<none>";
        QTest::newRow("raw U+001F in a bare string") << QByteArray("\"\x1F\"") << "<none>";
        QTest::newRow("raw CR in a key") << QByteArray("{\"a\rb\":1}") << "<none>";
        // A backslash in front does not make a raw control character legal.
        QTest::newRow("escape of a raw line feed") << QByteArray("[\"a\\\nb\"]") << "<none>";
        QTest::newRow("two values") << QByteArray("{} {}") << "<none>";
        QTest::newRow("empty") << QByteArray(" \n") << "<none>";
        QTest::newRow("not JSON") << QByteArray("hello") << "<none>";
    }

    void jsonIsStrict()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, expected);
        const QJsonValue v = decodeJson(text);
        LiveEvent e;
        e.data = v;
        // Borrows show() for its text form, then takes everything from the third field on, so bars
        // inside the data would be kept.
        QCOMPARE(show(e).section(QLatin1Char('|'), 2), expected);
    }

    void failureStopsAtTheBadChunk()
    {
        LiveParser p;
        QList<LiveEvent> out;
        p.feed("data: 1\n\n", out);
        QCOMPARE(out.size(), 1);
        // The failing call must add nothing, and must leave alone the event that an earlier call
        // delivered.
        QVERIFY_THROWS_EXCEPTION(StreamError, p.feed("data: \xFF\n\n", out));
        QCOMPARE(out.size(), 1);
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include has to follow because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(LiveParserTest)
#include "test_live.moc"
