/*
 * Works out texts and sizes for the feed's rows from its arguments alone, except that the short
 * form of ago supplies the current time and the system's zone.
 */
#include "feed/feed_rules.h"

#include "ui/ui_helpers.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace quel::feed {

namespace {
constexpr qint64 kMinute = 60'000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
} // namespace

QString ago(qint64 at, qint64 now, const QTimeZone &zone)
{
    // Whole division drops the remainder: 119 seconds read "1 min".
    const qint64 d = now - at;
    if (d < kMinute) return QStringLiteral("now");
    if (d < kHour) return QStringLiteral("%1 min").arg(d / kMinute);
    if (d < kDay) return QStringLiteral("%1 h").arg(d / kHour);
    if (d < 7 * kDay) return QStringLiteral("%1 d").arg(d / kDay);
    return dayLabel(at, now, zone);
}

QString ago(qint64 at)
{
    return ago(at, QDateTime::currentMSecsSinceEpoch(), QTimeZone::systemTimeZone());
}

QString expiryNote(qint64 expires, qint64 now)
{
    if (expires < 1) return {};
    const qint64 left = expires - now;
    // An expiry exactly at `now` still shows, as "0 min"; 90 minutes left read "1 h".
    if (left < 0) return {};
    const QString amount = left < kHour ? QStringLiteral("%1 min").arg(left / kMinute)
                                        : QStringLiteral("%1 h").arg(left / kHour);
    return QStringLiteral(" · video for ") + amount + QStringLiteral(" more");
}

double photoRatio(qint64 w, qint64 h)
{
    if (w < 1 || h < 1) return 1.0;
    return std::clamp(double(w) / double(h), 0.7, 1.6);
}

double videoRatio(qint64 w, qint64 h)
{
    if (w <= 0 || h <= 0) return 16.0 / 9.0;
    return std::clamp(double(w) / double(h), 0.56, 1.8);
}

double narrowWidth(double available, double most)
{
    // Infinity and NaN both fail the finite test and give `most`; a negative width becomes 0.
    if (std::isfinite(available) && available < most) return std::max(0.0, available);
    return most;
}

} // namespace quel::feed
