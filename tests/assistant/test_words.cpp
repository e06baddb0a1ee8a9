// Number words into digits and Devanagari into Latin letters.
#include "assistant/words.h"

#include <QTest>

using namespace quel::assistant;

// Pins down how spoken or typed words in Hindi, Hinglish and English become digits and Latin
// letters. nums() is the table of number words. numWords() reads a text word by word and joins
// only certain groups, while spokenNumbers() reads the same words as one amount and joins more, so
// several inputs are in both lists with different results. translit() and keyOf() have tables of
// their own at the end. The functions work on their arguments alone, so each row stands by itself.
class TestWords : public QObject {
    Q_OBJECT
private slots:
    void table_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<int>("value");
        QTest::newRow("do") << "do" << 2;
        QTest::newRow("sat") << "sat" << 7;
        QTest::newRow("saat") << "saat" << 7;
        // One letter separates 7 from 60: "sat" and "saat" are seven, "sath" and "saath" are
        // sixty.
        QTest::newRow("sath") << "sath" << 60;
        QTest::newRow("saath") << "saath" << 60;
        QTest::newRow("tin") << "tin" << 3;
        QTest::newRow("teen") << "teen" << 3;
        // Close to "teen" and "tin", which are 3, so these spellings must not be merged.
        QTest::newRow("tees") << "tees" << 30;
        QTest::newRow("tis") << "tis" << 30;
        // Written with a plain dot, where the next row has the moon-shaped sign; both spellings
        // need an entry.
        QTest::newRow("paanch variant") << QStringLiteral("पांच") << 5;
        QTest::newRow("paanch standard") << QStringLiteral("पाँच") << 5;
        QTest::newRow("english in devanagari") << QStringLiteral("फ़ाइव") << 5;
        QTest::newRow("nabbe both") << QStringLiteral("नब्बे") << 90;
        QTest::newRow("unnis") << "unnis" << 19;
    }
    void table()
    {
        QFETCH(QString, word);
        QFETCH(int, value);
        // Checked first, because value() gives 0 for a word that is not there, and the comparison
        // would then not say that the entry is missing.
        QVERIFY2(nums().contains(word), qPrintable(word));
        QCOMPARE(nums().value(word), value);
    }

    void numWords_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Each multiplier takes the number before it, and the parts are added: 2 * 1000 + 5 * 100
        // = 2500.
        QTest::newRow("do hazaar paanch sau") << "do hazaar paanch sau" << "2500";
        // 1 * 100000 + 20 * 1000 = 120000.
        QTest::newRow("ek lakh bees hazaar") << "ek lakh bees hazaar" << "120000";
        QTest::newRow("twenty five") << "twenty five" << "25";
        // "twenty five" in Latin letters joins to 25, but the tens in Devanagari leave the unit as
        // a number of its own.
        QTest::newRow("devanagari tens never take units") << QStringLiteral("बीस पांच") << "20 5";
        QTest::newRow("words end the number") << "mera number nau aath" << "mera number 9 8";
        // After a multiplier only one more number is added: 2 * 100 + 30 = 230, and the 4 starts
        // again.
        QTest::newRow("two hundred thirty four") << "two hundred thirty four" << "230 4";
        // Typed digits are not multiplied by the word after them, so both stand side by side.
        // spokenNumbers() makes 5000 of the same text.
        QTest::newRow("digits before a multiplier") << "5 hazaar" << "5 1000";
        // The other way round it does join: 2 * 1000 + 500.
        QTest::newRow("digits after a multiplier") << "do hazaar 500" << "2500";
        // The mark is taken off to read the word and put back behind the number.
        QTest::newRow("closing mark stays") << "paanch sau." << "500.";
        QTest::newRow("do hazaar.") << "do hazaar." << "2000.";
        QTest::newRow("bees paanch.") << "bees paanch." << "25.";
        // The repeat word writes the next digit twice. It is not a multiplication, which would
        // give 10.
        QTest::newRow("double 5") << "double 5" << "55";
        QTest::newRow("double five") << "double five" << "55";
        QTest::newRow("triple 9") << "triple 9" << "999";
        QTest::newRow("dabal saat") << QStringLiteral("डबल सात") << "77";
        // Units in a row are digits being dictated, as in a phone number, so they are not added
        // up.
        QTest::newRow("ek do teen") << "ek do teen" << "1 2 3";
        QTest::newRow("devanagari ek do teen") << QStringLiteral("एक दो तीन") << "1 2 3";
        QTest::newRow("digits alone") << "98765 43210" << "98765 43210";
        QTest::newRow("ek hazaar ek") << "ek hazaar ek" << "1001";
        // A multiplier with no number before it counts once: 1 * 1000 + 2 * 100 = 1200.
        QTest::newRow("hazaar do sau") << "hazaar do sau" << "1200";
        // 19 * 100 + 90 = 1990. Without the word for hundred, as in the next row, the two numbers
        // stay apart.
        QTest::newRow("unnis sau nabbe") << QStringLiteral("उन्नीस सौ नब्बे") << "1990";
        QTest::newRow("nineteen ninety") << "nineteen ninety" << "19 90";
        // With no digit to repeat, the word leaves nothing behind.
        QTest::newRow("repeat word alone vanishes") << "double" << "";
        QTest::newRow("devanagari digits") << QStringLiteral("१२३") << "123";
        QTest::newRow("blanks folded") << "  ek   do  " << "1 2";
        // Beyond the 64-bit range: saturates, never wraps.
        QTest::newRow("saturates on digits") << "hazaar 99999999999999999999999" << "9223372036854775807";
        // 99999999999999 * 10000000 is about 10^21, far above the largest 64-bit value
        // 9223372036854775807, so the result stops at that value.
        QTest::newRow("saturates on multipliers") << "lakh 99999999999999 crore" << "9223372036854775807";
    }
    void numWords()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(quel::assistant::numWords(in), out);
    }

    // The same words read for a field that stores one number: groups combine as said.
    void spokenNumbers_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Here the typed 5 is multiplied, because the field wants one amount.
        QTest::newRow("digits before a multiplier") << "5 hazaar" << "5000";
        QTest::newRow("digits, multiplier, digits") << "5 hazaar 500" << "5500";
        // 2 * 100000 + 50 * 1000 = 250000; the digits may come again after a multiplier.
        QTest::newRow("two lakh fifty thousand") << "2 lakh 50 hazaar" << "250000";
        // 2 * 100 + 30 + 4 = 234, where numWords() stops at 230.
        QTest::newRow("two hundred thirty four") << "two hundred thirty four" << "234";
        QTest::newRow("two thousand twenty five") << "two thousand twenty five" << "2025";
        // The month's name ends the first number, so the day 5 is not drawn into the year 2 * 1000
        // + 25.
        QTest::newRow("a date's year") << "5 march two thousand twenty five" << "5 march 2025";
        QTest::newRow("devanagari tens take units") << QStringLiteral("बीस पांच") << "25";
        // "dedh" is one and a half: 1.5 * 100000. "dhai" in the next row is two and a half: 2.5 *
        // 1000.
        QTest::newRow("dedh lakh") << "dedh lakh" << "150000";
        QTest::newRow("dhai hazaar") << "dhai hazaar" << "2500";
        QTest::newRow("dedh sau") << QStringLiteral("डेढ़ सौ") << "150";
        // "sava" adds a quarter. Alone before a multiplier it is 1.25, so a lakh gives 125000;
        // before "do" it is 2.25, which gives 225000.
        QTest::newRow("sava lakh") << "sava lakh" << "125000";
        QTest::newRow("sava do lakh") << "sava do lakh" << "225000";
        // "saadhe" adds a half to the number after it: 3.5 * 1000 = 3500.
        QTest::newRow("saadhe teen hazaar") << "saadhe teen hazaar" << "3500";
        // "paune" takes a quarter away: 1.75 * 100000 = 175000. Alone before a multiplier it is
        // 0.75, so a hundred gives 75.
        QTest::newRow("paune do lakh") << "paune do lakh" << "175000";
        QTest::newRow("paune sau") << "paune sau" << "75";
        // Without a multiplier the fraction stays a fraction, never a whole number.
        QTest::newRow("saadhe paanch") << "saadhe paanch" << "5.5";
        QTest::newRow("dedh alone") << "dedh" << "1.5";
        // With neither a number nor a multiplier after it, the word is left as it was said.
        QTest::newRow("sava with no number") << "sava ghanta" << "sava ghanta";
        // What the reader of the words already joins stays as it was.
        QTest::newRow("do hazaar paanch sau") << "do hazaar paanch sau" << "2500";
        QTest::newRow("unnis sau nabbe") << QStringLiteral("उन्नीस सौ नब्बे") << "1990";
        // Dictated units must not be joined even here, or a spoken phone number would turn into a
        // sum.
        QTest::newRow("spoken digits stay apart") << "nau aath saat" << "9 8 7";
        QTest::newRow("typed digits stay apart") << "98765 43210" << "98765 43210";
        // Digits that were typed pass through as text, so the leading zero is kept.
        QTest::newRow("typed digits keep their zeros") << "05 march" << "05 march";
        // Spoken tens and units join to 25, but typed ones are taken as two separate numbers.
        QTest::newRow("typed tens take no units") << "20 5" << "20 5";
        QTest::newRow("double five") << "double five" << "55";
        QTest::newRow("closing mark") << "5 hazaar." << "5000.";
        QTest::newRow("words end the number") << "pachchis saal" << "25 saal";
        QTest::newRow("saturates") << "99999999999999999999 crore" << "9223372036854775807";
    }
    void spokenNumbers()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(quel::assistant::spokenNumbers(in), out);
    }

    void translit_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The nasal dot depends on what follows: it gives "ng" with the ह here, "m" before the b
        // of "ambar" and "n" before the t of "sant".
        QTest::newRow("singh") << QStringLiteral("सिंह") << "singh";
        QTest::newRow("ambar") << QStringLiteral("अंबर") << "ambar";
        QTest::newRow("sant") << QStringLiteral("संत") << "sant";
        // The same letter can be one code point or a base letter with a nukta. Both rows build it
        // from QChar values, so the two forms stay distinct in the source.
        QTest::newRow("qalam precomposed") << QString(QChar(0x0958)) + QStringLiteral("लम") << "qalam";
        QTest::newRow("qalam with nukta") << QStringLiteral("क") + QChar(0x093C) + QStringLiteral("लम") << "qalam";
        QTest::newRow("gyan") << QStringLiteral("ज्ञान") << "gyan";
        QTest::newRow("dwar") << QStringLiteral("द्वार") << "dwar";
        QTest::newRow("duhkh") << QStringLiteral("दुःख") << "duhkh";
        QTest::newRow("ganv") << QStringLiteral("गाँव") << "ganv";
        QTest::newRow("bazar whole word") << QStringLiteral("बाज़ार") << "bazar";
        // A single letter keeps its vowel, although a consonant at the end of a longer word loses
        // it, as in "makan".
        QTest::newRow("lone a") << QStringLiteral("अ") << "a";
        QTest::newRow("lone ka") << QStringLiteral("क") << "ka";
        QTest::newRow("digits") << QStringLiteral("१२३") << "123";
        QTest::newRow("makan") << QStringLiteral("मकान") << "makan";
        // The closing "a" stays after this cluster but goes after the one in "dharm", so the rule
        // for word ends looks at the letters before it.
        QTest::newRow("mitra") << QStringLiteral("मित्र") << "mitra";
        QTest::newRow("dharm") << QStringLiteral("धर्म") << "dharm";
        // The unwritten vowel of the middle letter is dropped as well: "kamla", not "kamala".
        QTest::newRow("kamla") << QStringLiteral("कमला") << "kamla";
        QTest::newRow("namaste") << QStringLiteral("नमस्ते") << "namaste";
        QTest::newRow("mumbi") << QStringLiteral("मुंबई") << "mumbi";
        QTest::newRow("swami") << QStringLiteral("स्वामी") << "swami";
        QTest::newRow("tin") << QStringLiteral("तीन") << "tin";
        QTest::newRow("bis") << QStringLiteral("बीस") << "bis";
        // The long vowel gives "ee" here but a single "i" in the two rows above, so it cannot be
        // mapped letter by letter.
        QTest::newRow("suneeta") << QStringLiteral("सुनीता") << "suneeta";
        // The danda at the end becomes a full stop.
        QTest::newRow("sentence") << QStringLiteral("मेरा नाम तोविन बेलवन है।") << "mera nam tovin belvan hai.";
        // Latin letters, digits and commas pass through unchanged next to the converted word.
        QTest::newRow("latin stays") << QStringLiteral("flat 4, रोड") << "flat 4, road";
    }
    void translit()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(quel::assistant::translit(in), out);
    }

    void keyOf_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The key is in small letters and loses all the closing marks, not just the last one, so
        // that it can be looked up among the number words.
        QTest::newRow("marks") << "Paanch.!" << "paanch";
        QTest::newRow("danda") << QStringLiteral("नौ।") << QStringLiteral("नौ");
        QTest::newRow("brackets") << "((two))" << "two";
        // The comma stands outside the bracket, so stripping has to go on through mixed marks and
        // brackets.
        QTest::newRow("mark after bracket") << "(two)," << "two";
    }
    void keyOf()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(quel::assistant::keyOf(in), out);
    }
};

// The checks are on plain text, so a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TestWords)
#include "test_words.moc"
