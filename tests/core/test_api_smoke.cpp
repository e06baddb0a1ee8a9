// The account paths of the local service through the real client, over HTTPS.
#include "api_test_support.h"

#include <QJsonObject>

using namespace quel;
using namespace quel::test;

// Each row seeds a user and a session directly on the service object, then reads the account back
// through the client, so only the reads cross the network.
class ApiSmoke : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void signedInDeviceReadsItsAccount_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("https") << true;
        QTest::newRow("http") << false;
    }
    // The same checks run for both schemes, as the account answers must not depend on the
    // transport.
    void signedInDeviceReadsItsAccount()
    {
        QFETCH(bool, tls);
        service::Options o;
        o.tls = tls;
        service::LocalService svc(o);
        QVERIFY(svc.listen());
        const QString id = svc.addUser(QStringLiteral("asha@example.com"), QStringLiteral("Asha"), QStringLiteral("9876500001"));
        // The CA file is written only for https; the http row passes an empty path. The session
        // must belong to the user just added, since both reads below name no user.
        Device dev(svc.baseUrl(), tls ? writeCa(dir, svc.caPem()) : QString(), svc.newSession(id));

        auto me = run(dev.api->req(QStringLiteral("GET"), QStringLiteral("/api/accounts/me")));
        // On failure prints the service's message if there is one, otherwise the other text.
        QVERIFY2(me.ok(), qPrintable(me.error ? me.error->message : me.other));
        QCOMPARE(me.value->toObject().value("id").toString(), id);
        QCOMPARE(me.value->toObject().value("email").toString(), QStringLiteral("asha@example.com"));

        auto phone = run(dev.api->req(QStringLiteral("GET"), QStringLiteral("/api/accounts/app/phone")));
        QVERIFY(phone.ok());
        QCOMPARE(phone.value->toObject().value("phone").toString(), QStringLiteral("9876500001"));
    }
};

QTEST_GUILESS_MAIN(ApiSmoke)
#include "test_api_smoke.moc"
