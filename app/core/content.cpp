#include "core/content.h"

#include <QRegularExpression>

namespace quel {

const char16_t *const kSexualPattern =
    uR"(\b(sexy|sexual|porn|porno|pornography|xxx|nude|nudes|naked|boobs|breasts|dick|cock|penis|pussy|vagina|asshole|blowjob|handjob|fuck|fucking|fucker|bitch|slut|whore|randi|chudai|lund|lauda|gaand|gand|boob|sex\s*(?:video|videos|chat|call|clip|clips|photo|photos|pic|pics|story|stories|chah?i?ye|kar\w*|kr\w*)|bhabhi\s*sex|desi\s*sex|mms\s*leak|onlyfans|xvideos|xnxx|pornhub|xhamster|redtube|youporn|brazer|brazzers|horny|masturbat|orgasm|erotic|escort|call\s*girl|prostitut)\b)";

const char16_t *const kSexualSitePattern =
    uR"((?:pornhub|xvideos|xnxx|xhamster|redtube|onlyfans|chaturbate|stripchat|brazzers|ullu|altbalaji)\.)";

namespace {

// JavaScript's \w and \b know ASCII only.
const QString kWord = QStringLiteral("[A-Za-z0-9_]");
// JavaScript's \s: white space and line terminators, including the Unicode spaces that
// PCRE2 leaves out without Unicode properties.
const QString kSpace = QStringLiteral(
    "[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");

const QRegularExpression &compiled(const char16_t *js) {
    // Both patterns are made once, on first use.
    static const QRegularExpression sexual(jsPatternToPcre(QStringView(kSexualPattern)));
    static const QRegularExpression site(jsPatternToPcre(QStringView(kSexualSitePattern)));
    return js == kSexualPattern ? sexual : site;
}

// A lone surrogate makes PCRE2 refuse the whole subject; JavaScript just sees a
// character that is neither a word character nor a space, as U+FFFD is.
QString withoutLoneSurrogates(const QString &text) {
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out[i];
        if (c.isHighSurrogate() && i + 1 < n && out[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

} // namespace

QString jsPatternToPcre(QStringView js) {
    QString out;
    for (qsizetype i = 0; i < js.size(); ++i) {
        const QChar c = js[i];
        if (c == u'\\' && i + 1 < js.size()) {
            const QChar e = js[++i];
            switch (e.unicode()) {
            case u'b':
                out += QStringLiteral("(?:(?<=%1)(?!%1)|(?<!%1)(?=%1))").arg(kWord);
                break;
            case u'w':
                out += kWord;
                break;
            case u's':
                out += kSpace;
                break;
            default:
                out += c;
                out += e;
            }
        } else if (c == u'.') {
            // JavaScript's dot stops at every line terminator, PCRE2's only at \n.
            out += QStringLiteral("[^\\n\\r\\x{2028}\\x{2029}]");
        } else if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            // Case-insensitive without the u flag folds ASCII letters only: no Kelvin
            // sign for k, no long s for s.
            out += u'[';
            out += c.toLower();
            out += c.toUpper();
            out += u']';
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<QString> contentProblem(const QString &text) {
    const QString subject = withoutLoneSurrogates(text);
    if (compiled(kSexualPattern).match(subject).hasMatch()
        || compiled(kSexualSitePattern).match(subject).hasMatch())
        return QStringLiteral("Sexual or adult content is strictly not allowed.");
    return std::nullopt;
}

} // namespace quel
