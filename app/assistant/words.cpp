/*
 * Turns number words in Hindi, Hinglish and English into digits, and Devanagari text into Latin
 * letters. numWords and spokenNumbers both walk the text piece by piece, gathering a number in a
 * running group and a running total until a piece comes that cannot belong to it; spokenNumbers
 * also handles fractions and lets typed digits be multiplied. Both look words up in nums(), a
 * table built once and partly from the output of translitWord, so a change to the transliteration
 * rules also changes which Latin spellings count as numbers. Pieces are joined again with single
 * blanks, so the original spacing is lost.
 */
#include "assistant/words.h"
#include "assistant/rx.h"

#include <QList>
#include <QStringList>
#include <limits>
#include <optional>

namespace quel::assistant {
namespace {

// The shared ceiling of the arithmetic below: a result that would pass it stays at this value.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Numbers read from words never go negative; sums and products stop at the top
// of the range instead of wrapping.
qint64 satAdd(qint64 a, qint64 b) { return a > kMax - b ? kMax : a + b; }
qint64 satMul(qint64 a, qint64 b)
{
    // Zero is handled first, since the test below divides by b.
    if (a == 0 || b == 0) return 0;
    // Compares by division because the product itself could already overflow.
    return a > kMax / b ? kMax : a * b;
}
qint64 satParse(const QString &digits)
{
    // Expects characters 0 to 9 only. Leading zeros vanish ("0042" gives 42), and a string too
    // long for the range ends at kMax.
    qint64 v = 0;
    for (QChar c : digits) v = satAdd(satMul(v, 10), c.unicode() - '0');
    return v;
}

bool allAsciiDigits(const QString &s)
{
    // An empty key, as left by a piece made of marks alone, is not a number.
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// Tells words in Latin letters from Devanagari ones; keyOf() has already lowered the case.
bool allAsciiLower(const QString &s)
{
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('a') || c > QLatin1Char('z')) return false;
    return true;
}

// Words that repeat the digits after them: "double 9" becomes "99".
const QHash<QString, int> &repeatWords()
{
    static const QHash<QString, int> t{{QStringLiteral("डबल"), 2}, {QStringLiteral("ट्रिपल"), 3},
                                       {QStringLiteral("double"), 2}, {QStringLiteral("triple"), 3}};
    return t;
}

// 100 is treated apart from the rest, which close off a group. The others must stay multiples of
// 4, because spokenNumbers multiplies by quarters of them.
const QHash<QString, qint64> &multiplierWords()
{
    static const QHash<QString, qint64> t{
        {QStringLiteral("सौ"), 100},        {QStringLiteral("सो"), 100},        {QStringLiteral("हजार"), 1000},
        {QStringLiteral("हज़ार"), 1000},      {QStringLiteral("लाख"), 100000},     {QStringLiteral("करोड़"), 10000000},
        {QStringLiteral("करोड"), 10000000}, {QStringLiteral("sau"), 100},       {QStringLiteral("hundred"), 100},
        {QStringLiteral("hazaar"), 1000},   {QStringLiteral("hazar"), 1000},    {QStringLiteral("hajar"), 1000},
        {QStringLiteral("thousand"), 1000}, {QStringLiteral("lakh"), 100000},   {QStringLiteral("lac"), 100000},
        {QStringLiteral("lakhs"), 100000},  {QStringLiteral("crore"), 10000000}, {QStringLiteral("karod"), 10000000}};
    return t;
}

const QStringList &hindiNumbers()
{
    // The position of a word is its value, from 0 to 99, so nothing may be added, dropped or moved
    // here; other spellings belong in devanagariVariants().
    static const QStringList t = QStringLiteral(
        "शून्य एक दो तीन चार पाँच छह सात आठ नौ दस ग्यारह बारह तेरह चौदह पंद्रह सोलह सत्रह अठारह उन्नीस "
        "बीस इक्कीस बाईस तेईस चौबीस पच्चीस छब्बीस सत्ताईस अट्ठाईस उनतीस तीस इकतीस बत्तीस तैंतीस चौंतीस "
        "पैंतीस छत्तीस सैंतीस अड़तीस उनतालीस चालीस इकतालीस बयालीस तैंतालीस चवालीस पैंतालीस छियालीस "
        "सैंतालीस अड़तालीस उनचास पचास इक्यावन बावन तिरपन चौवन पचपन छप्पन सत्तावन अट्ठावन उनसठ साठ "
        "इकसठ बासठ तिरसठ चौंसठ पैंसठ छियासठ सड़सठ अड़सठ उनहत्तर सत्तर इकहत्तर बहत्तर तिहत्तर चौहत्तर "
        "पचहत्तर छिहत्तर सतहत्तर अठहत्तर उन्यासी अस्सी इक्यासी बयासी तिरासी चौरासी पचासी छियासी "
        "सत्तासी अट्ठासी नवासी नब्बे इक्यानवे बानवे तिरानवे चौरानवे पचानवे छियानवे सत्तानवे अट्ठानवे "
        "निन्यानवे").split(QLatin1Char(' '));
    return t;
}

// "word value word value ..." into pairs.
QList<QPair<QString, int>> pairs(const QString &list)
{
    // "ek 1 teen 3" gives (ek, 1) and (teen, 3). A last word without a value is dropped.
    QList<QPair<QString, int>> out;
    const QStringList parts = list.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) out.append({parts[i], parts[i + 1].toInt()});
    return out;
}

const QList<QPair<QString, int>> &devanagariVariants()
{
    static const auto t = pairs(QStringLiteral(
        "पांच 5 छः 6 छे 6 छै 6 छेह 6 पन्द्रह 15 अठ्ठारह 18 अट्ठारह 18 उन्निस 19 इक्किस 21 बाइस 22 तेइस 23 "
        "पच्चिस 25 छब्बिस 26 सत्ताइस 27 अट्ठाइस 28 अठाईस 28 अठ्ठाईस 28 उन्तीस 29 इकत्तीस 31 इकत्तिस 31 "
        "बत्तिस 32 तैतीस 33 चौतीस 34 पैतीस 35 छत्तिस 36 सैतीस 37 अड़तिस 38 उन्तालीस 39 इकतालिस 41 "
        "बयालिस 42 तैतालीस 43 चौवालीस 44 चौंवालीस 44 पैतालीस 45 छियालिस 46 सैतालीस 47 अड़तालिस 48 "
        "उन्चास 49 इक्कावन 51 इक्यावन 51 तिरेपन 53 चव्वन 54 अठावन 58 उन्सठ 59 तिरेसठ 63 चौसठ 64 "
        "पैसठ 65 सरसठ 67 अरसठ 68 बहतर 72 तिहतर 73 चौहतर 74 पचहतर 75 छिहतर 76 सतहतर 77 अठहतर 78 "
        "उन्नासी 79 उनासी 79 अठासी 88 नव्वासी 89 नव्वे 90 नब्बे 90 इक्यानबे 91 बानबे 92 तिरानबे 93 "
        "चौरानबे 94 पचानबे 95 छियानबे 96 सत्तानबे 97 अट्ठानबे 98 अठानवे 98 निन्यानबे 99 निनानवे 99 "
        "जीरो 0 ज़ीरो 0"));
    return t;
}

// Latin spellings that are entered after the generated ones in makeNums() and so win over them.
const QList<QPair<QString, int>> &romanWords()
{
    static const auto t = pairs(QStringLiteral(
        "shunya 0 shoonya 0 ek 1 teen 3 tin 3 char 4 chaar 4 paanch 5 panch 5 chhe 6 che 6 chah 6 chhah 6 "
        "chheh 6 saat 7 sat 7 aath 8 ath 8 nau 9 nao 9 das 10 dus 10 gyara 11 gyaarah 11 bara 12 baara 12 "
        "tera 13 chauda 14 pandra 15 pandrah 15 sola 16 satra 17 athara 18 atharah 18 unnis 19 unees 19 "
        "bees 20 bis 20 pachchis 25 pachis 25 tees 30 chalis 40 pachas 50 saath 60 sattar 70 assi 80 "
        "nabbe 90 navve 90"));
    return t;
}

// English number words, in Latin letters and as written in Devanagari.
const QList<QPair<QString, int>> &englishWords()
{
    static const auto t = pairs(QStringLiteral(
        "zero 0 oh 0 one 1 two 2 three 3 four 4 five 5 six 6 seven 7 eight 8 nine 9 ten 10 eleven 11 "
        "twelve 12 thirteen 13 fourteen 14 fifteen 15 sixteen 16 seventeen 17 eighteen 18 nineteen 19 "
        "twenty 20 thirty 30 forty 40 fourty 40 fifty 50 sixty 60 seventy 70 eighty 80 ninety 90 "
        "वन 1 टू 2 थ्री 3 फोर 4 फ़ोर 4 फाइव 5 फ़ाइव 5 सिक्स 6 सेवन 7 एट 8 नाइन 9 टेन 10"));
    return t;
}

// Filled in order of trust: the Devanagari lists, then generated Latin spellings where the key is
// still free, then the two hand-written lists, which overwrite.
QHash<QString, int> makeNums()
{
    QHash<QString, int> t;
    const QStringList &hi = hindiNumbers();
    for (int i = 0; i < hi.size(); ++i) t.insert(hi[i], i);
    for (const auto &p : devanagariVariants()) t.insert(p.first, p.second);
    static const QRegularExpression finalH(QStringLiteral("h$"));
    for (int i = 0; i < hi.size(); ++i) {
        // Each Hindi number is also entered as it transliterates, with doubled vowels shortened
        // and with a final h dropped: बारह gives "barah" and "bara", both 12.
        const QString r = translitWord(hi[i]);
        QString aa = r;
        aa.replace(QLatin1String("aa"), QLatin1String("a"));
        QString ee = r;
        ee.replace(QLatin1String("ee"), QLatin1String("i"));
        QString h = r;
        h.remove(finalH);
        QString all = aa;
        all.replace(QLatin1String("ee"), QLatin1String("i"));
        all.remove(finalH);
        // Forms of one letter are skipped, and when two numbers share a form the smaller one, met
        // first, keeps it.
        for (const QString &f : {r, aa, ee, h, all})
            if (f.size() >= 2 && !t.contains(f)) t.insert(f, i);
    }
    for (const auto &p : romanWords()) t.insert(p.first, p.second);
    for (const auto &p : englishWords()) t.insert(p.first, p.second);
    t.insert(QStringLiteral("do"), 2);
    return t;
}

// The tens that a unit may follow, as in "twenty five". Ten is not among them.
bool isTens(qint64 n) { return n >= 20 && n <= 90 && n % 10 == 0; }

} // namespace

const QHash<QString, int> &nums()
{
    // Built at the first call. makeNums() uses translitWord(), which must not call nums() in turn,
    // or this initialisation would enter itself.
    static const QHash<QString, int> t = makeNums();
    return t;
}

bool hasDevanagari(const QString &text)
{
    // The whole Unicode block counts, so a Devanagari digit or full stop alone is enough.
    for (QChar c : text)
        if (c.unicode() >= 0x0900 && c.unicode() <= 0x097F) return true;
    return false;
}

QString toDigits(const QString &text)
{
    QString out = text;
    // Replaces character by character, so the length stays the same: "१२" becomes "12".
    for (QChar &c : out)
        if (c.unicode() >= 0x0966 && c.unicode() <= 0x096F) c = QChar(u'0' + (c.unicode() - 0x0966));
    return out;
}

QString keyOf(const QString &word)
{
    static const QRegularExpression marks(QStringLiteral("[.,!?।]+$"));
    static const QRegularExpression brackets(QStringLiteral("^\\(+|\\)+$"));
    QString k = word.toLower();
    // Marks go before brackets, so "(Paanch)." is looked up as "paanch".
    k.remove(marks);
    k.remove(brackets);
    return k;
}

QString numWords(const QString &text)
{
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    static const QRegularExpression marks(QStringLiteral("[.,!?।]+$"));
    const QHash<QString, int> &table = nums();
    // Digits are made ASCII before splitting, because the digit test further down knows only 0 to
    // 9.
    const QStringList pieces = toDigits(text).split(blanks, Qt::SkipEmptyParts);

    QStringList out;
    bool inNum = false;
    // S is the group being built, up to its hundreds; T is the total of the groups closed by a
    // thousand or more. "do lakh teen sau paanch" puts 200000 in T, then S goes 3, 300, 305, which
    // gives 200305.
    qint64 S = 0, T = 0;
    // What the last piece was decides what may join: after mult a further number adds on, after
    // tens only a unit below 10, after small a new number begins.
    enum class Mode { none, small, tens, mult } mode = Mode::none;
    // How often the next digits or number word are to be written; 0 when no repeat word is
    // waiting.
    int R = 0;
    // A multiplier with no number before it counts once, so "hazaar" alone is 1000.
    auto orOne = [](qint64 s) { return s ? s : 1; };

    for (const QString &P : pieces) {
        // The value before this piece is taken in; flush() writes this one even if S and T have
        // changed since.
        const qint64 V = satAdd(S, T);
        const QString K = keyOf(P);
        const auto qm = marks.match(P);
        const QString Q = qm.hasMatch() ? qm.captured(0) : QString();
        // Writes the open number but leaves it open: callers must reset or overwrite the state
        // afterwards.
        auto flush = [&] {
            if (inNum) out.append(QString::number(V));
        };
        auto reset = [&] {
            inNum = false;
            S = T = 0;
            mode = Mode::none;
        };
        if (auto rit = repeatWords().constFind(K); rit != repeatWords().constEnd()) {
            flush();
            R = *rit;
            reset();
            continue;
        }
        if (allAsciiDigits(K) && R >= 1) {
            // Repeats the text and not the value, so leading zeros stay: "double 05" gives "0505".
            out.append(K.repeated(R));
            R = 0;
            continue;
        }
        const auto nit = table.constFind(K);
        const bool hasN = nit != table.constEnd();
        const qint64 N = hasN ? *nit : 0;
        const auto xit = multiplierWords().constFind(K);
        const bool hasX = xit != multiplierWords().constEnd();
        const qint64 X = hasX ? *xit : 0;

        // A mark after a number word ends the number at once and is put back behind it: "twenty
        // five," becomes "25,".
        if (!Q.isEmpty() && (hasN || hasX)) {
            qint64 W;
            // The same joining rule as for unmarked words below.
            if (hasN && inNum && (mode == Mode::mult || (mode == Mode::tens && N < 10))) {
                W = satAdd(N, satAdd(S, T));
            } else if (!hasN) {
                if (!inNum) S = 1;
                // A hundred multiplies the group beside T, while a larger multiplier adds its
                // product to T.
                W = X == 100 ? satAdd(satMul(orOne(S), 100), T) : satAdd(T, satMul(X, orOne(S)));
            } else {
                flush();
                W = N;
            }
            out.append(QString::number(W) + Q);
            R = 0;
            reset();
            continue;
        }
        if (!hasN && !hasX) {
            // Typed digits join only after a multiplier, as in "hazaar 50" for 1050. Elsewhere
            // they are copied as written, which keeps leading zeros.
            if (allAsciiDigits(K) && inNum && mode == Mode::mult) {
                S = satAdd(S, satParse(K));
                mode = Mode::small;
            } else {
                flush();
                out.append(P);
                R = 0;
                reset();
            }
            continue;
        }
        if (!hasN) { // a multiplier
            if (!inNum) S = 1;
            inNum = true;
            if (X == 100) {
                // Hundreds stay in S, because a larger multiplier may still follow: in "do sau
                // hazaar" the 200 is multiplied again.
                S = satMul(orOne(S), 100);
            } else {
                T = satAdd(T, satMul(X, orOne(S)));
                // The group has gone into T; the next words start a new one.
                S = 0;
            }
            mode = Mode::mult;
            continue;
        }
        if (R == 0) {
            if (inNum && (mode == Mode::mult || (mode == Mode::tens && N < 10))) {
                S = satAdd(S, N);
                mode = Mode::small;
            } else {
                flush();
                // Only Latin-letter tens wait for a unit. Hindi has a word of its own for each
                // number up to 99, so "बीस पाँच" stays two numbers, 20 and 5.
                mode = isTens(N) && allAsciiLower(K) ? Mode::tens : Mode::small;
                S = N;
                // The old total belongs to the number just written and must not leak into this
                // one.
                T = 0;
                inNum = true;
            }
            continue;
        }
        flush();
        // Repeats the decimal text: "double nau" is "99", and "double das" is "1010".
        out.append(QString::number(N).repeated(R));
        R = 0;
        reset();
    }
    // The text may end inside a number, which nothing has written yet.
    if (inNum) out.append(QString::number(satAdd(S, T)));
    return out.join(QLatin1Char(' '));
}

namespace {

// Words that put a fraction on the number after them, in quarters: "dedh" and
// "dhai" are numbers of their own, "sava", "saadhe" and "paune" add to the next.
struct Fraction {
    int base4 = 0; // the whole number in quarters, or 0
    int add4 = 0;  // quarters added to the next number
};

// Counting in quarters keeps the arithmetic whole: "dedh" is 6 quarters, or 1.5, and "paune do" is
// 2 × 4 - 1 = 7 quarters, or 1.75.
const QHash<QString, Fraction> &fractionWords()
{
    static const QHash<QString, Fraction> t{
        {QStringLiteral("dedh"), {6, 0}},    {QStringLiteral("deedh"), {6, 0}},  {QStringLiteral("डेढ़"), {6, 0}},
        {QStringLiteral("डेढ"), {6, 0}},     {QStringLiteral("dhai"), {10, 0}},  {QStringLiteral("dhaai"), {10, 0}},
        {QStringLiteral("ढाई"), {10, 0}},    {QStringLiteral("sava"), {0, 1}},   {QStringLiteral("sawa"), {0, 1}},
        {QStringLiteral("सवा"), {0, 1}},     {QStringLiteral("saadhe"), {0, 2}}, {QStringLiteral("sadhe"), {0, 2}},
        {QStringLiteral("saade"), {0, 2}},   {QStringLiteral("sade"), {0, 2}},   {QStringLiteral("साढ़े"), {0, 2}},
        {QStringLiteral("साढे"), {0, 2}},    {QStringLiteral("paune"), {0, -1}}, {QStringLiteral("pone"), {0, -1}},
        {QStringLiteral("पौने"), {0, -1}}};
    return t;
}

// A count of quarters as a decimal: 6 -> "1.5", 9 -> "2.25".
QString quarters(qint64 q4)
{
    // Indexed by the remainder, so the count must not be negative; settleFraction() tests for that
    // before calling.
    static const char *const tail[] = {"", ".25", ".5", ".75"};
    return QString::number(q4 / 4) + QLatin1String(tail[q4 % 4]);
}

} // namespace

// Works like numWords, with two additions: digits can be multiplied, and a fraction is held back
// until it is clear whether a multiplier follows. "saadhe teen hazaar" is 3 × 4 + 2 = 14 quarters,
// times 250, which gives 3500.
QString spokenNumbers(const QString &text)
{
    static const QRegularExpression blanks = js(QStringLiteral("\\s+"));
    static const QRegularExpression marks(QStringLiteral("[.,!?।]+$"));
    const QHash<QString, int> &table = nums();
    const QStringList pieces = toDigits(text).split(blanks, Qt::SkipEmptyParts);

    QStringList out;
    bool inNum = false;
    qint64 S = 0, T = 0;
    // digits: a number typed in digits, kept as typed unless a multiplier follows.
    enum class Mode { none, small, tens, mult, digits } mode = Mode::none;
    QString typed;
    int R = 0;
    // While a fraction is pending no ordinary number is open: the number before it is written out
    // first, and each path that opens one settles or uses up the fraction.
    std::optional<Fraction> frac;
    std::optional<qint64> fracOf; // the number after "sava", "saadhe" or "paune"
    QStringList fracWords;        // the fraction's pieces as written
    auto orOne = [](qint64 s) { return s ? s : 1; };

    // Reads S, T and the mode at the time of the call, so it must run before they change.
    auto flush = [&] {
        if (inNum) out.append(mode == Mode::digits ? typed : QString::number(satAdd(S, T)));
    };
    auto reset = [&] {
        inNum = false;
        S = T = 0;
        mode = Mode::none;
    };
    // A fraction with no multiplier after it: its decimal, or its words when no
    // number goes with it.
    auto settleFraction = [&] {
        if (!frac) return;
        // "sava do" gives 9 quarters, written "2.25". A lone "paune", or one before zero, has no
        // positive value and goes out as its words.
        if (frac->base4) out.append(quarters(frac->base4));
        else if (fracOf && satMul(*fracOf, 4) + frac->add4 > 0) out.append(quarters(satMul(*fracOf, 4) + frac->add4));
        else out.append(fracWords);
        frac.reset();
        fracOf.reset();
        fracWords.clear();
    };
    auto multiply = [&](qint64 X, qint64 s4) { // s4: the number before X, in quarters
        inNum = true;
        if (X == 100) {
            // A quarter of a hundred is 25: "dhai sau" is 10 × 25 = 250.
            S = satMul(s4, 25);
        } else { // the larger multipliers are multiples of 4: quarters stay whole
            T = satAdd(T, satMul(s4, X / 4));
            S = 0;
        }
        mode = Mode::mult;
    };

    for (const QString &P : pieces) {
        const QString K = keyOf(P);
        const auto qm = marks.match(P);
        const QString Q = qm.hasMatch() ? qm.captured(0) : QString();
        auto close = [&] { // a closing mark ends the number, and stays after it
            if (Q.isEmpty() || !inNum) return;
            out.append((mode == Mode::digits ? typed : QString::number(satAdd(S, T))) + Q);
            reset();
        };

        if (auto rit = repeatWords().constFind(K); rit != repeatWords().constEnd()) {
            // The waiting fraction goes out first, so the order of the text is kept.
            settleFraction();
            flush();
            R = *rit;
            reset();
            continue;
        }
        const bool digits = allAsciiDigits(K);
        if (digits && R >= 1) {
            settleFraction();
            out.append(K.repeated(R));
            R = 0;
            continue;
        }
        const auto nit = table.constFind(K);
        const bool hasN = nit != table.constEnd();
        // Digits have a value from here on, so that a multiplier can use them; their text is kept
        // apart in typed.
        const qint64 N = hasN ? *nit : (digits ? satParse(K) : 0);
        const auto xit = multiplierWords().constFind(K);
        const bool hasX = xit != multiplierWords().constEnd();
        const qint64 X = hasX ? *xit : 0;

        if (frac) {
            if (hasX) {
                // With no number between fraction and multiplier, 1 is taken: "sava lakh" is 5
                // quarters, or 125000, and "paune lakh" is 3, or 75000.
                const qint64 s4 = frac->base4 ? frac->base4 : satMul(fracOf.value_or(1), 4) + frac->add4;
                frac.reset();
                fracOf.reset();
                fracWords.clear();
                if (s4 > 0) {
                    multiply(X, s4);
                    close();
                    continue;
                }
            } else if (frac->add4 && !fracOf && (hasN || digits) && Q.isEmpty()) {
                // Held back, since "sava do" may still become "sava do lakh", 9 × 25000 = 225000.
                fracOf = N;
                fracWords << P;
                continue;
            }
            settleFraction();
        }
        if (const auto fit = fractionWords().constFind(K); fit != fractionWords().constEnd() && R == 0) {
            // A fraction word does not join the number before it: "lakh dedh hazaar" becomes
            // "100000 1500".
            flush();
            reset();
            frac = *fit;
            fracWords = {P};
            if (!Q.isEmpty()) settleFraction();
            continue;
        }
        if (!hasN && !hasX && !digits) {
            flush();
            out.append(P);
            R = 0;
            reset();
            continue;
        }
        if (hasX) { // digits before it multiply too: "5 hazaar"
            // multiply() expects quarters, hence the 4: "5 hazaar" passes 20 and gets 20 × 250 =
            // 5000. After a closed group S is 0, and the multiplier counts once.
            multiply(X, satMul(inNum ? orOne(S) : 1, 4));
            close();
            continue;
        }
        if (R >= 1) { // a number word repeated
            flush();
            out.append(QString::number(N).repeated(R));
            R = 0;
            reset();
            continue;
        }
        if (inNum && mode == Mode::mult) {
            S = satAdd(S, N);
            // Units may follow a tens word here too: "two hundred thirty four".
            mode = isTens(N) && !digits ? Mode::tens : Mode::small;
        } else if (inNum && mode == Mode::tens && N < 10 && !digits) {
            // Joins number words only, so "twenty five" is 25 but "twenty 5" stays "20 5".
            S = satAdd(S, N);
            mode = Mode::small;
        } else {
            flush();
            reset();
            inNum = true;
            S = N;
            if (digits) {
                mode = Mode::digits;
                typed = K;
            } else {
                // Unlike in numWords, Devanagari tens wait for a unit as well, so "बीस पाँच"
                // becomes 25.
                mode = isTens(N) ? Mode::tens : Mode::small;
            }
        }
        close();
    }
    // At most one of these two has something to write.
    settleFraction();
    flush();
    return out.join(QLatin1Char(' '));
}

// ---- transliteration

namespace {

// The sounds without the "a" that a bare consonant carries; translitWord adds it. Several letters
// share a spelling, such as ट and त, so the result cannot be turned back.
const QHash<QChar, QString> &consonants()
{
    static const QHash<QChar, QString> t = [] {
        QHash<QChar, QString> m;
        const QString list = QStringLiteral(
            "क k ख kh ग g घ gh ङ n च ch छ chh ज j झ jh ञ n ट t ठ th ड d ढ dh ण n त t थ th द d ध dh न n "
            "प p फ ph ब b भ bh म m य y र r ल l व v श sh ष sh स s ह h ळ l");
        const QStringList p = list.split(QLatin1Char(' '));
        for (qsizetype i = 0; i + 1 < p.size(); i += 2) m.insert(p[i][0], p[i + 1]);
        return m;
    }();
    return t;
}

const QHash<QChar, QString> &vowelSigns()
{
    static const QHash<QChar, QString> t{{QChar(0x093E), QStringLiteral("a")},  {QChar(0x093F), QStringLiteral("i")},
                                         {QChar(0x0940), QStringLiteral("ee")}, {QChar(0x0941), QStringLiteral("u")},
                                         {QChar(0x0942), QStringLiteral("oo")}, {QChar(0x0943), QStringLiteral("ri")},
                                         {QChar(0x0947), QStringLiteral("e")},  {QChar(0x0948), QStringLiteral("ai")},
                                         {QChar(0x094B), QStringLiteral("o")},  {QChar(0x094C), QStringLiteral("au")},
                                         {QChar(0x0949), QStringLiteral("o")},  {QChar(0x0945), QStringLiteral("e")}};
    return t;
}

// For a base letter followed by a separate nukta. nuktaLetters() holds the same letters as single
// code points, and the two tables must agree so that both encodings of a word give one spelling.
const QHash<QChar, QString> &nuktaOf()
{
    static const QHash<QChar, QString> t{{QChar(0x0915), QStringLiteral("q")},  {QChar(0x0916), QStringLiteral("kh")},
                                         {QChar(0x0917), QStringLiteral("g")},  {QChar(0x091C), QStringLiteral("z")},
                                         {QChar(0x0921), QStringLiteral("r")},  {QChar(0x0922), QStringLiteral("rh")},
                                         {QChar(0x092B), QStringLiteral("f")},  {QChar(0x092F), QStringLiteral("y")}};
    return t;
}

const QHash<QChar, QString> &nuktaLetters()
{
    static const QHash<QChar, QString> t{{QChar(0x0958), QStringLiteral("q")},  {QChar(0x0959), QStringLiteral("kh")},
                                         {QChar(0x095A), QStringLiteral("g")},  {QChar(0x095B), QStringLiteral("z")},
                                         {QChar(0x095C), QStringLiteral("r")},  {QChar(0x095D), QStringLiteral("rh")},
                                         {QChar(0x095E), QStringLiteral("f")},  {QChar(0x095F), QStringLiteral("y")}};
    return t;
}

const QHash<QChar, QString> &independentVowels()
{
    static const QHash<QChar, QString> t{
        {QChar(0x0905), QStringLiteral("a")},  {QChar(0x0906), QStringLiteral("aa")}, {QChar(0x0907), QStringLiteral("i")},
        {QChar(0x0908), QStringLiteral("ee")}, {QChar(0x0909), QStringLiteral("u")},  {QChar(0x090A), QStringLiteral("oo")},
        {QChar(0x090B), QStringLiteral("ri")}, {QChar(0x090F), QStringLiteral("e")},  {QChar(0x0910), QStringLiteral("ai")},
        {QChar(0x0913), QStringLiteral("o")},  {QChar(0x0914), QStringLiteral("au")}, {QChar(0x0911), QStringLiteral("o")},
        {QChar(0x090D), QStringLiteral("e")}};
    return t;
}

const QHash<QString, QString> &wholeWords()
{
    // Words looked up whole, past the letter rules. The match is exact, so each Devanagari
    // spelling needs its own entry, as ऑफिस and ऑफ़िस show.
    static const QHash<QString, QString> t = [] {
        QHash<QString, QString> m;
        const QStringList p = QStringLiteral(
            "रोड road कॉलोनी colony कालोनी colony नंबर number नम्बर number वार्ड ward स्ट्रीट street "
            "मार्केट market स्कूल school हॉस्पिटल hospital सेक्टर sector फ्लैट flat हाउस house बिल्डिंग building "
            "अपार्टमेंट apartment प्लॉट plot सर्किल circle सर्कल circle पोस्ट post ऑफिस office ऑफ़िस office "
            "स्टेशन station टावर tower फ्लोर floor ब्लॉक block लेन lane मेन main न्यू new ओल्ड old नियर near "
            "बस bus स्टैंड stand पार्क park मॉल mall होटल hotel मंदिर mandir हाईवे highway गेट gate "
            "चौराहा chauraha मोहल्ला mohalla बाजार bazar बाज़ार bazar").split(QLatin1Char(' '));
        for (qsizetype i = 0; i + 1 < p.size(); i += 2) m.insert(p[i], p[i + 1]);
        return m;
    }();
    return t;
}

// One step of a word: a consonant and the vowel after it, either of which may be empty.
struct Unit {
    QString cons;
    QString vow;
    // v is a vowel standing alone, h a consonant with no vowel, m one with a written vowel, a one
    // with the unwritten "a", d one whose "a" was dropped, x a character copied over.
    char kind; // v h m a d x
};

constexpr char16_t kVirama = 0x094D;
constexpr char16_t kNukta = 0x093C;

} // namespace

// Works in three passes: it reads the letters into units, drops each "a" that is not spoken, then
// shortens long vowels near the end. It expects one word, since the last two passes depend on
// where the word ends.
QString translitWord(const QString &word)
{
    if (auto it = wholeWords().constFind(word); it != wholeWords().constEnd()) return *it;
    QList<Unit> u;
    const qsizetype n = word.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar C = word[i];
        const QChar next = i + 1 < n ? word[i + 1] : QChar();
        if (auto v = independentVowels().constFind(C); v != independentVowels().constEnd()) {
            u.append({QString(), *v, 'v'});
            continue;
        }
        const bool isCons = consonants().contains(C);
        if (!isCons && !nuktaLetters().contains(C)) {
            const char16_t c = C.unicode();
            if (c == 0x0902 || c == 0x0901) {
                QString nasal = QStringLiteral("n");
                // The nasal sign takes its sound from the next letter: "m" before a lip consonant,
                // as in लंबा "lamba", and "ng" before a final ह, as in सिंह "singh".
                if (QStringView(u"पफबभम").contains(next) && !next.isNull()) nasal = QStringLiteral("m");
                else if (next == QChar(0x0939) && i + 2 == n) nasal = QStringLiteral("ng");
                if (u.isEmpty()) {
                    u.append({QString(), nasal, 'v'});
                } else {
                    u.last().vow += nasal;
                    // Counts as a written vowel from now on, so the later passes do not drop it
                    // together with its nasal.
                    if (u.last().kind == 'a') u.last().kind = 'm';
                }
            } else if (c == 0x0903) {
                if (!u.isEmpty()) u.last().vow += QLatin1Char('h');
            } else if (c >= 0x0966 && c <= 0x096F) {
                u.append({QString(QChar(u'0' + (c - 0x0966))), QString(), 'x'});
            } else if (c < 0x0900 || c > 0x097F) {
                // Characters from other scripts are copied; signs of the Devanagari block that
                // none of the tests above knows leave no trace.
                u.append({QString(C), QString(), 'x'});
            }
            continue;
        }
        QString L = isCons ? consonants().value(C) : nuktaLetters().value(C);
        if (isCons && next.unicode() == kNukta) {
            // A letter missing from the table keeps its plain sound, but its nukta is skipped all
            // the same.
            if (auto k = nuktaOf().constFind(C); k != nuktaOf().constEnd()) L = *k;
            ++i;
        }
        // The cluster ज्ञ is spoken "gy", so ज्ञान gives "gyan". The jump lands on its last
        // letter, and the vowel is then read from the one after.
        if (C == QChar(0x091C) && i + 2 < n && word[i + 1].unicode() == kVirama && word[i + 2] == QChar(0x091E)) {
            L = QStringLiteral("gy");
            i += 2;
        }
        // After a bare consonant व is written "w", as in स्वामी "swami".
        if (L == QLatin1String("v") && !u.isEmpty() && u.last().kind == 'h') L = QStringLiteral("w");
        // Looked up again because the steps above may have moved i.
        const QChar after = i + 1 < n ? word[i + 1] : QChar();
        if (after.unicode() == kVirama) {
            u.append({L, QString(), 'h'});
            ++i;
        } else if (auto s = vowelSigns().constFind(after); !after.isNull() && s != vowelSigns().constEnd()) {
            u.append({L, *s, 'm'});
            ++i;
        } else {
            u.append({L, QStringLiteral("a"), 'a'});
        }
    }
    const qsizetype m = u.size();
    if (m >= 2 && u[m - 1].kind == 'a') {
        const Unit &b = u[m - 2];
        // The final "a" is silent, as in कमल "kamal", but stays after a bare consonant other than
        // r: मित्र gives "mitra", धर्म gives "dharm". A word of one letter keeps it too.
        if (!(b.kind == 'h' && b.cons != QLatin1String("r"))) {
            u[m - 1].vow.clear();
            u[m - 1].kind = 'd';
        }
    }
    for (qsizetype i = 1; i + 1 < m; ++i) {
        if (u[i].kind != 'a') continue;
        const char b = u[i - 1].kind;
        const char a = u[i + 1].kind;
        const bool afterOk = a == 'm' || a == 'v' || (a == 'a' && i + 1 != m - 1);
        // Drops an inner "a" between two spoken vowels: करना gives "karna". Going left to right, a
        // dropped one no longer counts as a vowel for its neighbour, so बरतन gives "bartan" and
        // does not lose both.
        if ((b == 'v' || b == 'm' || b == 'a') && afterOk) {
            u[i].vow.clear();
            u[i].kind = 'd';
        }
    }
    QString out;
    for (const Unit &x : u) out += x.cons + x.vow;
    static const QRegularExpression eeEnd(QStringLiteral("ee$"));
    static const QRegularExpression ooEnd(QStringLiteral("oo$"));
    static const QRegularExpression eeNear(QStringLiteral("ee([^aeiou]{1,2})$"));
    // Long vowels are shortened at the end, as in पानी "pani", and "ee" also before one or two
    // closing consonants, as in तीस "tis". makeNums() relies on these spellings.
    out.replace(eeEnd, QStringLiteral("i"));
    out.replace(ooEnd, QStringLiteral("u"));
    out.replace(eeNear, QStringLiteral("i\\1"));
    return out;
}

QString translit(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto inRun = [](QChar c) {
        const char16_t x = c.unicode();
        // The two Devanagari full stops are left out of a run, so they end a word and become a dot
        // below.
        return (x >= 0x0900 && x <= 0x0963) || (x >= 0x0966 && x <= 0x097F);
    };
    while (i < n) {
        if (inRun(text[i])) {
            qsizetype j = i;
            while (j < n && inRun(text[j])) ++j;
            // Each run is handed over whole, because the rules for a final "a" need the real end
            // of the word.
            out += translitWord(text.mid(i, j - i));
            i = j;
        } else {
            const char16_t x = text[i].unicode();
            out += (x == 0x0964 || x == 0x0965) ? QChar(u'.') : text[i];
            ++i;
        }
    }
    return out;
}

} // namespace quel::assistant
