#pragma once
// The chat list's records: a chat with its last message and my settings for it,
// a chat folder, and a person found by search.
#include "core/msg.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace quel {

struct Chat {
    QString id;
    QString kind;                  // "group" for a group chat
    QString title;
    std::optional<QString> other;  // the other user of a one-to-one chat
    std::optional<QString> photo;  // the chat's picture path
    bool gone = false;             // the other account no longer exists
    bool blocked = false;
    qint64 mutedUntil = 0;         // 0 not muted, -1 until turned on, else epoch ms
    Boxed<Msg> last;               // the last message
    QString lastFrom;              // name of the last message's sender
    QJsonArray key;                // sealed copies of the last message's key for this device
    qint64 unread = 0;
    bool marked = false;           // marked unread by the user
    bool pinned = false;
    bool muted = false;
    bool left = false;             // I left the group
    qint64 delivered = 0;          // newest of my messages delivered to the other side
    qint64 seen = 0;               // newest of my messages the other side read
    qint64 at = 0;                 // epoch ms of the last activity

    // Reads a service chat map. Never fails: every member has a lenient rule.
    static Chat fromJson(const QJsonObject &o);
};

struct QuelList {
    QString id;
    QString name;
    QStringList chats; // chat ids, each once, in the service's order

    // Nothing when "chats" is present but not a list.
    static std::optional<QuelList> fromJson(const QJsonObject &o);
    // A payments-due folder: not shown as a tab, but counted against the limit.
    bool isDue() const;
    bool has(const QString &chat) const { return chats.contains(chat); }
};

struct Person {
    QString id;
    QString name;
    std::optional<QString> photo;
    std::optional<QString> user;   // the user name
    std::optional<QString> phone;

    static Person fromJson(const QJsonObject &o);
};

// The folders of a list or folder answer's "lists": non-objects and unreadable
// folders are skipped; anything but a list gives no folders.
QList<QuelList> listsFromJson(const QJsonValue &v);

} // namespace quel
