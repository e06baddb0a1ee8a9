/*
 * Seals and opens the parts of an order: its key, its texts and its voice clips. orderWrapKeyFor
 * derives a shared key by ECDH and HKDF, orderWrap seals the order key under it, and the text and
 * voice functions use the key they are given. Each seal takes a new random nonce, since GCM breaks
 * when one repeats under a key, and binds a note of the ids as associated data.
 */
#include "core/order_seal.h"

#include "core/labels.h"

namespace quel {

namespace {

constexpr qsizetype kIv = 12;

// The sequence of `ids` is part of the result: order o1 with key id k2 gives the label followed by
// |o1|k2. Sealing and opening must build the same bytes, or the GCM tag does not match.
QByteArray joined(const char *label, std::initializer_list<QString> ids) {
    QByteArray out(label);
    for (const QString &id : ids) {
        out += '|';
        out += utf8Bytes(id);
    }
    return out;
}

} // namespace

QByteArray orderKeyNote(const QString &order, const QString &kid) {
    return joined(labels::orderKeyWrap, {order, kid});
}

QByteArray orderTextNote(const QString &order, const QString &kid, const QString &role) {
    return joined(labels::orderText, {order, kid, role});
}

QByteArray orderVoiceNote(const QString &order, const QString &kid, const QString &role) {
    return joined(labels::orderVoice, {order, kid, role});
}

// Both ends reach the same key, each from its own private number and the other's public key.
QByteArray orderWrapKeyFor(const BigInt &d, const QString &peerPublicKey) {
    return hkdf(ecdhBits(d, peerPublicKey), zero32(), QByteArray(labels::orderWrapInfo));
}

QJsonObject orderWrap(const QByteArray &wrapKey, const QString &ownPublicKey, const QString &order,
                      const QString &kid, const QByteArray &orderKey) {
    const QByteArray iv = randomBytes(kIv);
    // The public key travels unsealed, because the opener needs it to derive the wrap key.
    return QJsonObject{{QStringLiteral("pub"), ownPublicKey},
                       {QStringLiteral("iv"), b64(iv)},
                       {QStringLiteral("ct"), b64(gcmSeal(wrapKey, iv, orderKeyNote(order, kid), orderKey))}};
}

QByteArray openOrderWrap(const QByteArray &wrapKey, const QString &iv, const QString &ct, const QString &order,
                         const QString &kid) {
    return gcmOpen(wrapKey, unb64(iv), orderKeyNote(order, kid), unb64(ct));
}

QJsonObject sealOrderText(const QByteArray &key, const QString &order, const QString &kid, const QString &role,
                          const QString &text) {
    const QByteArray iv = randomBytes(kIv);
    return QJsonObject{{QStringLiteral("k"), kid},
                       {QStringLiteral("iv"), b64(iv)},
                       {QStringLiteral("ct"), b64(gcmSeal(key, iv, orderTextNote(order, kid, role), utf8Bytes(text)))}};
}

QString openOrderText(const QByteArray &key, const QString &order, const QString &kid, const QString &role,
                      const QString &iv, const QString &ct) {
    return strictUtf8(gcmOpen(key, unb64(iv), orderTextNote(order, kid, role), unb64(ct)));
}

QJsonObject sealOrderVoice(const QByteArray &key, const QString &order, const QString &kid, const QString &role,
                           const QByteArray &clip) {
    const QByteArray iv = randomBytes(kIv);
    return QJsonObject{{QStringLiteral("k"), kid},
                       {QStringLiteral("iv"), b64(iv)},
                       {QStringLiteral("data"), b64(gcmSeal(key, iv, orderVoiceNote(order, kid, role), clip))}};
}

// Takes `sealed` as raw bytes, while sealOrderVoice writes "data" as base64, so the caller decodes
// it first; `iv` is still base64.
QByteArray openOrderVoice(const QByteArray &key, const QString &order, const QString &kid, const QString &role,
                          const QString &iv, const QByteArray &sealed) {
    return gcmOpen(key, unb64(iv), orderVoiceNote(order, kid, role), sealed);
}

} // namespace quel
