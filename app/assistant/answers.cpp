/*
 * Turns what a person typed or said into the value a form field stores. Control enters at apply():
 * a choice field goes to match(), which looks for the one option meant, while any other field is
 * first normalised for its type by norm() and then passed, together with the raw answer, to
 * fitValue(), which returns a form that valid() accepts. An empty optional means that the answer
 * could not be read, and the caller decides what follows. The word tables and patterns are built
 * on first use and then shared by later calls; nothing about a single answer is kept between
 * calls.
 */
#include "assistant/answers.h"
#include "assistant/js_pattern.h"
#include "assistant/readers.h"
#include "assistant/rx.h"
#include "assistant/texts.h"
#include "assistant/words.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace quel::assistant {
namespace {

// Also fits a hint such as "PIN code" because of the bare word "code", so norm() tries such a
// field as a spelled code before it tries it as a number.
const QRegularExpression &codeishRe()
{
    static const QRegularExpression re = js(QStringLiteral(
        "\\bpan\\b|ifsc|vehicle|gaadi|gadi|गाड़ी|वाहन|\\bcode\\b|कोड|पैन|voter|epic|passport|licen[cs]e|\\bdl\\b|gstin|\\bgst\\b"), true);
    return re;
}
const QRegularExpression &addressish()
{
    static const QRegularExpression re = js(QStringLiteral(
        "address|addr|pata|पता|ward|house|flat|plot|sector|gali|street|गली|मकान|वार्ड"), true);
    return re;
}
// Names count here too: "name" and "naam" stand in the list, so norm() gives a transliterated name
// the same title case as a town or a street.
const QRegularExpression &placeish()
{
    static const QRegularExpression re = js(QStringLiteral(
        "address|addr|pata|पता|city|shahar|शहर|village|gaon|गांव|गाँव|district|jila|ज़िला|जिला|tehsil|तहसील|state|rajya|राज्य|"
        "block|ward|colony|mohalla|landmark|post office|area|nagar|name|naam|नाम"), true);
    return re;
}
// Short words such as "no", "pin" and "age" need word boundaries, or they would fire inside
// "note", "opinion" and "village".
const QRegularExpression &numberish()
{
    static const QRegularExpression re = js(QStringLiteral(
        "aadha?a?r|pin ?code|\\bpin\\b|mobile|phone|contact no|number|\\bno\\b|account|a/c|roll|registration|nambar|नंबर|नम्बर|"
        "संख्या|पिन|मोबाइल|खाता|आधार|amount|rashi|राशि|\\bage\\b|umr|umar|उम्र|आयु|income|\\byear\\b|varsh|वर्ष|saal|साल"), true);
    return re;
}
const QRegularExpression &wantsHindi()
{
    static const QRegularExpression re = js(QStringLiteral("hindi|हिंदी|हिन्दी|देवनागरी"), true);
    return re;
}

// Answer word -> the English meaning of a common option.
const QHash<QString, QString> &meanings()
{
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> m;
        // In each row the first word is the English meaning and the rest are the words that lead
        // to it. Rows are cut at single blanks, so an entry must be one word and two blanks in a
        // row would add an empty key.
        const char16_t *rows[] = {
            u"male पुरुष पुरूष लड़का लडका आदमी मर्द मेल purush ladka aadmi mard",
            u"female महिला स्त्री लड़की लडकी औरत फीमेल mahila stri istri ladki aurat",
            u"other अन्य दूसरा anya",
            u"transgender ट्रांसजेंडर किन्नर thirdgender",
            u"yes हाँ हां हा जी बिल्कुल हांजी haan han ji bilkul",
            u"no नहीं नही ना nahi nahin na",
            u"married शादीशुदा विवाहित shadishuda vivahit",
            u"unmarried अविवाहित कुंवारा कुंवारी कुँवारा avivahit kunwara kunvara",
            u"widow विधवा vidhwa vidhva",
            u"widower विधुर",
            u"divorced तलाकशुदा talakshuda",
            u"general सामान्य जनरल samanya",
            u"obc ओबीसी पिछड़ा",
            u"sc एससी",
            u"st एसटी",
            u"ews ईडब्ल्यूएस",
            u"urban शहरी शहर shahri shahari",
            u"rural ग्रामीण गांव गाँव gramin gaon",
            u"hindu हिंदू हिन्दू",
            u"muslim मुस्लिम मुसलमान",
            u"sikh सिख",
            u"christian ईसाई",
            u"jain जैन",
            u"buddhist बौद्ध",
            u"cash नकद कैश nakad",
            u"online ऑनलाइन",
            u"self खुद स्वयं khud",
            u"father पिता पापा pita",
            u"mother माता माँ मां mata",
            u"husband पति pati",
            u"wife पत्नी patni",
            u"son बेटा पुत्र beta",
            u"daughter बेटी पुत्री beti",
            u"new नया नई naya nayi",
            u"renewal नवीनीकरण रिन्यूअल",
            u"correction सुधार sudhar",
            u"duplicate डुप्लीकेट",
            u"student छात्र विद्यार्थी",
            u"farmer किसान kisan",
            u"business व्यापार बिजनेस vyapar",
            u"job नौकरी naukri",
            u"private प्राइवेट निजी",
            u"government सरकारी sarkari",
            u"above ऊपर",
            u"below नीचे",
            u"single सिंगल अकेला",
        };
        for (const char16_t *row : rows) {
            const QStringList w = QString::fromUtf16(row).split(QLatin1Char(' '));
            // Starts at 1 because the English word is not a key of its own; meaningOf() recognises
            // it through meaningWords(). A word put in two rows would keep the meaning of the
            // later one, as insert() replaces.
            for (qsizetype i = 1; i < w.size(); ++i) m.insert(w[i], w[0]);
        }
        return m;
    }();
    return t;
}

// The English side of the table as a set, so that an answer or an option already in English can
// stand for itself.
const QSet<QString> &meaningWords()
{
    static const QSet<QString> t = [] {
        QSet<QString> s;
        for (const QString &v : meanings()) s.insert(v);
        return s;
    }();
    return t;
}

// Looks a word up by its keyOf() form. Nothing comes back for a word without a row entry, which
// includes the plain English meanings.
std::optional<QString> tableMeaning(const QString &word)
{
    const auto it = meanings().constFind(keyOf(word));
    if (it == meanings().constEnd()) return std::nullopt;
    return *it;
}

// The English words are compared as they stand, so callers pass lower case: match() lowers the
// answer first and each option word before asking.
std::optional<QString> meaningOf(const QString &word)
{
    if (auto m = tableMeaning(word)) return m;
    if (meaningWords().contains(word)) return word;
    return std::nullopt;
}

QStringList blankWords(const QString &text)
{
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    return text.split(blanks, Qt::SkipEmptyParts);
}

// Tests for 0 to 9 alone, where QChar::isDigit() would accept the digits of other scripts as well.
bool hasAsciiDigit(const QString &s)
{
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return true;
    return false;
}

// Grouping commas in the Western ("1,500", "1,234,567") or the Indian style
// ("1,50,000") collapse to the digits; any other comma stays.
QString ungrouped(const QString &text)
{
    // The look-behind and look-ahead refuse a group that is part of a longer comma list. "1,500"
    // gives 1500 and "1,50,000" gives 150000, while "1,2" and "1,500,2" keep their commas.
    static const QRegularExpression grouped(QStringLiteral(
        "(?<![\\d,])(?:\\d{1,3}(?:,\\d{3})+|\\d{1,2}(?:,\\d{2})+,\\d{3})(?![\\d]|,\\d)"));
    QString out;
    qsizetype from = 0;
    for (auto it = grouped.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += text.mid(from, m.capturedStart() - from) + m.captured(0).remove(QLatin1Char(','));
        from = m.capturedEnd();
    }
    return out + text.mid(from);
}

// The one option that passes `pick`, or nothing when none or several do.
template <class Pred>
std::optional<QString> onlyOne(const QList<QPair<QString, QString>> &opts, Pred pick)
{
    std::optional<QString> found;
    for (const auto &o : opts) {
        if (!pick(o)) continue;
        // A second hit makes the answer ambiguous, and guessing would store a wrong option. Two
        // options with the same text count as two hits.
        if (found) return std::nullopt;
        found = o.second;
    }
    return found;
}

} // namespace

bool codeish(const QString &hint) { return codeishRe().match(hint).hasMatch(); }

// Raises a small ASCII letter at the start or after a blank or one of the separators, and leaves
// other characters alone: "ram o'neil" becomes "Ram O'Neil", and "SBI bank" becomes "SBI Bank".
QString titleCase(const QString &text)
{
    static const QString seps = QStringLiteral(".'(/-");
    static const QRegularExpression blank = js(QStringLiteral("^\\s$"));
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        if (c < QLatin1Char('a') || c > QLatin1Char('z')) continue;
        const bool start = i == 0 || seps.contains(out[i - 1]) || blank.match(QString(out[i - 1])).hasMatch();
        if (start) out[i] = c.toUpper();
    }
    return out;
}

// Yes-or-no fields store the English "Yes" or "No" whatever the language, so the bubble needs the
// translated word. A value other than "Yes" is shown as no.
QString shownOf(const Field &f, const QString &value, const QString &lang)
{
    if (f.type == QLatin1String("yesno") || f.type == QLatin1String("checkbox"))
        return say(lang, value == QLatin1String("Yes") ? QStringLiteral("yes") : QStringLiteral("no"));
    return value;
}

bool wantsHi(const Field &f)
{
    static const QRegularExpression inPattern(QStringLiteral("[ऀ-ॿ]|\\\\u09"));
    return wantsHindi().match(f.hint()).hasMatch() || inPattern.match(f.pattern).hasMatch();
}

// The field's own pattern is tested first, then the shape its type needs. An empty result from
// jsFullMatch() does not refuse the value; only a definite mismatch does.
bool valid(const Field &f, const QString &value)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression mail = js(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!f.pattern.isEmpty()) {
        const std::optional<bool> m = jsFullMatch(f.pattern, value);
        if (m && !*m) return false;
    }
    if (f.type == QLatin1String("number")) return digits.match(value).hasMatch();
    if (f.type == QLatin1String("email")) return mail.match(value).hasMatch();
    if (f.type == QLatin1String("date")) return date.match(value).hasMatch();
    return true;
}

// Never refuses: an answer that its type branch cannot read falls through to the general text
// rules and comes back more or less as typed, for valid() to judge. Only a blank answer gives an
// empty string. The order matters, since the first branch that returns decides.
QString norm(const Field &f, const QString &answer, const Reading &r)
{
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    static const QRegularExpression nonDigit(QStringLiteral("\\D"));
    static const QRegularExpression number(QStringLiteral("\\d+(?:\\.\\d+)?"));
    static const QRegularExpression numberText = js(QStringLiteral("^[\\d\\s,.-]+$"));
    static const QRegularExpression numberSeps = js(QStringLiteral("[\\s,-]"));
    static const QRegularExpression address = js(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[a-z]{2,}$"));
    static const QRegularExpression digitsDash = js(QStringLiteral("^[\\d\\s-]+$"));
    static const QRegularExpression dashBlank = js(QStringLiteral("[\\s-]"));
    static const QRegularExpression plainName(QStringLiteral("^[a-z][a-z .'-]*$"));

    QString S = toDigits(answer);
    S.replace(blanks, QStringLiteral(" "));
    S = S.trimmed();
    if (S.isEmpty()) return S;
    const QString H = f.hint();
    const bool hindi = wantsHindi().match(H).hasMatch();
    const QString &t = f.type;

    if (t == QLatin1String("tel")) {
        QString D = numWords(S);
        D.remove(nonDigit);
        // Between 7 and 13 digits count as a phone number. Twelve digits starting with 91 lose
        // those two, and eleven starting with 0 lose the zero, so both end as ten digits.
        if (D.size() >= 7 && D.size() <= 13) {
            if (D.size() == 12 && D.startsWith(QLatin1String("91"))) return D.mid(2);
            if (D.size() == 11 && D.startsWith(QLatin1Char('0'))) return D.mid(1);
            return D;
        }
    } else if (t == QLatin1String("number")) {
        const QString N = ungrouped(spokenNumbers(S));
        QStringList found;
        for (auto it = number.globalMatch(N); it.hasNext();) found << it.next().captured(0);
        // One number among words is taken alone, so "25 years" gives "25". Several are joined only
        // if nothing but digits and separators surrounds them: "12 34-56" gives "123456", while "2
        // or 3" is left to the rules below.
        if (found.size() == 1) return found.first();
        if (found.size() > 1 && numberText.match(N).hasMatch()) return QString(N).remove(numberSeps);
    } else if (t == QLatin1String("email")) {
        const QString E = hindiMail(S);
        if (address.match(E).hasMatch()) return E;
    } else if (t == QLatin1String("date")) {
        // Reads the date with its number words turned into figures first, and only then the text
        // as it stands. r.today goes along for answers that depend on the current day.
        if (auto d = parseDate(spokenNumbers(S), r.today)) return *d;
        if (auto d = parseDate(S, r.today)) return *d;
    } else if (t == QLatin1String("time")) {
        if (auto d = parseTime(S)) return *d;
    }
    const bool textual = t == QLatin1String("text") || t == QLatin1String("textarea");
    // A field that asks for Hindi skips the code and number readings, which would turn its words
    // into Latin letters or digits.
    if (textual && !hindi) {
        if (codeishRe().match(H).hasMatch()) {
            const auto sp = spelled(S);
            // A spelled result shorter than four characters is not trusted to be a code, and the
            // answer goes on to the number reading.
            if (sp && sp->size() >= 4) return *sp;
        }
        if (numberish().match(H).hasMatch()) {
            const QString N = spokenNumbers(S);
            // The digit test keeps an answer made only of dashes from being reduced to nothing.
            if (digitsDash.match(N).hasMatch() && hasAsciiDigit(N)) return QString(N).remove(dashBlank);
        }
    }
    // Joins a grouped number in any field but a textarea: "1234-5678" becomes "12345678". Three
    // digits or fewer stay as typed, so a house number such as "12-3" keeps its dash.
    if (t != QLatin1String("textarea") && digitsDash.match(S).hasMatch()) {
        int digits = 0;
        for (QChar c : S)
            if (c.isDigit()) ++digits;
        if (digits > 3) return QString(S).remove(dashBlank);
    }
    const bool place = placeish().match(H).hasMatch();
    // Transliterates a Devanagari answer for a field that does not ask for Hindi. A textarea keeps
    // its script when the conversation is in Hindi, unless it asks for a place or a name.
    // Questions and corrections keep theirs as well, as they are not values.
    if (hasDevanagari(S) && !hindi &&
        (t == QLatin1String("text") || (t == QLatin1String("textarea") && (r.lang != QLatin1String("hi") || place))) &&
        !asksQuestion(S) && !asksCorrection(S)) {
        // Must come before translit(), so that number words in an address are read as figures and
        // not spelled out in Latin letters.
        if (addressish().match(H).hasMatch()) S = numWords(S);
        const QString T = translit(S);
        if (place) return titleCase(T);
        // A textarea or more than six words is treated as a sentence, where capitals on each word
        // would be wrong.
        if (t == QLatin1String("textarea") || blankWords(T).size() > 6) return upperFirst(T);
        return titleCase(T);
    }
    // The pattern has no capitals, so an answer in which the person chose some keeps its own
    // casing; "ram kumar" becomes "Ram Kumar".
    if (t == QLatin1String("text") && plainName.match(S).hasMatch() && blankWords(S).size() <= 5) return titleCase(S);
    return S;
}

// A is the answer as given and B the result of norm(). B wins if it is valid; otherwise other
// spellings are tried in order, and the first that passes valid() is taken. A text field without a
// pattern accepts B at once.
std::optional<QString> fitValue(const Field &f, const QString &A, const QString &B)
{
    static const QRegularExpression latin(QStringLiteral("[a-zA-Z]"));
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    static const QRegularExpression nonDigit(QStringLiteral("\\D"));
    // A decimal point or a separator between two numbers: keeping only the digits
    // would store a different number than the one typed ("1.5" is not "15").
    // Grouping commas are no separator ("1,500" is 1500), and spoken groups are
    // read as said ("5 hazaar" is 5000, "saadhe paanch" 5.5 and so refused).
    static const QRegularExpression separated = js(QStringLiteral("\\d\\s*[.,:/]\\s*\\d"));
    // A field that asks for Hindi refuses an answer written only in Latin letters;
    // a Devanagari answer that the normalising transliterated is still Hindi.
    if (wantsHi(f) && latin.match(B).hasMatch() && !hasDevanagari(B) && !hasDevanagari(A)) return std::nullopt;
    if (valid(f, B)) return B;
    auto blankless = [&](QString s) { return s.remove(blanks); };
    const QString spoken = ungrouped(spokenNumbers(A));
    const bool keepDigitsOnly = !separated.match(spoken).hasMatch();
    // The order is the preference: spelled codes, then bare digits, then changes of script and
    // case, and the answer as typed last. They are functions so that a form is computed only when
    // the earlier ones have failed.
    QList<std::function<QString()>> forms{
        [&] { return spelled(A).value_or(QString()); },
        [&] { return spelled(translit(A)).value_or(QString()); },
        [&] { return keepDigitsOnly ? QString(spoken).remove(nonDigit) : QString(); },
        [&] { return titleCase(translit(numWords(A))); },
        [&] { return translit(A).toUpper(); },
        [&] { return A.toUpper(); },
        [&] { return blankless(A).toUpper(); },
        [&] { return blankless(translit(A)).toUpper(); },
        [&] { return A.toLower(); },
        [&] { return B.toUpper(); },
        [&] { return blankless(B); },
        [&] { return A; }, // as typed: a Devanagari answer to a Devanagari pattern
    };
    for (const auto &make : forms) {
        const QString v = make();
        // B is skipped because it has already failed above.
        if (!v.isEmpty() && v != B && valid(f, v)) return v;
    }
    return std::nullopt;
}

// Finds the stored value of the one option meant. The readings run from specific to loose, and
// each must single out one option, or the next is tried. It calls itself with a transliterated
// answer or with number words turned into digits.
std::optional<QString> match(const Field &f, const QString &answer, const Reading &r)
{
    static const QRegularExpression yes(QStringLiteral(
        "^(y|yes|haan|han|ha|ji|ji haan|haan ji|bilkul|हाँ|हां|हा|जी|जी हाँ|जी हां|हाँ जी|हां जी|बिल्कुल)$"));
    static const QRegularExpression no(QStringLiteral("^(n|no|nahi|nahin|na|nahi ji|नहीं|नही|ना|नहीं जी|जी नहीं)$"));
    static const QRegularExpression wordSplit = js(QStringLiteral("[\\s/(),|-]+"));

    const QString S = toDigits(answer).trimmed().toLower();
    const auto opts = optionsOf(f, r.lang);
    const bool yesno = f.type == QLatin1String("yesno") || f.type == QLatin1String("checkbox");
    if (hasDevanagari(S) && !yesno) {
        bool devOption = false;
        // If one of the options is in Devanagari, the answer is compared in its own script.
        // Otherwise its Latin form is tried first, and the original goes on when that finds
        // nothing.
        for (const auto &o : opts) devOption = devOption || hasDevanagari(o.second);
        if (!devOption)
            if (auto R = match(f, translit(S), r)) return R;
    }
    // Must stay ahead of the prefix and substring tests: an empty text is contained in every
    // string and would pick the option of a field that has just one.
    if (S.isEmpty()) return std::nullopt;
    if (yesno) {
        if (yes.match(S).hasMatch()) return QStringLiteral("Yes");
        if (no.match(S).hasMatch()) return QStringLiteral("No");
    } else {
        // First pass: the meanings of the whole answer and of each of its words, looked for as
        // whole words in the options. "पुरुष" gives "male", which fits "Male" but not "Female",
        // where a letter stands before it.
        QStringList found;
        if (auto m = tableMeaning(S)) found << *m;
        for (const QString &w : blankWords(S))
            if (auto m = tableMeaning(w)) found << *m;
        for (const QString &M : found) {
            // Yes and no are left to the pass further down, since such a word beside others rarely
            // names the option.
            if (M == QLatin1String("yes") || M == QLatin1String("no")) continue;
            const QRegularExpression whole(QStringLiteral("(^|[^a-z])") + QRegularExpression::escape(M) + QStringLiteral("([^a-z]|$)"),
                                           QRegularExpression::CaseInsensitiveOption);
            if (auto v = onlyOne(opts, [&](const auto &o) { return whole.match(o.first).hasMatch() || whole.match(o.second).hasMatch(); }))
                return v;
        }
        const QString N = numWords(S);
        // The test N != S keeps the call from repeating on a text that numWords() leaves
        // unchanged.
        if (N != S && hasAsciiDigit(N))
            if (auto R = match(f, N, r)) return R;
        // Second pass: both sides are reduced to a meaning, so an English "male" can reach an
        // option written in Hindi. For several words, the first with a meaning decides.
        std::optional<QString> M = meaningOf(S);
        if (!M)
            for (const QString &w : blankWords(S))
                if ((M = meaningOf(w))) break;
        if (M) {
            auto means = [&](const QString &text) {
                for (const QString &w : text.split(wordSplit, Qt::SkipEmptyParts))
                    if (meaningOf(w.toLower()) == M) return true;
                return false;
            };
            if (auto v = onlyOne(opts, [&](const auto &o) { return means(o.first) || means(o.second); })) return v;
        }
        if (!hasDevanagari(S)) {
            auto fits = [&](const QString &text) {
                const QString t = translit(text).toLower();
                // A Latin answer against Devanagari options: the option is transliterated, and a
                // partial answer needs at least three letters, since one or two would fit too
                // much.
                return t == S || (S.size() >= 3 && t.startsWith(S));
            };
            if (auto v = onlyOne(opts, [&](const auto &o) { return hasDevanagari(o.second) && (fits(o.first) || fits(o.second)); }))
                return v;
        }
    }
    // An exact match goes before the loose ones: with "Male" and "Female" on offer, "male" is
    // contained in both and would otherwise count as ambiguous.
    for (const auto &o : opts)
        if (o.second.toLower() == S || o.first.toLower() == S) return o.second;
    if (auto v = onlyOne(opts, [&](const auto &o) { return o.second.toLower().startsWith(S) || o.first.toLower().startsWith(S); }))
        return v;
    return onlyOne(opts, [&](const auto &o) { return o.second.toLower().contains(S) || o.first.toLower().contains(S); });
}

// Joins the steps above for one field. Choices skip norm(), whose joining and recasing suit free
// text but could move an answer away from its option.
std::optional<Applied> apply(const Field &f, const QString &A, const Reading &r)
{
    static const QRegularExpression commas(QStringLiteral("[,،]+"));
    const QString S = f.isChoice() ? A.trimmed() : norm(f, A, r);
    if (S.isEmpty()) return std::nullopt;
    if (f.type == QLatin1String("checkboxes")) {
        QStringList found;
        for (const QString &part : S.split(commas))
            if (auto v = match(f, part, r)) found << *v;
        if (found.isEmpty()) return std::nullopt;
        const QString joined = found.join(QStringLiteral(", "));
        return Applied{joined, joined};
    }
    if (f.isChoice()) {
        const auto v = match(f, S, r);
        if (!v) return std::nullopt;
        return Applied{*v, shownOf(f, *v, r.lang)};
    }
    // The raw answer goes along because norm() may have changed something the field's pattern
    // needs.
    const auto v = fitValue(f, A, S);
    if (!v) return std::nullopt;
    return Applied{*v, *v};
}

} // namespace quel::assistant
