/*
 * Turns ids, names and millisecond timestamps into display values: avatar initials and colours,
 * day and clock labels, and peer text with troublesome characters removed. The time functions come
 * in pairs: the full form takes the zone, and the current time where it matters, while the short
 * form fills these in from the system. Nothing here keeps changing state, so equal arguments to
 * the full forms give equal results.
 */
#include "ui/ui_helpers.h"

#include <QDateTime>
#include <QStringList>
#include <cstdlib>

namespace quel {

namespace {

bool separates(QChar c) {
    return c.isSpace() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-');
}

// The first whole code point of a non-empty text.
QString firstCodePoint(const QString &s) {
    // A character outside the basic plane takes two UTF-16 units; taking one would leave half a
    // character as the initial.
    if (s.size() >= 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate()) return s.left(2);
    return s.left(1);
}

} // namespace

// Colours are picked by position from a hash of the id, so reordering them changes existing
// avatars. The length must match the modulus in colorIndexOf.
const QRgb kAvatarPalette[12] = {
    0xFFC2410C, 0xFF0F7B5F, 0xFF7C3AED, 0xFFB45309, 0xFF1D4ED8, 0xFFBE185D,
    0xFF047857, 0xFF9333EA, 0xFF0E7490, 0xFFA16207, 0xFF4D7C0F, 0xFFDB2777,
};

// Uses the first and last parts only: "red-green blue" gives "RB". Runs of separators add no empty
// parts, and a name made only of separators gives "?".
QString initialsOf(const QString &name) {
    QStringList parts;
    QString part;
    for (QChar c : name) {
        if (separates(c)) {
            if (!part.isEmpty()) parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.isEmpty()) parts << part;
    if (parts.isEmpty()) return QStringLiteral("?");
    QString out = firstCodePoint(parts.first());
    if (parts.size() >= 2) out += firstCodePoint(parts.last());
    return out.toUpper();
}

int colorIndexOf(const QString &id) {
    // 32-bit wrapping arithmetic, done unsigned so that the wrap is defined.
    quint32 h = 7;
    // For the id "a" this is 7 * 31 + 97 = 314, and 314 % 12 picks colour 2.
    for (QChar c : id) h = h * 31u + c.unicode();
    // Reads the hash as signed, then widens it so that the absolute value of the lowest 32-bit
    // number still fits.
    const qint64 v = qint32(h);
    return int(std::llabs(v) % 12);
}

QColor colorOf(const QString &id) { return QColor::fromRgba(kAvatarPalette[colorIndexOf(id)]); }

QString dayLabel(qint64 ms, qint64 nowMs, const QTimeZone &zone) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms, zone).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
    // Counts calendar days in the zone, not spans of 24 hours: 23:59 seen at 00:01 is already
    // "Yesterday". A future day gives a negative count and shows its date.
    const qint64 days = day.daysTo(today);
    if (days == 0) return QStringLiteral("Today");
    if (days == 1) return QStringLiteral("Yesterday");
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

QString dayLabel(qint64 ms) {
    return dayLabel(ms, QDateTime::currentMSecsSinceEpoch(), QTimeZone::systemTimeZone());
}

QString clockText(qint64 ms, const QTimeZone &zone) {
    const QTime t = QDateTime::fromMSecsSinceEpoch(ms, zone).time();
    // Midnight and noon both show as 12: 00:05 is "12:05 am" and 13:07 is "1:07 pm".
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

QString clockText(qint64 ms) { return clockText(ms, QTimeZone::systemTimeZone()); }

QString rowTime(qint64 ms, qint64 nowMs, const QTimeZone &zone) {
    if (ms <= 0) return {};
    const QString day = dayLabel(ms, nowMs, zone);
    // Relies on the exact word dayLabel returns, so the two must change together.
    return day == QLatin1String("Today") ? clockText(ms, zone) : day;
}

QString rowTime(qint64 ms) {
    return rowTime(ms, QDateTime::currentMSecsSinceEpoch(), QTimeZone::systemTimeZone());
}

QString capital(const QString &text) {
    // Cleaning comes first, so that a dropped control character cannot take the place of the first
    // letter.
    QString out = peerLine(text);
    if (!out.isEmpty()) out[0] = out.at(0).toUpper();
    return out;
}

namespace {

// The characters with the Bidi_Control property: marks, embeddings, overrides, isolates.
bool directionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString peerLine(const QString &text) {
    QString out;
    out.reserve(text.size());
    int marks = 0; // stacked on the last letter so far
    for (qsizetype i = 0; i < text.size();) {
        char32_t c = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            units = 2;
        }
        const QStringView unit = QStringView(text).mid(i, units);
        // Advances before any `continue` below; otherwise a dropped character would loop forever.
        i += units;
        // Skipped without resetting the count, so a control between marks does not allow a taller
        // stack.
        if (directionControl(c)) continue;
        switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
            if (++marks > kMaxStackedMarks) continue;
            break;
        case QChar::Other_Format:
            break; // joiners between marks do not start a new stack
        default:
            marks = 0;
        }
        out += unit;
    }
    // Units are only ever dropped: the same size is the same text, and the
    // caller keeps sharing it rather than a copy.
    return out.size() == text.size() ? text : out;
}

} // namespace quel
