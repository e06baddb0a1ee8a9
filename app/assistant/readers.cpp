/*
 * Turns spoken or typed text into a code, a time, a date or an e-mail address in a fixed form.
 * Helpers such as toDigits and numWords even out the text, patterns built once as function statics
 * pick the parts, and range checks decide whether there is a result. Both paths of parseDate end
 * in ymd, which checks the calendar; monthOf supplies the month for dates written in words. No
 * state passes from one call to the next. hindiMail is the exception among the readers: it
 * rewrites its text and does not judge the outcome.
 */
#include "assistant/readers.h"
#include "assistant/rx.h"
#include "assistant/words.h"

#include <QHash>
#include <QStringList>

namespace quel::assistant {
namespace {

const QHash<QString, QString> &letterNames()
{
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> m;
        // Names and letters alternate, and several spellings may lead to one letter, as three do
        // for W. The first literal has to end in a blank: without it Q would run into the next
        // name and the later pairs would shift.
        const QStringList p = QStringLiteral(
            "ए A बी B सी C डी D ई E एफ F एफ़ F जी G एच H आई I जे J के K एल L एम M एन N ओ O पी P क्यू Q "
            "आर R एस S टी T यू U वी V डब्लू W डब्ल्यू W डबल्यू W एक्स X वाई Y जेड Z ज़ेड Z ज़ेड़ Z").split(QLatin1Char(' '));
        for (qsizetype i = 0; i + 1 < p.size(); i += 2) m.insert(p[i], p[i + 1]);
        return m;
    }();
    return t;
}

// Row i holds month i + 1, in lower case because monthOf lowers its word first. monthOf tests
// shortened names against the second entry of a row, so new spellings belong at the end.
const QList<QStringList> &months()
{
    static const QList<QStringList> t{
        QStringLiteral("jan january janvari janwari जनवरी").split(QLatin1Char(' ')),
        QStringLiteral("feb february farvari farwari फरवरी फ़रवरी").split(QLatin1Char(' ')),
        QStringLiteral("mar march मार्च").split(QLatin1Char(' ')),
        QStringLiteral("apr april aprail अप्रैल अप्रेल").split(QLatin1Char(' ')),
        QStringLiteral("may mai मई").split(QLatin1Char(' ')),
        QStringLiteral("jun june joon जून").split(QLatin1Char(' ')),
        QStringLiteral("jul july julai जुलाई").split(QLatin1Char(' ')),
        QStringLiteral("aug august agast अगस्त").split(QLatin1Char(' ')),
        QStringLiteral("sep sept september sitambar सितंबर सितम्बर").split(QLatin1Char(' ')),
        QStringLiteral("oct october aktubar aktoobar अक्टूबर अक्तूबर").split(QLatin1Char(' ')),
        QStringLiteral("nov november navambar नवंबर नवम्बर").split(QLatin1Char(' ')),
        QStringLiteral("dec december disambar दिसंबर दिसम्बर").split(QLatin1Char(' '))};
    return t;
}

QString two(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Replaces the first match only.
QString replaceFirst(const QString &text, const QRegularExpression &re, const QString &with)
{
    const auto m = re.match(text);
    if (!m.hasMatch()) return text;
    return text.left(m.capturedStart()) + with + text.mid(m.capturedEnd());
}

// toLongLong gives 0 for a number too long to hold, and 0 would pass as an hour; the cap stays out
// of range instead.
qint64 small(const QString &digits)
{
    // Callers pass at most a handful of digits; longer runs never pass their checks.
    return digits.size() > 9 ? 999999999 : digits.toLongLong();
}

} // namespace

// One piece that is neither a letter name nor plain letters and digits rejects the whole text, so
// a code is not returned with a gap in it.
std::optional<QString> spelled(const QString &text)
{
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    static const QRegularExpression plain(QStringLiteral("^[a-zA-Z0-9]+$"));
    QString out;
    for (const QString &piece : numWords(text).split(blanks, Qt::SkipEmptyParts)) {
        const QString k = keyOf(piece);
        if (auto it = letterNames().constFind(k); it != letterNames().constEnd()) out += *it;
        else if (plain.match(k).hasMatch()) out += k.toUpper();
        else return std::nullopt;
    }
    if (out.isEmpty()) return std::nullopt;
    return out;
}

std::optional<QString> parseTime(const QString &text)
{
    // Only the Latin spellings carry \b: without the Unicode option PCRE2 counts just ASCII
    // letters, digits and _ as word characters, so \b would not match between a blank and a
    // Devanagari letter.
    static const QRegularExpression dedh = js(QStringLiteral("डेढ़|डेढ|\\bdedh\\b|\\bdeedh\\b"));
    static const QRegularExpression dhai = js(QStringLiteral("ढाई|\\bdhai\\b|\\bdhaai\\b"));
    static const QRegularExpression half = js(QStringLiteral("(साढ़े|साढे|\\bsaadhe\\b|\\bsadhe\\b|\\bsaade\\b|\\bsade\\b)\\s*\\d"));
    static const QRegularExpression quarter = js(QStringLiteral("(सवा|\\bsava\\b|\\bsawa\\b)\\s*\\d"));
    static const QRegularExpression toQuarter = js(QStringLiteral("(पौने|\\bpaune\\b|\\bpone\\b)\\s*\\d"));
    static const QRegularExpression bajKar = js(QStringLiteral("(\\d{1,2})\\s*(?:baj ?kar|बजकर|बज कर)\\s*(\\d{1,2})"));
    static const QRegularExpression minutes = js(QStringLiteral("(\\d{1,2})\\s+(\\d{1,2})\\s*(?:minute|minutes|min|मिनट)"));
    static const QRegularExpression pm = js(QStringLiteral("(pm|p\\.m\\.|shaam|sham|raat|dopahar|dopehar|शाम|रात|दोपहर)"));
    static const QRegularExpression am = js(QStringLiteral("(am|a\\.m\\.|subah|सुबह)"));
    static const QRegularExpression clock = js(QStringLiteral("(\\d{1,2})(?:\\s*[:.]\\s*(\\d{2}))?"));

    QString t = toDigits(text).toLower();
    int M = 0, B = 0;
    // The word itself holds the hour here, so it is replaced by 1 and M keeps the half: 01:30.
    // dhai below gives 02:30 in the same way.
    if (dedh.match(t).hasMatch()) {
        t = replaceFirst(t, dedh, QStringLiteral(" 1 "));
        M = 30;
    }
    if (dhai.match(t).hasMatch()) {
        t = replaceFirst(t, dhai, QStringLiteral(" 2 "));
        M = 30;
    }
    t = numWords(t);
    // These patterns need a digit right after the word, so they run after numWords. Before a 4,
    // saadhe gives 04:30 and sava 04:15; paune before a 5 gives 04:45.
    if (half.match(t).hasMatch()) M = 30;
    else if (quarter.match(t).hasMatch()) M = 15;
    else if (toQuarter.match(t).hasMatch()) B = 15;
    auto m = bajKar.match(t);
    if (!m.hasMatch()) m = minutes.match(t);
    if (m.hasMatch()) {
        const qint64 h = small(m.captured(1)), mi = small(m.captured(2));
        // Hour and minutes spoken apart are joined for the clock pattern: 5 baj kar 7 becomes
        // 5:07. Numbers out of range leave the text as it was.
        if (h <= 23 && mi <= 59) {
            const QString whole = m.captured(0);
            const qsizetype at = t.indexOf(whole);
            t = t.left(at) + QString::number(h) + QLatin1Char(':') + two(mi) + t.mid(at + whole.size());
        }
    }
    const bool after = pm.match(t).hasMatch();
    const bool morning = am.match(t).hasMatch();
    const auto c = clock.match(t);
    if (!c.hasMatch()) return std::nullopt;
    qint64 H = small(c.captured(1));
    const bool gaveMinutes = c.capturedLength(2) > 0;
    qint64 mins = gaveMinutes ? c.captured(2).toLongLong() : 0;
    if (H > 23 || mins >= 60) return std::nullopt;
    // Minutes given in figures win over M and B.
    if (M != 0 && !gaveMinutes) mins = M;
    if (B > 0 && !gaveMinutes) {
        // Adding 23 modulo 24 steps back an hour without going below zero: paune 1 gives 00:45,
        // which an afternoon word lifts to 12:45.
        H = (H + 23) % 24;
        mins = 60 - B;
    }
    if (after && H < 12) H += 12;
    // The am pattern also matches inside shaam, so morning is true there too; without the test of
    // after, shaam with 12 would become 00:00.
    if (morning && !after && H == 12) H = 0;
    return two(H) + QLatin1Char(':') + two(mins);
}

int monthOf(const QString &word)
{
    static const QRegularExpression letters(QStringLiteral("^[a-z]{3,}$"));
    QString w = word.toLower();
    w.remove(QLatin1Char('.'));
    w.remove(QLatin1Char(','));
    if (w.isEmpty()) return 0;
    const auto &t = months();
    // contains on a list compares whole entries, so the word has to equal a listed spelling.
    for (int i = 0; i < t.size(); ++i)
        if (t[i].contains(w)) return i + 1;
    // Three letters are the least that tell months apart: ju would stop at June, ma at March. janu
    // gives 1.
    if (letters.match(w).hasMatch())
        for (int i = 0; i < t.size(); ++i)
            if (t[i][1].startsWith(w)) return i + 1;
    return 0;
}

std::optional<QString> ymd(qint64 year, qint64 month, qint64 day, const QDate &today)
{
    if (year >= 0 && year < 100) {
        // With today in 2030, 30 gives 2030 and 31 gives 1931.
        const int yy = today.year() % 100;
        year = year > yy ? 1900 + year : 2000 + year;
    }
    if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1) return std::nullopt;
    // Built only after the month is known to be in range. 29 February passes for 2024 and fails
    // for 2023.
    if (day > QDate(int(year), int(month), 1).daysInMonth()) return std::nullopt;
    return QString::number(year) + QLatin1Char('-') + two(month) + QLatin1Char('-') + two(day);
}

std::optional<QString> parseDate(const QString &text, const QDate &today)
{
    static const QRegularExpression ordinal(QStringLiteral("(\\d)(st|nd|rd|th)\\b"));
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    static const QRegularExpression yearFirst(QStringLiteral("\\b(\\d{4})[\\/\\-. ](\\d{1,2})[\\/\\-. ](\\d{1,2})\\b"));
    static const QRegularExpression dayFirst(QStringLiteral("\\b(\\d{1,2})[\\/\\-. ](\\d{1,2})[\\/\\-. ](\\d{2,4})\\b"));
    static const QRegularExpression shortNum(QStringLiteral("^\\d{1,4}$"));
    static const QRegularExpression dayNum(QStringLiteral("^\\d{1,2}$"));

    QString t = toDigits(text).toLower();
    // Runs after lowering, as the pattern knows small letters only. 5th becomes 5, which dayNum
    // needs because it takes bare digits.
    t.replace(ordinal, QStringLiteral("\\1"));
    t.replace(QLatin1Char(','), QLatin1Char(' '));
    t.replace(blanks, QStringLiteral(" "));
    t = t.trimmed();
    if (auto m = yearFirst.match(t); m.hasMatch())
        return ymd(m.captured(1).toLongLong(), m.captured(2).toLongLong(), m.captured(3).toLongLong(), today);
    // Day comes before month: 3/4/2020 is 3 April. A match here or above is final; if ymd rejects
    // it, the words are not tried.
    if (auto m = dayFirst.match(t); m.hasMatch())
        return ymd(m.captured(3).toLongLong(), m.captured(2).toLongLong(), m.captured(1).toLongLong(), today);
    const QStringList w = t.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int month = 0;
    qsizetype monthAt = -1;
    for (qsizetype i = 0; i < w.size() && !month; ++i) {
        month = monthOf(w[i]);
        if (month) monthAt = i;
    }
    if (!month) return std::nullopt;
    qsizetype yearAt = -1;
    qint64 year = 0;
    for (qsizetype i = 0; i < w.size(); ++i) {
        if (!shortNum.match(w[i]).hasMatch()) continue;
        const qint64 v = w[i].toLongLong();
        // 1900 to 2100 counts as a year anywhere, other numbers only after the month and above 31,
        // where they cannot be a day. 5 march 85 has a year; 5 march 20 has none and gives
        // nothing.
        if ((v >= 1900 && v <= 2100) || (i > monthAt && v > 31)) {
            yearAt = i;
            year = v;
            break;
        }
    }
    qint64 day = 0;
    for (qsizetype i = 0; i < w.size(); ++i) {
        if (i == yearAt || !dayNum.match(w[i]).hasMatch()) continue;
        const qint64 v = w[i].toLongLong();
        if (v >= 1 && v <= 31) {
            day = v;
            break;
        }
    }
    if (yearAt < 0 || !day) return std::nullopt;
    return ymd(year, month, day, today);
}

QString hindiMail(const QString &text)
{
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    static const QRegularExpression atRate = js(QStringLiteral("\\s(एट|ऐट|at)\\s+(द|दा|the)\\s+(रेट|rate)(\\s+(ऑफ़|ऑफ|of))?\\s"), true);
    static const QRegularExpression dot = js(QStringLiteral("\\s(डॉट|डोट|dot)\\s"), true);
    static const QRegularExpression at = js(QStringLiteral("\\s(एट|ऐट|at)\\s"), true);
    static const QRegularExpression under = js(QStringLiteral("अंडरस्कोर|underscore"), true);
    static const QRegularExpression dash = js(QStringLiteral("डैश|हाइफ़न|हाइफन|\\bdash\\b|hyphen"), true);
    static const QList<QPair<QRegularExpression, QString>> words{
        {js(QStringLiteral("जी\\s*मेल")), QStringLiteral("gmail")},
        {js(QStringLiteral("याहू")), QStringLiteral("yahoo")},
        {js(QStringLiteral("हॉट\\s*मेल")), QStringLiteral("hotmail")},
        {js(QStringLiteral("आउटलुक")), QStringLiteral("outlook")},
        {js(QStringLiteral("रेडिफ़?\\s*मेल")), QStringLiteral("rediffmail")},
        {js(QStringLiteral("आई\\s*क्लाउड")), QStringLiteral("icloud")},
        {js(QStringLiteral("कॉम|कोम")), QStringLiteral("com")},
        {js(QStringLiteral("नेट")), QStringLiteral("net")},
        {js(QStringLiteral("ऑर्ग")), QStringLiteral("org")},
        {js(QStringLiteral("\\sइन\\s")), QStringLiteral(" in ")},
        {js(QStringLiteral("\\sको\\s")), QStringLiteral(" co ")}};

    // The patterns below use up one blank on each side of a word. Doubled blanks leave
    // neighbouring words one each, and the outer blanks let the first and last word match.
    QString t = QLatin1Char(' ') + QString(text).replace(blanks, QStringLiteral("  ")) + QLatin1Char(' ');
    // Has to come before the plain at, which would otherwise take the first word and leave the
    // rate behind in the address.
    t.replace(atRate, QStringLiteral(" @ "));
    t.replace(dot, QStringLiteral(" . "));
    t.replace(at, QStringLiteral(" @ "));
    t.replace(under, QStringLiteral(" _ "));
    t.replace(dash, QStringLiteral(" - "));
    // Runs before translit so that these words get their exact Latin spelling. The last two need
    // blanks around them, so they are not replaced inside longer words.
    for (const auto &w : words) t.replace(w.first, w.second);
    t = translit(numWords(t)).toLower();
    t.remove(blanks);
    return t;
}

} // namespace quel::assistant
