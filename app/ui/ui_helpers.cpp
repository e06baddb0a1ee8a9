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
    if (s.size() >= 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate()) return s.left(2);
    return s.left(1);
}

} // namespace

const QRgb kAvatarPalette[12] = {
    0xFFC2410C, 0xFF0F7B5F, 0xFF7C3AED, 0xFFB45309, 0xFF1D4ED8, 0xFFBE185D,
    0xFF047857, 0xFF9333EA, 0xFF0E7490, 0xFFA16207, 0xFF4D7C0F, 0xFFDB2777,
};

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
    for (QChar c : id) h = h * 31u + c.unicode();
    const qint64 v = qint32(h);
    return int(std::llabs(v) % 12);
}

QColor colorOf(const QString &id) { return QColor::fromRgba(kAvatarPalette[colorIndexOf(id)]); }

QString dayLabel(qint64 ms, qint64 nowMs, const QTimeZone &zone) {
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms, zone).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, zone).date();
    const qint64 days = day.daysTo(today);
    if (days == 0) return QStringLiteral("Today");
    if (days == 1) return QStringLiteral("Yesterday");
    return day.toString(QStringLiteral("dd/MM/yyyy"));
}

QString dayLabel(qint64 ms) {
    return dayLabel(ms, QDateTime::currentMSecsSinceEpoch(), QTimeZone::systemTimeZone());
}

QString clockLabel(qint64 ms, const QTimeZone &zone) {
    const QTime t = QDateTime::fromMSecsSinceEpoch(ms, zone).time();
    const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(h)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

QString clockLabel(qint64 ms) { return clockLabel(ms, QTimeZone::systemTimeZone()); }

QString capital(const QString &text) {
    if (text.isEmpty()) return text;
    QString out = text;
    out[0] = out.at(0).toUpper();
    return out;
}

} // namespace quel
