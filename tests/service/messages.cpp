/*
 * Answers chat requests from memory. answer() matches path and method, checks membership for the
 * chat paths and hands over to a handler, which returns a status with a JSON or raw body. Messages
 * are appended to msgs_; byId_ and byChat_ hold indexes into it, so a message taken back or hidden
 * is marked in place rather than removed. Members, key ids and epochs come from the KeysState it
 * shares with its owner. A post with a file needs a ticket from scan and a key from upload first.
 * Events go out through the notify callback.
 */
#include <QJsonArray>
#include "service/messages.h"

#include "service/keys_state.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>

namespace quel::service {

namespace {

// The first three end in a slash because splitAfter takes them as prefixes; the receipts and scan
// paths are compared whole.
const QString kChats = QStringLiteral("/api/quel/chats/");
const QString kMessages = QStringLiteral("/api/quel/messages/");
const QString kMedia = QStringLiteral("/api/quel/media/");
const QString kReceipts = QStringLiteral("/api/quel/receipts");
const QString kScan = QStringLiteral("/api/quel/scan");
// Goes out with status 409 when the key id of a post or an edit no longer fits the chat.
const QString kPeopleChanged = QStringLiteral("The people in this chat changed. Please try again.");

QByteArray jsonOf(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

MessagesAnswer ok(const QJsonObject &o) { return {200, jsonOf(o)}; }

MessagesAnswer fail(int status, const QString &text)
{
    return {status, jsonOf(QJsonObject{{QStringLiteral("error"), text}})};
}

// The standard harmless test string that every virus checker refuses. Built from
// parts so that no source file holds it whole.
QByteArray testVirus()
{
    return QByteArray("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + QByteArray("EICAR-STANDARD-ANTIVIRUS-")
           + QByteArray("TEST-FILE!$H+H*");
}

// Gives two hex digits per byte, so 12 bytes make a token of 24 characters, drawn from the
// system's random source.
QString hexToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) raw[i] = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Splits "/prefix/<seg>[/<rest>]" into the decoded segment and the rest.
bool splitAfter(const QString &path, const QString &prefix, QString *segment, QString *rest)
{
    if (!path.startsWith(prefix)) return false;
    const QString tail = path.mid(prefix.size());
    // The slash is looked for before decoding, so an encoded slash stays inside the segment:
    // "/api/quel/chats/a%2Fb/messages" gives "a/b" and "/messages". The rest keeps its leading
    // slash.
    const qsizetype slash = tail.indexOf(QLatin1Char('/'));
    const QString raw = slash < 0 ? tail : tail.left(slash);
    // An empty segment counts as no match, and the two outputs are then left as they were.
    if (raw.isEmpty()) return false;
    *segment = QUrl::fromPercentEncoding(raw.toLatin1());
    *rest = slash < 0 ? QString() : tail.mid(slash);
    return true;
}

// Gives -1 for text that is no whole number. Text such as "-5" gives a negative number as well, so
// callers test for below zero rather than for -1.
qint64 idNumber(const QString &id)
{
    bool okay = false;
    const qint64 n = id.toLongLong(&okay);
    return okay ? n : -1;
}

} // namespace

Messages::Messages(KeysState &keys) : keys_(keys) {}

// Looks at the path alone, not the method: a path owned here can still be refused by answer(). A
// trailing slash leaves "/" as the rest, which matches none of the chat or message forms.
bool Messages::owns(const QString &path)
{
    QString seg, rest;
    if (path == kReceipts || path == kScan) return true;
    if (splitAfter(path, kMedia, &seg, &rest)) return rest.isEmpty();
    if (splitAfter(path, kMessages, &seg, &rest))
        return rest.isEmpty() || rest == QLatin1String("/react") || rest == QLatin1String("/hide");
    if (splitAfter(path, kChats, &seg, &rest))
        return rest.isEmpty() || rest == QLatin1String("/messages") || rest == QLatin1String("/presence")
               || rest == QLatin1String("/wake") || rest == QLatin1String("/typing") || rest == QLatin1String("/media");
    return false;
}

MessagesAnswer Messages::answer(const QByteArray &method, const QString &path, const QUrlQuery &query,
                                const QByteArray &body, const QString &userId)
{
    const bool post = method == "POST";
    // A body that is not a JSON object becomes an empty object here, so handlers find their fields
    // undefined instead of failing to parse. scan and upload take the raw bytes.
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    if (path == kScan && post) return scan(body);
    if (path == kReceipts && post) return receiptsPost(json, userId);
    QString seg, rest;
    if (splitAfter(path, kMedia, &seg, &rest) && method == "GET") return download(seg, userId);
    // Message paths carry no chat id, so membership or authorship is checked inside each of these
    // handlers. A method that fits none of them drops to the 404 at the end.
    if (splitAfter(path, kMessages, &seg, &rest)) {
        if (rest.isEmpty() && method == "PUT") return edit(seg, json, userId);
        if (rest.isEmpty() && method == "DELETE") return takeBack(seg, userId);
        if (rest == QLatin1String("/react") && post) return react(seg, json, userId);
        if (rest == QLatin1String("/hide") && post) return hide(seg, userId);
    } else if (splitAfter(path, kChats, &seg, &rest)) {
        // A negative epoch means there is no such chat. This comes before the membership test, so
        // an unknown chat gives 404 and not 403.
        if (keys_.epoch(seg) < 0) return fail(404, QStringLiteral("This chat does not exist."));
        // One who left a group still reads it as it was when they left.
        const bool reader = leftPoint(seg, userId) >= 0 && method == "GET";
        if (!member(seg, userId) && !reader) return fail(403, QStringLiteral("You are not in this chat."));
        if (rest.isEmpty() && method == "GET") return info(seg, userId);
        if (rest == QLatin1String("/messages") && method == "GET") return page(seg, query, userId);
        // Placed after the two reads that one who left may still do; without it presence, which is
        // a GET too, would also be answered for them.
        if (reader) return fail(403, QStringLiteral("You are not in this chat."));
        if (rest == QLatin1String("/messages") && post) return post_(seg, json, userId);
        if (rest == QLatin1String("/presence") && method == "GET") return presence(seg, userId);
        if (rest == QLatin1String("/typing") && post) return typing(seg, userId);
        if (rest == QLatin1String("/media") && post) return upload(seg, body, userId);
        if (rest == QLatin1String("/wake") && post) {
            // Only counts the wake for this chat; no event is sent.
            wakes_[seg] += 1;
            return ok({});
        }
    }
    return fail(404, QStringLiteral("Not found."));
}

// ---- seeding and inspection

void Messages::setTitle(const QString &chatId, const QString &title, bool group)
{
    // The flag makes the chat a group or a direct one whatever its size. Without this call, more
    // than two members make it a group.
    titles_.insert(chatId, qMakePair(title, group));
}

// Remembers the epoch at which each key id was first seen; later calls leave it alone. A key noted
// at epoch 3 is refused by post_ once the chat is at 4, so this has to run before the epoch moves
// on, or the key counts as made for the later one.
void Messages::noteKeys(const QString &chatId)
{
    const int epoch = keys_.epoch(chatId);
    for (const QString &kid : keys_.kids(chatId))
        if (!kidEpochs_.contains(chatId + QLatin1Char('|') + kid)) kidEpochs_.insert(chatId + QLatin1Char('|') + kid, epoch);
}

// Stores a message without checking it or telling anyone. The id, chat, sender and deleted flag
// overwrite what the caller gave, while kind and time are filled in only when absent, so a message
// can be seeded with an earlier time.
QString Messages::seed(const QString &chatId, const QString &from, const QJsonObject &fields)
{
    Stored s;
    QJsonObject m = fields;
    const QString id = QString::number(nextId_++);
    m.insert(QStringLiteral("id"), id);
    m.insert(QStringLiteral("chat"), chatId);
    m.insert(QStringLiteral("from"), from);
    if (!m.contains(QLatin1String("kind"))) m.insert(QStringLiteral("kind"), QStringLiteral("text"));
    if (!m.contains(QLatin1String("at"))) m.insert(QStringLiteral("at"), time());
    m.insert(QStringLiteral("deleted"), false);
    s.map = m;
    s.number = idNumber(id);
    // The size before the append is the index the new message will get, so both indexes must be
    // filled before msgs_ grows. Ids count upwards, which keeps each chat's list sorted by number,
    // as the binary search in page() needs.
    byChat_[chatId].append(msgs_.size());
    byId_.insert(id, msgs_.size());
    msgs_.append(s);
    return id;
}

// Unlike seed, this also tells the current members, including the one named as its cause.
QString Messages::system(const QString &chatId, const QString &by, const QJsonObject &sys)
{
    const QString id = seed(chatId, by, QJsonObject{{QStringLiteral("kind"), QStringLiteral("sys")},
                                                     {QStringLiteral("sys"), sys}});
    tell(keys_.members(chatId), QStringLiteral("msg"), message(id));
    return id;
}

// Posts with a file are refused after this until a new scan has given a ticket. Uploaded files
// stay.
void Messages::forgetTickets() { tickets_.clear(); }

// An unknown id gives an empty object.
QJsonObject Messages::message(const QString &id) const
{
    const auto it = byId_.constFind(id);
    return it == byId_.constEnd() ? QJsonObject() : msgs_.at(*it).map;
}

// Walks the whole store, so the result is in the order of storing and includes messages that were
// taken back or hidden.
QList<QJsonObject> Messages::messagesOf(const QString &chatId) const
{
    QList<QJsonObject> out;
    for (const Stored &s : msgs_)
        if (s.map.value(QLatin1String("chat")).toString() == chatId) out.append(s.map);
    return out;
}

// Reads only the message's own hidden set; what a user cannot see because they left the chat is
// not counted here.
bool Messages::hiddenFor(const QString &id, const QString &userId) const
{
    const auto it = byId_.constFind(id);
    return it != byId_.constEnd() && msgs_.at(*it).hiddenFor.contains(userId);
}

QPair<QString, bool> Messages::titleOf(const QString &chatId) const
{
    return titles_.value(chatId, qMakePair(QString(), keys_.members(chatId).size() > 2));
}

// ---- helpers

bool Messages::member(const QString &chatId, const QString &userId) const
{
    return keys_.members(chatId).contains(userId);
}

// The number of the last message a user who left may still read, or negative when they have not
// left. With no leftAt callback nobody counts as having left.
qint64 Messages::leftPoint(const QString &chatId, const QString &userId) const
{
    return leftAt ? leftAt(chatId, userId) : -1;
}

// The pointer leads into msgs_ and holds only until the next append, so it must not be kept across
// a call to seed. Null for an unknown id.
Messages::Stored *Messages::find(const QString &id)
{
    const auto it = byId_.constFind(id);
    return it == byId_.constEnd() ? nullptr : &msgs_[*it];
}

// The order comes from reactOrder, so the user who reacted last stands last.
QJsonArray Messages::reactsOf(const Stored &s) const
{
    QJsonArray out;
    for (const QString &u : s.reactOrder)
        out.append(QJsonObject{{QStringLiteral("user"), u}, {QStringLiteral("emoji"), s.reacts.value(u)}});
    return out;
}

// Without a notify callback events are dropped, and the handlers still store and answer as usual.
void Messages::tell(const QStringList &users, const QString &event, const QJsonObject &data)
{
    if (!notify) return;
    for (const QString &u : users) notify(u, event, data);
}

// A clock set from outside replaces the system's, which lets the edit and take-back limits be
// reached without waiting.
qint64 Messages::time() const { return now ? now() : QDateTime::currentMSecsSinceEpoch(); }

// ---- paths

void Messages::setMade(const QString &chatId, const QString &creator, qint64 at) { made_.insert(chatId, {creator, at}); }

// Describes the chat as this viewer sees it: the names, the title and the block mark depend on who
// asks.
MessagesAnswer Messages::info(const QString &chatId, const QString &userId)
{
    const QStringList members = keys_.members(chatId);
    const auto named = titles_.value(chatId, qMakePair(QString(), members.size() > 2));
    QJsonObject people;
    for (const QString &m : members) {
        QJsonObject person{{QStringLiteral("name"), nameOf ? nameOf(m) : QString()}};
        if (personOf) {
            const QJsonObject more = personOf(m, userId);
            // These fields are laid over the name set above, so a name that personOf gives for
            // this viewer replaces the one from nameOf.
            for (auto it = more.begin(); it != more.end(); ++it) person.insert(it.key(), it.value());
        }
        people.insert(m, person);
    }
    // The current members; one who left is no longer among them. A group's maker is its admin.
    const auto made = made_.value(chatId);
    QJsonArray memberList;
    for (const QString &m : members)
        memberList.append(QJsonObject{{QStringLiteral("id"), m},
                                      {QStringLiteral("role"), named.second && m == made.first ? QStringLiteral("admin")
                                                                                                : QStringLiteral("member")},
                                      {QStringLiteral("left"), leftPoint(chatId, m) >= 0}});
    QJsonObject o{{QStringLiteral("id"), chatId},
                  {QStringLiteral("kind"), named.second ? QStringLiteral("group") : QStringLiteral("direct")},
                  {QStringLiteral("people"), people},
                  {QStringLiteral("members"), memberList}};
    // A direct chat gets no maker fields even when setMade was called for it.
    if (named.second && !made.first.isEmpty()) {
        o.insert(QStringLiteral("createdBy"), made.first);
        o.insert(QStringLiteral("createdAt"), made.second);
    }
    if (leftPoint(chatId, userId) >= 0) o.insert(QStringLiteral("left"), true);
    QString title = named.first;
    // A direct chat takes its title from the other member unless setTitle gave one.
    if (!named.second) {
        for (const QString &m : members)
            if (m != userId) {
                o.insert(QStringLiteral("other"), m);
                // The name the viewer saved for them, else their own.
                if (title.isEmpty()) title = people.value(m).toObject().value(QLatin1String("name")).toString();
                if (gone && gone(m)) o.insert(QStringLiteral("gone"), true);
                // blocks takes the sender first and the one who blocks second, so this asks
                // whether the viewer blocked the other member; post_ asks it the other way round.
                if (blocks && blocks(m, userId)) o.insert(QStringLiteral("iBlocked"), true);
            }
    }
    // The title is left out when empty, as for a group that was never named.
    if (!title.isEmpty()) o.insert(QStringLiteral("title"), title);
    return ok(o);
}

// Gives up to a limit of visible messages, oldest first, with whether more follow in the direction
// of paging. When both after and before are given, after decides.
MessagesAnswer Messages::page(const QString &chatId, const QUrlQuery &query, const QString &userId)
{
    bool okay = false;
    int limit = query.queryItemValue(QStringLiteral("limit")).toInt(&okay);
    // A missing, unreadable, zero or negative limit becomes 60, and one above 200 is cut to 200.
    if (!okay || limit <= 0) limit = 60;
    limit = std::min(limit, 200);
    const QString beforeText = query.queryItemValue(QStringLiteral("before"));
    const QString afterText = query.queryItemValue(QStringLiteral("after"));
    const qint64 before = beforeText.isEmpty() ? -1 : idNumber(beforeText);
    const qint64 after = afterText.isEmpty() ? -1 : idNumber(afterText);
    // Text that was given but is no valid id is refused, instead of being taken as absent and
    // answered with the newest page.
    if ((!beforeText.isEmpty() && before < 0) || (!afterText.isEmpty() && after < 0))
        return fail(400, QStringLiteral("The request is not valid."));

    // The chat's messages in id order; the page is found by binary search, so paging
    // through a long chat costs the page, not the chat.
    const QList<qsizetype> &order = byChat_[chatId];
    const auto numberAt = [&](qsizetype k) { return msgs_.at(order.at(k)).number; };
    const auto firstAbove = [&](qint64 n) { // first position whose id is above n
        qsizetype lo = 0, hi = order.size();
        // Positions below lo hold ids up to n, those from hi on hold ids above it. With ids 3, 7
        // and 9 and n = 7: mid 1 moves lo to 2, mid 2 moves hi to 2, and the answer is 2. When no
        // id is above n the answer is the list's size.
        while (lo < hi) {
            const qsizetype mid = lo + (hi - lo) / 2;
            if (numberAt(mid) <= n) lo = mid + 1;
            else hi = mid;
        }
        return lo;
    };
    // One who left sees nothing after their leaving.
    const qint64 upTo = leftPoint(chatId, userId);
    const auto hidden = [&](qsizetype k) {
        const Stored &s = msgs_.at(order.at(k));
        return s.hiddenFor.contains(userId) || (upTo >= 0 && s.number > upTo);
    };
    // The pointers stay good because nothing is appended to msgs_ while the page is built.
    QList<const Stored *> seen; // what this user may see, oldest first
    bool more = false;
    if (after >= 0) {
        qsizetype k = firstAbove(after);
        for (; k < order.size() && seen.size() < limit; ++k)
            if (!hidden(k)) seen.append(&msgs_.at(order.at(k)));
        // Goes on from where the page stopped until one visible message turns up, so hidden ones
        // alone do not make "more" true.
        for (; k < order.size() && !more; ++k) more = !hidden(k);
    } else {
        // Searching for before - 1 finds the first id not below before, and the loop steps back
        // ahead of reading, so that message itself is left out. With ids 3, 7 and 9 and before =
        // 7, k starts at 1 and the page holds only 3. With no bound it starts at the end.
        qsizetype k = before >= 0 ? firstAbove(before - 1) : order.size();
        while (k > 0 && seen.size() < limit) {
            --k;
            // The walk goes from new to old, so putting each message in front keeps the page
            // oldest first.
            if (!hidden(k)) seen.prepend(&msgs_.at(order.at(k)));
        }
        while (k > 0 && !more) more = !hidden(--k);
    }
    const qsizetype from = 0, to = seen.size();
    QJsonArray list;
    QJsonObject reacts;
    for (qsizetype i = from; i < to; ++i) {
        list.append(seen[i]->map);
        // Reactions travel beside the messages, keyed by id, and messages without any get no
        // entry.
        if (!seen[i]->reactOrder.isEmpty())
            reacts.insert(seen[i]->map.value(QLatin1String("id")).toString(), reactsOf(*seen[i]));
    }
    return ok(QJsonObject{{QStringLiteral("messages"), list},
                          {QStringLiteral("more"), more},
                          {QStringLiteral("reacts"), reacts}});
}

// Checks the request first and stores last, so a refused post leaves no message and no client id
// behind.
MessagesAnswer Messages::post_(const QString &chatId, const QJsonObject &body, const QString &userId)
{
    const QJsonValue kid = body.value(QLatin1String("kid"));
    const QJsonValue iv = body.value(QLatin1String("iv"));
    const QJsonValue ct = body.value(QLatin1String("ct"));
    const QJsonValue kind = body.value(QLatin1String("kind"));
    if (!kid.isString() || !iv.isString() || !ct.isString() || !kind.isString())
        return fail(400, QStringLiteral("The request is not valid."));
    // A post sent again with the same client id (an HTTP client repeats a request
    // whose connection closed before the answer) stores nothing new: the answer is
    // the message stored the first time.
    const QJsonValue cid = body.value(QLatin1String("clientId"));
    // Chat and sender are part of the key, so the same client id used by another user or in
    // another chat is a separate post.
    const QString once = cid.isString() ? chatId + QLatin1Char('|') + userId + QLatin1Char('|') + cid.toString() : QString();
    if (!once.isEmpty()) {
        const auto first = byClientId_.constFind(once);
        // Stands before the key checks on purpose: a repeat gets its message back even if the
        // chat's people changed since the first try.
        if (first != byClientId_.constEnd()) return ok(message(*first));
    }
    if (!keys_.kids(chatId).contains(kid.toString())) return fail(409, kPeopleChanged);
    // A key made for an earlier set of people would leave a newer device out.
    const auto known = kidEpochs_.constFind(chatId + QLatin1Char('|') + kid.toString());
    // A key that noteKeys has not recorded passes this test; being among the chat's keys is then
    // enough.
    if (known != kidEpochs_.constEnd() && *known != keys_.epoch(chatId)) return fail(409, kPeopleChanged);

    QJsonObject m{{QStringLiteral("kind"), kind}, {QStringLiteral("kid"), kid}, {QStringLiteral("iv"), iv},
                  {QStringLiteral("ct"), ct}};
    const QJsonValue media = body.value(QLatin1String("media"));
    if (!media.isUndefined()) {
        // The file must have been uploaded to this same chat; a key from another chat gets the
        // same answer as an unknown one.
        const auto it = media_.constFind(media.toString());
        if (!media.isString() || it == media_.constEnd() || it->chat != chatId)
            return fail(400, QStringLiteral("That file is not there any more."));
        const QJsonValue ticket = body.value(QLatin1String("scan"));
        if (!ticket.isString() || !tickets_.contains(ticket.toString()))
            return fail(409, QStringLiteral("This file was not checked for viruses. Please try again."));
        m.insert(QStringLiteral("media"), QJsonObject{{QStringLiteral("key"), media.toString()}});
    }
    const QJsonValue reply = body.value(QLatin1String("reply"));
    if (reply.isString() || reply.isDouble()) m.insert(QStringLiteral("reply"), reply);
    if (cid.isString()) m.insert(QStringLiteral("cid"), cid);
    const QJsonValue fwd = body.value(QLatin1String("fwd"));
    // Stored as 0 or 1 whatever was sent: the number 1 gives 1, while a missing field, the text
    // "1" or the number 2 gives 0.
    m.insert(QStringLiteral("fwd"), fwd.toInt() == 1 ? 1 : 0);
    const QString id = seed(chatId, userId, m);
    // Remembered only now because seed makes the id; without this entry a repeated post would be
    // stored twice.
    if (!once.isEmpty()) byClientId_.insert(once, id);
    // The hidden set lies beside the map and not in it, so the sender's answer does not show that
    // someone blocked them.
    const QJsonObject stored = msgs_.at(byId_.value(id)).map;
    // Someone who blocked the sender neither sees nor is told of the message.
    QStringList reached;
    for (const QString &member : keys_.members(chatId)) {
        if (blocks && member != userId && blocks(userId, member))
            msgs_[byId_.value(id)].hiddenFor.insert(member);
        else
            reached.append(member);
    }
    tell(reached, QStringLiteral("msg"), stored);
    return ok(stored);
}

// Replaces the sealed content in place, so the message keeps its id and its position in the chat.
MessagesAnswer Messages::edit(const QString &id, const QJsonObject &body, const QString &userId)
{
    Stored *s = find(id);
    if (!s) return fail(404, QStringLiteral("That message is not there any more."));
    if (s->map.value(QLatin1String("from")).toString() != userId || s->map.value(QLatin1String("deleted")).toBool())
        return fail(403, QStringLiteral("Only your own messages can be changed."));
    // The limit is exclusive: a message exactly editMs old is refused. Its age runs from the
    // sending time, which an edit leaves alone, so editing does not extend the time.
    if (time() - s->map.value(QLatin1String("at")).toInteger() >= editMs)
        return fail(403, QStringLiteral("This message can no longer be changed."));
    const QJsonValue kid = body.value(QLatin1String("kid"));
    const QJsonValue iv = body.value(QLatin1String("iv"));
    const QJsonValue ct = body.value(QLatin1String("ct"));
    if (!kid.isString() || !iv.isString() || !ct.isString()) return fail(400, QStringLiteral("The request is not valid."));
    const QString chatId = s->map.value(QLatin1String("chat")).toString();
    if (!keys_.kids(chatId).contains(kid.toString())) return fail(409, kPeopleChanged);
    s->map.insert(QStringLiteral("kid"), kid);
    s->map.insert(QStringLiteral("iv"), iv);
    s->map.insert(QStringLiteral("ct"), ct);
    s->map.insert(QStringLiteral("edited"), time());
    // One copy serves the event and the answer, so both show the same state.
    const QJsonObject stored = s->map;
    tell(keys_.members(chatId), QStringLiteral("upd"), stored);
    return ok(stored);
}

MessagesAnswer Messages::takeBack(const QString &id, const QString &userId)
{
    Stored *s = find(id);
    if (!s) return fail(404, QStringLiteral("That message is not there any more."));
    if (s->map.value(QLatin1String("from")).toString() != userId)
        return fail(403, QStringLiteral("Only your own messages can be taken back."));
    // Tested before the age, so a second take-back gives 404 however old the message is.
    if (s->map.value(QLatin1String("deleted")).toBool())
        return fail(404, QStringLiteral("That message is not there any more."));
    if (time() - s->map.value(QLatin1String("at")).toInteger() >= takeBackMs)
        return fail(403, QStringLiteral("This message can no longer be taken back."));
    // Only the sealed content and the file reference go. Id, sender and time stay, so clients can
    // still place the message and paging is not disturbed.
    for (const char *k : {"kid", "iv", "ct", "media"}) s->map.remove(QLatin1String(k));
    s->map.insert(QStringLiteral("deleted"), true);
    const QJsonObject stored = s->map;
    tell(keys_.members(stored.value(QLatin1String("chat")).toString()), QStringLiteral("upd"), stored);
    return ok({});
}

// Hides the message from this user alone; the others keep it, and any member may do it, not just
// the sender. Repeating it changes nothing further.
MessagesAnswer Messages::hide(const QString &id, const QString &userId)
{
    Stored *s = find(id);
    const QString chatId = s ? s->map.value(QLatin1String("chat")).toString() : QString();
    if (!s || !member(chatId, userId)) return fail(404, QStringLiteral("That message is not there any more."));
    s->hiddenFor.insert(userId);
    // Here the ids are sent as JSON numbers, whereas the messages themselves carry their id as
    // text.
    tell({userId}, QStringLiteral("hide"),
         QJsonObject{{QStringLiteral("chat"), chatId}, {QStringLiteral("ids"), QJsonArray{idNumber(id)}}});
    return ok({});
}

// A user has at most one reaction per message. An empty or missing emoji takes it away.
MessagesAnswer Messages::react(const QString &id, const QJsonObject &body, const QString &userId)
{
    Stored *s = find(id);
    const QString chatId = s ? s->map.value(QLatin1String("chat")).toString() : QString();
    if (!s || !member(chatId, userId)) return fail(404, QStringLiteral("That message is not there any more."));
    const QString emoji = body.value(QLatin1String("emoji")).toString();
    // The old reaction goes first in both cases, so changing an emoji moves the user to the end
    // and does not list them twice.
    s->reactOrder.removeAll(userId);
    s->reacts.remove(userId);
    if (!emoji.isEmpty()) {
        s->reactOrder.append(userId);
        s->reacts.insert(userId, emoji);
    }
    // A removal is sent as the same event with an empty emoji.
    tell(keys_.members(chatId), QStringLiteral("react"),
         QJsonObject{{QStringLiteral("chat"), chatId}, {QStringLiteral("msg"), id},
                     {QStringLiteral("user"), userId}, {QStringLiteral("emoji"), emoji}});
    return ok({});
}

// Tells everyone in the chat but the one typing, and counts the call. Nothing is stored as a
// message.
MessagesAnswer Messages::typing(const QString &chatId, const QString &userId)
{
    typing_[chatId] += 1;
    QStringList others = keys_.members(chatId);
    others.removeAll(userId);
    tell(others, QStringLiteral("typing"),
         QJsonObject{{QStringLiteral("chat"), chatId}, {QStringLiteral("user"), userId},
                     {QStringLiteral("kind"), QStringLiteral("typing")}});
    return ok({});
}

MessagesAnswer Messages::presence(const QString &chatId, const QString &userId)
{
    for (const QString &m : keys_.members(chatId)) {
        // The answer is about the first member who is not the asker, so in a group the rest are
        // not looked at.
        if (m == userId) continue;
        const bool on = online && online(m);
        // The time is noted only when someone asks while the member is online, so lastSeen is the
        // last moment they were found online, or 0 if that has not happened.
        if (on) lastSeen_.insert(m, time());
        return ok(QJsonObject{{QStringLiteral("online"), on}, {QStringLiteral("lastSeen"), lastSeen_.value(m, 0)}});
    }
    // Reached when the asker is the chat's only member.
    return ok(QJsonObject{{QStringLiteral("online"), false}, {QStringLiteral("lastSeen"), 0}});
}

MessagesAnswer Messages::receiptsPost(const QJsonObject &body, const QString &userId)
{
    const QJsonValue items = body.value(QLatin1String("items"));
    if (!items.isArray()) return fail(400, QStringLiteral("The request is not valid."));
    for (const QJsonValue &v : items.toArray()) {
        const QJsonObject item = v.toObject();
        const QString chatId = item.value(QLatin1String("chat")).toVariant().toString();
        // An entry for a chat the user is not in is passed over, and the entries after it still
        // count; the request as a whole succeeds.
        if (!member(chatId, userId)) continue;
        QJsonObject r{{QStringLiteral("user"), userId}, {QStringLiteral("chat"), chatId}};
        // A field that was not sent is left out of the event rather than sent empty. Numbers
        // become text, so 12 and "12" both go out as "12".
        for (const char *k : {"read", "delivered"})
            if (item.contains(QLatin1String(k)))
                r.insert(QLatin1String(k), item.value(QLatin1String(k)).toVariant().toString());
        receipts_.append(r);
        QStringList others = keys_.members(chatId);
        others.removeAll(userId);
        tell(others, QStringLiteral("rcpt"), r);
    }
    return ok({});
}

MessagesAnswer Messages::upload(const QString &chatId, const QByteArray &bytes, const QString &)
{
    // A sealed file is its 12-byte iv, at least nothing, and a 16-byte tag.
    if (bytes.size() < 28) return fail(400, QStringLiteral("That file is empty."));
    const QString key = hexToken(12);
    // The chat is kept with the bytes because download and post_ both check against it.
    media_.insert(key, Media{chatId, bytes});
    return ok(QJsonObject{{QStringLiteral("key"), key}});
}

MessagesAnswer Messages::download(const QString &key, const QString &userId)
{
    const auto it = media_.constFind(key);
    // An unknown key and a file of a chat the user is not in give the same answer, so it does not
    // reveal which files exist.
    if (it == media_.constEnd() || !member(it->chat, userId)) return fail(404, QStringLiteral("Not found."));
    return {200, it->bytes, "application/octet-stream"};
}

MessagesAnswer Messages::scan(const QByteArray &bytes)
{
    // Counted before the check, so refused files are included.
    scans_ += 1;
    if (bytes.contains(testVirus())) {
        // The checker names what it found: the client tells a virus from other refusals by it.
        return {422, jsonOf(QJsonObject{{QStringLiteral("error"), QStringLiteral("This file holds a virus and cannot be sent.")},
                                        {QStringLiteral("virus"), QStringLiteral("EICAR-Test-File")}})};
    }
    const QString ticket = hexToken(10);
    // The ticket can be used from here on until forgetTickets clears it; post_ looks it up without
    // removing it.
    tickets_.insert(ticket);
    return ok(QJsonObject{{QStringLiteral("ticket"), ticket}});
}

} // namespace quel::service
