#pragma once
// Internals shared by api.cpp and live.cpp: one request in flight with our own
// time limits, and the steps every operation of Api is built from.
#include "core/api.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <optional>

namespace quel {

namespace texts {
inline const QString noAnswer =
    QStringLiteral("No answer from the server. Check your internet and try again.");
inline const QString noInternet = QStringLiteral("No internet connection.");
inline const QString unsafe = QStringLiteral("A safe connection to the server could not be made.");
inline const QString lost = QStringLiteral("The connection was lost. Please try again.");
inline const QString fileGone = QStringLiteral("That file is not there any more.");
inline const QString liveClosed = QStringLiteral("The live line could not be opened.");
inline const QString refused = QStringLiteral("Something went wrong. Please try again.");
QString somethingWrong(int status);
} // namespace texts

// Watches one QNetworkReply: when its head came, when it finished, and our own
// limits (connect, head, body, idle), which abort the reply and say why.
// A coroutine waits for the next change with `co_await watch.next()`.
class ReplyWatch : public QObject {
    Q_OBJECT
public:
    enum class Abort { None, Connect, Head, Body, Idle, Gone };

    ReplyWatch(QNetworkReply *reply, const ApiLimits &limits);
    ~ReplyWatch() override;

    QNetworkReply *reply() const { return reply_; }
    bool gone() const { return reply_.isNull(); }
    bool headArrived() const { return head_; }
    bool requestSent() const { return sent_; }
    int status() const { return status_; }
    bool finished() const { return finished_ || reply_.isNull(); }
    Abort aborted() const { return abort_; }
    QNetworkReply::NetworkError error() const { return error_; }
    QString errorString() const { return errorString_; }
    // True when the reply ended by something other than an HTTP status.
    bool transportFailed() const;

    // Starts (or restarts) a limit that aborts the reply when it passes.
    void startLimit(Abort kind, std::chrono::milliseconds ms);
    void stopLimit();
    // The client is going away: aborts the reply and resumes the awaiting
    // coroutine now, not from the event loop. May delete this watch.
    void end();

    struct Wait {
        std::shared_ptr<struct WakeState> state;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept;
        void await_resume() const noexcept {}
    };
    // Resumes the awaiting coroutine from the event loop after the next change.
    Wait next() { return Wait{wake_}; }

private:
    void poke();
    void noteHead();

    QPointer<QNetworkReply> reply_;
    std::shared_ptr<struct WakeState> wake_;
    QTimer connectTimer_;
    QTimer limitTimer_;
    Abort limitKind_ = Abort::None;
    std::chrono::milliseconds headLimit_;
    bool head_ = false;
    bool sent_ = false;
    bool finished_ = false;
    int status_ = 0;
    Abort abort_ = Abort::None;
    QNetworkReply::NetworkError error_ = QNetworkReply::NoError;
    QString errorString_;
};

struct WakeState {
    std::coroutine_handle<> waiter;
    bool scheduled = false;
};

class ApiPrivate {
public:
    struct Request {
        QByteArray method = "GET";
        QString path;
        std::optional<QByteArray> body;
        // A file streamed as the body, read as it is sent (never held whole).
        QString bodyFile;
        QByteArray type;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    // `_send`: loads the jar, sends, waits for the answer head within the limits,
    // takes the answer's cookies and gives the reply with its body unread.
    static QCoro::Task<std::unique_ptr<ReplyWatch>> send(QPointer<Api> api, Request r,
                                                         ApiLimits limits);
    // The live line's `_send`: the same request on a connection of its own (see
    // live_socket.h); gives it with the body unread.
    static QCoro::Task<std::unique_ptr<LiveSocket>> openLine(QPointer<Api> api, Request r, ApiLimits limits);
    // The first table's error for a reply that ended before its head.
    static ApiError headFailure(const ReplyWatch &w);
    static ApiError headFailure(const LiveSocket &s);
    // Waits for the whole body within `limit`; a failure is ApiError(0, lost).
    static QCoro::Task<QByteArray> readBody(ReplyWatch *w, std::chrono::milliseconds limit);
    // Reads the whole body as it streams in; no byte for `idle` is ApiError(0, lost),
    // another failure passes as StreamError.
    static QCoro::Task<QByteArray> readStream(ReplyWatch *w, std::chrono::milliseconds idle);
};

// Strict UTF-8: nothing on malformed input (including a cut character at the end).
std::optional<QString> readUtf8Strict(const QByteArray &bytes);
// Any JSON value (not only objects and arrays); Undefined when it is not JSON.
QJsonValue decodeJson(const QByteArray &utf8);
QByteArray encodeJson(const QJsonValue &v);

} // namespace quel
