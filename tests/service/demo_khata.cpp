/*
 * Sets up a shop's ledger for one user, with customers and suppliers in different states of
 * payment, and then three orders whose deals carry dates. The ledger part goes to Khata and the
 * orders to Orders. The two meet in the first two people of `others`, who appear both as ledger
 * customers and as the other side of an order, with names and phones read from the service so that
 * both places agree. The ids come back grouped by role.
 */
#include "service/demo_khata.h"

#include "service/khata.h"
#include "service/local_service.h"
#include "service/orders.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

namespace quel::service {

namespace {

// Writes a moment in UTC, whereas dayFromToday counts whole days from the local date. Near
// midnight the two can name different days.
QString stamp(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }
// A Clear due date `days` from today, as the ledger writes it.
QString dayFromToday(int days) { return QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// `others` must not be empty: its first entry is read directly and the rest by a remainder of its
// size.
DemoKhata seedDemoKhata(LocalService &s, const QString &me, const QStringList &others) {
    Khata &k = s.khata();
    Orders &o = s.orders();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    const qint64 day = 24 * hour;
    DemoKhata demo;
    k.setShop(me, QJsonObject{{QStringLiteral("shop"), QStringLiteral("Verma Tiles")},
                              {QStringLiteral("upi"), QStringLiteral("vermatiles@okaxis")}});
    const auto phoneOf = [&s, &others](int i) { return s.phoneOf(others.at(i % others.size())); };
    const auto nameOf = [&s, &others](int i) { return s.nameOf(others.at(i % others.size())).toLower(); };

    // The amounts are JSON values so that a row can hold a number or typed text such as "8,500".
    // `ago` is the age of the last change in milliseconds, and an empty clearBy means no due date.
    struct Party {
        QString kind, name, phone;
        QJsonValue added, cleared;
        QString clearBy;
        qint64 ago;
    };
    // The first two rows must stay first, as the reminder settings below pick them by position.
    // The first phone is regrouped: 9876500002 becomes "+91 98765 00002", so the same number is
    // met in another spelling. What is still owed is added less cleared, for example 8,500 - 3,000
    // = 5,500.
    const QList<Party> parties{
        // Overdue, on the app, daily reminders.
        {QStringLiteral("customer"), nameOf(0), QStringLiteral("+91 ") + phoneOf(0).left(5) + QLatin1Char(' ') + phoneOf(0).mid(5),
         12000, 0, dayFromToday(-5), 2 * hour},
        // Part paid, on the app, reminders off.
        {QStringLiteral("customer"), nameOf(1), phoneOf(1), QStringLiteral("8,500"), 3000, dayFromToday(10), 5 * hour},
        // A number that is not on the app, no date.
        {QStringLiteral("customer"), QStringLiteral("sunil bhatt"), QStringLiteral("98290 11223"), 4200, 0, QString(), 1 * day},
        // No number, part paid and overdue.
        {QStringLiteral("customer"), QStringLiteral("lata joshi"), QString(), 2750, 1000, dayFromToday(-3), 2 * day},
        // Cleared.
        {QStringLiteral("customer"), QStringLiteral("deepak chawla"), QStringLiteral("9829055667"), 6000, 6000, dayFromToday(-20), 4 * day},
        // Nothing added yet: on neither side.
        {QStringLiteral("customer"), QStringLiteral("nitin arora"), QStringLiteral("9829099887"), 0, 0, QString(), 6 * day},
        // Suppliers: part paid, overdue, paid.
        {QStringLiteral("supplier"), QStringLiteral("shree cement depot"), QStringLiteral("0141 2345678"), 18000, 5000, dayFromToday(7), 3 * hour},
        {QStringLiteral("supplier"), QStringLiteral("rajasthan tile traders"), QStringLiteral("9414012345"), 9400, 0, dayFromToday(-2), 1 * day},
        {QStringLiteral("supplier"), QStringLiteral("ganesh transport"), QString(), 1500, 1500, QString(), 3 * day},
    };
    // `last` is stored as a plain millisecond number, not as the text that the order dates use.
    for (const Party &p : parties) {
        const QString id = k.addParty(me, QJsonObject{{QStringLiteral("kind"), p.kind},
                                                      {QStringLiteral("name"), p.name},
                                                      {QStringLiteral("phone"), p.phone},
                                                      {QStringLiteral("added"), p.added},
                                                      {QStringLiteral("cleared"), p.cleared},
                                                      {QStringLiteral("clearBy"), p.clearBy},
                                                      {QStringLiteral("last"), now - p.ago}});
        (p.kind == QLatin1String("supplier") ? demo.suppliers : demo.customers) << id;
    }
    // The ids were appended in table order, so 0 and 1 are the two customers taken from `others`.
    // The first also gets a time one day back.
    k.setAutoSend(demo.customers.at(0), 1, now - day);
    k.setAutoSend(demo.customers.at(1), 0);

    // Order deals with their dates: a customer reported a payment; the user owes
    // one provider and has paid another.
    const QString claimed = o.addOrder(others.at(0), me, QStringLiteral("wall cladding"), QStringLiteral("completed"));
    // The phone travels inside a form answer labelled "Contact number", and is the same number
    // that the ledger has for this customer in another spelling.
    o.setJob(claimed, QJsonObject{{QStringLiteral("customerName"), nameOf(0)},
                                  {QStringLiteral("createdAt"), stamp(now - 6 * day)},
                                  {QStringLiteral("answers"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Contact number")},
                                                                                     {QStringLiteral("value"), phoneOf(0)}}}}});
    // The dates follow the deal's course: order created 6 days ago, deal set 5 days ago, payment
    // claimed 3 hours ago. There is no doneAt, as the claim is still open.
    o.setDeal(claimed, QJsonObject{{QStringLiteral("status"), QStringLiteral("claimed")},
                                   {QStringLiteral("amount"), 7800},
                                   {QStringLiteral("upi"), QStringLiteral("vermatiles@okaxis")},
                                   {QStringLiteral("setAt"), stamp(now - 5 * day)},
                                   {QStringLiteral("claimedAt"), stamp(now - 3 * hour)}});
    // Here the user comes first, as the customer, and the other person is the provider; the order
    // above has them the other way round.
    const QString toPay = o.addOrder(me, others.at(1 % others.size()), QStringLiteral("shop signboard"), QStringLiteral("accepted"));
    o.setJob(toPay, QJsonObject{{QStringLiteral("providerName"), nameOf(1)}, {QStringLiteral("createdAt"), stamp(now - 2 * day)}});
    o.setDeal(toPay, QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting")},
                                 {QStringLiteral("amount"), QStringLiteral("3,200")},
                                 {QStringLiteral("setAt"), stamp(now - 1 * day)}});
    const QString paid = o.addOrder(me, others.at(2 % others.size()), QStringLiteral("delivery van hire"), QStringLiteral("completed"));
    o.setJob(paid, QJsonObject{{QStringLiteral("providerName"), nameOf(2)}, {QStringLiteral("createdAt"), stamp(now - 9 * day)}});
    // doneAt adds two hours to the claim time, so the payment is confirmed after it was reported:
    // 7 days ago, then 6 days and 22 hours ago.
    o.setDeal(paid, QJsonObject{{QStringLiteral("status"), QStringLiteral("done")},
                                {QStringLiteral("amount"), 2500},
                                {QStringLiteral("setAt"), stamp(now - 8 * day)},
                                {QStringLiteral("claimedAt"), stamp(now - 7 * day)},
                                {QStringLiteral("doneAt"), stamp(now - 7 * day + 2 * hour)}});
    demo.orders = {claimed, toPay, paid};
    return demo;
}

} // namespace quel::service
