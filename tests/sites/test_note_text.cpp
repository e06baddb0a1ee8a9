// The note text rules: the sign before a note's title and the tidying of its
// text, with the websites' pattern meaning (JavaScript's white space, ASCII word
// boundaries and digits, ASCII-only case folding, UTF-16 lengths) and a strict
// percent-decoder.
#include "sites/note_text.h"

#include <QTest>

using namespace quel;

// Pins down three free functions in quel by tables of input and expected output: the choice of a
// sign for a note, the tidying of its text, and percent-decoding. Each slot ending in _data
// declares columns and fills rows, and QtTest then runs the slot of the same name once per row,
// where QFETCH reads the columns back by name and type. The slots share no state, so rows can be
// added or run alone. Many rows sit just on either side of a limit, so a looser or stricter
// pattern fails on one of the pair.
class TestNoteText : public QObject {
    Q_OBJECT

private slots:
    // The first rule that matches decides the sign, so rows whose text meets two rules fix the
    // order of the rules. A note that meets none gets the bell.
    void noteSign_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sign");
        // 1-3: the title's first words.
        QTest::newRow("voice title wins over its body") << "Voice message from Kabir" << "Payment ₹500 for the order" << "🎤";
        QTest::newRow("voice title, any case") << "VOICE MESSAGE" << "" << "🎤";
        QTest::newRow("message from, any case") << "MeSsAgE FrOm Priya" << "about the file" << "💬";
        QTest::newRow("new message") << "New message" << "an order" << "💬";
        QTest::newRow("words later in the title do not count") << "A voice message" << "" << "🔔";
        // 4-5: the body's own form, not lower-cased.
        QTest::newRow("voice body") << "Inbox" << "Meera: 🎤 1:05" << "🎤";
        QTest::newRow("curly quote body") << "Chat" << "Arjun: “Is it open?”" << "💬";
        QTest::newRow("sent a message body") << "" << "Ravi: sent a message" << "💬";
        // Forty units is the longest sender accepted; the next row adds one letter and drops to
        // the bell.
        QTest::newRow("sender of forty units") << "" << QString(40, QLatin1Char('a')) + ": 🎤" << "🎤";
        QTest::newRow("sender of forty-one units") << "" << QString(41, QLatin1Char('a')) + ": 🎤" << "🔔";
        // This emoji is a surrogate pair, so 20 of them make 40 units and still fit, though a
        // count of code points would let many more through.
        QTest::newRow("sender counted in UTF-16 units") << "" << QString::fromUtf8("😀").repeated(20) + ": 🎤" << "🎤";
        QTest::newRow("twenty-one emoji are forty-two units") << "" << QString::fromUtf8("😀").repeated(21) + ": 🎤" << "🔔";
        QTest::newRow("no sender") << "" << ": 🎤" << "🔔";
        QTest::newRow("blank in the sender") << "" << "Ravi K: “hi”" << "🔔";
        // The no-break space ends the sender just as a plain blank does, so a test for the ASCII
        // blank alone would wrongly give the speech sign here.
        QTest::newRow("no-break space in the sender") << "" << QStringLiteral("Ravi\u00a0K: “hi”") << "🔔";
        QTest::newRow("no blank after the colon") << "" << "Ravi:🎤" << "🔔";
        QTest::newRow("not at the start") << "" << "Hi Ravi: “hi”" << "🔔";
        QTest::newRow("body form is case-sensitive") << "" << "Ravi: Sent a message" << "🔔";
        QTest::newRow("straight quote is not the curly one") << "" << "Ravi: \"hi\"" << "🔔";
        QTest::newRow("body form before the words") << "" << "Ravi: “your order is due”" << "💬";
        // 6-13: plain substrings of title + " " + body, lower-cased, in order.
        QTest::newRow("file") << "Profile photo" << "" << "📄";
        QTest::newRow("scan") << "" << "SCANNED copy" << "📄";
        // The title comes first in the joined text, yet the body's "pdf" wins: the order of the
        // rules counts, not the position of the words.
        QTest::newRow("pdf before payment") << "Payment" << "the PDF" << "📄";
        QTest::newRow("unpaid bill") << "Reminder" << "Your bill is unpaid" << "💰";
        QTest::newRow("rupee sign") << "" << "₹499 received" << "💰";
        QTest::newRow("upi") << "" << "Sent by UPI" << "💰";
        QTest::newRow("refund") << "Refund" << "" << "💰";
        // Holds both "lead" and "team". The target sign shows that the rule for "lead" is tried
        // before the one for "team".
        QTest::newRow("leader holds lead") << "Team leader" << "" << "🎯";
        QTest::newRow("overdue order") << "Order overdue" << "" << "📒";
        QTest::newRow("rar uri") << "Rar Uri" << "entry added" << "📒";
        QTest::newRow("request") << "" << "a new request" << "📦";
        QTest::newRow("job") << "Job done" << "" << "📦";
        // Matches inside a longer word, since these rules look for substrings and not whole words.
        QTest::newRow("work") << "" << "Homework" << "📦";
        QTest::newRow("deal") << "Deal" << "" << "📦";
        QTest::newRow("service") << "Service live" << "" << "🛠️";
        QTest::newRow("crm") << "CRM" << "" << "👥";
        QTest::newRow("team") << "" << "Your team" << "👥";
        QTest::newRow("google drive") << "Google Drive" << "backup" << "☁️";
        // Neither part holds the phrase; it appears when title and body are joined with one blank.
        QTest::newRow("google drive split by the join") << "google" << "drive" << "☁️";
        QTest::newRow("none of the words") << "Welcome" << "Hello there" << "🔔";
        QTest::newRow("empty") << "" << "" << "🔔";
    }
    // The call needs its quel:: prefix, because inside the class the plain name finds this slot,
    // which takes no arguments.
    void noteSign() {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(QString, sign);
        QCOMPARE(quel::noteSign(title, body), sign);
    }

    // Spells the signs as code points, because U+FE0F is invisible: a literal that lost it would
    // look the same in the table above.
    void signsAreTheseCharacters() {
        QCOMPARE(quel::noteSign(QStringLiteral("service"), QString()), QString::fromUcs4(U"\U0001F6E0\uFE0F"));
        QCOMPARE(quel::noteSign(QStringLiteral("google drive"), QString()), QString::fromUcs4(U"\u2601\uFE0F"));
        QCOMPARE(quel::noteSign(QString(), QString()), QString::fromUcs4(U"\U0001F514"));
    }

    void tidyNote_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tidy");
        // Server paths.
        QTest::newRow("server path to a png") << "/api/media/abc.png" << "photo";
        QTest::newRow("server path to a pdf") << "/api/jobs/4/proof.pdf" << "file";
        QTest::newRow("server path mid-sentence keeps the blank") << "See /api/x/a.JPEG now" << "See photo now";
        // The image ending needs a word boundary after it. The "x" is a word character, so ".jpgx"
        // falls back to "file".
        QTest::newRow("jpg ending then a word character is no image") << "/api/x/a.jpgx" << "file";
        // A dot is no word character, so the boundary after "webp" holds even though the name goes
        // on.
        QTest::newRow("image ending then a dot is one") << "/api/x/a.webp.old" << "photo";
        QTest::newRow("server path after a tab") << "a\t/api/b" << "a\tfile";
        QTest::newRow("server path after a no-break space") << QStringLiteral("a\u00a0/api/b") << QStringLiteral("a\u00a0file");
        QTest::newRow("server path after an ideographic space") << QStringLiteral("a\u3000/api/b") << QStringLiteral("a\u3000file");
        QTest::newRow("not after white space") << "x/api/b" << "x/api/b";
        // At least one character must follow the prefix, or the text stays as it is.
        QTest::newRow("nothing after /api/") << "/api/" << "/api/";
        QTest::newRow("server path is case-sensitive") << "/API/b" << "/API/b";
        QTest::newRow("two server paths") << "/api/a.png /api/b" << "photo file";
        QTest::newRow("server path inside an address is the address's")
            << "https://x.example/api/files/a.pdf" << "a.pdf";
        // Web addresses.
        QTest::newRow("address with a percent-encoded pdf and a query")
            << "Bill: https://x.example/b/Bill%20No%205.pdf?x=1" << "Bill: Bill No 5.pdf";
        QTest::newRow("plus stays plus") << "https://x.example/a+b%2Bc.pdf" << "a+b+c.pdf";
        // One bad escape gives up the decoding of the whole name, so "%.p" leaves the text as
        // written and not half decoded.
        QTest::newRow("broken escape keeps the raw name") << "https://x.example/50%.pdf" << "50%.pdf";
        // C3 opens a two-byte sequence and 28 is no continuation byte, so the escapes are well
        // formed but the bytes are not.
        QTest::newRow("bad UTF-8 keeps the raw name") << "https://x.example/%C3%28.pdf" << "%C3%28.pdf";
        QTest::newRow("UTF-8 name") << "https://x.example/%E0%A4%AA.pdf" << QString::fromUtf8("प.pdf");
        QTest::newRow("plain page") << "Read https://x.example/help more" << "Read link more";
        QTest::newRow("scheme in capitals") << "HTTPS://X.EXAMPLE/A.PDF" << "A.PDF";
        // Unicode case folding turns U+017F into "s"; with it this text would pass for an https
        // address.
        QTest::newRow("long s is not an s") << QString::fromUtf8("http\u017f://x.example/a.pdf") << QString::fromUtf8("http\u017f://x.example/a.pdf");
        QTest::newRow("plain http") << "http://x.example/a.mp3#t=4" << "a.mp3";
        // After the ending may come the end of the address, "?" or "#", as other rows show, but
        // not a slash.
        QTest::newRow("a slash after the name") << "https://x.example/a.pdf/" << "link";
        QTest::newRow("file name further on in the query")
            << "https://x.example/get?f=/docs/r.xlsx" << "r.xlsx";
        QTest::newRow("ending must end the name") << "https://x.example/a.pdf.bak" << "link";
        QTest::newRow("no name before the dot") << "https://x.example/.pdf" << "link";
        QTest::newRow("nothing after the scheme") << "see https:// now" << "see https:// now";
        QTest::newRow("address ends at a no-break space") << QStringLiteral("https://x.example/a.zip\u00a0ok") << QStringLiteral("a.zip\u00a0ok");
        QTest::newRow("two addresses") << "https://a.example/x.csv https://b.example/" << "x.csv link";
        // Stored-file prefixes.
        QTest::newRow("sixteen hex digits and a dash") << "0123456789abcdef-invoice.pdf" << "invoice.pdf";
        // Seventeen hex digits here, so sixteen is the least length and not an exact one.
        QTest::newRow("upper-case hex and an underscore") << "Got 0123456789ABCDEF0_scan.png" << "Got scan.png";
        QTest::newRow("fifteen digits stay") << "0123456789abcde-x.pdf" << "0123456789abcde-x.pdf";
        QTest::newRow("no word boundary before") << "g0123456789abcdef-x" << "g0123456789abcdef-x";
        // With ASCII word boundaries "é" is not a word character, so a boundary lies before the
        // digits and the prefix goes.
        QTest::newRow("boundary after a non-ASCII letter") << QString::fromUtf8("é0123456789abcdef-x") << QString::fromUtf8("éx");
        QTest::newRow("two prefixes in a row") << "0123456789abcdef-0123456789abcdef_x" << "x";
        QTest::newRow("prefix of a tidied address's name")
            << "https://x.example/0123456789abcdef-report.pdf" << "report.pdf";
        // Trim.
        QTest::newRow("blanks only") << "  \t\n " << "";
        QTest::newRow("trimmed with JavaScript's white space") << QStringLiteral("\ufeff\u2003 hi \u3000") << "hi";
        // QString::trimmed would drop U+0085, so the trimming can't be handed to it.
        QTest::newRow("next line is not white space") << QStringLiteral("\u0085hi") << QStringLiteral("\u0085hi");
        QTest::newRow("empty") << "" << "";
    }
    void tidyNote() {
        QFETCH(QString, text);
        QFETCH(QString, tidy);
        QCOMPARE(quel::tidyNote(text), tidy);
    }

    // Decoding is all or nothing: a single bad escape or byte sequence refuses the whole text.
    void decodePercent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("decoded"); // null: refused
        QTest::newRow("plain") << "abc" << "abc";
        QTest::newRow("space") << "a%20b" << "a b";
        QTest::newRow("plus stays") << "a+b" << "a+b";
        QTest::newRow("lower-case hex") << "%c3%a9" << QString::fromUtf8("é");
        QTest::newRow("four bytes") << "%F0%9F%98%80" << QString::fromUtf8("😀");
        QTest::newRow("slash decoded too") << "a%2Fb" << "a/b";
        // QString::fromUtf8 drops a leading byte order mark, so a decoder built on it must put the
        // mark back.
        QTest::newRow("byte order mark kept") << "%EF%BB%BFa" << QStringLiteral("\ufeffa");
        // A string of one NUL unit is neither null nor empty, so it counts as a successful result.
        QTest::newRow("nul") << "%00" << QString(QChar(0));
        QTest::newRow("lone percent") << "50%" << QString();
        QTest::newRow("one digit") << "%4" << QString();
        QTest::newRow("not hex") << "%zz" << QString();
        QTest::newRow("cut sequence") << "%E2%82" << QString();
        QTest::newRow("sequence broken by a letter") << "%E2%82x" << QString();
        QTest::newRow("lone continuation byte") << "%80" << QString();
        // C0 AF is a two-byte spelling of "/", which UTF-8 forbids.
        QTest::newRow("overlong") << "%C0%AF" << QString();
        QTest::newRow("encoded surrogate") << "%ED%A0%80" << QString();
        // These bytes would give U+110000, one past the last code point.
        QTest::newRow("past U+10FFFF") << "%F4%90%80%80" << QString();
        QTest::newRow("five-byte lead") << "%F8%88%80%80%80" << QString();
    }
    void decodePercent() {
        QFETCH(QString, text);
        QFETCH(QString, decoded);
        const std::optional<QString> got = quel::decodePercent(text);
        // Tests isNull and not isEmpty, so a row could still expect an empty string as a valid
        // result.
        QCOMPARE(got.has_value(), !decoded.isNull());
        if (got) QCOMPARE(*got, decoded);
    }
};

// Runs on QCoreApplication, so no display is needed. The moc include below must stay, since the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNoteText)
#include "test_note_text.moc"
