/*
 * Builds P-256 key pairs from a scalar, turns them into stored text and back, and opens the
 * account's backup pair from a PIN. Every pair is made by fromPrivate, so id and pub are derived
 * from the scalar and never taken from input. For a backup, the count goes through
 * backupIterations, stretchPin runs PBKDF2 on a worker, BackupKeys splits the result into lock and
 * proof, and openBackupKey uses the lock.
 */
#include "core/keys.h"

#include "core/labels.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace quel {

KeyPair KeyPair::fromPrivate(const BigInt &d) {
    const QByteArray point = publicPointOf(d);
    KeyPair pair;
    pair.id = hexOf(sha256(point)).left(16);
    pair.pub = b64(point);
    pair.d = d;
    return pair;
}

// Draws again when the 32 random bytes are zero or not below the order. Reducing them modulo the
// order instead would favour small scalars.
KeyPair KeyPair::generate() {
    const BigInt &n = p256Order();
    for (;;) {
        const BigInt d = toBig(randomBytes(32));
        if (!d.isZero() && d < n) return fromPrivate(d);
    }
}

QString KeyPair::toStore() const {
    const QJsonObject o{{QStringLiteral("d"), hexOf(fromBig(d))}, {QStringLiteral("pub"), pub}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<KeyPair> KeyPair::fromStore(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return std::nullopt;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue dv = o.value(QStringLiteral("d"));
    if (!dv.isString()) return std::nullopt;
    const std::optional<BigInt> d = BigInt::fromHex(dv.toString());
    if (!d || d->isZero() || *d >= p256Order()) return std::nullopt;
    try {
        KeyPair pair = fromPrivate(*d);
        const QJsonValue pub = o.value(QStringLiteral("pub"));
        // The public point is recomputed from "d" and compared, so an entry whose halves do not
        // match is dropped instead of used. The id is not stored because it follows from the
        // point.
        if (!pub.isString() || pub.toString() != pair.pub) return std::nullopt;
        return pair;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

KeyPair keyPairFromPkcs8(const QByteArray &pkcs8) {
    static const QByteArray mark = QByteArray::fromHex("0201010420");
    for (qsizetype i = pkcs8.indexOf(mark); i >= 0; i = pkcs8.indexOf(mark, i + 1)) {
        // The scalar starts 5 bytes after the mark and takes 32, hence 37: a mark at offset 30
        // needs at least 67 bytes. A mark too near the end is passed over and the search goes on.
        if (i + 37 <= pkcs8.size()) return KeyPair::fromPrivate(toBig(pkcs8.mid(i + 5, 32)));
    }
    throw CryptoError(QStringLiteral("not a P-256 private key"));
}

// One stretched PIN gives two separate keys because the info labels differ. Using the same label
// for both would send the lock key to the service as the proof.
BackupKeys::BackupKeys(const QByteArray &stretched)
    : lock(hkdf(stretched, zero32(), QByteArray(labels::backupLockInfo))),
      auth(b64(hkdf(stretched, zero32(), QByteArray(labels::backupAuthInfo)))) {}

KeyPair openBackupKey(const QByteArray &lock, const QString &user, const QString &backupId,
                      const QString &iv, const QString &ct) {
    const QByteArray ivBytes = unb64(iv);
    const QByteArray sealed = unb64(ct);
    // User and backup id are bound in as associated data, so a sealed key moved to another account
    // or backup record does not open.
    QByteArray pkcs8 = gcmOpen(lock, ivBytes, backupPassword(user, backupId), sealed);
    KeyPair pair = keyPairFromPkcs8(pkcs8);
    pkcs8.fill('\0');
    return pair;
}

std::optional<qint64> backupIterations(const QJsonValue &iters) {
    qint64 n = 0;
    if (iters.isDouble()) {
        const double v = iters.toDouble();
        // Compared with the maximum plus one because the fraction is cut afterwards: 10000000.7
        // passes and becomes 10000000, while 10000001 is refused.
        if (!std::isfinite(v) || v < 0 || v >= double(kMaxBackupIterations) + 1) return std::nullopt;
        n = qint64(std::trunc(v));
    } else if (iters.isString()) {
        const QString s = iters.toString();
        // Digits only, and few enough of them that the value cannot overflow.
        if (s.isEmpty() || s.size() > 12) return std::nullopt;
        for (QChar c : s)
            if (c < u'0' || c > u'9') return std::nullopt;
        n = s.toLongLong();
    } else {
        return std::nullopt;
    }
    // PBKDF2 runs its first round whatever the count: 0 (or a fraction) is one round.
    if (n == 0) n = 1;
    if (n < kMinBackupIterations || n > kMaxBackupIterations) return std::nullopt;
    return n;
}

QCoro::Task<QByteArray> stretchPin(QString user, QString pin, QByteArray salt, qint64 iterations) {
    if (iterations == 0) iterations = 1;
    if (iterations < kMinBackupIterations || iterations > kMaxBackupIterations)
        throw CryptoError(QString::fromLatin1(kBackupMalformed));
    // The worker gets its own copies and hands back only the result: nothing is shared.
    QVariantList args;
    args << backupPassword(user, pin) << salt << iterations;
    QFuture<QByteArray> job = QtConcurrent::run([args]() -> QByteArray {
        try {
            return pbkdf2Job(args);
        } catch (...) {
            // A failure on the worker becomes an empty result, which the size check after the
            // await turns into a CryptoError for the caller.
            return {};
        }
    });
    QByteArray stretched = co_await job;
    if (stretched.size() != 32) throw CryptoError(QStringLiteral("PIN stretching failed"));
    co_return stretched;
}

} // namespace quel
