// Opening a message's sealed body with the chat key.
#include "core/store.h"

#include "core/crypto.h"
#include "core/key_ring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace quel {

namespace {

// Any JSON value: an object as it is, any other value as an empty map; nothing
// when the text is not JSON. (QJsonDocument holds only objects and lists, so the
// text is parsed as the one element of a list.)
std::optional<QJsonObject> bodyOf(const QString &text) {
    QJsonParseError err;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + QByteArray("]"), &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
    const QJsonValue v = doc.array().at(0);
    return v.isObject() ? v.toObject() : QJsonObject();
}

} // namespace

QCoro::Task<bool> QuelStore::openMsg(Msg &msg, bool fetch) {
    if (!msg.kid || msg.deleted) co_return false;
    if (msg.body) co_return true;
    if (!msg.iv || !msg.ct) co_return false;
    QPointer<QuelStore> self(this);
    KeyRing *keys = ring;
    std::optional<QByteArray> key = keys->keyOf(msg.chat, *msg.kid);
    if (!key && fetch) {
        try {
            co_await keys->syncChat(msg.chat);
        } catch (...) {
            // Without the key the message stays unreadable until a later try.
        }
        if (!self) co_return false;
        key = keys->keyOf(msg.chat, *msg.kid);
    }
    if (!key) co_return false;
    std::optional<QJsonObject> body;
    try {
        body = bodyOf(openBody(*key, msg.chat, *msg.kid, msg.from, *msg.iv, *msg.ct));
    } catch (...) {
        co_return false;
    }
    if (!body) co_return false;
    msg.takeBody(std::move(body));
    co_return true;
}

} // namespace quel
