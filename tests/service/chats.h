#pragma once
// The local service's chat list: each user's chats with their last message, the
// key copies of that message for the asking device, unread counts and receipts;
// my settings per chat (muted, pinned, marked), leaving a group, contact names,
// blocks, reports, chat folders with their limit, people search and direct chats.
//
// Chats, members and key copies live in KeysState, messages and receipts in
// Messages; this part reads them and keeps only what is the list's own.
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
#include <optional>

namespace quel::service {

class KeysState;
class Messages;

struct ChatsAnswer {
    int status = 200;
    QByteArray body;
    QByteArray type = "application/json";
};

// A user as the list and the people search see them.
struct Someone {
    QString id;
    QString name;
    QString phone;
    bool gone = false; // the account was closed
    QString photo;     // the profile picture's path, "" for none
};

class Chats {
public:
    Chats(KeysState &keys, Messages &messages);

    static bool owns(const QString &path);
    // One request of a signed-in user. `path` keeps its percent-encoding.
    ChatsAnswer answer(const QByteArray &method, const QString &path, const QUrlQuery &query,
                       const QByteArray &body, const QString &userId);

    // Live events to send: (user, event name, data).
    std::function<void(const QString &, const QString &, const QJsonObject &)> notify;
    // Every user of the service, in the order they were made.
    std::function<QList<Someone>()> everyone;
    // Epoch milliseconds; the system clock unless a test sets it.
    std::function<qint64()> now;

    // ---- seeding
    QString addGroup(const QString &title, const QStringList &memberIds); // -> chat id
    void setUserName(const QString &userId, const QString &userName);    // found by search
    void setReceipts(const QString &userId, bool on);
    // The rules the list answers with; none leaves "rules" out of the answer.
    void setRules(const std::optional<QJsonObject> &rules);
    void setListsMax(int most);
    // A group's picture (JPEG bytes); empty bytes take it away. Each change gives
    // the picture's path a new version.
    void setChatPhoto(const QString &chatId, const QByteArray &jpeg);

    // ---- what the service holds
    // The list answer for a user and one of their devices.
    QJsonObject listFor(const QString &userId, const QString &deviceId) const;
    QJsonObject mine(const QString &userId, const QString &chatId) const;
    QList<QJsonObject> reports() const { return reports_; }
    QStringList blockedBy(const QString &userId) const { return blocks_.value(userId); }
    bool blocks(const QString &blocker, const QString &other) const;
    QString contactName(const QString &userId, const QString &otherId) const;
    QJsonArray listsOf(const QString &userId) const;
    bool hasLeft(const QString &userId, const QString &chatId) const;
    // The last message id one who left may read; -1 when they did not leave.
    qint64 leftAt(const QString &userId, const QString &chatId) const;
    // The direct chat of two users, "" when there is none.
    QString directOf(const QString &a, const QString &b) const;

private:
    struct Folder {
        QString id;
        QString name;
        QStringList chats;
    };

    ChatsAnswer setMine(const QString &chatId, const QJsonObject &body, const QString &userId);
    ChatsAnswer leave(const QString &chatId, const QString &userId);
    ChatsAnswer block(const QJsonObject &body, const QString &userId);
    ChatsAnswer contact(const QString &otherId, const QJsonObject &body, const QString &userId);
    ChatsAnswer report(const QJsonObject &body, const QString &userId);
    ChatsAnswer saveList(const QJsonObject &body, const QString &userId);
    ChatsAnswer moveTo(const QString &listId, const QJsonObject &body, const QString &userId);
    ChatsAnswer deleteList(const QString &listId, const QString &userId);
    ChatsAnswer people(const QUrlQuery &query, const QString &userId) const;
    ChatsAnswer chatPhoto(const QString &chatId, const QString &userId) const;
    ChatsAnswer direct(const QJsonObject &body, const QString &userId);

    QJsonObject entry(const QString &chatId, const QString &userId, const QString &deviceId) const;
    bool sees(const QString &userId, const QString &chatId) const; // a member, or one who left
    std::optional<Someone> find(const QString &userId) const;
    ChatsAnswer listsAnswer(const QString &userId);
    void tell(const QString &userId, const QString &event, const QJsonObject &data);
    qint64 time() const;

    KeysState &keys_;
    Messages &messages_;
    QHash<QString, QJsonObject> mine_;               // "user|chat" -> {"muted", "pinned", "marked"}
    QHash<QString, qint64> leftAt_;                  // "user|chat" -> last message id they may see
    QHash<QString, QStringList> blocks_;             // user -> users they blocked, in order
    QHash<QString, QHash<QString, QString>> names_;  // user -> other user -> the name they gave
    QHash<QString, QString> userNames_;              // user -> user name
    QHash<QString, bool> receipts_;                  // user -> sends read receipts
    QHash<QString, QList<Folder>> lists_;            // user -> folders
    QHash<QString, qint64> made_;                    // chat -> when it was made here
    struct Picture {
        QByteArray jpeg;
        int version = 0;
    };
    QHash<QString, Picture> photos_;                 // group chat -> its picture
    QList<QJsonObject> reports_;
    std::optional<QJsonObject> rules_;
    int listsMax_ = 20;
    qint64 nextList_ = 1;
};

} // namespace quel::service
