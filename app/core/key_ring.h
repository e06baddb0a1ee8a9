#pragma once
// The key ring: all key material of the signed-in user, in memory. It opens the
// chat-key copies meant for this device (or for the account's backup pair), makes
// a new chat key when none of the chat's current epoch is held, and seals copies
// of held keys for every device that still lacks one.
//
// Key material never leaves this object except through keyOf() and the "dev:",
// "bak:" and "ck:" entries of the secure store; nothing here logs.
#include "core/clock.h"
#include "core/keys.h"
#include "core/shared_task.h"
#include "facilities/secure_store.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QSet>
#include <QString>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class Api;

// A failure of the ring itself (no device key, a malformed answer, a key that
// could not be kept). Service failures stay ApiError.
struct KeyRingError : std::exception {
    QString message;
    explicit KeyRingError(QString m);
    const char *what() const noexcept override { return what_.constData(); }

private:
    QByteArray what_;
};

class KeyRing : public QObject {
public:
    // `clock` gives the times of the sync and share rules; the system clock when null.
    KeyRing(Api *api, SecureStore *secure, Clock *clock = nullptr, QObject *parent = nullptr);

    Api *api;
    SecureStore *secure;
    Clock *clock;
    QString user;                          // the bound user id; "" until start
    std::optional<KeyPair> device;         // this device's pair
    std::optional<KeyPair> backup;         // the account's backup pair, once opened
    std::optional<QJsonObject> backupInfo; // the last backup record read
    QHash<QString, QByteArray> chatKeys;   // "chat|kid" -> 32-byte chat key
    QSet<QString> failedCopies;            // "ct" of copies that did not open
    QHash<QString, QByteArray> wrapKeys;   // "pairId|pub" -> wrap key
    QHash<QString, qint64> shareState;     // "chat|kid|device" -> 0 confirmed, else ms of the last try
    QHash<QString, qint64> syncTimes;      // chat -> ms at which its last sync started
    QSet<QString> kept;                    // "ck:" entries written in this run
    bool healing = false;

    // Binds the ring to a user: device pair made once and kept, registered with
    // the service, then the backup state loaded.
    QCoro::Task<void> start(QString userId);
    // The chat's key state; opens copies for this device and shares held keys of
    // the current epoch. Callers within 4 s of a started sync share its result.
    QCoro::Task<QJsonObject> syncChat(QString chatId, bool force = false);
    // The kid to seal with; makes and distributes a new key when none is held.
    QCoro::Task<QString> keyToWrite(QString chatId, bool again = false);
    std::optional<QByteArray> keyOf(const QString &chatId, const QString &kid) const;
    bool has(const QString &chatId, const QString &kid) const;
    // Opens the first usable copy; true when the key is held afterwards. Never raises.
    bool openCopies(const QString &chatId, const QString &kid, const QJsonValue &copies);
    // One pass over the service's pending items. Never raises.
    QCoro::Task<void> heal();
    // Removes the entries kept for pushes. Never raises.
    QCoro::Task<void> forgetKept();

    // A backup waits for its PIN.
    bool needsPin() const;
    // Opens the account's backup with the PIN. Fails with ApiError for what the
    // user should read, with another exception for a malformed record or answer.
    QCoro::Task<void> openBackup(QString pin);

    bool hasDevice() const { return device.has_value(); }

    static constexpr qint64 kSyncFreshMs = 4000;
    static constexpr qint64 kShareRetryMs = 60000;
    static constexpr int kShareBatch = 25;

private:
    struct SyncEntry {
        std::optional<SharedTask<QJsonObject>> task;
        quint64 serial = 0;
    };

    QCoro::Task<QJsonObject> runSync(QString chatId, quint64 serial);
    QCoro::Task<QJsonObject> syncNow(QString chatId);
    QCoro::Task<void> share(QString chatId, QString kid, QJsonArray devices);
    QByteArray wrapKey(const KeyPair &pair, const QString &otherPub);
    std::optional<QString> presentKey(const QString &chatId, const QJsonObject &state) const;
    void keepForPush(const QString &chatId, const QString &kid, const QByteArray &key);
    QCoro::Task<void> loadBackup();
    void dropSync(const QString &chatId, quint64 serial);
    // Still bound to the same user and device as when a step began.
    bool same(const QString &u, const QString &deviceId) const;

    QHash<QString, SyncEntry> syncs; // chat -> the running or last sync
    quint64 syncSerial = 0;
};

} // namespace quel
