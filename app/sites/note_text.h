#pragma once
// The text rules of a site's notes: the sign (one emoji) before a note's title,
// and the tidying of a note's text written for the website (server paths, web
// addresses and the service's stored-file prefixes become short words).
//
// The notes come from websites whose rules were written as JavaScript patterns;
// these are hand-written scanners with the same meaning: white space is
// JavaScript's set, word characters and digits are ASCII only, letters match
// without case only within ASCII, and lengths count UTF-16 units.
#include <QString>
#include <optional>

namespace quel {

// The sign for a note with this title and body (either may be empty).
QString noteSign(const QString &title, const QString &body);
// The note's text as it is shown.
QString tidyNote(const QString &text);

// JavaScript's white space (\s): spaces, tabs, line ends and the Unicode space separators.
bool isJsSpace(QChar c);
// The text without JavaScript white space at either end.
QString jsTrim(const QString &text);
// Every %XX escape decoded as UTF-8 (a "+" stays a "+"); nothing when an escape is
// malformed or the bytes are not a valid UTF-8 encoding of whole characters.
std::optional<QString> decodePercent(const QString &text);

} // namespace quel
