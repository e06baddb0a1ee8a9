#pragma once
// Readers of spoken or typed values: codes spelled letter by letter, times,
// dates and dictated e-mail addresses. Plain text functions that never fail.
#include <QDate>
#include <QString>
#include <optional>

namespace quel::assistant {

// The code in capitals and digits, or nothing.
std::optional<QString> spelled(const QString &text);
// "HH:MM" on the 24-hour clock, or nothing.
std::optional<QString> parseTime(const QString &text);
// "YYYY-MM-DD", or nothing. `today` sets the century of two-digit years.
std::optional<QString> parseDate(const QString &text, const QDate &today);
// 1..12, or 0.
int monthOf(const QString &word);
// A valid date written as parseDate gives it, or nothing.
std::optional<QString> ymd(qint64 year, qint64 month, qint64 day, const QDate &today);
// The dictated address written out: lower case, no blanks.
QString hindiMail(const QString &text);

} // namespace quel::assistant
