/*
 * Carries one HTTP request over its own TCP or TLS connection and unframes the answer as bytes
 * arrive. Socket signals feed take(), which parses the head once and then moves body bytes into a
 * buffer that readAll() empties. A single limit timer guards one phase at a time, and every
 * failure goes through fail(), which closes the connection and lets only the first error count. A
 * coroutine waiting for news is resumed through the shared wake state, normally from the event
 * loop.
 */
#include "core/live_socket.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace quel {

namespace {

constexpr qsizetype kHeadMax = 64 * 1024;  // an answer head longer than this is no answer
constexpr qsizetype kSizeLineMax = 1024;   // nor is a chunk-size line longer than this

} // namespace

LiveSocket::LiveSocket(const ApiLimits &limits) : limits_(limits), wake_(std::make_shared<WakeState>())
{
    connectTimer_.setSingleShot(true);
    limitTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (finished_ || sent_) return;
        abort_ = Abort::Connect;
        fail(QAbstractSocket::SocketTimeoutError, QString());
    });
    connect(&limitTimer_, &QTimer::timeout, this, [this] {
        if (finished_) return;
        // The kind is recorded before fail() wakes the reader, which uses it to tell a silent line
        // from other failures.
        abort_ = limitKind_;
        fail(QAbstractSocket::SocketTimeoutError, QString());
    });
}

LiveSocket::~LiveSocket()
{
    // A resumption queued by poke() holds the wake state, not this object. Emptying the waiter
    // makes that late call do nothing instead of resuming a coroutine that may be gone.
    wake_->waiter = {};
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
}

void LiveSocket::open(const QUrl &url, const QByteArray &head, const QSslConfiguration *ssl)
{
    request_ = head;
    unsent_ = head.size();
    QAbstractSocket *s = nullptr;
    if (ssl) {
        auto *tls = new QSslSocket(this);
        tls->setSslConfiguration(*ssl);
        // Over TLS the request waits for the end of the handshake; over plain TCP the connection
        // itself is enough.
        connect(tls, &QSslSocket::encrypted, this, [this] {
            if (socket_) socket_->write(request_);
        });
        connect(tls, &QSslSocket::sslErrors, this, [this](const QList<QSslError> &) { tlsFailed_ = true; });
        connect(tls, &QSslSocket::handshakeInterruptedOnError, this, [this](const QSslError &) { tlsFailed_ = true; });
        s = tls;
    } else {
        s = new QTcpSocket(this);
        connect(s, &QAbstractSocket::connected, this, [this] {
            if (socket_) socket_->write(request_);
        });
    }
    socket_ = s;
    connect(s, &QAbstractSocket::connected, this, &LiveSocket::keepAlive);
    connect(s, &QAbstractSocket::bytesWritten, this, [this](qint64 n) {
        // The head may go out in pieces: 300 bytes written as 200 and 100 leave 100, then 0, and
        // only then does the connect limit give way to the head limit. An answer that came early
        // needs no head limit any more.
        unsent_ -= n;
        if (unsent_ > 0 || sent_) return;
        // The head limit counts from the moment the whole request went out.
        sent_ = true;
        connectTimer_.stop();
        if (!headDone_ && !finished_) startLimit(Abort::Head, limits_.head);
    });
    connect(s, &QAbstractSocket::readyRead, this, &LiveSocket::take);
    connect(s, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::SslHandshakeFailedError || e == QAbstractSocket::SslInternalError
            || e == QAbstractSocket::SslInvalidUserDataError)
            tlsFailed_ = true;
        if (e == QAbstractSocket::RemoteHostClosedError) return; // the close itself tells
        fail(e, socket_ ? socket_->errorString() : QString());
    });
    connect(s, &QAbstractSocket::disconnected, this, [this] {
        // Bytes that arrived together with the close are read first, since they may complete the
        // body. What is still unfinished after that is a failure, unless the close is itself the
        // end mark.
        take();
        if (finished_) return;
        if (headDone_ && framing_ == Framing::Close) {
            // A close-delimited body ends with the connection.
            bodyDone_ = true;
            finished_ = true;
            limitTimer_.stop();
            poke();
            return;
        }
        fail(QAbstractSocket::RemoteHostClosedError, QStringLiteral("The peer closed the connection."));
    });
    connectTimer_.start(limits_.connect);
    const quint16 port = quint16(url.port(ssl ? 443 : 80));
    if (ssl) static_cast<QSslSocket *>(s)->connectToHostEncrypted(url.host(), port);
    else s->connectToHost(url.host(), port);
}

void LiveSocket::keepAlive()
{
    if (!socket_) return;
    // Probes after a quiet spell find a peer that went away without a word (a
    // network switched, a laptop that slept): the connection then fails.
    socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
#ifdef Q_OS_LINUX
    // The descriptor exists only once connected, which is why this runs from the connected signal.
    // The options take whole seconds and refuse 0, so a count of 400 is raised to 1 and 2500
    // becomes 2.
    const qintptr fd = socket_->socketDescriptor();
    if (fd < 0) return;
    const int idle = int(std::max<qint64>(1, limits_.keepAliveIdle.count() / 1000));
    const int every = int(std::max<qint64>(1, limits_.keepAliveEvery.count() / 1000));
    const int probes = std::max(1, limits_.keepAliveProbes);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &every, sizeof every);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#endif
}

bool LiveSocket::transportFailed() const
{
    // The last term catches an answer that stopped before its framing said it was complete.
    return errored_ || broken_ || dropped_ || abort_ != Abort::None || (finished_ && !bodyDone_);
}

QByteArray LiveSocket::readAll() { return std::exchange(body_, QByteArray()); }

void LiveSocket::startLimit(Abort kind, std::chrono::milliseconds ms)
{
    // There is one timer, so a new limit replaces the running one and starts counting from zero.
    limitKind_ = kind;
    limitTimer_.start(ms);
}

void LiveSocket::stopLimit()
{
    limitKind_ = Abort::None;
    limitTimer_.stop();
}

void LiveSocket::fail(QAbstractSocket::SocketError e, const QString &text)
{
    if (finished_) return;
    if (!errored_) {
        errored_ = true;
        error_ = e;
        errorString_ = text;
    }
    finished_ = true;
    connectTimer_.stop();
    limitTimer_.stop();
    if (socket_) {
        // Disconnected before the abort, because abort() emits signals that would otherwise lead
        // back into this object. Body bytes already unframed stay readable.
        socket_->disconnect(this);
        socket_->abort();
    }
    poke();
}

void LiveSocket::end()
{
    // Taken first, so the abort below schedules no resumption of its own.
    const std::coroutine_handle<> waiter = std::exchange(wake_->waiter, {});
    if (abort_ == Abort::None) abort_ = Abort::Gone;
    fail(QAbstractSocket::UnknownSocketError, texts::lost);
    // Resumed directly and as the last step: the coroutine may own this object and destroy it, so
    // no member may be touched afterwards.
    if (waiter) waiter.resume();
}

void LiveSocket::drop()
{
    if (finished_) return;
    dropped_ = true;
    fail(QAbstractSocket::NetworkError, QStringLiteral("The network changed."));
}

void LiveSocket::poke()
{
    auto s = wake_;
    // Several signals in one turn of the event loop lead to one resumption. The waiter is looked
    // up when the queued call runs, so one that end() has already taken is not resumed twice.
    if (!s->waiter || s->scheduled) return;
    s->scheduled = true;
    // Resumed from the event loop, never inside the socket's own signal.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [s] {
            s->scheduled = false;
            if (auto h = std::exchange(s->waiter, {})) h.resume();
        },
        Qt::QueuedConnection);
}

void LiveSocket::take()
{
    if (!socket_ || finished_) return;
    in_ += socket_->readAll();
    const qsizetype bodyBefore = body_.size();
    if (!headDone_ && !takeHead()) return;
    if (headDone_ && !bodyDone_ && !takeBody()) return;
    // A complete body ends the connection at once; it is not kept for another request.
    if (bodyDone_ && !finished_) {
        finished_ = true;
        limitTimer_.stop();
        socket_->disconnect(this);
        socket_->abort();
        poke();
        return;
    }
    // A finished head wakes the waiter even without body bytes, so the status can be acted on
    // before the first event arrives. A partial head wakes nobody.
    if (body_.size() != bodyBefore || headDone_) poke();
}

// Reads the answer head once it is whole; false (and the line failed) when it
// cannot be one.
bool LiveSocket::takeHead()
{
    while (true) {
        // Loops because an interim answer and the real one can arrive in the same read: after a
        // 100 head is removed, the search starts again on what follows it.
        const qsizetype end = in_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (in_.size() > kHeadMax) {
                broken_ = true;
                fail(QAbstractSocket::UnknownSocketError, texts::lost);
                return false;
            }
            return true; // more to come
        }
        // Splitting at LF leaves a CR on each line, which trimmed() takes off.
        const QList<QByteArray> lines = in_.left(end).split('\n');
        in_.remove(0, end + 4);
        const QByteArray statusLine = lines.value(0).trimmed();
        // "HTTP/1.1 200 OK"
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.size() >= 2 && statusLine.startsWith("HTTP/1.") ? parts.at(1).toInt(&ok) : 0;
        if (!ok || status < 100 || status > 999) {
            broken_ = true;
            fail(QAbstractSocket::UnknownSocketError, texts::lost);
            return false;
        }
        if (status < 200) continue; // an interim answer; the real one follows
        status_ = status;
        qint64 length = -1;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "set-cookie") cookies_.append(value);
            else if (name == "transfer-encoding") chunked = value.toLower().contains("chunked");
            else if (name == "content-length") {
                bool n = false;
                length = value.toLongLong(&n);
                // An unreadable or negative length counts as absent, so the body then runs until
                // the connection closes unless another rule decides.
                if (!n || length < 0) length = -1;
            }
        }
        // Chunked framing wins over a stated length. A 204 or 304 without a length gets 0 bytes
        // left and is complete with its head.
        if (chunked) framing_ = Framing::Chunked;
        else if (length >= 0 || status == 204 || status == 304) {
            framing_ = Framing::Length;
            left_ = std::max<qint64>(0, length);
        } else {
            framing_ = Framing::Close;
        }
        headDone_ = true;
        // Stopped here too, since an answer can come before the whole request is reported as
        // written.
        connectTimer_.stop();
        if (limitKind_ == Abort::Head) stopLimit();
        if (framing_ == Framing::Length && left_ == 0) bodyDone_ = true;
        return true;
    }
}

// Unframes what came of the body; false (and the line failed) when the framing
// is not kept. Reads `in_` from the front and drops what it took in one go, so
// a burst of many small chunks costs its length, not its length squared.
bool LiveSocket::takeBody()
{
    if (framing_ == Framing::Close) {
        body_ += std::exchange(in_, QByteArray());
        return true;
    }
    if (framing_ == Framing::Length) {
        // Takes no more than the stated length; with 10 bytes left and 14 buffered, 10 go to the
        // body and the body is done.
        const qint64 n = std::min<qint64>(left_, in_.size());
        body_ += QByteArrayView(in_).first(n);
        in_.remove(0, n);
        left_ -= n;
        if (left_ == 0) bodyDone_ = true;
        return true;
    }
    // For "5;x", CRLF, "hello", CRLF, "0", CRLF, CRLF the offset goes 5, 10, 12, 15, 17: size
    // line, data, end of data, zero size, empty trailer line. The state is kept in members, so a
    // read may stop at any of these points.
    qsizetype at = 0;
    const qsizetype size = in_.size();
    bool bad = false;
    while (at < size && !bodyDone_ && !bad) {
        const QByteArrayView rest = QByteArrayView(in_).sliced(at);
        if (chunk_ == Chunk::Size || chunk_ == Chunk::Trailer) {
            const qsizetype eol = rest.indexOf(QByteArrayView("\r\n"));
            if (eol < 0) {
                // An unended line is normal and waits for the next read; it is an error only once
                // it outgrows its limit.
                bad = rest.size() > (chunk_ == Chunk::Size ? kSizeLineMax : kHeadMax);
                break;
            }
            at += eol + 2;
            if (chunk_ == Chunk::Trailer) {
                // Trailer fields are skipped; the empty line after them ends the body.
                if (eol == 0) bodyDone_ = true;
                continue;
            }
            QByteArrayView line = rest.first(eol);
            if (const qsizetype semi = line.indexOf(';'); semi >= 0) line = line.first(semi);
            bool ok = false;
            // Sizes are hexadecimal, so "1a" means 26 bytes. A value too large for 64 bits fails
            // the conversion and breaks the line.
            const qint64 n = QByteArray(line.trimmed().data(), line.trimmed().size()).toLongLong(&ok, 16);
            if (!ok || n < 0) {
                bad = true;
                break;
            }
            left_ = n;
            chunk_ = n == 0 ? Chunk::Trailer : Chunk::Data;
        } else if (chunk_ == Chunk::Data) {
            const qint64 n = std::min<qint64>(left_, rest.size());
            body_ += rest.first(n);
            at += n;
            left_ -= n;
            if (left_ == 0) chunk_ = Chunk::DataEnd;
        } else { // DataEnd
            // The CRLF after the data may be split between reads, so nothing is judged until both
            // bytes are there.
            if (rest.size() < 2) break;
            if (!rest.startsWith("\r\n")) {
                bad = true;
                break;
            }
            at += 2;
            chunk_ = Chunk::Size;
        }
    }
    in_.remove(0, at);
    if (bad) {
        broken_ = true;
        fail(QAbstractSocket::UnknownSocketError, texts::lost);
        return false;
    }
    return true;
}

} // namespace quel
