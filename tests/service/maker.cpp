/*
 * Answers the HTTP paths for leads, the platform switch, the login list, payout details and the
 * CRM plan, all from tables held in memory. owns() says whether a path belongs here, and answer()
 * then dispatches it to leads(), logins() or payout(), or handles the switch and the CRM itself.
 * Seeding methods write the same tables that the paths read, so a change by either shows in the
 * next answer. Leads are kept by lead id with their owner's id inside, and the rest is kept per
 * user id. PDF rendering, the list of app sessions and ending a session go through callbacks, and
 * the code copes when one is unset.
 */
#include "service/maker.h"

#include <QDateTime>
#include <algorithm>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

namespace quel::service {

namespace {

// An array goes out as an array and anything else as an object, so null, undefined or a plain
// scalar becomes {}.
QByteArray json(const QJsonValue &v) {
    return v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                       : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
}

ExtraAnswer ok(const QJsonValue &v) { return ExtraAnswer{200, json(v)}; }

// Refusals share one body shape, {"error": "..."}, with the text meant for the person to read.
ExtraAnswer fail(int status, const QString &error) {
    return ExtraAnswer{status, json(QJsonObject{{QStringLiteral("error"), error}})};
}

// Applied to one segment after the path is split, so an encoded slash (%2F) inside an id does not
// add a segment.
QString decoded(const QString &segment) { return QUrl::fromPercentEncoding(segment.toUtf8()); }

// Fixed-width UTC text with milliseconds: 0 gives 1970-01-01T00:00:00.000Z. leadIds() sorts these
// as strings, so the format must keep text order equal to time order.
QString iso(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

// One non-blank text among the three is enough for a response to count as given. Spaces alone do
// not count, and a value that is not a string reads as empty.
bool filled(const QJsonObject &a) {
    for (const char *key : {"name", "description", "thinking"})
        if (!a.value(QLatin1String(key)).toString().trimmed().isEmpty()) return true;
    return false;
}

// "Quelmo app on Windows" from the client's User-Agent.
QString describe(const QString &agent) {
    const QString a = agent.toLower();
    // The first matching system wins, and an agent that names none of them keeps the plain name
    // without a suffix.
    QString what = QStringLiteral("Quelmo app");
    if (a.contains(QLatin1String("windows")))
        what += QStringLiteral(" on Windows");
    else if (a.contains(QLatin1String("linux")))
        what += QStringLiteral(" on Linux");
    else if (a.contains(QLatin1String("mac")))
        what += QStringLiteral(" on Mac");
    return what;
}

} // namespace

Maker::Maker(QObject *parent) : QObject(parent) {
    // The clock is a stored function giving wall-clock milliseconds by default; leads() takes the
    // time of a read mark from it.
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// Matches whole paths or a prefix ending in a slash. answer() tests looser prefixes, so it relies
// on this check having passed first: /api/leadsheet is refused here but would reach leads() there.
bool Maker::owns(const QString &path) {
    return path == QLatin1String("/api/leads") || path.startsWith(QLatin1String("/api/leads/")) ||
           path == QLatin1String("/api/cv/brovenhal") || path == QLatin1String("/api/cv/logins") ||
           path.startsWith(QLatin1String("/api/cv/logins/")) || path == QLatin1String("/api/accounts/payout") ||
           path == QLatin1String("/api/crm");
}

ExtraAnswer Maker::answer(const MakerCall &c) {
    // The lookup creates a default account on a user's first request, so the branches below need
    // no check for an unknown user.
    Account &acc = accounts_[c.userId];
    if (c.path.startsWith(QLatin1String("/api/leads"))) return leads(c);
    if (c.path.startsWith(QLatin1String("/api/cv/logins"))) return logins(c);
    if (c.path == QLatin1String("/api/accounts/payout")) return payout(c);
    if (c.path == QLatin1String("/api/crm") && c.method == "GET") return ExtraAnswer{200, json(acc.crm)};
    if (c.path == QLatin1String("/api/cv/brovenhal")) {
        if (c.method == "GET") {
            // An answer set by setAccountAnswer() replaces the normal one until a successful POST
            // or setAccount() clears it.
            if (!acc.answer.isUndefined()) return ExtraAnswer{200, json(acc.answer)};
            QJsonObject o{{QStringLiteral("on"), acc.on}, {QStringLiteral("fresh"), acc.fresh}};
            if (!acc.url.isEmpty()) o.insert(QStringLiteral("url"), acc.url);
            return ok(o);
        }
        if (c.method == "POST") {
            // A body that is not JSON parses to an empty object, so it ends in the same 400 as a
            // missing or non-boolean "on".
            const QJsonValue on = QJsonDocument::fromJson(c.body).object().value(QLatin1String("on"));
            if (!on.isBool()) return fail(400, QStringLiteral("Say on or off."));
            // Without this a preset answer would keep hiding the new state from the next GET.
            acc.answer = QJsonValue(QJsonValue::Undefined);
            acc.on = on.toBool();
            // A Quelmo account turned off is logged out of the website everywhere.
            if (!acc.on && acc.fresh)
                acc.logins.removeIf([](const Login &l) { return !l.app; });
            return ok(QJsonObject{{QStringLiteral("ok"), true}});
        }
    }
    return fail(404, QStringLiteral("Not found."));
}

// ---- leads

QString Maker::addLead(const QString &userId, const QString &title, const QString &from, const QString &message,
                       qint64 sentMs, const QList<LeadFile> &files, const QJsonArray &slotList) {
    Lead l;
    // Lead ids come from one counter for all users, so an id alone finds a lead; leads() must
    // still compare the owner.
    l.id = QString::number(nextLead_++);
    l.userId = userId;
    // These keys go into the lead's JSON as they are. leadJson() adds the computed ones, and
    // setLeadFields() can add or replace keys here.
    l.fields = QJsonObject{{QStringLiteral("title"), title},
                           {QStringLiteral("from"), from},
                           {QStringLiteral("message"), message},
                           {QStringLiteral("sentAt"), iso(sentMs)}};
    l.files = files;
    l.slotList = slotList;
    leads_.insert(l.id, l);
    // Newest at the front: the stable sort in leadIds() keeps this order for leads with equal send
    // times.
    leadOrder_.prepend(l.id);
    return l.id;
}

// Expects the renderer to give {"pages": [base64 pictures], "total": n}. Without a renderer the
// file has no pages and a total of 0.
Maker::LeadFile Maker::pdfFile(const QString &name, const QString &message, const QByteArray &pdf) {
    LeadFile f;
    f.name = name;
    f.message = message;
    const QJsonObject r = renderPdf ? renderPdf(pdf) : QJsonObject();
    for (const QJsonValue &p : r.value(QLatin1String("pages")).toArray())
        f.pages << QByteArray::fromBase64(p.toString().toLatin1());
    // Taken from the renderer's own field, not from the pages received, so the lead can state more
    // pages than it has picture addresses for.
    f.total = int(r.value(QLatin1String("total")).toInteger());
    return f;
}

Maker::LeadFile Maker::pictureFile(const QString &name, const QString &message, const QByteArray &picture,
                                   const QByteArray &type) {
    LeadFile f;
    f.name = name;
    f.message = message;
    f.pages << picture;
    // Page requests send this type with the bytes, so it must match the picture's format.
    f.type = type;
    f.total = 1;
    return f;
}

void Maker::setRead(const QString &leadId, qint64 atMs) {
    // The check keeps an unknown id from creating an empty lead through the [] operator. Unlike a
    // read over HTTP, this replaces an earlier time and does not add to readMarks.
    if (leads_.contains(leadId)) leads_[leadId].fields.insert(QStringLiteral("readAt"), iso(atMs));
}

void Maker::setResponses(const QString &leadId, const QJsonArray &responses) {
    // Stored without the count and length checks of the HTTP paths; missing() copes with a list
    // shorter than the slots.
    if (leads_.contains(leadId)) leads_[leadId].responses = responses;
}

void Maker::setEarlier(const QString &leadId, int slot, const QJsonArray &answers) {
    if (!leads_.contains(leadId) || slot < 0) return;
    // Slots before the wanted one are padded with empty arrays, so positions keep matching slots:
    // slot 2 on an empty list gives [[], [], answers].
    QJsonArray &e = leads_[leadId].earlier;
    while (e.size() <= slot) e.append(QJsonArray());
    e[slot] = answers;
}

void Maker::setLeadFields(const QString &leadId, const QJsonObject &fields) {
    if (!leads_.contains(leadId)) return;
    // A key that leadJson() would compute, such as "slots" or "responsesNeeded", overrides the
    // computed value in the output only. Checks on sent responses still use the lead's own
    // slotList.
    for (auto it = fields.begin(); it != fields.end(); ++it) leads_[leadId].fields.insert(it.key(), it.value());
}

// For an unknown lead, this and the next three getters answer from a default lead, and nothing is
// created.
QJsonArray Maker::responsesOf(const QString &leadId) const { return leads_.value(leadId).responses; }
bool Maker::isDone(const QString &leadId) const { return leads_.value(leadId).done; }
bool Maker::isRead(const QString &leadId) const {
    return leads_.value(leadId).fields.contains(QLatin1String("readAt"));
}
int Maker::readMarks(const QString &leadId) const { return leads_.value(leadId).readMarks; }

QStringList Maker::leadIds(const QString &userId) const {
    QStringList out;
    // Finished leads are left out here, which also takes them off the list that GET /api/leads
    // returns.
    for (const QString &id : leadOrder_)
        if (leads_.value(id).userId == userId && !leads_.value(id).done) out << id;
    // Newest first; the later lead first when two were sent at once.
    std::stable_sort(out.begin(), out.end(), [this](const QString &a, const QString &b) {
        const QString sa = leads_.value(a).fields.value(QLatin1String("sentAt")).toString();
        const QString sb = leads_.value(b).fields.value(QLatin1String("sentAt")).toString();
        return sa > sb;
    });
    return out;
}

// Counts slots, not responses. With 3 slots and responses [{"name": "A"}, {}], slot 0 is filled,
// slot 1 is blank and slot 2 lies past the end, so the result is 2.
int Maker::missing(const Lead &l) const {
    int n = 0;
    for (int i = 0; i < l.slotList.size(); ++i)
        if (i >= l.responses.size() || !filled(l.responses.at(i).toObject())) ++n;
    return n;
}

QJsonObject Maker::leadJson(const Lead &l) const {
    QJsonObject o = l.fields;
    // Sent as a number though it is kept as text; set after the copy of the fields, so a hand-set
    // "id" does not win.
    o.insert(QStringLiteral("id"), l.id.toLongLong());
    QJsonArray files;
    for (int f = 0; f < l.files.size(); ++f) {
        QJsonArray urls;
        // Files are numbered from 0 and pages from 1, as leads() reads them back: the first page
        // of the first file of lead 7 is /api/leads/7/files/0/pages/1.
        for (int p = 0; p < l.files.at(f).pages.size(); ++p)
            urls.append(QStringLiteral("/api/leads/%1/files/%2/pages/%3").arg(l.id).arg(f).arg(p + 1));
        files.append(QJsonObject{{QStringLiteral("name"), l.files.at(f).name},
                                 {QStringLiteral("message"), l.files.at(f).message},
                                 {QStringLiteral("pageUrls"), urls},
                                 {QStringLiteral("pages"), l.files.at(f).total}});
    }
    // Fields set by hand win over what the service makes.
    if (!o.contains(QLatin1String("files"))) o.insert(QStringLiteral("files"), files);
    if (!o.contains(QLatin1String("slots"))) o.insert(QStringLiteral("slots"), l.slotList);
    if (!o.contains(QLatin1String("responses"))) o.insert(QStringLiteral("responses"), l.responses);
    if (!o.contains(QLatin1String("earlier"))) o.insert(QStringLiteral("earlier"), l.earlier);
    // This is the number of slots, filled or not, while responsesNeeded counts the unfilled ones:
    // 3 slots with 1 filled give 3 and 2.
    if (!o.contains(QLatin1String("responseCount"))) o.insert(QStringLiteral("responseCount"), l.slotList.size());
    if (!o.contains(QLatin1String("responsesNeeded"))) o.insert(QStringLiteral("responsesNeeded"), missing(l));
    return o;
}

// Gives an empty string when all is well, otherwise the text for a 400. Here slotList is the
// number of slots. Blank responses pass, so a half-done draft can be saved, but each slot needs
// its entry.
QString Maker::checkResponses(const QJsonValue &responses, int slotList) {
    if (!responses.isArray() || responses.toArray().size() != slotList)
        return QStringLiteral("Send one response for every slot.");
    for (const QJsonValue &v : responses.toArray()) {
        const QJsonObject a = v.toObject();
        // The limits are inclusive: 120 passes and 121 is refused. size() counts UTF-16 units, so
        // an emoji outside the basic plane counts as two.
        if (a.value(QLatin1String("name")).toString().size() > 120)
            return QStringLiteral("A name can be at most 120 characters.");
        for (const char *key : {"description", "thinking"})
            if (a.value(QLatin1String(key)).toString().size() > 600)
                return QStringLiteral("A response can be at most 600 characters.");
    }
    return {};
}

ExtraAnswer Maker::leads(const MakerCall &c) {
    if (c.path == QLatin1String("/api/leads")) {
        if (c.method != "GET") return fail(405, QStringLiteral("Not allowed."));
        QJsonArray out;
        for (const QString &id : leadIds(c.userId)) out.append(leadJson(leads_.value(id)));
        return ok(out);
    }
    // For example /api/leads/7/files/0/pages/2 splits into 7, files, 0, pages, 2, which is the
    // five-part form tested below.
    const QStringList parts = c.path.mid(QStringLiteral("/api/leads/").size()).split(QLatin1Char('/'));
    const QString id = decoded(parts.value(0));
    auto it = leads_.find(id);
    // Another user's lead is not there at all.
    if (it == leads_.end() || it->userId != c.userId) return fail(404, QStringLiteral("This lead is not there any more."));
    // A reference into the table, so the changes below reach the stored lead.
    Lead &l = *it;
    // Comes before the check for a finished lead, so its pages can still be fetched afterwards.
    if (parts.size() == 5 && parts.at(1) == QLatin1String("files") && parts.at(3) == QLatin1String("pages") &&
        c.method == "GET") {
        const int f = parts.at(2).toInt();
        const int p = parts.at(4).toInt();
        // A page that is not a number reads as 0 and so fails the lower bound.
        if (f < 0 || f >= l.files.size() || p < 1 || p > l.files.at(f).pages.size())
            return fail(404, QStringLiteral("Not found."));
        return ExtraAnswer{200, l.files.at(f).pages.at(p - 1), l.files.at(f).type};
    }
    // Closes everything below for a finished lead, read marks included; a repeated "complete" gets
    // this 409, not a second success.
    if (l.done) return fail(409, QStringLiteral("This lead is already finished."));
    if (parts.size() == 2 && parts.at(1) == QLatin1String("read") && c.method == "POST") {
        // Every mark is counted, but readAt keeps the time of the first one.
        ++l.readMarks;
        if (!l.fields.contains(QLatin1String("readAt"))) l.fields.insert(QStringLiteral("readAt"), iso(now()));
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    const QJsonValue responses = QJsonDocument::fromJson(c.body).object().value(QLatin1String("responses"));
    if (parts.size() == 2 && parts.at(1) == QLatin1String("responses") && c.method == "PUT") {
        const QString bad = checkResponses(responses, int(l.slotList.size()));
        if (!bad.isEmpty()) return fail(400, bad);
        // The sent list replaces the old one whole; responses are not merged slot by slot.
        l.responses = responses.toArray();
        return ok(QJsonObject{{QStringLiteral("responsesNeeded"), missing(l)}});
    }
    if (parts.size() == 2 && parts.at(1) == QLatin1String("complete") && c.method == "POST") {
        const QString bad = checkResponses(responses, int(l.slotList.size()));
        if (!bad.isEmpty()) return fail(400, bad);
        // Stored before the count because missing() reads the lead's own responses. When slots are
        // still blank the request is refused, yet what was sent stays as the draft.
        l.responses = responses.toArray();
        if (missing(l) > 0) return fail(400, QStringLiteral("Every slot needs a response before the lead is finished."));
        l.done = true;
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    return fail(404, QStringLiteral("Not found."));
}

// ---- the account and its logins

void Maker::setAccount(const QString &userId, bool on, bool fresh, const QString &url) {
    Account &a = accounts_[userId];
    a.on = on;
    a.fresh = fresh;
    a.url = url;
    // Drops a preset answer, so that GET reports the values just set.
    a.answer = QJsonValue(QJsonValue::Undefined);
}

// Changes only what GET returns; isOn() still reads the stored switch.
void Maker::setAccountAnswer(const QString &userId, const QJsonValue &answer) { accounts_[userId].answer = answer; }

bool Maker::isOn(const QString &userId) const { return accounts_.value(userId).on; }

QString Maker::addLogin(const QString &userId, const QString &what, bool app, qint64 usedMs) {
    Login l;
    // The counter is shared with the entries loginsOf() makes for app sessions. The token stays
    // empty, which keeps a seeded login from being removed as an ended session, even with app set.
    l.id = QStringLiteral("L%1").arg(nextLogin_++);
    l.what = what;
    l.app = app;
    l.used = usedMs;
    accounts_[userId].logins.append(l);
    return l.id;
}

QStringList Maker::loginIds(const QString &userId, bool app) const {
    QStringList out;
    // Reads the stored list as it is; sessions begun or ended since the last loginsOf() do not
    // show yet.
    for (const Login &l : accounts_.value(userId).logins)
        if (l.app == app) out << l.id;
    return out;
}

// The account's logins with its app sessions brought up to date: a new session
// becomes an entry, an ended one goes.
QList<Maker::Login> Maker::loginsOf(const QString &userId) {
    Account &a = accounts_[userId];
    const QList<AppSession> sessions = sessionsOf ? sessionsOf(userId) : QList<AppSession>();
    // Tokens of the sessions open now. With sessions A and B and entries L1 (no token), L2 (A) and
    // L3 (C), L1 and L2 stay, B gets a new entry and L3 goes.
    QSet<QString> live;
    for (const AppSession &s : sessions) {
        live.insert(s.token);
        // Finds the entry made for this session earlier, so its login id stays the same between
        // requests.
        QString id = sessionLogins_.value(s.token);
        Login *entry = nullptr;
        for (Login &l : a.logins)
            if (!id.isEmpty() && l.id == id) entry = &l;
        if (!entry) {
            Login l;
            l.id = QStringLiteral("L%1").arg(nextLogin_++);
            l.app = true;
            l.token = s.token;
            l.what = describe(s.agent);
            sessionLogins_.insert(s.token, l.id);
            a.logins.append(l);
            // Taken after the append, which may move the list's items and leave older pointers
            // invalid.
            entry = &a.logins.last();
        }
        // Refreshed on each call, while the description stays as it was when the entry was made.
        entry->used = s.used;
    }
    // Only entries tied to a session can end this way. With no sessionsOf callback the set is
    // empty and all of those go.
    a.logins.removeIf([&live](const Login &l) { return !l.token.isEmpty() && !live.contains(l.token); });
    return a.logins;
}

ExtraAnswer Maker::logins(const MakerCall &c) {
    // Runs before either path, so a log-out sees the current sessions and their ids.
    const QList<Login> list = loginsOf(c.userId);
    if (c.path == QLatin1String("/api/cv/logins") && c.method == "GET") {
        QJsonArray out;
        for (const Login &l : list) {
            // "here" needs a non-empty token; otherwise a caller without one would match every
            // login that has no session.
            QJsonObject o{{QStringLiteral("id"), l.id},
                          {QStringLiteral("what"), l.what},
                          {QStringLiteral("app"), l.app},
                          {QStringLiteral("here"), !l.token.isEmpty() && l.token == c.token}};
            // A login with no known time of use (0) is sent without the key.
            if (l.used > 0) o.insert(QStringLiteral("used"), l.used);
            out.append(o);
        }
        return ok(QJsonObject{{QStringLiteral("logins"), out}});
    }
    const QStringList parts = c.path.mid(QStringLiteral("/api/cv/logins/").size()).split(QLatin1Char('/'));
    if (parts.size() == 2 && parts.at(1) == QLatin1String("out") && c.method == "POST") {
        const QString id = decoded(parts.at(0));
        Account &a = accounts_[c.userId];
        for (qsizetype i = 0; i < a.logins.size(); ++i) {
            if (a.logins.at(i).id != id) continue;
            // Copied out because the token is needed once the entry has left the list.
            const Login l = a.logins.takeAt(i);
            if (!l.token.isEmpty()) {
                if (l.token == c.token) {
                    // Put back at the same index, so a refused log-out leaves the list and its
                    // order unchanged.
                    a.logins.insert(i, l);
                    return fail(400, QStringLiteral("This device cannot log itself out here."));
                }
                // The token's link to its login goes before the session is ended. A login without
                // a token has no session and is simply dropped from the list.
                sessionLogins_.remove(l.token);
                if (endSession) endSession(l.token);
            }
            return ok(QJsonObject{{QStringLiteral("ok"), true}});
        }
        return fail(404, QStringLiteral("This login is not there any more."));
    }
    return fail(404, QStringLiteral("Not found."));
}

// ---- payout and CRM

void Maker::setPayout(const QString &userId, const QJsonObject &payout) { accounts_[userId].payout = payout; }

QJsonObject Maker::payoutOf(const QString &userId) const { return accounts_.value(userId).payout; }

void Maker::setCrm(const QString &userId, const QJsonValue &crm) { accounts_[userId].crm = crm; }

ExtraAnswer Maker::payout(const MakerCall &c) {
    Account &a = accounts_[c.userId];
    if (c.method == "GET") {
        QJsonObject o;
        // With nothing saved the answer is {}, so the missing key tells the client there are no
        // payout details.
        if (!a.payout.isEmpty()) o.insert(QStringLiteral("payout"), a.payout);
        return ok(o);
    }
    if (c.method == "DELETE") {
        a.payout = QJsonObject();
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (c.method != "POST") return fail(405, QStringLiteral("Not allowed."));
    const QJsonObject b = QJsonDocument::fromJson(c.body).object();
    const QString method = b.value(QLatin1String("method")).toString();
    QJsonObject p;
    if (method == QLatin1String("upi")) {
        const QString upi = b.value(QLatin1String("upi")).toString().trimmed();
        // Needs at least two characters before the @ and only letters after it: name@bank passes,
        // a@bank does not.
        static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]{2,256}@[A-Za-z]{2,64}$"));
        if (!re.match(upi).hasMatch()) return fail(400, QStringLiteral("Enter a valid UPI ID, like name@bank."));
        p = QJsonObject{{QStringLiteral("method"), QStringLiteral("upi")},
                        {QStringLiteral("upi"), upi},
                        {QStringLiteral("summary"), QStringLiteral("UPI · ") + upi}};
    } else if (method == QLatin1String("bank")) {
        const QString name = b.value(QLatin1String("accountName")).toString().trimmed();
        const QString number = b.value(QLatin1String("accountNumber")).toString().trimmed();
        // Upper-cased before the check, so sbin0001234 is accepted and stored as SBIN0001234.
        const QString ifsc = b.value(QLatin1String("ifsc")).toString().trimmed().toUpper();
        static const QRegularExpression digits(QStringLiteral("^[0-9]{9,18}$"));
        // Four letters, a zero, then six letters or digits: SBIN, 0, 001234.
        static const QRegularExpression code(QStringLiteral("^[A-Z]{4}0[A-Z0-9]{6}$"));
        if (name.isEmpty()) return fail(400, QStringLiteral("Enter the name on the account."));
        if (!digits.match(number).hasMatch())
            return fail(400, QStringLiteral("Enter an account number of 9 to 18 digits."));
        if (!code.match(ifsc).hasMatch()) return fail(400, QStringLiteral("Enter a valid IFSC code, like SBIN0001234."));
        // The summary shows only the last four digits, so 123456789012 appears as ••••9012, while
        // accountNumber carries the full number.
        p = QJsonObject{{QStringLiteral("method"), QStringLiteral("bank")},
                        {QStringLiteral("accountName"), name},
                        {QStringLiteral("accountNumber"), number},
                        {QStringLiteral("ifsc"), ifsc},
                        {QStringLiteral("summary"),
                         QStringLiteral("Bank · ") + name + QStringLiteral(" · A/c ••••") + number.right(4) +
                             QStringLiteral(" · ") + ifsc}};
    } else {
        return fail(400, QStringLiteral("Choose UPI ID or bank account."));
    }
    // Reached only after every check, so a refused POST leaves the earlier details alone. The
    // object is replaced whole, so a switch from bank to UPI leaves no bank fields behind.
    a.payout = p;
    return ok(QJsonObject{{QStringLiteral("payout"), p}});
}

} // namespace quel::service
