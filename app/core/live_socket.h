#pragma once
// The live line's own connection: one HTTP/1.1 GET over a socket of ours, kept
// open for the answer's whole body. Qt 6.4's network replies give no access to
// their socket and miss a close that comes right after a partial chunk-size
// line, so a dead line was noticed only by its idle limit. On our own socket
// the peer's close is always seen, and TCP keep-alive probes find a peer that
// went away without one. Every other request still goes through Qt's manager.
#include "core/api_private.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace quel {

class LiveSocket : public QObject {
    Q_OBJECT
public:
    using Abort = ReplyWatch::Abort;

    explicit LiveSocket(const ApiLimits &limits);
    ~LiveSocket() override;

    // Connects to `url`'s host and port and sends `head` (the request, ending with
    // its empty line). With `ssl`, over TLS with those settings.
    void open(const QUrl &url, const QByteArray &head, const QSslConfiguration *ssl);

    bool headArrived() const { return headDone_; }
    bool requestSent() const { return sent_; }
    int status() const { return status_; }
    // The values of the answer's Set-Cookie lines, in order.
    const QList<QByteArray> &setCookies() const { return cookies_; }
    // The answer's body ended, or the connection did.
    bool finished() const { return finished_; }
    // True when the answer did not end as its framing says: a cut, a limit, a
    // failure of the connection or of the framing itself.
    bool transportFailed() const;
    Abort aborted() const { return abort_; }
    QAbstractSocket::SocketError error() const { return error_; }
    bool tlsFailed() const { return tlsFailed_; }
    QString errorString() const { return errorString_; }
    // The body's bytes that came since the last call, unframed.
    QByteArray readAll();

    void startLimit(Abort kind, std::chrono::milliseconds ms);
    void stopLimit();
    // The client is going away: cuts the connection and resumes the awaiting
    // coroutine now, not from the event loop.
    void end();
    // The network changed: a connection made over the old one is cut now.
    void drop();

    ReplyWatch::Wait next() { return ReplyWatch::Wait{wake_}; }

private:
    void poke();
    void fail(QAbstractSocket::SocketError e, const QString &text);
    void take();
    bool takeHead();
    bool takeBody();
    void keepAlive();

    ApiLimits limits_;
    QPointer<QAbstractSocket> socket_;
    std::shared_ptr<WakeState> wake_;
    QTimer connectTimer_;
    QTimer limitTimer_;
    Abort limitKind_ = Abort::None;
    QByteArray request_;
    qint64 unsent_ = 0;

    QByteArray in_;   // received, not yet taken
    QByteArray body_; // taken, not yet read
    bool sent_ = false;
    bool headDone_ = false;
    int status_ = 0;
    QList<QByteArray> cookies_;
    enum class Framing { Chunked, Length, Close } framing_ = Framing::Close;
    enum class Chunk { Size, Data, DataEnd, Trailer } chunk_ = Chunk::Size;
    qint64 left_ = 0; // bytes left of the body (Length) or of this chunk (Chunked)
    bool bodyDone_ = false;
    bool finished_ = false;
    bool broken_ = false; // the framing was not kept
    bool dropped_ = false;
    bool tlsFailed_ = false;
    Abort abort_ = Abort::None;
    QAbstractSocket::SocketError error_ = QAbstractSocket::UnknownSocketError;
    bool errored_ = false;
    QString errorString_;
};

} // namespace quel
