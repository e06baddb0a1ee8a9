/*
 * Converts single JSON values to text or 64-bit integers and builds the Reader's member access on
 * top. The free functions return nothing when a value does not fit, and Reader turns that into a
 * fallback. integer() and list() also clear ok_ for a present member of the wrong type, and
 * nothing here sets it again, so a caller can read a whole record and test ok() once at the end.
 */
#include "core/json_read.h"

#include <QJsonDocument>
#include <cmath>
#include <limits>

namespace quel::json {

std::optional<QString> textOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // The 9.2e18 bound stays below 2^63 (about 9.223e18), so the value fits a qint64. 42.0
        // gives "42"; 1.5 and 1e19 take the shortest-form line below.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return QString::number(v.toInteger()); // exact beyond 2^53 when parsed as an integer
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    default:
        return std::nullopt;
    }
}

std::optional<qint64> wholeOf(const QJsonValue &v)
{
    if (!v.isDouble()) return std::nullopt;
    const double d = std::trunc(v.toDouble());
    // Converting an out-of-range double to an integer is undefined: saturate first.
    constexpr double top = 9223372036854774784.0; // the largest double below 2^63
    // Written as a negated comparison so that NaN lands here too and never reaches the cast. 1e300
    // gives the largest qint64; -3.7 was already cut to -3 and passes both tests.
    if (!(d < top)) return std::numeric_limits<qint64>::max();
    if (!(d > -top)) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

std::optional<qint64> integerOfText(const QString &text)
{
    int i = 0;
    // The digits are checked by hand because toLongLong() would also take a leading plus or
    // surrounding blanks. A lone "-" fails the size test; "9223372036854775808" passes the digit
    // loop and fails in toLongLong().
    if (text.startsWith(QLatin1Char('-'))) i = 1;
    if (i >= text.size()) return std::nullopt;
    for (int k = i; k < text.size(); ++k)
        if (text.at(k) < QLatin1Char('0') || text.at(k) > QLatin1Char('9')) return std::nullopt;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

QString Reader::text(const char *key, const QString &fallback) const
{
    return textOf(o_.value(QLatin1String(key))).value_or(fallback);
}

std::optional<QString> Reader::textIf(const char *key) const
{
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    return std::nullopt;
}

qint64 Reader::integer(const char *key, qint64 fallback)
{
    const QJsonValue v = o_.value(QLatin1String(key));
    // Tested before wholeOf(), which gives nothing for these as well and would make an absent
    // member count as bad.
    if (v.isUndefined() || v.isNull()) return fallback;
    if (const auto n = wholeOf(v)) return *n;
    ok_ = false;
    return fallback;
}

qint64 Reader::integerOr(const char *key, qint64 fallback) const
{
    return wholeOf(o_.value(QLatin1String(key))).value_or(fallback);
}

double Reader::realOr(const char *key, double fallback) const
{
    const QJsonValue v = o_.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

// Compares type and value together, so 1 and "true" both read as false.
bool Reader::isTrue(const char *key) const { return o_.value(QLatin1String(key)) == QJsonValue(true); }

QJsonArray Reader::list(const char *key)
{
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isArray()) return v.toArray();
    if (!v.isUndefined() && !v.isNull()) ok_ = false;
    return {};
}

QJsonArray Reader::listOr(const char *key) const
{
    const QJsonValue v = o_.value(QLatin1String(key));
    return v.isArray() ? v.toArray() : QJsonArray();
}

std::optional<QJsonObject> Reader::object(const char *key) const
{
    const QJsonValue v = o_.value(QLatin1String(key));
    if (v.isObject()) return v.toObject();
    return std::nullopt;
}

QList<QJsonObject> objectsOf(const QJsonArray &list)
{
    QList<QJsonObject> out;
    out.reserve(list.size());
    for (const QJsonValue &v : list)
        if (v.isObject()) out.append(v.toObject());
    return out;
}

} // namespace quel::json
