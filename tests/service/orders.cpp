/*
 * Answers requests about orders between a customer and a provider, and keeps those orders in
 * memory. answer() splits the path, finds the order, works out the caller's role and hands the
 * request to the chat methods, to the stored files or to act(), which moves the order through its
 * statuses. The seeding setters write to the same state that the answers read, and those that take
 * an order id do nothing until addOrder() has made that order. Chat bodies stay sealed as given,
 * while the lines the service writes itself are plain text. PDF pages, service files and pay-to
 * settings are answered without an order.
 */
#include "service/orders.h"

#include "service/keys_state.h"
#include "service/local_service.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QRegularExpression>
#include <cmath>
#include <optional>
#include <QDateTime>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>
#include <QPdfDocument>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>

namespace quel::service {

namespace {

const QString kDevicePath = QStringLiteral("/api/jobs/chat/device");
const QString kPagesPath = QStringLiteral("/api/cv/doc-pages");
const QString kPayToPath = QStringLiteral("/api/crm/pay-to");
// Milliseconds in a day; completing a job sets its confirmation deadline seven of these ahead.
const qint64 kDayMs = 24LL * 3600 * 1000;

QByteArray jsonBytes(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
ExtraAnswer ok(const QJsonObject &o) { return ExtraAnswer{200, jsonBytes(o), "application/json"}; }
ExtraAnswer fail(int status, const QString &error) { return ExtraAnswer{status, jsonBytes(QJsonObject{{QStringLiteral("error"), error}}), "application/json"}; }

// Splits before decoding, so a "%2F" inside a segment becomes part of that segment and does not
// cut it in two. Empty segments are dropped: "/a//b%20c" gives "a" and "b c".
QStringList segmentsOf(const QString &path)
{
    QStringList out;
    for (const QString &s : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out.append(QUrl::fromPercentEncoding(s.toUtf8()));
    return out;
}

// UTC with milliseconds, so 0 becomes "1970-01-01T00:00:00.000Z".
QString iso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs); }

// True when each named field is a non-empty string. It checks the shape of sealed parts without
// looking at what they hold.
bool texts(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    for (const char *k : keys)
        if (!o.value(QLatin1String(k)).isString() || o.value(QLatin1String(k)).toString().isEmpty()) return false;
    return true;
}

// The index into the two-element "got" and "seen" counters: 0 for the customer, 1 for the
// provider. A role other than "provider" counts as 0.
int sideOf(const QString &role) { return role == QLatin1String("provider") ? 1 : 0; }

// A number as the client sends it: digits in a query value.
qint64 numberOf(const QString &text)
{
    bool good = false;
    const qint64 n = text.toLongLong(&good);
    // Text that is missing or not a number gives 0. Message numbers start at 1, so a pull without
    // "after" begins at the first message and a voice request for "abc" finds nothing.
    return good ? n : 0;
}

} // namespace

Orders::Orders(LocalService &service, QObject *parent) : QObject(parent), service_(service) {}

bool Orders::owns(const QString &path)
{
    // Has to come before the "/api/jobs/" test below, which would claim this path too.
    if (path == kDevicePath) return false; // the key ring's device path
    if (path == kPayToPath) return true;
    if (path.startsWith(QLatin1String("/api/jobs/")) || path == kPagesPath) return true;
    // A service response's files; the rest of a service's paths are its form's.
    const QStringList s = path.split(QLatin1Char('/'));
    // This split keeps the empty part before the leading slash, so the indexes are one higher than
    // in segmentsOf(). "/api/web-services/9/response-file/a" has six parts, with "api" at 1 and
    // "response-file" at 4.
    return s.size() >= 6 && s[1] == QLatin1String("api") && s[2] == QLatin1String("web-services") &&
           s[4] == QLatin1String("response-file");
}

qint64 Orders::now() const { return QDateTime::currentMSecsSinceEpoch(); }

// Gives a pointer into orders_ itself, so what a caller changes through it is the stored order. An
// unknown id gives nullptr, which callers must test for.
Orders::Order *Orders::order(const QString &id)
{
    const auto it = orders_.find(id);
    return it == orders_.end() ? nullptr : &*it;
}

const Orders::Order *Orders::order(const QString &id) const
{
    const auto it = orders_.constFind(id);
    return it == orders_.constEnd() ? nullptr : &*it;
}

// Empty for someone who is neither party, which answer() turns into a 403 and ordersOf() into a
// skipped order. The customer is compared first, so a user on both sides of an order acts as its
// customer.
QString Orders::roleOf(const Order &o, const QString &userId) const
{
    if (userId == o.customer) return QStringLiteral("customer");
    if (userId == o.provider) return QStringLiteral("provider");
    return {};
}

// ---- seeding

QString Orders::addOrder(const QString &customer, const QString &provider, const QString &serviceName,
                         const QString &status)
{
    Order o;
    // Ids and enquiry numbers come from separate counters, so neither can be worked out from the
    // other by assuming they are equal.
    o.id = QString::number(next_++);
    o.customer = customer;
    o.provider = provider;
    o.serviceName = serviceName;
    o.enquiryNo = nextEnquiry_++;
    o.status = status;
    orders_.insert(o.id, o);
    // order_ remembers the order of creation, which ordersOf() walks backwards.
    order_.append(o.id);
    return o.id;
}

// Merges into the job: fields not named here keep their values. Setting "id", "status",
// "serviceName", "enquiryNo" or either name here has no effect on answers, because jobJson()
// writes those over the stored ones.
void Orders::setJob(const QString &id, const QJsonObject &fields)
{
    if (Order *o = order(id))
        for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) o->job.insert(it.key(), it.value());
}

void Orders::setStatus(const QString &id, const QString &status)
{
    if (Order *o = order(id)) o->status = status;
}

// A null deal means there is none. act() and dealQr() also treat a value that is not an object as
// no deal.
void Orders::setDeal(const QString &id, const QJsonValue &deal)
{
    if (Order *o = order(id)) o->deal = deal;
}

void Orders::setCanDeal(const QString &id, bool on)
{
    if (Order *o = order(id)) o->canDeal = on;
}

void Orders::setOpen(const QString &id, bool open)
{
    if (Order *o = order(id)) o->open = open;
}

// The one place where a message gets its number and time; both replace fields of the same name in
// the given message. Numbers run from 1 without gaps because messages are only appended: with
// three stored, the next is 4. pull() relies on this when it gives the message count as "last".
qint64 Orders::append(Order &o, QJsonObject message, qint64 atMs)
{
    const qint64 n = o.messages.size() + 1;
    message.insert(QStringLiteral("n"), n);
    message.insert(QStringLiteral("at"), iso(atMs));
    o.messages.append(message);
    return n;
}

qint64 Orders::addMessage(const QString &id, const QString &from, const QJsonObject &fields, qint64 atMs)
{
    Order *o = order(id);
    // 0 is never a message number, so it tells the caller that the order was not found.
    if (!o) return 0;
    // "from" is set on a copy and wins over a "from" among the given fields.
    QJsonObject m = fields;
    m.insert(QStringLiteral("from"), from);
    return append(*o, m, atMs);
}

// Goes in whether or not the chat is open, so act() can close a chat first and still add the
// closing line. It raises neither party's "got" or "seen".
qint64 Orders::addSystemLine(const QString &id, const QString &text, qint64 atMs)
{
    return addMessage(id, QStringLiteral("system"), QJsonObject{{QStringLiteral("text"), text}}, atMs);
}

// Stores only the bytes for message number `n`. The message that clients see in the chat has to be
// added separately with addMessage().
void Orders::setVoiceBytes(const QString &id, qint64 n, const QByteArray &sealed)
{
    if (Order *o = order(id)) o->voices.insert(n, sealed);
}

// Sets the mark as given and may lower it, unlike pull(), which only raises it.
void Orders::setGot(const QString &id, const QString &role, qint64 n)
{
    if (Order *o = order(id)) o->got[sideOf(role)] = n;
}

void Orders::setSeen(const QString &id, const QString &role, qint64 n)
{
    if (Order *o = order(id)) o->seen[sideOf(role)] = n;
}

void Orders::setProof(const QString &id, const QByteArray &bytes, const QString &name)
{
    if (Order *o = order(id)) {
        o->proof = bytes;
        o->proofName = name;
    }
}

void Orders::setDealProof(const QString &id, const QByteArray &bytes, const QString &name)
{
    if (Order *o = order(id)) {
        o->dealProof = bytes;
        o->dealProofName = name;
    }
}

// The path is split, decoded and joined again exactly as answer() does when it looks a file up.
// "/x/a%20b" and "/x/a b" therefore name the same document.
void Orders::setDocument(const QString &path, const QByteArray &bytes)
{
    documents_.insert(QLatin1Char('/') + segmentsOf(path).join(QLatin1Char('/')), bytes);
}

// ---- what the service holds

QString Orders::customerOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->customer : QString();
}

QString Orders::providerOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->provider : QString();
}

// The orders in which the user is either party, newest first. Each is the job as jobJson() gives
// it with a small "chat" summary added, and messages themselves are left to pull().
QJsonArray Orders::ordersOf(const QString &userId) const
{
    QJsonArray out;
    for (qsizetype i = order_.size() - 1; i >= 0; --i) {
        const Order &o = orders_[order_.at(i)];
        if (roleOf(o, userId).isEmpty()) continue;
        QJsonObject m = jobJson(o);
        m.insert(QStringLiteral("chat"), QJsonObject{{QStringLiteral("open"), o.open},
                                                     {QStringLiteral("count"), o.messages.size()}});
        // Left out when there is no deal, while pull() sends the field as null.
        if (!o.deal.isNull()) m.insert(QStringLiteral("deal"), o.deal);
        out.append(m);
    }
    return out;
}

QList<QJsonObject> Orders::messages(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->messages : QList<QJsonObject>();
}

QStringList Orders::kids(const QString &id) const
{
    QStringList out;
    if (const Order *o = order(id))
        for (const Key &k : o->keys) out << k.kid;
    return out;
}

// The ids of the devices that have an entry for this key. The first match is enough, since
// postKey() adds to an existing key with the same id and does not make a second one.
QStringList Orders::holders(const QString &id, const QString &kid) const
{
    if (const Order *o = order(id))
        for (const Key &k : o->keys)
            if (k.kid == kid) return k.wraps.keys();
    return {};
}

// Walks the wraps in the same order as sidesFor(), so the two lists match by position: the second
// side listed is the one that posted the second wrap.
QJsonArray Orders::wrapsFor(const QString &id, const QString &kid, const QString &deviceId) const
{
    QJsonArray out;
    if (const Order *o = order(id))
        for (const Key &k : o->keys)
            if (k.kid == kid)
                for (const Wrap &w : k.wraps.value(deviceId)) out.append(w.wrap);
    return out;
}

QStringList Orders::sidesFor(const QString &id, const QString &kid, const QString &deviceId) const
{
    QStringList out;
    if (const Order *o = order(id))
        for (const Key &k : o->keys)
            if (k.kid == kid)
                for (const Wrap &w : k.wraps.value(deviceId)) out << w.side;
    return out;
}

// Counts key posts whose outer shape was valid, including those in which no wrap was accepted.
int Orders::keyPosts(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->keyPosts : 0;
}

QJsonValue Orders::dealOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->deal : QJsonValue(QJsonValue::Null);
}

QByteArray Orders::proofOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->proof : QByteArray();
}

QString Orders::proofNameOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->proofName : QString();
}

QByteArray Orders::dealProofOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->dealProof : QByteArray();
}

QStringList Orders::actionsOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->actions : QStringList();
}

void Orders::setPayTo(const QString &userId, const QJsonValue &setting) { payTo_.insert(userId, setting); }

QString Orders::statusOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? o->status : QString();
}

QJsonObject Orders::jobOf(const QString &id) const
{
    const Order *o = order(id);
    return o ? jobJson(*o) : QJsonObject();
}

// ---- answers

QJsonObject Orders::jobJson(const Order &o) const
{
    // Starts from the seeded fields and then writes the order's own values over them, so a stale
    // status or name in `job` cannot reach an answer.
    QJsonObject job = o.job;
    job.insert(QStringLiteral("id"), o.id.toLongLong());
    job.insert(QStringLiteral("status"), o.status);
    job.insert(QStringLiteral("serviceName"), o.serviceName);
    job.insert(QStringLiteral("enquiryNo"), o.enquiryNo);
    job.insert(QStringLiteral("customerName"), service_.nameOf(o.customer));
    job.insert(QStringLiteral("providerName"), service_.nameOf(o.provider));
    // Names the proof without its bytes, which are fetched from the order's "proof" path. Without
    // a proof the field is not added.
    if (!o.proof.isEmpty())
        job.insert(QStringLiteral("proof"), QJsonObject{{QStringLiteral("originalName"), o.proofName}});
    return job;
}

// The devices a key may be wrapped for. It is asked afresh on each key post, so a device added to
// either account since the last post counts.
QStringList Orders::partyDevices(const Order &o) const
{
    return service_.keys().devicesOf(o.customer) + service_.keys().devicesOf(o.provider);
}

// Both parties' devices with their public keys, grouped by side. pull() sends this beside the
// keys, so a client can compare the devices with each key's "has" map and see which ones lack a
// wrap.
QJsonObject Orders::devicesJson(const Order &o) const
{
    const KeysState &keys = service_.keys();
    const auto listOf = [&keys](const QString &user) {
        QJsonArray list;
        for (const QString &d : keys.devicesOf(user))
            list.append(QJsonObject{{QStringLiteral("id"), d}, {QStringLiteral("pub"), keys.pubOf(d)}});
        return list;
    };
    return QJsonObject{{QStringLiteral("customer"), listOf(o.customer)}, {QStringLiteral("provider"), listOf(o.provider)}};
}

ExtraAnswer Orders::answer(const ExtraCall &c)
{
    // Decoded segments, without the empty one before the leading slash: "/api/jobs/7/chat" gives
    // "api", "jobs", "7", "chat".
    const QStringList s = segmentsOf(c.path);
    if (c.path == kPagesPath) {
        if (c.method != "POST") return fail(405, QStringLiteral("Not allowed."));
        const QJsonObject r = renderPages(c.body);
        // renderPages() reports trouble through an "error" field and not a status, so the status
        // is chosen here.
        return ExtraAnswer{r.contains(QLatin1String("error")) ? 422 : 200, jsonBytes(r), "application/json"};
    }
    if (c.path == kPayToPath) {
        if (c.method != "GET") return fail(405, QStringLiteral("Not allowed."));
        return ok(QJsonObject{{QStringLiteral("pay"), payTo_.value(c.userId, QJsonValue(QJsonValue::Null))}});
    }
    // Handled before the order lookup because these paths have no order id. The key is rebuilt in
    // the form setDocument() stored it under.
    if (s.size() >= 2 && s[1] == QLatin1String("web-services")) {
        const QString key = QLatin1Char('/') + s.join(QLatin1Char('/'));
        if (c.method != "GET" || !documents_.contains(key)) return fail(404, QStringLiteral("That file is not there any more."));
        return ExtraAnswer{200, documents_.value(key), "application/octet-stream"};
    }
    // At least one segment must follow the order id, so "/api/jobs/7" alone is not found.
    if (s.size() < 4 || s[0] != QLatin1String("api") || s[1] != QLatin1String("jobs"))
        return fail(404, QStringLiteral("Not found."));
    Order *o = order(s[2]);
    if (!o) return fail(404, QStringLiteral("That order is not there any more."));
    const QString role = roleOf(*o, c.userId);
    // Everything below runs for a party to the order, so the handlers can take `role` as either
    // "customer" or "provider".
    if (role.isEmpty()) return fail(403, QStringLiteral("This order is not yours."));
    // What follows the order id, compared as a whole list: "chat" with something extra behind it
    // does not match the plain chat. A branch that matches the path but not the method ends at the
    // 404 at the bottom.
    const QStringList rest = s.mid(3);
    if (rest == QStringList{QStringLiteral("chat")}) {
        if (c.method == "GET") return pull(*o, c, role);
        if (c.method == "POST") return postText(*o, QJsonDocument::fromJson(c.body).object(), role);
    } else if (rest == QStringList{QStringLiteral("chat"), QStringLiteral("key")} && c.method == "POST") {
        return postKey(*o, QJsonDocument::fromJson(c.body).object(), role);
    } else if (rest == QStringList{QStringLiteral("chat"), QStringLiteral("voice")} && c.method == "POST") {
        return postVoice(*o, QJsonDocument::fromJson(c.body).object(), role);
    } else if (rest.size() == 3 && rest[0] == QLatin1String("chat") && rest[1] == QLatin1String("voice") &&
               c.method == "GET") {
        const qint64 n = numberOf(rest[2]);
        // A segment that is not a number was read as 0, a number append() never gives, so it
        // normally ends here as well.
        if (!o->voices.contains(n)) return fail(404, QStringLiteral("That voice message is not there any more."));
        return ExtraAnswer{200, o->voices.value(n), "application/octet-stream"};
    } else if (rest == QStringList{QStringLiteral("proof")} && c.method == "GET") {
        if (o->proof.isEmpty()) return fail(404, QStringLiteral("That file is not there any more."));
        return ExtraAnswer{200, o->proof, "application/octet-stream"};
    } else if (rest == QStringList{QStringLiteral("deal"), QStringLiteral("proof")} && c.method == "GET") {
        if (o->dealProof.isEmpty()) return fail(404, QStringLiteral("That file is not there any more."));
        return ExtraAnswer{200, o->dealProof, "application/octet-stream"};
    } else if (rest == QStringList{QStringLiteral("deal"), QStringLiteral("qr")} && c.method == "GET") {
        return dealQr(*o, role);
    } else if (c.method == "POST" && !rest.isEmpty() && rest[0] != QLatin1String("chat")) {
        // An unknown POST under "chat" does not come here and so leaves no trace in the order's
        // actions. A body that is not a JSON object becomes an empty one, and the action's own
        // checks then refuse the missing fields.
        const QJsonDocument doc = QJsonDocument::fromJson(c.body);
        return act(*o, rest.join(QLatin1Char('/')), c.method, doc.object(), role);
    }
    return fail(404, QStringLiteral("Not found."));
}

// Gives the messages after a number, and by doing so moves the caller's own "got" and "seen"
// forward. A pull is therefore not a pure read: the other party sees the new marks at their next
// pull.
ExtraAnswer Orders::pull(Order &o, const ExtraCall &c, const QString &role)
{
    // Runs before anything is read, so a message added by the hook is part of this same answer.
    // `o` is still used afterwards, so the hook must leave this order in place.
    if (beforePull) beforePull(o.id, c.userId);
    const qint64 after = numberOf(c.query.queryItemValue(QStringLiteral("after"), QUrl::FullyDecoded));
    const QString device = c.query.queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded);
    // The wraps themselves are given only when the named device belongs to the caller. Otherwise
    // the answer still has "has" but no "mine".
    const bool ownDevice = !device.isEmpty() && service_.keys().devicesOf(c.userId).contains(device);
    const int side = sideOf(role);
    const int other = 1 - side;

    QJsonArray list;
    // Begins at `after`, so a pull that brings nothing new still confirms what the client says it
    // already has.
    qint64 taken = after;
    for (const QJsonObject &m : o.messages) {
        const qint64 n = m.value(QLatin1String("n")).toInteger();
        if (n <= after) continue;
        // A page size of 0 means no limit. With five messages, `after` 2 and a page size of 2,
        // this sends 3 and 4 and leaves `taken` at 4; the next pull, after 4, brings 5.
        if (pageSize > 0 && list.size() >= pageSize) break;
        list.append(m);
        taken = n;
    }
    // What this party has now got and seen.
    o.got[side] = std::max(o.got[side], taken);
    // The larger value wins, so reading again from the start cannot take a mark back: a pull that
    // ends at 2 leaves a mark of 5 as it is.
    o.seen[side] = std::max(o.seen[side], taken);

    QJsonArray keys;
    for (const Key &k : o.keys) {
        // For each device, which sides have wrapped this key for it. The wraps stay out of this
        // map.
        QJsonObject has;
        for (auto it = k.wraps.constBegin(); it != k.wraps.constEnd(); ++it) {
            QJsonArray sides;
            for (const Wrap &w : it.value()) sides.append(w.side);
            has.insert(it.key(), sides);
        }
        QJsonObject entry{{QStringLiteral("kid"), k.kid}, {QStringLiteral("has"), has}};
        if (ownDevice) {
            QJsonArray mine;
            // Up to one wrap from each side, because postKey() replaces a side's earlier wrap. A
            // device nobody wrapped for gets an empty list.
            for (const Wrap &w : k.wraps.value(device)) mine.append(w.wrap);
            entry.insert(QStringLiteral("mine"), mine);
        }
        keys.append(entry);
    }
    const QString otherUser = side == 0 ? o.provider : o.customer;
    // "seen" and "got" are the other party's marks, since the caller knows their own. "last" is
    // the number of the newest message in the chat, so a client whose page ends at 4 while "last"
    // is 5 knows to pull again.
    QJsonObject r{{QStringLiteral("role"), role},
                  {QStringLiteral("other"), service_.nameOf(otherUser)},
                  {QStringLiteral("job"), jobJson(o)},
                  {QStringLiteral("deal"), o.deal},
                  {QStringLiteral("canDeal"), o.canDeal},
                  {QStringLiteral("open"), o.open},
                  {QStringLiteral("seen"), o.seen[other]},
                  {QStringLiteral("got"), o.got[other]},
                  {QStringLiteral("last"), qint64(o.messages.size())},
                  {QStringLiteral("messages"), list},
                  {QStringLiteral("e2e"), QJsonObject{{QStringLiteral("keys"), keys},
                                                       {QStringLiteral("devices"), devicesJson(o)}}}};
    return ok(r);
}

// Adds one side's wraps of a key, making the key if its id is new. Clients may post the same key
// again, for instance to cover another device; wraps for devices not named in the new post stay.
ExtraAnswer Orders::postKey(Order &o, const QJsonObject &body, const QString &role)
{
    const QJsonValue kidValue = body.value(QLatin1String("kid"));
    const QJsonValue wraps = body.value(QLatin1String("wraps"));
    if (!kidValue.isString() || kidValue.toString().isEmpty() || !wraps.isObject())
        return fail(400, QStringLiteral("That key is not valid."));
    ++o.keyPosts;
    const QString kid = kidValue.toString();
    // Set either to a key already in the list or, after the append, to the new last one. Taking
    // the pointer before the append would be wrong, as growing the list can move its elements.
    // Nothing is appended to o.keys after this.
    Key *key = nullptr;
    for (Key &k : o.keys)
        if (k.kid == kid) key = &k;
    if (!key) {
        o.keys.append(Key{kid, {}});
        key = &o.keys.last();
    }
    const QStringList parties = partyDevices(o);
    QJsonObject has;
    const QJsonObject given = wraps.toObject();
    for (auto it = given.constBegin(); it != given.constEnd(); ++it) {
        // A wrap for a device of neither party, or one with a missing part, is passed over without
        // failing the others. The client learns of it by the device's absence from "has".
        if (!parties.contains(it.key()) || !it.value().isObject()) continue;
        const QJsonObject w = it.value().toObject();
        if (!texts(w, {"pub", "iv", "ct"})) continue;
        QList<Wrap> &list = key->wraps[it.key()];
        // One wrap per side and device: a repost replaces the poster's own and leaves the other
        // party's. If the customer posts twice and the provider once for a device, it ends with
        // two wraps.
        list.removeIf([&role](const Wrap &x) { return x.side == role; });
        // Copies just the three known parts, so extra fields in the request are not stored.
        list.append(Wrap{QJsonObject{{QStringLiteral("pub"), w.value(QLatin1String("pub"))},
                                     {QStringLiteral("iv"), w.value(QLatin1String("iv"))},
                                     {QStringLiteral("ct"), w.value(QLatin1String("ct"))}},
                         role});
        has.insert(it.key(), true);
    }
    return ok(QJsonObject{{QStringLiteral("has"), has}});
}

// Stores a sealed text and answers with its number. The shape is checked before the chat is, so a
// malformed message gets 400 even in a closed chat.
ExtraAnswer Orders::postText(Order &o, const QJsonObject &body, const QString &role)
{
    const QJsonValue enc = body.value(QLatin1String("enc"));
    if (!enc.isObject() || !texts(enc.toObject(), {"k", "iv", "ct"}))
        return fail(400, QStringLiteral("That message is not valid."));
    if (!o.open) return fail(403, QStringLiteral("This chat is closed."));
    const QJsonObject e = enc.toObject();
    const QJsonObject sealed{{QStringLiteral("k"), e.value(QLatin1String("k"))},
                             {QStringLiteral("iv"), e.value(QLatin1String("iv"))},
                             {QStringLiteral("ct"), e.value(QLatin1String("ct"))}};
    const qint64 n = append(o, QJsonObject{{QStringLiteral("from"), role}, {QStringLiteral("enc"), sealed}}, now());
    // The sender has their own message already, so it counts as got and seen by them at once. This
    // also marks earlier messages, as the counters hold a single highest number.
    o.got[sideOf(role)] = std::max(o.got[sideOf(role)], n);
    o.seen[sideOf(role)] = std::max(o.seen[sideOf(role)], n);
    if (afterMessage) {
        // The callback gets a copy of the id, and `o` is not touched after the call, so the
        // callback is free to change the order.
        const QString id = o.id;
        afterMessage(id, role);
    }
    return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("n"), n}});
}

// Works like postText(), but splits the message: the sealed sound goes to `voices` and the rest
// into the chat. A pull stays small, and the sound is fetched by its message number.
ExtraAnswer Orders::postVoice(Order &o, const QJsonObject &body, const QString &role)
{
    const QJsonValue voice = body.value(QLatin1String("voice"));
    if (!voice.isObject() || !texts(voice.toObject(), {"k", "iv", "data"}))
        return fail(400, QStringLiteral("That voice message is not valid."));
    if (!o.open) return fail(403, QStringLiteral("This chat is closed."));
    const QJsonObject v = voice.toObject();
    // A character outside the base64 alphabet fails the whole message, where the default decoding
    // would skip it.
    const auto data = QByteArray::fromBase64Encoding(v.value(QLatin1String("data")).toString().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!data) return fail(400, QStringLiteral("That voice message is not valid."));
    // Measured after decoding, because base64 text is about a third longer than its bytes. Exactly
    // 2097152 bytes still pass.
    if (data.decoded.size() > 2 * 1024 * 1024) return fail(413, QStringLiteral("That voice message is too large."));
    QJsonObject kept{{QStringLiteral("k"), v.value(QLatin1String("k"))},
                     {QStringLiteral("iv"), v.value(QLatin1String("iv"))},
                     {QStringLiteral("secs"), v.value(QLatin1String("secs"))},
                     {QStringLiteral("mime"), v.value(QLatin1String("mime"))}};
    const qint64 n = append(o, QJsonObject{{QStringLiteral("from"), role}, {QStringLiteral("voice"), kept}}, now());
    // Uses the number append() has just given, which ties these bytes to their message.
    o.voices.insert(n, data.decoded);
    o.got[sideOf(role)] = std::max(o.got[sideOf(role)], n);
    o.seen[sideOf(role)] = std::max(o.seen[sideOf(role)], n);
    if (afterMessage) {
        const QString id = o.id;
        afterMessage(id, role);
    }
    return ok(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("n"), n}});
}

// ---- the order's actions

QString Orders::firstName(const QString &userId) const
{
    // Takes the text up to the first space and raises its first letter: "sam lee" gives "Sam". A
    // blank name gives "The provider", so a system line still has a subject.
    const QString name = service_.nameOf(userId).trimmed();
    const QString first = name.section(QLatin1Char(' '), 0, 0);
    return first.isEmpty() ? QStringLiteral("The provider") : first.left(1).toUpper() + first.mid(1);
}

namespace {

// Today in India, as the service counts days.
QDate todayInIndia() { return QDateTime::currentDateTimeUtc().addSecs(19800).date(); }

// Returns the message to show, or nothing when the dates are fine. Accepting and scheduling share
// it and call it before they change the order.
std::optional<QString> dateProblem(const QJsonObject &body)
{
    const QDate day = QDate::fromString(body.value(QLatin1String("completionDate")).toString(), Qt::ISODate);
    // The day in India, 19800 seconds (five and a half hours) ahead of UTC. At 20:00 UTC on the
    // 3rd it is already the 4th there, and the 3rd is refused.
    const QDate today = todayInIndia();
    // Both ends are allowed: today itself and the day 730 days on. The validity test comes first
    // because text that is not a date gives an invalid day.
    if (!day.isValid() || day < today || day > today.addDays(730))
        return QStringLiteral("Choose a completion date from today on.");
    const QJsonValue meeting = body.value(QLatin1String("meeting"));
    // A meeting is optional, and null means the same as leaving it out. Once given, it needs a
    // date and a time, while the place may be missing.
    if (meeting.isNull() || meeting.isUndefined()) return std::nullopt;
    if (!meeting.isObject()) return QStringLiteral("A meeting needs both a date and a time.");
    const QJsonObject m = meeting.toObject();
    const QDate date = QDate::fromString(m.value(QLatin1String("date")).toString(), Qt::ISODate);
    const QTime time = QTime::fromString(m.value(QLatin1String("time")).toString(), QStringLiteral("HH:mm"));
    if (!date.isValid() || !time.isValid()) return QStringLiteral("A meeting needs both a date and a time.");
    if (date < today) return QStringLiteral("Choose a meeting date from today on.");
    if (m.value(QLatin1String("where")).toString().size() > 200) return QStringLiteral("Keep the place under 200 characters.");
    return std::nullopt;
}

// A file as the client sends it: {fileName, mimeType, base64Data (a data URL)}.
struct SentFile {
    QByteArray bytes;
    QString name;
    // Empty means the file was accepted; otherwise this is the message to answer with, and
    // `status` goes with it.
    QString problem;
    int status = 400;
};

// Decodes a sent file and checks its type and size. `problem` is filled in at the start and
// cleared at the very end, so an early return in between reports a failure. Callers must test it
// before they use the bytes.
SentFile fileOf(const QJsonValue &v, const QStringList &mimes, qint64 largest)
{
    SentFile f;
    f.problem = QStringLiteral("That file is not valid.");
    if (!v.isObject()) return f;
    const QJsonObject o = v.toObject();
    const QString mime = o.value(QLatin1String("mimeType")).toString();
    const QString data = o.value(QLatin1String("base64Data")).toString();
    // The data URL has to repeat the stated type exactly. A "mimeType" of "image/png" with data
    // starting "data:image/jpeg;base64," is refused.
    const QString prefix = QStringLiteral("data:") + mime + QStringLiteral(";base64,");
    if (!mimes.contains(mime) || !data.startsWith(prefix)) return f;
    const auto decoded = QByteArray::fromBase64Encoding(data.mid(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return f;
    // The limit is on decoded bytes, and a file of exactly `largest` bytes passes. This is the one
    // failure answered with 413 in place of 400.
    if (decoded.decoded.size() > largest) {
        f.problem = QStringLiteral("That file is too large.");
        f.status = 413;
        return f;
    }
    f.bytes = decoded.decoded;
    // Keeps what follows the last slash, at most 120 characters: "a/b/c.pdf" becomes "c.pdf".
    f.name = o.value(QLatin1String("fileName")).toString().section(QLatin1Char('/'), -1).left(120);
    f.problem.clear();
    return f;
}

// Rupees as the system lines write them: "₹18,500" or "₹1,500.50".
QString rupees(double v)
{
    // Rounded to whole paise first, so the rest is integer work: 1500.5 becomes 150050, which is
    // 1500 rupees and 50 paise.
    const qint64 paise = qint64(std::llround(v * 100));
    QString digits = QString::number(paise / 100);
    // Indian grouping: the last three digits, then pairs. For 1234567 this starts with "567", then
    // makes "34,567" and "12,34,567".
    QString grouped = digits.right(3);
    digits.chop(3);
    while (!digits.isEmpty()) {
        grouped = digits.right(2) + QLatin1Char(',') + grouped;
        digits.chop(2);
    }
    // Paise are written only when there are some, padded to two digits: 705 paise give "7.05".
    if (paise % 100) grouped += QLatin1Char('.') + QString::number(paise % 100).rightJustified(2, QLatin1Char('0'));
    return QStringLiteral("₹") + grouped;
}

const QRegularExpression &upiPattern()
{
    // Static, so the pattern is built once. It wants 2 to 256 letters, digits, dots, underscores
    // or hyphens, then "@" and 2 to 64 letters.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9._-]{2,256}@[A-Za-z]{2,64}$"));
    return re;
}

} // namespace

// Carries out one action on the order. Each branch checks the role, then the status, then the
// body, and changes the order only after the last check that can fail, so a refused action leaves
// everything but the action log as it was. The usual path is accept, complete, acknowledge; a deal
// adds its own steps of waiting, claimed and done.
ExtraAnswer Orders::act(Order &o, const QString &word, const QByteArray &method, const QJsonObject &body,
                        const QString &role)
{
    Q_UNUSED(method);
    // Noted before the checks, so actionsOf() also lists known actions that were refused. An
    // unknown word is taken off again at the end.
    o.actions.append(word);
    const bool provider = role == QLatin1String("provider");
    // Read once, so a job's time fields and the system line of the same action agree.
    const qint64 at = now();
    const QString who = firstName(o.provider);
    const auto onlyProvider = [] { return fail(403, QStringLiteral("Only the provider can do that.")); };
    const auto onlyCustomer = [] { return fail(403, QStringLiteral("Only the customer can do that.")); };
    const auto movedOn = [] { return fail(409, QStringLiteral("This job has moved on. Please look again.")); };
    // A copy: changes to it count only once it is put back into o.deal.
    QJsonObject deal = o.deal.toObject();
    // Empty when there is no deal, so comparisons with "waiting", "claimed" and "done" fail
    // without a separate test.
    const QString dealStatus = o.deal.isObject() ? deal.value(QLatin1String("status")).toString() : QString();

    if (word == QLatin1String("accept") || word == QLatin1String("schedule")) {
        if (!provider) return onlyProvider();
        const bool accept = word == QLatin1String("accept");
        // The two actions differ in where they start: accepting needs a job still waiting for the
        // provider, rescheduling one already accepted. Accepting twice therefore gets a 409.
        if (o.status != (accept ? QStringLiteral("awaiting_provider") : QStringLiteral("accepted"))) return movedOn();
        if (const auto problem = dateProblem(body)) return fail(422, *problem);
        const QString day = body.value(QLatin1String("completionDate")).toString();
        o.job.insert(QStringLiteral("completionDate"), day);
        const QJsonValue meeting = body.value(QLatin1String("meeting"));
        if (meeting.isObject()) {
            const QJsonObject m = meeting.toObject();
            o.job.insert(QStringLiteral("meeting"), QJsonObject{{QStringLiteral("date"), m.value(QLatin1String("date"))},
                                                                {QStringLiteral("time"), m.value(QLatin1String("time"))},
                                                                {QStringLiteral("where"), m.value(QLatin1String("where")).toString()}});
        } else {
            // A request without a meeting clears an earlier one, so a reschedule has to send the
            // meeting again to keep it.
            o.job.insert(QStringLiteral("meeting"), QJsonValue(QJsonValue::Null));
        }
        // Both fields belonged to the earlier date and would be stale beside the new one.
        o.job.remove(QStringLiteral("overdue"));
        o.job.remove(QStringLiteral("autoRefundDueAt"));
        if (accept) {
            o.status = QStringLiteral("accepted");
            o.canDeal = true;
            o.job.insert(QStringLiteral("reschedules"), 0);
            addSystemLine(o.id, who + QStringLiteral(" accepted the job."), at);
        } else {
            // Accepting set this to 0, so the first change of date makes it 1. A seeded job
            // without the field also starts from 0.
            o.job.insert(QStringLiteral("reschedules"), o.job.value(QLatin1String("reschedules")).toInteger() + 1);
            addSystemLine(o.id, who + QStringLiteral(" changed the completion date."), at);
        }
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    // Ends the order: chat and deals are both closed, and no action here leads out of "declined".
    if (word == QLatin1String("decline")) {
        if (!provider) return onlyProvider();
        if (o.status != QLatin1String("awaiting_provider")) return movedOn();
        o.status = QStringLiteral("declined");
        o.job.insert(QStringLiteral("decidedAt"), iso(at));
        o.open = false;
        o.canDeal = false;
        addSystemLine(o.id, who + QStringLiteral(" declined the job."), at);
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (word == QLatin1String("deal")) {
        if (!provider) return onlyProvider();
        // The provider may name a new amount while the deal is still waiting. Once the customer
        // has claimed to have paid, or the deal is done, the amount is fixed.
        if (!o.canDeal || (o.status != QLatin1String("accepted") && o.status != QLatin1String("awaiting_acknowledgement")) ||
            dealStatus == QLatin1String("claimed") || dealStatus == QLatin1String("done"))
            return movedOn();
        const QString amountText = body.value(QLatin1String("amount")).toString().trimmed();
        bool good = false;
        const double amount = amountText.toDouble(&good);
        // From 1 to 10000000 rupees in whole paise. Written as !(amount >= 1), the test also
        // refuses a NaN, which would pass amount < 1. The small tolerance allows for binary
        // fractions: 1500.5 passes, while 1500.505 is half a paisa off and fails.
        if (!good || !(amount >= 1) || amount > 10000000 || std::fabs(amount * 100 - std::round(amount * 100)) > 1e-6)
            return fail(422, QStringLiteral("Enter the amount in rupees, like 1500."));
        const QJsonObject setting = payTo_.value(o.provider).toObject();
        // Empty when the provider has no setting; the UPI ID then comes from the request and must
        // match the pattern.
        const QString mode = setting.value(QLatin1String("mode")).toString();
        QString upi = body.value(QLatin1String("upi")).toString().trimmed();
        QString payee = service_.nameOf(o.provider);
        if (mode == QLatin1String("broken"))
            return fail(409, QStringLiteral("Payments are stopped until your CRM admin saves the team's UPI ID again."));
        // The admin's setting decides both where the money goes and the payee's name, and whatever
        // ID the request carried is ignored.
        if (mode == QLatin1String("admin")) {
            upi = setting.value(QLatin1String("upi")).toString();
            payee = setting.value(QLatin1String("payee")).toString();
        } else if (!upiPattern().match(upi).hasMatch()) {
            return fail(422, QStringLiteral("Enter a valid UPI ID, like name@bank."));
        }
        const QString note = body.value(QLatin1String("note")).toString().trimmed().left(200);
        // Builds the deal anew, so nothing of an earlier one remains. It is payable at once only
        // if the work is already marked complete; otherwise "complete" makes it so.
        o.deal = QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting")},
                             {QStringLiteral("amount"), amount},
                             {QStringLiteral("note"), note},
                             {QStringLiteral("payable"), o.status == QLatin1String("awaiting_acknowledgement")},
                             {QStringLiteral("upi"), upi},
                             {QStringLiteral("payee"), payee}};
        addSystemLine(o.id, QStringLiteral("The deal amount is ") + rupees(amount) + QLatin1Char('.'), at);
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (word == QLatin1String("complete")) {
        if (!provider) return onlyProvider();
        if (o.status != QLatin1String("accepted")) return movedOn();
        const SentFile f = fileOf(body.value(QLatin1String("proof")),
                                  {QStringLiteral("application/pdf"), QStringLiteral("image/jpeg")}, 2097152);
        if (!f.problem.isEmpty()) return fail(f.status, f.problem);
        // Stored only after the file passed, so a bad proof leaves the job "accepted" and the
        // provider can try again.
        o.proof = f.bytes;
        o.proofName = f.name;
        o.status = QStringLiteral("awaiting_acknowledgement");
        o.job.insert(QStringLiteral("acknowledgeDueAt"), iso(at + 7 * kDayMs));
        o.job.remove(QStringLiteral("overdue"));
        // A deal agreed before the work was done can be paid from here on. Without a deal there is
        // nothing to change, and one made later is payable from the start.
        if (o.deal.isObject()) {
            deal.insert(QStringLiteral("payable"), true);
            o.deal = deal;
        }
        addSystemLine(o.id, who + QStringLiteral(" marked the work as completed."), at);
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (word == QLatin1String("acknowledge")) {
        if (provider) return onlyCustomer();
        if (o.status != QLatin1String("awaiting_acknowledgement")) return movedOn();
        // With a deal, the work can be confirmed only after the provider has confirmed the
        // payment. Without one, the customer can confirm right away.
        if (o.deal.isObject() && dealStatus != QLatin1String("done"))
            return fail(409, QStringLiteral("Pay the deal amount first."));
        o.status = QStringLiteral("completed");
        o.job.insert(QStringLiteral("completedAt"), iso(at));
        o.open = false;
        addSystemLine(o.id, QStringLiteral("The customer confirmed the work is done."), at);
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (word == QLatin1String("deal/paid")) {
        if (provider) return onlyCustomer();
        // Needs a waiting deal whose "payable" is exactly true. Before the work is complete, or
        // while an earlier proof awaits the provider's answer, this gives a 409.
        if (dealStatus != QLatin1String("waiting") || deal.value(QLatin1String("payable")) != QJsonValue(true))
            return fail(409, QStringLiteral("There is no payment waiting on this job."));
        const SentFile f = fileOf(body.value(QLatin1String("proof")),
                                  {QStringLiteral("image/jpeg"), QStringLiteral("image/png"), QStringLiteral("image/webp"),
                                   QStringLiteral("application/pdf")},
                                  3145728);
        if (!f.problem.isEmpty()) return fail(f.status, f.problem);
        o.dealProof = f.bytes;
        o.dealProofName = f.name;
        // "claimed" hands the next step to the provider, who answers with deal/received or
        // deal/not-received.
        deal.insert(QStringLiteral("status"), QStringLiteral("claimed"));
        o.deal = deal;
        addSystemLine(o.id, QStringLiteral("The customer sent a payment proof."), at);
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (word == QLatin1String("deal/received") || word == QLatin1String("deal/not-received")) {
        if (!provider) return onlyProvider();
        if (dealStatus != QLatin1String("claimed")) return movedOn();
        if (word == QLatin1String("deal/received")) {
            deal.insert(QStringLiteral("status"), QStringLiteral("done"));
            o.deal = deal;
            // The amount is settled, so no further deal may be made on this order. Its status is
            // untouched: the customer still has to acknowledge.
            o.canDeal = false;
            // The chat closes; the customer still confirms the work.
            o.open = false;
            addSystemLine(o.id, QStringLiteral("Payment confirmed. The deal is done."), at);
        } else {
            // Asked to check and pay again.
            deal.insert(QStringLiteral("status"), QStringLiteral("waiting"));
            // Amount and "payable" are kept from the claimed deal, so the customer can send a new
            // proof straight away.
            o.deal = deal;
            // The refused proof is no longer served; its path answers 404 until another is sent.
            o.dealProof.clear();
            addSystemLine(o.id, who + QStringLiteral(" has not received the payment yet."), at);
        }
        return ok(QJsonObject{{QStringLiteral("ok"), true}});
    }
    // Takes back the entry made at the top, so the log holds known actions only.
    o.actions.removeLast();
    return fail(404, QStringLiteral("Not found."));
}

// Gives the customer the deal and a picture made from its payment link. The amount is written with
// two decimals, so 1500.5 becomes "1500.50".
ExtraAnswer Orders::dealQr(Order &o, const QString &role)
{
    if (role != QLatin1String("customer")) return fail(403, QStringLiteral("Only the customer can do that."));
    if (!o.deal.isObject()) return fail(404, QStringLiteral("There is no payment waiting on this job."));
    const QJsonObject deal = o.deal.toObject();
    const QString uri = QStringLiteral("upi://pay?pa=") + deal.value(QLatin1String("upi")).toString() +
                        QStringLiteral("&pn=") + deal.value(QLatin1String("payee")).toString() + QStringLiteral("&am=") +
                        QString::number(deal.value(QLatin1String("amount")).toDouble(), 'f', 2) + QStringLiteral("&cu=INR");
    return ok(QJsonObject{{QStringLiteral("deal"), deal},
                          {QStringLiteral("qr"), QStringLiteral("data:image/png;base64,") +
                                                     QString::fromLatin1(codePicture(uri).toBase64())}});
}

// ---- the page renderer

QJsonObject Orders::renderPages(const QByteArray &pdf)
{
    const QJsonObject unreadable{{QStringLiteral("error"), QStringLiteral("This PDF could not be read.")}};
    if (!pdf.startsWith("%PDF")) return unreadable;
    QTemporaryFile file;
    // The document is loaded by file name, so the bytes must be flushed to disk first. The
    // temporary file is removed when `file` goes out of scope.
    if (!file.open() || file.write(pdf) != pdf.size() || !file.flush()) return unreadable;
    QPdfDocument doc;
    if (doc.load(file.fileName()) != QPdfDocument::Error::None || doc.pageCount() <= 0) return unreadable;
    // Counts documents that opened, not pages.
    ++renders_;
    const int total = doc.pageCount();
    QJsonArray pages;
    for (int i = 0; i < std::min(total, maxRenderedPages); ++i) {
        const QSizeF points = doc.pagePointSize(i);
        // A page without a size cannot be scaled and would divide by zero below. It is skipped, so
        // "pages" can be shorter than the page limit allows.
        if (points.width() <= 0 || points.height() <= 0) continue;
        // 900 pixels wide, with the height in proportion: an A4 page of 595 by 842 points becomes
        // 900 by 1273.
        const QSize size(900, int(900 * points.height() / points.width()));
        const QImage page = doc.render(i, size);
        // JPEG has no transparency, so the page is painted onto white before it is encoded.
        QImage white(size, QImage::Format_RGB32);
        white.fill(Qt::white);
        QPainter p(&white);
        p.drawImage(0, 0, page);
        p.end();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(85);
        writer.write(white);
        pages.append(QString::fromLatin1(jpeg.toBase64()));
    }
    return QJsonObject{{QStringLiteral("pages"), pages}, {QStringLiteral("total"), total}};
}

// Draws a picture that looks like a QR code but does not encode the text: its squares come from
// hashes, so the text cannot be read back. The same text gives the same picture, and another text
// practically always a different one.
QByteArray codePicture(const QString &text)
{
    // 29 squares a side, 8 pixels each, with a margin of 4 squares around: (29 + 8) * 8 makes a
    // picture of 296 by 296 pixels.
    constexpr int n = 29;
    constexpr int scale = 8;
    constexpr int quiet = 4;
    // Modules from a chain of hashes of the text.
    QByteArray bits;
    QByteArray h = text.toUtf8();
    // 841 squares need 841 bits and a SHA-256 hash gives 256, so this runs four times. Each round
    // hashes the previous hash, which keeps the bits repeatable.
    while (bits.size() * 8 < n * n) {
        h = QCryptographicHash::hash(h, QCryptographicHash::Sha256);
        bits += h;
    }
    QImage img((n + 2 * quiet) * scale, (n + 2 * quiet) * scale, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const auto module = [&](int x, int y) { p.fillRect((x + quiet) * scale, (y + quiet) * scale, scale, scale, Qt::black); };
    const auto finder = [&](int x0, int y0) {
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 7; ++x) {
                // A corner mark is a 7 by 7 outline with a filled 3 by 3 middle and a white ring
                // between them.
                const bool ring = x == 0 || y == 0 || x == 6 || y == 6;
                const bool core = x >= 2 && x <= 4 && y >= 2 && y <= 4;
                if (ring || core) module(x0 + x, y0 + y);
            }
    };
    const auto reserved = [](int x, int y) {
        // Three corners of 8 by 8: the 7 of the mark and one white line that separates it from the
        // pattern. Hash bits that fall here are not drawn.
        return (x < 8 && y < 8) || (x >= n - 8 && y < 8) || (x < 8 && y >= n - 8);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            if (reserved(x, y)) continue;
            const int i = y * n + x;
            // Bits are taken row by row, lowest bit of a byte first. The square at x 10, y 0 has
            // index 10, which is bit 2 of byte 1.
            if (bits.at(i / 8) & (1 << (i % 8))) module(x, y);
        }
    finder(0, 0);
    finder(n - 7, 0);
    finder(0, n - 7);
    // Painting has to end before the image is saved.
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return out;
}

// Writes a small PDF by hand, one page for each string, with its lines split at "\n" and the
// title, if any, on top of each page. Lines are not wrapped, so a long one runs off the page.
QByteArray textPdf(const QStringList &pages, const QString &title)
{
    const auto escaped = [](const QString &line) {
        QByteArray out;
        for (QChar c : line) {
            const ushort u = c.unicode();
            // Characters outside printable ASCII become "?". Brackets and backslashes get a
            // backslash in front, because they would otherwise end or change a PDF string: "a(b)"
            // is written as "a\(b\)".
            const char ch = u >= 0x20 && u < 0x7F ? char(u) : '?';
            if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
            out += ch;
        }
        return out;
    };
    const int n = int(pages.size());
    // Objects: 1 catalog, 2 pages, 3 font, then per page its page and its content.
    QList<QByteArray> objects;
    QByteArray kids;
    // Page i is object 4 + 2i and its content 5 + 2i, so two pages list "4 0 R 6 0 R". These
    // numbers hold only while the objects are appended in the order used below.
    for (int i = 0; i < n; ++i) kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(n) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (int i = 0; i < n; ++i) {
        QByteArray stream = "BT\n";
        int y = 780;
        if (!title.isEmpty()) {
            // The title gets a text block of its own, since Td moves relative to the current line.
            // A new BT starts again from the page's corner, so the next position can be given
            // outright: 780 for the title, 740 for the text under it.
            stream += "/F1 20 Tf 56 " + QByteArray::number(y) + " Td (" + escaped(title) + ") Tj ET\nBT\n";
            y -= 40;
        }
        // TL sets a line step of 19 points, which each T* below uses to move down.
        stream += "/F1 13 Tf 56 " + QByteArray::number(y) + " Td 19 TL\n";
        for (const QString &line : pages.at(i).split(QLatin1Char('\n'))) stream += "(" + escaped(line) + ") Tj T*\n";
        stream += "ET\nBT /F1 10 Tf 280 40 Td (Page " + QByteArray::number(i + 1) + " of " + QByteArray::number(n) +
                  ") Tj ET\n";
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + QByteArray::number(5 + 2 * i) + " 0 R >>";
        // The length is taken once the stream is complete and includes its last newline, so
        // "endstream" can follow directly.
        objects << "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "endstream";
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Noted before the object is written, as the table must point at its first byte. The first
        // offset is 9, the length of the "%PDF-1.4" line.
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    // One more than the number of objects, because entry 0 is the head of the free list.
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Table entries must be exactly 20 bytes, so the offset is padded to ten digits and a space
    // stands before the newline: 9 becomes "0000000009 00000 n ".
    for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    // Readers start from the end: startxref gives the place of the table, and /Root names the
    // catalog, object 1.
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace quel::service
