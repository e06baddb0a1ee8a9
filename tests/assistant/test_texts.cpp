// The assistant's text tables and its two formats.
#include "assistant/texts.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace quel::assistant;

// Holds the assistant's wording and its time and money formats to exact results. One test walks
// both key tables in three languages and looks for gaps; the others compare single lookups with
// the full expected text, so a change of wording has to be made here too. say() reads the general
// table first and can also reach the app table, while appText() reads the app table alone. The
// functions under test are free and hold no state that a test must prepare, so the tests can run
// in any order.
class TestTexts : public QObject {
    Q_OBJECT
private slots:
    void tablesComplete()
    {
        // The sizes are pinned, so a key that is added or removed must be counted here as well.
        QCOMPARE(generalKeys().size(), 61);
        QCOMPARE(appKeys().size(), 30);
        QSet<QString> both;
        for (const QString &k : generalKeys())
            if (appKeys().contains(k)) both.insert(k);
        // Only these two keys may be in both tables. For them the answer depends on the function
        // asked: in Hindi, "done" is "हो गया" from say() but "ठीक है" from appText(). Another
        // shared key would hide its app text from say().
        QCOMPARE(both, (QSet<QString>{QStringLiteral("time"), QStringLiteral("done")}));
        // Matches a name in small letters between braces, such as {by} or {l}. It is static, so
        // the pattern is compiled once for all the loops.
        static const QRegularExpression holder(QStringLiteral("\\{[a-z]+\\}"));
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("hi"), QStringLiteral("hinglish")}) {
            for (const QString &k : generalKeys()) {
                QVERIFY2(generalHas(lang, k), qPrintable(lang + k));
                // Same placeholders in every language as in English.
                QSet<QString> en, other;
                // Collected as sets, so a translation may move or repeat a placeholder but may not
                // drop or invent one. The full name is needed because this class has a slot called
                // say, which would be found first.
                for (auto it = holder.globalMatch(quel::assistant::say(QStringLiteral("en"), k)); it.hasNext();) en.insert(it.next().captured());
                for (auto it = holder.globalMatch(quel::assistant::say(lang, k)); it.hasNext();) other.insert(it.next().captured());
                // For English this compares the text with itself; the check has its effect in the
                // other two languages.
                QVERIFY2(en == other, qPrintable(lang + QLatin1Char(' ') + k));
            }
            for (const QString &k : appKeys()) QVERIFY2(appHas(lang, k), qPrintable(lang + k));
            // Nukta letters are the base letter and U+093C, never the precomposed ones.
            for (const QString &k : generalKeys() + appKeys())
                for (QChar c : quel::assistant::say(lang, k) + appText(lang, k))
                    QVERIFY2(c.unicode() < 0x0958 || c.unicode() > 0x095F, qPrintable(lang + k));
        }
    }

    void say_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("key");
        // A Fill maps placeholder names, written without their braces, to the words that replace
        // them.
        QTest::addColumn<Fill>("fill");
        QTest::addColumn<QString>("out");
        // "done" is in both tables, and say() must give the general text.
        QTest::newRow("done hindi general") << "hi" << "done" << Fill{} << QStringLiteral("हो गया");
        QTest::newRow("time english") << "en" << "time" << Fill{{"by", "Dhelan Tailors"}}
                                      << "How many days it takes, Dhelan Tailors will tell you when they accept the order — you will see the completion date in Orders, and you can ask in the chat.";
        QTest::newRow("time hinglish") << "hinglish" << "time" << Fill{{"by", "Dhelan Tailors"}}
                                       << "Kitne din lagenge, ye Dhelan Tailors order accept karte waqt batayenge — Orders me completion date dikhegi, aur aap chat me pooch sakte hain.";
        // This key is only in the app table, so it shows that say() goes on to look there.
        QTest::newRow("sumWait from app table") << "hinglish" << "sumWait" << Fill{} << QStringLiteral("Badal rahi hoon…");
        // The value for {loc} brings its own leading space and brackets. When it is empty, the
        // sentence closes with no gap before the full stop.
        QTest::newRow("who without place") << "en" << "who" << Fill{{"by", "Tovin"}, {"loc", ""}} << "This service is given by Tovin.";
        QTest::newRow("who with place") << "en" << "who" << Fill{{"by", "Tovin"}, {"loc", " (Jaipur)"}} << "This service is given by Tovin (Jaipur).";
        // A placeholder without a value stays visible in the text instead of turning into nothing.
        QTest::newRow("placeholder left") << "en" << "must" << Fill{} << QStringLiteral("“{l}” is required — the form cannot be sent without it.");
        // An unknown key gives an empty text, not the key itself.
        QTest::newRow("unknown key") << "en" << "nothingHere" << Fill{} << "";
        // A language without a table gets the English text.
        QTest::newRow("unknown language falls back") << "fr" << "skip" << Fill{} << "Skip";
        // Two placeholders get the same word here: one is the list of what is empty, the other the
        // example of how to say it.
        QTest::newRow("every occurrence") << "en" << "sumMiss" << Fill{{"l", "City"}, {"e", "City"}}
                                          << QStringLiteral("Left empty: City. To fill one, just say it — like “City is …”.");
        QTest::newRow("hindi pickMany") << "hi" << "pickMany" << Fill{} << QStringLiteral("जो-जो लागू हों चुनें, फिर \"हो गया\" दबाएँ।");
        QTest::newRow("langSet hindi") << "hi" << "langSet" << Fill{} << QStringLiteral("ठीक है — अब हिन्दी में बात करते हैं 🙂");
        // Our own texts: Ilsena speaks of herself in the first person, "amount" is
        // masculine in Hinglish, the Orders screen keeps its name, "keep" reads as a chip.
        QTest::newRow("typing hindi") << "hi" << "typingNow" << Fill{} << QStringLiteral("लिख रही हूँ…");
        QTest::newRow("typing hinglish") << "hinglish" << "typingNow" << Fill{} << QStringLiteral("likh rahi hoon…");
        QTest::newRow("free hinglish") << "hinglish" << "free" << Fill{}
                                       << QStringLiteral("Is form ke saath koi advance nahi dena hai. Kaam ka amount provider ke saath order ki chat me tay hota hai.");
        QTest::newRow("safe hinglish") << "hinglish" << "safe" << Fill{}
                                       << QStringLiteral("Aap jo advance online dete hain, wo kaam poora hone tak Brovenhal ke paas rehta hai. Kaam na ho toh poora paisa aapko wapas milta hai. Baaki amount kaam poora hone ke baad hi diya jaata hai.");
        QTest::newRow("openOrders hindi") << "hi" << "openOrders" << Fill{} << QStringLiteral("Orders खोलें");
        QTest::newRow("openOrders hinglish") << "hinglish" << "openOrders" << Fill{} << QStringLiteral("Orders kholein");
        QTest::newRow("fTel hinglish") << "hinglish" << "fTel" << Fill{{"l", "Mobile"}}
                                       << QStringLiteral("“Mobile” ke liye 10 digit ka mobile number likhiye, jaise 98XXXXXXXX.");
        QTest::newRow("keep hindi") << "hi" << "keep" << Fill{} << QStringLiteral("कोई बदलाव नहीं");
        QTest::newRow("keep hinglish") << "hinglish" << "keep" << Fill{} << QStringLiteral("Koi badlaav nahi");
    }
    void say()
    {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(Fill, fill);
        QFETCH(QString, out);
        // The qualified name calls the function under test; a plain say would mean this slot. The
        // same holds for hhmm and rupees below.
        QCOMPARE(quel::assistant::say(lang, key, fill), out);
    }

    void appDirect()
    {
        // The app's own text for a key that is in both tables, unlike the one that say() gives.
        QCOMPARE(appText(QStringLiteral("hi"), QStringLiteral("done")), QStringLiteral("ठीक है"));
        QCOMPARE(appText(QStringLiteral("en"), QStringLiteral("time")), QStringLiteral("🕒 Pick the time"));
        // The key does exist in the general table, so the empty result proves that appText() does
        // not go on to look there.
        QCOMPARE(appText(QStringLiteral("en"), QStringLiteral("hi")), QString()); // general only, no fallback
    }

    void hhmm_data()
    {
        QTest::addColumn<QTime>("t");
        QTest::addColumn<QString>("out");
        // The hour 0 is shown as 12 am, and the minutes keep two digits.
        QTest::newRow("00:05") << QTime(0, 5) << "12:05 am";
        // Noon is already pm, although 12 is not reduced: only the hours from 13 on lose 12, so
        // 13:07 becomes 1:07.
        QTest::newRow("12:00") << QTime(12, 0) << "12:00 pm";
        QTest::newRow("13:07") << QTime(13, 7) << "1:07 pm";
        QTest::newRow("00:00") << QTime(0, 0) << "12:00 am";
        QTest::newRow("11:59") << QTime(11, 59) << "11:59 am";
        QTest::newRow("12:30") << QTime(12, 30) << "12:30 pm";
        QTest::newRow("23:09") << QTime(23, 9) << "11:09 pm";
        // The hour gets no leading zero, while the minutes do.
        QTest::newRow("09:05") << QTime(9, 5) << "9:05 am";
    }
    void hhmm()
    {
        QFETCH(QTime, t);
        QFETCH(QString, out);
        QCOMPARE(quel::assistant::hhmm(t), out);
    }

    void rupees_data()
    {
        QTest::addColumn<QJsonValue>("v");
        QTest::addColumn<QString>("out");
        QTest::newRow("500") << QJsonValue(500) << QStringLiteral("₹500");
        // Text is read as a number first, so "150.0" is a whole amount and loses its decimals.
        QTest::newRow("150.0 text") << QJsonValue("150.0") << QStringLiteral("₹150");
        // An amount that is not whole is given two decimals: 499.5 becomes 499.50.
        QTest::newRow("499.5") << QJsonValue(499.5) << QStringLiteral("₹499.50");
        QTest::newRow("99.5") << QJsonValue(99.5) << QStringLiteral("₹99.50");
        // Large amounts are written out in full, without separators between the digits.
        QTest::newRow("125000") << QJsonValue(125000) << QStringLiteral("₹125000");
        QTest::newRow("100000") << QJsonValue(100000) << QStringLiteral("₹100000");
        // Blanks around the number are ignored.
        QTest::newRow("blanks") << QJsonValue(" 250 ") << QStringLiteral("₹250");
        // No amount at all gives an empty text, with no rupee sign left standing alone.
        QTest::newRow("no number") << QJsonValue("abc") << QString();
        QTest::newRow("nothing") << QJsonValue(QJsonValue::Null) << QString();
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QString();
        // 1e999 is too large for a double, so it counts as no number and not as an infinite price.
        QTest::newRow("infinite text") << QJsonValue("1e999") << QString();
    }
    void rupees()
    {
        QFETCH(QJsonValue, v);
        QFETCH(QString, out);
        QCOMPARE(quel::assistant::rupees(v), out);
    }

    void tables()
    {
        QCOMPARE(helpKeyOf(QStringLiteral("image")), QStringLiteral("fFile"));
        QCOMPARE(helpKeyOf(QStringLiteral("radio")), QStringLiteral("fOne"));
        QCOMPARE(helpKeyOf(QStringLiteral("text")), QStringLiteral("fText"));
        // An unknown field type gets the same help as a text field, so a new type still has a
        // hint.
        QCOMPARE(helpKeyOf(QStringLiteral("whatever")), QStringLiteral("fText"));
        QCOMPARE(bubbleColour(QStringLiteral("warn")), QStringLiteral("#FFF1F0"));
        QCOMPARE(bubbleColour(QStringLiteral("end")), QStringLiteral("#F0FBF4"));
        // A bubble without a kind is white.
        QCOMPARE(bubbleColour(QString()), QStringLiteral("#FFFFFF"));
    }
};

// None of these checks needs a display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestTexts)
#include "test_texts.moc"
