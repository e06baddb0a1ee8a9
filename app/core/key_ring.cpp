/*
 * Holds one user's chat keys and exchanges them with the service as copies wrapped for single
 * devices. start() binds the user, loads or makes the device pair, registers it and loads the
 * backup. syncChat() then fetches a chat's key state, opens the copies meant for this device or
 * the backup, and shares held keys with devices that lack them; keyToWrite() picks a held key of
 * the current epoch or makes one. The methods work on the same maps, so code resuming after a
 * co_await must check that the ring still exists and, before storing results, that it is still
 * bound to the same user.
 */
#include "core/key_ring.h"

#include "core/api.h"
#include "core/crypto.h"

#include <QPointer>
#include <chrono>

#include <qcoro/qcorotimer.h>

namespace quel {

namespace {

const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kNoBackup = QStringLiteral("There is no backup for this account.");
const QString kBackupWontOpen = QStringLiteral("The backup could not be opened on this phone.");
const QString kNotSent = QStringLiteral("That message could not be sent. Please try again.");
// keyToWrite() looks for this inside the service's error text. If the wording differs, its retry
// with a fresh sync does not happen.
const QString kPeopleChanged = QStringLiteral("people in this chat changed");

// Joins the parts into one map key: chat "c1" and key "k1" give "c1|k1". Inserts and lookups must
// pass the parts in the same order.
QString pairKey(const QString &a, const QString &b) { return a + QLatin1Char('|') + b; }
QString tripleKey(const QString &a, const QString &b, const QString &c) {
    return a + QLatin1Char('|') + b + QLatin1Char('|') + c;
}

QString keysPath(const QString &chatId) {
    return QStringLiteral("/api/quel/chats/") + seg(chatId) + QStringLiteral("/keys");
}

// A service value "turned into text": numbers print as integers when they are one.
QString asText(const QJsonValue &v) {
    // syncNow() passes device ids from both of its lists through here, so 7 and "7" match. For
    // 1.5, toInteger() gives 0, which differs, and the 17-digit form is used; a missing value,
    // object or list gives an empty text.
    switch (v.type()) {
    case QJsonValue::String: return v.toString();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        const qint64 i = v.toInteger();
        if (double(i) == d) return QString::number(i);
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    default: return QString();
    }
}

std::optional<QString> textField(const QJsonObject &o, const char *name) {
    // Stricter than asText(): a number is not converted, so a key entry with a numeric kid is
    // passed over by the loops that call this.
    const QJsonValue v = o.value(QLatin1String(name));
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

// One turn of the event loop, so long loops never hold the screen.
QCoro::Task<void> yieldTurn() { co_await QCoro::sleepFor(std::chrono::milliseconds(0)); }

// Clears a busy flag however the coroutine that set it ends (return, failure,
// or its frame being destroyed), unless the ring itself is gone.
struct BusyGuard {
    // Becomes null when the ring is destroyed, so a coroutine frame that outlives the ring does
    // not write into freed memory.
    QPointer<KeyRing> ring;
    ~BusyGuard() {
        if (ring) ring->healing = false;
    }
};

} // namespace

// what_ is built from message because m has already been moved from. That requires message to be
// initialized first, which depends on the order of declaration, not on this list.
KeyRingError::KeyRingError(QString m) : message(std::move(m)), what_(message.toUtf8()) {}

// secure may be null. The store is then skipped in most places, but start() and openBackup()
// throw, since a pair they cannot keep is not accepted.
KeyRing::KeyRing(Api *api_, SecureStore *secure_, Clock *clock_, QObject *parent)
    : QObject(parent), api(api_), secure(secure_), clock(clock_ ? clock_ : SystemClock::instance()) {}

// Also false while no device pair is loaded, so work suspended across a rebind stops even if the
// new start() failed before it had a pair.
bool KeyRing::same(const QString &u, const QString &deviceId) const {
    return user == u && device && device->id == deviceId;
}

// ---- binding

QCoro::Task<void> KeyRing::start(QString userId) {
    QPointer<KeyRing> self(this);
    // Keys and pairs in memory belong to the old user and must be gone before the new one is
    // bound, or they could be shared or written with under the wrong account. kept may stay, since
    // its names contain the user. Calling start() again for the same user keeps the maps and
    // registers the device once more.
    if (userId != user) {
        chatKeys.clear();
        failedCopies.clear();
        wrapKeys.clear();
        shareState.clear();
        syncs.clear();
        syncTimes.clear();
        device.reset();
        backupInfo.reset();
        backup.reset();
    }
    user = userId;
    if (secure) secure->write(QStringLiteral("push_user"), userId); // a failure is ignored

    // A throw in this block leaves device empty with user already set, so another start() for the
    // same user comes back here and tries the store again.
    if (!device) {
        const QString name = QStringLiteral("dev:") + userId;
        std::optional<KeyPair> pair;
        if (secure) {
            bool readable = true;
            const std::optional<QString> stored = secure->read(name, &readable);
            // A store that cannot be read now may still hold our pair: never replace it.
            if (!readable) throw KeyRingError(QStringLiteral("the device key could not be read"));
            pair = KeyPair::fromStore(stored);
        }
        if (!pair) {
            pair = KeyPair::generate();
            // A pair that is not kept would make this a new device on every start.
            if (!secure || !secure->write(name, pair->toStore()))
                throw KeyRingError(QStringLiteral("the device key could not be kept"));
        }
        device = std::move(pair);
    }

    QJsonObject body;
    body.insert(QStringLiteral("pub"), device->pub);
    co_await api->req(kPost, QStringLiteral("/api/jobs/chat/device"), body);
    // Another start() may have bound a different user during the request; that call loads the
    // backup for its own user.
    if (!self || self->user != userId) co_return;
    co_await loadBackup();
}

// ---- key sync

QCoro::Task<QJsonObject> KeyRing::syncChat(QString chatId, bool force) {
    const qint64 now = clock->nowMs();
    const qint64 t = syncTimes.value(chatId, 0);
    const auto it = syncs.constFind(chatId);
    // Callers within kSyncFreshMs share one task, whether it is still running or done; force
    // begins another request regardless. The task is copied out of the map because syncs can
    // change while this coroutine waits.
    if (it != syncs.constEnd() && it->task && !force && now - t < kSyncFreshMs) {
        const SharedTask<QJsonObject> shared = *it->task;
        QJsonObject state = co_await shared;
        co_return state;
    }
    const quint64 serial = ++syncSerial;
    // The coroutine runs at once up to its first suspension, so it can fail before the insert
    // below, when its own dropSync() finds nothing to remove.
    const SharedTask<QJsonObject> shared(runSync(chatId, serial));
    syncs.insert(chatId, SyncEntry{shared, serial});
    syncTimes.insert(chatId, now);
    QPointer<KeyRing> self(this);
    bool failed = false;
    QJsonObject state;
    try {
        state = co_await shared;
    } catch (...) {
        // co_await is not allowed inside a catch block, so the failure is just noted here and
        // raised again by the second await.
        failed = true;
    }
    if (failed) {
        // Also covers a failure before the entry was stored: the next call starts again.
        if (self) dropSync(chatId, serial);
        co_await shared; // rethrows the same failure
    }
    co_return state;
}

// The serial protects a newer entry: if sync 7 fails after a forced sync 8 has replaced it, 8 does
// not match 7 and the entry stays.
void KeyRing::dropSync(const QString &chatId, quint64 serial) {
    const auto it = syncs.find(chatId);
    if (it != syncs.end() && it->serial == serial) syncs.erase(it);
}

// Removes its own entry on failure without relying on a waiting caller, so a failed task is not
// handed out for the rest of the fresh period.
QCoro::Task<QJsonObject> KeyRing::runSync(QString chatId, quint64 serial) {
    QPointer<KeyRing> self(this);
    std::exception_ptr failure;
    try {
        QJsonObject state = co_await syncNow(chatId);
        co_return state;
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) dropSync(chatId, serial);
    std::rethrow_exception(failure);
}

QCoro::Task<QJsonObject> KeyRing::syncNow(QString chatId) {
    if (!device) throw KeyRingError(QStringLiteral("no device key"));
    QPointer<KeyRing> self(this);
    const QString u = user;
    const QString deviceId = device->id;
    const QString path = keysPath(chatId) + QStringLiteral("?device=") + qv(deviceId);
    const QJsonValue answer = co_await api->req(kGet, path);
    if (!answer.isObject()) throw KeyRingError(QStringLiteral("malformed key state"));
    const QJsonObject state = answer.toObject();
    // A ring that was rebound meanwhile must not take the old user's keys.
    if (!self || !self->same(u, deviceId)) co_return state;

    const QJsonValue epoch = state.value(QLatin1String("epoch"));
    const bool active = state.value(QLatin1String("active")) == QJsonValue(true);
    const QJsonArray devices = state.value(QLatin1String("devices")).toArray();
    const QJsonArray keys = state.value(QLatin1String("keys")).toArray();
    for (const QJsonValue &e : keys) {
        if (!e.isObject()) continue;
        const QJsonObject entry = e.toObject();
        const std::optional<QString> kid = textField(entry, "kid");
        if (!kid) continue;
        // Opening comes first because share() can pass on only a key that is held. Entries of
        // other epochs are opened too, then left out of sharing by the next test.
        if (!openCopies(chatId, *kid, entry.value(QLatin1String("mine")))) continue;
        if (entry.value(QLatin1String("epoch")) != epoch || !active) continue;
        QSet<QString> holders;
        for (const QJsonValue &h : entry.value(QLatin1String("has")).toArray()) holders.insert(asText(h));
        QJsonArray lacking;
        for (const QJsonValue &d : devices) {
            if (!d.isObject()) continue;
            // If has is [1, 2] and the devices have the ids "2" and "3", lacking ends up with
            // device "3" alone.
            if (!holders.contains(asText(d.toObject().value(QLatin1String("id"))))) lacking.append(d);
        }
        // share() takes its arguments by value and can go on after this coroutine has ended, so
        // whoever waits for the sync is not held up by the upload.
        if (!lacking.isEmpty()) share(chatId, *kid, lacking); // not awaited
    }
    co_return state;
}

// ---- copies

bool KeyRing::openCopies(const QString &chatId, const QString &kid, const QJsonValue &copies) {
    // The result is true when the key is held afterwards, whether it was there before or one of
    // the copies opened. Copies are tried in order until one works; one that fails is remembered
    // by its ct, so later syncs do not repeat the costly attempt.
    const QString entry = pairKey(chatId, kid);
    if (chatKeys.contains(entry)) return true;
    if (!copies.isArray()) return false;
    for (const QJsonValue &c : copies.toArray()) {
        if (!c.isObject()) continue;
        const QJsonObject copy = c.toObject();
        const auto ct = textField(copy, "ct");
        const auto iv = textField(copy, "iv");
        const auto pub = textField(copy, "pub");
        if (!ct || !iv || !pub || failedCopies.contains(*ct)) continue;
        const bool forBackup = copy.value(QLatin1String("b")) == QJsonValue(1);
        const std::optional<KeyPair> &pair = forBackup ? backup : device;
        // Skipped without being marked as failed, so a copy made for the backup can still be
        // opened once openBackup() has set that pair.
        if (!pair) continue;
        try {
            QByteArray key = unlockChatKey(wrapKey(*pair, *pub), *iv, *ct, chatId, kid);
            // The throw ends in the catch below, so a key of the wrong length is treated like a
            // copy that does not open, and the next copy is tried.
            if (key.size() != 32) {
                key.fill('\0');
                throw CryptoError(QStringLiteral("not a chat key"));
            }
            chatKeys.insert(entry, key);
            keepForPush(chatId, kid, key);
            return true;
        } catch (...) {
            failedCopies.insert(*ct);
        }
    }
    return false;
}

// Caches the derived key, since the same other side can turn up in many chats. The pair's own id
// is part of the name because the device pair and the backup pair give different keys for one
// otherPub.
QByteArray KeyRing::wrapKey(const KeyPair &pair, const QString &otherPub) {
    const QString name = pairKey(pair.id, otherPub);
    const auto it = wrapKeys.constFind(name);
    if (it != wrapKeys.constEnd()) return *it;
    const QByteArray key = wrapKeyFor(pair.d, otherPub); // a bad point throws and is not kept
    wrapKeys.insert(name, key);
    return key;
}

std::optional<QByteArray> KeyRing::keyOf(const QString &chatId, const QString &kid) const {
    const auto it = chatKeys.constFind(pairKey(chatId, kid));
    if (it == chatKeys.constEnd()) return std::nullopt;
    return *it;
}

bool KeyRing::has(const QString &chatId, const QString &kid) const {
    return chatKeys.contains(pairKey(chatId, kid));
}

// ---- sharing

QCoro::Task<void> KeyRing::share(QString chatId, QString kid, QJsonArray devices) {
    const auto held = chatKeys.constFind(pairKey(chatId, kid));
    if (held == chatKeys.constEnd() || !device) co_return;
    QPointer<KeyRing> self(this);
    // Key, pair and user are copied before the first suspension: start() may clear chatKeys and
    // reset device while this waits, which would leave the iterator dangling.
    const QByteArray key = *held;
    const KeyPair own = *device;
    const QString u = user;
    const qint64 now = clock->nowMs();

    QJsonObject wraps;
    for (const QJsonValue &d : devices) {
        if (!d.isObject()) continue;
        const QJsonObject dev = d.toObject();
        const auto id = textField(dev, "id");
        const auto pub = textField(dev, "pub");
        if (!id || !pub) continue;
        const auto s = shareState.constFind(tripleKey(chatId, kid, *id));
        // A stored 0 means the service confirmed that the device holds the key, so it is not sent
        // again. Another value is the time of an unconfirmed attempt: 5000 blocks the next one
        // until the clock reaches 5000 + kShareRetryMs.
        if (s != shareState.constEnd() && (*s == 0 || now - *s < kShareRetryMs)) continue;
        try {
            wraps.insert(*id, makeKeyCopy(wrapKey(own, *pub), own.pub, chatId, kid, key));
        } catch (...) {
            // a device whose key is not a point gets nothing
        }
        // Devices beyond the batch get no shareState entry, so a later share() reaches them while
        // it skips those just sent.
        if (wraps.size() >= kShareBatch) break;
        co_await yieldTurn();
        if (!self || !self->same(u, own.id)) co_return;
    }
    if (wraps.isEmpty()) co_return;

    QJsonObject confirmed;
    try {
        QJsonObject body;
        body.insert(QStringLiteral("kid"), kid);
        body.insert(QStringLiteral("wraps"), wraps);
        const QJsonValue answer = co_await api->req(kPost, keysPath(chatId), body);
        if (answer.isObject() && answer.toObject().value(QLatin1String("has")).isObject())
            confirmed = answer.toObject().value(QLatin1String("has")).toObject();
    } catch (...) {
        // the devices are tried again later
    }
    if (!self || !self->same(u, own.id)) co_return;
    for (auto it = wraps.constBegin(); it != wraps.constEnd(); ++it) {
        const bool holds = confirmed.value(it.key()) == QJsonValue(true);
        // After a failed request confirmed is empty, so each device in the batch is stamped with
        // now and has to wait out the retry time.
        shareState.insert(tripleKey(chatId, kid, it.key()), holds ? 0 : now);
    }
}

// ---- the key to write with

std::optional<QString> KeyRing::presentKey(const QString &chatId, const QJsonObject &state) const {
    // The loop does not stop at a match: with several held keys of the current epoch, the last one
    // in the service's list wins. Nothing is returned if none of them has been opened here.
    const QJsonValue epoch = state.value(QLatin1String("epoch"));
    std::optional<QString> found;
    for (const QJsonValue &e : state.value(QLatin1String("keys")).toArray()) {
        if (!e.isObject()) continue;
        const QJsonObject entry = e.toObject();
        if (entry.value(QLatin1String("epoch")) != epoch) continue;
        const auto kid = textField(entry, "kid");
        if (kid && has(chatId, *kid)) found = kid;
    }
    return found;
}

// The flag again does two things: it forces a fresh sync and rules out a further retry, so the
// recursion goes one level deep at most.
QCoro::Task<QString> KeyRing::keyToWrite(QString chatId, bool again) {
    QPointer<KeyRing> self(this);
    const QJsonObject state = co_await syncChat(chatId, again);
    if (!self) throw KeyRingError(QStringLiteral("the key ring is gone"));
    if (const auto kid = presentKey(chatId, state)) co_return *kid;
    if (!device) throw KeyRingError(QStringLiteral("no device key"));

    const KeyPair own = *device;
    const QString u = user;
    const QString kid = hexOf(randomBytes(6));
    // 32 bytes is the length openCopies() demands when a device unwraps its copy.
    const QByteArray key = randomBytes(32);

    QJsonArray targets = state.value(QLatin1String("devices")).toArray();
    bool listed = false;
    for (const QJsonValue &t : targets)
        if (t.isObject() && t.toObject().value(QLatin1String("id")) == QJsonValue(own.id)) listed = true;
    if (!listed) {
        // This device always keeps a copy of its own.
        QJsonObject me;
        me.insert(QStringLiteral("id"), own.id);
        me.insert(QStringLiteral("pub"), own.pub);
        targets.append(me);
    }

    QJsonObject wraps;
    int handled = 0;
    for (const QJsonValue &t : targets) {
        if (!t.isObject()) continue;
        const QJsonObject target = t.toObject();
        const auto id = textField(target, "id");
        const auto pub = textField(target, "pub");
        if (!id || !pub) continue;
        try {
            wraps.insert(*id, makeKeyCopy(wrapKey(own, *pub), own.pub, chatId, kid, key));
        } catch (...) {
        }
        // Targets whose copy failed count as well, so the event loop gets a turn after the 8th,
        // the 16th and so on. If the user changes during that turn, the new key has been neither
        // sent nor stored.
        if (++handled % 8 == 0) {
            co_await yieldTurn();
            if (!self || !self->same(u, own.id)) throw ApiError(409, kNotSent);
        }
    }

    QJsonObject body;
    body.insert(QStringLiteral("kid"), kid);
    body.insert(QStringLiteral("epoch"), state.value(QLatin1String("epoch")));
    body.insert(QStringLiteral("wraps"), wraps);
    QJsonValue answer;
    bool retry = false;
    try {
        answer = co_await api->req(kPost, keysPath(chatId), body);
    } catch (const ApiError &e) {
        // Other errors, and a second change of people, go to the caller. The retry itself waits
        // until after this block because co_await cannot stand in a catch.
        if (again || !e.message.contains(kPeopleChanged)) throw;
        retry = true;
    }
    if (!self) throw KeyRingError(QStringLiteral("the key ring is gone"));
    if (retry) {
        // The chat's people changed since our sync: sync afresh and make a new key.
        QString next = co_await keyToWrite(chatId, true);
        co_return next;
    }
    if (!self->same(u, own.id)) throw ApiError(409, kNotSent);

    const QJsonObject confirmed = answer.isObject() && answer.toObject().value(QLatin1String("has")).isObject()
                                      ? answer.toObject().value(QLatin1String("has")).toObject()
                                      : QJsonObject();
    // The key enters chatKeys only after the service confirms this device's own copy. Without
    // that, messages could be written with a key this device could not get back from the service.
    if (confirmed.value(own.id) != QJsonValue(true)) throw ApiError(409, kNotSent);
    // Unconfirmed devices get no entry, so the next sync can share with them without waiting for
    // the retry time.
    for (auto it = wraps.constBegin(); it != wraps.constEnd(); ++it)
        if (confirmed.value(it.key()) == QJsonValue(true)) shareState.insert(tripleKey(chatId, kid, it.key()), 0);
    chatKeys.insert(pairKey(chatId, kid), key);
    keepForPush(chatId, kid, key);
    syncs.remove(chatId); // the next sync asks the service again
    co_return kid;
}

// ---- healing

QCoro::Task<void> KeyRing::heal() {
    // A call during a running pass returns at once. The flag is set before the first suspension,
    // and the guard clears it on each way out, including the early co_return lines below.
    if (healing || !device) co_return;
    healing = true;
    QPointer<KeyRing> self(this);
    BusyGuard guard{self};
    const QString u = user;
    const QString deviceId = device->id;
    try {
        const QJsonValue answer = co_await api->req(
            kGet, QStringLiteral("/api/quel/keys/pending?device=") + qv(deviceId));
        if (!self || !self->same(u, deviceId) || !answer.isArray()) co_return;
        const QJsonArray items = answer.toArray();
        for (const QJsonValue &v : items) {
            if (!v.isObject()) continue;
            const QJsonObject item = v.toObject();
            const QString chatId = asText(item.value(QLatin1String("chat")));
            const QString kid = asText(item.value(QLatin1String("kid")));
            const QJsonValue missing = item.value(QLatin1String("missing"));
            // Awaited here, unlike in syncNow(), so the pending chats are uploaded one after
            // another.
            if (openCopies(chatId, kid, item.value(QLatin1String("mine"))) && missing.isArray())
                co_await share(chatId, kid, missing.toArray());
            // Between chats too: opening copies costs a Diffie-Hellman each.
            co_await yieldTurn();
            if (!self || !self->same(u, deviceId)) co_return;
        }
    } catch (...) {
        // any failure ends this pass; the next one starts afresh
    }
}

// ---- keys kept for pushes

void KeyRing::keepForPush(const QString &chatId, const QString &kid, const QByteArray &key) {
    // The name is noted before the write, so each key is handed to the store once until
    // forgetKept() clears the set. For user "u1" it reads "ck:u1|c1|k1".
    if (user.isEmpty()) return;
    const QString name = QStringLiteral("ck:") + user + QLatin1Char('|') + chatId + QLatin1Char('|') + kid;
    if (kept.contains(name)) return;
    kept.insert(name);
    if (secure) secure->write(name, b64(key)); // a failure is ignored
}

// The prefixes are matched without a user, so entries of all users go. The pairs under "dev:" and
// "bak:" do not match and stay in the store. Clearing kept first lets keepForPush() write the same
// names again.
QCoro::Task<void> KeyRing::forgetKept() {
    kept.clear();
    if (!secure) co_return;
    const QStringList keys = secure->keys();
    for (const QString &k : keys) {
        if (k.startsWith(QLatin1String("ck:")) || k.startsWith(QLatin1String("nh:"))
            || k == QLatin1String("push_user")) {
            if (!secure->remove(k)) co_return; // a failing store ends it quietly
        }
    }
}

// ---- backup

bool KeyRing::needsPin() const {
    // False until a backup record has been fetched, and false again once the matching pair is in
    // memory.
    return backupInfo && backupInfo->value(QLatin1String("on")) == QJsonValue(true) && !backup;
}

// Failures are swallowed, so start() completes even when the backup record cannot be fetched.
QCoro::Task<void> KeyRing::loadBackup() {
    QPointer<KeyRing> self(this);
    const QString u = user;
    try {
        const QJsonValue record = co_await api->req(kGet, QStringLiteral("/api/quel/backup"));
        if (!self || self->user != u) co_return;
        if (record.isObject()) backupInfo = record.toObject();
        else backupInfo.reset();
        std::optional<KeyPair> pair;
        if (secure) {
            bool readable = true;
            const std::optional<QString> stored = secure->read(QStringLiteral("bak:") + u, &readable);
            if (!readable) co_return; // the pair in memory stays as it was
            pair = KeyPair::fromStore(stored);
        }
        // The stored pair counts only if its id equals the one in the service's record. If the
        // record is on but names another backup, the old pair is dropped and needsPin() turns
        // true.
        if (pair && backupInfo && backupInfo->value(QLatin1String("on")) == QJsonValue(true)
            && backupInfo->value(QLatin1String("id")) == QJsonValue(pair->id))
            backup = std::move(pair);
        else
            backup.reset();
    } catch (...) {
        // a failed read keeps what was known before
    }
}

// Needs two requests: the first gives the salt and iteration count for stretching the PIN, the
// second sends keys.auth and returns the sealed pair, which keys.lock opens on this device. A
// failure on the way leaves backup as it was, though backupInfo may already be newer.
QCoro::Task<void> KeyRing::openBackup(QString pin) {
    QPointer<KeyRing> self(this);
    const QString u = user;
    const QJsonValue answer = co_await api->req(kGet, QStringLiteral("/api/quel/backup"));
    if (!self) throw KeyRingError(QStringLiteral("the key ring is gone"));
    if (!answer.isObject() || answer.toObject().value(QLatin1String("on")) != QJsonValue(true))
        throw ApiError(404, kNoBackup);
    const QJsonObject record = answer.toObject();
    if (self->user == u) backupInfo = record;

    const QJsonValue saltText = record.value(QLatin1String("salt"));
    if (!saltText.isString()) throw KeyRingError(QString::fromLatin1(kBackupMalformed));
    const QByteArray salt = unb64(saltText.toString()); // malformed base64 throws
    const std::optional<qint64> iterations = backupIterations(record.value(QLatin1String("iters")));
    // Checked before stretchPin(), so a count that backupIterations() turns down costs no
    // stretching.
    if (!iterations) throw KeyRingError(QString::fromLatin1(kBackupMalformed));

    QByteArray stretched = co_await stretchPin(u, pin, salt, *iterations);
    if (!self) throw KeyRingError(QStringLiteral("the key ring is gone"));
    const BackupKeys keys(stretched);
    stretched.fill('\0');

    QJsonObject body;
    body.insert(QStringLiteral("auth"), keys.auth);
    const QJsonValue opened = co_await api->req(kPost, QStringLiteral("/api/quel/backup/open"), body);
    if (!self) throw KeyRingError(QStringLiteral("the key ring is gone"));
    if (!opened.isObject()) throw KeyRingError(QString::fromLatin1(kBackupMalformed));
    const QJsonObject sealed = opened.toObject();

    std::optional<KeyPair> pair;
    try {
        const auto id = textField(sealed, "id");
        const auto iv = textField(sealed, "iv");
        const auto ct = textField(sealed, "ct");
        if (id && iv && ct) pair = openBackupKey(keys.lock, u, *id, *iv, *ct);
    } catch (...) {
    }
    if (!pair) throw ApiError(0, kBackupWontOpen);

    // Written to the store before it is used, so that loadBackup() can find the pair at the next
    // start without another PIN. The name uses u, the user the PIN was entered for, even if the
    // ring has since been bound to someone else.
    if (!secure || !secure->write(QStringLiteral("bak:") + u, pair->toStore()))
        throw KeyRingError(QStringLiteral("the backup key could not be kept"));
    if (self->user != u) co_return; // rebound meanwhile: the entry waits for that user's next start
    backup = std::move(pair);
    syncTimes.clear(); // the next sync of every chat asks again, for the backup's copies
}

} // namespace quel
