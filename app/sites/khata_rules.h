#pragma once
// The pure rules of the Rar Uri box and its due reminders: the payment state of
// an order's deal and of an own entry, the two sides with their sums, counts and
// rows, overdue entries, the reminder texts, the customer's number and the
// WhatsApp click-to-chat address.
#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace quel {

// An amount: a number as it is; any other value read as a number (grouped
// numerals included), 0 when it is not one.
double amt(const QJsonValue &value);
// A copy of the order's deal map, or none.
std::optional<QJsonObject> dealOf(const QJsonObject &order);
// "pending" (waiting, unpaid), "progress" (claimed), "done", or none (no Rar Uri row).
std::optional<QString> dealState(const QJsonObject &order);
// "done" when nothing is due, "progress" when something was paid, else "pending".
QString ownState(const QJsonObject &entry);
// The state's label and colour.
QString khataLabel(const QString &state);
QRgb khataColour(const QString &state);
// An own entry is overdue when its Clear due date (yyyy-MM-dd) sorts before
// `today` (the same form) and something is still due.
bool overdue(const QJsonObject &entry, const QString &today);
// Every digit of a value's text.
QString digitsOf(const QJsonValue &value);

// What the box shows of both sources on its chosen side.
struct KhataRow {
    bool own = false;
    QJsonObject data; // the order or the own entry
    QString state;
    qint64 time = 0;
};
struct KhataView {
    bool receiveHas = false;
    bool payHas = false;
    QString side; // the side shown: "received" or "placed"
    QHash<QString, double> sums;
    QHash<QString, int> counts;
    bool sideEmpty = true;      // the shown side has nothing
    QList<KhataRow> rows;       // of the chosen state, newest first
};
KhataView khataView(const std::optional<QList<QJsonObject>> &received, const std::optional<QList<QJsonObject>> &placed,
                    const std::optional<QList<QJsonObject>> &own, bool b2bOff, const QString &dealSide,
                    const QString &stateTab);

// The reminder for an order's deal, and for an own entry (`me`: the user's shop and UPI).
QString dueText(const QJsonObject &order);
QString ownDueText(const QJsonObject &entry, const QJsonObject &me);
// The customer's mobile number from the order form's answers: ten digits from
// 6 to 9, or "".
QString phoneOf(const QJsonObject &order);
// The last ten digits of an own entry's phone, or "" with fewer.
QString ownNumber(const QJsonObject &entry);
// ECMAScript's encodeURIComponent.
QString encodeUriComponent(const QString &text);
// WhatsApp's click-to-chat address for the text, to the number (with India's
// country code) or to a contact picked in WhatsApp.
QString whatsAppAddress(const QString &text, const QString &number);

} // namespace quel
