#pragma once
// Small pure helpers every screen uses: avatar initials and colours, day labels
// and times, and capitalised names.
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
// The local time of day on a 12-hour dial: "9:05 am", "12:30 pm".
QString clockText(qint64 ms, const QTimeZone &zone);
QString clockText(qint64 ms);
// A list row's time: "" for no time, the time of day for today, else the day label.
QString rowTime(qint64 ms, qint64 nowMs, const QTimeZone &zone);
QString rowTime(qint64 ms);
// A name or title as every screen shows it: peerLine (below), then its first
// UTF-16 unit upper-cased. Names come from peers, so every one goes through it.
QString capital(const QString &text);

// A one-line text a peer wrote (a name, a title, a preview), made fit to show:
// without direction controls (so a name cannot turn itself or the line around
// it backwards) and with at most kMaxStackedMarks combining marks on a letter
// (so marks cannot pile over the lines above and below).
inline constexpr int kMaxStackedMarks = 4;
QString peerLine(const QString &text);

} // namespace quel
