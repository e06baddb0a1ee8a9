// Spelled codes, spoken times and dates, dictated e-mail addresses.
#include "assistant/readers.h"

#include <QTest>

using namespace quel::assistant;

namespace {
// A fixed day keeps the results the same whenever the tests run. Its year, 2026, also decides the
// century of two-digit years.
const QDate kToday(2026, 3, 10);
}

class TestReaders : public QObject {
    Q_OBJECT
private slots:
    void spelled_data()
    {
        QTest::addColumn<QString>("in");
        // A missing result is turned into "-" by value_or(), so one string column covers both
        // outcomes and an empty string would not pass for "nothing".
        QTest::addColumn<QString>("out"); // "-" for nothing
        QTest::newRow("devanagari letters") << QStringLiteral("ए बी सी 1 2 3 4") << "ABC1234";
        QTest::newRow("latin letters") << "a b c d 1 2 3 4 e" << "ABCD1234E";
        // "double" repeats the digit after it.
        QTest::newRow("double five") << "double five" << "55";
        // One word that is not a letter name or digit spoils the whole input; the letters before
        // it are not returned on their own.
        QTest::newRow("hindi word") << QStringLiteral("ए बी मेरा") << "-";
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("double-u variants") << QStringLiteral("डब्ल्यू डब्लू डबल्यू") << "WWW";
    }
    void spelled()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        // The full name is needed: inside the class, plain spelled would find this test slot and
        // not the reader.
        QCOMPARE(quel::assistant::spelled(in).value_or(QStringLiteral("-")), out);
    }

    void time_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // "saadhe" adds half an hour, 5 + 0:30. In the rows below "paune" takes a quarter off,
        // 10:00 - 0:15 = 09:45, "sava" adds one, and "dedh" is one and a half by itself.
        QTest::newRow("saadhe paanch") << "saadhe paanch" << "05:30";
        QTest::newRow("paune das") << "paune das" << "09:45";
        // The quarter is taken off across the hour: 1:00 - 0:15 = 00:45, not a negative or a
        // wrapped time.
        QTest::newRow("paune 1") << "paune 1" << "00:45";
        QTest::newRow("sava das") << "sava das" << "10:15";
        QTest::newRow("dedh baje") << "dedh baje" << "01:30";
        QTest::newRow("baj kar minute") << "5 baj kar 20 minute" << "05:20";
        QTest::newRow("10.30 pm") << "10.30 pm" << "22:30";
        QTest::newRow("shaam 5") << "shaam 5" << "17:00";
        QTest::newRow("12 am") << "12 am" << "00:00";
        // Twelve needs care in both halves of the day: with "subah" it becomes 0, while with
        // "dopahar" it stays 12 and is not pushed to 24.
        QTest::newRow("subah 12") << "subah 12" << "00:00";
        QTest::newRow("dopahar 12") << "dopahar 12" << "12:00";
        QTest::newRow("raat 2 baje") << "raat 2 baje" << "14:00";
        QTest::newRow("1030") << "1030" << "10:00";
        // An hour out of range gives nothing; it is neither clipped nor wrapped to 01:00.
        QTest::newRow("25:00") << "25:00" << "-";
        QTest::newRow("dhai baje raat") << "dhai baje raat" << "14:30";
        QTest::newRow("bajkar in words") << "paanch bajkar bees minute" << "05:20";
        QTest::newRow("9 45 minute") << "9 45 minute" << "09:45";
        // Both rules together: 5 + 0:30 = 5:30, then the evening word adds 12 hours, giving 17:30.
        QTest::newRow("devanagari") << QStringLiteral("शाम साढ़े पाँच बजे") << "17:30";
        QTest::newRow("nothing") << "kal" << "-";
    }
    void time()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(parseTime(in).value_or(QStringLiteral("-")), out);
    }

    void date_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The day comes first, so 5/3 is the fifth of March. A four-digit number in front switches
        // to year first, as in the ISO row.
        QTest::newRow("5/3/2026") << "5/3/2026" << "2026-03-05";
        QTest::newRow("05-03-26") << "05-03-26" << "2026-03-05";
        QTest::newRow("5th March, 2026") << "5th March, 2026" << "2026-03-05";
        QTest::newRow("march 5 2026") << "march 5 2026" << "2026-03-05";
        QTest::newRow("iso") << "2026-03-05" << "2026-03-05";
        QTest::newRow("devanagari digits") << QStringLiteral("२०२६-०३-०५") << "2026-03-05";
        // 95 is above today's 26, so it falls in the last century, whereas 26 in the row with
        // dashes gives 2026.
        QTest::newRow("5 march 95") << "5 march 95" << "1995-03-05";
        QTest::newRow("29 feb 2024") << "29 feb 2024" << "2024-02-29";
        QTest::newRow("no year") << "5 march" << "-";
        // A day the month does not have is refused, not rolled over into March. The same goes for
        // 29 February outside a leap year.
        QTest::newRow("31/2/2026") << "31/2/2026" << "-";
        QTest::newRow("29 feb 2025") << "29 feb 2025" << "-";
        QTest::newRow("2026/13/01") << "2026/13/01" << "-";
        // Numbers said in words are not read as a date, even with a month name among them.
        QTest::newRow("words alone") << QStringLiteral("पाँच मार्च दो हज़ार छब्बीस") << "-";
        QTest::newRow("12 octo 2025") << "12 octo 2025" << "2025-10-12";
        QTest::newRow("1.1.1900") << "1.1.1900" << "1900-01-01";
    }
    void date()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(parseDate(in, kToday).value_or(QStringLiteral("-")), out);
    }

    void ymd_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("out");
        // The year of kToday ends in 26, so 0 to 26 become 2000 to 2026 and 27 becomes 1927. From
        // 100 up the year is taken as written and must lie in 1900 to 2100, both ends included.
        QTest::newRow("this year's two digits") << 26 << "2026-01-02";
        QTest::newRow("one above") << 27 << "1927-01-02";
        QTest::newRow("00") << 0 << "2000-01-02";
        QTest::newRow("100") << 100 << "-";
        QTest::newRow("1899") << 1899 << "-";
        QTest::newRow("2100") << 2100 << "2100-01-02";
        QTest::newRow("2101") << 2101 << "-";
    }
    void ymd()
    {
        QFETCH(int, y);
        QFETCH(QString, out);
        QCOMPARE(quel::assistant::ymd(y, 1, 2, kToday).value_or(QStringLiteral("-")), out);
    }

    void month_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<int>("m");
        QTest::newRow("octo") << "octo" << 10;
        QTest::newRow("Sept.") << "Sept." << 9;
        QTest::newRow("devanagari") << QStringLiteral("अगस्त") << 8;
        // Two letters would fit both March and May, so the answer is 0, which stands for no month.
        QTest::newRow("ma is too short") << "ma" << 0;
        // The dot is dropped, as in "Sept.", and what is left is empty; it must not match as the
        // beginning of a month name.
        QTest::newRow("empty") << "." << 0;
    }
    void month()
    {
        QFETCH(QString, in);
        QFETCH(int, m);
        QCOMPARE(monthOf(in), m);
    }

    void mail_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // Number words inside the name become digits and the gaps close up: "tovin ek do teen"
        // gives tovin123.
        QTest::newRow("hinglish") << "tovin ek do teen at the rate gmail dot com" << "tovin123@gmail.com";
        QTest::newRow("devanagari") << QStringLiteral("तोविन एट जी मेल डॉट कॉम") << "tovin@gmail.com";
        QTest::newRow("at the rate of") << "ria at the rate of yahoo dot in" << "ria@yahoo.in";
        QTest::newRow("underscore and dash") << "tovin underscore b dash 9 at outlook dot com" << "tovin_b-9@outlook.com";
        // The "at" within "kathal" is kept; just the separate word turns into @.
        QTest::newRow("at inside a word stays") << "kathal at mail dot com" << "kathal@mail.com";
        QTest::newRow("written already") << "Tovin.B@Example.com" << "tovin.b@example.com";
    }
    void mail()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(hindiMail(in), out);
    }
};

QTEST_GUILESS_MAIN(TestReaders)
#include "test_readers.moc"
