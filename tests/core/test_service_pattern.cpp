// The check that every pattern from the service passes before an engine sees it.
#include "core/service_pattern.h"

#include <QTest>

using namespace quel;

namespace {

// For example, repeated("(a)", 3) gives "(a)(a)(a)": siblings, which add captures but no depth.
QString repeated(const char *part, int times) { return QString::fromLatin1(part).repeated(times); }

// `depth` groups, each quantified, around one atom: "(?:(?:.)*)*".
QString nestedQuantified(const char *open, const char *atom, int depth) {
    // Every closing parenthesis brings its own star, so open "(", atom "a" and depth 3 give
    // "(((a)*)*)*".
    return repeated(open, depth) + QLatin1String(atom) + repeated(")*", depth);
}

} // namespace

// One check runs over a table of patterns. Limits are tested from both sides, at the last value
// that passes and the first that fails, so a shifted limit breaks a row.
class TestServicePattern : public QObject {
    Q_OBJECT
private slots:
    void check_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("fit");

        QTest::newRow("empty") << QString() << true;
        QTest::newRow("phone") << QStringLiteral("[6-9]\\d{9}") << true;
        QTest::newRow("vehicle") << QStringLiteral("[A-Z]{2}\\d{2}[A-Z]{2}\\d{4}") << true;
        QTest::newRow("optional prefix") << QStringLiteral("(\\+91[\\-\\s]?)?[6-9]\\d{9}") << true;
        QTest::newRow("named group") << QStringLiteral("(?<y>\\d{4})-(?<m>\\d{2})") << true;
        // Three quantified groups stand side by side; only one inside another is refused.
        QTest::newRow("sibling quantified groups") << QStringLiteral("(ab)+(cd)*(?:ef){2,3}") << true;
        QTest::newRow("quantified inside a plain group") << QStringLiteral("((ab)+c)") << true;
        QTest::newRow("plain group inside a quantified one") << QStringLiteral("((ab)c)+") << true;
        // The inner quantifiers belong to a class and a space, not to a group, so only the outer
        // group counts as quantified.
        QTest::newRow("quantified atom inside a quantified group") << QStringLiteral("([a-z]+ ?)*") << true;

        // Lengths, counted in UTF-16 units.
        QTest::newRow("512 units") << QString(512, QLatin1Char('a')) << true;
        QTest::newRow("513 units") << QString(513, QLatin1Char('a')) << false;

        // Nesting.
        QTest::newRow("nested 10") << repeated("(?:", 10) + QLatin1Char('a') + repeated(")", 10) << true;
        QTest::newRow("nested 11") << repeated("(?:", 11) + QLatin1Char('a') + repeated(")", 11) << false;
        QTest::newRow("lookahead nests too") << repeated("(?=", 11) + QLatin1Char('a') + repeated(")", 11) << false;
        // Depth falls back to 0 after the first run, so 20 groups in all still reach only 10 deep.
        QTest::newRow("10 deep, twice") << (repeated("(", 10) + repeated(")", 10)).repeated(2) << true;

        // Capturing groups; the non-capturing forms are not counted.
        QTest::newRow("32 captures") << repeated("(a)", 32) << true;
        QTest::newRow("33 captures") << repeated("(a)", 33) << false;
        // Repeating one name does not help: each named group counts towards the 32.
        QTest::newRow("33 named captures") << repeated("(?<n>a)", 33) << false;
        QTest::newRow("100 non-capturing") << repeated("(?:a)", 100) << true;
        // Four kinds of look-around, 20 of each, make 80 groups without one counted capture.
        QTest::newRow("80 look-arounds") << repeated("(?=a)(?!b)", 20) + repeated("(?<=a)(?<!b)", 20) << true;
        // An option group captures nothing, yet it is counted as if it did, so 33 of them pass the
        // limit of 32.
        QTest::newRow("PCRE option groups count") << repeated("(?i)", 33) << false;

        // A quantified group inside another quantified group, at any depth.
        QTest::newRow("(a*)* has one quantified group") << QStringLiteral("(a*)*") << true;
        QTest::newRow("((a)*)*") << QStringLiteral("((a)*)*") << false;
        QTest::newRow("((a)+)?") << QStringLiteral("((a)+)?") << false;
        QTest::newRow("optional in optional") << QStringLiteral("(x(y)?)?") << false;
        QTest::newRow("braces count") << QStringLiteral("((a){2}){3,}") << false;
        QTest::newRow("lazy counts") << QStringLiteral("((a)*?)+?") << false;
        // The middle group has no quantifier, so the rule must look past the direct parent: "(z)+"
        // sits two levels inside the starred group.
        QTest::newRow("two levels apart") << QStringLiteral("(x(y(z)+))*") << false;
        QTest::newRow("lookahead quantified") << QStringLiteral("((?=a)*b)*") << false;
        // A brace that does not form a complete count is plain text. In this row and the next two,
        // only the outer "+" quantifies a group.
        QTest::newRow("brace not a quantifier") << QStringLiteral("((a){)+") << true;
        QTest::newRow("brace without digits") << QStringLiteral("((a){,2})+") << true;
        QTest::newRow("brace left open") << QStringLiteral("((a){2)+") << true;

        // What is not a group.
        QTest::newRow("escaped parentheses") << repeated("\\(", 40) + repeated("\\)*", 40) << true;
        QTest::newRow("parentheses in a class") << QStringLiteral("[(((((((((((]+") << true;
        // The escaped bracket does not end the class, so the parenthesis after it is still a plain
        // character.
        QTest::newRow("escaped bracket in a class") << QStringLiteral("[\\](]+(a)*") << true;
        // The ")" inside the class must not close the group, and the "+" after "]" repeats the
        // class.
        QTest::newRow("bracket of a class is no group") << QStringLiteral("([)]+)*") << true;

        // Broken or read otherwise by PCRE2.
        QTest::newRow("unclosed group") << QStringLiteral("(ab") << false;
        // The parentheses are equal in number but in the wrong order, so comparing totals would
        // not be enough.
        QTest::newRow("stray close") << QStringLiteral("a)|(b") << false;
        QTest::newRow("unclosed class") << QStringLiteral("[ab") << false;
        QTest::newRow("lone backslash at the end") << QStringLiteral("ab\\") << false;
        // JavaScript ends this class at the first "]", which leaves nested quantified groups
        // behind it; PCRE2 takes that bracket as a member of the class. The pattern is refused, as
        // is the "[^]" form below.
        QTest::newRow("empty class") << QStringLiteral("[]((a)*)*]") << false;
        QTest::newRow("any-character class") << QStringLiteral("[^]((a)*)*]") << false;

        // Found by attacking the form assistant: these crashed or hung the JavaScript engine.
        QTest::newRow("270 nested, stack smashed") << nestedQuantified("(?:", ".", 270) << false;
        QTest::newRow("700 nested, segmentation fault") << nestedQuantified("(?:", ".", 700) << false;
        QTest::newRow("10000 nested, length_error") << nestedQuantified("(?:", ".", 10000) << false;
        QTest::newRow("50000 open groups") << repeated("(", 50000) + QLatin1Char('a') + repeated(")", 50000) << false;
        // At 301 units this is under the length limit, so it must fail on its structure.
        QTest::newRow("100 nested, hangs") << nestedQuantified("(", "a", 100) << false;
        // Ten units, three deep and three captures are within each limit; only the rule on nested
        // quantified groups refuses it.
        QTest::newRow("3 nested, short") << nestedQuantified("(", "a", 3) << false;
    }
    void check() {
        QFETCH(QString, pattern);
        QFETCH(bool, fit);
        QCOMPARE(patternFitToCompile(pattern), fit);
    }

};

QTEST_GUILESS_MAIN(TestServicePattern)
#include "test_service_pattern.moc"
