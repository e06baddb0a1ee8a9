/*
 * Gives demo people working devices, so that chats with them are sealed and opened like real ones.
 * Each peer has a key pair and the chat keys it could open or made itself; everything else is
 * fetched again from the service when needed. Reading, sharing and writing all begin with sync(),
 * which picks up new keys, and writing makes a fresh key if none is held for the current epoch.
 * After watch() is called, notifications from the service drive the rest: a heal event leads to
 * heal(), and a new text in a chosen chat leads to a delayed answer. Peers that someone has signed
 * in as do not answer by themselves.
 */
#include "service/demo_peers.h"

#include "core/crypto.h"
#include "core/keys.h"
#include "service/keys_state.h"
#include "service/local_service.h"
#include "service/messages.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrlQuery>

namespace quel::service {

namespace {

const QString kDevicePath = QStringLiteral("/api/jobs/chat/device");

QString keysPath(const QString &chatId)
{
    return QStringLiteral("/api/quel/chats/%1/keys").arg(chatId);
}

QString pairKey(const QString &chatId, const QString &kid)
{
    return chatId + QLatin1Char('|') + kid;
}

QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A missing field or one that is not a string gives an empty string, which callers treat as
// absent.
QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// Short answers of a person who is busy but friendly.
const char *const kReplies[] = {
    "Got it, thanks!",
    "Sounds good to me.",
    "Sure, let's do that.",
    "On it, will call you in a bit.",
    "Haha, yes!",
};

// The stretching count of the demo backup, in the range a phone uses.
constexpr qint64 kBackupIterations = 100000;

// Uniform over 000000..999999: draws at or above the last whole multiple of a
// million are thrown away instead of folded in.
QString sixDigits()
{
    // 0xFFFFFFFF / 1000000 is 4294, so the limit is 4294000000. A draw of 1234567890 gives 567890,
    // one of 42 gives 000042, and one of 4294000005 is drawn again; folding it in would make the
    // low numbers slightly more likely.
    constexpr quint32 kRange = 1000000;
    constexpr quint32 kLimit = quint32(0xFFFFFFFFu / kRange) * kRange;
    for (;;) {
        const QByteArray r = randomBytes(4);
        quint32 v = 0;
        for (char c : r) v = (v << 8) | quint8(c);
        if (v < kLimit) return QStringLiteral("%1").arg(v % kRange, 6, 10, QLatin1Char('0'));
    }
}

// The PKCS #8 form of a P-256 private key with its public point.
QByteArray pkcs8Of(const KeyPair &pair)
{
    // The headers are fixed bytes, which works because a P-256 private number and its uncompressed
    // public point each have a fixed size.
    return QByteArray::fromHex("308187020100301306072a8648ce3d020106082a8648ce3d030107046d306b0201010420")
           + fromBig(pair.d) + QByteArray::fromHex("a144034200") + unb64(pair.pub);
}

} // namespace

DemoPeers::DemoPeers(LocalService &service, QObject *parent) : QObject(parent), service_(service) {}

void DemoPeers::addPeer(const QString &userId)
{
    // Adding a person twice keeps the first device and its keys.
    if (peerOf(userId)) return;
    Peer p{userId, KeyPair::generate(), {}};
    const KeysAnswer a = service_.keys().answer("POST", kDevicePath, {},
                                                compact(QJsonObject{{QStringLiteral("pub"), p.pair.pub}}), userId);
    // Stops the program, since nothing this person sends later could be sealed without a
    // registered device.
    if (a.status != 200) qFatal("demo device not registered");
    // Adding a peer can move the others in memory, so a pointer from peerOf() must not be kept
    // across this call.
    peers_.append(p);
}

QString DemoPeers::deviceOf(const QString &userId) const
{
    for (const Peer &p : peers_)
        if (p.user == userId) return p.pair.id;
    return {};
}

bool DemoPeers::signedIn(const QString &userId) const { return service_.hasSession(userId); }

// Makes a backup key pair for the account, locks its private half with a new PIN and returns the
// PIN. The result is empty when the person is not a peer or already has a backup. The PIN is not
// stored here, so the caller has to keep it.
QString DemoPeers::addBackup(const QString &userId)
{
    Peer *p = peerOf(userId);
    if (!p || !p->backupId.isEmpty()) return {};
    const QString pin = sixDigits();
    const KeyPair pair = KeyPair::generate();
    const QByteArray salt = randomBytes(16);
    // The stretched PIN yields two keys: `auth`, which is handed to the service, and `lock`, which
    // seals the private key and is not.
    const BackupKeys lock(pbkdf2Sha256(backupPassword(userId, pin), salt, kBackupIterations));
    const QByteArray iv = randomBytes(12);
    BackupSeed seed;
    seed.id = pair.id;
    seed.pub = pair.pub;
    seed.salt = b64(salt);
    seed.iters = kBackupIterations;
    seed.auth = lock.auth;
    seed.iv = b64(iv);
    // Opening this takes the PIN, and the same user id and backup id that were used to seal it.
    seed.ct = b64(gcmSeal(lock.lock, iv, backupPassword(userId, pair.id), pkcs8Of(pair)));
    service_.keys().setBackup(userId, seed);
    // The peer keeps just the id and the public half. That is enough to add copies of chat keys to
    // the backup, but not to open it.
    p->backupId = pair.id;
    p->backupPub = pair.pub;
    // Chats that already have keys get their backup copies now instead of at the next heal event.
    heal();
    return pin;
}

DemoPeers::Peer *DemoPeers::peerOf(const QString &userId)
{
    for (Peer &p : peers_)
        if (p.user == userId) return &p;
    return nullptr;
}

// Fetches the chat's key state as this peer's device and opens the copies it does not hold yet. It
// returns that state so the caller need not ask twice, or nothing when the request fails.
std::optional<QJsonObject> DemoPeers::sync(Peer &p, const QString &chatId)
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("device"), p.pair.id);
    const KeysAnswer a = service_.keys().answer("GET", keysPath(chatId), q, {}, p.user);
    if (a.status != 200 || !a.body.isObject()) return std::nullopt;
    const QJsonObject state = a.body.toObject();
    for (const QJsonValue &e : state.value(QLatin1String("keys")).toArray()) {
        const QJsonObject entry = e.toObject();
        const QString kid = text(entry, "kid");
        if (kid.isEmpty() || p.keys.contains(pairKey(chatId, kid))) continue;
        for (const QJsonValue &c : entry.value(QLatin1String("mine")).toArray()) {
            const QJsonObject copy = c.toObject();
            if (copy.contains(QLatin1String("b"))) continue; // the account's backup: not ours to open
            try {
                // The wrapping key is agreed from this device's private number and the public key
                // of the device that made the copy.
                const QByteArray key = unlockChatKey(wrapKeyFor(p.pair.d, text(copy, "pub")), text(copy, "iv"),
                                                     text(copy, "ct"), chatId, kid);
                // A chat key is 32 bytes; anything else is passed over and the next copy is tried.
                if (key.size() != 32) continue;
                p.keys.insert(pairKey(chatId, kid), key);
                break;
            } catch (const CryptoError &) {
                // a copy that does not open is left alone
            }
        }
    }
    return state;
}

// Finds the kid to write with, making and publishing a new key when needed. Nothing is returned if
// the state cannot be read or the new key is refused.
std::optional<QString> DemoPeers::keyToWrite(Peer &p, const QString &chatId)
{
    const auto state = sync(p, chatId);
    if (!state) return std::nullopt;
    const QJsonValue epoch = state->value(QLatin1String("epoch"));
    std::optional<QString> present;
    for (const QJsonValue &e : state->value(QLatin1String("keys")).toArray()) {
        const QJsonObject entry = e.toObject();
        // Keys of earlier epochs stay held for reading but are not used for new messages. If
        // several fit, the last one listed is taken.
        if (entry.value(QLatin1String("epoch")) == epoch && p.keys.contains(pairKey(chatId, text(entry, "kid"))))
            present = text(entry, "kid");
    }
    if (present) return present;

    const QString kid = hexOf(randomBytes(6));
    const QByteArray key = randomBytes(32);
    QJsonObject wraps;
    // The device makes a copy for itself too, wrapped to its own public key.
    wraps.insert(p.pair.id, makeKeyCopy(wrapKeyFor(p.pair.d, p.pair.pub), p.pair.pub, chatId, kid, key));
    for (const QJsonValue &d : state->value(QLatin1String("devices")).toArray()) {
        const QJsonObject dev = d.toObject();
        try {
            wraps.insert(text(dev, "id"), makeKeyCopy(wrapKeyFor(p.pair.d, text(dev, "pub")), p.pair.pub, chatId, kid, key));
        } catch (const CryptoError &) {
        }
    }
    // The backup is not treated as a device here, so its copy is added separately.
    if (!p.backupId.isEmpty())
        wraps.insert(p.backupId, makeKeyCopy(wrapKeyFor(p.pair.d, p.backupPub), p.pair.pub, chatId, kid, key));
    const KeysAnswer a = service_.keys().answer(
        "POST", keysPath(chatId), {},
        compact(QJsonObject{{QStringLiteral("kid"), kid}, {QStringLiteral("epoch"), epoch}, {QStringLiteral("wraps"), wraps}}),
        p.user);
    // The key is remembered only once the service has accepted it. Otherwise the peer would seal
    // texts with a key the others never received.
    if (a.status != 200) return std::nullopt;
    p.keys.insert(pairKey(chatId, kid), key);
    if (!p.backupId.isEmpty()) p.backedUp.insert(pairKey(chatId, kid));
    return kid;
}

void DemoPeers::share(Peer &p, const QString &chatId)
{
    const auto state = sync(p, chatId);
    if (!state) return;
    const QJsonArray devices = state->value(QLatin1String("devices")).toArray();
    for (const QJsonValue &e : state->value(QLatin1String("keys")).toArray()) {
        const QJsonObject entry = e.toObject();
        const QString kid = text(entry, "kid");
        // A key this peer does not hold cannot be passed on.
        const auto held = p.keys.constFind(pairKey(chatId, kid));
        if (held == p.keys.constEnd()) continue;
        const QJsonArray has = entry.value(QLatin1String("has")).toArray();
        QJsonObject wraps;
        for (const QJsonValue &d : devices) {
            const QJsonObject dev = d.toObject();
            const QString id = text(dev, "id");
            // `has` lists the devices that already have a copy of this key, so repeated calls add
            // only what is missing.
            if (id.isEmpty() || has.contains(QJsonValue(id))) continue;
            try {
                wraps.insert(id, makeKeyCopy(wrapKeyFor(p.pair.d, text(dev, "pub")), p.pair.pub, chatId, kid, *held));
            } catch (const CryptoError &) {
                // a device whose key is not a point gets nothing
            }
        }
        // The account's backup keeps a copy too, so a device that opens it reads the chat.
        const bool toBackup = !p.backupId.isEmpty() && !p.backedUp.contains(pairKey(chatId, kid));
        if (toBackup)
            wraps.insert(p.backupId, makeKeyCopy(wrapKeyFor(p.pair.d, p.backupPub), p.pair.pub, chatId, kid, *held));
        // With nothing missing there is no request, which keeps repeated healing cheap.
        if (wraps.isEmpty()) continue;
        // No epoch is sent, unlike for a new key: this adds copies to a kid that already exists.
        const KeysAnswer a = service_.keys().answer(
            "POST", keysPath(chatId), {},
            compact(QJsonObject{{QStringLiteral("kid"), kid}, {QStringLiteral("wraps"), wraps}}), p.user);
        // Marked only on success, so a failed backup copy is tried again at the next heal.
        if (toBackup && a.status == 200) p.backedUp.insert(pairKey(chatId, kid));
    }
}

void DemoPeers::heal()
{
    // Cleared before the work starts, so a heal event raised during this pass can queue another
    // one.
    healQueued_ = false;
    KeysState &keys = service_.keys();
    for (const QString &chatId : keys.chatIds()) {
        const QStringList members = keys.members(chatId);
        // Every peer in the chat shares what it holds, because one may have a key that another
        // lacks.
        for (Peer &p : peers_)
            if (members.contains(p.user)) share(p, chatId);
    }
}

// Returns the fields of a text message ready to post, or an empty object when there is no key to
// write with.
QJsonObject DemoPeers::sealed(Peer &p, const QString &chatId, const QString &body)
{
    const auto kid = keyToWrite(p, chatId);
    if (!kid) return {};
    // The text is sealed as a small JSON object, {"t": ...}, and not as bare text.
    const QString json = QString::fromUtf8(compact(QJsonObject{{QStringLiteral("t"), body}}));
    const SealedText s = sealBody(p.keys.value(pairKey(chatId, *kid)), chatId, *kid, p.user, json);
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("text")},
                       {QStringLiteral("kid"), *kid},
                       {QStringLiteral("iv"), s.iv},
                       {QStringLiteral("ct"), s.ct}};
}

// Puts a message into the history, dated agoMs before now. It goes through seed() and not through
// a posted request, which is what lets it carry a time of its own. An unknown sender or a missing
// key gives an empty id.
QString DemoPeers::seedText(const QString &chatId, const QString &from, const QString &body, qint64 agoMs)
{
    Peer *p = peerOf(from);
    if (!p) return {};
    QJsonObject fields = sealed(*p, chatId, body);
    if (fields.isEmpty()) return {};
    fields.insert(QStringLiteral("at"), QDateTime::currentMSecsSinceEpoch() - agoMs);
    return service_.messages().seed(chatId, from, fields);
}

void DemoPeers::watch(const QStringList &talkChats)
{
    talkChats_ = talkChats;
    // A new device is told to heal; the demo devices heal it as soon as the
    // current request is answered.
    auto keysTold = service_.keys().notify;
    // The handler that was set before is called first, so hooking in here does not cut it off. The
    // new one refers to this object, which must live as long as the service can notify.
    service_.keys().notify = [this, keysTold](const QString &user, const QString &event, const QJsonObject &data) {
        if (keysTold) keysTold(user, event, data);
        // One request may raise several heal events; the flag turns them into a single pass.
        if (event == QLatin1String("heal") && !healQueued_) {
            healQueued_ = true;
            QTimer::singleShot(0, this, [this] { heal(); });
        }
    };
    auto messagesTold = service_.messages().notify;
    service_.messages().notify = [this, messagesTold](const QString &user, const QString &event,
                                                      const QJsonObject &data) {
        if (messagesTold) messagesTold(user, event, data);
        if (event == QLatin1String("msg")) onMessage(data);
    };
}

// Decides who answers a new text. The service notifies per user, so one message in a group can
// arrive here several times; its id in answered_ lets it through once.
void DemoPeers::onMessage(const QJsonObject &msg)
{
    // Answers are posted through the same service and come back here while the flag is set.
    // Without it the peers would answer each other without end.
    if (posting_) return; // our own answer
    const QString id = text(msg, "id");
    const QString chatId = text(msg, "chat");
    if (text(msg, "kind") != QLatin1String("text") || !talkChats_.contains(chatId) || answered_.contains(id)) return;
    answered_.insert(id);
    // Each other member who is a demo peer and is not signed in gets to answer, so a group text
    // can have several replies.
    const QString from = text(msg, "from");
    // A person someone signed in as answers for themselves, at their own window.
    for (const QString &m : service_.keys().members(chatId))
        if (m != from && peerOf(m) && !signedIn(m)) answerLater(chatId, m);
}

void DemoPeers::answerLater(const QString &chatId, const QString &who)
{
    // Typing first, then the answer a moment later.
    QTimer::singleShot(replyDelayMs / 3, this, [this, chatId, who] {
        // Checked again after the wait, since someone may have signed in as this person meanwhile.
        // With a delay of 3000 ms, typing shows at 1000 and the answer comes at 3000.
        if (signedIn(who)) return;
        posting_ = true;
        service_.messages().answer("POST", QStringLiteral("/api/quel/chats/%1/typing").arg(chatId), {},
                                   compact(QJsonObject{{QStringLiteral("kind"), QStringLiteral("typing")}}), who);
        posting_ = false;
    });
    QTimer::singleShot(replyDelayMs, this, [this, chatId, who] {
        // Looked up by id when the timer fires; a pointer taken earlier could be stale by now.
        Peer *p = peerOf(who);
        if (!p || signedIn(who)) return;
        const QString reply = QString::fromUtf8(kReplies[replies_++ % int(std::size(kReplies))]);
        // Sealed at the moment of sending, so a change of epoch during the pause is taken into
        // account.
        const QJsonObject fields = sealed(*p, chatId, reply);
        if (fields.isEmpty()) return;
        posting_ = true;
        service_.messages().answer("POST", QStringLiteral("/api/quel/chats/%1/messages").arg(chatId), {},
                                   compact(fields), who);
        posting_ = false;
    });
}

} // namespace quel::service
