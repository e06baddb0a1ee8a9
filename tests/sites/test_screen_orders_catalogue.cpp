// The Orders box and the catalogue of a box site's dashboard on screen, signed in
// to the demo world of the local service: both sides of the Orders box with their
// counts, a card opened, the catalogue searched, and "Open form" reaching the form
// assistant. Real clicks and typing; a screenshot of each state.
#include "site_screen_rig.h"

#include "service/dashboard.h"
#include "service/demo_dashboard.h"
#include "service/demo_sites.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"
#include "sites/site_screen.h"
#include "sites/sites_list.h"
#include "ui/open_page.h"

#include <QJsonArray>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

class TestScreenOrdersCatalogue : public SiteScreenTest {
    Q_OBJECT

    service::Dashboard &dash() const { return rig_.service->dashboard(); }
    QStringList texts(const QString &name, QQuickItem *in = nullptr) const {
        QStringList out;
        for (QQuickItem *t : all(name, in)) out << textOf(t);
        return out;
    }
    SiteScreenState *st() const { return pageState(); }
    QQuickItem *list() const { return item(QStringLiteral("sitesList")); }
    QQuickItem *tile(const QString &key) const { return item(QStringLiteral("tile_") + key); }
    QString badgeOf(const QString &key) const {
        QQuickItem *b = tile(key) ? shown(tile(key), QStringLiteral("tileBadgeText")) : nullptr;
        return b ? textOf(b) : QString();
    }
    void pullDown(QQuickItem *in) {
        QVERIFY(in);
        const QPoint top = in->mapToScene(QPointF(in->width() / 2, 40)).toPoint();
        drag(top, top + QPoint(0, 260));
    }
    void openBoxSite(bool waitLive = true) {
        if (!page()) {
            if (!(list() && list()->isVisible())) {
                QQuickItem *tab = nullptr;
                QTRY_VERIFY((tab = [this] {
                    for (QQuickItem *t : all(QStringLiteral("chatTab")))
                        if (t->property("label").toString() == QLatin1String("Brovenhal")) return t;
                    return static_cast<QQuickItem *>(nullptr);
                }()));
                click(rig_.view(), tab);
                // The maker's own site may open straight away; else the list shows.
                QTRY_VERIFY(list() || page());
            }
            if (!page()) {
                QQuickItem *row = nullptr;
                QTRY_VERIFY((row = [this] {
                    for (QQuickItem *r : all(QStringLiteral("siteRow")))
                        if (r->property("name").toString() == QLatin1String("Brovenhal")) return r;
                    return static_cast<QQuickItem *>(nullptr);
                }()));
                click(rig_.view(), row);
            }
            QTRY_VERIFY(page());
            stackStill();
        }
        QTRY_VERIFY(st() && !st()->loading());
        if (!waitLive) return;
        QTRY_VERIFY(st()->mine().has_value());
        QTRY_VERIFY(!st()->liveLoading());
    }
    void openTile(const QString &key) {
        if (st()->section()) {
            click(rig_.view(), shown(page(), QStringLiteral("allBoxes")));
            QTRY_VERIFY(!st()->section());
        }
        QTRY_VERIFY(tile(key));
        click(rig_.view(), tile(key));
        QTRY_COMPARE(st()->sectionText(), key);
        settle(rig_.view());
    }
    QQuickItem *serviceCard(const QString &id) const { return item(QStringLiteral("serviceCard_") + id); }

    void typeText(const char *text) {
        for (const char *c = text; *c; ++c) QTest::keyClick(rig_.view(), *c);
    }

private slots:
    void initTestCase() {
        QVERIFY(startApp([this] {
            rig_.service->sitesFeedVideo().linkSite(rig_.demo.users.at(0), sites_.box, QStringLiteral("on"));
            const QStringList &u = rig_.demo.users;
            service::seedDemoDashboard(*rig_.service, u.at(0), {u.at(1), u.at(2), u.at(4)});
        }));
    }
    void cleanupTestCase() { rig_.stop(); }

    void bothSidesOfTheOrdersBox() {
        openBoxSite();
        openTile(QStringLiteral("orders"));
        QTRY_VERIFY(item(QStringLiteral("ordersBox")));
        QTRY_VERIFY(item(QStringLiteral("side_received")));
        // The chips count the shown side's orders; the cards are the Pending ones.
        int total = 0;
        for (const QString &k : {QStringLiteral("progress"), QStringLiteral("done"), QStringLiteral("cancel")})
            total += textOf(item(QStringLiteral("stateCount_") + k)).toInt();
        QCOMPARE(total, int(st()->live().received->size()));
        QCOMPARE(all(QStringLiteral("orderNextText")).size(), textOf(item(QStringLiteral("stateCount_progress"))).toInt());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_received")));
        // A card opens on a tap and shows its chips.
        QQuickItem *toggle = all(QStringLiteral("orderToggle")).value(0);
        QVERIFY(toggle);
        click(rig_.view(), toggle);
        QTRY_VERIFY(!all(QStringLiteral("orderTag")).isEmpty());
        QVERIFY(texts(QStringLiteral("orderToggle")).contains(QStringLiteral("Hide details ▲")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_card_open")));
        // The other side.
        click(rig_.view(), item(QStringLiteral("side_placed")));
        QTRY_COMPARE(st()->side(), QStringLiteral("placed"));
        total = 0;
        for (const QString &k : {QStringLiteral("progress"), QStringLiteral("done"), QStringLiteral("cancel")})
            total += textOf(item(QStringLiteral("stateCount_") + k)).toInt();
        QCOMPARE(total, int(st()->live().placed->size()));
        click(rig_.view(), item(QStringLiteral("stateChip_done")));
        QTRY_COMPARE(st()->stateTab(), QStringLiteral("done"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_placed_done")));
    }

    void theCatalogueSearchesAndOpensTheForm() {
        openBoxSite();
        openTile(QStringLiteral("dashboard"));
        QTRY_VERIFY(item(QStringLiteral("catalogueSearch")));
        QTRY_VERIFY(all(QStringLiteral("cardName")).size() >= 2);
        QVERIFY(texts(QStringLiteral("catalogueSection")).contains(QStringLiteral("B2B services")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("catalogue")));
        click(rig_.view(), item(QStringLiteral("catalogueSearch")));
        typeText(" ZOYA");
        QTRY_COMPARE(texts(QStringLiteral("cardName")), QStringList{QStringLiteral("Stitching at home")});
        QVERIFY(screenshot(rig_.view(), QStringLiteral("catalogue_search")));
        typeText("xyz");
        QTRY_COMPARE(st()->query(), QStringLiteral(" ZOYAxyz"));
        QTRY_COMPARE(textOf(item(QStringLiteral("catalogueEmpty"))), QStringLiteral("No service matches your search."));
        for (int i = 0; i < 8; ++i) QTest::keyClick(rig_.view(), Qt::Key_Backspace);
        QTRY_COMPARE(texts(QStringLiteral("cardName")).size(), 4);
        // "Open form" opens the form assistant for the service.
        QQuickItem *open = nullptr;
        for (QQuickItem *b : all(QStringLiteral("cardButtonText")))
            if (textOf(b).contains(QStringLiteral("Open form"))) open = b;
        QVERIFY(open);
        click(rig_.view(), open);
        QTRY_VERIFY(item(QStringLiteral("ilsenaForm")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("catalogue_open_form")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("ilsenaForm")));
    }

    void aGroupOpensItsDialogAndATileItsForm() {
        openBoxSite();
        openTile(QStringLiteral("dashboard"));
        QTRY_VERIFY(item(QStringLiteral("catalogueSearch")));
        // The three services of one provider stand as one group card.
        QQuickItem *group = nullptr;
        for (QQuickItem *b : all(QStringLiteral("cardButtonText")))
            if (textOf(b).contains(QStringLiteral("View 3 services"))) group = b;
        QVERIFY(group);
        QCOMPARE(texts(QStringLiteral("groupRow")).size() + texts(QStringLiteral("groupMore")).size() >= 2, true);
        click(rig_.view(), group);
        QTRY_VERIFY(item(QStringLiteral("groupCount")));
        QCOMPARE(textOf(item(QStringLiteral("groupCount"))), QStringLiteral("3 services"));
        QCOMPARE(textOf(item(QStringLiteral("groupProvider"))), QStringLiteral("Jan seva kendra"));
        QTRY_VERIFY(item(QStringLiteral("groupTile_3")));
        // The income certificate is of the certificate kind: its seal shows; the bill payment has none.
        QVERIFY(shown(item(QStringLiteral("groupTile_1")), QStringLiteral("tileSeal")));
        QVERIFY(!shown(item(QStringLiteral("groupTile_3")), QStringLiteral("tileSeal")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("catalogue_group")));
        // A tile opens the service's form, and the dialog stays open under it.
        click(rig_.view(), item(QStringLiteral("groupTile_1")));
        QTRY_VERIFY(item(QStringLiteral("ilsenaForm")));
        QVERIFY(item(QStringLiteral("groupCount")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("catalogue_group_form")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("ilsenaForm")));
        QVERIFY(item(QStringLiteral("groupCount")));
        click(rig_.view(), item(QStringLiteral("groupClose")));
        QTRY_VERIFY(!item(QStringLiteral("groupCount")));
    }
};

QTEST_MAIN(TestScreenOrdersCatalogue)
#include "test_screen_orders_catalogue.moc"
