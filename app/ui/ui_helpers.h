#pragma once
// Small pure helpers every screen uses: avatar initials and colours, day labels,
// times of day and capitalised names.
#include <QColor>
#include <QString>
#include <QTimeZone>

namespace quel {

// One or two upper-case letters for a name ("blue_sky.team" -> "BT"), or "?".
QString initialsOf(const QString &name);
// The avatar palette and the place of an id in it.
extern const QRgb kAvatarPalette[12];
int colorIndexOf(const QString &id);
QColor colorOf(const QString &id);
// "Today", "Yesterday" or dd/MM/yyyy for a time, counted in calendar days of
// `zone` up to `nowMs`.
QString dayLabel(qint64 ms, qint64 nowMs, const QTimeZone &zone);
// The same against the machine's clock and zone.
QString dayLabel(qint64 ms);
// The text with its first UTF-16 unit upper-cased.
QString capital(const QString &text);
// The time of day on a 12-hour dial in `zone`: "9:05 am", "12:30 pm".
QString clockLabel(qint64 ms, const QTimeZone &zone);
// The same in the machine's zone.
QString clockLabel(qint64 ms);

} // namespace quel
