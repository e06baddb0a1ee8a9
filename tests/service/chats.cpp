/*
 * Answers the requests about a user's chats: the list itself, settings per chat, leaving groups,
 * blocks, contact names, reports, folders, people search, direct chats and group pictures. owns()
 * claims a path and answer() sends it to the operation for it. Membership comes from keys_ and
 * messages, titles and receipts from messages_, while the hashes here hold what belongs to one
 * user, keyed by user id or by pair(). listFor() joins these by calling entry() for each chat that
 * sees() allows. Names and accounts come through the everyone hook, and events leave through
 * notify.
 */
#include "service/chats.h"

#include "service/keys_state.h"
#include "service/messages.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUrl>
#include <algorithm>

namespace quel::service {

namespace {

const QString kList = QStringLiteral("/api/quel/chats");
const QString kChats = QStringLiteral("/api/quel/chats/");
const QString kBlocks = QStringLiteral("/api/quel/blocks");
const QString kContacts = QStringLiteral("/api/quel/contacts/");
const QString kReport = QStringLiteral("/api/quel/report");
const QString kLists = QStringLiteral("/api/quel/lists");
const QString kListsSlash = QStringLiteral("/api/quel/lists/");
const QString kPeople = QStringLiteral("/api/quel/people");
const QString kDirect = QStringLiteral("/api/quel/direct");

const QString kNotValid = QStringLiteral("The request is not valid.");
const QString kNoChat = QStringLiteral("This chat does not exist.");
const QString kNotIn = QStringLiteral("You are not in this chat.");
const QString kNoPerson = QStringLiteral("This person was not found.");
const QString kNoFolder = QStringLiteral("That folder is not there any more.");

QByteArray jsonOf(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

ChatsAnswer ok(const QJsonObject &o) { return {200, jsonOf(o)}; }

ChatsAnswer fail(int status, const QString &text) { return {status, jsonOf(QJsonObject{{QStringLiteral("error"), text}})}; }

// Splits "/prefix/<seg>[/<rest>]" into the decoded segment and the rest.
bool splitAfter(const QString &path, const QString &prefix, QString *segment, QString *rest)
{
    // "/api/quel/chats/7/mine" after kChats gives the segment "7" and the rest "/mine". The rest
    // keeps its slash and stays encoded, and both outputs are left alone when the result is false.
    if (!path.startsWith(prefix)) return false;
    const QString tail = path.mid(prefix.size());
    const qsizetype slash = tail.indexOf(QLatin1Char('/'));
    const QString raw = slash < 0 ? tail : tail.left(slash);
    // A path that stops at the prefix names nothing, so it does not match.
    if (raw.isEmpty()) return false;
    *segment = QUrl::fromPercentEncoding(raw.toLatin1());
    *rest = slash < 0 ? QString() : tail.mid(slash);
    return true;
}

qint64 idNumber(const QJsonValue &v)
{
    // Ids may come as strings or numbers: "12" and 12 both give 12. Text that is no number, or a
    // missing value, gives -1, which loses against real ids when the highest is sought.
    bool okay = false;
    const qint64 n = v.toVariant().toString().toLongLong(&okay);
    return okay ? n : -1;
}

// The user comes first and the chat second; each read and write must keep that order or the entry
// is not found.
QString pair(const QString &a, const QString &b) { return a + QLatin1Char('|') + b; }

QString digitsOf(const QString &s)
{
    // Keeps ASCII digits and drops the rest, so "(123) 456-7890" becomes "1234567890".
    QString out;
    for (const QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
    return out;
}

} // namespace

Chats::Chats(KeysState &keys, Messages &messages) : keys_(keys), messages_(messages)
{
    // Defaults that listFor() sends along. setRules() can replace them, or take the "rules" key
    // out of the list altogether with an empty optional.
    rules_ = QJsonObject{
        {QStringLiteral("reactions"),
         QJsonArray{QStringLiteral("\U0001F44D"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F602"),
                    QStringLiteral("\U0001F62E"), QStringLiteral("\U0001F622"), QStringLiteral("\U0001F64F")}},
        {QStringLiteral("editMs"), 900000},
        {QStringLiteral("takeBackMs"), 900000}};
}

bool Chats::owns(const QString &path)
{
    // Looks at the path alone, so a known path with the wrong method is still claimed and gets its
    // 404 from answer(). A new route has to be added in both places.
    QString seg, rest;
    if (path == kList || path == kBlocks || path == kReport || path == kLists || path == kPeople || path == kDirect)
        return true;
    if (splitAfter(path, kChats, &seg, &rest))
        return rest == QLatin1String("/mine") || rest == QLatin1String("/leave") || rest == QLatin1String("/photo");
    if (splitAfter(path, kContacts, &seg, &rest)) return rest.isEmpty();
    if (splitAfter(path, kListsSlash, &seg, &rest)) return rest.isEmpty() || rest == QLatin1String("/chats");
    return false;
}

ChatsAnswer Chats::answer(const QByteArray &method, const QString &path, const QUrlQuery &query,
                          const QByteArray &body, const QString &userId)
{
    const bool post = method == "POST";
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    // Just POST needs a JSON object, and it is checked before routing. GET and DELETE may come
    // without a body and then work with an empty object.
    if (post && (err.error != QJsonParseError::NoError || !doc.isObject())) return fail(400, kNotValid);
    const QJsonObject json = doc.object();
    QString seg, rest;
    // The device decides whose copy of the key goes with the last message; without it the list has
    // no key copies.
    if (path == kList && method == "GET")
        return ok(listFor(userId, query.queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded)));
    if (path == kBlocks && post) return block(json, userId);
    if (path == kReport && post) return report(json, userId);
    if (path == kLists && post) return saveList(json, userId);
    if (path == kPeople && method == "GET") return people(query, userId);
    if (path == kDirect && post) return direct(json, userId);
    if (splitAfter(path, kChats, &seg, &rest) && rest == QLatin1String("/photo") && method == "GET")
        return chatPhoto(seg, userId);
    // A rest that matches neither case falls through the remaining prefixes to the 404 at the end.
    if (splitAfter(path, kChats, &seg, &rest) && post) {
        if (rest == QLatin1String("/mine")) return setMine(seg, json, userId);
        if (rest == QLatin1String("/leave")) return leave(seg, userId);
    }
    if (splitAfter(path, kContacts, &seg, &rest) && post) return contact(seg, json, userId);
    if (splitAfter(path, kListsSlash, &seg, &rest)) {
        if (rest.isEmpty() && method == "DELETE") return deleteList(seg, userId);
        if (rest == QLatin1String("/chats") && post) return moveTo(seg, json, userId);
    }
    return fail(404, QStringLiteral("Not found."));
}

// ---- seeding and inspection

QString Chats::addGroup(const QString &title, const QStringList &memberIds)
{
    // The chat is registered with keys_ first, because the id it returns is what the title, the
    // creation time and the rest are stored under.
    const QString id = keys_.addChat(memberIds);
    messages_.setTitle(id, title, true);
    made_.insert(id, time());
    messages_.setMade(id, memberIds.value(0), time());
    return id;
}

void Chats::setChatPhoto(const QString &chatId, const QByteArray &jpeg)
{
    Picture &p = photos_[chatId];
    p.jpeg = jpeg;
    // The version is part of the picture's address in entry(), so a new picture gets a new address
    // and a cached old one is not shown. Empty bytes make the chat count as having no picture.
    ++p.version;
}

void Chats::setUserName(const QString &userId, const QString &userName) { userNames_.insert(userId, userName); }
void Chats::setReceipts(const QString &userId, bool on) { receipts_.insert(userId, on); }
void Chats::setRules(const std::optional<QJsonObject> &rules) { rules_ = rules; }
void Chats::setListsMax(int most) { listsMax_ = most; }

QJsonObject Chats::mine(const QString &userId, const QString &chatId) const { return mine_.value(pair(userId, chatId)); }

bool Chats::blocks(const QString &blocker, const QString &other) const { return blocks_.value(blocker).contains(other); }

QString Chats::contactName(const QString &userId, const QString &otherId) const
{
    return names_.value(userId).value(otherId);
}

bool Chats::hasLeft(const QString &userId, const QString &chatId) const { return leftAt_.contains(pair(userId, chatId)); }

qint64 Chats::leftAt(const QString &userId, const QString &chatId) const
{
    // -1 means the user has not left. 0 is a real value, for a group left before it had messages,
    // which is why hasLeft() asks whether the key exists.
    return leftAt_.value(pair(userId, chatId), -1);
}

QString Chats::directOf(const QString &a, const QString &b) const
{
    for (const QString &id : keys_.chatIds()) {
        // Groups are passed over even when they have two members, so a small group is not taken
        // for the direct chat of its members.
        if (messages_.titleOf(id).second) continue;
        const QStringList m = keys_.members(id);
        if (m.size() == 2 && m.contains(a) && m.contains(b)) return id;
    }
    return {};
}

QJsonArray Chats::listsOf(const QString &userId) const
{
    QJsonArray out;
    for (const Folder &f : lists_.value(userId))
        out.append(QJsonObject{{QStringLiteral("id"), f.id},
                               {QStringLiteral("name"), f.name},
                               {QStringLiteral("chats"), QJsonArray::fromStringList(f.chats)}});
    return out;
}

// ---- helpers

bool Chats::sees(const QString &userId, const QString &chatId) const
{
    // Someone who left still sees the chat, so it stays in their list and folders, with its
    // messages up to the moment of leaving.
    return keys_.members(chatId).contains(userId) || hasLeft(userId, chatId);
}

std::optional<Someone> Chats::find(const QString &userId) const
{
    // Without the hook nobody can be found, so block, contact and direct all answer 404.
    if (!everyone) return std::nullopt;
    for (const Someone &s : everyone())
        if (s.id == userId) return s;
    return std::nullopt;
}

void Chats::tell(const QString &userId, const QString &event, const QJsonObject &data)
{
    if (notify) notify(userId, event, data);
}

qint64 Chats::time() const { return now ? now() : QDateTime::currentMSecsSinceEpoch(); }

ChatsAnswer Chats::listsAnswer(const QString &userId)
{
    // Successful folder changes end here. The event carries no data and just says that the folders
    // changed, while the reply holds the whole new set.
    tell(userId, QStringLiteral("lists"), {});
    return ok(QJsonObject{{QStringLiteral("lists"), listsOf(userId)}});
}

// ---- the list

QJsonObject Chats::entry(const QString &chatId, const QString &userId, const QString &deviceId) const
{
    const QStringList members = keys_.members(chatId);
    const auto [title, group] = messages_.titleOf(chatId);
    QJsonObject o{{QStringLiteral("id"), chatId}, {QStringLiteral("kind"), group ? QStringLiteral("group") : QStringLiteral("direct")}};
    QString name = title;
    if (!group) {
        // A direct chat has one member besides the user. If there is none, the fields about the
        // other person are left out.
        QString other;
        for (const QString &m : members)
            if (m != userId) other = m;
        if (!other.isEmpty()) {
            o.insert(QStringLiteral("other"), other);
            const auto someone = find(other);
            // The chat's own title comes first, then the name this user gave the person, then the
            // person's own name.
            if (name.isEmpty()) name = contactName(userId, other);
            if (name.isEmpty() && someone) name = someone->name;
            if (someone && someone->gone) o.insert(QStringLiteral("gone"), true);
            if (someone && !someone->photo.isEmpty()) o.insert(QStringLiteral("photo"), someone->photo);
            if (blocks(userId, other)) o.insert(QStringLiteral("blocked"), true);
        }
    }
    if (!name.isEmpty()) o.insert(QStringLiteral("title"), name);
    const auto picture = photos_.constFind(chatId);
    // The stored picture is used for groups; a direct chat shows the other person's photo, set
    // above.
    if (group && picture != photos_.constEnd() && !picture->jpeg.isEmpty())
        o.insert(QStringLiteral("photo"), QStringLiteral("/api/quel/chats/%1/photo?v=%2").arg(chatId).arg(picture->version));

    const auto left = leftAt_.constFind(pair(userId, chatId));
    if (left != leftAt_.constEnd()) o.insert(QStringLiteral("left"), true);

    // What this user may see of the chat's messages, and the receipts on them.
    qint64 lastRead = -1, delivered = 0, seen = 0;
    // The highest receipts count, so in a group one reader is enough. If one member has read 5 and
    // delivered 8 and another has read 9, seen is 9 and delivered is 9 too, since a read message
    // was also delivered. The user's own receipts only move lastRead, which stays -1 without one,
    // so that messages from id 0 on are unread.
    for (const QJsonObject &r : messages_.receipts()) {
        if (r.value(QLatin1String("chat")).toString() != chatId) continue;
        const qint64 read = r.contains(QLatin1String("read")) ? idNumber(r.value(QLatin1String("read"))) : -1;
        const qint64 got = r.contains(QLatin1String("delivered")) ? idNumber(r.value(QLatin1String("delivered"))) : -1;
        if (r.value(QLatin1String("user")).toString() == userId) {
            lastRead = std::max(lastRead, read);
        } else {
            seen = std::max(seen, read);
            delivered = std::max({delivered, got, read});
        }
    }
    QJsonObject last;
    qint64 unread = 0;
    for (const QJsonObject &m : messages_.messagesOf(chatId)) {
        const QString id = m.value(QLatin1String("id")).toString();
        const qint64 n = idNumber(id);
        // The message with the id noted at leaving is still shown; later ones are not, neither as
        // the last message nor in the unread count.
        if (left != leftAt_.constEnd() && n > *left) continue;
        if (messages_.hiddenFor(id, userId)) continue;
        last = m;
        // With lastRead 5 and the messages 4, 5, 6 (the user's own), 7 and 8 (deleted), unread is
        // 1, for message 7. The last message is still 8, because own and deleted ones qualify for
        // that.
        if (m.value(QLatin1String("from")).toString() != userId && !m.value(QLatin1String("deleted")).toBool()
            && n > lastRead)
            ++unread;
    }
    const QJsonObject settings = mine(userId, chatId);
    if (settings.value(QLatin1String("marked")).toBool()) o.insert(QStringLiteral("marked"), true);
    // Both are sent as 0 when never set, whereas "marked" appears just when it is true.
    o.insert(QStringLiteral("muted"), settings.value(QLatin1String("muted")).toInteger());
    o.insert(QStringLiteral("pinned"), settings.value(QLatin1String("pinned")).toInteger());
    o.insert(QStringLiteral("unread"), unread);
    // delivered goes out as a string and seen as a number, so a reader has to take each in its own
    // form.
    o.insert(QStringLiteral("got"), QJsonObject{{QStringLiteral("delivered"), QString::number(delivered)},
                                                {QStringLiteral("seen"), seen}});
    if (!last.isEmpty()) {
        o.insert(QStringLiteral("last"), last);
        const auto sender = find(last.value(QLatin1String("from")).toString());
        // The sender is named as this user knows them, by contact name before own name. An unknown
        // sender gives an empty text.
        const QString from = sender ? (contactName(userId, sender->id).isEmpty() ? sender->name
                                                                                   : contactName(userId, sender->id))
                                    : QString();
        o.insert(QStringLiteral("lastFrom"), from);
        o.insert(QStringLiteral("at"), last.value(QLatin1String("at")));
        const QJsonValue kid = last.value(QLatin1String("kid"));
        QJsonArray copies;
        // Needs a message that names its key and a request that names its device. Otherwise, or
        // when keys_ has no copy for the device, "key" is an empty array.
        if (kid.isString() && !deviceId.isEmpty()) {
            const QJsonObject copy = keys_.copyFor(chatId, kid.toString(), deviceId);
            if (!copy.isEmpty()) copies.append(copy);
        }
        o.insert(QStringLiteral("key"), copies);
    } else {
        // A chat without visible messages is sorted by its creation time, so a new one appears
        // near the top; it has no "last", "lastFrom" or "key".
        o.insert(QStringLiteral("at"), made_.value(chatId, 0));
    }
    return o;
}

QJsonObject Chats::listFor(const QString &userId, const QString &deviceId) const
{
    QList<QJsonObject> entries;
    for (const QString &id : keys_.chatIds())
        if (sees(userId, id)) entries.append(entry(id, userId, deviceId));
    // Pinned first, then the newest activity.
    std::stable_sort(entries.begin(), entries.end(), [](const QJsonObject &a, const QJsonObject &b) {
        const qint64 pa = a.value(QLatin1String("pinned")).toInteger(), pb = b.value(QLatin1String("pinned")).toInteger();
        // A pinned chat last active at 100 comes before an unpinned one active at 900. The sort is
        // stable, so full ties keep the order of chatIds().
        if ((pa > 0) != (pb > 0)) return pa > 0;
        return a.value(QLatin1String("at")).toInteger() > b.value(QLatin1String("at")).toInteger();
    });
    QJsonArray chats;
    for (const QJsonObject &e : entries) chats.append(e);
    // Read receipts count as on until setReceipts() says otherwise for the user.
    QJsonObject o{{QStringLiteral("chats"), chats},
                  {QStringLiteral("lists"), listsOf(userId)},
                  {QStringLiteral("blocked"), QJsonArray::fromStringList(blockedBy(userId))},
                  {QStringLiteral("prefs"), QJsonObject{{QStringLiteral("receipts"), receipts_.value(userId, true)}}}};
    if (rules_) {
        QJsonObject rules = *rules_;
        // The limit is added to a copy, and a listsMax already in the rules is kept. That changes
        // just what is announced: saveList() enforces listsMax_.
        if (!rules.contains(QLatin1String("listsMax"))) rules.insert(QStringLiteral("listsMax"), listsMax_);
        o.insert(QStringLiteral("rules"), rules);
    }
    return o;
}

// ---- operations

ChatsAnswer Chats::setMine(const QString &chatId, const QJsonObject &body, const QString &userId)
{
    // A negative epoch is taken as an unknown chat, which keeps 404 for missing chats apart from
    // 403 for chats of others.
    if (keys_.epoch(chatId) < 0) return fail(404, kNoChat);
    if (!sees(userId, chatId)) return fail(403, kNotIn);
    // One setting per request. The check also makes sure that begin() below points at an entry.
    if (body.size() != 1) return fail(400, kNotValid);
    // Starts from the stored settings, so changing one key keeps the others.
    QJsonObject settings = mine_.value(pair(userId, chatId));
    const QString key = body.begin().key();
    const QJsonValue v = body.begin().value();
    if (key == QLatin1String("muted") && v.isDouble()) {
        settings.insert(key, v.toInteger());
    } else if (key == QLatin1String("pinned") && (v.isBool() || v.isDouble())) {
        // The pin's time orders pinned chats; 0 is not pinned.
        settings.insert(key, v.isBool() ? (v.toBool() ? time() : 0) : v.toInteger());
    } else if (key == QLatin1String("marked") && v.isBool()) {
        settings.insert(key, v.toBool());
    } else {
        return fail(400, kNotValid);
    }
    // Stored before the event goes out, so a list fetched in response already has the new value.
    mine_.insert(pair(userId, chatId), settings);
    tell(userId, QStringLiteral("mine"), QJsonObject{{QStringLiteral("chat"), chatId}});
    return ok({});
}

ChatsAnswer Chats::leave(const QString &chatId, const QString &userId)
{
    if (keys_.epoch(chatId) < 0) return fail(404, kNoChat);
    // Asks for present membership rather than sees(), so leaving a second time gets 403 and the
    // first cutoff is kept.
    if (!keys_.members(chatId).contains(userId)) return fail(403, kNotIn);
    if (!messages_.titleOf(chatId).second) return fail(400, QStringLiteral("Only a group can be left."));
    // The cutoff is the highest message id at this moment. With messages 3 and 7 it is 7, so
    // message 8 stays out of the user's entry; an empty group gives 0.
    qint64 lastId = 0;
    for (const QJsonObject &m : messages_.messagesOf(chatId))
        lastId = std::max(lastId, idNumber(m.value(QLatin1String("id"))));
    // From here on sees() holds through this entry, so dropping the membership below does not take
    // the chat from the user's list.
    leftAt_.insert(pair(userId, chatId), lastId);
    QStringList members = keys_.members(chatId);
    members.removeAll(userId);
    messages_.noteKeys(chatId);
    keys_.setMembers(chatId, members);
    return ok({});
}

ChatsAnswer Chats::block(const QJsonObject &body, const QString &userId)
{
    const QJsonValue user = body.value(QLatin1String("user"));
    const QJsonValue on = body.value(QLatin1String("on"));
    if (!user.isString() || !on.isBool()) return fail(400, kNotValid);
    const QString other = user.toString();
    if (other == userId) return fail(400, QStringLiteral("You cannot block yourself."));
    // People whose account is gone can still be blocked, as long as everyone() lists them.
    if (!find(other)) return fail(404, kNoPerson);
    QStringList &mineBlocks = blocks_[userId];
    // Taking the person out first makes a repeated block harmless: the list holds them once, now
    // at the end. With "on" false this removal is the whole change.
    mineBlocks.removeAll(other);
    if (on.toBool()) mineBlocks.append(other);
    return ok(QJsonObject{{QStringLiteral("blocked"), QJsonArray::fromStringList(mineBlocks)}});
}

ChatsAnswer Chats::contact(const QString &otherId, const QJsonObject &body, const QString &userId)
{
    const QJsonValue name = body.value(QLatin1String("name"));
    if (!name.isString()) return fail(400, kNotValid);
    // Naming yourself is answered like naming an unknown person.
    if (!find(otherId) || otherId == userId) return fail(404, kNoPerson);
    const QString trimmed = name.toString().trimmed();
    // Measured after trimming: 60 UTF-16 units pass and 61 do not.
    if (trimmed.size() > 60) return fail(400, QStringLiteral("That name is too long."));
    // An empty name deletes the entry, and the chat list goes back to the person's own name.
    if (trimmed.isEmpty())
        names_[userId].remove(otherId);
    else
        names_[userId].insert(otherId, trimmed);
    return ok({});
}

ChatsAnswer Chats::report(const QJsonObject &body, const QString &userId)
{
    const QJsonValue chat = body.value(QLatin1String("chat"));
    const QJsonValue reason = body.value(QLatin1String("reason"));
    if (!chat.isString() || !reason.isString() || !body.value(QLatin1String("msgs")).isArray())
        return fail(400, kNotValid);
    if (reason.toString().trimmed().isEmpty()) return fail(400, QStringLiteral("Please choose a reason."));
    // A chat the user cannot see is answered like one that does not exist, unlike in setMine().
    // Someone who left may still report it.
    if (keys_.epoch(chat.toString()) < 0 || !sees(userId, chat.toString())) return fail(404, kNoChat);
    QJsonObject stored = body;
    // Overwrites a "user" sent in the body, so a report is filed under the user who made the
    // request.
    stored.insert(QStringLiteral("user"), userId);
    reports_.append(stored);
    return ok(QJsonObject{{QStringLiteral("ok"), true}});
}

ChatsAnswer Chats::saveList(const QJsonObject &body, const QString &userId)
{
    const QJsonValue name = body.value(QLatin1String("name"));
    const QJsonValue chats = body.value(QLatin1String("chats"));
    if (!name.isString() || !chats.isArray()) return fail(400, kNotValid);
    if (name.toString().trimmed().isEmpty()) return fail(400, QStringLiteral("Please give the folder a name."));
    QStringList ids;
    // Chats the user cannot see and repeats are dropped without an error. Ids may be strings or
    // numbers: ["3", 3, "99"] is kept as ["3"] when 99 is not visible.
    for (const QJsonValue &v : chats.toArray()) {
        const QString id = v.toVariant().toString();
        if (sees(userId, id) && !ids.contains(id)) ids.append(id);
    }
    QList<Folder> &folders = lists_[userId];
    const QJsonValue id = body.value(QLatin1String("id"));
    // An id, when given, means an edit: it replaces both the name and the whole set of chats. An
    // unknown id is refused rather than turned into a new folder.
    if (!id.isUndefined() && !id.isNull()) {
        const QString wanted = id.toVariant().toString();
        for (Folder &f : folders)
            if (f.id == wanted) {
                f.name = name.toString().trimmed();
                f.chats = ids;
                return listsAnswer(userId);
            }
        return fail(404, kNoFolder);
    }
    // Just new folders count against the limit; editing works with a full set. With a limit of 2,
    // the third folder gets 409.
    if (folders.size() >= listsMax_)
        return fail(409, QStringLiteral("You can have at most %1 folders.").arg(listsMax_));
    // One counter serves all users and is not wound back on deletion, so the id of a deleted
    // folder does not come back for another.
    folders.append(Folder{QString::number(nextList_++), name.toString().trimmed(), ids});
    return listsAnswer(userId);
}

ChatsAnswer Chats::moveTo(const QString &listId, const QJsonObject &body, const QString &userId)
{
    const QJsonValue chat = body.value(QLatin1String("chat"));
    const QJsonValue on = body.value(QLatin1String("on"));
    if (!(chat.isString() || chat.isDouble()) || !on.isBool()) return fail(400, kNotValid);
    const QString chatId = chat.toVariant().toString();
    if (!sees(userId, chatId)) return fail(404, kNoChat);
    for (Folder &f : lists_[userId]) {
        if (f.id != listId) continue;
        // Removing before adding keeps the chat in the folder once and puts it at the end. Other
        // folders are not touched, so a chat can be in several.
        f.chats.removeAll(chatId);
        if (on.toBool()) f.chats.append(chatId);
        return listsAnswer(userId);
    }
    return fail(404, kNoFolder);
}

ChatsAnswer Chats::deleteList(const QString &listId, const QString &userId)
{
    // For a user without folders this makes an empty list, and the request ends in the 404 below.
    QList<Folder> &folders = lists_[userId];
    for (qsizetype i = 0; i < folders.size(); ++i)
        if (folders[i].id == listId) {
            // Deletes the grouping and leaves its chats as they are. The method returns at once,
            // so the shifted indexes are not used.
            folders.removeAt(i);
            return listsAnswer(userId);
        }
    return fail(404, kNoFolder);
}

ChatsAnswer Chats::people(const QUrlQuery &query, const QString &userId) const
{
    const QString q = query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).trimmed();
    QJsonArray found;
    // A query under two characters gives an empty result rather than an error, so searching while
    // typing needs no special case.
    if (q.size() >= 2 && everyone) {
        // The "@" is dropped for the user name only; the person's name is compared with the text
        // as typed.
        const QString handle = q.startsWith(QLatin1Char('@')) ? q.mid(1) : q;
        const QString digits = digitsOf(q);
        // The query must be digits throughout and at least ten of them: "1234567890" counts and
        // "123-456-7890" does not. The last ten are compared, so "11234567890" also finds a number
        // stored as "(123) 456-7890".
        const bool byPhone = digits.size() == q.size() && digits.size() >= 10;
        for (const Someone &s : everyone()) {
            if (s.id == userId || s.gone) continue;
            const QString userName = userNames_.value(s.id);
            const bool hit = s.name.contains(q, Qt::CaseInsensitive)
                             || (!userName.isEmpty() && userName.startsWith(handle, Qt::CaseInsensitive))
                             || (byPhone && digitsOf(s.phone).endsWith(digits.right(10)));
            if (!hit) continue;
            QJsonObject p{{QStringLiteral("id"), s.id}, {QStringLiteral("name"), s.name}};
            if (!userName.isEmpty()) p.insert(QStringLiteral("user"), userName);
            if (!s.photo.isEmpty()) p.insert(QStringLiteral("photo"), s.photo);
            // A number is shown only to someone who already typed it whole.
            if (byPhone) p.insert(QStringLiteral("phone"), s.phone);
            found.append(p);
            // Stops at 20 people, in the order everyone() gives them.
            if (found.size() >= 20) break;
        }
    }
    return ok(QJsonObject{{QStringLiteral("found"), found}});
}

ChatsAnswer Chats::chatPhoto(const QString &chatId, const QString &userId) const
{
    if (keys_.epoch(chatId) < 0) return fail(404, kNoChat);
    // Former members pass too, so the picture in the list of someone who left still loads.
    if (!sees(userId, chatId)) return fail(403, kNotIn);
    const auto it = photos_.constFind(chatId);
    if (it == photos_.constEnd() || it->jpeg.isEmpty()) return fail(404, QStringLiteral("That picture is not there."));
    return ChatsAnswer{200, it->jpeg, "image/jpeg"};
}

ChatsAnswer Chats::direct(const QJsonObject &body, const QString &userId)
{
    const QJsonValue user = body.value(QLatin1String("user"));
    if (!user.isString()) return fail(400, kNotValid);
    const QString other = user.toString();
    if (other == userId) return fail(400, QStringLiteral("You cannot start a chat with yourself."));
    const auto someone = find(other);
    // A person whose account is gone counts as not found here, so no new chat starts with them.
    if (!someone || someone->gone) return fail(404, kNoPerson);
    // An existing direct chat is used again, so asking twice, or from either side, gives the same
    // id.
    QString id = directOf(userId, other);
    if (id.isEmpty()) {
        id = keys_.addChat({userId, other});
        // No title and no group mark: entry() then names the chat after the other person, and
        // directOf() can find it next time.
        messages_.setTitle(id, QString(), false);
        made_.insert(id, time());
        // The event goes to the other person; the one who asked gets the id in the reply.
        tell(other, QStringLiteral("chat"), QJsonObject{{QStringLiteral("chat"), id}});
    }
    return ok(QJsonObject{{QStringLiteral("id"), id}});
}

} // namespace quel::service
