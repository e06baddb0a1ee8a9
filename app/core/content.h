#pragma once
// The content filter: refuses adult texts before they are sealed and sent.
#include <QString>
#include <optional>

namespace quel {

// The two patterns exactly as every client writes them (JavaScript regular-expression
// syntax, matched case-insensitively). content.cpp turns them into the same meaning
// for QRegularExpression.
extern const char16_t *const kSexualPattern;
extern const char16_t *const kSexualSitePattern;

// "Sexual or adult content is strictly not allowed." when either pattern matches
// anywhere in the text; nothing otherwise.
std::optional<QString> contentProblem(const QString &text);

// The QRegularExpression pattern equivalent to a case-insensitive JavaScript pattern
// (without the u flag) of the kind above: ASCII letters, groups, alternatives,
// ?, *, \b, \s, \w and \. (exposed for tests).
QString jsPatternToPcre(QStringView js);

} // namespace quel
