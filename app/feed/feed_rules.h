#pragma once
// The feed's small pure rules: the age of a post or comment, the note on how long
// a video post stays, the shapes of photo pagers and video tiles, and the width
// every feed row keeps to.
#include <QString>
#include <QTimeZone>

namespace quel::feed {

// "now", "5 min", "3 h", "6 d", or the day label from a week on; counted from
// `now` (epoch ms) in whole units. A time in the future is "now".
QString ago(qint64 at, qint64 now, const QTimeZone &zone);
QString ago(qint64 at);

// " · video for 12 min more" / " · video for 3 h more", or "" without an expiry
// (below 1) or once it has passed.
QString expiryNote(qint64 expires, qint64 now);

// Width over height of a post's photo pager: w / h clamped to 0.7 .. 1.6 when
// both are known (1 or more), else square.
double photoRatio(qint64 w, qint64 h);
// The same for a video tile: clamped to 0.56 .. 1.8, else 16:9.
double videoRatio(qint64 w, qint64 h);

// The width of a row in `available` logical pixels: never wider than `most`; an
// unbounded width gives `most`.
double narrowWidth(double available, double most = 560);

} // namespace quel::feed
