#pragma once
// The money form, capitals and times the Orders box and the catalogue show, until
// they share the dashboard's own routines.
#include <QJsonValue>
#include <QString>

namespace quel::dash {

// The first character upper-cased, the rest as it is.
QString cap(const QString &text);
// "" for none; else "₹" and the number, whole without decimals, otherwise with two.
QString rs(const QJsonValue &value);
// An ISO 8601 date or date-time as epoch milliseconds (local without a zone); 0 for none.
qint64 msOf(const QJsonValue &value);

} // namespace quel::dash
