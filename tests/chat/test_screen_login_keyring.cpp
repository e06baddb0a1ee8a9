// The sign-in page over the real secure store whose key is in a real Secret Service
// (gnome-keyring on a private bus): a locked keyring is said on the page, and a
// sign-in tried all the same leaves the stored file as it was.
#include "ui/screen_support.h"

#include "dbus/secret_service.h"
#include "shell/gate.h"
#include "shell/main.h"
#include "core/store.h"
#include "engine/engine.h"
#include "facilities/file_secure_store.h"
#include "service/accounts.h"
#include "service/local_service.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickView>
#include <QTemporaryDir>

using namespace quel;
using namespace quel::screens;
using quel::test::SecretService;

namespace {

// One start of the program's app code over `secure`, on the page the gate shows.
struct Start {
    Engine engine;
    AppRun *run = nullptr;
    GateState *gate = nullptr;

    bool up(std::shared_ptr<SecureStore> secure, const QString &dataDir) {
        engine.facilities().add<SecureStore>(QStringLiteral("secure_store"), [secure] { return secure; });
        engine.view()->resize(900, 760);
        run = appMain(&engine, dataDir);
        if (!run) return false;
        engine.view()->show();
        if (!QTest::qWaitForWindowExposed(engine.view())) return false;
        gate = engine.view()->rootObject()->findChild<GateState *>();
        return gate != nullptr;
    }
    QQuickView *view() { return engine.view(); }
    QQuickItem *page() {
        QQuickItem *g = view()->rootObject()->findChild<QQuickItem *>(QStringLiteral("gate"));
        return g ? qvariant_cast<QQuickItem *>(g->property("page")) : nullptr;
    }
    QQuickItem *item(const QString &name) { return shown(page(), name); }
    QQuickItem *field(const QString &name) {
        QQuickItem *labeled = item(name);
        return labeled ? qvariant_cast<QQuickItem *>(labeled->property("field")) : nullptr;
    }
};

QByteArray bytesOf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestScreenLoginKeyring : public QObject {
    Q_OBJECT

    SecretService keyring_;
    QTemporaryDir data_;
    std::unique_ptr<service::LocalService> service_;
    QString folder_;

    FileSecureStore::Options opts() {
        FileSecureStore::Options o;
        o.folder = folder_;
        o.keyringWait = std::chrono::seconds(30); // a busy machine still answers
        o.report = [](const QString &) {};
        return o;
    }

    // Signs in as Asha on the login page, as a person does.
    void signIn(Start &s) {
        typeInto(s.view(), s.field(QStringLiteral("signInField")), QStringLiteral("asha@demo.quelmo.test"));
        click(s.view(), s.item(QStringLiteral("sendButton")));
        QTRY_VERIFY_WITH_TIMEOUT(s.field(QStringLiteral("codeField")), 20000);
        typeInto(s.view(), s.field(QStringLiteral("codeField")),
                 service_->accounts().codeFor(QStringLiteral("asha@demo.quelmo.test")));
        click(s.view(), s.item(QStringLiteral("verifyButton")));
    }

private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(keyring_.start(&why), qPrintable(why));
        qunsetenv("QUELMO_BASE_URL");
        qunsetenv("QUELMO_SITE_URL");
        qunsetenv("QUELMO_CA_FILE");
        service_ = std::make_unique<service::LocalService>();
        QVERIFY(service_->listen());
        service_->addUser(QStringLiteral("asha@demo.quelmo.test"), QStringLiteral("Asha Verma"),
                          QStringLiteral("9876500001"));
        QFile ca(data_.filePath(QStringLiteral("ca.pem")));
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.write(service_->caPem());
        ca.close();
        QFile settings(data_.filePath(QStringLiteral("settings.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("baseUrl"), service_->baseUrl().toString()},
                                                 {QStringLiteral("siteUrl"), QStringLiteral("https://brovenhal.example")},
                                                 {QStringLiteral("caFile"), ca.fileName()}})
                           .toJson());
        settings.close();
        folder_ = data_.filePath(QStringLiteral("user/Brovenhal/Quelmo"));
    }

    void cleanupTestCase() { service_.reset(); }

    void lockedKeyringIsSaidOnTheSignInPage() {
        // An earlier run kept the text size; the keyring holds the store's key.
        {
            FileSecureStore s(opts());
            QVERIFY(s.usable());
            QVERIFY(s.write(QStringLiteral("quel_font"), QStringLiteral("1.15")));
        }
        const QString file = folder_ + QStringLiteral("/store.bin");
        const QByteArray before = bytesOf(file);
        QVERIFY(keyring_.lock());

        {
            Start s;
            QVERIFY(s.up(std::make_shared<FileSecureStore>(opts()), data_.path()));
            QTRY_COMPARE_WITH_TIMEOUT(s.gate->pageKey(), QStringLiteral("login"), 20000);
            QTRY_VERIFY(s.page() && s.page()->objectName() == QLatin1String("loginScreen"));
            QTRY_COMPARE(s.page()->opacity(), 1.0);
            QCOMPARE(textOf(s.item(QStringLiteral("keepNotice"))),
                     QStringLiteral("The keyring is locked, so signing in will not work until you unlock it and "
                                    "start Quelmo again."));
            QVERIFY(screenshot(s.view(), QStringLiteral("login_keyring_locked")));

            // Tried all the same: the code is right, but the key ring will not make a device
            // key that it cannot keep (a new device on every start), so the start stops.
            // Nothing of it reaches the file.
            signIn(s);
            QTRY_VERIFY_WITH_TIMEOUT(s.gate->pageKey().startsWith(QLatin1String("start-")), 20000);
            QTRY_VERIFY(s.page() && s.page()->objectName() == QLatin1String("startScreen"));
            QTRY_COMPARE(s.page()->opacity(), 1.0);
            QVERIFY(s.item(QStringLiteral("startErrorText")));
            QVERIFY(screenshot(s.view(), QStringLiteral("login_keyring_locked_tried")));
        }
        QCOMPARE(bytesOf(file), before);
        QCOMPARE(QDir(folder_).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("store.bin")});

        // Unlocked, the next start opens the store: no notice, and once signed in the
        // text size kept before is back and the sign-in is kept.
        QVERIFY(keyring_.unlock());
        {
            Start s;
            auto secure = std::make_shared<FileSecureStore>(opts());
            QVERIFY(secure->usable());
            QVERIFY(s.up(secure, data_.path()));
            QTRY_COMPARE_WITH_TIMEOUT(s.gate->pageKey(), QStringLiteral("login"), 20000);
            QTRY_VERIFY(s.page() && s.page()->objectName() == QLatin1String("loginScreen"));
            QTRY_COMPARE(s.page()->opacity(), 1.0);
            QVERIFY(!s.item(QStringLiteral("keepNotice")));
            QVERIFY(screenshot(s.view(), QStringLiteral("login_keyring_unlocked")));
            signIn(s);
            QTRY_COMPARE_WITH_TIMEOUT(s.gate->pageKey(), QStringLiteral("home"), 20000);
            QCOMPARE(s.run->store->fontScale->value(), 1.15);
        }
        FileSecureStore after(opts());
        QVERIFY(after.read(QStringLiteral("cookies")).has_value());
    }
};

QTEST_MAIN(TestScreenLoginKeyring)
#include "test_screen_login_keyring.moc"
