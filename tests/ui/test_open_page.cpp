/*
 * Checks which addresses openPage hands to the browser: https ones with a host go through, the
 * other kinds tried here are refused. A recorder stands in for the opener, so no browser starts
 * and an accepted address lands in opened_. Qt Test runs init before each test and each data row,
 * which resets the list, the maker's site and the opener; a test that needs another site or opener
 * sets it after that.
 */
#include "ui/open_page.h"

#include <QTest>

using namespace quel;

// Which addresses reach the browser, and as what.
class TestOpenPage : public QObject {
    Q_OBJECT

    QList<QUrl> opened_;

private slots:
    void init() {
        opened_.clear();
        setMakerSite(QStringLiteral("https://brovenhal.example/"));
        urlOpener() = [this](const QUrl &u) {
            opened_ << u;
            return true;
        };
    }

    void opensOnlySecurePagesWithAHost_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("opened"); // "" when refused
        QTest::newRow("path on the maker's site") << "/downloads/quelmo-windows.zip" << ""
                                                  << "https://brovenhal.example/downloads/quelmo-windows.zip";
        // This site has no slash at its end and the maker's site has one; both must give a single
        // slash before the path.
        QTest::newRow("path on a given site") << " /orders " << "https://shop.example" << "https://shop.example/orders";
        QTest::newRow("full address, trimmed") << "  https://a.example/x?y=1  " << "" << "https://a.example/x?y=1";
        QTest::newRow("plain http refused") << "http://a.example/" << "" << "";
        QTest::newRow("file refused") << "file:///etc/passwd" << "" << "";
        QTest::newRow("program scheme refused") << "corvante://open" << "" << "";
        QTest::newRow("no host") << "https:///path" << "" << "";
        QTest::newRow("no scheme") << "a.example/path" << "" << "";
        QTest::newRow("empty") << "   " << "" << "";
        QTest::newRow("javascript refused") << "javascript:alert(1)" << "" << "";
    }
    void opensOnlySecurePagesWithAHost() {
        QFETCH(QString, address);
        QFETCH(QString, site);
        QFETCH(QString, opened);
        QCOMPARE(openPage(address, site), !opened.isEmpty());
        if (opened.isEmpty()) {
            // A refusal must also leave the opener uncalled, not just return false.
            QVERIFY(opened_.isEmpty());
        } else {
            QCOMPARE(opened_.size(), 1);
            QCOMPARE(opened_.first().toString(), opened);
        }
    }

    void aPathWithNoSiteAtAllIsRefused() {
        setMakerSite(QString());
        QVERIFY(!openPage(QStringLiteral("/downloads/x.zip")));
        QVERIFY(opened_.isEmpty());
    }

    void aBrowserThatFailsGivesFalse() {
        // openPage passes on the opener's own result, so an accepted address can still give false.
        urlOpener() = [](const QUrl &) { return false; };
        QVERIFY(!openPage(QStringLiteral("https://a.example/")));
    }
};

QTEST_GUILESS_MAIN(TestOpenPage)
#include "test_open_page.moc"
