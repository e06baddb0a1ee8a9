#pragma once
// Byte-level building blocks of end-to-end sealing, and the sealed items built on them:
// message bodies, files and chat-key copies. Key pairs and the backup live in keys.h.
//
// Failures: every operation that can fail throws `CryptoError` carrying a short text:
// "not a public key", "not a point of the curve", "not a private key of P-256",
// "not a P-256 private key", "the tag does not verify", "sealed data too short",
// "sealed file too short", "empty iv", "not an AES key", "not base64",
// "not hexadecimal", "not UTF-8", "pbkdf2Job: wrong arguments". These are not texts
// for users: callers that open items from peers or the service catch CryptoError and
// treat the item as one that cannot be opened; nothing here returns a half result.
// Functions that cannot fail (hashes, encodings of our own bytes) never throw.
//
// All functions are reentrant and keep nothing of their inputs. Byte arrays are
// QByteArray; the text form of bytes is standard base64 with "=" fill.
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <compare>
#include <exception>
#include <optional>

namespace quel {

struct CryptoError : std::exception {
    QString message;
    explicit CryptoError(QString m);
    const char *what() const noexcept override { return what_.constData(); }

private:
    QByteArray what_;
};

// A non-negative integer of any size (private scalars, coordinates), kept as its
// big-endian magnitude without leading zero bytes. Zero is the empty magnitude.
class BigInt {
public:
    BigInt() = default;
    explicit BigInt(quint64 v);
    // Unsigned big-endian bytes; leading zeros are dropped.
    static BigInt fromBytes(const QByteArray &bigEndian);
    // Hexadecimal digits only (either case, any length >= 1); nothing otherwise.
    static std::optional<BigInt> fromHex(QStringView hex);
    const QByteArray &magnitude() const { return mag_; }
    bool isZero() const { return mag_.isEmpty(); }
    friend bool operator==(const BigInt &a, const BigInt &b) { return a.mag_ == b.mag_; }
    friend std::strong_ordering operator<=>(const BigInt &a, const BigInt &b);

private:
    QByteArray mag_;
};

// Bytes read as one unsigned big-endian number (no bytes give 0).
BigInt toBig(const QByteArray &bytes);
// The low 256 bits of the number, big-endian, exactly 32 bytes.
QByteArray fromBig(const BigInt &v);

// 32 zero bytes: the HKDF salt of every derivation in the system.
const QByteArray &zero32();

// The P-256 group order n and field prime p.
const BigInt &p256Order();
const BigInt &p256Prime();

// --- primitives ---

// AES-GCM with a 128-bit tag; AES-128/192/256 by key length. Result: cipher ‖ tag.
QByteArray gcmSeal(const QByteArray &key, const QByteArray &iv, const QByteArray &aad,
                   const QByteArray &plain);
// Throws when the tag does not verify or `sealed` is shorter than the tag.
QByteArray gcmOpen(const QByteArray &key, const QByteArray &iv, const QByteArray &aad,
                   const QByteArray &sealed);
QByteArray sha256(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
// HKDF-SHA-256, 32 bytes out.
QByteArray hkdf(const QByteArray &ikm, const QByteArray &salt, const QByteArray &info);
// PBKDF2-HMAC-SHA-256, one 32-byte block; 0 iterations count as 1.
QByteArray pbkdf2Sha256(const QByteArray &password, const QByteArray &salt, qint64 iterations);
// [password (QByteArray), salt (QByteArray), iterations (integer)] -> pbkdf2Sha256.
// Throws when a value has the wrong type.
QByteArray pbkdf2Job(const QVariantList &args);
// X coordinate of d·P for the peer's public key (base64 of the 65-byte point). Checks,
// in order: "not a public key" (not 65 bytes starting 0x04, or a coordinate >= p),
// "not a point of the curve". `d` must be a valid scalar (0 < d < n).
QByteArray ecdhBits(const BigInt &d, const QString &publicKey);
// d·G as the 65-byte uncompressed point 0x04 ‖ X ‖ Y. Throws "not a private key of
// P-256" unless 0 < d < n.
QByteArray publicPointOf(const BigInt &d);

// Cryptographically secure random bytes.
QByteArray randomBytes(qsizetype n);
// Strict standard base64: anything malformed throws.
QByteArray unb64(const QString &text);
QString b64(const QByteArray &bytes);
QString hexOf(const QByteArray &bytes);
// Pairs of hex digits; a last odd character is ignored; a bad pair throws.
QByteArray unhex(const QString &text);
// UTF-8 of the text; a lone surrogate becomes U+FFFD.
QByteArray utf8Bytes(const QString &text);
// Strict UTF-8 decoding (a byte-order mark is kept); malformed bytes throw.
QString strictUtf8(const QByteArray &bytes);

// --- sealed items ---

// Associated data of the items: label|ids...
QByteArray bodyNote(const QString &chat, const QString &kid, const QString &sender);
QByteArray fileNote(const QString &chat, const QString &kid, const QString &sender);
QByteArray keyNote(const QString &chat, const QString &kid);
// label|user|value, for the PIN (as PBKDF2 password) and for the backup id (as associated data).
QByteArray backupPassword(const QString &user, const QString &value);

// A sealed body or chat-key copy: base64 iv and base64 cipher text with tag.
struct SealedText {
    QString iv;
    QString ct;
};

SealedText sealBody(const QByteArray &chatKey, const QString &chat, const QString &kid,
                    const QString &sender, const QString &json);
QString openBody(const QByteArray &chatKey, const QString &chat, const QString &kid,
                 const QString &sender, const QString &iv, const QString &ct);
// iv ‖ cipher ‖ tag: 28 bytes longer than `bytes`.
QByteArray sealFile(const QByteArray &chatKey, const QString &chat, const QString &kid,
                    const QString &sender, const QByteArray &bytes);
QByteArray openFile(const QByteArray &chatKey, const QString &chat, const QString &kid,
                    const QString &sender, const QByteArray &sealed);

// HKDF(ECDH(d, other), zero salt, key-wrap info): both ends of a copy reach the same key.
QByteArray wrapKeyFor(const BigInt &d, const QString &otherPublicKey);
// Seals a 32-byte chat key under a wrap key: the "iv" and "ct" of a copy.
SealedText lockChatKey(const QByteArray &wrapKey, const QString &chat, const QString &kid,
                       const QByteArray &chatKey);
// A whole copy for one receiving device: {"pub": sender's public key, "iv", "ct"}.
QJsonObject makeKeyCopy(const QByteArray &wrapKey, const QString &senderPublicKey,
                        const QString &chat, const QString &kid, const QByteArray &chatKey);
// Opens the "iv"/"ct" of a copy; the length of the result is not checked here.
QByteArray unlockChatKey(const QByteArray &wrapKey, const QString &iv, const QString &ct,
                         const QString &chat, const QString &kid);

// Forms with a caller-given iv. Only for known-answer checks against fixed vectors:
// real sealing always draws a fresh iv.
namespace fixed {
SealedText sealBody(const QByteArray &chatKey, const QByteArray &iv, const QString &chat,
                    const QString &kid, const QString &sender, const QString &json);
QByteArray sealFile(const QByteArray &chatKey, const QByteArray &iv, const QString &chat,
                    const QString &kid, const QString &sender, const QByteArray &bytes);
SealedText lockChatKey(const QByteArray &wrapKey, const QByteArray &iv, const QString &chat,
                       const QString &kid, const QByteArray &chatKey);
} // namespace fixed

} // namespace quel
