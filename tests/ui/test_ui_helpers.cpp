// The screens' pure helpers: initials, avatar colours, day labels, capitals.
#include "ui/ui_helpers.h"

#include <QDateTime>
#include <QTest>

using namespace quel;

namespace {

// Epoch ms of a wall-clock time in Berlin.
qint64 berlin(int y, int m, int d, int hh, int mm) {
    // The zone is named, so the result does not depend on the machine's own zone. The offset is
    // the one in force on that day: one hour ahead of UTC in winter, two in summer.
    return QDateTime(QDate(y, m, d), QTime(hh, mm), QTimeZone("Europe/Berlin")).toMSecsSinceEpoch();
}

} // namespace

// Each function whose name ends in _data fills a table, and Qt Test runs the function of the same
// name without that ending once per row. The name and type given to QFETCH must match a column of
// the table.
class TestUiHelpers : public QObject {
    Q_OBJECT

private slots:
    // The rows fix this rule: blanks, underscores, dots and dashes separate words, the first
    // character of the first and of the last word is taken in upper case, a single word gives one
    // character, and no word at all gives a question mark.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("one letter") << "a" << "A";
        QTest::newRow("first and last of three") << "a b c" << "AC";
        QTest::newRow("underscore and dot") << "blue_sky.team" << "BT";
        QTest::newRow("dash") << "mary-jane" << "MJ";
        // The empty pieces between neighbouring separators must not count as words, at the ends
        // either.
        QTest::newRow("runs of separators") << "  ravi __ .- kumar  " << "RK";
        QTest::newRow("only separators") << "-_." << "?";
        QTest::newRow("blanks only") << "   " << "?";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("tab and no-break space") << QString::fromUtf8("asha\t\u00A0verma") << "AV";
        // The emoji takes two UTF-16 units, so taking the first QChar would leave half a
        // character.
        QTest::newRow("emoji stays whole") << QString::fromUtf8("\U0001F600 smile") << QString::fromUtf8("\U0001F600S");
        // The second word starts with a consonant followed by the vowel sign U+0941; the sign is
        // left out of the initials.
        QTest::newRow("devanagari") << QString::fromUtf8("\u0930\u0935\u093F \u0915\u0941\u092E\u093E\u0930")
                                    << QString::fromUtf8("\u0930\u0915");
        QTest::newRow("accented") << QString::fromUtf8("\u00E9lan vital") << QString::fromUtf8("\u00C9V");
    }
    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(initialsOf(name), initials);
    }

    // An index of -1 marks a row whose exact colour is not fixed; the other rows fix both the
    // index and the colour.
    void colors_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRgb>("rgba");
        QTest::newRow("empty") << "" << 7 << QRgb(0xFF9333EA);
        QTest::newRow("abc") << "abc" << 7 << QRgb(0xFF9333EA);
        // The hash starts at 7 and takes h * 31 + unit for each character: 7 * 31 + 52 = 269, then
        // 269 * 31 + 50 = 8389, and 8389 % 12 = 1.
        QTest::newRow("42") << "42" << 1 << QRgb(0xFF0F7B5F);
        // 7*31 + 'a' = 314; 314 % 12 = 2
        QTest::newRow("one letter") << "a" << 2 << QRgb(0xFF7C3AED);
        // This id's hash is exactly -2^31, whose magnitude only fits in 64 bits.
        QTest::newRow("hash of -2^31") << QString::fromUtf8("esesdmk\u83DF") << 8 << QRgb(0xFF0E7490);
        // Long ids wrap through negative values; the index stays in range and fixed.
        QTest::newRow("long id wraps") << "u_0123456789abcdef0123456789" << -1 << QRgb(0);
    }
    void colors() {
        QFETCH(QString, id);
        QFETCH(int, index);
        QFETCH(QRgb, rgba);
        const int got = colorIndexOf(id);
        // Checked for each row, including those without a fixed index: 12 is the number of
        // colours, and a negative remainder would fall outside the range.
        QVERIFY(got >= 0 && got < 12);
        QCOMPARE(colorIndexOf(id), got);
        if (index >= 0) {
            QCOMPARE(got, index);
            QCOMPARE(colorOf(id).rgba(), rgba);
        }
    }
    // The label depends on calendar days in the given zone, not on the hours that have passed. The
    // rows near midnight and around the clock changes are chosen so that counting hours would give
    // a wrong label.
    void days_data() {
        QTest::addColumn<qint64>("when");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<QString>("label");
        QTest::newRow("earlier today") << berlin(2026, 3, 7, 0, 5) << berlin(2026, 3, 7, 23, 50) << "Today";
        QTest::newRow("just before midnight") << berlin(2026, 3, 6, 23, 59) << berlin(2026, 3, 7, 0, 1) << "Yesterday";
        // These moments are 23 hours apart, because 29 March loses an hour in Berlin. Dividing the
        // difference by 24 hours would give zero days and the label Today.
        QTest::newRow("late yesterday over the spring change")
            << berlin(2026, 3, 28, 23, 30) << berlin(2026, 3, 29, 23, 30) << "Yesterday";
        // Here 46 hours and 45 minutes lie between the two moments, and it is still one calendar
        // day.
        QTest::newRow("early yesterday over the spring change")
            << berlin(2026, 3, 28, 0, 10) << berlin(2026, 3, 29, 23, 55) << "Yesterday";
        QTest::newRow("today after the spring change") << berlin(2026, 3, 29, 0, 30) << berlin(2026, 3, 29, 23, 59)
                                                       << "Today";
        QTest::newRow("late yesterday over the autumn change")
            << berlin(2026, 10, 24, 23, 59) << berlin(2026, 10, 25, 0, 1) << "Yesterday";
        // Only 45 hours apart, so whole 24-hour days would give one; the calendar gives two and
        // therefore a date.
        QTest::newRow("two days ago") << berlin(2026, 3, 5, 12, 0) << berlin(2026, 3, 7, 9, 0) << "05/03/2026";
        // A later day has no word of its own and is shown as a date.
        QTest::newRow("tomorrow") << berlin(2026, 3, 8, 9, 0) << berlin(2026, 3, 7, 9, 0) << "08/03/2026";
        QTest::newRow("last year") << berlin(2025, 12, 31, 22, 0) << berlin(2026, 1, 2, 9, 0) << "31/12/2025";
    }
    void days() {
        QFETCH(qint64, when);
        QFETCH(qint64, now);
        QFETCH(QString, label);
        QCOMPARE(dayLabel(when, now, QTimeZone("Europe/Berlin")), label);
    }
    void daysFollowTheZone() {
        // 23:30 UTC on the 6th is already the 7th in Kolkata.
        const qint64 when = QDateTime(QDate(2026, 3, 6), QTime(23, 30), QTimeZone::utc()).toMSecsSinceEpoch();
        const qint64 now = QDateTime(QDate(2026, 3, 7), QTime(10, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        QCOMPARE(dayLabel(when, now, QTimeZone::utc()), QStringLiteral("Yesterday"));
        // Kolkata is five and a half hours ahead, so the moments are 05:00 and 15:30 on the same
        // day there.
        QCOMPARE(dayLabel(when, now, QTimeZone("Asia/Kolkata")), QStringLiteral("Today"));
    }

    void capitals_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::newRow("accented") << QString::fromUtf8("\u00E9lan") << QString::fromUtf8("\u00C9lan");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("rest unchanged") << "ravi KUMAR" << "Ravi KUMAR";
        QTest::newRow("already capital") << "Asha" << "Asha";
        QTest::newRow("digit first") << "9 lives" << "9 lives";
        // Names come from peers: no direction control turns them around, no marks pile up.
        QTest::newRow("override before the name") << QStringLiteral("\u202Eravi") << "Ravi";
        QTest::newRow("isolate around the name") << QStringLiteral("\u2067asha\u2069") << "Asha";
        // The expected length follows the constant, while the rows for peerLine below write out
        // four marks.
        QTest::newRow("marks capped") << QStringLiteral("a") + QStringLiteral("\u0301").repeated(50)
                                      << QStringLiteral("A") + QStringLiteral("\u0301").repeated(kMaxStackedMarks);
    }
    void capitals() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(capital(text), result);
    }

    // Direction controls are removed and at most four combining marks stay on one letter; other
    // text has to come through unchanged.
    void peerLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString acute = QStringLiteral("\u0301");
        QTest::newRow("plain") << "Asha Rao" << "Asha Rao";
        QTest::newRow("empty") << "" << "";
        // With the override left in place, this name would be displayed as exe.png.
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Egnp.exe") << "gnp.exe";
        // Each control stands between two letters, so a failing row shows which one was left in.
        QTest::newRow("every direction control")
            << QStringLiteral("a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069j\u200Ek\u200Fl\u061Cm")
            << "abcdefghijklm";
        // Letters that run right to left by nature are no controls and must stay.
        QTest::newRow("hebrew kept") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
        QTest::newRow("50 marks on one letter") << "a" + acute.repeated(50) + "b" << "a" + acute.repeated(4) + "b";
        QTest::newRow("four marks kept") << "a" + acute.repeated(4) << "a" + acute.repeated(4);
        QTest::newRow("marks counted per letter") << ("a" + acute.repeated(3)).repeated(3) << ("a" + acute.repeated(3)).repeated(3);
        // Ten pairs of mark and joiner: the first four pairs stay whole, and from the other six
        // the mark goes and the joiner stays. A count that restarted at a joiner would let all ten
        // marks through.
        QTest::newRow("joiners do not restart the stack")
            << "a" + (acute + QStringLiteral("\u200D")).repeated(10) << "a" + (acute + QStringLiteral("\u200D")).repeated(4) + QStringLiteral("\u200D").repeated(6);
        QTest::newRow("enclosing marks count") << "x" + QStringLiteral("\u20DD").repeated(9) << "x" + QStringLiteral("\u20DD").repeated(4);
        // Each of these marks takes two UTF-16 units, so they must be counted and cut as whole
        // code points.
        QTest::newRow("marks beyond the first plane") << "a" + QStringLiteral("\U0001D167").repeated(6) << "a" + QStringLiteral("\U0001D167").repeated(4);
        // Hindi: nukta, vowel sign and chandrabindu on one consonant stay.
        QTest::newRow("hindi cluster") << QStringLiteral("\u0921\u093C\u0941\u0901") << QStringLiteral("\u0921\u093C\u0941\u0901");
        // The joiners hold the three figures together as one picture, and U+FE0F asks for the
        // emoji form of the heart; removing them would change what is shown.
        QTest::newRow("emoji sequence") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F")
                                        << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F");
    }
    void peerLines() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(peerLine(text), shown);
    }
};

// Nothing here opens a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestUiHelpers)
#include "test_ui_helpers.moc"
