/*
 * Keeps chats, devices, sealed key copies and backups in memory and answers the requests that read
 * or change them. answer() parses the body, picks a handler by path and method, and gets back a
 * status with a JSON value. A device has to be registered before it can ask for key state or
 * pending keys, because both check that it belongs to the caller. postKeys() files copies under a
 * device or backup id; keyState() and pending() hand them out through mineFor() and share one
 * record of what was delivered. Changes are stored first and told to the users concerned
 * afterwards.
 */
#include "service/keys_state.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrl>

#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>

namespace quel::service {

namespace {

const QString kDevicePath = QStringLiteral("/api/jobs/chat/device");
const QString kPendingPath = QStringLiteral("/api/quel/keys/pending");
const QString kBackupPath = QStringLiteral("/api/quel/backup");
const QString kBackupOpenPath = QStringLiteral("/api/quel/backup/open");
const QString kChatsPrefix = QStringLiteral("/api/quel/chats/");
const QString kKeysSuffix = QStringLiteral("/keys");

KeysAnswer fail(int status, const char *text)
{
    return {status, QJsonObject{{QStringLiteral("error"), QString::fromUtf8(text)}}};
}

// The chat id of "/api/quel/chats/<id>/keys", decoded; nothing for other paths.
std::optional<QString> chatOfKeysPath(const QString &path)
{
    // The prefix ends with a slash and the suffix starts with one, so the id is what lies between:
    // "/api/quel/chats/101/keys" has 24 characters, less 16 and 5 leaves the 3 of "101".
    if (!path.startsWith(kChatsPrefix) || !path.endsWith(kKeysSuffix)) return std::nullopt;
    const QString segment = path.mid(kChatsPrefix.size(), path.size() - kChatsPrefix.size() - kKeysSuffix.size());
    // The slash test comes before decoding, so an id with an encoded slash (%2F) still counts as
    // one segment.
    if (segment.isEmpty() || segment.contains(QLatin1Char('/'))) return std::nullopt;
    return QUrl::fromPercentEncoding(segment.toLatin1());
}

bool isPoint(const QByteArray &point)
{
    // One deleter serves both OpenSSL types, so every early return frees what was made so far.
    struct Free {
        void operator()(EC_GROUP *g) const { EC_GROUP_free(g); }
        void operator()(EC_POINT *p) const { EC_POINT_free(p); }
    };
    std::unique_ptr<EC_GROUP, Free> group(EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1));
    if (!group) return false;
    std::unique_ptr<EC_POINT, Free> p(EC_POINT_new(group.get()));
    if (!p) return false;
    // Both calls must give exactly 1. The curve check can also give -1 for an error, which would
    // pass as true without the comparison.
    return EC_POINT_oct2point(group.get(), p.get(), reinterpret_cast<const unsigned char *>(point.constData()),
                              size_t(point.size()), nullptr) == 1
           && EC_POINT_is_on_curve(group.get(), p.get(), nullptr) == 1;
}

// Hashes the text as given, not the bytes its base64 stands for. setBackup() and openBackup() both
// go through here, so the stored and the offered proof stay comparable.
QByteArray sha(const QString &text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

// Looks at the path only. An owned path with a method it doesn't serve still comes here and gets
// 404 from answer().
bool KeysState::owns(const QString &path)
{
    return path == kDevicePath || path == kPendingPath || path == kBackupPath || path == kBackupOpenPath
           || chatOfKeysPath(path).has_value();
}

std::optional<QString> KeysState::deviceIdOf(const QString &pub)
{
    // Strict decoding: stray characters make the key invalid instead of being skipped, which would
    // let different texts pass for one key.
    const auto decoded = QByteArray::fromBase64Encoding(pub.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &point = decoded.decoded;
    // The order matters: the size is known to be 65 before the first byte is read. 65 is the
    // marker 0x04 plus two coordinates of 32 bytes.
    if (!decoded || point.size() != 65 || quint8(point.at(0)) != 0x04 || !isPoint(point)) return std::nullopt;
    return QString::fromLatin1(QCryptographicHash::hash(point, QCryptographicHash::Sha256).toHex().left(16));
}

KeysAnswer KeysState::answer(const QByteArray &method, const QString &path, const QUrlQuery &query,
                             const QByteArray &body, const QString &userId)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    const QJsonObject json = doc.object();
    const bool post = method == "POST";
    // Only a POST needs a JSON object as its body. A GET usually has none, which fails to parse
    // and just leaves `json` empty.
    if (post && (err.error != QJsonParseError::NoError || !doc.isObject()))
        return fail(400, "The request is not valid.");

    if (path == kDevicePath && post) return registerDevice(json, userId);
    if (path == kPendingPath && method == "GET") return pending(query, userId);
    if (path == kBackupPath && method == "GET") return backupRecord(userId);
    if (path == kBackupOpenPath && post) return openBackup(json, userId);
    if (const auto chatId = chatOfKeysPath(path)) {
        if (method == "GET") return keyState(*chatId, query, userId);
        if (post) return postKeys(*chatId, json, userId);
    }
    return fail(404, "Not found.");
}

// ---- seeding

QString KeysState::addChat(const QStringList &memberIds)
{
    Chat c;
    // Numeric, as the service's own ids are: a chat's picture path carries it.
    c.id = QString::number(nextChat_++);
    c.members = memberIds;
    // A person listed twice counts once. setMembers() does the same, so the two lists it compares
    // have the same form.
    c.members.removeDuplicates();
    chats_.append(c);
    return c.id;
}

// False means there is no such chat; an unchanged list gives true without a new epoch or an event.
bool KeysState::setMembers(const QString &chatId, const QStringList &memberIds)
{
    Chat *c = chat(chatId);
    if (!c) return false;
    QStringList members = memberIds;
    members.removeDuplicates();
    // The comparison minds the order: going from [a, b] to [b, a] counts as a change and raises
    // the epoch.
    if (members == c->members) return true;
    // Built before the old list is overwritten, so people who were taken out hear of it too: [a,
    // b] to [b, c] tells a, b and c.
    QStringList told = c->members + members;
    told.removeDuplicates();
    c->members = members;
    // New people: keys of the old set are not written with any more.
    c->epoch += 1;
    tell(told, QStringLiteral("chat"), QJsonObject{{QStringLiteral("chat"), c->id}});
    return true;
}

// An inactive chat is left out of pending(), while keyState() still answers for it and reports the
// flag.
void KeysState::setActive(const QString &chatId, bool active)
{
    if (Chat *c = chat(chatId)) c->active = active;
}

QString KeysState::addDevice(const QString &userId, const QString &pub)
{
    const auto id = deviceIdOf(pub);
    if (!id) return {};
    // The id comes from the key itself, so the same key always meets its earlier entry. Its owner
    // gets the id back with no second entry and no event; for another user the answer is empty,
    // which registerDevice() turns into 409.
    for (const Device &d : devices_)
        if (d.id == *id) return d.userId == userId ? d.id : QString();
    devices_.append(Device{*id, pub, userId});
    // Everyone who shares a chat with this user can now give the new device its keys.
    QStringList told{userId};
    for (const Chat &c : chats_)
        if (c.members.contains(userId)) told += c.members;
    // The user is in the list from the start and again through each shared chat; without this they
    // would get the event several times.
    told.removeDuplicates();
    tell(told, QStringLiteral("heal"), QJsonObject{});
    return *id;
}

// Replaces any earlier backup of the user, and its count of attempts starts at 0 again.
void KeysState::setBackup(const QString &userId, const BackupSeed &seed)
{
    Backup b;
    b.seed = seed;
    b.authHash = sha(seed.auth);
    b.seed.auth.clear(); // only the hash is kept
    backups_.insert(userId, b);
}

// Sets the counter that postKeys() lowers with each refusal; a later call replaces what was left
// of it.
void KeysState::refuseNewKeys(const QString &chatId, int times)
{
    if (Chat *c = chat(chatId)) c->refuse = times;
}

// ---- inspection

int KeysState::newKeyPosts(const QString &chatId) const
{
    const Chat *c = chat(chatId);
    return c ? c->newKeyPosts : 0;
}

int KeysState::sharePosts(const QString &chatId) const
{
    const Chat *c = chat(chatId);
    return c ? c->sharePosts : 0;
}

QStringList KeysState::chatIds() const
{
    QStringList out;
    out.reserve(chats_.size());
    for (const Chat &c : chats_) out.append(c.id);
    return out;
}

QStringList KeysState::members(const QString &chatId) const
{
    const Chat *c = chat(chatId);
    return c ? c->members : QStringList();
}

int KeysState::epoch(const QString &chatId) const
{
    const Chat *c = chat(chatId);
    // Epochs start at 1 and only rise, so -1 can't be mistaken for a real one.
    return c ? int(c->epoch) : -1;
}

QStringList KeysState::kids(const QString &chatId) const
{
    QStringList out;
    if (const Chat *c = chat(chatId))
        for (const Key &k : c->keys) out << k.kid;
    return out;
}

// Goes through the registered devices, not the copies, so the order is that of registration and
// backup ids don't show up. A device whose user has left the chat is still listed while its copy
// is kept.
QStringList KeysState::holders(const QString &chatId, const QString &kid) const
{
    QStringList out;
    const Chat *c = chat(chatId);
    if (!c) return out;
    for (const Key &k : c->keys) {
        if (k.kid != kid) continue;
        for (const Device &d : devices_)
            if (k.copies.contains(d.id)) out << d.id;
    }
    return out;
}

// The target may be a device or a backup id. An unknown chat, key or target gives an empty object.
QJsonObject KeysState::copyFor(const QString &chatId, const QString &kid, const QString &targetId) const
{
    if (const Chat *c = chat(chatId))
        for (const Key &k : c->keys)
            if (k.kid == kid) return k.copies.value(targetId);
    return {};
}

QStringList KeysState::devicesOf(const QString &userId) const
{
    QStringList out;
    for (const Device &d : devices_)
        if (d.userId == userId) out << d.id;
    return out;
}

QString KeysState::pubOf(const QString &deviceId) const
{
    for (const Device &d : devices_)
        if (d.id == deviceId) return d.pub;
    return {};
}

int KeysState::backupOpenAttempts(const QString &userId) const
{
    // A user without a backup reads as a default one, so the answer is 0.
    return backups_.value(userId).attempts;
}

// ---- helpers

KeysState::Chat *KeysState::chat(const QString &id)
{
    // The pointer leads into the list itself, so changes through it stick. Don't hold it across
    // addChat(), which may move the chats.
    for (Chat &c : chats_)
        if (c.id == id) return &c;
    return nullptr;
}

const KeysState::Chat *KeysState::chat(const QString &id) const
{
    for (const Chat &c : chats_)
        if (c.id == id) return &c;
    return nullptr;
}

// Membership is looked up at each call, so devices of people who left drop out without any
// cleaning up. The pointers hold only until another device is added.
QList<const KeysState::Device *> KeysState::devicesOfChat(const Chat &c) const
{
    QList<const Device *> out;
    for (const Device &d : devices_)
        if (c.members.contains(d.userId)) out << &d;
    return out;
}

bool KeysState::ownsDevice(const QString &userId, const QString &deviceId) const
{
    // addDevice() keeps ids unique, so the first match settles it.
    for (const Device &d : devices_)
        if (d.id == deviceId) return d.userId == userId;
    return false;
}

// Null both for no backup and for one that is switched off, so such a backup neither receives new
// copies nor has its old ones handed out.
const KeysState::Backup *KeysState::openBackupOf(const QString &userId) const
{
    const auto it = backups_.constFind(userId);
    if (it == backups_.constEnd() || !it->seed.on) return nullptr;
    return &*it;
}

// Gives up to two copies: the device's own first, then the one sealed for the user's backup. An
// empty array means the device has no way to open this key.
QJsonArray KeysState::mineFor(const Key &k, const QString &deviceId, const QString &userId) const
{
    QJsonArray mine;
    const auto own = k.copies.constFind(deviceId);
    if (own != k.copies.constEnd()) mine.append(*own);
    if (const Backup *b = openBackupOf(userId)) {
        const auto forBackup = k.copies.constFind(b->seed.id);
        if (forBackup != k.copies.constEnd()) {
            // The mark "b" goes on a copy of the object, so the stored one stays as it was posted.
            QJsonObject copy = *forBackup;
            copy.insert(QStringLiteral("b"), 1);
            mine.append(copy);
        }
    }
    return mine;
}

void KeysState::tell(const QStringList &userIds, const QString &event, const QJsonObject &data)
{
    if (!notify) return;
    for (const QString &u : userIds) notify(u, event, data);
}

// ---- paths

KeysAnswer KeysState::registerDevice(const QJsonObject &body, const QString &userId)
{
    const QJsonValue pub = body.value(QLatin1String("pub"));
    // The key is checked here first, so an empty id from addDevice() below can only mean that
    // another user has it.
    if (!pub.isString() || !deviceIdOf(pub.toString())) return fail(400, "That is not a device key.");
    const QString id = addDevice(userId, pub.toString());
    if (id.isEmpty()) return fail(409, "This device key belongs to another account.");
    return {200, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("id"), id}}};
}

// Returns the keys of all epochs, unlike pending(), so a device can also get at older ones. Asking
// counts as delivery.
KeysAnswer KeysState::keyState(const QString &chatId, const QUrlQuery &query, const QString &userId)
{
    Chat *c = chat(chatId);
    if (!c) return fail(404, "This chat does not exist.");
    if (!c->members.contains(userId)) return fail(403, "You are not in this chat.");
    const QString deviceId = query.queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded);
    if (!ownsDevice(userId, deviceId)) return fail(403, "This device is not signed in to this account.");

    const QList<const Device *> devices = devicesOfChat(*c);
    QJsonArray keys;
    for (Key &k : c->keys) {
        QJsonArray has;
        for (const Device *d : devices)
            if (k.copies.contains(d->id)) has.append(d->id);
        const QJsonArray mine = mineFor(k, deviceId, userId);
        // Marked only when something was really handed over, so a copy that arrives later still
        // turns up in pending(). A backup copy alone is enough.
        if (!mine.isEmpty()) k.delivered.insert(deviceId);
        keys.append(QJsonObject{{QStringLiteral("kid"), k.kid},
                                {QStringLiteral("epoch"), k.epoch},
                                {QStringLiteral("mine"), mine},
                                {QStringLiteral("has"), has}});
    }
    QJsonArray list;
    for (const Device *d : devices)
        list.append(QJsonObject{{QStringLiteral("id"), d->id}, {QStringLiteral("pub"), d->pub}});
    return {200, QJsonObject{{QStringLiteral("keys"), keys},
                             {QStringLiteral("devices"), list},
                             {QStringLiteral("epoch"), c->epoch},
                             {QStringLiteral("active"), c->active}}};
}

// Works in two ways: a body with "epoch" brings a new key, one without it adds copies to a key
// already held. Both then go through the same filter for copies.
KeysAnswer KeysState::postKeys(const QString &chatId, const QJsonObject &body, const QString &userId)
{
    Chat *c = chat(chatId);
    if (!c) return fail(404, "This chat does not exist.");
    if (!c->members.contains(userId)) return fail(403, "You are not in this chat.");
    const QJsonValue kidValue = body.value(QLatin1String("kid"));
    const QJsonValue wrapsValue = body.value(QLatin1String("wraps"));
    if (!kidValue.isString() || kidValue.toString().isEmpty() || !wrapsValue.isObject())
        return fail(400, "The request is not valid.");
    const QString kid = kidValue.toString();

    Key *key = nullptr;
    for (Key &k : c->keys)
        if (k.kid == kid) key = &k;
    if (body.contains(QLatin1String("epoch"))) {
        // Counted before any check, so refused posts show in newKeyPosts() as well.
        c->newKeyPosts += 1;
        const QJsonValue e = body.value(QLatin1String("epoch"));
        if (!e.isDouble()) return fail(400, "The request is not valid.");
        // Sealed for the people of an older epoch: some device of the chat would miss it.
        if (e.toInteger(-1) != c->epoch || e.toDouble() != double(c->epoch) || c->refuse > 0) {
            // Each refused post uses up one, even if its epoch was wrong anyway. With 2 set, two
            // posts get 409 and the third is judged by its epoch alone.
            if (c->refuse > 0) c->refuse -= 1;
            return fail(409, "The people in this chat changed. Please try again.");
        }
        // Keeps key ids unique within a chat, which the lookup above and copyFor() rely on.
        if (key) return fail(409, "This key already exists.");
        Key k;
        k.kid = kid;
        k.epoch = c->epoch;
        // The key stays even if none of its copies is accepted below; they can be added by a later
        // post without "epoch".
        c->keys.append(k);
        key = &c->keys.last();
    } else {
        c->sharePosts += 1;
        if (!key) return fail(404, "This key does not exist.");
    }

    // Copies go only to devices (or backups) of the chat's people; a copy already
    // held is never replaced.
    QSet<QString> allowed;
    // Remembers whose each target is, so that the right people are told afterwards.
    QHash<QString, QString> ownerOf;
    for (const Device *d : devicesOfChat(*c)) {
        allowed.insert(d->id);
        ownerOf.insert(d->id, d->userId);
    }
    for (const QString &m : c->members)
        if (const Backup *b = openBackupOf(m)) {
            allowed.insert(b->seed.id);
            ownerOf.insert(b->seed.id, m);
        }

    QJsonObject has;
    QStringList reached;
    const QJsonObject wraps = wrapsValue.toObject();
    for (auto it = wraps.constBegin(); it != wraps.constEnd(); ++it) {
        // A target outside the chat is passed over in silence: the answer is still 200 and merely
        // lacks it in "has".
        if (!allowed.contains(it.key())) continue;
        // A copy already held is still reported in "has", but its owner isn't told again. Say D1
        // is held, D2 is new and X is a stranger: "has" names D1 and D2, and only D2's owner gets
        // the event.
        if (!key->copies.contains(it.key())) {
            if (!it.value().isObject()) continue;
            const QJsonObject w = it.value().toObject();
            const QJsonValue pub = w.value(QLatin1String("pub"));
            const QJsonValue iv = w.value(QLatin1String("iv"));
            const QJsonValue ct = w.value(QLatin1String("ct"));
            if (!pub.isString() || !iv.isString() || !ct.isString()) continue;
            // Just these three fields are kept, so a poster can't bring in the "b" mark that
            // mineFor() adds.
            key->copies.insert(it.key(), QJsonObject{{QStringLiteral("pub"), pub}, {QStringLiteral("iv"), iv},
                                                      {QStringLiteral("ct"), ct}});
            reached << ownerOf.value(it.key());
        }
        has.insert(it.key(), true);
    }
    reached.removeDuplicates();
    tell(reached, QStringLiteral("keys"), QJsonObject{{QStringLiteral("chat"), c->id}});
    return {200, QJsonObject{{QStringLiteral("has"), has}}};
}

KeysAnswer KeysState::pending(const QUrlQuery &query, const QString &userId)
{
    const QString deviceId = query.queryItemValue(QStringLiteral("device"), QUrl::FullyDecoded);
    if (!ownsDevice(userId, deviceId)) return fail(403, "This device is not signed in to this account.");
    // Keys of the current epoch that this device may open and that it was not handed
    // yet, or that other devices of the chat still lack.
    QJsonArray items;
    for (Chat &c : chats_) {
        if (!c.members.contains(userId) || !c.active) continue;
        const QList<const Device *> devices = devicesOfChat(c);
        for (Key &k : c.keys) {
            if (k.epoch != c.epoch) continue;
            const QJsonArray mine = mineFor(k, deviceId, userId);
            // Without a copy it can open, the device can't seal the key for others either, so
            // there is nothing to ask of it.
            if (mine.isEmpty()) continue;
            QJsonArray missing;
            for (const Device *d : devices)
                if (!k.copies.contains(d->id))
                    missing.append(QJsonObject{{QStringLiteral("id"), d->id}, {QStringLiteral("pub"), d->pub}});
            // A delivered key keeps coming back as long as some device lacks it. Once no one does,
            // it is listed only to a device that hasn't had it yet.
            if (missing.isEmpty() && k.delivered.contains(deviceId)) continue;
            k.delivered.insert(deviceId);
            items.append(QJsonObject{{QStringLiteral("chat"), c.id},
                                     {QStringLiteral("kid"), k.kid},
                                     {QStringLiteral("mine"), mine},
                                     {QStringLiteral("missing"), missing}});
        }
    }
    return {200, items};
}

KeysAnswer KeysState::backupRecord(const QString &userId) const
{
    const auto it = backups_.constFind(userId);
    // Having no backup is a normal answer, 200 with "on" false, not an error. One that is switched
    // off also says false but still gives its id, salt and iters.
    if (it == backups_.constEnd()) return {200, QJsonObject{{QStringLiteral("on"), false}}};
    const BackupSeed &s = it->seed;
    return {200, QJsonObject{{QStringLiteral("on"), s.on},
                             {QStringLiteral("id"), s.id},
                             {QStringLiteral("salt"), s.salt},
                             {QStringLiteral("iters"), s.iters}}};
}

KeysAnswer KeysState::openBackup(const QJsonObject &body, const QString &userId)
{
    const auto it = backups_.find(userId);
    if (it == backups_.end() || !it->seed.on) return fail(404, "There is no backup for this account.");
    const QJsonValue auth = body.value(QLatin1String("auth"));
    if (!auth.isString()) return fail(400, "The request is not valid.");
    // Counts right and wrong proofs alike, but not requests turned away above for a missing backup
    // or a proof that isn't text.
    it->attempts += 1;
    const QByteArray given = sha(auth.toString());
    // The sizes must match first, since the comparison reads that many bytes from both sides.
    // CRYPTO_memcmp takes the same time wherever the bytes differ.
    if (given.size() != it->authHash.size()
        || CRYPTO_memcmp(given.constData(), it->authHash.constData(), size_t(given.size())) != 0)
        return fail(403, "That PIN is not right.");
    const BackupSeed &s = it->seed;
    return {200, QJsonObject{{QStringLiteral("id"), s.id}, {QStringLiteral("iv"), s.iv}, {QStringLiteral("ct"), s.ct}}};
}

} // namespace quel::service
