/*
 * Builds the ledger view out of orders with deals and the user's own entries, and writes the
 * reminder messages for unpaid amounts. dealState and ownState map the two kinds of record onto
 * the same three states, which lets khataView sum, count and list them together. dueText and
 * ownDueText write the message, phoneOf and ownNumber find a ten-digit number, and whatsAppAddress
 * accepts both in that form. Amounts are read by the dashboard's moneyOf, so unreadable ones count
 * as 0.
 */
#include "sites/khata_rules.h"

#include "sites/dashboard_rules.h"
#include "sites/note_text.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace quel {

namespace {

QString textOf(const QJsonValue &v) {
    if (v.isUndefined() || v.isNull()) return {};
    return jsonText(v);
}

} // namespace

double amt(const QJsonValue &value) { return moneyOf(value); }

std::optional<QJsonObject> dealOf(const QJsonObject &order) {
    const QJsonValue d = order.value(QLatin1String("deal"));
    if (!d.isObject()) return std::nullopt;
    return d.toObject();
}

// No state means the order does not belong in the ledger: it has no deal, or the deal's status is
// not one of these four. khataView filters on this, so any status added here also brings its
// orders into the view.
std::optional<QString> dealState(const QJsonObject &order) {
    const std::optional<QJsonObject> deal = dealOf(order);
    if (!deal) return std::nullopt;
    const QString s = textOf(deal->value(QLatin1String("status")));
    if (s == QLatin1String("waiting") || s == QLatin1String("unpaid")) return QStringLiteral("pending");
    if (s == QLatin1String("claimed")) return QStringLiteral("progress");
    if (s == QLatin1String("done")) return QStringLiteral("done");
    return std::nullopt;
}

QString ownState(const QJsonObject &entry) {
    // What is still due decides first, so an entry with nothing due is done even if "cleared" is
    // 0. Due 300 with cleared 200 is in progress; due 500 with cleared 0 is pending.
    if (amt(entry.value(QLatin1String("due"))) <= 0) return QStringLiteral("done");
    if (amt(entry.value(QLatin1String("cleared"))) > 0) return QStringLiteral("progress");
    return QStringLiteral("pending");
}

QString khataLabel(const QString &state) {
    if (state == QLatin1String("progress")) return QStringLiteral("In progress");
    if (state == QLatin1String("done")) return QStringLiteral("Complete");
    return QStringLiteral("Pending");
}

QRgb khataColour(const QString &state) {
    if (state == QLatin1String("progress")) return 0x3B82F6;
    if (state == QLatin1String("done")) return 0x10B981;
    return 0xF59E0B;
}

bool overdue(const QJsonObject &entry, const QString &today) {
    const QString by = jsTrim(textOf(entry.value(QLatin1String("clearBy"))));
    // Dates are compared as text, which is right only when both are written as yyyy-MM-dd:
    // "2024-05-09" comes before "2024-05-10". An entry due today is not yet overdue.
    return !by.isEmpty() && by < today && amt(entry.value(QLatin1String("due"))) > 0;
}

QString digitsOf(const QJsonValue &value) {
    QString out;
    for (const QChar c : textOf(value))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

KhataView khataView(const std::optional<QList<QJsonObject>> &received, const std::optional<QList<QJsonObject>> &placed,
                    const std::optional<QList<QJsonObject>> &own, bool b2bOff, const QString &dealSide,
                    const QString &stateTab) {
    KhataView v;
    // In both arrays index 0 is the side that receives money and index 1 the side that pays.
    QList<QJsonObject> orders[2];
    // Turning business orders off hides the deals only; the user's own entries are still shown.
    if (!b2bOff) {
        if (received)
            for (const QJsonObject &o : *received)
                if (dealState(o)) orders[0].append(o);
        if (placed)
            for (const QJsonObject &o : *placed)
                if (dealState(o)) orders[1].append(o);
    }
    QList<QJsonObject> entries[2];
    if (own)
        for (const QJsonObject &e : *own) {
            // An entry with no positive amount ever added is skipped, and does not make its side
            // count as having content.
            if (amt(e.value(QLatin1String("added"))) <= 0) continue;
            const bool supplier = textOf(e.value(QLatin1String("kind"))) == QLatin1String("supplier");
            entries[supplier ? 1 : 0].append(e);
        }
    v.receiveHas = !orders[0].isEmpty() || !entries[0].isEmpty();
    v.payHas = !orders[1].isEmpty() || !entries[1].isEmpty();
    v.side = dealSide;
    // Leaves an empty receive side only if the pay side has something. There is no switch the
    // other way, so a chosen "placed" side can be shown empty.
    if (!v.receiveHas && v.payHas) v.side = QStringLiteral("placed");
    const int s = v.side == QLatin1String("received") ? 0 : 1;
    v.sideEmpty = orders[s].isEmpty() && entries[s].isEmpty();
    // Sums and counts cover every state of the side, while rows are kept only for the open tab.
    // The dereference is sound because only orders with a state were collected above.
    for (const QJsonObject &o : orders[s]) {
        const QString st = *dealState(o);
        v.sums[st] += amt(dealOf(o)->value(QLatin1String("amount")));
        v.counts[st] += 1;
        if (st == stateTab) v.rows.append({false, o, st, msOf(dealOf(o)->value(QLatin1String("setAt")))});
    }
    for (const QJsonObject &e : entries[s]) {
        const QString st = ownState(e);
        // A finished entry has nothing due, so its sum shows what was cleared; the other states
        // add up what is still owed.
        v.sums[st] += amt(e.value(QLatin1String(st == QLatin1String("done") ? "cleared" : "due")));
        v.counts[st] += 1;
        const double last = e.value(QLatin1String("last")).toDouble(0);
        // Converting a double outside qint64's range is undefined, so the size is checked first. A
        // missing or non-numeric "last" becomes 0 and sorts behind positive times.
        const qint64 time = std::isfinite(last) && std::fabs(last) < 9.0e15 ? qint64(last) : 0;
        if (st == stateTab) v.rows.append({true, e, st, time});
    }
    // Newest first. On equal times orders stay ahead of own entries, because they were appended
    // first.
    std::stable_sort(v.rows.begin(), v.rows.end(), [](const KhataRow &a, const KhataRow &b) { return a.time > b.time; });
    return v;
}

namespace {

// The UPI line, unless there is none (or the service wrote "null").
QString upiLine(const QJsonValue &upi) {
    const QString u = jsTrim(textOf(upi));
    if (u.isEmpty() || u == QLatin1String("null")) return {};
    return QStringLiteral("UPI: ") + u;
}

} // namespace

// Writes one line per fact and leaves out what is not known. Service "logo design", enquiry 12 and
// amount 1500 give "Logo design (Enquiry #12) ka ₹1500 baaki hai."
QString dueText(const QJsonObject &order) {
    QStringList lines;
    const QString name = cap(jsTrim(textOf(order.value(QLatin1String("customerName")))));
    lines << QStringLiteral("Namaste") + (name.isEmpty() ? QString() : QLatin1Char(' ') + name) + QLatin1Char(',');
    const QJsonValue service = order.value(QLatin1String("serviceName"));
    QString line = cap(service.isUndefined() || service.isNull() ? QStringLiteral("Your order") : textOf(service));
    const QJsonValue enquiry = order.value(QLatin1String("enquiryNo"));
    if (!enquiry.isUndefined() && !enquiry.isNull()) line += QStringLiteral(" (Enquiry #") + textOf(enquiry) + QLatin1Char(')');
    const std::optional<QJsonObject> deal = dealOf(order);
    line += QStringLiteral(" ka ") + (deal ? rs(deal->value(QLatin1String("amount"))) : QString()) + QStringLiteral(" baaki hai.");
    lines << line;
    if (deal) {
        const QString upi = upiLine(deal->value(QLatin1String("upi")));
        if (!upi.isEmpty()) lines << upi;
    }
    lines << QStringLiteral("Payment karke screenshot Brovenhal par Orders me bhej dijiye. Dhanyavaad.");
    return lines.join(QLatin1Char('\n'));
}

QString ownDueText(const QJsonObject &entry, const QJsonObject &me) {
    QStringList lines;
    lines << QStringLiteral("Namaste ") + cap(jsTrim(textOf(entry.value(QLatin1String("name"))))) + QStringLiteral(" ji,");
    QString shop = jsTrim(textOf(me.value(QLatin1String("shop"))));
    if (shop.isEmpty()) shop = QStringLiteral("Hamare");
    const QString by = jsTrim(textOf(entry.value(QLatin1String("clearBy"))));
    // The clear-by date is added in brackets only when there is one; otherwise the sentence just
    // ends.
    lines << shop + QStringLiteral(" ke ") + rs(entry.value(QLatin1String("due"))) + QStringLiteral(" baaki hain") +
                 (by.isEmpty() ? QStringLiteral(".") : QStringLiteral(" (Clear due date: ") + by + QStringLiteral(")."));
    const QString upi = upiLine(me.value(QLatin1String("upi")));
    if (!upi.isEmpty()) lines << upi;
    lines << QStringLiteral("Payment karke bata dijiye. Dhanyavaad.");
    return lines.join(QLatin1Char('\n'));
}

// Returns the first usable number among answers whose label speaks of a phone. One that fails the
// checks does not end the search, so a later answer can still supply it.
QString phoneOf(const QJsonObject &order) {
    for (const QJsonValue &a : order.value(QLatin1String("answers")).toArray()) {
        if (!a.isObject()) continue;
        // Lower-cased: the words are matched without case.
        const QString l = textOf(a.toObject().value(QLatin1String("label"))).toLower();
        if (!l.contains(QLatin1String("phone")) && !l.contains(QLatin1String("mobile")) &&
            !l.contains(QLatin1String("whatsapp")) && !l.contains(QLatin1String("contact")))
            continue;
        QString d = digitsOf(a.toObject().value(QLatin1String("value")));
        // Keeping the last ten digits drops a country code or leading zero. Indian mobile numbers
        // start with 6 to 9, hence the test on the first digit.
        if (d.size() > 10) d = d.right(10);
        if (d.size() == 10 && d.at(0) >= QLatin1Char('6')) return d;
    }
    return {};
}

QString ownNumber(const QJsonObject &entry) {
    const QString d = digitsOf(entry.value(QLatin1String("phone")));
    // Unlike phoneOf, the first digit is not checked; fewer than ten digits give "".
    return d.size() < 10 ? QString() : d.right(10);
}

// Works on UTF-8 bytes, so one character can become several escapes: "₹" gives %E2%82%B9, and the
// line breaks of the reminders become %0A.
QString encodeUriComponent(const QString &text) {
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray bytes = text.toUtf8();
    for (const char ch : bytes) {
        // char may be signed, and a negative value would make the shifted index below negative for
        // non-ASCII bytes.
        const uchar c = uchar(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '(' || c == ')') {
            out += QLatin1Char(char(c));
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[c >> 4]);
            out += QLatin1Char(hex[c & 15]);
        }
    }
    return out;
}

// The country code 91 is put in front here, so `number` must be the bare ten digits. When it is
// empty, the address carries the text without a recipient.
QString whatsAppAddress(const QString &text, const QString &number) {
    return QStringLiteral("https://wa.me/") + (number.isEmpty() ? QString() : QStringLiteral("91") + number) +
           QStringLiteral("?text=") + encodeUriComponent(text);
}

} // namespace quel
