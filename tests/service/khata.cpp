/*
 * Keeps each user's ledger in memory and answers the requests that list its parties, set their
 * reminders or send one at once. The seeding methods fill the ledgers; answer() expects a path
 * that owns() accepted and works on the same data. Having an entry in `me_` is what makes a user a
 * ledger keeper for the two list paths. Reminder settings are kept apart from the parties, by
 * party id, and settingOf() joins the two for the replies.
 */
#include "service/khata.h"

#include "service/local_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace quel::service {

namespace {

const QString kLenden = QStringLiteral("/api/khata/app/lenden");
const QString kAutoSend = QStringLiteral("/api/khata/autosend");

ExtraAnswer json(int status, const QJsonObject &o) {
    return ExtraAnswer{status, QJsonDocument(o).toJson(QJsonDocument::Compact), "application/json"};
}

ExtraAnswer fail(int status, const QString &error) { return json(status, QJsonObject{{QStringLiteral("error"), error}}); }

// Ids may be seeded as numbers or text; both become text here, so 501 matches the "501" of a path
// and of the reminder settings.
QString idOf(const QJsonObject &o) {
    const QJsonValue v = o.value(QStringLiteral("id"));
    return v.isString() ? v.toString() : QString::number(v.toInteger());
}

// A money value as the ledger keeps it: a number, or a text of digits.
double amountOf(const QJsonValue &v) {
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    // Commas are dropped first, so "1,200" reads as 1200. Text that isn't a number, or a missing
    // value, counts as 0.
    const double d = v.toString().remove(QLatin1Char(',')).trimmed().toDouble(&ok);
    return ok ? d : 0;
}

QString digits(const QString &text) {
    QString out;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

} // namespace

Khata::Khata(LocalService &service, QObject *parent) : QObject(parent), service_(service) {
    now = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

// The method plays no part; answer() replies 405 to a wrong one. "/api/khata/parties/501/autosend"
// splits into five parts, and a sixth may only be "now". The size is tested before the parts are
// read.
bool Khata::owns(const QByteArray &, const QString &path) {
    if (path == kLenden || path == kAutoSend) return true;
    const QStringList s = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (s.size() < 5 || s[0] != QLatin1String("api") || s[1] != QLatin1String("khata") || s[2] != QLatin1String("parties"))
        return false;
    if (s[4] != QLatin1String("autosend")) return false;
    return s.size() == 5 || (s.size() == 6 && s[5] == QLatin1String("now"));
}

void Khata::setShop(const QString &userId, const QJsonObject &me) {
    me_.insert(userId, me);
    // Makes an empty list for a new user and leaves an existing one alone.
    parties_[userId];
}

QString Khata::addParty(const QString &userId, QJsonObject fields) {
    if (!fields.contains(QStringLiteral("id"))) fields.insert(QStringLiteral("id"), next_++);
    // With "added" as "1,200" and "cleared" as 200, the party owes 1000.
    if (!fields.contains(QStringLiteral("due")))
        fields.insert(QStringLiteral("due"), amountOf(fields.value(QStringLiteral("added"))) -
                                                 amountOf(fields.value(QStringLiteral("cleared"))));
    // Without this entry the list paths would answer 404 although the user has parties.
    if (!me_.contains(userId)) me_.insert(userId, QJsonObject{});
    parties_[userId].append(fields);
    return idOf(fields);
}

void Khata::removeParty(const QString &userId, const QString &partyId) {
    auto it = parties_.find(userId);
    if (it == parties_.end()) return;
    it->removeIf([&partyId](const QJsonObject &p) { return idOf(p) == partyId; });
    // The setting goes too, or a later party with the same id would inherit it.
    auto_.remove(partyId);
}

void Khata::setAutoSend(const QString &partyId, int every, qint64 lastMs) {
    auto_.insert(partyId, QJsonObject{{QStringLiteral("every"), every}, {QStringLiteral("lastMs"), lastMs}});
}

QJsonObject Khata::autoSendOf(const QString &partyId) const { return auto_.value(partyId); }

QJsonObject *Khata::party(const QString &userId, const QString &id) {
    // Checked first because operator[] would create an entry for an unknown user. The pointer
    // returned holds until that user's list changes.
    if (!parties_.contains(userId)) return nullptr;
    for (QJsonObject &p : parties_[userId])
        if (idOf(p) == id) return &p;
    return nullptr;
}

QJsonObject Khata::settingOf(const QJsonObject &party) const {
    const QString id = idOf(party);
    const QJsonObject a = auto_.value(id);
    // On the app when the number's last ten digits are an account's number.
    const QString number = digits(party.value(QStringLiteral("phone")).toString()).right(10);
    // A number with fewer than ten digits is never looked up. Longer ones match by their end, so a
    // country code in front does no harm.
    const bool on = number.size() == 10 && !service_.userIdByPhone(number).isEmpty();
    return QJsonObject{{QStringLiteral("id"), party.value(QStringLiteral("id"))},
                       {QStringLiteral("every"), a.value(QStringLiteral("every")).toInt(0)},
                       {QStringLiteral("lastMs"), a.value(QStringLiteral("lastMs")).toInteger(0)},
                       {QStringLiteral("onQuelmo"), on}};
}

ExtraAnswer Khata::answer(const ExtraCall &c) {
    const QString &p = c.path;
    const bool keeps = me_.contains(c.userId);
    if (p == kLenden || p == kAutoSend) {
        if (c.method != "GET") return fail(405, QStringLiteral("Not allowed."));
        if (!keeps) return fail(404, QStringLiteral("No Rar Uri here yet."));
        QJsonArray customers, suppliers, settings;
        for (const QJsonObject &party : parties_.value(c.userId)) {
            // Any kind other than "supplier", even a missing one, counts as a customer.
            const bool supplier = party.value(QStringLiteral("kind")).toString() == QLatin1String("supplier");
            (supplier ? suppliers : customers).append(party);
            settings.append(settingOf(party));
        }
        if (p == kAutoSend) return json(200, QJsonObject{{QStringLiteral("list"), settings}});
        return json(200, QJsonObject{{QStringLiteral("me"), me_.value(c.userId)},
                                     {QStringLiteral("customer"), customers},
                                     {QStringLiteral("supplier"), suppliers}});
    }
    const QStringList s = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString id = QUrl::fromPercentEncoding(s.value(3).toUtf8());
    // Six parts mean the path ends in "now"; that takes a POST, while changing the setting takes a
    // PUT.
    const bool sendNow = s.size() == 6;
    if (c.method != (sendNow ? "POST" : "PUT")) return fail(405, QStringLiteral("Not allowed."));
    // Only the ledger's owner reaches its parties.
    QJsonObject *party = this->party(c.userId, id);
    if (!party) return fail(404, QStringLiteral("This entry is not there any more."));
    if (party->value(QStringLiteral("kind")).toString() == QLatin1String("supplier"))
        return fail(400, QStringLiteral("Reminders go to customers only."));
    if (!sendNow) {
        const QJsonValue every = QJsonDocument::fromJson(c.body).object().value(QStringLiteral("every"));
        // The number is tested before it becomes an int, so 0.5 is refused instead of being cut to
        // 0. A body that doesn't parse has no "every" and ends here too.
        if (!every.isDouble() || (every.toDouble() != 0 && every.toDouble() != 1))
            return fail(400, QStringLiteral("Choose off or daily."));
        // Starts from the stored setting so that the time of the last reminder survives the
        // change.
        QJsonObject a = auto_.value(id);
        a.insert(QStringLiteral("every"), every.toInt());
        auto_.insert(id, a);
        return json(200, settingOf(*party));
    }
    if (!settingOf(*party).value(QStringLiteral("onQuelmo")).toBool())
        return fail(400, QStringLiteral("This number is not on Quelmo yet."));
    if (amountOf(party->value(QStringLiteral("due"))) <= 0) return fail(400, QStringLiteral("Nothing is due."));
    // Read once, so the stored time and the one in the reply are the same.
    const qint64 at = now();
    QJsonObject a = auto_.value(id);
    a.insert(QStringLiteral("lastMs"), at);
    auto_.insert(id, a);
    // Added only after all the checks have passed, so sentNow() lists no refused request; a party
    // appears once for each reminder.
    sentNow_.append(id);
    return json(200, QJsonObject{{QStringLiteral("lastMs"), at}});
}

} // namespace quel::service
