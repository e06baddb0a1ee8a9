/*
 * Keeps the end-to-end keys of each order's chat: opens the ones wrapped for this device, passes
 * them on to the parties' other devices, and makes a new one when there is none to write with. A
 * sync takes the service's `e2e` object, fills the `held` table and starts sharing in the
 * background; reading looks only in that table, so it needs an earlier sync. Writing syncs by
 * itself, picks or creates a key, then seals text or voice with it. The tables hang on the store
 * and are shared by every OrderKeys of that store. The store can vanish during a network wait, so
 * coroutines check it again and look the tables up afresh afterwards.
 */
#include "business/order_keys.h"

#include "core/api.h"
#include "core/json_read.h"
#include "core/key_ring.h"
#include "core/order_seal.h"
#include "core/store.h"

#include <QDateTime>

namespace quel {

namespace {

// A missing member gives "", so callers test for empty text instead of for absence.
QString textIn(const QJsonObject &o, const char *key) {
    return json::textOf(o.value(QLatin1String(key))).value_or(QString());
}

// The `held` table's key: order "j1" with kid "a2" gives "j1|a2". The `offered` table adds "|" and
// a device id to it.
QString tagOf(const QString &order, const QString &kid) { return order + QLatin1Char('|') + kid; }

QString keyPath(const QString &order) { return QStringLiteral("/api/jobs/") + seg(order) + QStringLiteral("/chat/key"); }

// Everything one step needs, read afresh: the store may have gone, and the
// device pair is read at each use.
struct Ctx {
    // All three pointers are borrowed, and `device` points into the store's key ring. Don't keep a
    // Ctx across a co_await; the coroutines below confine it to a block that ends before they
    // wait.
    QuelStore *store = nullptr;
    OrderKeyTables *tables = nullptr;
    const KeyPair *device = nullptr;

    explicit Ctx(QuelStore *s) : store(s) {
        if (!store) return;
        tables = OrderKeyTables::of(store);
        if (store->ring && store->ring->device) device = &*store->ring->device;
    }
};

// The wrap key for a peer's public key, derived once per pair. Throws without a
// device pair or for a key that is not a point of P-256.
QByteArray wrapKeyOf(const Ctx &c, const QString &peerPub) {
    if (!c.device || !c.tables) throw CryptoError(QStringLiteral("no device key"));
    // Our own device id is part of the slot, so a changed device pair does not pick up a wrap key
    // derived from the former one.
    const QString slot = c.device->id + QLatin1Char('|') + peerPub;
    const auto it = c.tables->wraps.constFind(slot);
    if (it != c.tables->wraps.constEnd()) return *it;
    // A throw here leaves the table untouched, so a failed derivation is not cached.
    const QByteArray key = orderWrapKeyFor(c.device->d, peerPub);
    c.tables->wraps.insert(slot, key);
    return key;
}

// One wrap of the key for a device; throws when it cannot be made.
QJsonObject lockFor(const Ctx &c, const QString &order, const QString &peerPub, const QByteArray &key,
                    const QString &kid) {
    const QByteArray wk = wrapKeyOf(c, peerPub);
    return orderWrap(wk, c.device->pub, order, kid, key);
}

// The held key, or the first wrap in `mine` that opens. Only wraps made by a
// device of the order's parties count; a wrap that fails is never tried again.
std::optional<QByteArray> openKey(const Ctx &c, const QString &order, const QString &kid, const QJsonArray &mine,
                                  const QSet<QString> &partyPubs) {
    if (!c.tables) return std::nullopt;
    const QString tag = tagOf(order, kid);
    // Looked up before the device check: a key opened earlier stays usable even while no device
    // pair is loaded.
    const auto held = c.tables->held.constFind(tag);
    if (held != c.tables->held.constEnd()) return *held;
    // Without a device pair nothing can open; no wrap is blamed for that.
    if (!c.device) return std::nullopt;
    for (const QJsonValue &v : mine) {
        if (!v.isObject()) continue;
        const QJsonObject w = v.toObject();
        const QString ct = textIn(w, "ct");
        // `bad` holds the ciphertext text alone, without order or kid.
        if (ct.isEmpty() || c.tables->bad.contains(ct)) continue;
        const QString pub = textIn(w, "pub");
        // A wrap from a device that is not one of the parties' is no key of theirs.
        if (!partyPubs.contains(pub)) continue;
        try {
            const QByteArray key = openOrderWrap(wrapKeyOf(c, pub), textIn(w, "iv"), ct, order, kid);
            // Thrown inside the try on purpose, so that a wrap which opens to the wrong length
            // also ends up in `bad` and the next wrap gets its turn.
            if (key.size() != 32) throw CryptoError(QStringLiteral("not an order key"));
            c.tables->held.insert(tag, key);
            return key;
        } catch (...) {
            c.tables->bad.insert(ct);
        }
    }
    return std::nullopt;
}

QSet<QString> pubsOf(const QList<QJsonObject> &devices) {
    QSet<QString> out;
    for (const QJsonObject &d : devices) out.insert(textIn(d, "pub"));
    return out;
}

// Wraps of a held key for the devices that have not had one from this side
// lately; never reports anything.
QCoro::Task<void> shareKey(QPointer<QuelStore> store, QString order, QString kid, QByteArray key,
                           QList<QJsonObject> targets) {
    // The parameters are copies because syncWith does not wait for this task, and its locals are
    // gone while the request is still running.
    QJsonObject wraps;
    {
        const Ctx c(store);
        if (!c.tables) co_return;
        const qint64 now = store->clock->nowMs();
        for (const QJsonObject &t : targets) {
            const QString id = textIn(t, "id");
            const QString slot = tagOf(order, kid) + QLatin1Char('|') + id;
            const auto it = c.tables->offered.constFind(slot);
            // An `offered` entry of 0 means the service confirmed the wrap, so it is not sent
            // again. Any other value is the time of the last offer, and the device is skipped
            // until `now` reaches that time plus kOfferAgainMs.
            if (it != c.tables->offered.constEnd() && (*it == 0 || now - *it < OrderKeys::kOfferAgainMs)) continue;
            try {
                wraps.insert(id, lockFor(c, order, textIn(t, "pub"), key, kid));
            } catch (...) {
                // a device whose key is unusable gets nothing
            }
        }
        if (wraps.isEmpty()) co_return;
        // Stamped before the request goes out, so another sync during the wait does not post the
        // same wraps. A device whose wrap could not be made gets no stamp and is tried at the next
        // sync.
        for (auto it = wraps.constBegin(); it != wraps.constEnd(); ++it)
            c.tables->offered.insert(tagOf(order, kid) + QLatin1Char('|') + it.key(), now);
    }
    QJsonObject has;
    const QJsonObject body{{QStringLiteral("kid"), kid}, {QStringLiteral("wraps"), wraps}};
    try {
        const QJsonValue reply = co_await store->api->req(QStringLiteral("POST"), keyPath(order), body);
        if (reply.isObject() && reply.toObject().value(QLatin1String("has")).isObject())
            has = reply.toObject().value(QLatin1String("has")).toObject();
    } catch (...) {
    }
    // The wait may have outlived the store. If the request failed, `has` is empty and the time
    // stamps stay, which delays the next offer instead of ruling it out.
    if (!store) co_return;
    OrderKeyTables *tables = OrderKeyTables::of(store);
    for (auto it = wraps.constBegin(); it != wraps.constEnd(); ++it)
        if (has.value(it.key()) == QJsonValue(true)) tables->offered.insert(tagOf(order, kid) + QLatin1Char('|') + it.key(), 0);
}

// Opens what it can of the listed keys, then offers each opened key to the devices that lack a
// wrap from this side. Opening is finished on return; sharing is not.
void syncWith(QuelStore *store, const QString &order, const QJsonObject &e2e, const QString &role) {
    const Ctx c(store);
    if (!c.tables) return;
    const QList<QJsonObject> devices = OrderKeys::devicesOf(e2e);
    const QSet<QString> pubs = pubsOf(devices);
    const QJsonValue keys = e2e.value(QLatin1String("keys"));
    if (!keys.isArray()) return;
    for (const QJsonValue &v : keys.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject entry = v.toObject();
        const QString kid = textIn(entry, "kid");
        const QJsonValue mine = entry.value(QLatin1String("mine"));
        // A missing `mine` becomes an empty list rather than a skip, because openKey may still
        // return a key that is already held.
        const auto key = openKey(c, order, kid, mine.isArray() ? mine.toArray() : QJsonArray(), pubs);
        if (!key) continue;
        const QJsonValue hasValue = entry.value(QLatin1String("has"));
        const QJsonObject has = hasValue.isObject() ? hasValue.toObject() : QJsonObject();
        QList<QJsonObject> targets;
        for (const QJsonObject &d : devices) {
            const QJsonValue sides = has.value(textIn(d, "id"));
            // Here `has` maps a device id to the sides that wrapped for it, unlike the true values
            // in the POST reply. With {"d1": ["customer"]} and role "provider", d1 is still a
            // target.
            if (sides.isArray() && sides.toArray().contains(QJsonValue(role))) continue;
            targets.append(d);
        }
        // The task is dropped: QCoro starts it at once and it carries on alone, so neither the
        // network nor a failure there holds up the caller.
        if (!targets.isEmpty()) shareKey(QPointer<QuelStore>(store), order, kid, *key, targets);
    }
}

// Returns the id of a key that is in `held`, creating and registering one if needed. It throws
// rather than return an id that cannot be used for sealing.
QCoro::Task<QString> pickKey(QPointer<QuelStore> store, QString order, QJsonObject e2e, QString role) {
    if (!store) throw ApiError(0, kOrderNotSent);
    syncWith(store, order, e2e, role);
    OrderKeyTables *tables = OrderKeyTables::of(store);
    std::optional<QString> found;
    const QJsonValue keys = e2e.value(QLatin1String("keys"));
    if (keys.isArray())
        for (const QJsonValue &v : keys.toArray()) {
            if (!v.isObject()) continue;
            const QString kid = textIn(v.toObject(), "kid");
            // No break, so the last held key in the list wins: with a, b, c listed and only a and
            // b held, b is chosen.
            if (tables->held.contains(tagOf(order, kid))) found = kid;
        }
    if (!found) {
        // Covers a key made here that the caller's `e2e` does not list yet; without this, a second
        // message sent with the same `e2e` would create another key.
        const auto newest = tables->newest.constFind(order);
        if (newest != tables->newest.constEnd() && tables->held.contains(tagOf(order, *newest))) found = *newest;
    }
    if (found) co_return *found;

    const QString kid = hexOf(randomBytes(6));
    // openKey accepts 32 bytes and nothing else, so the two sizes must stay equal.
    const QByteArray key = randomBytes(32);
    QJsonObject wraps;
    QString ownId;
    {
        const Ctx c(store);
        QList<QJsonObject> targets = OrderKeys::devicesOf(e2e);
        if (c.device) {
            ownId = c.device->id;
            bool listed = false;
            // This device needs a wrap too, even when the service's list does not show it yet;
            // otherwise it could not open the key again once the tables are gone.
            for (const QJsonObject &t : targets) listed = listed || textIn(t, "id") == ownId;
            if (!listed) targets.append(QJsonObject{{QStringLiteral("id"), ownId}, {QStringLiteral("pub"), c.device->pub}});
        }
        for (const QJsonObject &t : targets) {
            try {
                // One device with an unusable public key must not stop the rest, so it is just
                // left out.
                wraps.insert(textIn(t, "id"), lockFor(c, order, textIn(t, "pub"), key, kid));
            } catch (...) {
            }
        }
    }
    // Stops before anything is posted when there is no device pair or our own wrap failed.
    if (ownId.isEmpty() || !wraps.contains(ownId)) throw ApiError(0, kCouldNotLock);
    const QJsonObject body{{QStringLiteral("kid"), kid}, {QStringLiteral("wraps"), wraps}};
    const QJsonValue reply = co_await store->api->req(QStringLiteral("POST"), keyPath(order), body);
    const QJsonValue hasValue = reply.isObject() ? reply.toObject().value(QLatin1String("has")) : QJsonValue();
    const QJsonObject has = hasValue.isObject() ? hasValue.toObject() : QJsonObject();
    // The key is put in `held` only after the service confirms our own wrap. Until then its sole
    // copy is in this coroutine, and messages sealed with it could become unreadable.
    if (has.value(ownId) != QJsonValue(true)) throw ApiError(0, kOrderNotSent);
    if (!store) throw ApiError(0, kOrderNotSent);
    tables = OrderKeyTables::of(store);
    // Only confirmed devices are marked as done. The others get no entry, so the next sync may
    // offer them the key at once.
    for (auto it = wraps.constBegin(); it != wraps.constEnd(); ++it)
        if (has.value(it.key()) == QJsonValue(true)) tables->offered.insert(tagOf(order, kid) + QLatin1Char('|') + it.key(), 0);
    tables->held.insert(tagOf(order, kid), key);
    tables->newest.insert(order, kid);
    co_return kid;
}

// Common path of write and writeVoice: `voice` decides whether `clip` or `text` is sealed, and the
// other one is ignored.
QCoro::Task<QJsonObject> sealWith(QPointer<QuelStore> store, QString order, QJsonObject e2e, QString role,
                                  QString text, QByteArray clip, bool voice) {
    const QString kid = co_await pickKey(store, order, e2e, role);
    if (!store) throw ApiError(0, kOrderNotSent);
    // pickKey hands back an id alone, and one that is in `held`, so this lookup finds the key.
    const QByteArray key = OrderKeyTables::of(store)->held.value(tagOf(order, kid));
    if (voice) co_return sealOrderVoice(key, order, kid, role, clip);
    co_return sealOrderText(key, order, kid, role, text);
}

} // namespace

// The tables are found again as a direct child of the store and created on first use, which gives
// one set per store. A null store gives null, and callers that may have lost theirs test for it.
OrderKeyTables *OrderKeyTables::of(QuelStore *store) {
    if (!store) return nullptr;
    auto *t = store->findChild<OrderKeyTables *>(QString(), Qt::FindDirectChildrenOnly);
    return t ? t : new OrderKeyTables(store);
}

OrderKeys::OrderKeys(QuelStore *store, QString orderId) : store_(store), order_(std::move(orderId)) {}

QList<QJsonObject> OrderKeys::devicesOf(const QJsonObject &e2e) {
    QList<QJsonObject> out;
    QSet<QString> seen;
    const QJsonValue devices = e2e.value(QLatin1String("devices"));
    if (!devices.isObject()) return out;
    for (const char *side : {"customer", "provider"}) {
        const QJsonValue list = devices.toObject().value(QLatin1String(side));
        if (!list.isArray()) continue;
        for (const QJsonValue &v : list.toArray()) {
            if (!v.isObject()) continue;
            const QString id = textIn(v.toObject(), "id");
            // An id is taken once, customer side first: if "d1" stands under both sides, the
            // customer's entry is kept. Entries without an id share the id "", so only the first
            // of them gets through.
            if (seen.contains(id)) continue;
            seen.insert(id);
            out.append(v.toObject());
        }
    }
    return out;
}

void OrderKeys::sync(const QJsonObject &e2e, const QString &role) { syncWith(store_, order_, e2e, role); }

bool OrderKeys::canOpen(const QString &kid) const {
    OrderKeyTables *t = OrderKeyTables::of(store_);
    return t && t->held.contains(tagOf(order_, kid));
}

// Nothing comes back both when the key is not held and when opening fails. `from` takes the place
// `role` had at sealing, so it must be the sender's side, not the reader's.
std::optional<QString> OrderKeys::read(const QJsonObject &enc, const QString &from) const {
    OrderKeyTables *t = OrderKeyTables::of(store_);
    const QString kid = textIn(enc, "k");
    if (!t || !t->held.contains(tagOf(order_, kid))) return std::nullopt;
    try {
        return openOrderText(t->held.value(tagOf(order_, kid)), order_, kid, from, textIn(enc, "iv"), textIn(enc, "ct"));
    } catch (...) {
        return std::nullopt;
    }
}

// Only the kid and iv come from the JSON; the sealed sound itself is passed separately in `bytes`.
std::optional<QByteArray> OrderKeys::readVoice(const QJsonObject &voice, const QString &from,
                                               const QByteArray &bytes) const {
    OrderKeyTables *t = OrderKeyTables::of(store_);
    const QString kid = textIn(voice, "k");
    if (!t || !t->held.contains(tagOf(order_, kid))) return std::nullopt;
    try {
        return openOrderVoice(t->held.value(tagOf(order_, kid)), order_, kid, from, textIn(voice, "iv"), bytes);
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<QJsonObject> OrderKeys::write(const QJsonObject &e2e, const QString &role, const QString &text) const {
    return sealWith(store_, order_, e2e, role, text, {}, false);
}

QCoro::Task<QJsonObject> OrderKeys::writeVoice(const QJsonObject &e2e, const QString &role,
                                               const QByteArray &clip) const {
    return sealWith(store_, order_, e2e, role, {}, clip, true);
}

// Gets a key ready without sealing anything; it may post a new key and throws as pickKey does.
QCoro::Task<QString> OrderKeys::keyToWrite(const QJsonObject &e2e, const QString &role) const {
    return pickKey(store_, order_, e2e, role);
}

// ---- messages

qint64 msOf(const QJsonValue &v, qint64 nowMs) {
    // Milliseconds since 1970 for an ISO time: "1970-01-01T00:00:01Z" gives 1000. Empty or
    // unparsable text counts as `nowMs`.
    const QString text = json::textOf(v).value_or(QString()).trimmed();
    if (text.isEmpty()) return nowMs;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    return t.isValid() ? t.toMSecsSinceEpoch() : nowMs;
}

OM OM::of(const QJsonObject &m, const OrderKeys &keys, qint64 nowMs) {
    OM o;
    const QJsonValue n = m.value(QLatin1String("n"));
    if (const auto whole = json::wholeOf(n)) o.n = *whole;
    else if (n.isString()) o.n = json::integerOfText(n.toString()).value_or(0);
    o.from = textIn(m, "from");
    o.at = msOf(m.value(QLatin1String("at")), nowMs);
    const QJsonValue text = m.value(QLatin1String("text"));
    // Left unset unless it is a string, since an absent text, unlike an empty one, is what marks
    // an encrypted message as not yet read.
    if (text.isString()) o.text = text.toString();
    const QJsonValue enc = m.value(QLatin1String("enc"));
    if (enc.isObject()) o.enc = enc.toObject();
    const QJsonValue voice = m.value(QLatin1String("voice"));
    if (voice.isObject()) o.voice = voice.toObject();
    // Must come last, because opening needs `from`, `enc` and `voice` filled in.
    o.tryOpen(keys);
    return o;
}

// Can be called again after a later sync has brought more keys: text already there is kept, and
// `canOpen` is worked out anew. For voice only the key's presence is checked, as the sound is not
// at hand here.
void OM::tryOpen(const OrderKeys &keys) {
    if (enc && !text) text = keys.read(*enc, from);
    if (voice) canOpen = keys.canOpen(textIn(*voice, "k"));
}

// A pending voice message is not counted as unreadable, even if its key is not held.
bool OM::unreadable() const { return (enc && !text) || (voice && !pending && !canOpen); }

} // namespace quel
