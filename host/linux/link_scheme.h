#pragma once
// The corvante link scheme for the current user: a desktop entry that starts this
// program with the link, made the default handler of x-scheme-handler/corvante in
// the user's mimeapps.list. Written at every start, so it follows the program when
// its folder moves.
#include <QByteArray>
#include <QString>

#include <optional>

namespace quel {

inline constexpr char kSchemeMimeType[] = "x-scheme-handler/corvante";
inline constexpr char kDesktopFileName[] = "quelmo.desktop";

// The desktop entry for the program at `programPath`, or nothing for a path that
// cannot be written into one (control characters).
std::optional<QByteArray> desktopEntryText(const QString &programPath);

// `current` (the text of a mimeapps.list, possibly empty) with this program as the
// default handler of the scheme; every other line is kept as it was.
QByteArray withDefaultHandler(const QByteArray &current);

// Writes both files under the XDG data and config folders. Failures are reported
// on standard error and otherwise ignored: a link then does not start the program.
void registerLinkScheme(const QString &programPath);

} // namespace quel
