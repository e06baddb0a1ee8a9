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
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace quel {

// An optional value kept on the heap: a pointer's room while absent, for the
// members most messages never have. Reads and writes as std::optional; copies are deep.
template <class T>
class Boxed {
public:
    Boxed() = default;
    Boxed(std::nullopt_t) {}
    template <class U = T,
              std::enable_if_t<std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, Boxed> &&
                                   !std::is_same_v<std::decay_t<U>, std::nullopt_t> &&
                                   !std::is_same_v<std::decay_t<U>, std::optional<T>>,
                               int> = 0>
    Boxed(U &&v) : p_(std::make_unique<T>(std::forward<U>(v))) {}
    Boxed(const std::optional<T> &v) : p_(v ? std::make_unique<T>(*v) : nullptr) {}
    Boxed(std::optional<T> &&v) : p_(v ? std::make_unique<T>(std::move(*v)) : nullptr) {}
    Boxed(const Boxed &o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    Boxed(Boxed &&) noexcept = default;
    Boxed &operator=(const Boxed &o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Boxed &operator=(Boxed &&) noexcept = default;

    bool has_value() const { return bool(p_); }
    explicit operator bool() const { return bool(p_); }
    const T &operator*() const { return *p_; }
    T &operator*() { return *p_; }
    const T *operator->() const { return p_.get(); }
    T *operator->() { return p_.get(); }
    const T &value() const {
        if (!p_) throw std::bad_optional_access();
        return *p_;
    }
    template <class U>
    T value_or(U &&fallback) const {
        return p_ ? *p_ : T(std::forward<U>(fallback));
    }
    void reset() { p_.reset(); }
    template <class... A>
    T &emplace(A &&...a) {
        p_ = std::make_unique<T>(std::forward<A>(a)...);
        return *p_;
    }
    operator std::optional<T>() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }

    friend bool operator==(const Boxed &a, const Boxed &b) {
        return a.p_ && b.p_ ? *a.p_ == *b.p_ : !a.p_ && !b.p_;
    }
    friend bool operator==(const Boxed &a, std::nullopt_t) { return !a.p_; }
    friend bool operator==(const Boxed &a, const std::optional<T> &b) {
        return a.p_ && b ? *a.p_ == *b : !a.p_ && !b;
    }
    friend bool operator==(const Boxed &a, const T &b) { return a.p_ && *a.p_ == b; }

private:
    std::unique_ptr<T> p_;
};

// An opened message body. A map costs more than twice its JSON text, so it is
// kept as that compact text, and a body that is only a text ("t") as the text
// alone. Reads as std::optional<QJsonObject>: `*body` and `body->` give the map.
class Body {
public:
    Body() = default;
    Body(std::nullopt_t) {}
    Body(const QJsonObject &o) { set(o); }
    Body(const std::optional<QJsonObject> &o) {
        if (o) set(*o);
    }

    bool has_value() const { return v_.index() != 0; }
    explicit operator bool() const { return has_value(); }
    QJsonObject operator*() const { return map(); }
    QJsonObject value_or(const QJsonObject &fallback) const { return has_value() ? map() : fallback; }
    void reset() { v_ = std::monostate(); }
    operator std::optional<QJsonObject>() const {
        return has_value() ? std::optional<QJsonObject>(map()) : std::nullopt;
    }

    // The map for one read: `body->value(...)`.
    struct Held {
        QJsonObject o;
        const QJsonObject *operator->() const { return &o; }
    };
    Held operator->() const { return Held{map()}; }

    // Its "t" when that is a text, else ""; without making the map for a plain text.
    QString text() const;

    friend bool operator==(const Body &a, const Body &b) { return a.v_ == b.v_; }
    friend bool operator==(const Body &a, std::nullopt_t) { return !a.has_value(); }

private:
    void set(const QJsonObject &o);
    QJsonObject map() const;

    // Nothing, the text of a text-only body, or the compact JSON of any other.
    std::variant<std::monostate, QString, QByteArray> v_;
};

struct Msg {
    QString id;                      // the service's id; "l" + client id for a local echo
    QString chat;                    // chat id
    QString from;                    // sender's user id
    QString kind = QStringLiteral("text"); // text, photo, voice, file, video, sys, call
    std::optional<QString> kid;      // id of the chat key that sealed the body
    // The sealed body (base64 nonce and text): held only until it is opened.
    Boxed<QString> iv;
    Boxed<QString> ct;
    Boxed<QJsonObject> media;        // the stored file; "key" names it on the service
    Boxed<QString> reply;            // id of the message this one answers
    Boxed<QJsonObject> sys;          // content of a system line
    qint64 at = 0;                   // epoch ms, 0 when unknown
    bool edited = false;
    bool deleted = false;
    bool fwd = false;
    bool sending = false;            // a local message on its way
    bool failed = false;             // delivery of a local message failed
    Boxed<QString> cid;              // the client id the sending device gave it
    Body body;                       // the opened body; none until opened, never sent
    Boxed<QString> error;            // why a local message failed

    // Reads a service message map. Never fails: every member has a lenient rule.
    static Msg fromJson(const QJsonObject &o);
    // The local echo of a message being sent.
    static Msg local(const QString &chat, const QString &cid, const QString &from, const QJsonObject &body,
                     bool fwd = false, const QString &kind = QStringLiteral("text"),
                     const std::optional<QString> &reply = std::nullopt, const Clock *clock = nullptr);

    // Takes an opened body; the sealed one is then of no more use.
    void takeBody(Body b) {
        body = std::move(b);
        if (body) {
            iv.reset();
            ct.reset();
        }
    }

    // Shares the texts equal to those of `near` (chat, sender, key id), so that a
    // chat's messages do not each hold copies of them.
    void shareWith(const Msg &near);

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
