#pragma once
// P-256 key pairs and the keys derived from a backup PIN. Failures throw CryptoError
// (see crypto.h), except `KeyPair::fromStore`, which gives nothing instead.
#include "core/crypto.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

// Text of a backup whose record or answer cannot be used; the store shows it as is.
inline constexpr char kBackupMalformed[] = "The backup could not be opened. Please try again.";
// Bounds of the PIN-stretching count that the service may ask for.
inline constexpr qint64 kMinBackupIterations = 1;
inline constexpr qint64 kMaxBackupIterations = 10'000'000;

struct KeyPair {
    // First 16 hex digits of SHA-256 of the 65-byte public point.
    QString id;
    // Base64 of 0x04 ‖ X ‖ Y (88 characters).
    QString pub;
    // The private scalar, 0 < d < n.
    BigInt d;

    // Throws "not a private key of P-256" unless 0 < d < n.
    static KeyPair fromPrivate(const BigInt &d);
    // A fresh pair from the secure random source.
    static KeyPair generate();
    // The stored form: {"d": 64 hex digits, "pub": pub} as JSON text.
    QString toStore() const;
    // Nothing when the text is missing, malformed, out of range or its "pub" does not
    // belong to its "d". Never throws.
    static std::optional<KeyPair> fromStore(const std::optional<QString> &text);
};

// Reads the scalar after the first 02 01 01 04 20 that has 32 bytes behind it.
// Throws "not a P-256 private key" when there is none, or fromPrivate's failure.
KeyPair keyPairFromPkcs8(const QByteArray &pkcs8);

// The lock key and the proof derived from a stretched PIN.
struct BackupKeys {
    QByteArray lock; // 32 bytes, seals the backup private key
    QString auth;    // base64, sent to the service as proof of the PIN

    explicit BackupKeys(const QByteArray &stretched);
};

// Opens the sealed backup private key ("iv", "ct" of the service's answer).
KeyPair openBackupKey(const QByteArray &lock, const QString &user, const QString &backupId,
                      const QString &iv, const QString &ct);

// The service's "iters" as a whole number within the allowed bounds, or nothing.
// Accepts a JSON number (a fraction is cut) or a text of digits.
std::optional<qint64> backupIterations(const QJsonValue &iters);

// PBKDF2 of backupPassword(user, pin) on a background worker, with copied inputs.
// A count outside 1 … 10,000,000 throws CryptoError(kBackupMalformed) before any work.
QCoro::Task<QByteArray> stretchPin(QString user, QString pin, QByteArray salt, qint64 iterations);

} // namespace quel
