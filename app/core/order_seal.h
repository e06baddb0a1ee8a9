#pragma once
// Sealing of order chats: the keys of one order's chat travel as wraps made with
// P-256 Diffie-Hellman between two devices, and texts and voice clips are sealed
// with AES-256-GCM bound to the order, the key id and the sender's role. These are
// the byte-level steps only; which key to use and whom to give it to is the order
// chat's business. Failures throw CryptoError (see crypto.h).
#include "core/crypto.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace quel {

// Associated data: label|order|kid and label|order|kid|role.
QByteArray orderKeyNote(const QString &order, const QString &kid);
QByteArray orderTextNote(const QString &order, const QString &kid, const QString &role);
QByteArray orderVoiceNote(const QString &order, const QString &kid, const QString &role);

// HKDF(ECDH(d, peer), 32 zero bytes, order wrap info): 32 bytes, the same at both ends.
QByteArray orderWrapKeyFor(const BigInt &d, const QString &peerPublicKey);

// A wrap of a 32-byte order key for one device: {"pub": the wrapping device's
// public key, "iv", "ct"} with a fresh iv.
QJsonObject orderWrap(const QByteArray &wrapKey, const QString &ownPublicKey, const QString &order,
                      const QString &kid, const QByteArray &orderKey);
// The key inside a wrap's "iv"/"ct"; its length is the caller's to check.
QByteArray openOrderWrap(const QByteArray &wrapKey, const QString &iv, const QString &ct, const QString &order,
                         const QString &kid);

// A sealed text: {"k": kid, "iv", "ct"}.
QJsonObject sealOrderText(const QByteArray &key, const QString &order, const QString &kid, const QString &role,
                          const QString &text);
// The text, decoded as strict UTF-8.
QString openOrderText(const QByteArray &key, const QString &order, const QString &kid, const QString &role,
                      const QString &iv, const QString &ct);
// A sealed clip: {"k": kid, "iv", "data"}.
QJsonObject sealOrderVoice(const QByteArray &key, const QString &order, const QString &kid, const QString &role,
                           const QByteArray &clip);
// The clip from the raw sealed bytes the service hands back (cipher ‖ tag).
QByteArray openOrderVoice(const QByteArray &key, const QString &order, const QString &kid, const QString &role,
                          const QString &iv, const QByteArray &sealed);

} // namespace quel
