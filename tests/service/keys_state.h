#pragma once
// The local service's chats with their members, the devices of each user, the
// chat-key copies kept per chat, key id and device, and each account's key backup.
//
// Membership changes raise the chat's epoch: a new key posted under an older epoch
// is refused with "The people in this chat changed. Please try again." (409), so the
// client syncs afresh and seals for the new set of devices.
//
// The service never sees a chat key: it keeps the sealed copies as given and only
// answers who holds one.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>
#include <optional>

namespace quel::service {

// What an account's backup looks like on the service. The proof of the PIN is kept
// only as its SHA-256.
struct BackupSeed {
    bool on = true;
    QString id;             // the backup pair's id
    QString pub;            // the backup pair's public key
    QString salt;           // base64
    QJsonValue iters = 1000;
    QString auth;           // the proof a right PIN gives (base64)
    QString iv, ct;         // the sealed backup private key
};

struct KeysAnswer {
    int status = 200;
    QJsonValue body;
};

class KeysState {
public:
    // Whether a path belongs here.
    static bool owns(const QString &path);
    // One request of a signed-in user. `path` keeps its percent-encoding.
    KeysAnswer answer(const QByteArray &method, const QString &path, const QUrlQuery &query,
                      const QByteArray &body, const QString &userId);
    // Live events to send: (user, event name, data).
    std::function<void(const QString &, const QString &, const QJsonObject &)> notify;

    // ---- seeding
    QString addChat(const QStringList &memberIds); // -> chat id
    bool setMembers(const QString &chatId, const QStringList &memberIds);
    void setActive(const QString &chatId, bool active);
    // Registers a device key for a user, as the device path does; "" when the key is
    // not a P-256 point or belongs to another user.
    QString addDevice(const QString &userId, const QString &pub);
    void setBackup(const QString &userId, const BackupSeed &seed);
    // The next `times` new keys of the chat are refused as if its people had changed.
    void refuseNewKeys(const QString &chatId, int times);

    // ---- what the service holds
    QStringList chatIds() const;                                    // in the order they were made
    QStringList members(const QString &chatId) const;
    int epoch(const QString &chatId) const;                         // -1 for no such chat
    QStringList kids(const QString &chatId) const;                  // in the order they came
    QStringList holders(const QString &chatId, const QString &kid) const; // device ids with a copy
    QJsonObject copyFor(const QString &chatId, const QString &kid, const QString &targetId) const;
    QStringList devicesOf(const QString &userId) const;
    // The public key a device registered with; "" for none.
    QString pubOf(const QString &deviceId) const;
    int backupOpenAttempts(const QString &userId) const;
    int newKeyPosts(const QString &chatId) const;   // posts of a new key, refused ones too
    int sharePosts(const QString &chatId) const;    // posts of copies of a held key

    // The device id of a public key: first 16 hex digits of SHA-256 of the 65-byte
    // point; nothing when the text is not an uncompressed P-256 point.
    static std::optional<QString> deviceIdOf(const QString &pub);

private:
    struct Key {
        QString kid;
        qint64 epoch = 0;
        QHash<QString, QJsonObject> copies; // target (device or backup id) -> copy
        QSet<QString> delivered;            // devices that were handed their copy
    };
    struct Chat {
        QString id;
        QStringList members;
        qint64 epoch = 1;
        bool active = true;
        QList<Key> keys;
        int refuse = 0;
        int newKeyPosts = 0;
        int sharePosts = 0;
    };
    struct Device {
        QString id;
        QString pub;
        QString userId;
    };
    struct Backup {
        BackupSeed seed;
        QByteArray authHash;
        int attempts = 0;
    };

    Chat *chat(const QString &id);
    const Chat *chat(const QString &id) const;
    QList<const Device *> devicesOfChat(const Chat &c) const;
    QJsonArray mineFor(const Key &k, const QString &deviceId, const QString &userId) const;
    bool ownsDevice(const QString &userId, const QString &deviceId) const;
    const Backup *openBackupOf(const QString &userId) const;
    void tell(const QStringList &userIds, const QString &event, const QJsonObject &data);

    KeysAnswer keyState(const QString &chatId, const QUrlQuery &query, const QString &userId);
    KeysAnswer postKeys(const QString &chatId, const QJsonObject &body, const QString &userId);
    KeysAnswer pending(const QUrlQuery &query, const QString &userId);
    KeysAnswer registerDevice(const QJsonObject &body, const QString &userId);
    KeysAnswer backupRecord(const QString &userId) const;
    KeysAnswer openBackup(const QJsonObject &body, const QString &userId);

    QList<Chat> chats_;
    QList<Device> devices_; // in order of registration
    QHash<QString, Backup> backups_;
    int nextChat_ = 101;
};

} // namespace quel::service
