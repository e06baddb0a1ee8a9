#pragma once
// The local service's messages: chat info, pages of sealed messages, posting,
// editing, taking back, hiding, reactions, typing, receipts, presence, sealed media
// and the virus check. Every change is pushed on the live line to the sessions of
// the chat's people (typing to the others only, hiding to the one who hid).
//
// Bodies and files stay sealed here: the service keeps "kid", "iv", "ct" and the
// sealed file bytes as given and never opens them.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <functional>

namespace quel::service {

class KeysState;

struct MessagesAnswer {
    int status = 200;
    QByteArray body;
    QByteArray type = "application/json";
};

class Messages {
public:
    explicit Messages(KeysState &keys);

    // Whether a path belongs here (the chat keys path does not).
    static bool owns(const QString &path);
    // One request of a signed-in user. `path` keeps its percent-encoding.
    MessagesAnswer answer(const QByteArray &method, const QString &path, const QUrlQuery &query,
                          const QByteArray &body, const QString &userId);

    // Live events to send: (user, event name, data).
    std::function<void(const QString &, const QString &, const QJsonObject &)> notify;
    // A user's name, and whether a user has a live line open now.
    std::function<QString(const QString &)> nameOf;
    std::function<bool(const QString &)> online;
    // Whether `to` has blocked `from`: such a user's new messages never reach `to`.
    std::function<bool(const QString &from, const QString &to)> blocks;
    // Of one who left a group: the last message id they may still read; -1 for a
    // member or a stranger.
    std::function<qint64(const QString &chat, const QString &user)> leftAt;
    // Whether a user's account was closed.
    std::function<bool(const QString &user)> gone;
    // Epoch milliseconds; the system clock unless a test sets it.
    std::function<qint64()> now;
    // What `viewer` sees of a person beside the name: "user", "phone", "photo",
    // and "saved" with the name `viewer` saved for them in place of theirs.
    std::function<QJsonObject(const QString &person, const QString &viewer)> personOf;
    // How long after it was stored a message may be edited and taken back; the
    // chat list's "rules" tell clients the same windows.
    qint64 editMs = 900000;
    qint64 takeBackMs = 900000;

    // ---- seeding
    void setTitle(const QString &chatId, const QString &title, bool group);
    // Who made a group and when (epoch ms); the maker is its admin.
    void setMade(const QString &chatId, const QString &creator, qint64 at);
    // A stored message as if posted earlier (sealed fields as given); gives its id.
    QString seed(const QString &chatId, const QString &from, const QJsonObject &fields);
    // A system line ("kind" "sys" with its "sys" map) posted now and told to the
    // chat's people; gives its id.
    QString system(const QString &chatId, const QString &by, const QJsonObject &sys);
    // Tickets given so far stop counting: the next post of a file is "not checked".
    void forgetTickets();
    // Remembers the epoch of the chat's keys before its people change, so that a
    // message sealed with a key of the earlier people can be refused.
    void noteKeys(const QString &chatId);

    // ---- what the service holds
    QJsonObject message(const QString &id) const; // {} when there is none
    QList<QJsonObject> messagesOf(const QString &chatId) const; // oldest first, deleted ones too
    bool hiddenFor(const QString &id, const QString &userId) const;
    // The chat's title and whether it is a group (more than two people unless set).
    QPair<QString, bool> titleOf(const QString &chatId) const;
    // Receipts taken, oldest first: {"user", "chat", "read", "delivered"}.
    QList<QJsonObject> receipts() const { return receipts_; }
    int typingPosts(const QString &chatId) const { return typing_.value(chatId); }
    int wakes(const QString &chatId) const { return wakes_.value(chatId); }
    int scans() const { return scans_; }
    QByteArray media(const QString &key) const { return media_.value(key).bytes; }

private:
    struct Stored {
        QJsonObject map;   // the message map as answered
        qint64 number = 0; // the id as a number
        QSet<QString> hiddenFor;
        QHash<QString, QString> reacts; // user -> emoji, in no order that is answered
        QStringList reactOrder;         // users in the order they reacted
    };
    struct Media {
        QString chat;
        QByteArray bytes;
    };

    MessagesAnswer info(const QString &chatId, const QString &userId);
    MessagesAnswer page(const QString &chatId, const QUrlQuery &query, const QString &userId);
    MessagesAnswer post_(const QString &chatId, const QJsonObject &body, const QString &userId);
    MessagesAnswer edit(const QString &id, const QJsonObject &body, const QString &userId);
    MessagesAnswer takeBack(const QString &id, const QString &userId);
    MessagesAnswer hide(const QString &id, const QString &userId);
    MessagesAnswer react(const QString &id, const QJsonObject &body, const QString &userId);
    MessagesAnswer typing(const QString &chatId, const QString &userId);
    MessagesAnswer presence(const QString &chatId, const QString &userId);
    MessagesAnswer receiptsPost(const QJsonObject &body, const QString &userId);
    MessagesAnswer upload(const QString &chatId, const QByteArray &bytes, const QString &userId);
    MessagesAnswer download(const QString &key, const QString &userId);
    MessagesAnswer scan(const QByteArray &bytes);

    bool member(const QString &chatId, const QString &userId) const;
    qint64 leftPoint(const QString &chatId, const QString &userId) const;
    Stored *find(const QString &id);
    QJsonArray reactsOf(const Stored &s) const;
    void tell(const QStringList &users, const QString &event, const QJsonObject &data);
    qint64 time() const;

    KeysState &keys_;
    QList<Stored> msgs_; // every chat's messages, in the order they were stored
    QHash<QString, qsizetype> byId_;
    QHash<QString, QString> byClientId_; // "chat|user|client id" -> the id it was stored under
    QHash<QString, QList<qsizetype>> byChat_; // chat -> its messages' places, oldest first
    QHash<QString, QPair<QString, bool>> titles_; // chat -> (title, group)
    QHash<QString, QPair<QString, qint64>> made_;  // group -> (maker, when)
    QHash<QString, Media> media_;
    QSet<QString> tickets_;
    QHash<QString, int> kidEpochs_; // "chat|kid" -> epoch, for keys made before a change
    QList<QJsonObject> receipts_;
    QHash<QString, int> typing_;
    QHash<QString, int> wakes_;
    QHash<QString, qint64> lastSeen_;
    int scans_ = 0;
    qint64 nextId_ = 1;
};

} // namespace quel::service
