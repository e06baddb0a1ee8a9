#pragma once
// The demo world's Rar Uri for the maker's own box site: the user's shop with a
// UPI ID, customers and suppliers in every state (due, partly cleared, cleared,
// overdue, with and without a number, on the app or not), one entry with nothing
// added, daily reminders for some customers, and a few order deals with their
// dates: a payment reported, an amount to pay and one paid.
#include <QString>
#include <QStringList>

namespace quel::service {

class LocalService;

struct DemoKhata {
    QStringList customers; // party ids, in the order added
    QStringList suppliers;
    QStringList orders;    // order ids with deals
};

// `me` is the user; `others` are demo people (the first two are on the app as customers).
DemoKhata seedDemoKhata(LocalService &s, const QString &me, const QStringList &others);

} // namespace quel::service
