#pragma once
// The demo people's own devices, for the local service's demo world only. Each demo
// account has one device that holds the keys of its chats, made and shared with the
// client's own sealing code through the same key paths a client uses. When a new
// device of a demo account registers, the others' devices give it copies of the
// keys, so the demo texts open on it; in one-to-one chats the other person answers a
// new text after a short pause, unless someone signed in to that person's account:
// then the person at that window answers for themselves.
#include "core/keys.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace quel::service {

class LocalService;

class DemoPeers : public QObject {
public:
    explicit DemoPeers(LocalService &service, QObject *parent = nullptr);

    // Gives the user a device of their own, registered as a client registers one.
    void addPeer(const QString &userId);
    // A text sealed by the sender's device with the chat's current key (made and
    // shared to the chat's devices when there is none), stored as sent `ago` ms back.
    QString seedText(const QString &chatId, const QString &from, const QString &text, qint64 agoMs);
    // Starts following the service: new devices are healed, and a text in one of
    // `talkChats` (one-to-one chats) is answered by the other person's device.
    void watch(const QStringList &talkChats);
    // One pass: every demo device shares the keys it holds with devices that lack them.
    void heal();
    // Gives the user's account a key backup under a fresh six-digit PIN, as their own
    // phone would make one, with copies of the chats' keys for it; gives the PIN.
    QString addBackup(const QString &userId);
    // Whether someone signed in to the account (the demo device uses no session).
    bool signedIn(const QString &userId) const;

    QString deviceOf(const QString &userId) const;
    int replyDelayMs = 2500;

private:
    struct Peer {
        QString user;
        KeyPair pair;
        QHash<QString, QByteArray> keys; // "chat|kid" -> chat key
        QString backupId, backupPub;     // the account's backup, when it has one
        QSet<QString> backedUp;          // "chat|kid" of keys copied for the backup
    };

    Peer *peerOf(const QString &userId);
    // The chat's key state as the peer's device sees it; copies meant for it are opened.
    std::optional<QJsonObject> sync(Peer &p, const QString &chatId);
    // The kid the peer writes with, made and distributed when none of the epoch is held.
    std::optional<QString> keyToWrite(Peer &p, const QString &chatId);
    // Copies of the peer's keys for the chat's devices that lack one.
    void share(Peer &p, const QString &chatId);
    QJsonObject sealed(Peer &p, const QString &chatId, const QString &text);
    void onMessage(const QJsonObject &msg);
    void answerLater(const QString &chatId, const QString &from);

    LocalService &service_;
    QList<Peer> peers_;
    QStringList talkChats_;
    QSet<QString> answered_;           // message ids already answered
    bool posting_ = false;
    bool healQueued_ = false;
    int replies_ = 0;
};

} // namespace quel::service
