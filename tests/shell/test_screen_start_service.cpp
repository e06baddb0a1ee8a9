/*
 * Starts the app once per data row, with or without a session cookie in an in-memory store, and
 * waits for the gate to settle on the expected key and page. The service, its certificate file and
 * settings.json are made once and shared by the rows, while the engine and the store are new for
 * each. The users added for earlier rows stay in the service, so the rows differ by email.
 */
#include "shell/gate.h"
#include "shell/main.h"
#include "engine/engine.h"
#include "facilities/secure_store.h"
#include "service/local_service.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

using namespace quel;

// The start against the local service over HTTPS: the gate lands on the page for
// what the service says of the saved sign-in.
class TestScreenStartService : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<service::LocalService> service_;

private slots:
    void initTestCase() {
        qunsetenv("QUELMO_BASE_URL");
        qunsetenv("QUELMO_SITE_URL");
        qunsetenv("QUELMO_CA_FILE");
        service_ = std::make_unique<service::LocalService>();
        // Listening comes first because the service's address is written into the settings below.
        QVERIFY(service_->listen());
        QFile ca(data_.filePath(QStringLiteral("ca.pem")));
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.write(service_->caPem());
        // Closed here so that the certificate is on disk in full before an engine reads it. The
        // settings file is flushed the same way when its QFile leaves this slot.
        ca.close();
        QFile settings(data_.filePath(QStringLiteral("settings.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("baseUrl"), service_->baseUrl().toString()},
                                                 {QStringLiteral("siteUrl"), QStringLiteral("https://brovenhal.example")},
                                                 {QStringLiteral("caFile"), ca.fileName()}})
                           .toJson());
    }

    void landsOnThePageForTheAccount_data() {
        QTest::addColumn<QString>("account"); // "" none, "nophone", "phone"
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("page");
        QTest::newRow("not signed in") << "" << "login" << "loginScreen";
        QTest::newRow("no phone yet") << "nophone" << "phone" << "addPhoneScreen";
        QTest::newRow("signed in") << "phone" << "home" << "homeScreen";
    }
    void landsOnThePageForTheAccount() {
        QFETCH(QString, account);
        QFETCH(QString, key);
        QFETCH(QString, page);
        auto secure = std::make_shared<MemorySecureStore>();
        if (!account.isEmpty()) {
            // The account name doubles as the start of the email, which keeps the two users apart.
            // Only "phone" gets a number; "nophone" is stored with an empty one.
            const QString email = account + QStringLiteral("@demo.quelmo.test");
            const QString user = service_->addUser(email, QStringLiteral("Asha"),
                                                   account == QLatin1String("phone") ? QStringLiteral("9876500001")
                                                                                    : QString());
            const QString sid = service_->newSession(user);
            // The store keeps cookies as one compact JSON object of names and values, here with
            // the single name qsid. The session has to exist in the service first, since its id is
            // the value.
            secure->values.insert(QStringLiteral("cookies"),
                                  QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("qsid"), sid}})
                                                        .toJson(QJsonDocument::Compact)));
        }
        Engine engine;
        // The factory hands out the store filled above. It must be registered before appMain,
        // which starts the run.
        engine.facilities().add<SecureStore>(QStringLiteral("secure_store"), [secure] { return secure; });
        engine.view()->resize(800, 600);
        AppRun *run = appMain(&engine, data_.path());
        QVERIFY(run);
        QCOMPARE(engine.view()->title(), QStringLiteral("Quelmo"));
        engine.view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(engine.view()));
        auto *gate = engine.view()->rootObject()->findChild<GateState *>();
        QVERIFY(gate);
        QTRY_COMPARE_WITH_TIMEOUT(gate->pageKey(), key, 20000);
        QQuickItem *gateItem = engine.view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("gate"));
        QVERIFY(gateItem);
        // The key and the page item are checked apart, because the item may follow the key a
        // little later.
        QTRY_COMPARE(qvariant_cast<QQuickItem *>(gateItem->property("page"))->objectName(), page);
    }
};

QTEST_MAIN(TestScreenStartService)
#include "test_screen_start_service.moc"
