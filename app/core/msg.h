#pragma once
// A chat message as the service stores it, plus what this device adds: the body
// it opened and, for a message it is sending, the send state. And the one open
// chat with its loaded messages.
#include "core/clock.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace quel {

struct Msg {
    QString id;                      // the service's id; "l" + client id for a local echo
    QString chat;                    // chat id
    QString from;                    // sender's user id
    QString kind = QStringLiteral("text"); // text, photo, voice, file, video, sys, call
    std::optional<QString> kid;      // id of the chat key that sealed the body
    std::optional<QString> iv;       // base64 nonce of the body
    std::optional<QString> ct;       // base64 sealed body
    std::optional<QJsonObject> media; // the stored file; "key" names it on the service
    std::optional<QString> reply;    // id of the message this one answers
    std::optional<QJsonObject> sys;  // content of a system line
    qint64 at = 0;                   // epoch ms, 0 when unknown
    bool edited = false;
    bool deleted = false;
    bool fwd = false;
    std::optional<QString> cid;      // the client id the sending device gave it
    std::optional<QJsonObject> body; // the opened body; none until opened, never sent
    bool sending = false;            // a local message on its way
    bool failed = false;             // delivery of a local message failed
    std::optional<QString> error;    // why a local message failed

    // Reads a service message map. Never fails: every member has a lenient rule.
    static Msg fromJson(const QJsonObject &o);
    // The local echo of a message being sent.
    static Msg local(const QString &chat, const QString &cid, const QString &from, const QJsonObject &body,
                     bool fwd = false, const QString &kind = QStringLiteral("text"),
                     const std::optional<QString> &reply = std::nullopt, const Clock *clock = nullptr);

    // The service has stored it: its id is a whole number.
    bool stored() const;

    // Views of the body; the file info is body "f" when that is a map.
    QString text() const;                   // body "t", else ""
    std::optional<QJsonObject> quote() const; // body "r" when a map
    QString mime() const;                   // file "m", else ""
    double ratio() const;                   // w / h clamped to 0.5..1.8, else 1.33
    int voiceSecs() const;                  // file "d" rounded, else 0
    QList<int> voiceWave() const;           // up to 48 bars of 3..30, else a fixed 36-bar pattern
    std::optional<QByteArray> thumb() const; // the JPEG of file "th"

    static constexpr int kSnippetChars = 120;
};

// The reply snippet ("r") that a new message of `answerKind` carries for `answered`.
QJsonObject replySnippet(const Msg &answered, const QString &answerKind);

// One reaction to a loaded message.
struct Reaction {
    QString user;
    QString emoji;
    bool operator==(const Reaction &) const = default;
};

// The one open chat.
struct ChatView {
    QString chat;                         // chat id
    QString title;                        // the list entry's title, then the info's
    std::optional<QJsonObject> info;      // the chat's info map from the service
    QList<Msg> msgs;                      // oldest first
    bool more = false;                    // older messages exist on the service
    bool loading = true;                  // the first page has not arrived
    bool loadingOlder = false;            // an older page is being fetched
    std::optional<QString> error;         // why the chat could not be opened
    QHash<QString, QList<Reaction>> reacts; // message id -> its reactions
    std::optional<Msg> replyTo;           // the composer's reply target
    std::optional<Msg> editing;           // the composer's edit target
    qint64 typingUntil = 0;               // epoch ms until which the other person types
    bool online = false;                  // the other person is online
    qint64 lastSeen = 0;                  // epoch ms of their last presence

    // Kept by the store's message road. Every stored message up to `heldUpTo`
    // (down to the oldest loaded) is held; while `heldLine` is the live connection
    // that is up, each message it brings moves `heldUpTo` on. A catch-up pages
    // back to `heldUpTo`, not to the first message it happens to hold.
    qint64 heldUpTo = 0;
    quint64 heldLine = 0;                 // 0: no line vouches for what follows
    QHash<QString, QString> cidShown;     // "sender|client id" -> id of the stored message shown

    ChatView() = default;
    explicit ChatView(QString chatId, QString chatTitle = {}) : chat(std::move(chatId)), title(std::move(chatTitle)) {}

    // Views of `info`; false or empty while it has not arrived.
    QJsonObject people() const;           // user id -> person map
    std::optional<QString> other() const; // the other user of a one-to-one chat
    bool left() const;
    bool gone() const;
    bool iBlocked() const;
    bool isGroup() const;
};

} // namespace quel
