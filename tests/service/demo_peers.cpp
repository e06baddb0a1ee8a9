#include "service/demo_peers.h"

#include "core/crypto.h"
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

} // namespace

DemoPeers::DemoPeers(LocalService &service, QObject *parent) : QObject(parent), service_(service) {}

void DemoPeers::addPeer(const QString &userId)
{
    if (peerOf(userId)) return;
    Peer p{userId, KeyPair::generate(), {}};
    const KeysAnswer a = service_.keys().answer("POST", kDevicePath, {},
                                                compact(QJsonObject{{QStringLiteral("pub"), p.pair.pub}}), userId);
    if (a.status != 200) qFatal("demo device not registered");
    peers_.append(p);
}

QString DemoPeers::deviceOf(const QString &userId) const
{
    for (const Peer &p : peers_)
        if (p.user == userId) return p.pair.id;
    return {};
}

DemoPeers::Peer *DemoPeers::peerOf(const QString &userId)
{
    for (Peer &p : peers_)
        if (p.user == userId) return &p;
    return nullptr;
}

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
                const QByteArray key = unlockChatKey(wrapKeyFor(p.pair.d, text(copy, "pub")), text(copy, "iv"),
                                                     text(copy, "ct"), chatId, kid);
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

std::optional<QString> DemoPeers::keyToWrite(Peer &p, const QString &chatId)
{
    const auto state = sync(p, chatId);
    if (!state) return std::nullopt;
    const QJsonValue epoch = state->value(QLatin1String("epoch"));
    std::optional<QString> present;
    for (const QJsonValue &e : state->value(QLatin1String("keys")).toArray()) {
        const QJsonObject entry = e.toObject();
        if (entry.value(QLatin1String("epoch")) == epoch && p.keys.contains(pairKey(chatId, text(entry, "kid"))))
            present = text(entry, "kid");
    }
    if (present) return present;

    const QString kid = hexOf(randomBytes(6));
    const QByteArray key = randomBytes(32);
    QJsonObject wraps;
    wraps.insert(p.pair.id, makeKeyCopy(wrapKeyFor(p.pair.d, p.pair.pub), p.pair.pub, chatId, kid, key));
    for (const QJsonValue &d : state->value(QLatin1String("devices")).toArray()) {
        const QJsonObject dev = d.toObject();
        try {
            wraps.insert(text(dev, "id"), makeKeyCopy(wrapKeyFor(p.pair.d, text(dev, "pub")), p.pair.pub, chatId, kid, key));
        } catch (const CryptoError &) {
        }
    }
    const KeysAnswer a = service_.keys().answer(
        "POST", keysPath(chatId), {},
        compact(QJsonObject{{QStringLiteral("kid"), kid}, {QStringLiteral("epoch"), epoch}, {QStringLiteral("wraps"), wraps}}),
        p.user);
    if (a.status != 200) return std::nullopt;
    p.keys.insert(pairKey(chatId, kid), key);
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
        const auto held = p.keys.constFind(pairKey(chatId, kid));
        if (held == p.keys.constEnd()) continue;
        const QJsonArray has = entry.value(QLatin1String("has")).toArray();
        QJsonObject wraps;
        for (const QJsonValue &d : devices) {
            const QJsonObject dev = d.toObject();
            const QString id = text(dev, "id");
            if (id.isEmpty() || has.contains(QJsonValue(id))) continue;
            try {
                wraps.insert(id, makeKeyCopy(wrapKeyFor(p.pair.d, text(dev, "pub")), p.pair.pub, chatId, kid, *held));
            } catch (const CryptoError &) {
                // a device whose key is not a point gets nothing
            }
        }
        if (wraps.isEmpty()) continue;
        service_.keys().answer("POST", keysPath(chatId), {},
                               compact(QJsonObject{{QStringLiteral("kid"), kid}, {QStringLiteral("wraps"), wraps}}),
                               p.user);
    }
}

void DemoPeers::heal()
{
    healQueued_ = false;
    KeysState &keys = service_.keys();
    for (const QString &chatId : keys.chatIds()) {
        const QStringList members = keys.members(chatId);
        for (Peer &p : peers_)
            if (members.contains(p.user)) share(p, chatId);
    }
}

QJsonObject DemoPeers::sealed(Peer &p, const QString &chatId, const QString &body)
{
    const auto kid = keyToWrite(p, chatId);
    if (!kid) return {};
    const QString json = QString::fromUtf8(compact(QJsonObject{{QStringLiteral("t"), body}}));
    const SealedText s = sealBody(p.keys.value(pairKey(chatId, *kid)), chatId, *kid, p.user, json);
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("text")},
                       {QStringLiteral("kid"), *kid},
                       {QStringLiteral("iv"), s.iv},
                       {QStringLiteral("ct"), s.ct}};
}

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
    service_.keys().notify = [this, keysTold](const QString &user, const QString &event, const QJsonObject &data) {
        if (keysTold) keysTold(user, event, data);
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

void DemoPeers::onMessage(const QJsonObject &msg)
{
    if (posting_) return; // our own answer
    const QString id = text(msg, "id");
    const QString chatId = text(msg, "chat");
    if (text(msg, "kind") != QLatin1String("text") || !talkChats_.contains(chatId) || answered_.contains(id)) return;
    answered_.insert(id);
    const QString from = text(msg, "from");
    for (const QString &m : service_.keys().members(chatId))
        if (m != from && peerOf(m)) answerLater(chatId, m);
}

void DemoPeers::answerLater(const QString &chatId, const QString &who)
{
    // Typing first, then the answer a moment later.
    QTimer::singleShot(replyDelayMs / 3, this, [this, chatId, who] {
        posting_ = true;
        service_.messages().answer("POST", QStringLiteral("/api/quel/chats/%1/typing").arg(chatId), {},
                                   compact(QJsonObject{{QStringLiteral("kind"), QStringLiteral("typing")}}), who);
        posting_ = false;
    });
    QTimer::singleShot(replyDelayMs, this, [this, chatId, who] {
        Peer *p = peerOf(who);
        if (!p) return;
        const QString reply = QString::fromUtf8(kReplies[replies_++ % int(std::size(kReplies))]);
        const QJsonObject fields = sealed(*p, chatId, reply);
        if (fields.isEmpty()) return;
        posting_ = true;
        service_.messages().answer("POST", QStringLiteral("/api/quel/chats/%1/messages").arg(chatId), {},
                                   compact(fields), who);
        posting_ = false;
    });
}

} // namespace quel::service
