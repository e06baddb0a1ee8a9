/*
 * Formats amounts and reads times from loosely typed JSON, falling back to ₹0 for an amount it
 * cannot read and to 0 for a time it cannot parse.
 */
#include "sites/dashboard_money.h"

#include "core/json_read.h"

#include <QDateTime>
#include <cmath>

namespace quel::dash {

QString cap(const QString &text)
{
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

QString rs(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull()) return {};
    double n = 0;
    if (value.isDouble()) n = value.toDouble();
    else {
        bool ok = false;
        n = json::textOf(value).value_or(QString()).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(n)) n = 0;
    }
    // Below 1e15 a whole number fits qint64 exactly, so 250.0 prints as ₹250, while 99.5 falls
    // through to ₹99.50.
    if (n == std::floor(n) && std::abs(n) < 1e15) return QStringLiteral("₹") + QString::number(qint64(n));
    return QStringLiteral("₹") + QString::number(n, 'f', 2);
}

qint64 msOf(const QJsonValue &value)
{
    const QString text = json::textOf(value).value_or(QString());
    if (text.isEmpty()) return 0;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    return at.isValid() ? at.toMSecsSinceEpoch() : 0;
}

} // namespace quel::dash
