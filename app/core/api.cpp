/*
 * Sends the app's HTTP requests and turns their outcomes into values or `ApiError`s. A request
 * goes through `ApiPrivate::send`, which adds the cookies and waits for the answer's head, then
 * through `readBody` or `readStream` for the rest; long-lived lines use `openLine` and a raw
 * socket instead. `ReplyWatch` turns Qt's reply signals and time limits into something a coroutine
 * can await. The cookie jar is shared by all of these, and open requests are tracked so that
 * destroying the `Api` ends them. Status 0 in an error means that no HTTP answer was obtained.
 */
#include "core/api.h"

#include "core/api_private.h"
#include "core/cookie_jar.h"
#include "core/live_socket.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace quel {

// ---------------------------------------------------------------- texts, JSON

QString texts::somethingWrong(int status)
{
    return QStringLiteral("Something went wrong (%1).").arg(status);
}

std::optional<QString> readUtf8Strict(const QByteArray &bytes)
{
    // Stateless: a character cut at the end counts as malformed too.
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: bytes are converted when the result becomes a `QString`, so
    // `hasError` must be asked after this line.
    QString s = dec.decode(bytes);
    if (dec.hasError()) return std::nullopt;
    return s;
}

namespace {

// True when a string literal holds a raw character below U+0020, which JSON
// forbids (and Qt's parser lets through).
bool rawControlInString(const QByteArray &text)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(text.constData());
    const unsigned char *end = begin + text.size();
    // The common case has no byte below 0x20 at all: look eight bytes at a time.
    const unsigned char *q = begin;
    bool any = false;
    for (; end - q >= 8 && !any; q += 8) {
        quint64 x;
        std::memcpy(&x, q, 8);
        // Tests eight bytes in one step. Subtracting 0x20 sets the top bit of a byte below 0x20,
        // and `~x` drops bytes that had it already: 0x0A gives 0xEA and is a hit, 0x41 gives 0x21
        // and is not. A borrow can flag a neighbouring byte wrongly, but only beside a real hit,
        // and only the yes or no is used.
        any = ((x - 0x2020202020202020ULL) & ~x & 0x8080808080808080ULL) != 0;
    }
    for (; q < end && !any; ++q) any = *q < 0x20;
    // A hit may just be a line break between tokens, which JSON allows, so the slower pass below
    // finds out whether it lies inside a string.
    if (!any) return false;
    bool inString = false;
    for (const unsigned char *p = begin; p < end; ++p) {
        const unsigned char c = *p;
        if (!inString) {
            inString = c == '"';
        } else if (c < 0x20) {
            return true;
        } else if (c == '\\') {
            // The byte after a backslash is skipped so that an escaped quote does not end the
            // string, but a raw control byte there still counts.
            if (++p < end && *p < 0x20) return true;
        } else if (c == '"') {
            inString = false;
        }
    }
    return false;
}

} // namespace

// Undefined is the failure result, for blank text as well as for malformed text; a JSON `null`
// decodes to a null value and stays distinct from it.
QJsonValue decodeJson(const QByteArray &utf8)
{
    qsizetype at = 0;
    while (at < utf8.size() && (utf8[at] == ' ' || utf8[at] == '\t' || utf8[at] == '\n' || utf8[at] == '\r')) ++at;
    if (at == utf8.size()) return QJsonValue(QJsonValue::Undefined);
    if (rawControlInString(utf8)) return QJsonValue(QJsonValue::Undefined);
    QJsonParseError err{};
    if (utf8[at] == '{' || utf8[at] == '[') {
        // Objects and lists parse as they are, without a copy.
        const QJsonDocument doc = QJsonDocument::fromJson(utf8, &err);
        if (err.error != QJsonParseError::NoError) return QJsonValue(QJsonValue::Undefined);
        if (doc.isObject()) return doc.object();
        return doc.array();
    }
    // QJsonDocument takes only objects and arrays at the top: wrap the text so a
    // bare number or string decodes too; anything that is not one value fails.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + utf8 + "\n]", &err);
    // The size check rejects text that is valid only because of the wrapping: `1,2` becomes a list
    // of two and fails.
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

namespace {

// Answers at least this large are checked and parsed on a worker: a chat list of
// thousands of chats would otherwise hold the event loop for tens of
// milliseconds. Smaller ones are not worth the hop.
constexpr qsizetype kParseOnWorker = 64 * 1024;

// Keeps two failures apart: `utf8` false means the bytes are not text, while `utf8` true with an
// undefined value means text that is not JSON. `req` throws for the first whatever the status.
struct DecodedAnswer {
    bool utf8 = false;
    QJsonValue value = QJsonValue(QJsonValue::Undefined);
};

// Uses nothing but its argument, so it can run on a worker thread as well as in place.
DecodedAnswer decodeAnswer(const QByteArray &raw)
{
    DecodedAnswer d;
    d.utf8 = readUtf8Strict(raw).has_value();
    if (d.utf8) d.value = decodeJson(raw);
    return d;
}

} // namespace

QByteArray encodeJson(const QJsonValue &v)
{
    if (v.isObject()) return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact);
    if (v.isArray()) return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact);
    // A bare value is written inside a list and the two brackets are cut off: `true` becomes
    // `[true]`, then `true`.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

// ---------------------------------------------------------------- ApiError

ApiError::ApiError(int s, QString m, QJsonValue b) : status(s), message(std::move(m)), body(std::move(b))
{
    // `what` hands out a plain pointer, so the UTF-8 bytes must live as long as the error does.
    what_ = message.toUtf8();
}

bool ApiError::closed() const
{
    // Only a real JSON `true` counts; a 410 without it is an ordinary error.
    return status == 410 && body.isObject() && body.toObject().value(QLatin1String("closed")) == QJsonValue(true);
}

bool ApiError::signedOut() const { return status == 401 || closed(); }

const char *ApiError::what() const noexcept { return what_.constData(); }

// ---------------------------------------------------------------- ReplyWatch

ReplyWatch::ReplyWatch(QNetworkReply *reply, const ApiLimits &limits)
    : reply_(reply), wake_(std::make_shared<WakeState>()), headLimit_(limits.head)
{
    // The connect timer runs from the start until the first sign of a working connection: the TLS
    // handshake, sent bytes or an answer head. The other timer serves the head, body and idle
    // limits in turn, with `limitKind_` saying which one is running.
    connectTimer_.setSingleShot(true);
    limitTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        if (!reply_ || finished_ || head_) return;
        // The reason is stored before the abort, because aborting makes the reply emit its error
        // and finished signals at once.
        abort_ = Abort::Connect;
        reply_->abort();
        poke();
    });
    connect(&limitTimer_, &QTimer::timeout, this, [this] {
        if (!reply_ || finished_) return;
        abort_ = limitKind_;
        reply_->abort();
        poke();
    });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        // The head limit counts from the moment the whole request went out.
        sent_ = true;
        connectTimer_.stop();
        // A server may answer before the whole request is out; the head limit is then not needed.
        if (!head_ && !finished_) startLimit(Abort::Head, headLimit_);
    });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
        if (sent > 0) connectTimer_.stop();
    });
    connect(reply, &QNetworkReply::encrypted, this, [this] { connectTimer_.stop(); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        noteHead();
        poke();
    });
    connect(reply, &QNetworkReply::readyRead, this, &ReplyWatch::poke);
    connect(reply, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError e) {
        // The first error is kept, since later ones, such as a cancellation, would hide the cause.
        if (error_ == QNetworkReply::NoError) {
            error_ = e;
            errorString_ = reply_ ? reply_->errorString() : QString();
        }
        poke();
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        noteHead();
        finished_ = true;
        connectTimer_.stop();
        limitTimer_.stop();
        // Picks up an error the reply holds but that was not recorded from its signal.
        if (reply_ && error_ == QNetworkReply::NoError && reply_->error() != QNetworkReply::NoError) {
            error_ = reply_->error();
            errorString_ = reply_->errorString();
        }
        poke();
    });
    connect(reply, &QObject::destroyed, this, &ReplyWatch::poke);
    connectTimer_.start(limits.connect);
}

ReplyWatch::~ReplyWatch()
{
    // A wake-up may still be queued and shares this state; with the waiter cleared it resumes
    // nothing. Disconnecting before the abort keeps the reply's last signals out of this
    // half-destroyed object.
    wake_->waiter = {};
    if (reply_) {
        reply_->disconnect(this);
        if (!reply_->isFinished()) reply_->abort();
        reply_->deleteLater();
    }
}

void ReplyWatch::noteHead()
{
    if (head_ || !reply_) return;
    const QVariant st = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status there is no head yet. Once there is one, the connect and head limits end,
    // but a body or idle limit already running is left alone.
    if (!st.isValid()) return;
    head_ = true;
    status_ = st.toInt();
    connectTimer_.stop();
    if (limitKind_ == Abort::Head) stopLimit();
}

bool ReplyWatch::transportFailed() const
{
    if (reply_.isNull() || abort_ != Abort::None) return true;
    // A 404 shows up here as Qt error 203 and is not a transport failure, so callers go on to read
    // its status and body.
    const int e = int(error_);
    // Connection-level failures (1-99, proxy 101-199) and broken framing; the
    // other codes only restate an HTTP status.
    return (e > 0 && e < 200) || error_ == QNetworkReply::ProtocolFailure
        || error_ == QNetworkReply::ProtocolUnknownError;
}

void ReplyWatch::startLimit(Abort kind, std::chrono::milliseconds ms)
{
    // One limit runs at a time: starting another replaces the kind and restarts the clock.
    limitKind_ = kind;
    limitTimer_.start(ms);
}

void ReplyWatch::stopLimit()
{
    limitKind_ = Abort::None;
    limitTimer_.stop();
}

void ReplyWatch::end()
{
    // Taken first, so the abort below schedules no resumption of its own.
    const std::coroutine_handle<> waiter = std::exchange(wake_->waiter, {});
    if (abort_ == Abort::None) abort_ = Abort::Gone;
    connectTimer_.stop();
    limitTimer_.stop();
    if (reply_ && !reply_->isFinished()) reply_->abort();
    // Set before resuming, so the waiting loop sees the end and leaves. The resumed coroutine may
    // destroy this watch, which is why the resume comes last and touches only a local.
    finished_ = true;
    errorString_ = texts::lost;
    if (waiter) waiter.resume();
}

void ReplyWatch::poke()
{
    // The queued call holds its own reference to the state, because the watch may be gone by the
    // time it runs.
    auto s = wake_;
    // Several signals in a row lead to one wake-up. With nobody waiting the signal is dropped, so
    // callers test their condition before each wait.
    if (!s->waiter || s->scheduled) return;
    s->scheduled = true;
    // Resumed from the event loop, never inside the reply's own signal.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [s] {
            s->scheduled = false;
            // The handle is taken out before resuming, because the coroutine may wait again
            // straight away and store a new one.
            if (auto h = std::exchange(s->waiter, {})) h.resume();
        },
        Qt::QueuedConnection);
}

// There is room for one waiter; a second wait on the same state would replace the first, which
// would then not be woken.
void ReplyWatch::Wait::await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }

// ---------------------------------------------------------------- sending

namespace {

// Qt's own cookie handling stays out: the jar above is the only one.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

bool hasDotSegment(const QString &path)
{
    // The query is cut off, since dots mean nothing there. Each segment is decoded before the
    // test, so `/a/%2E%2E/b` is caught like `/a/../b`, while `/a/..b` passes.
    const QString p = path.section(QLatin1Char('?'), 0, 0);
    for (const QString &part : p.split(QLatin1Char('/'))) {
        const QString d = QUrl::fromPercentEncoding(part.toUtf8());
        if (d == QLatin1String(".") || d == QLatin1String("..")) return true;
    }
    return false;
}

} // namespace

ApiError ApiPrivate::headFailure(const ReplyWatch &w)
{
    // Our own time limits come first: after an abort Qt reports a cancellation, which would
    // otherwise end in the default case and hide that time ran out.
    switch (w.aborted()) {
    case ReplyWatch::Abort::Head: return ApiError(0, texts::noAnswer);
    case ReplyWatch::Abort::Connect: return ApiError(0, texts::noInternet);
    default: break;
    }
    switch (w.error()) {
    case QNetworkReply::SslHandshakeFailedError: return ApiError(0, texts::unsafe);
    case QNetworkReply::RemoteHostClosedError:
        // Once the request is out the connection did work: Qt reports an answer
        // head it cannot read, or a hang-up instead of one, as the peer closing.
        return ApiError(0, w.requestSent() ? texts::lost : texts::noInternet);
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError: return ApiError(0, texts::noInternet);
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: return ApiError(0, texts::noAnswer);
    default: return ApiError(0, texts::lost);
    }
}

// Completes when the answer's head is in, while the body may still be arriving; the caller reads
// it through the returned watch and must keep that alive meanwhile. Any HTTP status counts as
// success here. Failures before the head are thrown with status 0.
QCoro::Task<std::unique_ptr<ReplyWatch>> ApiPrivate::send(QPointer<Api> api, Request r, ApiLimits limits)
{
    if (!api || api->closing_) throw ApiError(0, texts::lost);
    // `_load`: the secure store answers synchronously, so every request after the
    // first finds the jar loaded.
    api->jar_->load();

    const QUrl url(api->settings_.baseUrl + r.path);
    if (!url.isValid() || hasDotSegment(r.path)) throw ApiError(0, texts::refused);

    QNetworkRequest req(url);
    // Redirects are not followed; a 3xx answer reaches the caller with its own status.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Corvante/1 (Qt; windows)"));
    if (url.scheme() == QLatin1String("https")) req.setSslConfiguration(api->ssl_);

    const QByteArray cookies = api->jar_->header();
    if (!cookies.isEmpty()) req.setRawHeader("cookie", cookies);
    for (const auto &[name, value] : r.headers) req.setRawHeader(name, value);
    if (r.body) {
        req.setRawHeader("content-type", r.type);
        req.setHeader(QNetworkRequest::ContentLengthHeader, r.body->size());
    }

    QNetworkReply *reply = nullptr;
    // A body file wins over `body`. It is streamed from disk, so its size is set from the file and
    // it has to stay open until sending is over.
    if (!r.bodyFile.isEmpty()) {
        auto file = std::make_unique<QFile>(r.bodyFile);
        if (!file->open(QIODevice::ReadOnly)) throw ApiError(0, texts::fileGone);
        req.setRawHeader("content-type", r.type);
        req.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        reply = api->http_->sendCustomRequest(req, r.method, file.get());
        // The file is read while the request is sent, and goes with the reply.
        file.release()->setParent(reply);
    } else {
        reply = r.body ? api->http_->sendCustomRequest(req, r.method, *r.body)
                       : api->http_->sendCustomRequest(req, r.method);
    }
    auto watch = std::make_unique<ReplyWatch>(reply, limits);
    // Watches of earlier requests have turned to null pointers here; clearing them keeps the list
    // from growing.
    api->inflight_.removeAll(QPointer<ReplyWatch>());
    api->inflight_.append(QPointer<ReplyWatch>(watch.get()));
    while (!watch->headArrived() && !watch->finished()) co_await watch->next();
    if (!watch->headArrived()) throw headFailure(*watch);

    // `_takeCookies`: the shared jar saves only when something changed.
    if (api && watch->reply()) api->jar_->take(splitSetCookie(watch->reply()->rawHeader("set-cookie")));
    co_return watch;
}

ApiError ApiPrivate::headFailure(const LiveSocket &s)
{
    switch (s.aborted()) {
    case ReplyWatch::Abort::Head: return ApiError(0, texts::noAnswer);
    case ReplyWatch::Abort::Connect: return ApiError(0, texts::noInternet);
    default: break;
    }
    // TLS failures are asked for separately and first, so they get their own text whatever socket
    // error came with them.
    if (s.tlsFailed()) return ApiError(0, texts::unsafe);
    switch (s.error()) {
    case QAbstractSocket::RemoteHostClosedError:
        return ApiError(0, s.requestSent() ? texts::lost : texts::noInternet);
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyConnectionTimeoutError: return ApiError(0, texts::noInternet);
    case QAbstractSocket::SocketTimeoutError: return ApiError(0, texts::noAnswer);
    default: return ApiError(0, texts::lost);
    }
}

// The counterpart of `send` for a line that stays open: the request head is written by hand and
// given to a socket. The same checks and cookie handling apply, and it too completes once the
// answer's head has arrived.
QCoro::Task<std::unique_ptr<LiveSocket>> ApiPrivate::openLine(QPointer<Api> api, Request r, ApiLimits limits)
{
    if (!api || api->closing_) throw ApiError(0, texts::lost);
    api->jar_->load();
    const QUrl url(api->settings_.baseUrl + r.path);
    if (!url.isValid() || hasDotSegment(r.path) || url.host().isEmpty()) throw ApiError(0, texts::refused);
    const bool tls = url.scheme() == QLatin1String("https");
    // Only http and https can be spoken over this socket.
    if (!tls && url.scheme() != QLatin1String("http")) throw ApiError(0, texts::refused);

    // Fully encoded parts are plain ASCII, so the Latin-1 conversion loses nothing. A path of `/a
    // b?x=1` gives the target `/a%20b?x=1`.
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (url.hasQuery()) target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray head = r.method + ' ' + target + " HTTP/1.1\r\n";
    // Sign-in details in the URL are left out of the Host header, while an explicit port stays in.
    head += "Host: " + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toLatin1() + "\r\n";
    head += "User-Agent: Corvante/1 (Qt; windows)\r\n";
    const QByteArray cookies = api->jar_->header();
    if (!cookies.isEmpty()) head += "cookie: " + cookies + "\r\n";
    for (const auto &[name, value] : r.headers) head += name + ": " + value + "\r\n";
    // The blank line ends the head; no body follows.
    head += "\r\n";

    auto line = std::make_unique<LiveSocket>(limits);
    api->lines_.removeAll(QPointer<LiveSocket>());
    api->lines_.append(QPointer<LiveSocket>(line.get()));
    // A null TLS configuration means a plain connection.
    line->open(url, head, tls ? &api->ssl_ : nullptr);
    while (!line->headArrived() && !line->finished()) co_await line->next();
    if (!line->headArrived()) throw headFailure(*line);
    if (api) api->jar_->take(line->setCookies());
    co_return line;
}

QCoro::Task<QByteArray> ApiPrivate::readBody(ReplyWatch *w, std::chrono::milliseconds limit)
{
    // This limit covers the whole body and is not restarted when data arrives, unlike the one in
    // `readStream`.
    w->startLimit(ReplyWatch::Abort::Body, limit);
    while (!w->finished()) co_await w->next();
    if (w->transportFailed() || !w->reply()) throw ApiError(0, texts::lost);
    co_return w->reply()->readAll();
}

QCoro::Task<QByteArray> ApiPrivate::readStream(ReplyWatch *w, std::chrono::milliseconds idle)
{
    // No byte for `idle` fails the body: Qt may never report a connection that
    // closed inside the chunked framing, and a stalled one would wait for ever.
    w->startLimit(ReplyWatch::Abort::Idle, idle);
    QByteArray buffer;
    while (true) {
        // Reading comes before the finished test, so bytes that arrive together with the end are
        // still collected.
        if (w->reply() && w->reply()->isOpen()) {
            const QByteArray more = w->reply()->readAll();
            if (!more.isEmpty()) {
                buffer += more;
                // Each piece restarts the idle limit, so a slow but steady download may take any
                // length of time.
                if (!w->finished()) w->startLimit(ReplyWatch::Abort::Idle, idle);
            }
        }
        if (w->finished()) break;
        co_await w->next();
    }
    // The idle case must be tested first: its abort also counts as a transport failure and would
    // otherwise be thrown as a `StreamError`.
    if (w->aborted() == ReplyWatch::Abort::Idle) throw ApiError(0, texts::lost);
    if (w->transportFailed())
        throw StreamError(w->errorString().isEmpty() ? texts::lost : w->errorString());
    co_return buffer;
}

// ---------------------------------------------------------------- Api

Api::Api(SecureStore *storage, Settings settings, QObject *parent)
    : QObject(parent), settings_(std::move(settings)), storage_(storage),
      http_(new QNetworkAccessManager(this)), jar_(CookieJar::forStore(storage))
{
    // Replaces the manager's default jar, so that the cookie header set in `send` is the one that
    // goes out.
    http_->setCookieJar(new NoCookies(http_));
    http_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // `ReplyWatch` deletes its reply itself, after the body has been read.
    http_->setAutoDeleteReplies(false);
    ssl_ = QSslConfiguration::defaultConfiguration();
    ssl_.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
    if (!settings_.caFile.isEmpty()) {
        // These certificates are added to the default ones; a file that yields none changes
        // nothing.
        const QList<QSslCertificate> extra = QSslCertificate::fromPath(settings_.caFile, QSsl::Pem);
        if (!extra.isEmpty()) ssl_.addCaCertificates(extra);
    }
}

Api::~Api()
{
    // Set before any request is resumed, because `send` and `openLine` test it to refuse new work.
    closing_ = true;
    // Each resumed request ends with an error; a caller that starts another one
    // meanwhile is refused at once.
    const QList<QPointer<ReplyWatch>> inflight = std::exchange(inflight_, {});
    for (const QPointer<ReplyWatch> &watch : inflight)
        if (watch) watch->end();
    const QList<QPointer<LiveSocket>> lines = std::exchange(lines_, {});
    for (const QPointer<LiveSocket> &line : lines)
        if (line) line->end();
}

void Api::dropLines()
{
    lines_.removeAll(QPointer<LiveSocket>());
    // Looping over a copy keeps the iteration valid if a drop leads to changes in `lines_`.
    const QList<QPointer<LiveSocket>> lines = lines_;
    for (const QPointer<LiveSocket> &line : lines)
        if (line) line->drop();
}

QCoro::Task<QJsonValue> Api::req(QString method, QString path, QJsonValue json)
{
    QPointer<Api> self(this);
    // Copied before the first wait, since the `Api` may be gone when the coroutine resumes.
    const ApiLimits lim = limits;
    ApiPrivate::Request r;
    r.method = method.toUtf8();
    r.path = path;
    // Undefined means no body at all; a JSON null is sent as the text `null`.
    if (!json.isUndefined()) {
        r.body = encodeJson(json);
        r.type = "application/json";
    }
    r.headers.append(qMakePair(QByteArray("accept"), QByteArray("application/json")));
    std::unique_ptr<ReplyWatch> w = co_await ApiPrivate::send(self, std::move(r), lim);
    const QByteArray raw = co_await ApiPrivate::readBody(w.get(), lim.body);
    DecodedAnswer decoded;
    if (raw.size() >= kParseOnWorker) {
        // The worker gets its own reference to the bytes and hands back the value.
        QFuture<DecodedAnswer> job = QtConcurrent::run([raw] { return decodeAnswer(raw); });
        decoded = co_await job;
    } else {
        decoded = decodeAnswer(raw);
    }
    if (!decoded.utf8) throw ApiError(0, texts::lost);
    const QJsonValue value = decoded.value;
    const int status = w->status();
    // A success whose body is empty or not JSON returns undefined rather than throwing.
    if (status >= 200 && status <= 299) co_return value;

    const QJsonValue err = value.isObject() ? value.toObject().value(QLatin1String("error")) : QJsonValue();
    // A 404 with `{"error":"No chat"}` carries that text; a 500 with an HTML page gives "Something
    // went wrong (500)."
    ApiError e(status, err.isString() ? err.toString() : texts::somethingWrong(status), value);
    // The hook runs before the throw, so the app learns of the closed account even if the caller
    // swallows the error.
    if (e.closed() && self && self->onClosed) {
        auto hook = self->onClosed; // the hook may replace itself
        hook(e.message);
    }
    throw e;
}

QCoro::Task<Api::RawResult> Api::raw(QString path, QByteArray bytes, QString type)
{
    QPointer<Api> self(this);
    const ApiLimits lim = limits;
    ApiPrivate::Request r;
    r.method = "POST";
    r.path = path;
    r.body = bytes;
    r.type = type.toUtf8();
    r.headers.append(qMakePair(QByteArray("accept"), QByteArray("application/json")));
    std::unique_ptr<ReplyWatch> w = co_await ApiPrivate::send(self, std::move(r), lim);
    const QByteArray body = co_await ApiPrivate::readBody(w.get(), lim.rawBody);
    if (!readUtf8Strict(body)) throw ApiError(0, texts::lost);
    // The status is handed back instead of being thrown, so callers must check it; a body that is
    // not JSON leaves `data` undefined.
    RawResult result;
    result.data = decodeJson(body);
    result.status = w->status();
    co_return result;
}

QCoro::Task<QByteArray> Api::bytes(QString path)
{
    QPointer<Api> self(this);
    const ApiLimits lim = limits;
    ApiPrivate::Request r;
    r.method = "GET";
    r.path = path;
    std::unique_ptr<ReplyWatch> w = co_await ApiPrivate::send(self, std::move(r), lim);
    QByteArray body = co_await ApiPrivate::readStream(w.get(), lim.streamIdle);
    // Only 200 counts, so other success codes such as 204 throw as well. The check follows the
    // read, so a broken transfer is reported as such first.
    if (w->status() != 200) throw ApiError(w->status(), texts::fileGone);
    co_return body;
}

QCoro::Task<QByteArray> Api::postBytes(QJsonValue json)
{
    QPointer<Api> self(this);
    const ApiLimits lim = limits;
    ApiPrivate::Request r;
    r.method = "POST";
    r.path = QStringLiteral("/api/video/voice");
    r.body = encodeJson(json);
    r.type = "application/json";
    std::unique_ptr<ReplyWatch> w = co_await ApiPrivate::send(self, std::move(r), lim);
    QByteArray body = co_await ApiPrivate::readStream(w.get(), lim.streamIdle);
    const int status = w->status();
    // The body is raw bytes on 200 and is tried as a JSON error otherwise. Unlike `req`, this does
    // not call `onClosed`.
    if (status == 200) co_return body;
    QString message = texts::somethingWrong(status);
    if (readUtf8Strict(body)) {
        const QJsonValue v = decodeJson(body);
        const QJsonValue err = v.isObject() ? v.toObject().value(QLatin1String("error")) : QJsonValue();
        if (err.isString()) message = err.toString();
    }
    throw ApiError(status, message);
}

// Gives the cookie header only for a target with the same scheme, host and port as the base URL
// and a path under it. In every other case the map is empty, which keeps the sign-in cookies from
// going to another place.
QMap<QString, QString> Api::signInHeaders(const QUrl &target) const
{
    QMap<QString, QString> out;
    jar_->load();
    if (jar_->isEmpty()) return out;
    const QUrl base(settings_.baseUrl);
    if (!base.isValid() || !target.isValid() || base.host().isEmpty()) return out;
    if (target.scheme().compare(base.scheme(), Qt::CaseInsensitive) != 0) return out;
    if (target.host().compare(base.host(), Qt::CaseInsensitive) != 0) return out;
    const int defaultPort = base.scheme() == QLatin1String("https") ? 443 : 80;
    if (target.port(defaultPort) != base.port(defaultPort)) return out;
    if (!target.userInfo().isEmpty()) return out;
    // Compare paths with their dot segments resolved, so "/base/../x" is not "under" "/base".
    const QString basePath = base.path();
    const QString path = QUrl(QStringLiteral("http://h")).resolved(QUrl(target.path())).path();
    // The added slash keeps `/baseline` from passing as part of `/base`; the bare base path itself
    // is accepted.
    if (!basePath.isEmpty() && basePath != QLatin1String("/") && path != basePath
        && !path.startsWith(basePath + QLatin1Char('/')))
        return out;
    out.insert(QStringLiteral("cookie"), QString::fromUtf8(jar_->header()));
    return out;
}

QCoro::Task<void> Api::forgetCookies()
{
    jar_->load();
    jar_->forget();
    co_return;
}

QString seg(const QString &value)
{
    // "." and ".." would be read as path steps; encode their dots too (requests
    // holding such a step are refused before sending).
    if (value == QLatin1String(".")) return QStringLiteral("%2E");
    if (value == QLatin1String("..")) return QStringLiteral("%2E%2E");
    // Slashes are encoded too, so a value stays one path segment: `a/b` becomes `a%2Fb`.
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// For query values: `a&b` becomes `a%26b` and cannot start another parameter. Dots need no special
// care here, as they are not path steps.
QString qv(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

} // namespace quel
