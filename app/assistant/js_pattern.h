#pragma once
// Patterns written by the service for its forms are JavaScript regular
// expressions, so they are matched by a JavaScript engine: PCRE2 differs on `$`
// before a final newline, on the blanks of `\s` and on case folding.
#include <QString>
#include <optional>

namespace quel::assistant {

// Whether the whole of `value` matches `pattern` (anchored as "^(?:" + pattern + ")$",
// case-sensitive). A pattern that the JavaScript engine refuses (Qt 6.4's has no
// look-behind) is tried as PCRE2. Nothing when the pattern fails
// patternFitToCompile (core/service_pattern.h), neither engine accepts it, or
// matching fails.
std::optional<bool> jsFullMatch(const QString &pattern, const QString &value);

} // namespace quel::assistant
