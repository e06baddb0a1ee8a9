// The local service as other tests and script/run use it: its control paths over
// HTTP, and the quelmo-service program.
#include "api_test_support.h"

#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

using namespace quel;
using namespace quel::test;

namespace {
const QString GET = QStringLiteral("GET");
const QString POST = QStringLiteral("POST");
}

// Each slot starts a service of its own, inside the test process for the first two and as a child
// process for the last. Only dir outlives a slot, so a CA file written there stays readable for
// the whole run.
class ServiceTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs as one chain on one user: the id answered by the first call feeds the session, phone,
    // push and close calls. QVERIFY returns from the slot at the first failure, so a later step
    // can rely on the earlier ones. The control device has no session, while phone carries the
    // user's.
    void controlPathsSeedAndSteer()
    {
        service::LocalService svc;
        QVERIFY(svc.listen());
        const QString ca = writeCa(dir, svc.caPem());
        Device control(svc.baseUrl(), ca);

        auto user = run(control.api->req(POST, QStringLiteral("/_test/users"),
                                         QJsonObject{{"email", "kiran@example.com"}, {"name", "Kiran"}, {"phone", ""}}));
        QVERIFY2(user.ok(), qPrintable(user.describe()));
        const QString id = user.value->toObject().value("id").toString();
        QVERIFY(!id.isEmpty());
        // The lookup made directly on the object must agree with the id sent over HTTP, which
        // shows that both ways reach the same users.
        QCOMPARE(svc.userIdByEmail(QStringLiteral("kiran@example.com")), id);

        auto session = run(control.api->req(POST, QStringLiteral("/_test/sessions"), QJsonObject{{"userId", id}}));
        QVERIFY(session.ok());
        Device phone(svc.baseUrl(), ca, session.value->toObject().value("qsid").toString());

        auto none = run(phone.api->req(GET, QStringLiteral("/api/accounts/app/phone")));
        QVERIFY(none.ok());
        QCOMPARE(none.value->toObject().value("phone").toString(), QString());

        // The number changes while the session is already in use, so the next read shows that the
        // session follows the account's current data.
        QVERIFY(run(control.api->req(POST, QStringLiteral("/_test/phone"), QJsonObject{{"userId", id}, {"phone", "9000000001"}})).ok());
        auto some = run(phone.api->req(GET, QStringLiteral("/api/accounts/app/phone")));
        QVERIFY(some.ok());
        QCOMPARE(some.value->toObject().value("phone").toString(), QStringLiteral("9000000001"));

        // A pushed event reaches the user's live line.
        LiveReader line(phone.api->live(QStringLiteral("/api/quel/stream?sid=ctl"), QString()));
        // The first event is taken off the line before the push. The line is then known to be open
        // when the event is sent, and the second wait is for the pushed one.
        QVERIFY(line.next(1).ok());
        auto pushed = run(control.api->req(POST, QStringLiteral("/_test/push"),
                                           QJsonObject{{"userId", id}, {"event", "msg"}, {"data", QJsonObject{{"n", 5}}}}));
        QVERIFY(pushed.ok());
        QVERIFY(line.next(1).ok());
        QCOMPARE(line.events.last().event, QStringLiteral("msg"));
        // The id answered to the pusher has to be the one the stream delivers, so a caller can
        // match the two.
        QCOMPARE(line.events.last().id, pushed.value->toObject().value("id").toString());
        QCOMPARE(line.events.last().data.toObject().value("n").toInt(), 5);

        // Faults injected over HTTP.
        QVERIFY(run(control.api->req(POST, QStringLiteral("/_test/fail"),
                                     QJsonObject{{"path", "/api/accounts/me"}, {"status", 503}, {"body", "{\"error\": \"Busy.\"}"}})).ok());
        auto busy = run(phone.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(busy.error);
        // Both halves of the injected answer come through: the status as given, and the error text
        // inside the JSON body as the message.
        QCOMPARE(busy.error->status, 503);
        QCOMPARE(busy.error->message, QStringLiteral("Busy."));
        auto count = run(control.api->req(GET, QStringLiteral("/_test/count?path=") + qv(QStringLiteral("/api/accounts/me"))));
        QVERIFY(count.ok());
        // A request answered by an injected fault still counts. The earlier reads went to
        // /api/accounts/app/phone, a different path, so the count here is 1 and not 3.
        QCOMPARE(count.value->toObject().value("count").toInt(), 1);

        QVERIFY(run(control.api->req(POST, QStringLiteral("/_test/close"), QJsonObject{{"userId", id}})).ok());
        auto closed = run(phone.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(closed.error);
        // The request that gave a 503 a moment ago must now end as closed, which the client
        // reports through closed().
        QVERIFY(closed.error->closed());
    }

    void controlPathsOnlyForTests()
    {
        service::Options o;
        o.tls = false;
        o.control = false;
        service::LocalService svc(o);
        QVERIFY(svc.listen());
        // Without TLS there is no CA certificate to write, so the device gets an empty path.
        Device dev(svc.baseUrl(), QString());
        auto r = run(dev.api->req(POST, QStringLiteral("/_test/users"), QJsonObject{{"email", "x@example.com"}}));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 404);
        QCOMPARE(r.error->message, QStringLiteral("Not found."));
        // The 404 alone would not prove that nothing happened, so the user is looked up as well.
        QVERIFY(svc.userIdByEmail(QStringLiteral("x@example.com")).isEmpty());
    }

    void programListensAndServes_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("https") << true;
        QTest::newRow("http") << false;
    }
    void programListensAndServes()
    {
        QFETCH(bool, tls);
        // The row's flag becomes part of the name, for example program-ca-1.pem for https. In the
        // http row the path is built but not handed to the program.
        const QString ca = dir.filePath(QStringLiteral("program-ca-%1.pem").arg(tls));
        // Port 0 leaves the choice of a free port to the system, so the real address has to be
        // read from the program's output.
        QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--demo")};
        if (tls) args << QStringLiteral("--ca-out") << ca;
        else args << QStringLiteral("--http");
        QProcess program;
        program.start(QStringLiteral(QUEL_BIN_DIR "/quelmo-service"), args);
        QVERIFY(program.waitForStarted());
        QString output;
        QUrl base;
        // Reading empties the process buffer, so each try appends what is new and then searches
        // the whole text. The comma makes the search result the value that is tested, for up to
        // ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT((output += QString::fromUtf8(program.readAllStandardOutput()),
                                  output.contains(QLatin1String("listening on "))), 10000);
        const auto m = QRegularExpression(QStringLiteral("listening on (\\S+)")).match(output);
        QVERIFY(m.hasMatch());
        base = QUrl(m.captured(1));
        QCOMPARE(base.scheme(), tls ? QStringLiteral("https") : QStringLiteral("http"));
        // Output is not read again after the wait, so the accounts must be printed no later than
        // the chunk that held the address.
        QVERIFY(output.contains(QLatin1String("@demo.quelmo.test"))); // the demo accounts' e-mails

        // In the https row the CA file is the one the program wrote, so it must exist by the time
        // the address is announced.
        Device dev(base, tls ? ca : QString());
        auto r = run(dev.api->req(GET, QStringLiteral("/api/accounts/me")));
        QVERIFY(r.error);
        QCOMPARE(r.error->status, 401);
        QCOMPARE(r.error->message, QStringLiteral("Please sign in again."));
        // No control paths in the program.
        auto c = run(dev.api->req(POST, QStringLiteral("/_test/users"), QJsonObject{{"email", "x@example.com"}}));
        QVERIFY(c.error);
        QCOMPARE(c.error->status, 404);

        // The child does not end by itself here. Waiting after the kill lets it finish before the
        // QProcess is destroyed; on an early return the QProcess destructor ends it instead.
        program.kill();
        program.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "test_api_service.moc"
