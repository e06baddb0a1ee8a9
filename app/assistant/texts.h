#pragma once
// Every text the assistant shows, in English, Hindi and Hinglish, and the two
// small formats beside them (clock time of a bubble, the advance in rupees).
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

namespace quel::assistant {

using Fill = QList<QPair<QString, QString>>;

// The conversation languages in chip order: code and chip label.
const QList<QPair<QString, QString>> &languages();
bool isLanguage(const QString &code);

// The text for `key` in `lang` (general table first, then the app table, then
// both in English), with each "{name}" of `fill` replaced in order. Empty when
// no table has the key.
QString say(const QString &lang, const QString &key, const Fill &fill = {});
// A direct read of the app table in `lang`, no fallback.
QString appText(const QString &lang, const QString &key);
// Whether the general (or app) table has `key` in `lang`; for tests of the tables.
bool generalHas(const QString &lang, const QString &key);
bool appHas(const QString &lang, const QString &key);
QStringList generalKeys();
QStringList appKeys();

// "9:05 am".
QString hhmm(const QTime &t);
// "₹500", "₹499.50", or empty.
QString rupees(const QJsonValue &value);

// The general text key that explains how to answer a field of `type`.
QString helpKeyOf(const QString &type);
// Background colour (#RRGGBB) of an assistant bubble of `kind`.
QString bubbleColour(const QString &kind);

} // namespace quel::assistant
