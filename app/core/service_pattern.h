#pragma once
// Patterns that the service (or a maker's site) sends for us to compile. A
// regular-expression engine given a deeply nested or nested-quantified pattern
// can overflow its stack, allocate without bound or backtrack for ever, on the
// UI thread, where nothing can stop it. So every such pattern passes this check
// before any engine sees it; one that fails counts as absent, as an invalid one
// does.
#include <QString>
#include <QStringView>

namespace quel {

inline constexpr int kPatternMaxChars = 512;
inline constexpr int kPatternMaxNesting = 10;
inline constexpr int kPatternMaxCaptures = 32;

// Whether `pattern` may be compiled: at most kPatternMaxChars UTF-16 units,
// groups nested at most kPatternMaxNesting deep, at most kPatternMaxCaptures
// capturing groups, no quantified group inside another quantified group, groups
// and classes closed. Read as JavaScript reads it; where PCRE2 would read a
// construct otherwise (an empty class "[]" or "[^]") the pattern fails.
bool patternFitToCompile(QStringView pattern);

} // namespace quel
