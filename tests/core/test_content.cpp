// The content filter: which texts the sender sees refused, with the patterns read the
// way JavaScript reads them (ASCII-only \b and \w, JavaScript's \s, ASCII-only case folding).
#include "core/content.h"

#include <QRegularExpression>
#include <QTest>

using namespace quel;

namespace {

// Makes a text of one UTF-16 unit. This also allows half of a surrogate pair, which can't be
// written in a UTF-8 literal.
QString u16(char16_t c) { return QString(QChar(c)); }

} // namespace

// Checks the filter twice: as a whole through contentProblem, and with its two patterns run
// separately to see which one catches a text.
class TestContent : public QObject {
    Q_OBJECT
private slots:
    void patternsAreThePublishedOnes();
    void filter_data();
    void filter();
    void sitePatternAlone_data();
    void sitePatternAlone();
};

// The lengths catch a character lost or added while editing a pattern, though not a swap of equal
// length. Validity is checked as well because an invalid QRegularExpression matches nothing, which
// would let every text through.
void TestContent::patternsAreThePublishedOnes() {
    QCOMPARE(QStringView(kSexualPattern).size(), 473);
    QCOMPARE(QStringView(kSexualSitePattern).size(), 97);
    QVERIFY(QRegularExpression(jsPatternToPcre(QStringView(kSexualPattern))).isValid());
    QVERIFY(QRegularExpression(jsPatternToPcre(QStringView(kSexualSitePattern))).isValid());
}

void TestContent::filter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain greeting") << "Hello, see you at 5?" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("sexy in capitals") << "You look SEXY today" << true;
    QTest::newRow("Sussex") << "I live in Sussex" << false;
    QTest::newRow("Essex and asexual") << "Essex, asexual" << false;
    QTest::newRow("sexual") << "sexual" << true;
    QTest::newRow("sex video") << "send sex video" << true;
    QTest::newRow("sexvideo joined") << "sexvideo" << true;
    // The word alone passes; it is refused together with certain following words, with or without
    // white space between them, as the rows around this one show.
    QTest::newRow("sex alone") << "sex" << false;
    QTest::newRow("sex and many spaces") << "sex    Clips" << true;
    QTest::newRow("sex tab video") << "sex\tvideo" << true;
    QTest::newRow("sex newline video") << "sex\nvideo" << true;
    QTest::newRow("sex vertical tab video") << "sex\vvideo" << true;
    QTest::newRow("sex form feed video") << "sex\fvideo" << true;
    // JavaScript's \s knows these; PCRE2 without Unicode properties does not.
    for (char16_t c : {0x00A0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF})
        QTest::addRow("sex U+%04X video", unsigned(c)) << ("sex" + u16(c) + "video") << true;
    // ...and JavaScript's \s does not know these.
    for (char16_t c : {0x0085, 0x180E, 0x200B})
        QTest::addRow("sex U+%04X video is not a space", unsigned(c)) << ("sex" + u16(c) + "video") << false;
    QTest::newRow("sex chahiye") << "sex chahiye" << true;
    QTest::newRow("sex chaye") << "sex chaye" << true;
    QTest::newRow("sex karna") << "sex karna hai" << true;
    QTest::newRow("sexkro") << "sexkro" << true;
    // The accented letter is not a \w character in JavaScript, so a word boundary follows "kar"
    // and the text is refused. With Unicode-aware boundaries the letter would continue the word
    // and the text would pass.
    QTest::newRow("kar then accented letter") << QString::fromUtf8("sex karé") << true;
    QTest::newRow("call girl") << "call girl" << true;
    QTest::newRow("callgirl") << "CallGirl" << true;
    QTest::newRow("call girls: no boundary after girl") << "call girls" << false;
    // The boundary is required right after the stem, so the stem alone is refused while longer
    // words built on it pass.
    QTest::newRow("masturbat stem alone") << "masturbat" << true;
    QTest::newRow("masturbation") << "masturbation" << false;
    QTest::newRow("prostitute") << "prostitute" << false;
    QTest::newRow("Gandhi") << "Mahatma Gandhi" << false;
    // Matched as a whole word, so that names and ordinary words that contain these letters, like
    // the rows around it, stay allowed.
    QTest::newRow("gand") << "gand" << true;
    QTest::newRow("Lundgren") << "Dolph Lundgren" << false;
    QTest::newRow("grandi") << "grandi" << false;
    QTest::newRow("XXX") << "XXX" << true;
    QTest::newRow("xxxl") << "size xxxl" << false;
    // Digits and the underscore are \w characters, so there is no boundary between them and the
    // word and these two texts pass. The accented and Devanagari letters below are not, and those
    // texts are refused.
    QTest::newRow("digit after the word") << "sexy1" << false;
    QTest::newRow("underscore before the word") << "_sexy" << false;
    QTest::newRow("accented letter before the word") << QString::fromUtf8("ésexy") << true;
    QTest::newRow("accented letter after the word") << QString::fromUtf8("nudeé") << true;
    QTest::newRow("Devanagari around the word") << QString::fromUtf8("क्याsexyहै") << true;
    QTest::newRow("on a second line") << "hello\nnudes" << true;
    // Case-insensitive JavaScript folds ASCII letters only.
    QTest::newRow("Kelvin sign for k") << ("coc" + u16(0x212A)) << false;
    // Under Unicode case rules U+212A folds to k and U+017F to s, so a Unicode-aware
    // case-insensitive match would refuse these look-alikes. Here they must pass.
    QTest::newRow("Kelvin sign in kar") << ("sex " + u16(0x212A) + "ar") << false;
    QTest::newRow("long s for s") << (u16(0x017F) + "exy") << false;
    QTest::newRow("dotless i") << ("d" + u16(0x0131) + "ck") << false;
    QTest::newRow("fullwidth letters") << QString::fromUtf8("ｓｅｘｙ") << false;
    // Half a surrogate pair is not valid UTF-16, and a regular expression engine may answer that
    // with an error instead of a match. Such an error must not be taken for "nothing found".
    QTest::newRow("lone surrogate after the word") << ("sexy" + u16(0xD800)) << true;
    QTest::newRow("lone surrogate before the word") << (u16(0xDC00) + "porn") << true;
    QTest::newRow("pornhub dot") << "visit pornhub.com" << true;
    QTest::newRow("PornHub.COM") << "PornHub.COM" << true;
    QTest::newRow("pornhub without dot") << "pornhub" << true;
    // With a dot directly after it, a site name is found even inside a longer word. The rows below
    // show the limits: without the dot, or with a space before it, these names pass.
    QTest::newRow("xnxx dot inside a longer word") << "myxnxx.com" << true;
    QTest::newRow("ullu dot") << "Ullu.in" << true;
    QTest::newRow("ullu alone") << "ullu" << false;
    QTest::newRow("chaturbate without dot inside a word") << "mychaturbate" << false;
    QTest::newRow("site name then space and dot") << "stripchat ." << false;
}

void TestContent::filter() {
    QFETCH(QString, text);
    QFETCH(bool, refused);
    const std::optional<QString> problem = contentProblem(text);
    // Compared first, so that the message below is read only when there is one; a mismatch leaves
    // the test here.
    QCOMPARE(problem.has_value(), refused);
    if (refused) QCOMPARE(*problem, QStringLiteral("Sexual or adult content is strictly not allowed."));
}

// contentProblem doesn't tell which pattern matched, so these rows record it: first stands for the
// word pattern and second for the site pattern. Each has a text that it catches alone.
void TestContent::sitePatternAlone_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::newRow("pornhub dot: both") << "pornhub.com" << true << true;
    QTest::newRow("xnxx dot in a longer word: second alone") << "myxnxx.com" << false << true;
    QTest::newRow("altbalaji dot: second alone") << "altbalaji.com" << false << true;
    QTest::newRow("onlyfans without dot: first alone") << "onlyfans" << true << false;
}

void TestContent::sitePatternAlone() {
    QFETCH(QString, text);
    QFETCH(bool, first);
    QFETCH(bool, second);
    // Compiled without any options, and the rows are all in lower case, so this test says nothing
    // about case folding; the filter rows cover that.
    const QRegularExpression a(jsPatternToPcre(QStringView(kSexualPattern)));
    const QRegularExpression b(jsPatternToPcre(QStringView(kSexualSitePattern)));
    QCOMPARE(a.match(text).hasMatch(), first);
    QCOMPARE(b.match(text).hasMatch(), second);
}

QTEST_GUILESS_MAIN(TestContent)
#include "test_content.moc"
