// Reading free answers into stored values, and the form records they rest on.
#include "assistant/answers.h"
#include "assistant/form.h"
#include "assistant/js_pattern.h"

#include <QJsonDocument>
#include <QTest>

using namespace quel::assistant;

namespace {

// Builds a field by hand, so that a test can call apply(), valid() or question() without going
// through JSON. The id is a constant because no test using this helper looks a field up by it. The
// members not set here keep their defaults; questionBubble changes the ones it needs on the
// returned copy.
Field field(const QString &type, const QString &label = QStringLiteral("Answer"), const QStringList &options = {},
            const QString &pattern = {})
{
    Field f;
    f.id = QStringLiteral("f");
    f.type = type;
    f.label = label;
    f.options = options;
    f.pattern = pattern;
    return f;
}

// The date is a constant, the same day TestPacer starts on, so what the reader is given does not
// change with the day the tests run.
Reading reading(const QString &lang = QStringLiteral("en")) { return Reading{lang, QDate(2026, 3, 10)}; }

} // namespace

// Qt Test calls the slot ending in _data first, then the slot of the same name once for each row
// it made. The << operators fill columns by position, so a new row must give its values in the
// order of the addColumn calls. The class has no members, so no test leaves anything in it for the
// next.
class TestAnswers : public QObject {
    Q_OBJECT
private slots:
    void choices_data()
    {
        // Qt Test looks columns up by name and type at run time: a name that differs from its
        // QFETCH in choices() still compiles and then fails the test.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("value"); // "-" for nothing
        const QStringList mf{"Male", "Female", "Other"};
        for (const char *a : {"purush", "पुरुष", "ladka hai", "male", "m"})
            QTest::addRow("gender %s", a) << "select" << mf << QString::fromUtf8(a) << "Male";
        for (const char *a : {"mahila", "ladki", "fem"}) QTest::addRow("gender %s", a) << "select" << mf << QString::fromUtf8(a) << "Female";
        QTest::newRow("gender anya") << "select" << mf << "anya" << "Other";
        // A single letter must not match just because an option contains it: "a" occurs in "Male"
        // and "Female", and "e" in all three options, so both store nothing. "m" above is accepted
        // because one option begins with it.
        QTest::newRow("gender a") << "select" << mf << "a" << "-";
        QTest::newRow("gender e") << "select" << mf << "e" << "-";
        for (const char *a : {"haan", "हाँ", "ji haan", "हां जी", "y"}) QTest::addRow("yesno %s", a) << "yesno" << QStringList() << QString::fromUtf8(a) << "Yes";
        for (const char *a : {"nahi", "no"}) QTest::addRow("yesno %s", a) << "yesno" << QStringList() << QString::fromUtf8(a) << "No";
        // Extra words are not cut away: "ji haan" is accepted above, but "yes please" stores
        // nothing instead of being shortened to its first word.
        QTest::newRow("yes please") << "yesno" << QStringList() << "yes please" << "-";
        // The options are in Devanagari and the answers in Latin letters. "shahri" spells an
        // option out, "urban" gives its English meaning and "gram" is only its beginning, yet the
        // stored value must be the option's own text.
        const QStringList area{QStringLiteral("शहरी"), QStringLiteral("ग्रामीण")};
        QTest::newRow("shahri") << "radio" << area << "shahri" << QStringLiteral("शहरी");
        QTest::newRow("gram") << "radio" << area << "gram" << QStringLiteral("ग्रामीण");
        QTest::newRow("urban") << "radio" << area << "urban" << QStringLiteral("शहरी");
        QTest::newRow("gaon") << "radio" << area << "gaon" << QStringLiteral("ग्रामीण");
        const QStringList bhk{"1 BHK", "2 BHK", "3 BHK"};
        // The number word selects the option that starts with that number: "do" and "two" both
        // mean 2 and give "2 BHK". The next row shows that the unit may be said as well.
        for (const char *a : {"do", "two", "2"}) QTest::addRow("bhk %s", a) << "select" << bhk << QString::fromUtf8(a) << "2 BHK";
        QTest::newRow("teen bhk") << "select" << bhk << "teen bhk" << "3 BHK";
        const QStringList mar{"Married", "Unmarried", "Widow"};
        for (const char *a : {"avivahit", "kunwara", "unm"}) QTest::addRow("marital %s", a) << "select" << mar << QString::fromUtf8(a) << "Unmarried";
        // "Unmarried" contains "married", so the option that equals the whole answer has to win
        // over the longer one that merely holds it.
        QTest::newRow("married") << "select" << mar << "married" << "Married";
        QTest::newRow("wid") << "select" << mar << "wid" << "Widow";
        const QStringList pay{"Cash", "Online", "Cheque"};
        QTest::newRow("checkboxes two") << "checkboxes" << pay << "cash, online" << "Cash, Online";
        // The parts between commas are read one by one and repeats are kept: "nakad" also means
        // Cash, so the stored text names it twice.
        QTest::newRow("checkboxes twice") << "checkboxes" << pay << "cash, nakad" << "Cash, Cash";
        QTest::newRow("checkboxes none") << "checkboxes" << pay << "card" << "-";
    }
    void choices()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, options);
        QFETCH(QString, answer);
        QFETCH(QString, value);
        // An empty result from apply() means that the answer was refused. Turning it into "-" lets
        // one column hold both stored values and refusals.
        const auto a = apply(field(type, QStringLiteral("Choice"), options), answer, reading());
        QCOMPARE(a ? a->value : QStringLiteral("-"), value);
    }

    // The language changes only the shown text. The stored value stays "Yes", the word that a
    // showIf condition such as the one in records() is compared with.
    void yesShownInHindi()
    {
        const auto a = apply(field(QStringLiteral("yesno")), QStringLiteral("haan"), reading(QStringLiteral("hi")));
        QVERIFY(a);
        QCOMPARE(a->value, QStringLiteral("Yes"));
        QCOMPARE(a->shown, QStringLiteral("हाँ"));
    }

    // For the type "text" the label and pattern decide how an answer is read, so rows with the
    // same type can treat the same kind of input differently. An empty pattern stands for a field
    // without one.
    void typed_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("value"); // "-" for nothing
        QTest::newRow("tel +91") << "tel" << "Mobile" << "" << "en" << "+91 98765 43210" << "9876543210";
        QTest::newRow("tel 0") << "tel" << "Mobile" << "" << "en" << "098765 43210" << "9876543210";
        QTest::newRow("tel spoken") << "tel" << "Mobile" << "" << "en" << "nau aath saat chhe paanch chaar teen do ek shunya" << "9876543210";
        // Five digits are too few for a mobile number, yet they come back as typed. A result from
        // apply() on a tel field is therefore no proof of ten digits.
        QTest::newRow("tel five digits as typed") << "tel" << "Mobile" << "" << "en" << "12345" << "12345";
        QTest::newRow("number pachchis saal") << "number" << "Age" << "" << "en" << "pachchis saal" << "25";
        QTest::newRow("number 1,500") << "number" << "Amount" << "" << "en" << "1,500" << "1500";
        QTest::newRow("number spoken") << "number" << "Amount" << "" << "en" << "do hazaar paanch sau" << "2500";
        // A decimal answer is never stored as a different number.
        QTest::newRow("number 1.5 refused") << "number" << "Amount" << "" << "en" << "1.5" << "-";
        QTest::newRow("number 2.50 rs refused") << "number" << "Amount" << "" << "en" << "rs 2.50" << "-";
        // Stripping everything but digits would make "15" fit the pattern, a different number from
        // the one typed, so the answer is refused.
        QTest::newRow("pattern 1.5 refused") << "text" << "Count" << "\\d+" << "en" << "1.5 kg" << "-";
        // "unnis sau nabbe" is 19 times 100 plus 90, so 1990. Dates are stored as year, month and
        // day.
        QTest::newRow("date spoken") << "date" << "Birth date" << "" << "en" << "paanch march unnis sau nabbe" << "1990-03-05";
        // "saadhe paanch" is half past five, and "shaam", evening, moves 5:30 to 17:30.
        QTest::newRow("time spoken") << "time" << "Visit time" << "" << "en" << "shaam saadhe paanch baje" << "17:30";
        QTest::newRow("pan spelled") << "text" << "PAN number" << "" << "en" << "a b c d e 1 2 3 4 f" << "ABCDE1234F";
        QTest::newRow("aadhaar") << "text" << "Aadhaar number" << "" << "en" << "1234 5678 9012" << "123456789012";
        QTest::newRow("name devanagari") << "text" << "Full name" << "" << "en" << QStringLiteral("तोविन बेलवन") << "Tovin Belvan";
        QTest::newRow("name small") << "text" << "Full name" << "" << "en" << "tovin belvan" << "Tovin Belvan";
        // A name that already has a capital letter is kept as typed; the all-lower-case name in
        // the row above gets its capitals added.
        QTest::newRow("name as typed") << "text" << "Full name" << "" << "en" << "Tovin belvan" << "Tovin belvan";
        // Besides the change of script, number words become digits: "बारह" is written as 12 and
        // "तीन" as 3.
        QTest::newRow("address") << "text" << "Address" << "" << "en" << QStringLiteral("मकान नंबर बारह, गली तीन") << "Makan Number 12, Gali 3";
        // Free text gets one capital at its start, unlike a name or an address, where each word
        // gets one. The next row has the same answer in a Hindi conversation, where it keeps its
        // script.
        QTest::newRow("textarea english") << "textarea" << "Details" << "" << "en" << QStringLiteral("मुझे एक नया पासपोर्ट चाहिए")
                                          << "Mujhe ek naya pasport chahie";
        QTest::newRow("textarea hindi stays") << "textarea" << "Details" << "" << "hi" << QStringLiteral("मुझे एक नया पासपोर्ट चाहिए")
                                              << QStringLiteral("मुझे एक नया पासपोर्ट चाहिए");
        QTest::newRow("name in hindi refuses latin") << "text" << "Name in Hindi" << "" << "en" << "tovin" << "-";
        QTest::newRow("name in hindi keeps devanagari") << "text" << "Name in Hindi" << "" << "en" << QStringLiteral("तोविन") << QStringLiteral("तोविन");
        QTest::newRow("devanagari question not transliterated") << "text" << "Father's name" << "" << "en" << QStringLiteral("क्या लिखना है") << QStringLiteral("क्या लिखना है");
        QTest::newRow("email dictated") << "email" << "Email" << "" << "en" << "tovin ek do teen at the rate gmail dot com" << "tovin123@gmail.com";
        QTest::newRow("email without at") << "email" << "Email" << "" << "en" << "tovin gmail" << "-";
        QTest::newRow("invalid pattern ignored") << "text" << "Remark" << "([a-z" << "en" << "anything" << "Anything";
        // The typed text does not fit the pattern, but it does once the spaces are removed and the
        // letters are raised. That form is what gets stored.
        QTest::newRow("pattern upper-cases") << "text" << "Vehicle" << "[A-Z]{2}\\d{2}[A-Z]{2}\\d{4}" << "en" << "rj14 cd 1234" << "RJ14CD1234";
        QTest::newRow("pincode pattern") << "text" << "PIN code" << "\\d{6}" << "en" << "3 0 2 0 0 1" << "302001";
        // Grouping commas are digits of one number, in either style.
        QTest::newRow("number rupees grouped") << "number" << "Amount" << "" << "en" << "1,500 rupees" << "1500";
        QTest::newRow("number Rs. 1,500/-") << "number" << "Amount" << "" << "en" << "Rs. 1,500/-" << "1500";
        QTest::newRow("number indian grouping") << "number" << "Amount" << "" << "en" << "1,50,000" << "150000";
        QTest::newRow("number western millions") << "number" << "Amount" << "" << "en" << "Rs 1,234,567 only" << "1234567";
        QTest::newRow("pattern indian grouping") << "text" << "Income" << "\\d+" << "en" << "Rs. 12,34,567/-" << "1234567";
        QTest::newRow("pattern grouped rupees") << "text" << "Fee" << "\\d+" << "en" << "1,500 rupees" << "1500";
        QTest::newRow("grouped with decimals refused") << "number" << "Amount" << "" << "en" << "1,500.50 rupees" << "-";
        // A comma followed by a space separates two numbers, so this must not turn into 56. The
        // next row is refused because its last group has two digits where both grouping styles
        // need three.
        QTest::newRow("two numbers refused") << "number" << "Amount" << "" << "en" << "5, 6 rupees" << "-";
        QTest::newRow("bad grouping refused") << "number" << "Amount" << "" << "en" << "15,00 rupees" << "-";
        // Spoken groups are stored as the number said.
        QTest::newRow("number 5 hazaar") << "number" << "Amount" << "" << "en" << "5 hazaar" << "5000";
        QTest::newRow("number two hundred thirty four") << "number" << "Count" << "" << "en" << "two hundred thirty four" << "234";
        QTest::newRow("number dedh lakh") << "number" << "Amount" << "" << "en" << "dedh lakh" << "150000";
        // "paune do" is a quarter less than two: 1.75 times 100000 gives 175000.
        QTest::newRow("number paune do lakh rupaye") << "number" << "Amount" << "" << "en" << "paune do lakh rupaye" << "175000";
        // "saadhe paanch" is 5.5, and with no hundred or thousand after it to make it whole it is
        // refused like a typed decimal.
        QTest::newRow("number saadhe paanch refused") << "number" << "Amount" << "" << "en" << "saadhe paanch" << "-";
        QTest::newRow("date with spoken year") << "date" << "Date" << "" << "en" << "5 march two thousand twenty five" << "2025-03-05";
        QTest::newRow("numberish text 5 lakh") << "text" << "Annual income" << "" << "en" << "5 lakh" << "500000";
        // A Devanagari answer fills a Devanagari pattern whatever the label says.
        QTest::newRow("devanagari pattern, plain label")
            << "text" << "Pita ka naam" << "[\\u0900-\\u097F ]+" << "en" << QStringLiteral("राम सिंह") << QStringLiteral("राम सिंह");
        QTest::newRow("devanagari pattern refuses latin") << "text" << "Pita ka naam" << "[\\u0900-\\u097F ]+" << "en" << "ram singh" << "-";
        // A look-behind pattern is checked, not ignored.
        QTest::newRow("look-behind pattern fits") << "text" << "Code" << "[A-Z]{3}(?<!XXX)\\d{2}" << "en" << "abc12" << "ABC12";
        // The three letters fit, but the look-behind forbids "XXX" just before the digits. Had the
        // pattern been ignored, this answer would have been stored.
        QTest::newRow("look-behind pattern refuses") << "text" << "Code" << "[A-Z]{3}(?<!XXX)\\d{2}" << "en" << "XXX12" << "-";
    }
    void typed()
    {
        QFETCH(QString, type);
        QFETCH(QString, label);
        QFETCH(QString, pattern);
        QFETCH(QString, lang);
        QFETCH(QString, answer);
        QFETCH(QString, value);
        const auto a = apply(field(type, label, {}, pattern), answer, reading(lang));
        QCOMPARE(a ? a->value : QStringLiteral("-"), value);
    }

    // The service's patterns mean what they mean in JavaScript.
    void jsPatterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("result"); // 1 match, 0 no match, -1 invalid
        // In PCRE2 a "$" also matches before a final newline, so a check built on it would accept
        // this value. JavaScript does not.
        QTest::newRow("$ before a final newline") << "\\d{3}" << "123\n" << 0;
        QTest::newRow("\\s on no-break space") << "a\\sb" << QStringLiteral("a\u00A0b") << 1;
        QTest::newRow("\\s on ideographic space") << "a\\sb" << QStringLiteral("a\u3000b") << 1;
        QTest::newRow("\\s on BOM") << "a\\sb" << QStringLiteral("a\uFEFFb") << 1;
        QTest::newRow("\\w is ascii") << "\\w+" << QStringLiteral("é") << 0;
        QTest::newRow("\\d is ascii") << "\\d" << QStringLiteral("५") << 0;
        // "é" is no word character under the ASCII rule, so there is a boundary between it and
        // "x". With Unicode word characters there would be none.
        QTest::newRow("\\b is ascii") << ".*\\bx" << QStringLiteral("éx") << 1;
        QTest::newRow("case-sensitive") << "[A-Z]+" << "abc" << 0;
        // What the JavaScript engine refuses is tried as PCRE2, anchored.
        QTest::newRow("look-behind") << "\\d+(?<!0)" << "120" << 0;
        QTest::newRow("look-behind fits") << "\\d+(?<!0)" << "125" << 1;
        // A search would find "b" after "a", but the whole value has to match from its first
        // character, where nothing precedes "b".
        QTest::newRow("look-behind, anchored") << "(?<=a)b" << "ab" << 0;
        QTest::newRow("look-behind keeps \\s as javascript") << "a\\s(?<=\\s)b" << QStringLiteral("a\u00A0b") << 1;
        QTest::newRow("look-behind keeps \\w ascii") << "\\w+(?<=\\w)" << QStringLiteral("é") << 0;
        QTest::newRow("look-behind no final newline") << "\\d(?<=\\d)" << "1\n" << 0;
        QTest::newRow("inline flag") << "(?i)abc" << "ABC" << 1;
        // Without a group around the pattern, the start anchor would bind to "ab" alone and the
        // beginning of "abd" would be enough.
        QTest::newRow("alternation anchored") << "ab|cd" << "abd" << 0;
        QTest::newRow("named groups") << "(?<y>\\d{4})" << "2026" << 1;
        QTest::newRow("unicode escape") << "[\\u0900-\\u097F]+" << QStringLiteral("नाम") << 1;
        QTest::newRow("bad class") << "([a-z" << "a" << -1;
        // Patterns that crashed or hung the engine never reach it: they count as invalid.
        const auto nested = [](const char *open, const char *atom, int depth) {
            // Puts `depth` openings before the atom and as many ")*" after it: nested("(", "a", 2)
            // gives "((a)*)*", the pattern used by itself further down.
            return QString::fromLatin1(open).repeated(depth) + QLatin1String(atom) + QStringLiteral(")*").repeated(depth);
        };
        QTest::newRow("270 nested, stack smashed") << nested("(?:", ".", 270) << "aaaa!" << -1;
        QTest::newRow("700 nested, segmentation fault") << nested("(?:", ".", 700) << "aaaa!" << -1;
        QTest::newRow("10000 nested, length_error") << nested("(?:", ".", 10000) << "aaaa!" << -1;
        // There is no quantifier here at all: the depth of the groups is enough to have the
        // pattern refused.
        QTest::newRow("50000 open groups")
            << QStringLiteral("(").repeated(50000) + QLatin1Char('a') + QStringLiteral(")").repeated(50000) << "a" << -1;
        QTest::newRow("100 nested, hangs") << nested("(", "a", 100) << "aaaa!" << -1;
        QTest::newRow("nested quantified groups") << "((a)*)*" << "b" << -1;
        // The guard stands before the PCRE2 try as well.
        QTest::newRow("look-behind with nested quantified groups") << "(?<=a)((a)*)*" << "b" << -1;
        // Placed unchecked inside a group, this would close that group and open another, leaving a
        // valid pattern that finds "b" at the end of "xb". It has to be judged on its own, where
        // its brackets do not balance.
        QTest::newRow("breaking out of the anchors") << "a)|(b" << "xb" << -1;
    }
    void jsPatterns()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, value);
        QFETCH(int, result);
        const auto r = jsFullMatch(pattern, value);
        QCOMPARE(r ? int(*r) : -1, result);
    }

    // The first check passes because the refused pattern is dropped. The second shows that one
    // level of repetition is still in force and rejects "b", and the third that the number type
    // still applies once the pattern is gone.
    void refusedPatternCountsAsAbsent()
    {
        // As with an invalid pattern, the field takes any answer of its type.
        QVERIFY(valid(field(QStringLiteral("text"), QStringLiteral("Code"), {}, QStringLiteral("((a)*)*")),
                      QStringLiteral("b")));
        QVERIFY(!valid(field(QStringLiteral("text"), QStringLiteral("Code"), {}, QStringLiteral("(a)*")),
                       QStringLiteral("b")));
        QVERIFY(!valid(field(QStringLiteral("number"), QStringLiteral("Count"), {}, QStringLiteral("((a)*)*")),
                       QStringLiteral("b")));
    }

    void records()
    {
        // The data mixes usable records with a string among the fields, a number among the
        // sections, a numeric id and a "required" given as text. The reader has to skip or convert
        // these without losing the records around them.
        const auto doc = QJsonDocument::fromJson(R"({"sections": [
            {"title": "about you", "description": "  who  ", "fields": [
              {"id": "a", "label": "Own car", "type": "checkbox"},
              {"id": 7, "label": "Car number", "showIf": {"field": "a", "equals": "Yes"}, "required": "true"},
              "junk",
              {"id": "c", "showIf": {"field": "zz", "equals": "x"}, "options": [1, true, "x"]}]},
            5,
            {"fields": [{"id": "d", "label": "Dl", "type": "image", "required": true}]}]})");
        const QList<Field> fs = fieldsOf(doc.object());
        QCOMPARE(fs.size(), 4);
        QCOMPARE(fs[0].sectionTitle, QStringLiteral("About you"));
        QCOMPARE(fs[0].sectionDescription, QStringLiteral("who"));
        QCOMPARE(fs[1].id, QStringLiteral("7"));
        QCOMPARE(fs[1].type, QStringLiteral("text"));
        QVERIFY(!fs[1].required); // only the JSON value true
        QCOMPARE(fs[2].options, (QStringList{"1", "true", "x"}));
        QCOMPARE(fs[3].section, 2); // the non-object section keeps its place
        QVERIFY(fs[3].required);
        Answers ans;
        QVERIFY(!ans.shown(fs[1], fs)); // unticked box counts as "No"
        QVERIFY(!ans.filled(fs[0]));
        QVERIFY(ans.shown(fs[2], fs)); // showIf naming no field
        ans.values.insert(QStringLiteral("a"), QStringLiteral("Yes"));
        QVERIFY(ans.shown(fs[1], fs));
        QVERIFY(ans.filled(fs[0]));
        ans.values.insert(QStringLiteral("7"), QStringLiteral("pata nahi"));
        // A skip phrase may be present in the values and still not count as an answer, so code
        // that needs to know whether a field is answered must ask filled() instead of looking for
        // the key.
        QVERIFY(!ans.filled(fs[1]));
        QVERIFY(!ans.filled(fs[3]));
        // "No" to a yes-or-no question and an option called "None" are answers.
        Field yn;
        yn.id = QStringLiteral("yn");
        yn.type = QStringLiteral("yesno");
        yn.required = true;
        ans.values.insert(QStringLiteral("yn"), QStringLiteral("No"));
        QVERIFY(ans.filled(yn));
        Field pick;
        pick.id = QStringLiteral("pick");
        pick.type = QStringLiteral("select");
        pick.options = QStringList{QStringLiteral("None"), QStringLiteral("Two")};
        ans.values.insert(QStringLiteral("pick"), QStringLiteral("None"));
        QVERIFY(ans.filled(pick));
        Field free;
        free.id = QStringLiteral("free");
        ans.values.insert(QStringLiteral("free"), QStringLiteral("none"));
        QVERIFY(!ans.filled(free)); // typed text stays a skip phrase
        ans.files.insert(QStringLiteral("d"), FileAns{QStringLiteral("dl.png"), QStringLiteral("image/png"), QStringLiteral("AA==")});
        QVERIFY(ans.filled(fs[3]));
        // A file answer is kept in `files`, apart from `values`, and its text value is the file
        // name.
        QCOMPARE(ans.valOf(fs[3]), QStringLiteral("dl.png"));
    }

    void noAnswer_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("skip");
        QTest::newRow("nahin danda") << QStringLiteral("नहीं।") << true;
        QTest::newRow("Pata nahi!") << "Pata nahi!" << true;
        QTest::newRow("---") << "---" << true;
        // The whole text has to be a skip phrase; starting with "no" is not enough. Case, closing
        // punctuation and repeated spaces make no difference in the other rows.
        QTest::newRow("no problem") << "no problem" << false;
        QTest::newRow("later") << "Later." << true;
        QTest::newRow("i  dont   know") << "I  dont   know" << true;
        QTest::newRow("chhodo devanagari") << QStringLiteral("छोड़ो") << true;
    }
    void noAnswer()
    {
        QFETCH(QString, text);
        QFETCH(bool, skip);
        QCOMPARE(quel::assistant::noAnswer(text), skip);
    }

    // Both checks run on the same text, so a row also proves that a question is not taken for a
    // correction, or the reverse.
    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("question");
        QTest::addColumn<bool>("correction");
        QTest::newRow("what is this?") << "what is this?" << true << false;
        QTest::newRow("whatever") << "whatever" << false << false;
        QTest::newRow("kya") << "ye kya hai" << true << false;
        QTest::newRow("hindi kyon") << QStringLiteral("यह क्यों चाहिए") << true << false;
        QTest::newRow("galat") << "naam galat hai" << false << true;
        QTest::newRow("badal") << QStringLiteral("शहर बदलो") << false << true;
        QTest::newRow("fullwidth question mark") << QStringLiteral("时间？") << true << false;
        // Whole words only: names are not questions or corrections.
        QTest::newRow("kabir singh") << QStringLiteral("कबीर सिंह") << false << false;
        QTest::newRow("kab alone") << QStringLiteral("कब आएँगे") << true << false;
        QTest::newRow("kitne stem") << QStringLiteral("कितने दिन") << true << false;
        QTest::newRow("samjhaiye stem") << QStringLiteral("समझाइए") << true << false;
        QTest::newRow("kabir latin") << "Kabir Singh" << false << false;
        QTest::newRow("badlo stem") << QStringLiteral("शहर बदलिए") << false << true;
        QTest::newRow("galti stem") << QStringLiteral("गलती हो गई") << false << true;
        QTest::newRow("sahi karo") << QStringLiteral("नाम सही करो") << false << true;
        QTest::newRow("changer is no change") << "exchange rate" << false << false;
        QTest::newRow("recorrect not a word") << "incorrectly" << false << false;
        QTest::newRow("remove word") << "remove the city" << false << true;
        // The text alone cannot tell this name from the word for change. The conversation has to
        // decide by the field being asked, as namesAndStaleChips in the conversation tests shows.
        QTest::newRow("Badal Sharma is a correction word") << "Badal Sharma" << false << true;
    }
    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(bool, question);
        QFETCH(bool, correction);
        QCOMPARE(asksQuestion(text), question);
        QCOMPARE(asksCorrection(text), correction);
    }

    void questionBubble()
    {
        Field f = field(QStringLiteral("checkboxes"), QStringLiteral("payment modes"), {"Cash"});
        f.patternHint = QStringLiteral("any");
        // The second argument says whether the question is being repeated. On a first asking the
        // lead-in text is empty and the label alone carries the question; the repeated one below
        // gets a lead-in in the language of the conversation.
        Msg m = question(f, false, QStringLiteral("en"));
        QCOMPARE(m.text, QString());
        QCOMPARE(m.bold, QStringLiteral("Payment modes  (optional)"));
        QCOMPARE(m.small, (QStringList{"any", "Tap all that apply, then Done."}));
        f = field(QStringLiteral("image"), QStringLiteral("photo"));
        f.required = true;
        m = question(f, true, QStringLiteral("hinglish"));
        QCOMPARE(m.text, QStringLiteral("Zaroor — phir se bataiye:"));
        QCOMPARE(m.bold, QStringLiteral("Photo *"));
        QCOMPARE(m.small, (QStringList{"PDF, JPG ya PNG · 2 MB tak"}));
    }

    void titleCase_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("words") << "ram nagar (west)/b-block" << "Ram Nagar (West)/B-Block";
        QTest::newRow("apostrophe") << "o'neil" << "O'Neil";
        // Only the first letter of a word is raised and the others are left alone, so
        // abbreviations keep their capitals.
        QTest::newRow("capitals stay") << "aBC" << "ABC";
    }
    void titleCase()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(quel::assistant::titleCase(in), out);
    }
};

QTEST_GUILESS_MAIN(TestAnswers)
#include "test_answers.moc"
