#pragma once
// The assistant's own patterns are written in the JavaScript dialect. PCRE2 reads
// most of them the same; `\s` is the exception (JavaScript counts the Unicode
// blanks), so `js()` spells it out before compiling.
#include <QRegularExpression>
#include <QString>

namespace quel::assistant {

// The blanks of JavaScript's \s, as the inside of a character class.
inline const QString &jsBlanks()
{
    static const QString s = QStringLiteral(
        "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");
    return s;
}

// Compiles a JavaScript-style pattern, `\s` and `\S` made explicit.
inline QRegularExpression js(const QString &pattern, bool anyCase = false)
{
    QString out;
    out.reserve(pattern.size() + 32);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\\') && i + 1 < pattern.size()) {
            const QChar n = pattern[i + 1];
            if (n == QLatin1Char('s')) {
                out += inClass ? jsBlanks() : QLatin1Char('[') + jsBlanks() + QLatin1Char(']');
            } else if (n == QLatin1Char('S') && !inClass) {
                out += QStringLiteral("[^") + jsBlanks() + QLatin1Char(']');
            } else {
                out += c;
                out += n;
            }
            ++i;
            continue;
        }
        if (c == QLatin1Char('[') && !inClass) inClass = true;
        else if (c == QLatin1Char(']') && inClass) inClass = false;
        out += c;
    }
    QRegularExpression::PatternOptions o = QRegularExpression::NoPatternOption;
    if (anyCase) o |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(out, o);
}

} // namespace quel::assistant
