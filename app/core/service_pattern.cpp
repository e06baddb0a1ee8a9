#include "core/service_pattern.h"

#include <vector>

namespace quel {

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Whether a quantifier starts at `i`: *, +, ?, or {n}, {n,}, {n,m}. A "{" that
// starts none of these is a literal in JavaScript and in PCRE2 alike.
bool quantifierAt(QStringView p, qsizetype i) {
    if (i >= p.size()) return false;
    const QChar c = p[i];
    if (c == QLatin1Char('*') || c == QLatin1Char('+') || c == QLatin1Char('?')) return true;
    if (c != QLatin1Char('{')) return false;
    qsizetype j = i + 1;
    const qsizetype firstDigit = j;
    while (j < p.size() && isDigit(p[j])) ++j;
    if (j == firstDigit) return false;
    if (j < p.size() && p[j] == QLatin1Char(',')) {
        ++j;
        while (j < p.size() && isDigit(p[j])) ++j;
    }
    return j < p.size() && p[j] == QLatin1Char('}');
}

// "(?:", "(?=", "(?!", "(?<=", "(?<!" capture nothing; every other "(" is counted
// as a capture (named groups are, and PCRE2's own forms are taken to be).
bool capturesAt(QStringView p, qsizetype open) {
    const QStringView rest = p.mid(open + 1);
    for (const char *plain : {"?:", "?=", "?!", "?<=", "?<!"})
        if (rest.startsWith(QLatin1String(plain))) return false;
    return true;
}

} // namespace

bool patternFitToCompile(QStringView p) {
    if (p.size() > kPatternMaxChars) return false;
    // For each open group: whether a quantified group lies somewhere inside it.
    std::vector<bool> open;
    open.reserve(kPatternMaxNesting);
    int captures = 0;
    bool inClass = false;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p[i];
        if (c == QLatin1Char('\\')) {
            if (++i >= p.size()) return false; // a pattern cannot end in a lone backslash
            continue;
        }
        if (inClass) {
            if (c == QLatin1Char(']')) inClass = false;
            continue;
        }
        if (c == QLatin1Char('[')) {
            // JavaScript ends "[]" and "[^]" at once; PCRE2 reads the "]" as a member.
            const QStringView rest = p.mid(i + 1);
            if (rest.startsWith(QLatin1Char(']')) || rest.startsWith(QLatin1String("^]"))) return false;
            inClass = true;
            continue;
        }
        if (c == QLatin1Char('(')) {
            if (open.size() >= size_t(kPatternMaxNesting)) return false;
            if (capturesAt(p, i) && ++captures > kPatternMaxCaptures) return false;
            open.push_back(false);
            continue;
        }
        if (c == QLatin1Char(')')) {
            // A ")" with no group open would also end the anchoring group around it.
            if (open.empty()) return false;
            const bool holdsQuantified = open.back();
            open.pop_back();
            const bool quantified = quantifierAt(p, i + 1);
            if (quantified && holdsQuantified) return false;
            if (!open.empty() && (quantified || holdsQuantified)) open.back() = true;
        }
    }
    return open.empty() && !inClass;
}

} // namespace quel
