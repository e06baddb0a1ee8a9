// The service client against the local service over real HTTP and HTTPS: every
// failure text the user can read, statuses, bodies, headers and the sign-in cookie.
#include "api_test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

using namespace quel;
using namespace quel::test;
using namespace std::chrono_literals;

namespace {
// Texts of failures that carry status 0, compared word for word. kNoInternet means no connection
// was set up, kUnsafe that the certificate was not accepted, kNoAnswer that the request went out
// but the head limit passed. kLost covers what breaks later: no valid head, a cut or late body,
// text that is not UTF-8, or a client deleted while it waits.
const QString kNoInternet = QStringLiteral("No internet connection.");
const QString kUnsafe = QStringLiteral("A safe connection to the server could not be made.");
const QString kNoAnswer = QStringLiteral("No answer from the server. Check your internet and try again.");
const QString kLost = QStringLiteral("The connection was lost. Please try again.");
const QString GET = QStringLiteral("GET");
const QString POST = QStringLiteral("POST");
// Runs `task` and keeps how it ended, so a test can see whether it ended at all.
template <class T>
QCoro::Task<void> keepOutcome(QCoro::Task<T> task, Outcome<T> *out, bool *ended)
{
    *out = co_await capture(std::move(task));
    *ended = true;
}

// Works like keepOutcome, for a live line. The coroutine goes on using its raw pointers after it
// suspends, so the reader, the outcome and the flag must all outlive the wait; the caller declares
// them before the task.
QCoro::Task<void> readLive(LiveReader *line, int n, Outcome<void> *out, bool *ended)
{
    *out = co_await capture(line->take(n));
    *ended = true;
}

} // namespace

// The two services live for the whole run, so their request counts carry over from test to test.
// That is why tests either use a path of their own or compare a count taken before with one taken
// after. Clients are built inside the tests. An Outcome has `error` set when the call ended in an
// ApiError, and `other` with `otherText` when something else was thrown.
class ApiTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Null until initTestCase runs, because Qt Test builds this object before it calls any slot.
    std::unique_ptr<service::LocalService> https;
    std::unique_ptr<service::LocalService> http;
    // Lies inside `dir`, which removes its files when the test object is destroyed. Clients need
    // it to accept the certificate of `https`.
    QString caFile;
    QString userId;  // on https
    QString session; // on https

    // Dereferences the pointer without a check, so it can be used only once initTestCase has made
    // both services.
    service::LocalService &svc(bool tls) { return tls ? *https : *http; }
    // Over HTTPS every signed-in client shares the one `session`; over HTTP a new session is made
    // on each call. A test that ends a session must therefore make its own with newSession, or
    // later tests that use device(true) would be signed out. With signedIn false the token is
    // empty.
    std::unique_ptr<Device> device(bool tls, bool signedIn = true)
    {
        service::LocalService &s = svc(tls);
        QString token;
        if (signedIn) token = tls ? session : s.newSession(s.userIdByEmail(QStringLiteral("asha@example.com")));
        return std::make_unique<Device>(s.baseUrl(), tls ? caFile : QString(), token);
    }
    // Row table for the _data slots of tests that run once per scheme. The column name must match
    // QFETCH(bool, tls) in those tests. It stands outside the private slots, so Qt Test does not
    // run it as a test.
    void bothSchemes()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("https") << true;
        QTest::newRow("http") << false;
    }

private slots:
    // Qt Test calls this before the first test, and a failed check here stops the others from
    // running. The session comes last because it needs the user's id.
    void initTestCase()
    {
        https = std::make_unique<service::LocalService>();
        QVERIFY(https->listen());
        // Options left at their defaults give a TLS service, as the one above shows; only the
        // plain one has to switch it off.
        service::Options plain;
        plain.tls = false;
        http = std::make_unique<service::LocalService>(plain);
        QVERIFY(http->listen());
        caFile = writeCa(dir, https->caPem());
        userId = https->addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"), QStringLiteral("9876500001"));
        // device() finds this user by e-mail address, so the address here must stay the same as
        // the one it looks up.
        http->addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"), QStringLiteral("9876500001"));
        session = https->newSession(userId);
    }

    // ---- the first failure table: no usable answer head

    void closedPortIsNoInternet()
    {
        // Listening without a port number lets the system choose a free one. Once the probe is
        // closed nobody listens there, so connecting is refused. The port has to be read before
        // close(), since serverPort() gives 0 on a server that is not listening.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        Device dev(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QString());
        auto r = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, kNoInternet);
        // Undefined, not null or an empty object: no answer came, so there is no body to hand on.
        QVERIFY(r.error->body.isUndefined());
    }

    void untrustedCertificateIsUnsafe()
    {
        // A client that trusts only the system's CAs meets the run's own certificate.
        Device dev(https->baseUrl(), QString(), session);
        // Other tests ask for the same path on this shared service, so only the difference counts.
        const int before = https->requestCount(QStringLiteral("/api/accounts/me"));
        auto r = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, kUnsafe);
        QCOMPARE(https->requestCount(QStringLiteral("/api/accounts/me")), before); // nothing got through
    }

    void otherCaIsUnsafe()
    {
        // Trusting another run's CA is not trusting this one.
        service::LocalService other;
        QVERIFY(other.listen());
        // The file name of its own keeps this CA apart from the file in the same directory that
        // the other tests trust.
        Device dev(https->baseUrl(), writeCa(dir, other.caPem(), QStringLiteral("other.pem")), session);
        auto r = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, kUnsafe);
    }

    void headThatNeverComes_data() { bothSchemes(); }
    void headThatNeverComes()
    {
        QFETCH(bool, tls);
        auto dev = device(tls);
        // 200 ms against an answer held back for 5000 ms: the limit has to fire long before the
        // head could come, so a slow machine does not change the result.
        dev->api->limits.head = 200ms;
        // The bool is formatted as a number, giving "/api/slow/1" for https and "/api/slow/0" for
        // http. No other test uses these paths, so the count at the end can be compared with
        // exactly 1.
        const QString path = QStringLiteral("/api/slow/%1").arg(tls);
        svc(tls).delayHead(path, 5000);
        auto r = run(dev->api->req(GET, path));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, kNoAnswer);
        QCOMPARE(svc(tls).requestCount(path), 1); // the request did go out
    }

    void silentServer_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("message");
        // Over TLS the handshake never ends: the connect limit passes.
        QTest::newRow("https: connect limit") << "https" << kNoInternet;
        // In the clear the request goes out and no head ever comes.
        QTest::newRow("http: head limit") << "http" << kNoAnswer;
    }
    void silentServer()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, message);
        QTcpServer silent; // accepts and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // The list only notes the accepted sockets. They are children of `silent`, stay open while
        // it lives and are destroyed with it.
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = silent.nextPendingConnection()) held << s;
        });
        Device dev(QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(silent.serverPort())), caFile);
        // Both limits have the same length, so the time taken says nothing. Only the phase the
        // call had reached decides which message comes out.
        dev.api->limits.connect = 300ms;
        dev.api->limits.head = 300ms;
        auto r = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, message);
        QVERIFY(!held.isEmpty()); // it did connect
    }

    void garbledHead_data()
    {
        // The empty answer in the last row means that nothing is written before the connection is
        // closed.
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not HTTP at all") << QByteArray("HELLO THERE\r\n\r\n");
        QTest::newRow("status line without a number") << QByteArray("HTTP/1.1 abc OK\r\nContent-Length: 0\r\n\r\n");
        QTest::newRow("hangs up instead of answering") << QByteArray();
    }
    void garbledHead()
    {
        // The connection works and the request goes out, but no HTTP answer head
        // comes back: the connection was lost, the internet was not.
        QFETCH(QByteArray, answer);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The answer is sent only after some of the request has arrived, so the failure falls
        // after the connect step. An earlier hang-up could look like a failed connection and give
        // another message.
        connect(&server, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                // The socket is also the context object, so the connection ends with it. `answer`
                // is copied into the lambda.
                connect(s, &QTcpSocket::readyRead, s, [s, answer] {
                    s->readAll();
                    s->write(answer);
                    // disconnectFromHost() closes only after the bytes waiting to be written have
                    // gone out, so the client does get the whole garbled answer.
                    s->disconnectFromHost();
                });
            }
        });
        Device dev(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort())), QString());
        auto r = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, kLost);
        QVERIFY(r.error->body.isUndefined());
    }

    void clientGoneMidRequest()
    {
        // The client is deleted while its request waits: the call fails, nothing crashes.
        auto dev = device(true);
        // The head is held for 500 ms and the client is deleted after 50 ms, so the deletion falls
        // inside the wait.
        https->delayHead(QStringLiteral("/api/accounts/me"), 500);
        // A QCoro task starts running when it is called and goes on until its first wait, so the
        // request is already under way before the timer is set.
        auto pending = capture(dev->api->req(GET, QStringLiteral("/api/accounts/me")));
        QTimer::singleShot(50, this, [&] { dev->api.reset(); });
        auto r = QCoro::waitFor(pending);
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
    }

    // A client destroyed with requests in flight ends them at once: each caller
    // resumes with an error, with no further turn of the event loop.
    void inFlightRequestsEndWithTheClient_data()
    {
        // The text in `op` chooses both the branch that starts the call and the outcome that is
        // checked. Both req rows must keep the prefix "req", because the choice of outcome tests
        // for it.
        QTest::addColumn<QString>("op");
        QTest::newRow("req waiting for the head") << QStringLiteral("req head");
        QTest::newRow("req reading the body") << QStringLiteral("req body");
        QTest::newRow("raw waiting for the head") << QStringLiteral("raw");
        QTest::newRow("bytes reading the body") << QStringLiteral("bytes");
        QTest::newRow("live line waiting for an event") << QStringLiteral("live");
    }
    void inFlightRequestsEndWithTheClient()
    {
        QFETCH(QString, op);
        auto dev = device(true);
        const QString me = QStringLiteral("/api/accounts/me");
        // One outcome per result type, of which a row fills just one. The others keep their
        // starting state, which also counts as not ok; the joint check further down relies on
        // that.
        Outcome<QJsonValue> json;
        Outcome<Api::RawResult> raw;
        Outcome<QByteArray> bytes;
        Outcome<void> live;
        bool ended = false;
        // Declared before `running` because the task holds a pointer to the reader. It stays empty
        // in all rows but the live one.
        std::optional<LiveReader> line;
        std::optional<QCoro::Task<void>> running;
        // Counts taken before the call. Waiting for one more than this shows that the service has
        // seen the new request and not one from an earlier test.
        const int asked = https->requestCount(me);
        const int uploads = https->requestCount(QStringLiteral("/api/up"));
        if (op == QLatin1String("req head")) {
            // A minute is far longer than the five seconds QTRY_COMPARE waits by default, so the
            // answer cannot end the call before the client is destroyed.
            https->delayHead(me, 60000);
            running.emplace(keepOutcome(dev->api->req(GET, me), &json, &ended));
            // QTRY_COMPARE turns the event loop while it waits, and the service in this same
            // process needs that to receive the request.
            QTRY_COMPARE(https->requestCount(me), asked + 1);
        } else if (op == QLatin1String("req body")) {
            https->slowBody(me, 60000);
            running.emplace(keepOutcome(dev->api->req(GET, me), &json, &ended));
            QTRY_COMPARE(https->requestCount(me), asked + 1);
        } else if (op == QLatin1String("raw")) {
            https->delayHead(QStringLiteral("/api/up"), 60000);
            running.emplace(keepOutcome(dev->api->raw(QStringLiteral("/api/up"), "abc"), &raw, &ended));
            QTRY_COMPARE(https->requestCount(QStringLiteral("/api/up")), uploads + 1);
        } else if (op == QLatin1String("bytes")) {
            // The count rises when the request arrives, not when the client has read the head. The
            // client may therefore be destroyed on either side of that point, which is why two
            // kinds of failure are accepted for this row.
            https->slowBody(me, 60000);
            running.emplace(keepOutcome(dev->api->bytes(me), &bytes, &ended));
            QTRY_COMPARE(https->requestCount(me), asked + 1);
        } else {
            line.emplace(dev->api->live(QStringLiteral("/api/quel/stream?sid=gone"), QString()));
            QVERIFY(line->next(1).ok()); // the greeting: the line is open
            running.emplace(readLive(&*line, 1, &live, &ended));
        }
        // Let the request settle into its wait.
        QCoreApplication::processEvents();
        QVERIFY(!ended);

        // Nothing turns the event loop between this line and the next. The flag can be true only
        // if the caller was resumed while the client was being destroyed.
        dev->api.reset();
        QVERIFY(ended);
        // The outcomes have different types, so each is cast to a reference to the common base.
        // The conditional then has one type and nothing is copied.
        const OutcomeBase &out = op.startsWith(QLatin1String("req")) ? static_cast<const OutcomeBase &>(json)
                                 : op == QLatin1String("raw")       ? static_cast<const OutcomeBase &>(raw)
                                 : op == QLatin1String("bytes")     ? static_cast<const OutcomeBase &>(bytes)
                                                                    : static_cast<const OutcomeBase &>(live);
        QVERIFY(!json.ok() && !raw.ok() && !bytes.ok() && !live.ok());
        // Only bytes and live may end with something other than an ApiError. Both forms must carry
        // the same text. The other rows have to give an ApiError with status 0.
        if (!out.error && (op == QLatin1String("live") || op == QLatin1String("bytes"))) {
            // A stream that had begun passes its failure on as it came.
            QCOMPARE(out.other, QStringLiteral("stream"));
            QCOMPARE(out.otherText, kLost);
        } else {
            QVERIFY2(out.error, qPrintable(out.describe()));
            QCOMPARE(out.error->status, 0);
            QCOMPARE(out.error->message, kLost);
        }
    }

    void headLimitCountsFromTheSentRequest()
    {
        // An answer slower than the connect step but inside the head limit arrives.
        auto dev = device(true);
        // The answer comes after 150 ms with 2000 ms allowed. This is the counterpart of
        // headThatNeverComes: a late head inside its limit is no failure, and the body is still
        // read.
        dev->api->limits.head = 2000ms;
        svc(true).delayHead(QStringLiteral("/api/accounts/me"), 150);
        auto r = run(dev->api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY2(r.ok(), qPrintable(r.describe()));
        QCOMPARE(r.value->toObject().value("id").toString(), userId);
    }

    // A late head gives the same text in raw and bytes as in req. In bytes this matters because
    // its usual message for a bad status, that the file is not there any more, would be wrong
    // here.
    void rawAndBytesShareTheHeadLimit()
    {
        auto dev = device(true);
        dev->api->limits.head = 200ms;
        https->delayHead(QStringLiteral("/api/up"), 5000);
        auto up = run(dev->api->raw(QStringLiteral("/api/up"), QByteArray(1000, 'x')));
        QVERIFY(up.error);
        QCOMPARE(up.error->message, kNoAnswer);
        https->delayHead(QStringLiteral("/api/file"), 5000);
        auto file = run(dev->api->bytes(QStringLiteral("/api/file")));
        QVERIFY(file.error);
        QCOMPARE(file.error->message, kNoAnswer);
    }

    // ---- after the head

    void droppedMidBody_data() { bothSchemes(); }
    // The head has arrived by then, but its status is not reported: a cut body gives status 0.
    // This holds for raw too, although raw otherwise hands back any status as a plain value.
    void droppedMidBody()
    {
        QFETCH(bool, tls);
        auto dev = device(tls);
        svc(tls).dropMidBody(QStringLiteral("/api/accounts/me"));
        auto r = run(dev->api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, kLost);
        QVERIFY(r.error->body.isUndefined());

        svc(tls).dropMidBody(QStringLiteral("/api/raw"));
        auto raw = run(dev->api->raw(QStringLiteral("/api/raw"), "abc"));
        QVERIFY(raw.error);
        QCOMPARE(raw.error->status, 0);
        QCOMPARE(raw.error->message, kLost);
    }

    void limitsAreSeparate_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("headMs");
        QTest::addColumn<int>("bodyMs");
        QTest::addColumn<int>("rawBodyMs");
        QTest::addColumn<int>("slowMs"); // how late the body comes after the head
        QTest::addColumn<bool>("ok");
        // The body comes 1000 ms after the head, and a limit is either 300 (too short) or 5000
        // (long enough). Here only `body` is long enough, so a req that applied the head or raw
        // limit to its body would end at 300 ms and fail the row. The next row turns the values
        // round: only `body` is too short.
        QTest::newRow("req: body past the head limit, inside its own") << "req" << 300 << 5000 << 300 << 1000 << true;
        QTest::newRow("req: body past its limit") << "req" << 5000 << 300 << 5000 << 1000 << false;
        QTest::newRow("raw: past req's body limit, inside its own") << "raw" << 300 << 300 << 5000 << 1000 << true;
        // Head and body limits leave plenty of room, so only rawBody can end this call.
        QTest::newRow("raw: past its own limit") << "raw" << 5000 << 5000 << 300 << 1000 << false;
        // All three limits are shorter than the delay and the call still succeeds: none of them
        // may be applied to the body of bytes.
        QTest::newRow("bytes: no body limit") << "bytes" << 300 << 300 << 300 << 1000 << true;
    }
    void limitsAreSeparate()
    {
        QFETCH(QString, op);
        QFETCH(int, headMs);
        QFETCH(int, bodyMs);
        QFETCH(int, rawBodyMs);
        QFETCH(int, slowMs);
        QFETCH(bool, ok);
        auto dev = device(false);
        dev->api->limits.head = std::chrono::milliseconds(headMs);
        dev->api->limits.body = std::chrono::milliseconds(bodyMs);
        dev->api->limits.rawBody = std::chrono::milliseconds(rawBodyMs);
        const QString path = QStringLiteral("/api/slow-body");
        // failWith sets a fixed answer and serves for successes as well. slowBody on the same path
        // then delays the body of that answer.
        http->failWith(path, 200, R"({"ok": true})");
        http->slowBody(path, slowMs);
        // Each branch has its own result type. Assigning to the base keeps only the part about the
        // failure, which is all the checks after the branches need.
        OutcomeBase end;
        bool done = false;
        if (op == QLatin1String("req")) {
            auto r = run(dev->api->req(GET, path));
            end = r;
            // The content is checked as well, so an empty or cut result is not taken for a
            // success.
            done = r.ok() && r.value->toObject().value("ok").toBool();
        } else if (op == QLatin1String("raw")) {
            auto r = run(dev->api->raw(path, "x"));
            end = r;
            done = r.ok() && r.value->status == 200 && r.value->data.toObject().value("ok").toBool();
        } else {
            auto r = run(dev->api->bytes(path));
            end = r;
            done = r.ok() && *r.value == R"({"ok": true})";
        }
        QVERIFY2(done == ok, qPrintable(end.describe()));
        if (!ok) {
            QVERIFY(end.error);
            QCOMPARE(end.error->status, 0);
            QCOMPARE(end.error->message, kLost);
        }
    }

    void bodyNotReadInTime()
    {
        // The head comes, the rest of the body never does.
        auto dev = device(false);
        dev->api->limits.body = 300ms;
        // The header promises 500 bytes but only 7 are sent, so the client goes on waiting for the
        // other 493. The body limit of 300 ms bounds that wait.
        http->failWith(QStringLiteral("/api/partial"), 200, "{\"a\": 1",
                       {qMakePair(QByteArray("Content-Length"), QByteArray("500"))});
        auto r = run(dev->api->req(GET, QStringLiteral("/api/partial")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, kLost);
    }

    void malformedUtf8IsLost_data() { bothSchemes(); }
    // Bytes that are not UTF-8 count as a lost connection with status 0. Valid text that is merely
    // not JSON is treated differently: on a success it gives an undefined value, as
    // emptyOrNonJsonSuccessIsUndefined shows.
    void malformedUtf8IsLost()
    {
        QFETCH(bool, tls);
        auto dev = device(tls);
        svc(tls).malformedUtf8(QStringLiteral("/api/accounts/me"));
        auto r = run(dev->api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        QCOMPARE(r.error->message, kLost);
        svc(tls).malformedUtf8(QStringLiteral("/api/raw-bad"));
        auto raw = run(dev->api->raw(QStringLiteral("/api/raw-bad"), "x"));
        QVERIFY(raw.error);
        QCOMPARE(raw.error->message, kLost);
    }

    void cutCharacterAtTheEndIsLost_data()
    {
        QTest::addColumn<QByteArray>("body");
        // 0xC3 opens a two-byte character whose second byte is missing. No wrong byte follows it,
        // so the error shows only when the decoder is asked at the end of the body whether a
        // character is still open.
        QTest::newRow("short") << QByteArray("\"caf\xC3");
        // Large enough to be checked on a worker.
        QTest::newRow("large") << ("\"" + QByteArray(300 * 1024, 'a') + "\xC3");
    }
    void cutCharacterAtTheEndIsLost()
    {
        QFETCH(QByteArray, body);
        auto dev = device(false);
        http->failWith(QStringLiteral("/api/cut"), 200, body);
        auto r = run(dev->api->req(GET, QStringLiteral("/api/cut")));
        QVERIFY(r.error);
        QCOMPARE(r.error->message, kLost);
    }

    // ---- statuses and bodies of req

    void statuses_data()
    {
        // The message is the body's "error" when that is a string, and otherwise a text built from
        // the status. A body that is JSON but no object, such as the list in the 403 row, counts
        // as having no error text.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("bodyIsObject");
        QTest::newRow("500 with error text") << 500 << QByteArray(R"({"error": "Try later please."})")
                                             << QStringLiteral("Try later please.") << true;
        QTest::newRow("500 with error number") << 500 << QByteArray(R"({"error": 42})")
                                               << QStringLiteral("Something went wrong (500).") << true;
        QTest::newRow("502 empty") << 502 << QByteArray() << QStringLiteral("Something went wrong (502).") << false;
        QTest::newRow("400 not JSON") << 400 << QByteArray("<html>bad</html>")
                                      << QStringLiteral("Something went wrong (400).") << false;
        QTest::newRow("403 list body") << 403 << QByteArray(R"(["error"])")
                                       << QStringLiteral("Something went wrong (403).") << false;
        // The status 410 alone does not mean a closed account. Without "closed" in the body,
        // closed() and signedOut() stay false and the hook is not called.
        QTest::newRow("410 without closed") << 410 << QByteArray(R"({"error": "Gone away."})")
                                            << QStringLiteral("Gone away.") << true;
        QTest::newRow("401") << 401 << QByteArray(R"({"error": "Please sign in again."})")
                             << QStringLiteral("Please sign in again.") << true;
        // Large answers are decoded on a worker: the same rules hold.
        const QByteArray filler = "\"" + QByteArray(200 * 1024, 'x') + "\"";
        QTest::newRow("500 large with error text") << 500 << (R"({"error": "Try later please.", "pad": )" + filler + "}")
                                                   << QStringLiteral("Try later please.") << true;
        QTest::newRow("400 large not JSON") << 400 << QByteArray(200 * 1024, '<')
                                            << QStringLiteral("Something went wrong (400).") << false;
    }
    void statuses()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, bodyIsObject);
        auto dev = device(true);
        int closedCalls = 0;
        dev->api->onClosed = [&](const QString &) { ++closedCalls; };
        https->failWith(QStringLiteral("/api/status"), status, body);
        auto r = run(dev->api->req(POST, QStringLiteral("/api/status"), QJsonObject{{"x", 1}}));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, status);
        QCOMPARE(r.error->message, message);
        QCOMPARE(r.error->body.isObject(), bodyIsObject);
        // The error carries the whole parsed object, not just its text, so callers can read
        // further fields from it.
        if (bodyIsObject) QCOMPARE(r.error->body, QJsonDocument::fromJson(body).object());
        QCOMPARE(r.error->signedOut(), status == 401);
        QCOMPARE(r.error->closed(), false);
        QCOMPARE(closedCalls, 0);
    }

    void unknownPathIsNotFound()
    {
        auto dev = device(true);
        auto r = run(dev->api->req(GET, QStringLiteral("/api/no/such/thing")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 404);
        // This text has to come from the service's answer: without an error text a 404 would read
        // "Something went wrong (404)."
        QCOMPARE(r.error->message, QStringLiteral("Not found."));
    }

    void withoutSessionSignInAgain()
    {
        auto dev = device(true, false);
        auto r = run(dev->api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 401);
        QCOMPARE(r.error->message, QStringLiteral("Please sign in again."));
        QVERIFY(r.error->signedOut());
        // With no session the cookie header is left out altogether, not sent empty.
        QVERIFY(https->lastRequestHeaders(QStringLiteral("/api/accounts/me"), "cookie").isEmpty());
    }

    void emptyOrNonJsonSuccessIsUndefined_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("expected");
        // Undefined stands for "no JSON value came" and is distinct from JSON null. A success
        // without usable JSON is no error for req.
        QTest::newRow("204") << 204 << QByteArray() << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("200 not JSON") << 200 << QByteArray("hello there") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("200 empty") << 200 << QByteArray() << QJsonValue(QJsonValue::Undefined);
        // Each half would parse, but the body as a whole is not one JSON value, so nothing is
        // taken from it.
        QTest::newRow("200 two values") << 200 << QByteArray("1 2") << QJsonValue(QJsonValue::Undefined);
        // A bare number or string is a complete JSON value, though a QJsonDocument holds only an
        // object or an array. The client has to accept these as well.
        QTest::newRow("200 number") << 200 << QByteArray("42") << QJsonValue(42);
        QTest::newRow("200 text") << 200 << QByteArray("\"hi\"") << QJsonValue(QStringLiteral("hi"));
        QTest::newRow("201 object") << 201 << QByteArray(R"({"ok": true})") << QJsonValue(QJsonObject{{"ok", true}});
        const QString big(300 * 1024, u'\u00e9'); // 600 KB of UTF-8
        // The opening quote takes byte 0, so each two-byte character starts at an odd offset. A
        // decoder that cut the body at an even offset, such as 65536, and did not carry the open
        // byte over would spoil a character and fail the comparison.
        QTest::newRow("200 large text") << 200 << QByteArray("\"" + big.toUtf8() + "\"") << QJsonValue(big);
        QTest::newRow("200 large not JSON") << 200 << QByteArray(300 * 1024, 'z') << QJsonValue(QJsonValue::Undefined);
    }
    void emptyOrNonJsonSuccessIsUndefined()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, expected);
        auto dev = device(true);
        https->failWith(QStringLiteral("/api/ok"), status, body);
        auto r = run(dev->api->req(GET, QStringLiteral("/api/ok")));
        QVERIFY2(r.ok(), qPrintable(r.describe()));
        QCOMPARE(*r.value, expected);
    }

    void redirectIsNotFollowed()
    {
        auto dev = device(true);
        const QByteArray target = https->baseUrl().toEncoded() + "/api/accounts/me";
        // The target is a real path on the same service, so a client that followed the redirect
        // would raise the count checked below.
        https->failWith(QStringLiteral("/api/moved"), 302, QByteArray(),
                        {qMakePair(QByteArray("Location"), target)});
        const int before = https->requestCount(QStringLiteral("/api/accounts/me"));
        auto r = run(dev->api->req(GET, QStringLiteral("/api/moved")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 302);
        QCOMPARE(r.error->message, QStringLiteral("Something went wrong (302)."));
        // Comes before the count, so that a follow-up request sent a little later would not be
        // missed.
        settle();
        QCOMPARE(https->requestCount(QStringLiteral("/api/accounts/me")), before);
    }

    void closedAccountCallsTheHookFirst()
    {
        // A service of its own, because closing the shared user's account would break the other
        // tests.
        service::LocalService s;
        QVERIFY(s.listen());
        const QString id = s.addUser(QStringLiteral("gone@example.com"));
        Device dev(s.baseUrl(), writeCa(dir, s.caPem(), QStringLiteral("closed.pem")), s.newSession(id));
        // Closed after the session was made, so the client goes in with a cookie that was good
        // when it was issued.
        s.closeAccount(id);
        QStringList calls;
        dev.api->onClosed = [&](const QString &m) { calls << m; };
        auto r = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 410);
        QVERIFY(r.error->closed());
        QVERIFY(r.error->signedOut());
        // The hook has run exactly once by the time the call ends, with the same text as the
        // error. signedOut() is true here although the status is 410: a closed account counts as
        // signed out too.
        QCOMPARE(calls, QStringList{r.error->message});
        QCOMPARE(r.error->message, QStringLiteral("This account has been closed."));
    }

    void closedOutsideReqDoesNotCallTheHook()
    {
        auto dev = device(true);
        int calls = 0;
        dev->api->onClosed = [&](const QString &) { ++calls; };
        // This body would make req call the hook. The three calls below get the same answer, and
        // the count at the end covers them all.
        const QByteArray closed = R"({"error": "Closed.", "closed": true})";

        https->failWith(QStringLiteral("/api/media/1"), 410, closed);
        auto b = run(dev->api->bytes(QStringLiteral("/api/media/1")));
        QVERIFY(b.error);
        QCOMPARE(b.error->status, 410);
        QVERIFY(!b.error->closed()); // no body is passed on

        https->failWith(QStringLiteral("/api/video/voice"), 410, closed);
        auto p = run(dev->api->postBytes(QJsonObject{{"text", "hi"}}));
        QVERIFY(p.error);
        QCOMPARE(p.error->status, 410);
        // postBytes takes its message from the body but does not pass the body on, so closed() has
        // nothing to go by.
        QCOMPARE(p.error->message, QStringLiteral("Closed."));
        QVERIFY(!p.error->closed());

        https->failWith(QStringLiteral("/api/raw410"), 410, closed);
        auto raw = run(dev->api->raw(QStringLiteral("/api/raw410"), "x"));
        QVERIFY(raw.ok()); // raw never raises on a status
        QCOMPARE(raw.value->status, 410);
        QCOMPARE(calls, 0);
    }

    // ---- raw, bytes and postBytes

    void rawGivesStatusAndData_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QJsonValue>("data");
        QTest::newRow("200 object") << 200 << QByteArray(R"({"id": "f1"})") << QJsonValue(QJsonObject{{"id", "f1"}});
        QTest::newRow("413 error") << 413 << QByteArray(R"({"error": "Too big."})") << QJsonValue(QJsonObject{{"error", "Too big."}});
        QTest::newRow("500 empty") << 500 << QByteArray() << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("200 not JSON") << 200 << QByteArray("ok") << QJsonValue(QJsonValue::Undefined);
    }
    // An error status is an ordinary result here: the caller gets the status and the parsed data
    // and decides for itself. Data is undefined when the body is empty or not JSON.
    void rawGivesStatusAndData()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QJsonValue, data);
        auto dev = device(true);
        https->failWith(QStringLiteral("/api/upload"), status, body);
        // The size is given because the first byte is zero and would otherwise end the text at
        // once. Three bytes and the five letters of "photo" make the 8 expected in content-length
        // below.
        const QByteArray payload("\x00\x01\xFFphoto", 8);
        auto r = run(dev->api->raw(QStringLiteral("/api/upload"), payload, QStringLiteral("image/jpeg")));
        QVERIFY2(r.ok(), qPrintable(r.describe()));
        QCOMPARE(r.value->status, status);
        QCOMPARE(r.value->data, data);
        QCOMPARE(https->lastRequestHeaders(QStringLiteral("/api/upload"), "content-type"), QList<QByteArray>{"image/jpeg"});
        QCOMPARE(https->lastRequestHeaders(QStringLiteral("/api/upload"), "content-length"), QList<QByteArray>{"8"});
        QCOMPARE(https->lastRequestHeaders(QStringLiteral("/api/upload"), "accept"), QList<QByteArray>{"application/json"});
    }

    void rawDefaultType()
    {
        auto dev = device(true);
        https->failWith(QStringLiteral("/api/upload2"), 200, "{}");
        auto r = run(dev->api->raw(QStringLiteral("/api/upload2"), "abc"));
        QVERIFY(r.ok());
        QCOMPARE(https->lastRequestHeaders(QStringLiteral("/api/upload2"), "content-type"),
                 QList<QByteArray>{"application/octet-stream"});
    }

    void bytesResults_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // empty: success
        // The size of 10 is spelled out because the data holds a zero byte, which must come
        // through unchanged like the line-end bytes.
        QTest::newRow("200 binary") << 200 << QByteArray("\x89PNG\r\n\x1a\n\x00\xFF", 10) << QString();
        QTest::newRow("200 empty") << 200 << QByteArray() << QString();
        // The body's own error text is ignored: whatever the status, bytes gives one fixed
        // message.
        QTest::newRow("404") << 404 << QByteArray(R"({"error": "No."})") << QStringLiteral("That file is not there any more.");
        // Success means exactly 200. A 206 holds only part of the file, so handing it on would
        // pass a fragment off as the whole.
        QTest::newRow("206 is not 200") << 206 << QByteArray("part") << QStringLiteral("That file is not there any more.");
        QTest::newRow("500") << 500 << QByteArray() << QStringLiteral("That file is not there any more.");
    }
    void bytesResults()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        auto dev = device(true);
        https->failWith(QStringLiteral("/api/media/x"), status, body);
        auto r = run(dev->api->bytes(QStringLiteral("/api/media/x")));
        if (message.isEmpty()) {
            QVERIFY2(r.ok(), qPrintable(r.describe()));
            QCOMPARE(*r.value, body);
        } else {
            QVERIFY(r.error);
            QCOMPARE(r.error->status, status);
            QCOMPARE(r.error->message, message);
            QVERIFY(r.error->body.isUndefined());
        }
    }

    // In req and raw a cut body becomes an ApiError with the lost-connection text; here the
    // stream's own failure reaches the caller. Code that calls bytes must therefore handle both
    // kinds.
    void bytesCutMidBodyPassesTheFailureOn()
    {
        auto dev = device(true);
        https->dropMidBody(QStringLiteral("/api/media/cut"));
        auto r = run(dev->api->bytes(QStringLiteral("/api/media/cut")));
        QVERIFY(!r.ok());
        QVERIFY(!r.error); // not turned into an ApiError
        QCOMPARE(r.other, QStringLiteral("stream"));
    }

    void postBytesResults_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("200 audio") << 200 << QByteArray("ID3\x04\x00audio", 10) << QString();
        QTest::newRow("500 error text") << 500 << QByteArray(R"({"error": "Voice is busy."})") << QStringLiteral("Voice is busy.");
        QTest::newRow("500 error number") << 500 << QByteArray(R"({"error": 7})") << QStringLiteral("Something went wrong (500).");
        QTest::newRow("503 not JSON") << 503 << QByteArray("down") << QStringLiteral("Something went wrong (503).");
        // 0x28 cannot follow 0xC3, so the body is not UTF-8. Unlike req, postBytes keeps the
        // status 400 and falls back to the general text.
        QTest::newRow("400 bad UTF-8") << 400 << QByteArray("{\"error\": \"\xC3\x28\"}") << QStringLiteral("Something went wrong (400).");
    }
    void postBytesResults()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        auto dev = device(true);
        https->failWith(QStringLiteral("/api/video/voice"), status, body);
        const int before = https->requestCount(QStringLiteral("/api/video/voice"));
        auto r = run(dev->api->postBytes(QJsonObject{{"text", "Namaste"}, {"voice", "v1"}}));
        // Exactly one more request, even after a 500 or 503: the call is not repeated by itself.
        QCOMPARE(https->requestCount(QStringLiteral("/api/video/voice")), before + 1);
        QCOMPARE(https->lastRequestHeaders(QStringLiteral("/api/video/voice"), "content-type"),
                 QList<QByteArray>{"application/json"});
        if (message.isEmpty()) {
            QVERIFY2(r.ok(), qPrintable(r.describe()));
            QCOMPARE(*r.value, body);
        } else {
            QVERIFY(r.error);
            QCOMPARE(r.error->status, status);
            QCOMPARE(r.error->message, message);
            QVERIFY(r.error->body.isUndefined());
        }
    }

    // ---- what goes out

    void requestHeaders()
    {
        // Each header is compared as a list with one entry, so a header sent twice fails just like
        // one that is missing.
        auto dev = device(true);
        auto r = run(dev->api->req(POST, QStringLiteral("/api/echo"), QJsonObject{{"name", QStringLiteral("Asha ✓")}}));
        QVERIFY(r.error); // 404, but the request is recorded
        const QString p = QStringLiteral("/api/echo");
        QCOMPARE(https->lastRequestHeaders(p, "user-agent"), QList<QByteArray>{"Corvante/1 (Qt; windows)"});
        QCOMPARE(https->lastRequestHeaders(p, "accept"), QList<QByteArray>{"application/json"});
        QCOMPARE(https->lastRequestHeaders(p, "content-type"), QList<QByteArray>{"application/json"});
        // The length must count UTF-8 bytes, not characters. The check mark takes three bytes, so
        // this body has 17 characters but 19 bytes.
        const QByteArray body = QJsonDocument(QJsonObject{{"name", QStringLiteral("Asha ✓")}}).toJson(QJsonDocument::Compact);
        QCOMPARE(https->lastRequestHeaders(p, "content-length"), QList<QByteArray>{QByteArray::number(body.size())});
        QCOMPARE(https->lastRequestHeaders(p, "cookie"), QList<QByteArray>{"qsid=" + session.toUtf8()});
    }

    void requestWithoutBodyHasNoContentType()
    {
        auto dev = device(true);
        run(dev->api->req(QStringLiteral("DELETE"), QStringLiteral("/api/thing")));
        // Shows that the request did go out; otherwise the empty list below would prove nothing.
        QCOMPARE(https->requestCount(QStringLiteral("/api/thing")), 1);
        QVERIFY(https->lastRequestHeaders(QStringLiteral("/api/thing"), "content-type").isEmpty());
    }

    void segKeepsOneSegment_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("dot-dot slash") << QStringLiteral("../x");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("question") << QStringLiteral("?");
        QTest::newRow("hash") << QStringLiteral("#");
        QTest::newRow("percent") << QStringLiteral("%");
        // The percent sign itself must be encoded, or the text would later be decoded to a slash
        // it never meant.
        QTest::newRow("percent escape") << QStringLiteral("%2F");
        QTest::newRow("spaces") << QStringLiteral("a b  c");
        QTest::newRow("non-ASCII") << QStringLiteral("नमस्ते é 😀");
        QTest::newRow("query-like") << QStringLiteral("x?admin=1&y=2");
        QTest::newRow("plain") << QStringLiteral("c-42_x.y~z");
    }
    void segKeepsOneSegment()
    {
        QFETCH(QString, value);
        const QString encoded = seg(value);
        QVERIFY(!encoded.contains(QLatin1Char('/')));
        QVERIFY(!encoded.contains(QLatin1Char('?')));
        QVERIFY(!encoded.contains(QLatin1Char('#')));
        auto dev = device(true);
        const QString path = QStringLiteral("/api/chats/") + encoded + QStringLiteral("/messages");
        run(dev->api->req(GET, path));
        // The path is looked at as it arrived, still encoded. For "a/b" a bare slash would give
        // six parts here, while the encoded one leaves five.
        const QString arrived = https->requestPaths().last();
        const QStringList parts = arrived.split(QLatin1Char('/'));
        QCOMPARE(parts.size(), 5); // "", api, chats, <value>, messages
        QCOMPARE(parts[1], QStringLiteral("api"));
        QCOMPARE(parts[2], QStringLiteral("chats"));
        QCOMPARE(parts[4], QStringLiteral("messages"));
        // One round of decoding must give back the value, which rules out both lost characters and
        // double encoding.
        QCOMPARE(QUrl::fromPercentEncoding(parts[3].toUtf8()), value);
    }

    void dotSegmentsAreNeverSent_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot-dot") << QStringLiteral("..");
    }
    // Encoding does not help here, as URL handling may read %2E as a dot. "/api/chats/../messages"
    // would then turn into "/api/messages", another address. So the client refuses such a path
    // with status 0 and sends nothing.
    void dotSegmentsAreNeverSent()
    {
        QFETCH(QString, value);
        const QString encoded = seg(value);
        QVERIFY(encoded.startsWith(QLatin1String("%2E")));
        auto dev = device(true);
        const int before = https->requestPaths().size();
        auto r = run(dev->api->req(GET, QStringLiteral("/api/chats/") + encoded + QStringLiteral("/messages")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 0);
        settle();
        QCOMPARE(https->requestPaths().size(), before);
    }

    void qvKeepsOneValue_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("ampersand") << QStringLiteral("a&b=c");
        QTest::newRow("plus and space") << QStringLiteral("1 + 1");
        QTest::newRow("hash") << QStringLiteral("x#y");
        QTest::newRow("non-ASCII") << QStringLiteral("खोज");
    }
    void qvKeepsOneValue()
    {
        QFETCH(QString, value);
        // No request is made; the URL is only parsed again. Unencoded, "a&b=c" would leave q as
        // "a" and add a parameter b, and the "#" in "x#y" would cut off "n=1". The second
        // parameter is there to catch that.
        const QUrl u(QStringLiteral("https://h/api/find?q=") + qv(value) + QStringLiteral("&n=1"));
        const QUrlQuery q(u);
        QCOMPARE(q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), value);
        QCOMPARE(q.queryItemValue(QStringLiteral("n")), QStringLiteral("1"));
    }

    // ---- the jar's part in requests

    void signInHeaders_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("given");
        QTest::newRow("same origin") << "https://api.example.com" << "https://api.example.com/api/media/1" << true;
        // 443 is the default port of https, so both spellings name the same origin.
        QTest::newRow("default port spelled") << "https://api.example.com" << "https://api.example.com:443/x" << true;
        QTest::newRow("other host") << "https://api.example.com" << "https://evil.example.com/api/media/1" << false;
        // The target begins with the whole base URL as text but belongs to another host, so
        // comparing prefixes of strings is not enough.
        QTest::newRow("suffix host") << "https://api.example.com" << "https://api.example.com.evil.net/x" << false;
        QTest::newRow("other scheme") << "https://api.example.com" << "http://api.example.com/x" << false;
        QTest::newRow("other port") << "https://api.example.com" << "https://api.example.com:8443/x" << false;
        QTest::newRow("user info") << "https://api.example.com" << "https://me@api.example.com/x" << false;
        QTest::newRow("under base path") << "https://h.example.com/svc" << "https://h.example.com/svc/media/1" << true;
        QTest::newRow("base path itself") << "https://h.example.com/svc" << "https://h.example.com/svc" << true;
        // "/svcx" begins with "/svc" but is a different path. The base must end at a slash or at
        // the end of the target.
        QTest::newRow("beside base path") << "https://h.example.com/svc" << "https://h.example.com/svcx/1" << false;
        // The path has to be resolved before it is compared: it leads to "/admin", outside the
        // base.
        QTest::newRow("out of base path") << "https://h.example.com/svc" << "https://h.example.com/svc/../admin" << false;
        // A relative address has no scheme or host to compare and is not completed from the base.
        QTest::newRow("relative") << "https://h.example.com" << "/api/media/1" << false;
    }
    void signInHeaders()
    {
        QFETCH(QString, base);
        QFETCH(QString, target);
        QFETCH(bool, given);
        MemorySecureStore store;
        store.values.insert(QStringLiteral("cookies"), QStringLiteral(R"({"qsid":"t1","lang":"hi"})"));
        Settings s;
        s.baseUrl = base;
        Api api(&store, s);
        // No request has run on this client, so the call itself must find the cookies that are
        // already in the store.
        const auto h = api.signInHeaders(QUrl(target));
        if (given) {
            QCOMPARE(h.size(), 1);
            // The cookies keep the order of the stored text. A QJsonObject sorts its keys, so a
            // jar read through one would put "lang" first and fail here.
            QCOMPARE(h.value(QStringLiteral("cookie")), QStringLiteral("qsid=t1; lang=hi"));
        } else {
            QVERIFY(h.isEmpty());
        }
    }

    void signInHeadersEmptyJar()
    {
        MemorySecureStore store;
        Settings s;
        s.baseUrl = QStringLiteral("https://api.example.com");
        Api api(&store, s);
        // An empty jar gives no header at all, even for an address that would be allowed one.
        QVERIFY(api.signInHeaders(QUrl(QStringLiteral("https://api.example.com/x"))).isEmpty());
    }

    void logoutEndsTheSessionAndEmptiesTheJar()
    {
        // Logging out ends the session on the service, so the test uses one of its own and leaves
        // the shared one alone.
        const QString token = https->newSession(userId);
        Device dev(https->baseUrl(), caFile, token);
        auto out = run(dev.api->req(POST, QStringLiteral("/api/accounts/logout"), QJsonObject{}));
        QVERIFY2(out.ok(), qPrintable(out.describe()));
        // The answer's Set-Cookie deleted "qsid": the stored jar is empty.
        QCOMPARE(dev.store.values.value(QStringLiteral("cookies")), QStringLiteral("{}"));
        QVERIFY(dev.api->signInHeaders(https->baseUrl()).isEmpty());
        auto me = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(me.error);
        QCOMPARE(me.error->status, 401);
        // The old cookie is dead on the service too.
        Device stale(https->baseUrl(), caFile, token);
        auto again = run(stale.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(again.error);
        QCOMPARE(again.error->status, 401);
    }

    void forgetCookiesStoresAnEmptyObject()
    {
        Device dev(https->baseUrl(), caFile, https->newSession(userId));
        // Has to succeed first: it shows that the session worked, so the 401 further down comes
        // from forgetting the cookies.
        QVERIFY(run(dev.api->req(GET, QStringLiteral("/api/accounts/me"))).ok());
        QVERIFY(run(dev.api->forgetCookies()).ok());
        // The key stays in the store with an empty object as its value; it is not removed.
        QCOMPARE(dev.store.values.value(QStringLiteral("cookies")), QStringLiteral("{}"));
        auto me = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(me.error);
        QCOMPARE(me.error->status, 401);
        // Nothing of Qt's own cookie handling slipped in either.
        QVERIFY(https->lastRequestHeaders(QStringLiteral("/api/accounts/me"), "cookie").isEmpty());
    }

    void clientsOnOneStoreShareOneJar()
    {
        // Two clients of one device: the logout of one is the logout of both, and
        // neither writes an older copy of the jar back.
        MemorySecureStore store;
        store.values.insert(QStringLiteral("cookies"), QStringLiteral("{\"qsid\":\"%1\"}").arg(https->newSession(userId)));
        Settings s;
        s.baseUrl = https->baseUrl().toString();
        s.caFile = caFile;
        Api first(&store, s);
        Api second(&store, s);
        // Both clients hold the same jar object because they were given the same store.
        QCOMPARE(first.jar(), second.jar());
        // Both clients use the jar before the logout. If each kept a copy, the second would now
        // hold the old cookie.
        QVERIFY(run(first.req(GET, QStringLiteral("/api/accounts/me"))).ok());
        QVERIFY(run(second.req(GET, QStringLiteral("/api/accounts/me"))).ok());
        QVERIFY(run(first.req(POST, QStringLiteral("/api/accounts/logout"), QJsonObject{})).ok());
        // The answer to the next request sets a cookie and so makes the second client write the
        // jar. With an old copy it would write "qsid" back beside "theme"; the store must end up
        // with "theme" alone.
        https->addSetCookie(QStringLiteral("/api/accounts/me"), "theme=dark");
        auto me = run(second.req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(me.error);
        QCOMPARE(me.error->status, 401);
        QVERIFY(https->lastRequestHeaders(QStringLiteral("/api/accounts/me"), "cookie").isEmpty());
        QCOMPARE(store.values.value(QStringLiteral("cookies")), QStringLiteral(R"({"theme":"dark"})"));
    }

    void storeReadFailureLeavesAnEmptyWorkingJar()
    {
        Device dev(https->baseUrl(), caFile, https->newSession(userId));
        // Set before the first request, so that loading the jar meets the failure. The request
        // still goes out, without cookies, and the caller sees the service's 401 and not an error
        // from the store.
        dev.store.failReads = true;
        auto first = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(first.error);
        QCOMPARE(first.error->status, 401);
        // The read is not tried again by this jar.
        dev.store.failReads = false;
        auto second = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(second.error);
        QCOMPARE(second.error->status, 401);
    }

    void earlyRequestsAllCarryTheLoadedJar()
    {
        const QString token = https->newSession(userId);
        Device dev(https->baseUrl(), caFile, token);
        // All three are started before the event loop turns again, so the later ones begin while
        // the first may still be waiting for the jar. A request that did not wait for the load
        // would go out without the cookie and come back as 401.
        auto a = capture(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        auto b = capture(dev.api->req(GET, QStringLiteral("/api/accounts/app/phone")));
        auto c = capture(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        // The waits may follow any order of arrival: a task that has already ended gives its
        // result at once.
        auto ra = QCoro::waitFor(a);
        auto rb = QCoro::waitFor(b);
        auto rc = QCoro::waitFor(c);
        QVERIFY2(ra.ok() && rb.ok() && rc.ok(), qPrintable(ra.describe() + rb.describe() + rc.describe()));
        QCOMPARE(rb.value->toObject().value("phone").toString(), QStringLiteral("9876500001"));
        QCOMPARE(dev.store.writes, 0); // loading wrote nothing back
    }
};

// Sets up a QCoreApplication without a user interface, which is enough for the event loop that the
// network code needs. The moc file is included below because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(ApiTest)
#include "test_api.moc"
