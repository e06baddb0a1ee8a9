// The Orders box and the catalogue of a box site's dashboard on screen, signed in
// to the demo world of the local service: both sides of the Orders box with their
// counts, a card opened, a payment due paid through the order chat, the catalogue
// searched, "Open form" reaching the form assistant and its Orders road back.
// Real clicks, typing and file dialogs; a screenshot of each state.
#include "site_screen_rig.h"
#include "assistant/ilsena.h"
#include "assistant/window/ilsena_window.h"
#include "ui/file_dialog_driver.h"

#include "service/dashboard.h"
#include "service/demo_dashboard.h"
#include "service/demo_sites.h"
#include "service/forms.h"
#include "service/orders.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"
#include "sites/site_screen.h"
#include "sites/sites_list.h"
#include "ui/open_page.h"

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

class TestScreenOrdersCatalogue : public SiteScreenTest {
    Q_OBJECT
    service::DemoDashboard demo_;
    QTemporaryDir files_;

    // The whole item lies inside `box` as the window shows it.
    static bool within(QQuickItem *it, QQuickItem *box) {
        if (!it || !box) return false;
        const QRectF outer = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
        return outer.adjusted(-0.5, -0.5, 0.5, 0.5).contains(it->mapRectToScene(QRectF(0, 0, it->width(), it->height())));
    }
    // The order chat's pop-up, faded in and loaded.
    bool chatOpen() const {
        QQuickItem *frame = item(QStringLiteral("popupFrame"));
        QQuickItem *chat = item(QStringLiteral("orderChatScreen"));
        return chat && frame && frame->opacity() >= 1.0 && item(QStringLiteral("dealStripPanel"));
    }
    QQuickItem *dealButton(const QString &label) const { return item(QStringLiteral("dealButton:") + label); }
    QStringList dealNotes() const { return texts(QStringLiteral("dealNote")); }

    // The form assistant's question `id` is on screen and waits for its answer.
    bool asking(const QString &id) const {
        QQuickItem *f = item(QStringLiteral("ilsenaForm"));
        auto *w = f ? qobject_cast<assistant::IlsenaWindow *>(f->property("form").value<QObject *>()) : nullptr;
        const assistant::IlsenaFormState *s = w ? w->state() : nullptr;
        return s && s->current() && s->current()->id == id && !s->typing() && !s->messages().isEmpty() &&
               !s->messages().last().bold.isEmpty();
    }
    // A one-question form for a catalogue service, so that a test can send it quickly.
    void shortForm(const QString &id, const QString &name) {
        rig_.service->forms().setForm(QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("sections"),
             QJsonArray{QJsonObject{{QStringLiteral("fields"),
                                     QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("cname")},
                                                            {QStringLiteral("label"), QStringLiteral("Your name")},
                                                            {QStringLiteral("type"), QStringLiteral("text")},
                                                            {QStringLiteral("required"), true}}}}}}}});
    }
    // Fills the open assistant's one question, sends the form and takes its Orders road.
    void sendAndOpenOrders(const QString &shotName) {
        QTRY_VERIFY(item(QStringLiteral("chip___lang:en")));
        click(rig_.view(), item(QStringLiteral("chip___lang:en")));
        QTRY_VERIFY(asking(QStringLiteral("cname")));
        typeInto(rig_.view(), item(QStringLiteral("ilsenaInput")), QStringLiteral("Tovin Belvan"));
        pressEnter(rig_.view());
        QTRY_VERIFY(item(QStringLiteral("checkButton")));
        // The chat slides to its end after a new bubble: the button is clicked where it stays.
        QTRY_VERIFY(item(QStringLiteral("ilsenaMessages"))->property("atYEnd").toBool());
        settle(rig_.view());
        click(rig_.view(), item(QStringLiteral("checkButton")));
        QTRY_VERIFY(item(QStringLiteral("reviewSubmit")));
        click(rig_.view(), item(QStringLiteral("reviewSubmit")));
        QTRY_VERIFY(item(QStringLiteral("afterOrders")));
        QVERIFY(screenshot(rig_.view(), shotName));
        click(rig_.view(), item(QStringLiteral("afterOrders")));
        QTRY_VERIFY(!item(QStringLiteral("ilsenaForm")));
    }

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

    void typeText(const char *text) {
        for (const char *c = text; *c; ++c) QTest::keyClick(rig_.view(), *c);
    }

private slots:
    void initTestCase() {
        QVERIFY(startApp([this] {
            rig_.service->sitesFeedVideo().linkSite(rig_.demo.users.at(0), sites_.box, QStringLiteral("on"));
            const QStringList &u = rig_.demo.users;
            demo_ = service::seedDemoDashboard(*rig_.service, u.at(0), {u.at(1), u.at(2), u.at(4)});
        }));
    }
    void cleanupTestCase() { rig_.stop(); }
    // What a failed test left open goes, so the next one starts from the page.
    void cleanup() {
        for (int i = 0; i < 3 && item(QStringLiteral("ilsenaForm")); ++i) {
            QTest::keyClick(rig_.view(), Qt::Key_Escape);
            QTest::qWaitFor([this] { return !item(QStringLiteral("ilsenaForm")); }, 3000);
        }
        if (QQuickItem *close = item(QStringLiteral("orderChatClose"))) {
            click(rig_.view(), close);
            QTest::qWaitFor([this] { return !item(QStringLiteral("orderChatScreen")); }, 3000);
        }
        if (QQuickItem *close = item(QStringLiteral("groupClose"))) {
            click(rig_.view(), close);
            QTest::qWaitFor([this] { return !item(QStringLiteral("groupCount")); }, 3000);
        }
    }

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
        QTRY_COMPARE(texts(QStringLiteral("cardName")).size(), 6);
        // "Open form" opens the form assistant for the service.
        QQuickItem *open = nullptr;
        for (QQuickItem *b : all(QStringLiteral("cardButtonText")))
            if (!open && textOf(b).contains(QStringLiteral("Open form")) && within(b, rig_.root())) open = b;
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

    // The form assistant's "Open Orders" after a sent form: the page shows the
    // Orders box on "My payments" at Pending and loads the lists again; from a
    // group's tile the group dialog closes first.
    void openOrdersFromTheAssistant_data() {
        QTest::addColumn<bool>("fromGroup");
        QTest::newRow("service card") << false;
        QTest::newRow("group tile") << true;
    }
    void openOrdersFromTheAssistant() {
        QFETCH(bool, fromGroup);
        openBoxSite();
        // Elsewhere first: the road must bring the page to the Orders box.
        openTile(QStringLiteral("orders"));
        click(rig_.view(), item(QStringLiteral("side_received")));
        click(rig_.view(), item(QStringLiteral("stateChip_done")));
        QTRY_COMPARE(st()->stateTab(), QStringLiteral("done"));
        openTile(QStringLiteral("dashboard"));
        QTRY_VERIFY(item(QStringLiteral("catalogueSearch")));
        const QString service = fromGroup ? QStringLiteral("bill-pay") : QStringLiteral("tailor-stitch");
        shortForm(service, fromGroup ? QStringLiteral("electricity bill payment") : QStringLiteral("stitching at home"));
        const int responses = int(rig_.service->forms().responses.size());
        const int loads = rig_.service->requestCount(QStringLiteral("/api/jobs/placed"));
        if (fromGroup) {
            QQuickItem *group = nullptr;
            for (QQuickItem *b : all(QStringLiteral("cardButtonText")))
                if (textOf(b).contains(QStringLiteral("View 3 services"))) group = b;
            QVERIFY(group);
            click(rig_.view(), group);
            QTRY_VERIFY(item(QStringLiteral("groupTile_3")));
            click(rig_.view(), item(QStringLiteral("groupTile_3")));
        } else {
            QQuickItem *card = nullptr;
            for (QQuickItem *n : all(QStringLiteral("cardName")))
                if (textOf(n) == QLatin1String("Stitching at home"))
                    for (card = n; card && !card->objectName().startsWith(QLatin1String("catalogueCard_"));) card = card->parentItem();
            QVERIFY(card);
            QQuickItem *open = shown(card, QStringLiteral("cardButtonText"));
            QVERIFY(open);
            QVERIFY(textOf(open).startsWith(QStringLiteral("Open form")));
            click(rig_.view(), open);
        }
        QTRY_VERIFY(item(QStringLiteral("ilsenaForm")));
        sendAndOpenOrders(QStringLiteral("assistant_after_sent_") + (fromGroup ? QStringLiteral("group") : QStringLiteral("card")));
        QCOMPARE(rig_.service->forms().responses.size(), responses + 1);
        QCOMPARE(rig_.service->forms().responses.last().first, service);
        // The Orders box, on the orders the user placed, at Pending; the group dialog has gone.
        QTRY_COMPARE(st()->sectionText(), QStringLiteral("orders"));
        QTRY_VERIFY(item(QStringLiteral("ordersBox")));
        QVERIFY(!item(QStringLiteral("groupCount")));
        QCOMPARE(st()->side(), QStringLiteral("placed"));
        QCOMPARE(st()->stateTab(), QStringLiteral("progress"));
        QTRY_VERIFY(rig_.service->requestCount(QStringLiteral("/api/jobs/placed")) > loads);
        QTRY_VERIFY(item(QStringLiteral("side_placed")));
        QVERIFY(!item(QStringLiteral("catalogueBox")));
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_from_assistant_") + (fromGroup ? QStringLiteral("group") : QStringLiteral("card"))));
    }

    // Pulling the catalogue down loads it again: its spinner stays while the
    // load runs, and a service added meanwhile shows.
    void theCataloguePullsDown() {
        openBoxSite();
        openTile(QStringLiteral("dashboard"));
        QTRY_VERIFY(item(QStringLiteral("catalogueSearch")));
        QTRY_VERIFY(!texts(QStringLiteral("cardName")).isEmpty());
        QJsonArray entries = rig_.service->dashboard().catalogueOf(me());
        entries.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("key-cut")},
                                   {QStringLiteral("name"), QStringLiteral("key cutting")},
                                   {QStringLiteral("providedBy"), QStringLiteral("Lal locksmith")},
                                   {QStringLiteral("location"), QStringLiteral("Jaipur")}});
        rig_.service->dashboard().setCatalogue(me(), entries);
        QVERIFY(!texts(QStringLiteral("cardName")).contains(QStringLiteral("Key cutting")));
        rig_.service->delayHead(QStringLiteral("/api/web-services/dashboard"), 1500);
        pullDown(item(QStringLiteral("catalogueList")));
        QTRY_VERIFY(item(QStringLiteral("catalogueRefreshSpinner")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("catalogue_pulled")));
        QTRY_VERIFY(texts(QStringLiteral("cardName")).contains(QStringLiteral("Key cutting")));
        QTRY_VERIFY(!item(QStringLiteral("catalogueRefreshSpinner")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("catalogue_reloaded")));
    }

    // "My payments" grows the head by the payments due: the list stays at its top,
    // with the sides and "Pay now" under the box bar. "Pay now" opens the order's
    // chat, the payment proof goes through the file dialog, and when the chat
    // closes the lists load again and the paid order has left the payments due.
    void payNowIntoTheChatAndBack() {
        openBoxSite();
        openTile(QStringLiteral("orders"));
        QTRY_VERIFY(item(QStringLiteral("side_received")));
        click(rig_.view(), item(QStringLiteral("side_received")));
        QTRY_VERIFY(!item(QStringLiteral("ordersDues")));
        settle(rig_.view());
        QQuickItem *orders = item(QStringLiteral("ordersList"));
        QVERIFY(within(item(QStringLiteral("side_received")), orders));
        // The insurance's deal waits for its payment; the painting's was not paid in time.
        const QString insurance = demo_.placed.at(3), painting = demo_.placed.at(6);
        click(rig_.view(), item(QStringLiteral("side_placed")));
        QTRY_COMPARE(st()->side(), QStringLiteral("placed"));
        QTRY_VERIFY(item(QStringLiteral("payNow_") + insurance));
        settle(rig_.view());
        QVERIFY(within(item(QStringLiteral("side_placed")), orders));
        QVERIFY(within(item(QStringLiteral("ordersDues")), orders));
        QVERIFY(within(item(QStringLiteral("payNow_") + insurance), orders));
        const QString provider = rig_.service->nameOf(rig_.service->orders().providerOf(insurance));
        QCOMPARE(textOf(item(QStringLiteral("dueLine_") + insurance)),
                 QStringLiteral("₹1499.50 · ") + provider.left(1).toUpper() + provider.mid(1) + QStringLiteral(" · Two-wheeler insurance"));
        QVERIFY(item(QStringLiteral("dueLine_") + painting));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_pay_due")));

        click(rig_.view(), item(QStringLiteral("payNow_") + insurance));
        QTRY_VERIFY(chatOpen());
        QTRY_VERIFY(dealButton(QStringLiteral("Pay by QR code")));
        QCOMPARE(textOf(item(QStringLiteral("orderChatSubtitle"))).section(QStringLiteral(" · "), 0, 0),
                 QStringLiteral("Two-wheeler insurance"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_pay_chat")));
        click(rig_.view(), dealButton(QStringLiteral("Pay by QR code")));
        QTRY_COMPARE(textOf(item(QStringLiteral("orderSheetTitle"))), QStringLiteral("Pay ₹1,499.50"));
        QTRY_COMPARE(textOf(item(QStringLiteral("orderPayUpi"))), QStringLiteral("shop@okaxis"));
        QImage proof(120, 200, QImage::Format_RGB32);
        proof.fill(QColor(QStringLiteral("#0e9f6e")));
        const QString path = files_.filePath(QStringLiteral("paid.png"));
        QVERIFY(proof.save(path));
        click(rig_.view(), item(QStringLiteral("orderChooseFile")));
        QVERIFY(typePathInFileDialog(rig_.view(), path));
        QTRY_VERIFY(textOf(item(QStringLiteral("orderPickLine"))).startsWith(QStringLiteral("📎 paid.png · ")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_pay_form")));
        click(rig_.view(), item(QStringLiteral("orderSheetSend")));
        QTRY_VERIFY(!item(QStringLiteral("orderSheet")));
        QTRY_COMPARE(rig_.service->orders().dealOf(insurance).toObject().value(QLatin1String("status")).toString(),
                     QStringLiteral("claimed"));
        QFile sent(path);
        QVERIFY(sent.open(QIODevice::ReadOnly));
        QCOMPARE(rig_.service->orders().dealProofOf(insurance), sent.readAll());
        QTRY_VERIFY(dealNotes().contains(QStringLiteral("Payment proof sent — waiting for the provider.")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_pay_claimed")));

        // Back in the box: the lists load again and the paid order is no longer due.
        click(rig_.view(), item(QStringLiteral("orderChatClose")));
        QTRY_VERIFY(!item(QStringLiteral("orderChatScreen")));
        QTRY_VERIFY(!item(QStringLiteral("dueLine_") + insurance));
        QVERIFY(item(QStringLiteral("dueLine_") + painting));
        QCOMPARE(st()->side(), QStringLiteral("placed"));
        settle(rig_.view());
        QVERIFY(within(item(QStringLiteral("side_placed")), orders));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("orders_pay_back")));
        // Back to the customers' side: the head shrinks and the list stays at its top.
        click(rig_.view(), item(QStringLiteral("side_received")));
        QTRY_VERIFY(!item(QStringLiteral("ordersDues")));
        settle(rig_.view());
        QVERIFY(within(item(QStringLiteral("side_received")), orders));
        QCOMPARE(orders->property("contentY").toReal(), orders->property("originY").toReal());
    }
};

QTEST_MAIN(TestScreenOrdersCatalogue)
#include "test_screen_orders_catalogue.moc"
