/*
 * Turns an order's JSON into what the orders box shows: its state, badge, next step, tags, card
 * and place in the lists. The flag `received` picks the viewpoint: true reads the order as the
 * provider, false as the customer, and the same status often gives a different text for each.
 * ordersBox sorts and counts whole lists, while orderCard joins the smaller rules for one order.
 * Two statuses run side by side, the order's own and its deal's, and the order of the checks
 * decides which one speaks. Nothing is stored between calls, and missing or mistyped flags and
 * statuses read as false or empty.
 */
#include "sites/order_rules.h"

#include "core/json_read.h"
#include "sites/dashboard_rules.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>

namespace quel {

namespace {

QString textIf(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Only a JSON true counts; the number 1 or the text "true" reads as false.
bool isTrue(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

// An empty object still counts as a map, so an order with "deal": {} is treated as having a deal,
// only without status or amount.
std::optional<QJsonObject> mapOf(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

// Present and of a type the key may have: a number, or a text that is not empty.
bool present(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() || (v.isString() && !v.toString().isEmpty());
}

QString status(const QJsonObject &o) { return textIf(o, "status"); }

// The statuses of an order that is still open. A due date is shown only in these, and payNow asks
// for a waiting deal only in these.
bool active(const QString &s)
{
    return s == QLatin1String("awaiting_provider") || s == QLatin1String("accepted") ||
           s == QLatin1String("awaiting_acknowledgement");
}

QString dealStatus(const QJsonObject &o)
{
    const auto deal = mapOf(o, "deal");
    return deal ? textIf(*deal, "status") : QString();
}

// False without a deal, so callers need no separate check that one exists.
bool dealPayable(const QJsonObject &o)
{
    const auto deal = mapOf(o, "deal");
    return deal && isTrue(*deal, "payable");
}

// An unread count sent as text counts as 0 here.
double unreadOf(const QJsonObject &o)
{
    const auto chat = mapOf(o, "chat");
    if (!chat) return 0;
    const QJsonValue v = chat->value(QLatin1String("unread"));
    return v.isDouble() ? v.toDouble() : 0;
}

QString dayOrEmpty(const QJsonObject &o, const char *key) { return dayShort(o.value(QLatin1String(key))); }

} // namespace

// An unknown or missing status lands in "progress", so each order belongs to exactly one of the
// three tabs.
QString ordState(const QJsonObject &order)
{
    const QString s = status(order);
    if (s == QLatin1String("completed")) return QStringLiteral("done");
    if (s == QLatin1String("declined") || s == QLatin1String("refunded_no_response")) return QStringLiteral("cancel");
    return QStringLiteral("progress");
}

// The first match wins, and the deal's payment is looked at before the order's status. A completed
// order with an unpaid deal therefore reads "Unpaid" to the provider, not "Completed". The
// customer sees "Payment due" for it only when the deal is payable.
OrdBadge ordBadge(const QJsonObject &order, bool received)
{
    const QString s = status(order);
    const QString ds = dealStatus(order);
    const QString red = QLatin1String(kOrdRed), amber = QLatin1String(kOrdAmber), green = QLatin1String(kOrdGreen);
    const bool free = isTrue(order, "free");
    if (!received && dealPayable(order) && (ds == QLatin1String("waiting") || ds == QLatin1String("unpaid")))
        return {QStringLiteral("Payment due"), red};
    if (received && ds == QLatin1String("unpaid")) return {QStringLiteral("Unpaid"), red};
    if (s == QLatin1String("awaiting_provider"))
        return {received ? QStringLiteral("Needs your decision") : QStringLiteral("Waiting for provider"), amber};
    if (s == QLatin1String("awaiting_acknowledgement"))
        return {received ? QStringLiteral("Waiting for client") : QStringLiteral("Confirm this"), amber};
    // Must come before the plain "accepted" check, which would otherwise take late orders too.
    if (s == QLatin1String("accepted") && isTrue(order, "overdue")) return {QStringLiteral("Overdue"), red};
    if (s == QLatin1String("accepted")) return {QStringLiteral("Accepted"), green};
    if (s == QLatin1String("completed")) return {QStringLiteral("Completed"), green};
    if (s == QLatin1String("declined"))
        return {free ? QStringLiteral("Declined") : QStringLiteral("Declined - refunded"), red};
    if (s == QLatin1String("refunded_no_response"))
        return {free ? QStringLiteral("Closed - no response") : QStringLiteral("Refunded - no response"), red};
    // A status not known here is shown as its raw text in amber.
    return {s, amber};
}

// Tells whether this side has something to act on. A claimed payment waits for the provider, a
// waiting payable deal for the customer. When no such step applies, an unread chat message is
// enough on either side.
bool needsYou(const QJsonObject &order, bool received)
{
    const QString s = status(order);
    const QString ds = dealStatus(order);
    if (received) {
        if (s == QLatin1String("awaiting_provider")) return true;
        if (s == QLatin1String("accepted") && isTrue(order, "overdue")) return true;
        if (ds == QLatin1String("claimed")) return true;
    } else {
        if (s == QLatin1String("awaiting_acknowledgement")) return true;
        if (ds == QLatin1String("waiting") && dealPayable(order)) return true;
    }
    return unreadOf(order) > 0;
}

// Depends on the deal alone, whatever the order's status, so a completed order can still be due.
bool isDue(const QJsonObject &order)
{
    const QString ds = dealStatus(order);
    return dealPayable(order) && (ds == QLatin1String("waiting") || ds == QLatin1String("unpaid"));
}

// Narrower than isDue: a waiting deal counts only while the order is open. For a completed order
// with a payable deal, "waiting" gives false here but true in isDue, and "unpaid" gives true in
// both.
bool payNow(const QJsonObject &order, bool received)
{
    if (received || !dealPayable(order)) return false;
    const QString ds = dealStatus(order);
    return ds == QLatin1String("unpaid") || (ds == QLatin1String("waiting") && active(status(order)));
}

// Picks one line of text and its kind, where "do" and "bad" make the card urgent in orderCard.
// Closed orders come first, then an unpaid deal for both sides, then the steps of the side asked
// for. A completed order with an unpaid deal therefore says "Done" here although its badge speaks
// of the payment. An order matching no branch keeps an empty text.
NextStep nextOf(const QJsonObject &order, bool received)
{
    const QString s = status(order);
    const auto deal = mapOf(order, "deal");
    const QString ds = dealStatus(order);
    const bool free = isTrue(order, "free");
    const QString ackDue = dayOrEmpty(order, "acknowledgeDueAt");
    const QString refundDue = dayOrEmpty(order, "autoRefundDueAt");
    const bool overdue = isTrue(order, "overdue");

    NextStep out;
    if (s == QLatin1String("completed")) {
        out = {QStringLiteral("✅ Done ") + dayOrEmpty(order, "completedAt") +
                   (isTrue(order, "autoAcknowledged") ? QStringLiteral(" · closed (no reply)") : QString()),
               QStringLiteral("ok")};
    } else if (s == QLatin1String("declined")) {
        out = {QStringLiteral("✖ Declined ") + dayOrEmpty(order, "decidedAt") + (free ? QString() : QStringLiteral(" · refunded")),
               QStringLiteral("off")};
    } else if (s == QLatin1String("refunded_no_response")) {
        out = {QStringLiteral("✖ Closed · no reply ") + dayOrEmpty(order, "decidedAt") +
                   (free ? QString() : QStringLiteral(" · refunded")),
               QStringLiteral("off")};
    } else if (ds == QLatin1String("unpaid")) {
        out = {received ? QStringLiteral("❗ Not paid · stays due on client") : QStringLiteral("❗ Payment due · pay in Chat"),
               QStringLiteral("bad")};
    } else if (received) {
        // The order of this chain matters: a claimed payment is announced before a passed date,
        // and a passed date before a missing price. An overdue order without a deal thus shows the
        // date warning, not "Fix the price".
        if (s == QLatin1String("awaiting_provider")) out = {QStringLiteral("👉 Accept or decline"), QStringLiteral("do")};
        else if (ds == QLatin1String("claimed"))
            out = {QStringLiteral("👉 Payment came · check & confirm"), QStringLiteral("do")};
        else if (s == QLatin1String("accepted") && overdue)
            out = {QStringLiteral("⚠️ Date passed · finish or new date by ") + refundDue, QStringLiteral("bad")};
        else if (s == QLatin1String("accepted") && !deal) out = {QStringLiteral("👉 Fix the price"), QStringLiteral("do")};
        else if (s == QLatin1String("accepted")) out = {QStringLiteral("🔨 Do the work · then mark done"), QString()};
        else if (s == QLatin1String("awaiting_acknowledgement"))
            out = {(deal && dealPayable(order) ? QStringLiteral("⏳ Client to pay") : QStringLiteral("⏳ Client to confirm")) +
                       QStringLiteral(" · auto-closes ") + ackDue,
                   QString()};
    } else {
        if (s == QLatin1String("awaiting_provider")) out = {QStringLiteral("⏳ Waiting for provider"), QString()};
        else if (ds == QLatin1String("claimed")) out = {QStringLiteral("⏳ Paid · provider to confirm"), QString()};
        else if (s == QLatin1String("accepted") && overdue)
            out = {QStringLiteral("⚠️ Late · ") + (free ? QStringLiteral("closes") : QStringLiteral("refund")) +
                       QLatin1Char(' ') + refundDue + QStringLiteral(" if no reply"),
                   QStringLiteral("bad")};
        else if (s == QLatin1String("accepted") && !deal) out = {QStringLiteral("👉 Fix the price"), QStringLiteral("do")};
        else if (s == QLatin1String("accepted")) out = {QStringLiteral("🔨 Provider working · pay after proof"), QString()};
        else if (s == QLatin1String("awaiting_acknowledgement"))
            out = {deal && dealPayable(order)
                       ? QStringLiteral("👉 Pay ") + rs(deal->value(QLatin1String("amount"))) + QStringLiteral(" by ") + ackDue
                       : QStringLiteral("👉 Check proof & confirm by ") + ackDue,
                   QStringLiteral("do")};
    }
    // Added to whatever was chosen above, closed orders included, and only on the customer's side.
    // The separator is left out when there is no text before it.
    if (!received && present(order, "customerDeactivatedUntil")) {
        if (!out.text.isEmpty()) out.text += QStringLiteral(" · ");
        out.text += QStringLiteral("⛔ Account paused till ") + dayOrEmpty(order, "customerDeactivatedUntil");
    }
    return out;
}

QStringList miniSteps(const QJsonObject &order)
{
    const QString s = status(order);
    const bool activeDone = s == QLatin1String("awaiting_acknowledgement") || s == QLatin1String("completed");
    const bool closed = s == QLatin1String("declined") || s == QLatin1String("refunded_no_response");
    const bool deal = mapOf(order, "deal").has_value();
    const QString ds = dealStatus(order);
    QStringList out;
    out << (closed ? QStringLiteral("no") : s == QLatin1String("awaiting_provider") ? QStringLiteral("now") : QStringLiteral("done"));
    out << (closed                            ? QStringLiteral("todo")
            : deal                            ? QStringLiteral("done")
            : s == QLatin1String("accepted") ? QStringLiteral("now")
            : activeDone                      ? QStringLiteral("skip")
                                              : QStringLiteral("todo"));
    out << (activeDone                                 ? QStringLiteral("done")
            : s == QLatin1String("accepted") && deal ? QStringLiteral("now")
                                                       : QStringLiteral("todo"));
    // A deal that is done marks the payment done whatever the order's status. Otherwise payment
    // becomes the current step only once the work has been handed over.
    out << (ds == QLatin1String("done")  ? QStringLiteral("done")
            : activeDone && deal         ? QStringLiteral("now")
            : activeDone                 ? QStringLiteral("skip")
                                         : QStringLiteral("todo"));
    return out;
}

// Gives day and month, such as "5 Mar" for 2025-03-05, and an empty text for an empty or
// unreadable value. The month names are fixed English, whatever the system's language.
QString dayShort(const QJsonValue &value)
{
    QString text = json::textOf(value).value_or(QString());
    if (text.isEmpty()) return {};
    // A bare date becomes local midnight, so the conversion below cannot move it to another day. A
    // time with an offset can move: 2025-03-05T20:00:00Z shows as 6 Mar in India.
    if (text.size() <= 10) text += QStringLiteral("T00:00:00");
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) return {};
    at = at.toLocalTime();
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::number(at.date().day()) + QLatin1Char(' ') + QLatin1String(months[at.date().month() - 1]);
}

// ---- the card

QString proofPathOf(const QJsonObject &order)
{
    return QStringLiteral("/api/jobs/") + json::textOf(order.value(QLatin1String("id"))).value_or(QString()) +
           QStringLiteral("/proof");
}

// "Proof" stands in when there is no proof map, or its name is missing, empty or not text.
QString proofNameOf(const QJsonObject &order)
{
    const auto proof = mapOf(order, "proof");
    const QString name = proof ? textIf(*proof, "originalName") : QString();
    return name.isEmpty() ? QStringLiteral("Proof") : name;
}

// The tags appear in the order they are appended here. The sent tag is always added, even when its
// date cannot be read; the others depend on their data.
QList<OrdTag> tagsOf(const QJsonObject &order)
{
    QList<OrdTag> out;
    const QString enquiry = json::textOf(order.value(QLatin1String("enquiryNo"))).value_or(QString());
    if (!enquiry.isEmpty()) out.append({QStringLiteral("#") + enquiry, {}});
    out.append({QStringLiteral("📅 Sent ") + dayOrEmpty(order, "createdAt"), {}});
    if (!isTrue(order, "free") && present(order, "amount"))
        out.append({QStringLiteral("💳 Advance ") + rs(order.value(QLatin1String("amount"))), {}});
    // The price tag is added for any deal; only "done" and "unpaid" change its text and kind, so a
    // waiting or claimed deal shows the bare amount.
    if (const auto deal = mapOf(order, "deal")) {
        const QString ds = textIf(*deal, "status");
        OrdTag t{QStringLiteral("💰 ") + rs(deal->value(QLatin1String("amount"))), {}};
        if (ds == QLatin1String("done")) {
            t.text += QStringLiteral(" paid");
            t.kind = QStringLiteral("ok");
        } else if (ds == QLatin1String("unpaid")) {
            t.text += QStringLiteral(" not paid");
            t.kind = QStringLiteral("bad");
        }
        out.append(t);
    }
    // A closed order keeps its completion date in the data but no longer shows it as due.
    if (present(order, "completionDate") && active(status(order))) {
        OrdTag t{QStringLiteral("🗓 Due ") + dayOrEmpty(order, "completionDate"), {}};
        const QJsonValue moved = order.value(QLatin1String("reschedules"));
        const qint64 n = moved.isDouble() ? json::wholeOf(moved).value_or(0) : 0;
        // With reschedules at 2 the tag ends in "moved 2×"; at 0, or when it is not a number,
        // nothing is added.
        if (n >= 1) t.text += QStringLiteral(" · moved ") + QString::number(n) + QStringLiteral("×");
        if (isTrue(order, "overdue")) t.kind = QStringLiteral("bad");
        out.append(t);
    }
    if (const auto meeting = mapOf(order, "meeting")) {
        QString text = QStringLiteral("🤝 ") + dayShort(meeting->value(QLatin1String("date"))) + QLatin1Char(' ') +
                       textIf(*meeting, "time");
        const QString where = textIf(*meeting, "where");
        if (!where.isEmpty()) text += QStringLiteral(" · ") + where;
        out.append({text, {}});
    }
    if (mapOf(order, "proof")) out.append({QStringLiteral("📎 Proof"), QStringLiteral("link"), true});
    return out;
}

// Builds the card from the rules above, all called with the same `received`, so badge, next step
// and urgency speak to the same person.
OrdCard orderCard(const QJsonObject &order, bool received)
{
    OrdCard c;
    c.id = json::textOf(order.value(QLatin1String("id"))).value_or(QString());
    c.key = QStringLiteral("o") + c.id;
    c.badge = ordBadge(order, received);
    const QString service = json::textOf(order.value(QLatin1String("serviceName"))).value_or(QString());
    c.service = cap(service.isEmpty() ? QStringLiteral("Order") : service);
    c.enquiry = json::textOf(order.value(QLatin1String("enquiryNo"))).value_or(QString());
    // The other party's name: the customer for the provider, the provider for the customer.
    c.counterpart =
        cap(json::textOf(order.value(QLatin1String(received ? "customerName" : "providerName"))).value_or(QString()).trimmed());
    c.createdMs = msOf(order.value(QLatin1String("createdAt")));
    if (const auto chat = mapOf(order, "chat")) {
        const QJsonValue u = chat->value(QLatin1String("unread"));
        if (u.isDouble()) c.unread = json::wholeOf(u).value_or(0);
    }
    c.next = nextOf(order, received);
    // A deal's price takes the place of the advance, so the card shows one amount. Without a deal,
    // the advance is shown unless the order is free or has no amount.
    if (const auto deal = mapOf(order, "deal")) {
        c.amount = rs(deal->value(QLatin1String("amount")));
        c.amountLabel = textIf(*deal, "status") == QLatin1String("done") ? QStringLiteral("Paid") : QStringLiteral("Price");
    } else {
        const QJsonValue amount = order.value(QLatin1String("amount"));
        if (!isTrue(order, "free") && !amount.isUndefined() && !amount.isNull()) c.amount = rs(amount);
        if (!c.amount.isEmpty()) c.amountLabel = QStringLiteral("Advance");
    }
    // payNow catches what the next step misses: a completed order with an unpaid, payable deal has
    // the kind "ok", yet is urgent for the customer.
    c.urgent = c.next.kind == QLatin1String("do") || c.next.kind == QLatin1String("bad") || payNow(order, received);
    c.needs = needsYou(order, received);
    const QJsonValue answers = order.value(QLatin1String("answers"));
    if (answers.isArray()) {
        for (const QJsonValue &a : answers.toArray()) {
            if (!a.isObject()) continue;
            const QJsonObject m = a.toObject();
            const QString label = json::textOf(m.value(QLatin1String("label"))).value_or(QString()).trimmed();
            // An answer without a label is dropped, while one with an empty value stays.
            if (label.isEmpty()) continue;
            c.answers.append({cap(label), json::textOf(m.value(QLatin1String("value"))).value_or(QString()).trimmed()});
        }
    }
    return c;
}

// ---- the box

OrdersBox ordersBox(const std::optional<QList<QJsonObject>> &received, const std::optional<QList<QJsonObject>> &placed,
                    bool b2bOff, const QString &side, const QString &stateTab)
{
    // Turning b2bOff on forces the placed side and hides the button for the other, whatever side
    // was asked for. Otherwise any side but "placed" falls back to "received".
    OrdersBox box;
    box.shownSide = b2bOff ? QStringLiteral("placed") : side;
    if (box.shownSide != QLatin1String("placed")) box.shownSide = QStringLiteral("received");
    box.receivedButton = !b2bOff;
    const bool rec = box.shownSide == QLatin1String("received");
    // Both sides are counted whichever is shown, so the count of the hidden side is known too. An
    // absent list leaves its count as it was.
    if (received)
        for (const QJsonObject &o : *received) box.needsReceived += needsYou(o, true) ? 1 : 0;
    if (placed)
        for (const QJsonObject &o : *placed) box.needsPlaced += needsYou(o, false) ? 1 : 0;
    const QList<QJsonObject> list = (rec ? received : placed).value_or(QList<QJsonObject>());
    // Only the names ordState can return are used; any other tab text becomes "progress".
    box.tab = stateTab == QLatin1String("done") || stateTab == QLatin1String("cancel") ? stateTab : QStringLiteral("progress");
    QList<std::pair<qint64, QJsonObject>> shown;
    // The three counts cover the whole side, while only orders of the chosen tab are kept for the
    // cards.
    for (const QJsonObject &o : list) {
        const QString st = ordState(o);
        if (st == QLatin1String("done")) ++box.done;
        else if (st == QLatin1String("cancel")) ++box.cancel;
        else ++box.progress;
        if (st == box.tab) shown.append({msOf(o.value(QLatin1String("createdAt"))), o});
    }
    // Newest first. The stable sort keeps orders with equal times in the order they came, so they
    // do not swap places between calls.
    std::stable_sort(shown.begin(), shown.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &p : shown) box.cards.append(p.second);
    // Dues ignore the chosen tab and keep the list's own order, so a completed but unpaid order
    // still appears among them while another tab is open. They stay empty on the received side.
    if (!rec && placed)
        for (const QJsonObject &o : *placed)
            if (isDue(o)) box.dues.append(o);
    // Set even when there are cards. An empty side gets its own text, apart from a tab that is
    // empty while the side has other orders; an absent list reads like an empty one.
    if (list.isEmpty())
        box.emptyText = rec ? QStringLiteral("No one has applied for one of your services yet.")
                            : QStringLiteral("You have not applied for a service yet.");
    else if (box.tab == QLatin1String("done")) box.emptyText = QStringLiteral("Nothing completed yet.");
    else if (box.tab == QLatin1String("cancel")) box.emptyText = QStringLiteral("Nothing cancelled.");
    else box.emptyText = QStringLiteral("Nothing pending.");
    return box;
}

// Joins the deal's amount, the provider and the service. Both separators are written even when a
// name is missing.
QString dueLine(const QJsonObject &order)
{
    const auto deal = mapOf(order, "deal");
    return rs(deal ? deal->value(QLatin1String("amount")) : QJsonValue()) + QStringLiteral(" · ") +
           cap(json::textOf(order.value(QLatin1String("providerName"))).value_or(QString())) + QStringLiteral(" · ") +
           cap(json::textOf(order.value(QLatin1String("serviceName"))).value_or(QString()));
}

} // namespace quel
