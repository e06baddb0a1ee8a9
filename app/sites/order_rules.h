#pragma once
// The rules of the dashboard's Orders box over the order maps of the service's
// two order lists: which state tab an order sits under, its status badge, whether
// it waits for the user, whether its deal is a payment due, the next-step line,
// the four mini steps, the card's facts and chips, and the box as a whole (sides,
// counts, sorted cards, payments due). Every key is read defensively: a key of the
// wrong type counts as absent. `received` is true on the side of the orders that
// customers placed with the user.
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace quel {

// The colour roles of a status badge.
inline constexpr const char *kOrdRed = "#DC2626";
inline constexpr const char *kOrdAmber = "#D97706";
inline constexpr const char *kOrdGreen = "#16A34A";

// "done", "cancel" or "progress".
QString ordState(const QJsonObject &order);

struct OrdBadge {
    QString label;
    QString colour; // one of the three roles above
    bool operator==(const OrdBadge &) const = default;
};
OrdBadge ordBadge(const QJsonObject &order, bool received);

bool needsYou(const QJsonObject &order, bool received);
// The deal is payable and "waiting" or "unpaid", on either side.
bool isDue(const QJsonObject &order);
// The customer has a payment to make now.
bool payNow(const QJsonObject &order, bool received);

struct NextStep {
    QString text;
    QString kind; // "do", "ok", "bad", "off" or ""
    bool operator==(const NextStep &) const = default;
};
NextStep nextOf(const QJsonObject &order, bool received);

// The states ("done", "now", "no", "skip", "todo") of "Accepted", "Price", "Work", "Paid".
QStringList miniSteps(const QJsonObject &order);
inline const QStringList kMiniStepLabels = {QStringLiteral("Accepted"), QStringLiteral("Price"),
                                            QStringLiteral("Work"), QStringLiteral("Paid")};

// The day of a date or date-time in local time, "5 Mar"; "" when it is no date.
QString dayShort(const QJsonValue &value);

// ---- the card

struct OrdTag {
    QString text;
    QString kind; // "ok", "bad", "link" or ""
    bool proof = false; // the tap opens the order's proof
    bool operator==(const OrdTag &) const = default;
};
// The chips of an expanded card.
QList<OrdTag> tagsOf(const QJsonObject &order);
// The path and name of the order's proof document.
QString proofPathOf(const QJsonObject &order);
QString proofNameOf(const QJsonObject &order);

struct OrdAnswer {
    QString label; // first letter upper-cased
    QString value; // the value as text, trimmed
};

struct OrdCard {
    QString key; // "o" + id
    QString id;
    OrdBadge badge;
    QString service;      // "Order" when absent
    QString enquiry;      // "" when absent
    QString counterpart;  // "" when absent
    qint64 createdMs = 0;
    qint64 unread = 0;
    NextStep next;
    QString amount;      // "" when none: the badge stands there
    QString amountLabel; // "Paid", "Price", "Advance" or ""
    bool urgent = false; // the chat button is amber
    bool needs = false;  // the amber dot
    QList<OrdAnswer> answers;
};
OrdCard orderCard(const QJsonObject &order, bool received);

// ---- the box

struct OrdersBox {
    QString shownSide;          // "received" or "placed"
    bool receivedButton = true; // false while receiving orders is off
    int needsReceived = 0;
    int needsPlaced = 0;
    int progress = 0, done = 0, cancel = 0;
    QString tab; // "progress", "done" or "cancel"
    QList<QJsonObject> cards; // the shown side's orders of the tab, newest first
    QList<QJsonObject> dues;  // the placed side's payments due, in list order
    QString emptyText;        // when there are no cards
};
OrdersBox ordersBox(const std::optional<QList<QJsonObject>> &received, const std::optional<QList<QJsonObject>> &placed,
                    bool b2bOff, const QString &side, const QString &stateTab);
// A due line's words: amount, provider and service, each capitalised.
QString dueLine(const QJsonObject &order);

} // namespace quel
