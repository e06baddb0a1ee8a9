/*
 * Starts update checks by hand against a local service and watches three things: whether a dialog
 * opens, how many times the manifest was asked for, and which builds are recorded as offered. One
 * signed-in app run and one Updates instance serve all slots, so offered builds and request counts
 * carry over from slot to slot. A check that opens a dialog finishes only after the dialog is
 * answered, so such a slot waits for the dialog, clicks, and then waits for the check to be done.
 */
#include "shell/main.h"
#include "shell/updates.h"
#include "core/store.h"
#include "engine/engine.h"
#include "facilities/secure_store.h"
#include "service/local_service.h"
#include "ui/open_page.h"
#include "ui/screen_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace quel;
using namespace quel::screens;

namespace {
// Held through a shared_ptr by both the test and the coroutine, so a slot that returns early on a
// failed check does not leave the coroutine writing to a dead flag.
struct Done {
    bool done = false;
};
// The parameters are taken by value because they live on in the coroutine frame after the caller
// has returned.
QCoro::Task<void> runCheck(Updates *u, std::shared_ptr<Done> out) {
    co_await u->check();
    out->done = true;
}

// A manifest of `bytes` bytes in all that announces `build`.
QByteArray paddedManifest(int build, qsizetype bytes) {
    // For build 71 the opening part is 24 bytes and the closing quote and brace are 2, so 65536
    // bytes in all need 65510 fill characters. The size asked for must be at least the 26 bytes of
    // the frame.
    QByteArray m = R"({"windows": )" + QByteArray::number(build) + R"(, "pad": ")";
    m += QByteArray(bytes - m.size() - 2, 'x');
    return m + "\"}";
}
} // namespace

// The update offer against the local service standing in for the maker's website.
class TestScreenUpdates : public QObject {
    Q_OBJECT

    QTemporaryDir data_;
    std::unique_ptr<service::LocalService> service_;
    std::unique_ptr<Engine> engine_;
    AppRun *run_ = nullptr;
    QList<QUrl> opened_;
    const QString manifest_ = QStringLiteral("/downloads/quelmo-version.json");

    QQuickView *view() const { return engine_->view(); }
    QQuickItem *onTop(const QString &name) const { return shown(view()->contentItem(), name); }
    // Looks at "opened" and not just at the object's presence, since a closed dialog may still
    // exist in the tree.
    bool dialogShown() const {
        for (QObject *o : view()->contentItem()->findChildren<QObject *>(QStringLiteral("confirmDialog")))
            if (o->property("opened").toBool()) return true;
        return false;
    }
    // Returns as soon as the coroutine first suspends. The task itself is dropped, and the flag is
    // how a slot learns that the check has ended.
    std::shared_ptr<Done> check() {
        auto out = std::make_shared<Done>();
        runCheck(Updates::instance(), out);
        return out;
    }

private slots:
    void initTestCase() {
        qunsetenv("QUELMO_BASE_URL");
        qunsetenv("QUELMO_SITE_URL");
        qunsetenv("QUELMO_CA_FILE");
        service_ = std::make_unique<service::LocalService>();
        QVERIFY(service_->listen());
        QFile ca(data_.filePath(QStringLiteral("ca.pem")));
        QVERIFY(ca.open(QIODevice::WriteOnly));
        ca.write(service_->caPem());
        ca.close();
        QFile settings(data_.filePath(QStringLiteral("settings.json")));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        // The site address is the service too, so that the manifest requests reach it and can be
        // counted.
        settings.write(QJsonDocument(QJsonObject{{QStringLiteral("baseUrl"), service_->baseUrl().toString()},
                                                 {QStringLiteral("siteUrl"), service_->baseUrl().toString()},
                                                 {QStringLiteral("caFile"), ca.fileName()}})
                           .toJson());
        settings.close();
        // Replaces the opening of links, so a click on Update is recorded here and no browser
        // starts. Returning true reports the link as opened.
        urlOpener() = [this](const QUrl &u) {
            opened_ << u;
            return true;
        };

        const QString user = service_->addUser(QStringLiteral("asha@demo.quelmo.test"), QStringLiteral("Asha"),
                                               QStringLiteral("9876500001"));
        auto secure = std::make_shared<MemorySecureStore>();
        secure->values.insert(QStringLiteral("cookies"),
                              QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("qsid"),
                                                                           service_->newSession(user)}})
                                                    .toJson(QJsonDocument::Compact)));
        // The timers stay out of the way: each check below is started by hand.
        Updates::firstDelayMs = 3600 * 1000;
        engine_ = std::make_unique<Engine>();
        engine_->facilities().add<SecureStore>(QStringLiteral("secure_store"), [secure] { return secure; });
        view()->resize(900, 640);
        run_ = appMain(engine_.get(), data_.path());
        QVERIFY(run_);
        view()->show();
        QVERIFY(QTest::qWaitForWindowExposed(view()));
        QVERIFY(Updates::instance());
        // A check asks nothing while signed out, so the slots can begin only once the saved
        // session has brought the store to ready.
        QTRY_VERIFY_WITH_TIMEOUT(run_->store->phase == Phase::ready, 20000);
    }

    void cleanupTestCase() {
        engine_.reset();
    }

    void offersANewerBuildOnceAndLaterDoesNotReturn() {
        // 54 is one above the running build, 53. An offered build is not offered again in this
        // run, so each slot that expects a dialog needs a number of its own: 54, 55 and 71.
        service_->setManifest(200, R"({"windows": 54})");
        auto c = check();
        QTRY_VERIFY_WITH_TIMEOUT(dialogShown(), 10000);
        QCOMPARE(textOf(onTop(QStringLiteral("confirmTitle"))), QStringLiteral("Update available"));
        QCOMPARE(textOf(onTop(QStringLiteral("confirmBody"))),
                 QStringLiteral("A new Quelmo is ready. Click Update, then close Quelmo, extract the downloaded ZIP "
                                "and use the new folder in place of the old one. Your chats stay."));
        QCOMPARE(textOf(onTop(QStringLiteral("confirmCancel"))), QStringLiteral("Later"));
        QCOMPARE(textOf(onTop(QStringLiteral("confirmAction"))), QStringLiteral("Update"));
        QVERIFY(screenshot(view(), QStringLiteral("update_offer")));

        // A check while the dialog is open asks nothing.
        const int asked = service_->requestCount(manifest_);
        auto during = check();
        QTRY_VERIFY(during->done);
        QCOMPARE(service_->requestCount(manifest_), asked);

        click(view(), onTop(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(c->done);
        QTRY_VERIFY(!dialogShown());
        QVERIFY(opened_.isEmpty());

        // Build 54 again: asked, not offered.
        auto again = check();
        QTRY_VERIFY(again->done);
        QCOMPARE(service_->requestCount(manifest_), asked + 1);
        // Leaves a moment for a late dialog to appear before its absence is checked.
        QTest::qWait(100);
        QVERIFY(!dialogShown());
    }

    void aStillNewerBuildIsOfferedAndUpdateOpensTheDownload() {
        // The number is given as a string here, and is accepted like a plain one.
        service_->setManifest(200, R"({"windows": "55"})");
        auto c = check();
        QTRY_VERIFY_WITH_TIMEOUT(dialogShown(), 10000);
        click(view(), onTop(QStringLiteral("confirmAction")));
        QTRY_VERIFY(c->done);
        // The list is shared by the slots. It is 1 here because answering Later in the slot before
        // opened nothing.
        QCOMPARE(opened_.size(), 1);
        QCOMPARE(opened_.first().toString(), service_->baseUrl().toString() + QStringLiteral("/downloads/quelmo-windows.zip"));
        QVERIFY(Updates::instance()->offered().contains(55));
    }

    void nothingNewerOrAFailedAnswerShowsNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("this build") << 200 << QByteArray(R"({"windows": 53})");
        QTest::newRow("older build") << 200 << QByteArray(R"({"windows": 12})");
        QTest::newRow("not modified") << 304 << QByteArray();
        // The bodies of the failed answers name build 99, which would be offered if it were read,
        // so it is the status that has to turn them away.
        QTest::newRow("not found") << 404 << QByteArray(R"({"windows": 99})");
        QTest::newRow("server error") << 500 << QByteArray(R"({"windows": 99})");
        QTest::newRow("not a manifest") << 200 << QByteArray("<html>99</html>");
    }
    void nothingNewerOrAFailedAnswerShowsNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        service_->setManifest(status, body);
        const int asked = service_->requestCount(manifest_);
        auto c = check();
        QTRY_VERIFY(c->done);
        QCOMPARE(service_->requestCount(manifest_), asked + 1);
        QVERIFY(!dialogShown());
        QVERIFY(!Updates::instance()->dialogOpen());
    }

    void anAnswerTooSlowCountsAsNone() {
        service_->setManifest(200, R"({"windows": 70})");
        service_->delayHead(manifest_, 3000);
        const int before = Updates::headMs;
        // The answer takes 3000 ms against a limit of 300. Without the limit, the manifest would
        // arrive, open a dialog and keep the check from finishing within the 5 seconds allowed.
        // The limit is static, so the old value is put back for later slots.
        Updates::headMs = 300;
        auto c = check();
        QTRY_VERIFY_WITH_TIMEOUT(c->done, 5000);
        Updates::headMs = before;
        QVERIFY(!dialogShown());
        QVERIFY(!Updates::instance()->offered().contains(70));
    }

    void aManifestOfAtMost64KBIsRead() {
        // Exactly at the limit, 64 * 1024 = 65536 bytes, which still counts as allowed.
        const QByteArray body = paddedManifest(71, 64 * 1024);
        QCOMPARE(body.size(), 65536);
        service_->setManifest(200, body);
        auto c = check();
        QTRY_VERIFY_WITH_TIMEOUT(dialogShown(), 10000);
        click(view(), onTop(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(c->done);
        QVERIFY(Updates::instance()->offered().contains(71));
    }

    void aLargerManifestCountsAsNone_data() {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("declared length") << false;
        QTest::newRow("chunked, no length") << true;
    }
    void aLargerManifestCountsAsNone() {
        QFETCH(bool, chunked);
        // Each row has its own build number, so neither can be affected by what the other left in
        // the offered set.
        const int build = chunked ? 73 : 72;
        // One byte over the limit, in a manifest that would otherwise be offered.
        const QByteArray body = paddedManifest(build, 64 * 1024 + 1);
        if (chunked) {
            // 4 KB chunks: the reading stops at the byte count, not at the end.
            QByteArray framed;
            // 65537 bytes make 16 chunks of 4096, each headed by the hex size 1000, and a last one
            // of a single byte headed 1. The zero chunk after the loop ends the body.
            for (qsizetype at = 0; at < body.size(); at += 4096) {
                const QByteArray part = body.mid(at, 4096);
                framed += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
            }
            framed += "0\r\n\r\n";
            service_->failWith(manifest_, 200, framed, {{"Transfer-Encoding", "chunked"}});
        } else {
            service_->setManifest(200, body);
        }
        auto c = check();
        QTRY_VERIFY_WITH_TIMEOUT(c->done, 10000);
        QVERIFY(!dialogShown());
        QVERIFY(!Updates::instance()->offered().contains(build));
    }

    void aBodyThatStallsCountsAsNone() {
        service_->setManifest(200, R"({"windows": 74})");
        // Here the head arrives in time and the body does not, so the separate limit for the body
        // has to end the check.
        service_->stallBody(manifest_);
        const int before = Updates::bodyMs;
        Updates::bodyMs = 300;
        auto c = check();
        QTRY_VERIFY_WITH_TIMEOUT(c->done, 5000);
        Updates::bodyMs = before;
        QVERIFY(!dialogShown());
        QVERIFY(!Updates::instance()->offered().contains(74));
    }

    void signedOutAsksNothing() {
        service_->setManifest(200, R"({"windows": 80})");
        // The phase is set without notifyListeners, because the check reads it from the store
        // itself. It goes back to ready only after the check is done.
        run_->store->phase = Phase::signedOut;
        const int asked = service_->requestCount(manifest_);
        auto c = check();
        QTRY_VERIFY(c->done);
        run_->store->phase = Phase::ready;
        QCOMPARE(service_->requestCount(manifest_), asked);
        QVERIFY(!dialogShown());
    }

    void startIsOnceARun() {
        Updates *first = Updates::instance();
        // appMain has already started the updates, so this second call must keep the existing
        // instance and its set of offered builds.
        Updates::start(run_->store, run_->navigator);
        QCOMPARE(Updates::instance(), first);
    }
};

QTEST_MAIN(TestScreenUpdates)
#include "test_screen_updates.moc"
