// Reading sites and their items from the service's maps, and which sites count
// as hosted by the maker.
#include "core/site.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quel;

class SitesRecords : public QObject {
    Q_OBJECT

private slots:
    void siteReads_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("lastTitle"); // "-" for none

        QTest::newRow("full") << R"({"id":"s1","slug":"dhelan","name":"Dhelan","url":"https://dhelan.example","state":"on","chat":true,"muted":true,"unread":3,"last":{"id":"i1","title":"Paid"}})"
                              << true << "s1" << "dhelan" << "on" << false << true << true << qint64(3) << "Paid";
        QTest::newRow("empty object takes defaults") << "{}" << true << "null" << "" << "on" << false << false << false << qint64(0) << "-";
        QTest::newRow("asked") << R"({"id":"s2","state":"asked"})" << true << "s2" << "" << "asked" << true << false << false << qint64(0) << "-";
        QTest::newRow("numeric id and slug as text") << R"({"id":42,"slug":7})" << true << "42" << "7" << "on" << false << false << false << qint64(0) << "-";
        QTest::newRow("fractional id") << R"({"id":4.5})" << true << "4.5" << "" << "on" << false << false << false << qint64(0) << "-";
        QTest::newRow("null members take defaults") << R"({"id":"s3","state":null,"unread":null,"last":null})" << true << "s3" << "" << "on" << false << false << false << qint64(0) << "-";
        QTest::newRow("unread made whole") << R"({"id":"s4","unread":2.9})" << true << "s4" << "" << "on" << false << false << false << qint64(2) << "-";
        QTest::newRow("flags only when true") << R"({"id":"s5","chat":"true","muted":1})" << true << "s5" << "" << "on" << false << false << false << qint64(0) << "-";
        QTest::newRow("last that is not an object is none") << R"({"id":"s6","last":"hello"})" << true << "s6" << "" << "on" << false << false << false << qint64(0) << "-";
        QTest::newRow("unread as text fails") << R"({"id":"s7","unread":"3"})" << false << "" << "" << "" << false << false << false << qint64(0) << "-";
        QTest::newRow("unreadable last fails the site") << R"({"id":"s8","last":{"at":"yesterday"}})" << false << "" << "" << "" << false << false << false << qint64(0) << "-";
    }
    void siteReads()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto site = Site::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(site.has_value(), readable);
        if (!readable) return;
        QFETCH(QString, id);
        QFETCH(QString, slug);
        QFETCH(QString, state);
        QFETCH(bool, asked);
        QFETCH(bool, chat);
        QFETCH(bool, muted);
        QFETCH(qint64, unread);
        QFETCH(QString, lastTitle);
        QCOMPARE(site->id, id);
        QCOMPARE(site->slug, slug);
        QCOMPARE(site->state, state);
        QCOMPARE(site->asked(), asked);
        QCOMPARE(site->chat, chat);
        QCOMPARE(site->muted, muted);
        QCOMPARE(site->unread, unread);
        QCOMPARE(site->last ? site->last->title : QStringLiteral("-"), lastTitle);
    }

    void itemReads_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("body");

        QTest::newRow("defaults") << "{}" << true << "note" << false << qint64(0) << "";
        QTest::newRow("my message") << R"({"id":"i1","kind":"out","body":"Hello","at":1700000000000})" << true << "out" << true << qint64(1700000000000) << "Hello";
        QTest::newRow("reply from the site") << R"({"kind":"in","body":"Thanks"})" << true << "in" << false << qint64(0) << "Thanks";
        QTest::newRow("body as number") << R"({"body":12})" << true << "note" << false << qint64(0) << "12";
        QTest::newRow("at as text fails") << R"({"at":"1700000000000"})" << false << "" << false << qint64(0) << "";
        QTest::newRow("at as bool fails") << R"({"at":true})" << false << "" << false << qint64(0) << "";
    }
    void itemReads()
    {
        QFETCH(QString, json);
        QFETCH(bool, readable);
        const auto item = SiteItem::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(item.has_value(), readable);
        if (!readable) return;
        QFETCH(QString, kind);
        QFETCH(bool, mine);
        QFETCH(qint64, at);
        QFETCH(QString, body);
        QCOMPARE(item->kind, kind);
        QCOMPARE(item->mine(), mine);
        QCOMPARE(item->at, at);
        QCOMPARE(item->body, body);
    }

    void makerHosted_data()
    {
        QTest::addColumn<QString>("makerSite");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("hosted");

        const QString maker = QStringLiteral("https://brovenhal.example");
        QTest::newRow("exact host") << maker << "shop" << "https://brovenhal.example/s/shop" << true;
        QTest::newRow("subdomain") << maker << "shop" << "https://shop.brovenhal.example/" << true;
        QTest::newRow("deeper subdomain") << maker << "shop" << "http://a.b.brovenhal.example" << true;
        QTest::newRow("look-alike prefix") << maker << "shop" << "https://evil-brovenhal.example" << false;
        QTest::newRow("maker host as a subdomain elsewhere") << maker << "shop" << "https://brovenhal.example.evil.com" << false;
        QTest::newRow("maker host as user info") << maker << "shop" << "https://brovenhal.example@evil.com/" << false;
        QTest::newRow("maker host as password") << maker << "shop" << "https://x:brovenhal.example@evil.com" << false;
        QTest::newRow("real host after user info") << maker << "shop" << "https://evil.com@shop.brovenhal.example" << true;
        QTest::newRow("maker host in the path") << maker << "shop" << "https://evil.com/brovenhal.example" << false;
        QTest::newRow("maker host in the query") << maker << "shop" << "https://evil.com/?u=.brovenhal.example" << false;
        QTest::newRow("upper case") << maker << "shop" << "HTTPS://SHOP.BROVENHAL.EXAMPLE/X" << true;
        QTest::newRow("port on the site") << maker << "shop" << "https://shop.brovenhal.example:8443/x" << true;
        QTest::newRow("port on the setting") << "https://brovenhal.example:444/app" << "shop" << "https://brovenhal.example" << true;
        QTest::newRow("final dot") << maker << "shop" << "https://shop.brovenhal.example./" << true;
        QTest::newRow("no scheme") << maker << "shop" << "shop.brovenhal.example" << false;
        QTest::newRow("garbage") << maker << "shop" << "::not an address::" << false;
        QTest::newRow("empty address") << maker << "shop" << "" << false;
        QTest::newRow("scheme without host") << maker << "shop" << "https://" << false;
        QTest::newRow("slug is the maker's name") << maker << "Brovenhal" << "https://elsewhere.example" << true;
        QTest::newRow("slug in lower case") << maker << "brovenhal" << "" << true;
        QTest::newRow("slug that only contains the name") << maker << "brovenhal-shop" << "" << false;
        QTest::newRow("no maker setting") << "" << "shop" << "https://shop.brovenhal.example" << false;
        QTest::newRow("garbage maker setting") << "brovenhal" << "shop" << "https://brovenhal" << false;
    }
    void makerHosted()
    {
        QFETCH(QString, makerSite);
        QFETCH(QString, slug);
        QFETCH(QString, url);
        QFETCH(bool, hosted);
        Site s;
        s.slug = slug;
        s.url = url;
        QCOMPARE(isBrovenhal(s, makerSite), hosted);
    }

    void firstMakerHostedSiteInListOrder()
    {
        const QString maker = QStringLiteral("https://brovenhal.example");
        QList<Site> sites;
        for (const char *url : {"https://other.example", "https://a.brovenhal.example", "https://b.brovenhal.example"}) {
            Site s;
            s.id = QString::fromLatin1(url);
            s.url = s.id;
            sites.append(s);
        }
        QCOMPARE(brovenhalSite(sites, maker)->id, QStringLiteral("https://a.brovenhal.example"));
        QVERIFY(!brovenhalSite(sites.mid(0, 1), maker));
    }
};

QTEST_GUILESS_MAIN(SitesRecords)
#include "test_sites_records.moc"
