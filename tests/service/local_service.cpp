/*
 * Runs an HTTP or HTTPS server on the loopback interface that keeps its users and sessions in
 * memory and can be told to misbehave on chosen paths. A request is copied by `arrive`, put
 * through the queued faults by `dispatch`, and handed by `route` to the first part that claims its
 * path; `write` then puts the answer on the socket byte by byte. Events take another way: `push`
 * records them in the user's sessions and sends them down the open live lines. `LocalService` is
 * the outer face over the shared state in `Impl`, and its constructor connects the parts to each
 * other before `listen` lets requests in.
 */
#include "service/local_service.h"

#include "service/accounts.h"
#include "service/keys_state.h"
#include "service/messages.h"
#include "service/chats.h"
#include "service/forms.h"
#include "service/maker.h"
#include "service/orders.h"
#include "service/dashboard.h"
#include "service/khata.h"
#include "service/run_certs.h"
#include "service/calls_state.h"
#include "service/sites_feed_video.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <functional>

namespace quel::service {

namespace {

// Both texts go out from signedIn(): this one with a 401, the next with a 410.
const QString kSignIn = QStringLiteral("Please sign in again.");
const QString kClosed = QStringLiteral("This account has been closed.");
// The default length of a session's replay history, and the value clearFaults() goes back to after
// setReplayKept() changed it.
constexpr int kEventsKept = 1000;

// The phrase for the status line. A status missing from the table still gets a word, so the line
// keeps its three parts: 418 goes out as "HTTP/1.1 418 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Each byte becomes two hex digits, so 16 bytes give a token of 32 characters, all of them fit for
// a cookie value. The buffer may start uninitialized because the loop sets every byte.
QByteArray randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (int i = 0; i < bytes; ++i) raw[i] = char(QRandomGenerator::system()->bounded(256));
    return raw.toHex();
}

// A method outside the list becomes "OTHER", which equals none of the names that route() compares
// with.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    default: return "OTHER";
    }
}

// One piece of a chunked body: the size in hex, then the data. The 23 bytes of "event:
// hello\ndata: {}\n\n" are sent behind "17". Empty data would give "0\r\n\r\n", which is the mark
// that ends the whole body.
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

} // namespace

// One request, copied out of the server's object (which is reused for the next
// request on the same connection).
struct Req {
    QByteArray method;
    QString path; // percent-encoding kept
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Turns null by itself when the socket is deleted, which can happen while a delayed request
    // waits for its timer. Code that writes to it tests it first.
    QPointer<QTcpSocket> socket;
    QList<QByteArray> setCookies; // added by fault injection
    // Set once the request has waited out a Delay fault. Its second pass through dispatch() then
    // takes neither another delay nor a second set of cookies.
    bool delayed = false;
    bool loseAnswer = false; // handled as usual, but the answer never goes out
    bool closeBeforeHead = false; // handled as usual, then closed before any byte of the answer
    int bodyDelayMs = 0; // the body goes out this much after the head

    // All values of a header in the order they came, since a header such as Cookie may be
    // repeated. Names match in any letter case; callers that want one value take `.value(0)`,
    // which is empty when the header is absent.
    QList<QByteArray> header(const QByteArray &name) const
    {
        QList<QByteArray> out;
        for (const auto &[k, v] : headers)
            if (k.compare(name, Qt::CaseInsensitive) == 0) out.append(v);
        return out;
    }
    // A body that is not valid JSON, or is not an object, gives an empty object, so its fields
    // then read as missing.
    QJsonObject jsonBody() const { return QJsonDocument::fromJson(body).object(); }
};

// A closed user stays in the list, which is how signedIn() can tell a closed account (410) from an
// unknown one (401).
struct User {
    QString id;
    QString email;
    QString name;
    QString phone;
    bool closed = false;
};

// One event as it is kept for replay. The ids come from a single counter shared by all users, so
// within one session they rise but may have gaps.
struct Event {
    qint64 id = 0;
    QString name;
    // The payload already turned into text by push(), so a replay sends the same bytes as the
    // first delivery.
    QByteArray data;
};

// Stored in `sessions` under its own token. Events gather here even while no live line is open,
// which is what a later reconnect draws on.
struct Session {
    QString token;
    QString userId;
    QString agent;   // the User-Agent of its last request
    qint64 used = 0; // epoch ms of its last request
    qint64 serial = 0; // in the order the sessions were made
    QList<Event> events; // the last kEventsKept, for replay
};

// One open live line. It names its session by token and not by pointer, because entries of the
// session hash can move or vanish while the line is open.
struct Stream {
    QString token;
    QString sid;
    QPointer<QTcpSocket> socket;
    // A stalled line: what is written goes no further than `held` until the stall
    // ends; the first write after the stall began is cut inside its chunk.
    bool stalled = false;
    // True from the start of a stall until a write has been cut; later writes in the same stall
    // are held whole.
    bool cutNext = false;
    double cutAt = 0.5; // where in that chunk, as a share of its bytes
    // Bytes kept back during a stall, in the order they were written.
    QByteArray held;
};

// One queued misbehaviour. An empty path matches any path. The kind decides which fields count:
// Fail uses status, body and headers, SetCookie puts the cookie text in body, Delay and SlowBody
// use ms. The functions that queue faults fill the fields by position, so a new field belongs at
// the end.
struct Fault {
    enum Kind { Fail, Delay, Drop, Malformed, SetCookie, SlowBody, Stall, Refuse, Lose, LoseBeforeHead } kind;
    QString path;
    int status = 0;
    QByteArray body;
    int ms = 0;
    // Uses left. It is lowered after a use, so a fault queued with 0 still strikes once.
    int times = 1;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool close = false; // Stall: close the connection after the cut chunk-size line
};

// Takes over all requests from the Qt server. `onRequest` must be set before listening starts,
// since calling an empty std::function throws.
class HttpFront final : public QAbstractHttpServer {
public:
    std::function<void(const QHttpServerRequest &, QTcpSocket *)> onRequest;
    using QAbstractHttpServer::QAbstractHttpServer;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        onRequest(request, socket);
        // Reports the request as handled whatever happened to it, so Qt writes no answer of its
        // own beside the one written by hand.
        return true;
    }
    // The base class requires this function; with handleRequest() returning true there is nothing
    // for it to do.
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override {}
};

struct LocalService::Impl {
    LocalService *q;
    Options options;
    // Owned by the LocalService as its QObject parent, not by this struct.
    HttpFront *server = nullptr;
    RunCertificates certs;
    quint16 port = 0;
    QTimer keepAlive;
    std::unique_ptr<Accounts> accounts;
    SitesFeedVideo *extras = nullptr;
    Forms forms;
    CallsState *callsState = nullptr;
    Orders *orders = nullptr;
    Maker *maker = nullptr;
    Dashboard *dashboard = nullptr;
    Khata *khata = nullptr;

    QList<User> users;
    QHash<QString, QJsonObject> locations; // user id -> the last {lat, lng, accuracy} posted
    QHash<QString, Session> sessions;
    // The `disconnected` handler set in openStream() removes entries from this list, and aborting
    // a socket can run it at once. A loop that closes sockets must therefore expect the list to
    // shrink under it.
    QList<Stream> streams;
    QList<Fault> faults;
    // The next two members are built from this one, and members are initialized in the order they
    // are declared, so `keys`, `messages` and `chats` must stay in this order.
    KeysState keys;
    Messages messages{keys};
    Chats chats{keys, messages};
    // Starts at 1, so a client that reports 0 as its last event gets the whole history that is
    // kept.
    qint64 nextEventId = 1;
    // How many events push() leaves in a session's history; 0 turns replay off while live delivery
    // goes on.
    int replayKept = kEventsKept;
    int nextUserNumber = 1;
    qint64 nextSessionSerial = 0;

    // The maker's website's manifest of the newest desktop build (404 when unset).
    int manifestStatus = 404;
    QByteArray manifestBody;

    // Users whose devices are cut off until the deadline: every request of theirs
    // is dropped on arrival.
    QHash<QString, QDeadlineTimer> offline;

    // Keyed by the path with its percent-encoding, as are `lastHeaders` and `paths`. Arrivals are
    // recorded before faults act, so a refused request is in here too.
    QHash<QString, int> counts;
    QHash<QString, QList<QPair<QByteArray, QByteArray>>> lastHeaders;
    QStringList paths;
    // Each request that had a query: its path and the query's item names.
    QList<std::pair<QString, QStringList>> queried;

    // Null for an unknown id. The pointer leads into the `users` list and holds only until a user
    // is added or removed.
    User *user(const QString &id)
    {
        for (auto &u : users)
            if (u.id == id) return &u;
        return nullptr;
    }

    // ---- writing answers (by hand, so any status and repeated headers go out as given)

    static void write(const Req &r, int status, const QByteArray &body,
                      const QByteArray &type = "application/json",
                      const QList<QByteArray> &cookies = {},
                      const QList<QPair<QByteArray, QByteArray>> &extra = {})
    {
        // A client that has left gets nothing, but whatever the handler stored before this point
        // stays stored.
        if (!r.socket || r.socket->state() != QAbstractSocket::ConnectedState) return;
        // Tested before `loseAnswer`, so a request marked with both is cut without a byte going
        // out.
        if (r.closeBeforeHead) {
            r.socket->abort();
            return;
        }
        if (r.loseAnswer) {
            // The head and the start of a body that never ends: the client cannot
            // take it for an unanswered request and send it again by itself.
            r.socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\nContent-Length: "
                            + QByteArray::number(body.size() + 100) + "\r\n\r\n" + body.left(body.size() / 2));
            // Closes only after the pending bytes have gone out. For a body of 40 bytes the client
            // is promised 140, receives 20, and then sees the connection end.
            r.socket->disconnectFromHost();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
        // An empty body carries no Content-Type, whatever type was passed in.
        if (!type.isEmpty() && !body.isEmpty()) head += "Content-Type: " + type + "\r\n";
        // With its own framing headers a caller decides how the body is delimited. Adding a
        // Content-Length on top would give the client two answers to where the body ends.
        bool ownLength = false;
        // A length or a chunked framing given by the caller (with a body framed to match).
        for (const auto &[k, v] : extra)
            ownLength |= k.compare("content-length", Qt::CaseInsensitive) == 0
                         || k.compare("transfer-encoding", Qt::CaseInsensitive) == 0;
        if (!ownLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        // Each cookie has a line of its own, because Set-Cookie values cannot be joined by commas
        // as other repeated headers can. Cookies from faults come before those of the handler.
        for (const QByteArray &c : r.setCookies) head += "Set-Cookie: " + c + "\r\n";
        for (const QByteArray &c : cookies) head += "Set-Cookie: " + c + "\r\n";
        for (const auto &[k, v] : extra) head += k + ": " + v + "\r\n";
        head += "\r\n";
        if (r.bodyDelayMs <= 0 || body.isEmpty()) {
            r.socket->write(head + body);
            return;
        }
        // The head is flushed alone so the client sees status and headers first. It already
        // declares the full length, so the client goes on waiting for the body.
        r.socket->write(head);
        r.socket->flush();
        // The socket is the timer's context object, so the late write is dropped if the socket is
        // deleted first. The body is copied into the lambda because the caller's reference will be
        // gone by then.
        QTimer::singleShot(r.bodyDelayMs, r.socket.data(), [sock = r.socket, body] {
            if (sock && sock->state() == QAbstractSocket::ConnectedState) sock->write(body);
        });
    }

    // A video's bytes, or the part a "range: bytes=first-[last]" asks for, as a
    // media server answers players that seek.
    static void writeRanged(const Req &r, const QByteArray &body, const QByteArray &type)
    {
        // Sent with the full answer as well, which tells a player that it may ask for parts later.
        const QList<QPair<QByteArray, QByteArray>> accept{{"Accept-Ranges", "bytes"}};
        const QByteArray range = r.header("range").value(0).trimmed();
        // No range, or one in another unit, gets the whole body with 200.
        if (!range.startsWith("bytes=")) {
            write(r, 200, body, type, {}, accept);
            return;
        }
        // For a body of 1000 bytes, "bytes=900-" splits into "900" and an empty end, so `last`
        // stays 999 and 100 bytes go out. "bytes=900-5000" is cut back to the same range.
        const QList<QByteArray> ends = range.mid(6).split('-');
        bool okFirst = false, okLast = true;
        const qint64 first = ends.value(0).toLongLong(&okFirst);
        qint64 last = body.size() - 1;
        if (ends.size() == 2 && !ends.at(1).isEmpty()) last = qMin(last, ends.at(1).toLongLong(&okLast));
        // A form without a first byte, such as "bytes=-500", fails here because its first part is
        // empty. A list such as "bytes=0-1,5-6" splits into three parts and fails too. An empty
        // body has `last` at -1, so no range fits it.
        if (ends.size() != 2 || !okFirst || !okLast || first < 0 || first > last) {
            // The star stands for the range that could not be served; the client still learns the
            // full size from the number after it.
            write(r, 416, {}, type, {}, {{"Content-Range", "bytes */" + QByteArray::number(body.size())}});
            return;
        }
        // Both ends are inclusive, hence the + 1 in the length: bytes 0 to 99 are 100 bytes.
        write(r, 206, body.mid(first, last - first + 1), type, {},
              {{"Accept-Ranges", "bytes"},
               {"Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                     + QByteArray::number(body.size())}});
    }

    static void writeJson(const Req &r, int status, const QJsonObject &o, const QList<QByteArray> &cookies = {})
    {
        write(r, status, json(o), "application/json", cookies);
    }

    // ---- faults

    Fault *takeFault(const QString &path, Fault::Kind kind)
    {
        // Finds the oldest fault of this kind that fits the path but leaves it in the queue;
        // spend() does the counting. The pointer is good only until the list changes, so callers
        // copy the fields they need before they call spend().
        for (qsizetype i = 0; i < faults.size(); ++i) {
            Fault &f = faults[i];
            if (f.kind != kind || !(f.path.isEmpty() || f.path == path)) continue;
            return &f;
        }
        return nullptr;
    }
    void spend(Fault *f)
    {
        // With times at 3 the first two calls lower it to 2 and 1 and keep the fault; the third
        // brings it to 0 and removes it. The fault is found again by its address, so the list must
        // not have changed since takeFault() returned it.
        if (--f->times > 0) return;
        for (qsizetype i = 0; i < faults.size(); ++i)
            if (&faults[i] == f) {
                faults.removeAt(i);
                return;
            }
    }

    // ---- requests

    void arrive(const QHttpServerRequest &request, QTcpSocket *socket)
    {
        Req r;
        r.method = methodName(request.method());
        // Routing and counting both work on the encoded path, so a path with an escaped character
        // must be given in its escaped form to match a fault or a count.
        r.path = request.url().path(QUrl::FullyEncoded);
        r.query = request.query();
        r.headers = request.headers();
        r.body = request.body();
        r.socket = socket;
        counts[r.path] += 1;
        lastHeaders[r.path] = r.headers;
        paths.append(r.path);
        if (!r.query.isEmpty()) {
            QStringList names;
            // Names are kept without their values, and a name that appears twice is listed twice.
            for (const auto &item : r.query.queryItems()) names.append(item.first);
            queried.append({r.path, names});
        }
        // Control requests are exempt from the cut-off, so an offline user's state can still be
        // changed from outside.
        if (!r.path.startsWith(QLatin1String("/_test/"))) {
            // The cut-off finds its user through the session cookie. A request without a known
            // session belongs to nobody and passes.
            const auto token = sessionToken(r);
            const auto off = token ? offline.constFind(sessions.value(*token).userId) : offline.constEnd();
            // An expired entry is left in the hash and simply has no effect.
            if (off != offline.constEnd() && !off->hasExpired()) {
                if (r.socket) r.socket->abort();
                return;
            }
        }
        dispatch(std::move(r));
    }

    void dispatch(Req r)
    {
        // Extra cookies go on whatever answer this request gets.
        if (!r.delayed) {
            // Unlike the other kinds, all matching cookie faults act on one request, each adding
            // its cookie. The index moves on only when nothing was removed, since a removal shifts
            // the next fault into the same place.
            for (qsizetype i = 0; i < faults.size();) {
                Fault &f = faults[i];
                if (f.kind == Fault::SetCookie && (f.path.isEmpty() || f.path == r.path)) {
                    r.setCookies.append(f.body);
                    if (--f.times <= 0) {
                        faults.removeAt(i);
                        continue;
                    }
                }
                ++i;
            }
            if (Fault *f = takeFault(r.path, Fault::Delay)) {
                // Copied first because spend() may delete the fault that `f` points to.
                const int ms = f->ms;
                spend(f);
                r.delayed = true;
                // The lambda holds its own copy of the request. With `q` as context the timer does
                // nothing once the service is destroyed.
                QTimer::singleShot(ms, q, [this, r]() mutable {
                    // A request whose client went away meanwhile is still handled (a
                    // post is stored), but takes no fault meant for a later request.
                    if (!r.socket || r.socket->state() != QAbstractSocket::ConnectedState) {
                        // Without a socket write() returns at once, so the handler does its work
                        // and its answer goes nowhere.
                        r.socket = nullptr;
                        route(r);
                        return;
                    }
                    // The second pass goes on to the other fault kinds, so a delay can be combined
                    // with, for example, a failure.
                    dispatch(std::move(r));
                });
                return;
            }
        }
        // From here the order matters. Refuse and Stall end the request before any handler runs;
        // Lose, LoseBeforeHead and SlowBody only mark it and go on; Fail, Drop and Malformed
        // answer in place of the handler. A mark therefore also applies to the answer that Fail or
        // Malformed writes.
        if (Fault *f = takeFault(r.path, Fault::Refuse)) {
            spend(f);
            if (r.socket) r.socket->abort();
            return;
        }
        if (Fault *f = takeFault(r.path, Fault::Stall)) {
            const bool close = f->close;
            spend(f);
            stall(r, close);
            return;
        }
        if (Fault *f = takeFault(r.path, Fault::Lose)) {
            spend(f);
            r.loseAnswer = true;
        }
        // Differs from Refuse in that the handler still runs: the request takes effect, yet the
        // client sees a connection closed without an answer.
        if (Fault *f = takeFault(r.path, Fault::LoseBeforeHead)) {
            spend(f);
            r.closeBeforeHead = true;
        }
        if (Fault *f = takeFault(r.path, Fault::SlowBody)) {
            r.bodyDelayMs = f->ms;
            spend(f);
        }
        // The handler is never reached, so a failed post stores nothing.
        if (Fault *f = takeFault(r.path, Fault::Fail)) {
            const int status = f->status;
            const QByteArray body = f->body;
            const auto extra = f->headers;
            spend(f);
            write(r, status, body, "application/json", {}, extra);
            return;
        }
        if (Fault *f = takeFault(r.path, Fault::Drop)) {
            spend(f);
            drop(r);
            return;
        }
        if (Fault *f = takeFault(r.path, Fault::Malformed)) {
            spend(f);
            // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. Status and
            // length are in order, so only a client that checks the text itself will notice. The
            // space after \x28 also ends the escape, which would otherwise take in further hex
            // digits.
            write(r, 200, QByteArray("{\"text\": \"bad \xC3\x28 byte\"}"));
            return;
        }
        route(r);
    }

    void drop(const Req &r)
    {
        if (!r.socket) return;
        // The live line is chunked; other answers declare a length they never
        // reach. (Qt 6.4 over plain HTTP can take a chunked body cut after some
        // data for a complete one, so a declared length is the surer cut there.)
        const bool stream = r.path == QLatin1String("/api/quel/stream");
        // The JSON part is 12 bytes of an unfinished object, sent under a declared length of 112.
        // The stream part is a whole event, so there the only thing lacking is the closing zero
        // chunk.
        const QByteArray part = stream ? QByteArray("event: hello\ndata: {}\n\n") : QByteArray("{\"partial\": ");
        QByteArray head = "HTTP/1.1 200 OK\r\n";
        head += stream ? "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n"
                       : "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(part.size() + 100) + "\r\n";
        for (const QByteArray &c : r.setCookies) head += "Set-Cookie: " + c + "\r\n";
        head += "\r\n";
        r.socket->write(head + (stream ? chunk(part) : part));
        // Closing after the pending bytes went out: the body's end never comes.
        r.socket->disconnectFromHost();
    }

    // A chunked answer that stops inside a chunk-size line: the connection then
    // stays open and silent, or closes.
    void stall(const Req &r, bool close)
    {
        if (!r.socket) return;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n";
        for (const QByteArray &c : r.setCookies) head += "Set-Cookie: " + c + "\r\n";
        head += "\r\n";
        // After one complete chunk comes a lone "1": the start of the next size, with no line end
        // to say whether more digits follow. A client that parses chunks is left waiting in the
        // middle of that line.
        r.socket->write(head + chunk("the first part of the body") + "1");
        // Flushed now so the partial line leaves even if nothing else is ever written to this
        // socket.
        r.socket->flush();
        if (close) r.socket->disconnectFromHost();
    }

    // Looks through every Cookie header and each of its parts for a `qsid` that names a live
    // session. An unknown token is passed over, so a stale cookie ahead of a good one does not
    // hide it.
    std::optional<QString> sessionToken(const Req &r) const
    {
        for (const QByteArray &h : r.header("cookie")) {
            for (const QByteArray &part : h.split(';')) {
                const QByteArray p = part.trimmed();
                if (p.startsWith("qsid=")) {
                    const QString token = QString::fromUtf8(p.mid(5));
                    if (sessions.contains(token)) return token;
                }
            }
        }
        return std::nullopt;
    }

    // The signed-in user, or an answer already written (401 / 410).
    User *signedIn(const Req &r, QString *tokenOut = nullptr)
    {
        // A missing cookie, an ended session and a removed user all lead to the same 401.
        const auto token = sessionToken(r);
        User *u = token ? user(sessions.value(*token).userId) : nullptr;
        if (!u) {
            writeJson(r, 401, QJsonObject{{"error", kSignIn}});
            return nullptr;
        }
        if (u->closed) {
            writeJson(r, 410, QJsonObject{{"error", kClosed}, {"closed", true}});
            return nullptr;
        }
        // The entry exists, since sessionToken() returns only tokens found in the hash, so the
        // brackets add no new session here. A closed account returns earlier and leaves its
        // session's `used` and `agent` as they were.
        Session &s = sessions[*token];
        s.used = QDateTime::currentMSecsSinceEpoch();
        s.agent = QString::fromUtf8(r.header("user-agent").value(0));
        if (tokenOut) *tokenOut = *token;
        return u;
    }

    void route(const Req &r)
    {
        // The tests run from top to bottom and the first match wins, so a new exact path must
        // stand above any `owns` test that would also accept it. Branches that took a request
        // return; what falls through ends in the 404 at the bottom.
        const QString &p = r.path;
        if (p.startsWith(QLatin1String("/_test/"))) {
            // With control switched off these paths skip the rest of the chain and get the same
            // 404 as an unknown path.
            if (options.control) {
                control(r);
                return;
            }
        } else if (p == QLatin1String("/downloads/quelmo-version.json") && r.method == "GET") {
            // The maker's website: served here too, so a run can show the update offer.
            write(r, manifestStatus, manifestBody, "application/json");
            return;
        } else if (p == QLatin1String("/api/accounts/me") && r.method == "GET") {
            if (User *u = signedIn(r))
                writeJson(r, 200, QJsonObject{{"id", u->id}, {"email", u->email}, {"name", u->name}});
            return;
        } else if (p == QLatin1String("/api/accounts/app/phone") && r.method == "GET") {
            if (User *u = signedIn(r)) writeJson(r, 200, QJsonObject{{"phone", u->phone}});
            return;
        } else if (p == QLatin1String("/api/accounts/location") && r.method == "POST") {
            // Where the user is, for the distances of the dashboard's catalogue.
            if (User *u = signedIn(r)) {
                const QJsonObject o = QJsonDocument::fromJson(r.body).object();
                const QJsonValue lat = o.value("lat"), lng = o.value("lng"), acc = o.value("accuracy");
                // A missing field or a number sent as text fails isDouble(). The limits themselves
                // are allowed: latitude 90 passes and 90.5 gets a 400. Accuracy is checked for its
                // type but not for its range.
                if (!lat.isDouble() || !lng.isDouble() || !acc.isDouble() || std::abs(lat.toDouble()) > 90 ||
                    std::abs(lng.toDouble()) > 180) {
                    writeJson(r, 400, QJsonObject{{"error", QStringLiteral("Invalid location.")}});
                    return;
                }
                locations.insert(u->id, QJsonObject{{"lat", lat}, {"lng", lng}, {"accuracy", acc}});
                writeJson(r, 200, QJsonObject{{"ok", true}});
            }
            return;
        } else if (p == QLatin1String("/api/accounts/logout") && r.method == "POST") {
            QString token;
            if (!signedIn(r, &token)) return;
            // The session ends before the answer is written, so by the time the client reads the
            // 200 its token no longer works and its live lines have been told to close.
            endSession(token);
            writeJson(r, 200, QJsonObject{{"ok", true}},
                      {QByteArray("qsid=; Path=/; Max-Age=0; HttpOnly; Secure")});
            return;
        } else if (p == QLatin1String("/api/quel/stream") && r.method == "GET") {
            // Writes its own head and keeps the socket, so the usual write() is used only when
            // sign-in fails.
            openStream(r);
            return;
        } else if (Accounts::owns(p)) {
            // Stays empty for account paths that need no session, which the handler receives as
            // its user id.
            QString userId;
            if (Accounts::needsSession(p)) {
                User *u = signedIn(r);
                if (!u) return;
                userId = u->id;
            }
            const AccountAnswer a = accounts->answer(r.method, p, r.body, userId);
            write(r, a.status, a.body, a.type, a.cookies);
            return;
        } else if (KeysState::owns(p)) {
            if (User *u = signedIn(r)) {
                const KeysAnswer a = keys.answer(r.method, p, r.query, r.body, u->id);
                // The answer may be a list or an object at the top level, and each needs its own
                // way into a QJsonDocument.
                write(r, a.status, a.body.isArray() ? QJsonDocument(a.body.toArray()).toJson(QJsonDocument::Compact)
                                                    : json(a.body.toObject()));
            }
            return;
        } else if (Chats::owns(p)) {
            if (User *u = signedIn(r)) {
                const ChatsAnswer a = chats.answer(r.method, p, r.query, r.body, u->id);
                write(r, a.status, a.body, a.type);
            }
            return;
        } else if (Messages::owns(p)) {
            if (User *u = signedIn(r)) {
                const MessagesAnswer a = messages.answer(r.method, p, r.query, r.body, u->id);
                write(r, a.status, a.body, a.type);
            }
            return;
        } else if (Dashboard::owns(r.method, p)) {
            if (User *u = signedIn(r)) {
                const ExtraCall call{r.method, p, r.query, r.header("content-type").value(0), r.body, u->id};
                const ExtraAnswer a = dashboard->answer(call);
                write(r, a.status, a.body, a.type);
            }
            return;
        } else if (Khata::owns(r.method, p)) {
            if (User *u = signedIn(r)) {
                const ExtraCall call{r.method, p, r.query, r.header("content-type").value(0), r.body, u->id};
                const ExtraAnswer a = khata->answer(call);
                write(r, a.status, a.body, a.type);
            }
            return;
        } else if (Orders::owns(p)) {
            if (User *u = signedIn(r)) {
                const ExtraCall call{r.method, p, r.query, r.header("content-type").value(0), r.body, u->id};
                const ExtraAnswer a = orders->answer(call);
                write(r, a.status, a.body, a.type);
            }
            return;
        } else if (Maker::owns(p)) {
            QString token;
            if (User *u = signedIn(r, &token)) {
                // Gets the session's token as well as the user, because the hooks given to it in
                // the constructor name and end sessions by token.
                const ExtraAnswer a = maker->answer(MakerCall{r.method, p, r.body, u->id, token});
                write(r, a.status, a.body, a.type);
            }
            return;
        } else if (Forms::owns(p)) {
            // Signing in is required, but the answer does not depend on who is signed in.
            if (signedIn(r)) {
                const FormsAnswer a = forms.answer(r.method, p, r.query, r.body);
                write(r, a.status, a.body);
            }
            return;
        } else if (CallsState::owns(p)) {
            if (User *u = signedIn(r)) {
                const ExtraCall call{r.method, p, r.query, r.header("content-type").value(0), r.body, u->id};
                const ExtraAnswer a = callsState->answer(call);
                write(r, a.status, a.body, a.type);
            }
            return;
        } else if (SitesFeedVideo::owns(p)) {
            if (User *u = signedIn(r)) {
                const ExtraCall call{r.method, p, r.query, r.header("content-type").value(0), r.body, u->id};
                const ExtraAnswer a = extras->answer(call);
                // Only a successful video answer is cut into ranges; an error keeps its own status
                // even if the request had a Range header.
                if (a.status == 200 && a.type.startsWith("video/")) writeRanged(r, a.body, a.type);
                else write(r, a.status, a.body, a.type);
            }
            return;
        }
        writeJson(r, 404, QJsonObject{{"error", QStringLiteral("Not found.")}});
    }

    // ---- sessions and the live line

    void endSession(const QString &token)
    {
        // Walks backwards so a removal does not shift entries still to be visited. The bounds are
        // tested again on each turn because closing a socket can run the handler that shortens the
        // list.
        for (qsizetype i = streams.size() - 1; i >= 0; --i) {
            if (i >= streams.size() || streams[i].token != token) continue;
            // The entry leaves the list before its socket is touched, so the `disconnected`
            // handler has nothing left to remove for it.
            const QPointer<QTcpSocket> s = streams.takeAt(i).socket;
            if (s) {
                // The zero chunk ends the body properly: the client sees a finished stream rather
                // than a broken one.
                s->write("0\r\n\r\n");
                s->disconnectFromHost();
            }
        }
        sessions.remove(token);
    }

    void openStream(const Req &r)
    {
        QString token;
        if (!signedIn(r, &token)) return;
        // Absent, it is an empty string, so lines of one session that give no id replace one
        // another.
        const QString sid = r.query.queryItemValue(QStringLiteral("sid"), QUrl::FullyDecoded);
        // One line per session and line id: a reconnect replaces the old one. The
        // old sockets are cut only after the list is updated, since a cut socket's
        // `disconnected` edits the list itself.
        QList<QPointer<QTcpSocket>> replaced;
        for (qsizetype i = streams.size() - 1; i >= 0; --i) {
            if (streams[i].token == token && streams[i].sid == sid) {
                replaced.append(streams[i].socket);
                streams.removeAt(i);
            }
        }
        for (const QPointer<QTcpSocket> &s : replaced)
            if (s) s->abort();
        // Happens when a delayed request's client has left. The older line was replaced all the
        // same, as it would be for a client that stayed.
        if (!r.socket) return;
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                          "Cache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n";
        for (const QByteArray &c : r.setCookies) head += "Set-Cookie: " + c + "\r\n";
        head += "\r\n";
        // Carries no id, so it does not change the last event id that the client keeps.
        QByteArray first = "event: hello\ndata: {}\n\n";
        // Replay what this session missed after the last event the client took.
        const QList<QByteArray> last = r.header("last-event-id");
        if (!last.isEmpty()) {
            bool ok = false;
            // A value that is not a number means no replay, and the line opens with the greeting
            // alone.
            const qint64 after = last.first().trimmed().toLongLong(&ok);
            if (ok)
                for (const Event &e : sessions.value(token).events)
                    if (e.id > after) first += frame(e);
        }
        // With events 3 to 7 kept and a last id of 5, this chunk holds the greeting followed by 6
        // and 7. It is written before the line joins `streams`, so no newer event can get ahead of
        // the replay.
        r.socket->write(head + chunk(first));
        Stream s;
        s.token = token;
        s.sid = sid;
        s.socket = r.socket;
        streams.append(s);
        // Also clears out entries whose socket was deleted and is now null.
        QObject::connect(r.socket, &QTcpSocket::disconnected, q, [this, sock = r.socket] {
            for (qsizetype i = streams.size() - 1; i >= 0; --i)
                if (streams[i].socket == sock || !streams[i].socket) streams.removeAt(i);
        });
    }

    static QByteArray frame(const Event &e)
    {
        // The id line is what the client sends back as Last-Event-ID. Event 7 named "note" with
        // data {} becomes "id: 7\nevent: note\ndata: {}\n\n", where the blank line ends the event.
        QByteArray out = "id: " + QByteArray::number(e.id) + "\nevent: " + e.name.toUtf8() + "\n";
        // A line break inside the data would end the field, so each line gets its own "data: ",
        // and the client joins them again.
        for (const QByteArray &line : e.data.split('\n')) out += "data: " + line + "\n";
        return out + "\n";
    }

    QString push(const QString &userId, const QString &name, const QJsonValue &data)
    {
        Event e;
        // An id is used up even when the user has no session to receive the event.
        e.id = nextEventId++;
        e.name = name;
        if (data.isObject()) e.data = QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
        else if (data.isArray()) e.data = QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact);
        else {
            // QJsonDocument takes only an array or an object at the top level, so a plain value is
            // wrapped in an array and the brackets are cut off: "hi" becomes ["hi"] and then "hi",
            // with its quotes kept.
            const QByteArray a = QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact);
            e.data = a.mid(1, a.size() - 2);
        }
        for (auto it = sessions.begin(); it != sessions.end(); ++it) {
            if (it->userId != userId) continue;
            // Stored whether or not a line is open. The oldest events go once the history exceeds
            // `replayKept`; the live delivery below uses `e` itself, so it works even when nothing
            // is kept.
            it->events.append(e);
            while (it->events.size() > replayKept) it->events.removeFirst();
            for (Stream &s : streams)
                if (s.token == it->token) toStream(s, chunk(frame(e)));
        }
        return QString::number(e.id);
    }

    void ping()
    {
        // A line that starts with a colon is a comment in an event stream: it keeps the connection
        // busy without reaching the client's event handlers. A stalled line holds it back like any
        // other write.
        for (Stream &s : streams) toStream(s, chunk(": keep-alive\n\n"));
    }

    // Every write to a live line goes through here, so a stall can hold it back.
    static void toStream(Stream &s, const QByteArray &bytes)
    {
        if (!s.socket) return;
        if (!s.stalled) {
            s.socket->write(bytes);
            return;
        }
        // A single byte cannot be cut in two, so it is held whole and the cut waits for the next
        // longer write.
        if (s.cutNext && bytes.size() > 1) {
            // Cut inside the chunk: the first part goes out, the rest waits.
            s.cutNext = false;
            // At 0.5 a chunk of 40 bytes sends 20 and holds 20. The clamp leaves at least one byte
            // on each side, so a share of 0 or 1 still cuts inside the chunk.
            const qsizetype n = std::clamp<qsizetype>(qsizetype(double(bytes.size()) * s.cutAt), 1, bytes.size() - 1);
            s.socket->write(bytes.left(n));
            s.socket->flush();
            s.held += bytes.mid(n);
            return;
        }
        s.held += bytes;
    }

    // Null once the line has closed. The pointer must not be kept across a change to `streams`.
    Stream *streamOf(const QTcpSocket *socket)
    {
        for (Stream &s : streams)
            if (s.socket == socket) return &s;
        return nullptr;
    }

    // ---- control paths

    void control(const Req &r)
    {
        // A missing or malformed body reads as an empty object, so each command then runs on its
        // defaults.
        const QJsonObject b = r.jsonBody();
        const QString p = r.path.mid(6); // after "/_test"
        // A missing field gives an empty string. For the fault commands an empty path means any
        // path, the control paths themselves included.
        const auto text = [&](const char *k) { return b.value(QLatin1String(k)).toString(); };
        const auto times = [&] { return b.value(QLatin1String("times")).toInt(1); };
        if (p == QLatin1String("/users")) {
            writeJson(r, 200, QJsonObject{{"id", q->addUser(text("email"), text("name"), text("phone"))}});
        } else if (p == QLatin1String("/sessions")) {
            const QString token = q->newSession(text("userId"));
            if (token.isEmpty()) writeJson(r, 404, QJsonObject{{"error", QStringLiteral("No such user.")}});
            else writeJson(r, 200, QJsonObject{{"qsid", token}});
        } else if (p == QLatin1String("/phone")) {
            // An unknown user changes nothing and still gets a 200; /close behaves the same way.
            q->setPhone(text("userId"), text("phone"));
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/close")) {
            q->closeAccount(text("userId"));
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/manifest")) {
            // Setting a manifest without a status means 200, whereas 404 is the answer until one
            // is set.
            q->setManifest(b.value(QLatin1String("status")).toInt(200), text("body").toUtf8());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/push")) {
            writeJson(r, 200, QJsonObject{{"id", q->pushEvent(text("userId"), text("event"), b.value(QLatin1String("data")))}});
        } else if (p == QLatin1String("/fail")) {
            q->failWith(text("path"), b.value(QLatin1String("status")).toInt(500), text("body").toUtf8(), times());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/delay")) {
            q->delayHead(text("path"), b.value(QLatin1String("ms")).toInt(), times());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/stall")) {
            q->stallBody(text("path"), b.value(QLatin1String("close")).toBool(), times());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/refuse")) {
            q->refuse(text("path"), times());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/lose")) {
            q->loseAnswer(text("path"), times());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/replay")) {
            q->setReplayKept(b.value(QLatin1String("events")).toInt(kEventsKept));
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/drop")) {
            q->dropMidBody(text("path"), times());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/malformed")) {
            q->malformedUtf8(text("path"), times());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/cookie")) {
            q->addSetCookie(text("path"), text("value").toUtf8(), times());
            writeJson(r, 200, QJsonObject{});
        } else if (p == QLatin1String("/count")) {
            const QString path = r.query.queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
            writeJson(r, 200, QJsonObject{{"count", q->requestCount(path)}});
        } else if (AccountAnswer a; accounts->control(p, b, r.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded), &a)) {
            // accounts->control() has claimed the path and filled `a`. It is asked after the names
            // above, so those win over any it might share with them.
            write(r, a.status, a.body, a.type);
        } else if (p == QLatin1String("/chats")) {
            QStringList members;
            for (const QJsonValue &m : b.value(QLatin1String("members")).toArray()) members << m.toString();
            writeJson(r, 200, QJsonObject{{"id", q->addChat(members)}});
        } else if (p == QLatin1String("/members")) {
            QStringList members;
            for (const QJsonValue &m : b.value(QLatin1String("members")).toArray()) members << m.toString();
            if (q->setMembers(text("chat"), members)) writeJson(r, 200, QJsonObject{});
            else writeJson(r, 404, QJsonObject{{"error", QStringLiteral("This chat does not exist.")}});
        } else if (ExtraAnswer a; extras->control(p, b, &a)) {
            write(r, a.status, a.body, a.type);
        } else {
            writeJson(r, 404, QJsonObject{{"error", QStringLiteral("Not found.")}});
        }
    }
};

LocalService::LocalService(Options o, QObject *parent) : QObject(parent), d(std::make_unique<Impl>())
{
    // Set first, since the control commands and the timers in Impl work through `q`.
    d->q = this;
    d->options = o;
    d->server = new HttpFront(this);
    d->server->onRequest = [this](const QHttpServerRequest &r, QTcpSocket *s) { d->arrive(r, s); };
    d->accounts = std::make_unique<Accounts>(this);
    d->accounts->secureCookies = o.tls;
    // The parts do not know about live lines; these hooks lead their events into push(). They hold
    // a plain pointer to this object, which owns the parts.
    d->keys.notify = [this](const QString &user, const QString &event, const QJsonObject &data) {
        d->push(user, event, data);
    };
    // Takes the value of keys.notify at this moment, so it must come after that hook is set; a
    // later change to it would not carry over.
    d->messages.notify = d->keys.notify;
    d->messages.nameOf = [this](const QString &id) {
        const User *u = d->user(id);
        return u ? u->name : QString();
    };
    d->messages.personOf = [this](const QString &id, const QString &viewer) {
        // Describes a person as one viewer sees them. Fields without a value are left out, and a
        // name appears only if the viewer has saved one. An unknown id gives an empty object.
        QJsonObject o;
        const User *u = d->user(id);
        if (!u) return o;
        const QString username = d->accounts->usernameOf(id);
        if (!username.isEmpty()) o.insert(QStringLiteral("user"), username);
        if (!u->phone.isEmpty()) o.insert(QStringLiteral("phone"), u->phone);
        const QString photo = d->accounts->photoPathOf(id);
        if (!photo.isEmpty()) o.insert(QStringLiteral("photo"), photo);
        const QString saved = d->chats.contactName(viewer, id);
        if (!saved.isEmpty()) {
            o.insert(QStringLiteral("name"), saved);
            o.insert(QStringLiteral("saved"), true);
        }
        return o;
    };
    d->messages.online = [this](const QString &id) { return openStreams(id) > 0; };
    d->chats.notify = d->keys.notify;
    d->chats.everyone = [this] {
        QList<Someone> out;
        // Closed users are listed too, with their flag, so the choice of whom to show is left to
        // the receiver.
        for (const User &u : d->users)
            out.append(Someone{u.id, u.name, u.phone, u.closed, d->accounts->photoPathOf(u.id)});
        return out;
    };
    // The two sides take their arguments in opposite order: the question is about `from` writing
    // to `to`, so the block looked up is the one `to` holds. The next hook turns its pair round as
    // well.
    d->messages.blocks = [this](const QString &from, const QString &to) { return d->chats.blocks(to, from); };
    d->messages.leftAt = [this](const QString &chat, const QString &user) { return d->chats.leftAt(user, chat); };
    d->messages.gone = [this](const QString &id) {
        const User *u = d->user(id);
        // A removed user counts as gone just like one whose account is closed.
        return !u || u->closed;
    };
    d->extras = new SitesFeedVideo(this);
    d->callsState = new CallsState(this);
    d->orders = new Orders(*this, this);
    d->maker = new Maker(this);
    d->maker->sessionsOf = [this](const QString &userId) {
        QList<AppSession> out;
        // std::as_const keeps the loop from detaching the hash, which would copy every session if
        // the data were shared.
        for (const Session &s : std::as_const(d->sessions))
            if (s.userId == userId) out.append(AppSession{s.token, s.agent, s.used});
        // Oldest first, as the sessions were made.
        std::sort(out.begin(), out.end(),
                  [this](const AppSession &a, const AppSession &b) {
                      // The hash has no order of its own. `used` would not serve here, since it is
                      // 0 for a session that has made no request yet.
                      return d->sessions.value(a.token).serial < d->sessions.value(b.token).serial;
                  });
        return out;
    };
    d->maker->endSession = [this](const QString &token) { d->endSession(token); };
    d->maker->renderPdf = [this](const QByteArray &pdf) {
        // The page limit belongs to the shared Orders object, so it is raised for this one call
        // and then put back; otherwise later order renderings would use 40 as well.
        const int kept = d->orders->maxRenderedPages;
        d->orders->maxRenderedPages = 40;
        const QJsonObject pages = d->orders->renderPages(pdf);
        d->orders->maxRenderedPages = kept;
        return pages;
    };
    d->dashboard = new Dashboard(*this, this);
    d->khata = new Khata(*this, this);
    d->callsState->nameOf = [this](const QString &id) {
        const User *u = d->user(id);
        return u ? u->name : QString();
    };
    d->callsState->membersOf = [this](const QString &chat) { return d->keys.members(chat); };
    d->callsState->notify = [this](const QString &user, const QString &event, const QJsonObject &data) {
        d->push(user, event, data);
    };
    d->extras->nameOf = [this](const QString &id) {
        const User *u = d->user(id);
        return u ? u->name : QString();
    };
    // Only the interval is set here; listen() starts the timer.
    d->keepAlive.setInterval(o.keepAliveMs);
    QObject::connect(&d->keepAlive, &QTimer::timeout, this, [this] { d->ping(); });
}

LocalService::~LocalService()
{
    // `d` is destroyed before QObject's destructor deletes the server, a child of this object, so
    // the timer and the live lines are put to rest while `d` is still whole.
    d->keepAlive.stop();
    d->streams.clear();
}

// Port 0 lets the system pick a free one, which port() then reports. False means that the
// certificates could not be made or the port could not be taken.
bool LocalService::listen(quint16 port)
{
    if (d->options.tls) {
        // Made once: a service brought back on its port keeps the authority its
        // clients trust.
        if (!d->certs.ok) d->certs = makeRunCertificates();
        if (!d->certs.ok) return false;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setLocalCertificate(d->certs.leaf);
        conf.setPrivateKey(d->certs.leafKey);
        // Clients are not asked for a certificate of their own.
        conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        // The server speaks HTTP/1.1 only: never offer h2.
        conf.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        d->server->sslSetup(conf); // before listen, or it serves plain HTTP
    }
    d->port = d->server->listen(QHostAddress::LocalHost, port);
    // A failed attempt leaves the stored port at 0 and the keep-alive timer stopped.
    if (d->port == 0) return false;
    d->keepAlive.start();
    return true;
}

quint16 LocalService::port() const { return d->port; }

// Users, sessions, event history and the port number survive, so a later listen() on port() lets
// clients return with their old tokens and replay what they missed.
void LocalService::stopListening()
{
    d->keepAlive.stop();
    // Closing a listener only stops new connections; those already open have to be ended one by
    // one below.
    for (QTcpServer *server : d->server->servers()) server->close();
    // Every connection goes, as when the process ends: the peers see them cut.
    const QList<QTcpSocket *> open = d->server->findChildren<QTcpSocket *>();
    for (QTcpSocket *s : open) s->abort();
    d->streams.clear();
}

// The port in it is 0 until listen() has succeeded.
QUrl LocalService::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(d->options.tls ? "https" : "http").arg(d->port));
}

// Filled in by the first listen() with TLS on, so there is no certificate to fetch before that.
QSslCertificate LocalService::caCertificate() const { return d->certs.ca; }
QByteArray LocalService::caPem() const { return d->certs.caPem; }

QString LocalService::addUser(const QString &email, const QString &name, const QString &phone)
{
    User u;
    // Ids run u1, u2 and so on. The counter never goes back, so the id of a removed user is not
    // given out again. An email already in use is accepted.
    u.id = QStringLiteral("u%1").arg(d->nextUserNumber++);
    u.email = email;
    u.name = name;
    u.phone = phone;
    d->users.append(u);
    return u.id;
}

QString LocalService::newSession(const QString &userId)
{
    // The empty result tells the caller that there is no such user.
    if (!d->user(userId)) return {};
    Session s;
    s.token = QString::fromLatin1(randomToken(16));
    s.userId = userId;
    s.serial = ++d->nextSessionSerial;
    d->sessions.insert(s.token, s);
    return s.token;
}

void LocalService::setPhone(const QString &userId, const QString &phone)
{
    if (User *u = d->user(userId)) u->phone = phone;
}

// Sessions and open live lines are left alone; the change shows at the user's next request, which
// signedIn() answers with 410.
void LocalService::closeAccount(const QString &userId)
{
    if (User *u = d->user(userId)) u->closed = true;
}

void LocalService::failWith(const QString &path, int status, const QByteArray &body, int times)
{
    Fault f{Fault::Fail, path, status, body, 0, times, {}};
    d->faults.append(f);
}

// The extra headers go out as given. A Content-Length or Transfer-Encoding among them replaces the
// computed length, so the body must be framed to match, or not match, as the caller wishes.
void LocalService::failWith(const QString &path, int status, const QByteArray &body,
                            const QList<QPair<QByteArray, QByteArray>> &headers, int times)
{
    Fault f{Fault::Fail, path, status, body, 0, times, headers};
    d->faults.append(f);
}

void LocalService::stallBody(const QString &path, bool close, int times)
{
    Fault f{Fault::Stall, path};
    f.close = close;
    f.times = times;
    d->faults.append(f);
}

// The request is counted but has no effect on any stored state, in contrast to loseAnswer() below.
void LocalService::refuse(const QString &path, int times)
{
    Fault f{Fault::Refuse, path};
    f.times = times;
    d->faults.append(f);
}

// The request takes full effect and only its answer is broken off, so a client that tries again
// will have done the thing twice unless the handler recognises the repeat.
void LocalService::loseAnswer(const QString &path, int times)
{
    Fault f{Fault::Lose, path};
    f.times = times;
    d->faults.append(f);
}

// Negative values count as 0. A history that is already longer is trimmed at the user's next
// event, not here.
void LocalService::setReplayKept(int events) { d->replayKept = std::max(0, events); }

void LocalService::delayHead(const QString &path, int ms, int times)
{
    Fault f{Fault::Delay, path, 0, {}, ms, times, {}};
    d->faults.append(f);
}

void LocalService::dropMidBody(const QString &path, int times)
{
    Fault f{Fault::Drop, path, 0, {}, 0, times, {}};
    d->faults.append(f);
}

void LocalService::malformedUtf8(const QString &path, int times)
{
    Fault f{Fault::Malformed, path, 0, {}, 0, times, {}};
    d->faults.append(f);
}

// The wait lies between head and body, while delayHead() holds back the whole answer. An answer
// with an empty body is not slowed.
void LocalService::slowBody(const QString &path, int ms, int times)
{
    Fault f{Fault::SlowBody, path, 0, {}, ms, times, {}};
    d->faults.append(f);
}

// The text is placed after "Set-Cookie: " without any check, so it may hold attributes or be
// malformed on purpose.
void LocalService::addSetCookie(const QString &path, const QByteArray &raw, int times)
{
    Fault f{Fault::SetCookie, path, 0, raw, 0, times, {}};
    d->faults.append(f);
}

int LocalService::requestCount(const QString &path) const { return d->counts.value(path); }

int LocalService::requestCount(const QString &path, const QString &queryItem) const
{
    // Counts requests, not items: one that repeats the item in its query still counts once.
    return int(std::count_if(d->queried.cbegin(), d->queried.cend(),
                             [&](const auto &q) { return q.first == path && q.second.contains(queryItem); }));
}

// Covers only the most recent request on the path; an empty list means no such header or no such
// request.
QList<QByteArray> LocalService::lastRequestHeaders(const QString &path, const QByteArray &name) const
{
    QList<QByteArray> out;
    for (const auto &[k, v] : d->lastHeaders.value(path))
        if (k.compare(name, Qt::CaseInsensitive) == 0) out.append(v);
    return out;
}

QString LocalService::pushEvent(const QString &userId, const QString &name, const QJsonValue &data)
{
    return d->push(userId, name, data);
}

// The text gets a chunk frame but no event frame. It has no id and is not recorded, so a reconnect
// will not replay it.
void LocalService::sendRaw(const QString &userId, const QByteArray &text)
{
    for (Stream &s : d->streams)
        if (d->sessions.value(s.token).userId == userId) Impl::toStream(s, chunk(text));
}

void LocalService::stallStreams(const QString &userId, int ms, double cutAt)
{
    for (Stream &s : d->streams) {
        // A line already stalled keeps its running timer and its earlier cut; a second call does
        // not extend it.
        if (d->sessions.value(s.token).userId != userId || !s.socket || s.stalled) continue;
        s.stalled = true;
        s.cutNext = true;
        s.cutAt = cutAt;
        // Remembers the socket and not the Stream, because entries move within the list as others
        // come and go.
        QTimer::singleShot(ms, this, [this, sock = s.socket] {
            // A line the client gave up on meanwhile is gone, and what it held with it.
            Stream *st = sock ? d->streamOf(sock) : nullptr;
            if (!st) return;
            st->stalled = false;
            st->cutNext = false;
            // What was held follows in its original order, starting with the rest of the chunk
            // that was cut, so the client's parser picks up where it stopped. The exchange leaves
            // `held` empty for the next stall.
            if (st->socket->state() == QAbstractSocket::ConnectedState) st->socket->write(std::exchange(st->held, {}));
        });
    }
}

void LocalService::goOffline(const QString &userId, int ms)
{
    // Entered before the lines are cut, so a client that reconnects at once already finds itself
    // offline. A second call replaces the earlier deadline.
    d->offline.insert(userId, QDeadlineTimer(ms));
    closeStreams(userId, true);
}

void LocalService::clearFaults()
{
    // Affects what is still queued. A request already waiting out its delay and a line already
    // stalled run on to the end of their timers.
    d->faults.clear();
    d->offline.clear();
    d->replayKept = kEventsKept;
}

void LocalService::loseBeforeHead(const QString &path, int times)
{
    Fault f{Fault::LoseBeforeHead, path};
    f.times = times;
    d->faults.append(f);
}

void LocalService::closeStreams(const QString &userId, bool cut)
{
    for (qsizetype i = d->streams.size() - 1; i >= 0; --i) {
        // An abort below runs the disconnected handler, which may shorten the list.
        if (i >= d->streams.size()) continue;
        // A copy, since removing the entry would leave a reference dangling while the socket is
        // still needed.
        const Stream s = d->streams.at(i);
        if (d->sessions.value(s.token).userId != userId) continue;
        d->streams.removeAt(i);
        if (!s.socket) continue;
        if (cut) {
            // An abort looks like a lost connection to the client; the other branch ends the body
            // in the regular way.
            s.socket->abort();
        } else {
            s.socket->write("0\r\n\r\n");
            s.socket->disconnectFromHost();
        }
    }
}

int LocalService::openStreams(const QString &userId) const
{
    // Counts lines, not sessions: two line ids in one session give 2. A stalled line is still
    // connected and counts too.
    int n = 0;
    for (const Stream &s : d->streams)
        if (s.socket && s.socket->state() == QAbstractSocket::ConnectedState
            && d->sessions.value(s.token).userId == userId)
            ++n;
    return n;
}

bool LocalService::hasSession(const QString &userId) const
{
    for (const Session &s : std::as_const(d->sessions))
        if (s.userId == userId) return true;
    return false;
}

void LocalService::setManifest(int status, const QByteArray &body)
{
    d->manifestStatus = status;
    d->manifestBody = body;
}

void LocalService::setKeepAliveInterval(int ms)
{
    d->options.keepAliveMs = ms;
    // A running timer starts over with the new interval; a stopped one stays stopped until
    // listen().
    d->keepAlive.setInterval(ms);
}

QStringList LocalService::requestPaths() const { return d->paths; }

SitesFeedVideo &LocalService::sitesFeedVideo() { return *d->extras; }
Forms &LocalService::forms() { return d->forms; }
Orders &LocalService::orders() { return *d->orders; }
Maker &LocalService::maker() { return *d->maker; }
Dashboard &LocalService::dashboard() { return *d->dashboard; }
Khata &LocalService::khata() { return *d->khata; }
CallsState &LocalService::calls() { return *d->callsState; }

QString LocalService::userIdByEmail(const QString &email) const
{
    // Letter case is ignored, and the first user added wins if two share an email.
    for (const User &u : d->users)
        if (u.email.compare(email, Qt::CaseInsensitive) == 0) return u.id;
    return {};
}

QString LocalService::userIdByPhone(const QString &phone) const
{
    for (const User &u : d->users)
        if (!phone.isEmpty() && u.phone == phone) return u.id;
    return {};
}

bool LocalService::hasUser(const QString &userId) const { return d->user(userId) != nullptr; }

QString LocalService::emailOf(const QString &userId) const
{
    const User *u = d->user(userId);
    return u ? u->email : QString();
}

QString LocalService::nameOf(const QString &userId) const
{
    const User *u = d->user(userId);
    return u ? u->name : QString();
}

QJsonObject LocalService::locationOf(const QString &userId) const { return d->locations.value(userId); }

QString LocalService::phoneOf(const QString &userId) const
{
    const User *u = d->user(userId);
    return u ? u->phone : QString();
}

void LocalService::setName(const QString &userId, const QString &name)
{
    if (User *u = d->user(userId)) u->name = name;
}

void LocalService::removeUser(const QString &userId)
{
    // keys() returns a separate list, so endSession() can remove entries from the hash during the
    // loop. Ending the sessions also closes the user's live lines.
    for (const QString &token : d->sessions.keys())
        if (d->sessions.value(token).userId == userId) d->endSession(token);
    d->users.removeIf([&](const User &u) { return u.id == userId; });
}

Accounts &LocalService::accounts() { return *d->accounts; }

QString LocalService::addChat(const QStringList &memberIds) { return d->keys.addChat(memberIds); }

bool LocalService::setMembers(const QString &chatId, const QStringList &memberIds)
{
    // Must run before the change, while `keys` still holds the old membership of the chat.
    d->messages.noteKeys(chatId);
    return d->keys.setMembers(chatId, memberIds);
}

KeysState &LocalService::keys() { return d->keys; }

Messages &LocalService::messages() { return d->messages; }

Chats &LocalService::chats() { return d->chats; }

} // namespace quel::service
