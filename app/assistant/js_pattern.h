#pragma once
// Patterns written by the service for its forms are JavaScript regular
// expressions, so they are matched by a JavaScript engine: PCRE2 differs on `$`
// before a final newline, on the blanks of `\s` and on case folding.
#include <QString>
#include <optional>

namespace quel::assistant {

// Whether the whole of `value` matches `pattern` (anchored as "^(?:" + pattern + ")$",
// case-sensitive). Nothing when the pattern is not a valid JavaScript expression,
// fails patternFitToCompile (core/service_pattern.h) or matching fails.
std::optional<bool> jsFullMatch(const QString &pattern, const QString &value);

} // namespace quel::assistant
