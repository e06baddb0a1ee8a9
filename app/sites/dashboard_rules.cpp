/*
 * Turns loosely typed JSON and site notes into what the dashboard shows: counts, labels, sort
 * orders and grid sizes. Values pass through the local textOf and none first, so odd or missing
 * input becomes a default instead of an error. applyLive merges a round of answers into LiveHeld,
 * boxCounts reads that state together with the notes sorted by secOfNote, and gridKeys uses the
 * counts to choose the boxes. For responses, parseResponses builds the table that the other
 * response functions index by row. Apart from LiveHeld and cellKind's optional path, nothing
 * passed in is changed.
 */
#include "sites/dashboard_rules.h"

#include "business/doc_view.h"
#include "sites/note_text.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace quel {

// The order matters twice: gridKeys returns boxes in this order, and secRow falls back to the
// first row, so "dashboard" has to stay at the front.
const std::array<Sec, 7> kSecs{{
    {"dashboard", "Dashboard", "/dashboard.html", "grid", 0x6366F1},
    {"services", "My services", "/dashboard.html#services", "tools", 0x0EA5E9},
    {"orders", "Orders", "/dashboard.html#orders", "bag", 0xF59E0B},
    {"khata", "Rar Uri", "/dashboard.html#khata", "book", 0x10B981},
    {"leads", "Leads", "/dashboard.html#leads", "target", 0xEF4444},
    {"crm", "CRM", "/dashboard.html#crm", "group", 0xEC4899},
    {"settings", "Settings", "/dashboard.html#settings", "settings", 0x64748B},
}};

const Sec &secRow(const QString &key) {
    for (const Sec &s : kSecs)
        if (key == QLatin1String(s.key)) return s;
    return kSecs[0];
}

QString cap(const QString &text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

namespace {

// Digits grouped by commas, as people write amounts: "12,000", "12,34,567.50".
const QRegularExpression &groupedNumber() {
    // At least one comma followed by two or three digits is required, which admits both thousands
    // and lakh grouping. "1,2" does not match, keeps its comma and is then refused as a number.
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]{1,3}(?:,[0-9]{2,3})+(?:\\.[0-9]+)?$"));
    return re;
}

std::optional<double> numberText(const QString &raw) {
    QString t = jsTrim(raw);
    if (t.isEmpty()) return std::nullopt;
    if (groupedNumber().match(t).hasMatch()) t.remove(QLatin1Char(','));
    bool good = false;
    const double v = t.toDouble(&good);
    if (!good || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The one conversion to text that the rest of this file relies on. Missing and null give "", and
// lists and objects give compact JSON, so callers can compare or show the result without checking
// the type first.
QString textOf(const QJsonValue &v) {
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Every whole number below 9.0e15 is held exactly by a double, so 42.0 prints as "42" with
        // no exponent. Other numbers use 17 significant digits, enough to read the same double
        // back.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default: return {};
    }
}

// An empty text is not "none": rs gives "" for null but ₹0 for "".
bool none(const QJsonValue &v) { return v.isUndefined() || v.isNull(); }

} // namespace

// Anything that is not a JSON number goes through its text, so true, a list or a word ends up as
// 0, like a missing value.
double moneyOf(const QJsonValue &value) {
    if (value.isDouble()) return std::isfinite(value.toDouble()) ? value.toDouble() : 0;
    if (none(value)) return 0;
    return numberText(textOf(value)).value_or(0);
}

QString rs(const QJsonValue &value) {
    if (none(value)) return {};
    const double v = moneyOf(value);
    const bool whole = std::floor(v) == v;
    QString n = QString::number(v, 'f', whole ? 0 : 2);
    // A negative zero counts as whole and can be printed with its sign, which would show as ₹-0.
    if (n == QLatin1String("-0")) n = QStringLiteral("0");
    return QStringLiteral("₹") + n;
}

qint64 msOf(const QJsonValue &value) {
    if (none(value)) return 0;
    QString t = jsTrim(textOf(value));
    if (t.isEmpty()) return 0;
    // Brings "2024-05-01 10:30:00" into the ISO form with a T between date and time before
    // parsing.
    if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    // Ten characters can only be a bare date, which counts from the start of that day in local
    // time. Longer texts are parsed as a date-time, where a zone in the text is honoured.
    if (t.size() == 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        return d.isValid() ? d.startOfDay().toMSecsSinceEpoch() : 0;
    }
    const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    return dt.isValid() ? dt.toMSecsSinceEpoch() : 0;
}

QColor badgeFill(const QColor &colour) {
    QColor c = colour;
    c.setAlphaF(0.12f);
    return c;
}

// Walks the rules in order and stops at the first word found, so the address outranks the wording
// and earlier rules outrank later ones. Matching is by substring on lower-cased text, so the words
// in the table must be lower case too.
QString secOfNote(const SiteItem &note) {
    struct Rule {
        bool address;
        std::initializer_list<const char *> words;
        const char *key;
    };
    // Order decides overlaps. "/api/crm/dleads" also contains "/crm", so the leads rule must stand
    // before the crm rule. Among the word rules, "Payment request for order 5" goes to orders,
    // because "order" is tried before "payment request".
    static const Rule rules[] = {
        {true, {"#orders", "/api/jobs/"}, "orders"},
        {true, {"#khata"}, "khata"},
        {true, {"#leads", "/api/crm/dleads"}, "leads"},
        {true, {"#services", "/api/web-services"}, "services"},
        {true, {"#crm", "/crm"}, "crm"},
        {true, {"#sheets", "#pdf", "#quel", "#settings", "/api/drive", "/api/sheets", "/api/pdf"}, "dashboard"},
        {false, {"message from", "voice message", "enquiry", "order", "deal", "work completed"}, "orders"},
        {false, {"rar uri", "khata", "payment request", "clear due"}, "khata"},
        {false, {"lead"}, "leads"},
        {false, {"crm", "team"}, "crm"},
        {false, {"service"}, "services"},
    };
    const QString address = note.url.toLower();
    const QString words = (note.title + QLatin1Char(' ') + note.body).toLower();
    for (const Rule &r : rules) {
        const QString &hay = r.address ? address : words;
        for (const char *w : r.words)
            if (hay.contains(QLatin1String(w))) return QLatin1String(r.key);
    }
    return QStringLiteral("dashboard");
}

// "done" means the review has ended, whichever way it went; svcBadge tells approved from rejected.
// An absent or unknown status counts as pending, and so adds to the services count in boxCounts.
QString svcState(const QJsonObject &service) {
    const QString s = textOf(service.value(QLatin1String("status")));
    if (s == QLatin1String("approved") || s == QLatin1String("rejected")) return QStringLiteral("done");
    if (s == QLatin1String("changes_requested")) return QStringLiteral("progress");
    return QStringLiteral("pending");
}

QList<QJsonObject> maps(const QJsonValue &value) {
    QList<QJsonObject> out;
    if (!value.isArray()) return out;
    const QJsonArray a = value.toArray();
    out.reserve(a.size());
    for (const QJsonValue &v : a)
        if (v.isObject()) out.append(v.toObject());
    return out;
}

// Merges one round of answers into the held state. The steps build on each other: lists first,
// then the B2B switch, then the error, and last the choice of side, which needs the new lists. A
// list whose answer failed or was not an array keeps its earlier content.
void applyLive(LiveHeld &held, const std::array<LiveOutcome, 5> &outcomes) {
    // These pointers must stay in the order of the first four outcomes, since both share the index
    // i.
    std::optional<QList<QJsonObject>> *lists[4] = {&held.received, &held.placed, &held.mine, &held.catalogue};
    for (int i = 0; i < 4; ++i)
        if (!outcomes[i].failed && outcomes[i].value.isArray()) *lists[i] = maps(outcomes[i].value);
    const LiveOutcome &b2b = outcomes[4];
    if (!b2b.failed && b2b.value.isObject()) {
        const QJsonValue on = b2b.value.toObject().value(QLatin1String("on"));
        // Business orders count as on only for a real JSON true; a missing "on" or the text "true"
        // switches them off. A failed or malformed answer never gets here, so the last known
        // setting stays.
        held.b2bOff = !(on.isBool() && on.toBool());
    }
    // With business orders off, the received side and the services section are not available, so a
    // page standing on either is moved away, even if the user had picked that side.
    if (held.b2bOff.value_or(false)) {
        held.side = QStringLiteral("placed");
        if (held.section == QStringLiteral("services")) held.section.reset();
    }
    held.liveError.reset();
    // Only the first list that went wrong supplies the message, and a failed B2B answer alone
    // raises none. An answer that arrived but was not an array gets the general text.
    for (int i = 0; i < 4; ++i) {
        if (!outcomes[i].failed && outcomes[i].value.isArray()) continue;
        held.liveError = outcomes[i].failed && outcomes[i].message ? *outcomes[i].message : QString::fromUtf8(kLiveFailed);
        break;
    }
    // Opens on the placed side when that is the only one with orders, but never against the user's
    // own pick. Both lists must have loaded, since an unloaded list is not the same as an empty
    // one.
    if (!held.sidePicked && held.received && held.received->isEmpty() && held.placed && !held.placed->isEmpty())
        held.side = QStringLiteral("placed");
}

// Counts notes per box first, then lets each loaded list replace its box's count. A list not yet
// loaded therefore leaves the note count standing. The fresh counts come from notes alone and are
// not replaced.
BoxCounts boxCounts(const QList<SiteItem> &items, const QSet<QString> &newIds, const LiveHeld &live) {
    BoxCounts c;
    for (const SiteItem &i : items) {
        if (i.kind != QLatin1String("note")) continue;
        const QString key = secOfNote(i);
        c.count[key] += 1;
        if (newIds.contains(i.id)) c.fresh[key] += 1;
    }
    const bool off = live.b2bOff.value_or(false);
    const auto status = [](const QJsonObject &o) { return textOf(o.value(QLatin1String("status"))); };
    if (live.received || live.placed) {
        static const QStringList ended{QStringLiteral("completed"), QStringLiteral("declined"),
                                       QStringLiteral("refunded_no_response")};
        // Open orders are those whose status is not in the ended list, so an order with no status
        // still counts. Received ones are skipped while business orders are off.
        int n = 0;
        if (live.received && !off)
            for (const QJsonObject &o : *live.received) n += ended.contains(status(o)) ? 0 : 1;
        if (live.placed)
            for (const QJsonObject &o : *live.placed) n += ended.contains(status(o)) ? 0 : 1;
        c.count[QStringLiteral("orders")] = n;
    }
    // Only services still waiting for review are counted, so a service with requested changes
    // ("progress") is left out.
    if (live.mine) {
        int n = 0;
        for (const QJsonObject &s : *live.mine) n += svcState(s) == QLatin1String("pending") ? 1 : 0;
        c.count[QStringLiteral("services")] = n;
    }
    if (live.catalogue) c.count[QStringLiteral("dashboard")] = int(live.catalogue->size());
    if (live.received) {
        // Only what the box shows: with business orders off, received deals are not there.
        int n = 0;
        if (!off)
            for (const QJsonObject &o : *live.received) {
                const QJsonValue deal = o.value(QLatin1String("deal"));
                if (!deal.isObject()) continue;
                const QString s = textOf(deal.toObject().value(QLatin1String("status")));
                if (s == QLatin1String("waiting") || s == QLatin1String("unpaid")) ++n;
            }
        c.count[QStringLiteral("khata")] = n;
    }
    return c;
}

// With business orders off, services disappears outright, while leads stays as long as it has
// something to show. The counts should come from boxCounts for the same state, or a leads box with
// content could be hidden.
QStringList gridKeys(const BoxCounts &counts, bool b2bOff) {
    QStringList keys;
    for (const Sec &s : kSecs) {
        const QString key = QLatin1String(s.key);
        if (b2bOff && key == QLatin1String("services")) continue;
        if (b2bOff && key == QLatin1String("leads") && counts.count.value(key) < 1) continue;
        keys << key;
    }
    return keys;
}

// Takes 28 off the width for margins and puts gaps of 10 between tiles. Width 828 leaves 800,
// which gives 6 columns (800 / 130 = 6.15) and tiles of (800 - 50) / 6 = 125.
GridShape gridShape(double width) {
    GridShape g;
    const double block = std::max(1.0, width - 28);
    g.columns = std::clamp(int(std::floor(block / 130)), 3, 8);
    g.tile = std::max(1.0, (block - (g.columns - 1) * 10.0) / g.columns);
    // Recomputed from the tiles because their minimum of 1 can make the block wider than the
    // space: at width 40, three tiles of 1 and two gaps take 23, not 12.
    g.block = g.tile * g.columns + (g.columns - 1) * 10.0;
    return g;
}

namespace {

// JavaScript's white space, for the patterns below.
const QString kWs = QStringLiteral("[\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]");

// A word matched without case within ASCII only.
QString caseless(const char *word) {
    // Turns "from" into "[fF][rR][oO][mM]" and escapes anything that is neither a letter nor a
    // space, so the result can be placed inside a larger pattern.
    QString out;
    for (const char *p = word; *p; ++p) {
        const QChar c = QLatin1Char(*p);
        if (c.isLetter()) out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else if (c == QLatin1Char(' ')) out += QLatin1Char(' ');
        else out += QRegularExpression::escape(QString(c));
    }
    return out;
}

} // namespace

// Tries fixed phrases from the most specific test to the loosest: how the title starts, then words
// anywhere in title or body, and at last the note's own first words. The first hit wins, so a new
// phrase must go ahead of any broader one that would also match it.
QString shortOf(const SiteItem &note) {
    const QString t = jsTrim(note.title.toLower());
    const QString w = t + QLatin1Char(' ') + note.body.toLower();
    struct Starts {
        const char *prefix;
        const char *out;
    };
    static const Starts starts[] = {
        {"message from", "New message"}, {"new message", "New message"}, {"voice message", "Voice message"},
        {"deal done", "Deal done"}, {"deal amount", "Deal price"}, {"work completed", "Work done"},
        {"payment proof", "Payment proof"},
    };
    for (const Starts &s : starts)
        if (t.startsWith(QLatin1String(s.prefix))) return QLatin1String(s.out);
    if (t.startsWith(QLatin1String("paid:")) && w.contains(QLatin1String("confirm"))) return QStringLiteral("Payment proof");
    // "payment request declined" has to come before "payment request", which is a prefix of it and
    // would otherwise take its notes.
    static const Starts pay[] = {
        {"payment received", "Payment received"}, {"payment not received", "Not received"},
        {"payment request declined", "Request declined"}, {"payment request", "Pay request"},
    };
    for (const Starts &s : pay)
        if (t.startsWith(QLatin1String(s.prefix))) return QLatin1String(s.out);
    static const Starts has[] = {
        {"new request", "New order"}, {"new order", "New order"}, {"accepted your", "Order accepted"},
        {"declined your request", "Order declined"}, {"invited you", "Team invite"}, {"joined your crm", "Member joined"},
        {"declined your crm invite", "Invite declined"}, {"asks to leave", "Leave request"},
        {"kept you in the team", "Kept in team"}, {"no longer in a crm team", "Removed from team"},
        {"permissions were changed", "Permissions changed"}, {"lead was given", "New lead"}, {"new lead", "New lead"},
        {"sent a scan", "New scan"}, {"sent a file", "New file"}, {"upi id", "UPI changed"}, {"clear due", "Due date"},
    };
    for (const Starts &s : has)
        if (w.contains(QLatin1String(s.prefix))) return QLatin1String(s.out);
    if (w.contains(QLatin1String("took ")) && w.contains(QLatin1String("own upi"))) return QStringLiteral("Money taken");
    if (w.contains(QLatin1String("received ")) && t.startsWith(QLatin1String("rar uri"))) return QStringLiteral("Money received");
    // Kept for last because a word like "approved" or "rejected" can easily appear in a note that
    // an earlier phrase describes better.
    static const Starts tail[] = {
        {"crm is on", "CRM on"}, {"turned off", "CRM off"}, {"approved", "Service approved"},
        {"changes needed", "Changes needed"}, {"rejected", "Changes needed"},
    };
    for (const Starts &s : tail)
        if (w.contains(QLatin1String(s.prefix))) return QLatin1String(s.out);

    // With no phrase matched, up to three words of the note serve as its title. If tidyNote leaves
    // "Backup finished today: ok" as it is, the pieces are "Backup", "finished" and "today:", and
    // the trailing colon is then cut off.
    const QString source = tidyNote(note.title.isEmpty() ? note.body : note.title);
    QStringList pieces;
    qsizetype i = 0;
    while (i < source.size() && pieces.size() < 3) {
        while (i < source.size() && isJsSpace(source.at(i))) ++i;
        const qsizetype from = i;
        while (i < source.size() && !isJsSpace(source.at(i))) ++i;
        if (i > from) pieces << source.mid(from, i - from);
    }
    QString out = pieces.join(QLatin1Char(' '));
    if (out.isEmpty()) return QStringLiteral("Notification");
    static const QRegularExpression trailing(QStringLiteral("[:\\-\\x{2013}\\x{2014}]+$"));
    out.remove(trailing);
    return out;
}

// Collects at most two parts, name before amount. A title "Message from Shop One: hello" with the
// body "₹ 1,200 for #57" gives "Shop One · ₹1,200"; without the amount it gives "Shop One · #57".
QString whoOf(const SiteItem &note) {
    // The name ends at a line break, middle dot, em dash or colon, and is cut at 40 characters.
    static const QRegularExpression fromRe(QStringLiteral("(?:%1|%2)%3+([^\\n\\x{B7}\\x{2014}:]{2,40})")
                                               .arg(caseless("message from"), caseless("from"), kWs));
    static const QRegularExpression roleRe(QStringLiteral("(?:Customer|Provider):%1*([^\\n]{2,40})").arg(kWs));
    static const QRegularExpression amountRe(QStringLiteral("\\x{20B9}%1?[0-9,]+(?:\\.[0-9]+)?").arg(kWs));
    static const QRegularExpression numberRe(QStringLiteral("#([0-9]{1,7})"));
    const QString text = note.title + QLatin1Char('\n') + note.body;
    QStringList parts;
    // "from" is looked for only in the title, as the word is too common in a body. The "Customer:"
    // and "Provider:" labels are distinct enough to be searched for in both.
    QRegularExpressionMatch m = fromRe.match(note.title);
    if (!m.hasMatch()) m = roleRe.match(text);
    if (m.hasMatch()) parts << jsTrim(m.captured(1));
    const QRegularExpressionMatch a = amountRe.match(text);
    if (a.hasMatch()) {
        QString s = a.captured(0);
        s.removeIf([](QChar c) { return isJsSpace(c); });
        parts << s;
    }
    // The order number only fills a gap left by a missing name or amount.
    if (parts.size() < 2) {
        const QRegularExpressionMatch n = numberRe.match(text);
        if (n.hasMatch()) parts << n.captured(0);
    }
    return parts.mid(0, 2).join(QStringLiteral(" · "));
}

SvcBadge svcBadge(const QJsonObject &service) {
    const QString s = textOf(service.value(QLatin1String("status")));
    const QColor amber(0xD97706);
    if (s == QLatin1String("pending")) return {QStringLiteral("Waiting for approval"), amber};
    if (s == QLatin1String("changes_requested")) return {QStringLiteral("Changes needed"), amber};
    if (s == QLatin1String("approved")) return {QStringLiteral("Live"), QColor(0x16A34A)};
    if (s == QLatin1String("rejected")) return {QStringLiteral("Not approved"), QColor(0xDC2626)};
    // A status not listed above is shown as it came, in amber, so a new state on the service's
    // side stays visible.
    return {s, amber};
}

// Gives other files this file's textOf; khata_rules.cpp reads its values through it.
QString jsonText(const QJsonValue &id) { return textOf(id); }

QString deleteServiceText(const QJsonObject &service) {
    const QJsonValue name = service.value(QLatin1String("name"));
    // An absent name becomes "this service", which cap then turns into "This service" at the start
    // of the sentence.
    const QString shown = cap(name.isUndefined() ? QStringLiteral("this service") : textOf(name));
    QString text = QLatin1Char('"') + shown + QStringLiteral("\" will be removed from your services");
    if (textOf(service.value(QLatin1String("status"))) == QLatin1String("approved"))
        text += QStringLiteral(" and will no longer be live");
    return text + QStringLiteral(". This cannot be undone.");
}

// Dates that are missing or unreadable come back from msOf as 0 and so sink below dated services.
// The stable sort keeps the service's own order among equal times.
QList<QJsonObject> servicesSorted(const QList<QJsonObject> &services) {
    QList<QJsonObject> out = services;
    std::stable_sort(out.begin(), out.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const qint64 x = msOf(a.value(QLatin1String("submittedAt")));
        const qint64 y = msOf(b.value(QLatin1String("submittedAt")));
        if ((x > 0) != (y > 0)) return x > 0;
        return x > y;
    });
    return out;
}

// Any part with the wrong shape is read as empty, so a bad answer gives an empty table. A row that
// is not a list still adds an empty row, which keeps row numbers in step with the status list.
Responses parseResponses(const QJsonValue &answer) {
    Responses r;
    const QJsonObject o = answer.toObject();
    for (const QJsonValue &h : o.value(QLatin1String("headers")).toArray()) r.headers << textOf(h);
    for (const QJsonValue &row : o.value(QLatin1String("rows")).toArray()) {
        QStringList cells;
        // A null cell is kept as an empty one, because dropping it would shift later cells under
        // the wrong headers.
        for (const QJsonValue &c : row.toArray()) cells << (c.isNull() ? QString() : textOf(c));
        r.rows << cells;
    }
    const QJsonArray status = o.value(QLatin1String("status")).toArray();
    // Makes the status list exactly as long as the rows: missing or null entries become nullopt,
    // which responseKey reports as "none", and surplus ones are ignored.
    for (qsizetype i = 0; i < r.rows.size(); ++i) {
        const QJsonValue s = i < status.size() ? status.at(i) : QJsonValue();
        r.status << (none(s) ? std::nullopt : std::optional<QString>(textOf(s)));
    }
    return r;
}

QString responseKey(const Responses &r, qsizetype row) {
    // value() gives an empty optional for a row out of range, so such a row also yields "none".
    // The const reference keeps the returned temporary alive to the end of the function.
    const std::optional<QString> &s = r.status.value(row);
    return s ? *s : QStringLiteral("none");
}

QString responseCol(const Responses &r, const QStringList &row, const QString &title) {
    const qsizetype c = r.headers.indexOf(title);
    // A row may be shorter than the headers; value() then gives "" where at() would assert. With
    // repeated titles the first column is used.
    return c < 0 ? QString() : row.value(c);
}

QHash<QString, int> responseCounts(const Responses &r) {
    QHash<QString, int> c;
    for (qsizetype i = 0; i < r.rows.size(); ++i) c[responseKey(r, i)] += 1;
    return c;
}

namespace {
// The order is firstTab's order of preference: with only "closed" and "none" rows present, the
// page opens on "closed".
const char *const kTabs[] = {"pending", "progress", "done", "closed", "none"};
}

QString firstTab(const QHash<QString, int> &counts) {
    for (const char *k : kTabs)
        if (counts.value(QLatin1String(k)) > 0) return QLatin1String(k);
    return QStringLiteral("pending");
}

// The first three tabs are always there, even with no rows, so firstTab's fallback "pending"
// always has a tab to land on.
QStringList responseTabs(const QHash<QString, int> &counts) {
    QStringList tabs{QStringLiteral("pending"), QStringLiteral("progress"), QStringLiteral("done")};
    for (const char *k : {"closed", "none"})
        if (counts.value(QLatin1String(k)) > 0) tabs << QLatin1String(k);
    return tabs;
}

TabLook responseTab(const QString &key) {
    if (key == QLatin1String("pending")) return {QStringLiteral("Pending"), QColor(0xF59E0B)};
    if (key == QLatin1String("progress")) return {QStringLiteral("In progress"), QColor(0x3B82F6)};
    if (key == QLatin1String("done")) return {QStringLiteral("Complete"), QColor(0x10B981)};
    if (key == QLatin1String("closed")) return {QStringLiteral("Closed"), QColor(0x64748B)};
    // Takes the "none" key, for rows without a state, along with any key not listed above.
    return {QStringLiteral("Earlier"), QColor(0x94A3B8)};
}

// Document links are tested first, because an https or "/api/" link would also match the file
// pattern below. `path` is written only when the answer is "doc".
QString cellKind(const QString &cell, const QString &site, QString *path) {
    if (const std::optional<QString> p = docPathOf(cell, site)) {
        if (path) *path = *p;
        return QStringLiteral("doc");
    }
    // The start anchor covers only the address prefixes; "response-file" is matched anywhere in
    // the cell.
    static const QRegularExpression file(QStringLiteral("^(?:/[aA][pP][iI]/|[hH][tT][tT][pP][sS]?://|[dD][aA][tT][aA]:)|"
                                                        "[rR][eE][sS][pP][oO][nN][sS][eE]-[fF][iI][lL][eE]"));
    if (file.match(jsTrim(cell)).hasMatch()) return QStringLiteral("file");
    return QStringLiteral("text");
}

// `row` must be a valid index, as at() is used on it. Each call scans the rows above, so building
// the ids of a whole table takes quadratic time.
QString responseRowId(const Responses &r, qsizetype row) {
    const QStringList &cells = r.rows.at(row);
    const QString who = responseCol(r, cells, QStringLiteral("Submitted by"));
    const QString when = responseCol(r, cells, QStringLiteral("Timestamp"));
    // Rows with the same submitter and time are told apart by their place among them.
    int same = 0;
    for (qsizetype i = 0; i < row; ++i)
        if (responseCol(r, r.rows.at(i), QStringLiteral("Submitted by")) == who &&
            responseCol(r, r.rows.at(i), QStringLiteral("Timestamp")) == when)
            ++same;
    // The unit separator keeps the fields from running together. Two rows with the same submitter
    // and time get 0 and 1 from the top, so their ids hold only while their relative order does.
    // If both columns are absent, the last field is simply the row number.
    return who + QChar(0x1F) + when + QChar(0x1F) + QString::number(same);
}

} // namespace quel
