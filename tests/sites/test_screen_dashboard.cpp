// A box site's dashboard on screen, signed in to the demo world of the local
// service: the grid with its counts and badges, the five live lists in flight
// together, every box's frame and bar, the Leads box's panel and its
// Leads/Updates switch, the CRM plan card, the Settings box's logins and payout
// details, box notes that open and copy, My services (expand, delete with its
// dialog, a failed delete), the responses page with its tabs and document links,
// and the back steps. Real clicks and drags; a screenshot of each state.
#include "sites/site_screen_rig.h"

#include "service/dashboard.h"
#include "service/demo_dashboard.h"
#include "service/demo_maker.h"
#include "service/sites_feed_video.h"
#include "sites/responses_page.h"
#include "sites/sites_list.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
// Each wait in this suite gives up after 20 s instead of Qt's default 5 s. A wait ends as soon as
// its condition holds, so the longer limit costs time only when something fails. The expression
// runs again on each poll, so it must bear being repeated.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
// The left side is evaluated afresh on each poll, so a call such as texts(...) sees the items that
// exist at that moment, not those from the first try.
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

// The tests share one running app and one service, and Qt Test runs the slots in the order they
// are declared. Changes carry over: the settings test leaves one website login out of two, and the
// delete test leaves four services out of five. Moving a test can therefore break the counts and
// indexes another one expects.
class TestScreenDashboard : public SiteScreenTest {
    Q_OBJECT

    service::Dashboard &dash() const { return rig_.service->dashboard(); }
    // The card of the box's newest note: the lowest one (a list keeps its delegates
    // in no particular child order).
    QQuickItem *newestNote() const {
        // Scene y grows downwards, so the card with the largest bottom edge wins: of bottoms at
        // 300, 520 and 410 the one at 520 is returned. With no cards the result is null, which
        // callers have to allow for.
        QQuickItem *out = nullptr;
        for (QQuickItem *i : all(QStringLiteral("boxNoteCard"), page()))
            if (!out || i->mapToScene({0, i->height()}).y() > out->mapToScene({0, out->height()}).y()) out = i;
        return out;
    }
    // The newest note stands whole at the bottom of the notes list.
    bool newestAtTheBottom() const {
        // Compares bottom edges in scene coordinates with less than 12 pixels of slack: a card
        // ending at 690 in a list ending at 700 passes, one ending at 680 does not. A missing list
        // or note gives false rather than a crash, so this can be polled while the page is still
        // filling.
        QQuickItem *notes = shown(page(), QStringLiteral("siteNotes"));
        QQuickItem *newest = newestNote();
        return notes && newest &&
               qAbs(newest->mapToScene({0, newest->height()}).y() - notes->mapToScene({0, notes->height()}).y()) < 12;
    }
    // Cards are found by the service's id, not by position, so the lookup still works after the
    // list changes. A null result is how the delete test knows that a card has gone.
    QQuickItem *serviceCard(const QString &id) const { return item(QStringLiteral("serviceCard_") + id); }

private slots:
    void initTestCase() {
        // The seeding is passed to startApp as a callback because it needs the rig's service and
        // demo users. It indexes up to users.at(4), so the demo world must hold at least five
        // users. If this check fails, Qt Test runs none of the tests.
        QVERIFY(startApp([this] {
            const QStringList &u = rig_.demo.users;
            rig_.service->sitesFeedVideo().linkSite(u.at(0), sites_.box, QStringLiteral("on"));
            service::seedDemoDashboard(*rig_.service, u.at(0), {u.at(1), u.at(2), u.at(4)});
            service::seedDemoMaker(*rig_.service, u.mid(0, 1), QStringLiteral("https://brovenhal.example"));
        }));
    }
    void cleanupTestCase() { rig_.stop(); }

    // Stands first because it expects exactly one request per list, and the later tests open the
    // site and reload the lists again.
    void theGridShowsEveryBoxWithItsCount() {
        // The five lists are asked for together: all five reach the service while
        // the first of them is still held back.
        const QStringList paths{"/api/jobs/received", "/api/jobs/placed", "/api/web-services/mine",
                                "/api/web-services/dashboard", "/api/b2b"};
        // The delay has to be set before the site opens. It keeps the loading state on screen for
        // 4 s, long enough to check it and take its screenshot.
        for (const QString &p : paths) rig_.service->delayHead(p, 4000);
        openBoxSite(false);
        QTRY_VERIFY(std::all_of(paths.begin(), paths.end(), [this](const QString &p) { return rig_.service->requestCount(p) == 1; }));
        QVERIFY(st()->liveLoading());
        // mine() is an optional: empty means the answer has not come yet, which differs from an
        // answer that holds no services. The has_value() check after loading is the other half of
        // this.
        QVERIFY(!st()->mine());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_grid_loading")));
        QTRY_VERIFY(!st()->liveLoading());
        QVERIFY(st()->mine().has_value());
        // Still one request per list once everything is in, so showing the grid has not fetched a
        // list twice.
        for (const QString &p : paths) QCOMPARE(rig_.service->requestCount(p), 1);
        QVERIFY(shown(page(), QStringLiteral("siteGrid")));
        QCOMPARE(textOf(shown(page(), QStringLiteral("gridHint"))), QStringLiteral("Tap a box to see its notifications"));
        QStringList labels = texts(QStringLiteral("tileLabel"), page());
        // Compares the whole list, so a tile added, dropped or moved fails here.
        QCOMPARE(labels, (QStringList{"Dashboard", "My services", "Orders", "Rar Uri", "Leads", "CRM", "Settings"}));
        // Live counts: 7 catalogue entries, 2 services waiting (one pending, one paused), 3 received
        // and 9 placed orders in progress (6 of the dashboard demo), 2 received deals awaiting payment.
        QCOMPARE(st()->counts().count.value("dashboard"), 7);
        QCOMPARE(st()->counts().count.value("services"), 2); // pending and paused
        QCOMPARE(st()->counts().count.value("orders"), 12);
        QCOMPARE(st()->counts().count.value("khata"), 2);
        // Boxes with new notes show the new count in green; others their count in grey.
        const BoxCounts c = st()->counts();
        for (const QString &key : {QStringLiteral("dashboard"), QStringLiteral("orders"), QStringLiteral("leads"), QStringLiteral("crm")}) {
            // The new count wins over the total. With 4 new of 12 the badge reads 4; with none new
            // it reads 12; with both at zero it has no text at all.
            const int shownCount = c.fresh.value(key) > 0 ? c.fresh.value(key) : c.count.value(key);
            QCOMPARE(badgeOf(key), shownCount > 0 ? QString::number(shownCount) : QString());
        }
        // Makes sure orders really is in the case with new notes; otherwise the green checked next
        // would not be the colour to expect.
        QVERIFY(c.fresh.value("orders") > 0);
        // QColor built from a plain RGB number is fully opaque, so a half-transparent badge would
        // not compare equal.
        QCOMPARE(shown(tile("orders"), QStringLiteral("tileBadge"))->property("color").value<QColor>(), QColor(0x00A884));
        QCOMPARE(badgeOf("settings"), QString());
        // Four columns of tiles at this width, 10 apart.
        const qreal w = shown(page(), QStringLiteral("siteGrid"))->width();
        // The expected tile size is worked out from the grid's real width, so no pixel number is
        // fixed here. QCOMPARE compares floating-point values with a small tolerance.
        const GridShape g = gridShape(w);
        QCOMPARE(tile("dashboard")->width(), g.tile);
        QCOMPARE(tile("services")->mapToScene({0, 0}).y(), tile("dashboard")->mapToScene({0, 0}).y());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_grid")));
    }

    void everyBoxHasItsFrame() {
        openBoxSite();
        // Goes through the table of boxes itself, so a new row is covered without a new test. The
        // loop leaves the last row's box open, and the address check after it relies on that box
        // being settings.
        for (const Sec &row : kSecs) {
            const QString key = QLatin1String(row.key);
            openTile(key);
            QCOMPARE(textOf(shown(page(), QStringLiteral("boxLabel"))), QLatin1String(row.label));
            QVERIFY(shown(page(), QStringLiteral("allBoxes")));
            QVERIFY(shown(page(), QStringLiteral("boxOpen")));
            // The state tab a box starts on: progress for orders, all for services, pending for
            // the rest.
            QCOMPARE(st()->stateTab(), key == QLatin1String("orders") ? QStringLiteral("progress")
                                       : key == QLatin1String("services") ? QStringLiteral("all") : QStringLiteral("pending"));
            QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_box_") + key));
        }
        // "Open" takes the box's page on the site's website.
        opened_.clear();
        click(rig_.view(), shown(page(), QStringLiteral("boxOpen")));
        // The list was emptied just before the click, so a size of one means this click asked for
        // a single address. The part after # is the open box's key.
        QTRY_COMPARE(opened_.size(), 1);
        QCOMPARE(opened_.first().toString(), QStringLiteral("https://brovenhal.example/dashboard.html#settings"));
        click(rig_.view(), shown(page(), QStringLiteral("allBoxes")));
        QTRY_VERIFY(shown(page(), QStringLiteral("siteGrid")));
    }

    void theLeadsSwitchRemembersUpdates() {
        openBoxSite();
        // Request counts add up across the tests, so the count before the box opens is kept and
        // the later check asks only for a rise.
        const int leadLoads = rig_.service->requestCount(QStringLiteral("/api/leads"));
        openTile(QStringLiteral("leads"));
        QVERIFY(shown(page(), QStringLiteral("leadsSwitch")));
        // First the leads panel, loaded from the service: the demo's three leads.
        QTRY_VERIFY(shown(page(), QStringLiteral("leadsBox")));
        QTRY_COMPARE(all(QStringLiteral("leadCard"), page()).size(), 3);
        QVERIFY(rig_.service->requestCount(QStringLiteral("/api/leads")) > leadLoads);
        QStringList leads = texts(QStringLiteral("leadTitle"), page());
        QCOMPARE(leads.value(0), QStringLiteral("Modular kitchen for a 2BHK in Kothrud"));
        // The panel and the notes take turns in this box: no note may exist while the leads are
        // shown.
        QVERIFY(all(QStringLiteral("boxNote"), page()).isEmpty());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_leads_panel")));
        // A lead opens in its sheet over the page.
        click(rig_.view(), shown(all(QStringLiteral("leadCard"), page()).first(), QStringLiteral("leadOpen")));
        QTRY_VERIFY(item(QStringLiteral("leadSheet")));
        // Waits until the popup is fully opaque, so that the screenshot does not catch it half
        // faded in. The item is looked up and tested first because it may not exist on an early
        // poll.
        QTRY_VERIFY(item(QStringLiteral("popupFrame")) && item(QStringLiteral("popupFrame"))->opacity() >= 1.0);
        QTRY_COMPARE(textOf(item(QStringLiteral("leadSheetTitle"))), QStringLiteral("Modular kitchen for a 2BHK in Kothrud"));
        settle(rig_.view());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_lead_sheet")));
        click(rig_.view(), item(QStringLiteral("leadSheetClose")));
        // The sheet must be gone before the next click, which is meant for the page under it.
        QTRY_VERIFY(!item(QStringLiteral("leadSheet")));

        click(rig_.view(), shown(page(), QStringLiteral("pillUpdates")));
        QTRY_VERIFY(st()->leadsUpdates());
        QTRY_VERIFY(!all(QStringLiteral("boxNote"), page()).isEmpty());
        // Every note shown belongs to the box.
        for (const SiteLineRow &r : st()->model()->rows()) QCOMPARE(r.kind, QStringLiteral("box"));
        QCOMPARE(texts(QStringLiteral("boxNoteTitle"), page()).value(0), QStringLiteral("New lead"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_leads_updates")));
        // Closing and opening the box again keeps the updates.
        openTile(QStringLiteral("crm"));
        openTile(QStringLiteral("leads"));
        // The choice is checked after a visit to another box, so it has to be held outside the
        // Leads box's own items.
        QVERIFY(st()->leadsUpdates());
        QVERIFY(!all(QStringLiteral("boxNote"), page()).isEmpty());
        QVERIFY(!shown(page(), QStringLiteral("leadsBox")));
        // Leads again brings the panel back.
        click(rig_.view(), shown(page(), QStringLiteral("pillLeads")));
        QTRY_VERIFY(!st()->leadsUpdates());
        QTRY_VERIFY(shown(page(), QStringLiteral("leadsBox")));
        QTRY_COMPARE(all(QStringLiteral("leadCard"), page()).size(), 3);
    }

    void theCrmBoxShowsThePlanOverItsNotes() {
        openBoxSite();
        const int loads = rig_.service->requestCount(QStringLiteral("/api/crm"));
        openTile(QStringLiteral("crm"));
        QQuickItem *card = nullptr;
        // The assignment inside the wait is intended: each poll stores the latest lookup, so card
        // points to the item that ended the wait. The second pair of parentheses marks it as an
        // assignment and not a mistyped comparison.
        QTRY_VERIFY((card = shown(page(), QStringLiteral("crmPlanCard"))));
        QTRY_VERIFY(shown(card, QStringLiteral("crmPill"))); // once the plan is in
        QCOMPARE(shown(card, QStringLiteral("crmPill"))->property("text").toString(), QStringLiteral("Active"));
        QVERIFY(rig_.service->requestCount(QStringLiteral("/api/crm")) > loads);
        QStringList facts = texts(QStringLiteral("crmFactValue"), card);
        QVERIFY(facts.contains(QStringLiteral("Asha Verma Interiors")));
        // Fixed between the bar and the box's notes.
        QQuickItem *bar = shown(page(), QStringLiteral("boxLabel"));
        // The notes must be there before positions are measured. The order from top to bottom is
        // then bar, card, list: with the bar ending at 96 and the card running from 104 to 220,
        // the list may start at 220 or lower.
        QTRY_VERIFY(!all(QStringLiteral("boxNoteCard"), page()).isEmpty());
        const qreal cardTop = card->mapToScene({0, 0}).y();
        const qreal cardBottom = card->mapToScene({0, card->height()}).y();
        QVERIFY(cardTop > bar->mapToScene({0, bar->height()}).y());
        QQuickItem *notes = shown(page(), QStringLiteral("siteNotes"));
        QVERIFY(cardBottom <= notes->mapToScene({0, 0}).y());
        // The newest note still stands whole at the bottom of the shorter list.
        QTRY_VERIFY(newestAtTheBottom());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_crm_plan")));
        // Other boxes have no plan card.
        openTile(QStringLiteral("leads"));
        QVERIFY(!shown(page(), QStringLiteral("crmPlanCard")));
    }

    void theSettingsBoxShowsLoginsAndPayout() {
        openBoxSite();
        openTile(QStringLiteral("settings"));
        QQuickItem *logins = nullptr;
        QTRY_VERIFY((logins = shown(page(), QStringLiteral("webLogins"))));
        // The logins and the payout line are each waited for separately, so neither has to arrive
        // first.
        QTRY_COMPARE(all(QStringLiteral("loginRow"), logins).size(), 2);
        QVERIFY(!shown(page(), QStringLiteral("appLogins")));
        // The heading is the first child of the logins block. value(0) gives null for a block
        // without children, where at(0) would be out of range.
        QCOMPARE(textOf(logins->childItems().value(0)), QStringLiteral("Brovenhal website is logged in on"));
        QTRY_COMPARE(textOf(shown(page(), QStringLiteral("payoutSummary"))), QStringLiteral("UPI · asha.verma@okaxis"));
        QVERIFY(shown(page(), QStringLiteral("payoutSettings"))->mapToScene({0, 0}).y() > logins->mapToScene({0, 0}).y());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_settings")));

        // A website login logged out from the box.
        QQuickItem *safari = nullptr;
        // Picks the row by the device it names, since the order of the rows is not part of this
        // test. If no row matches, the pointer stays null and the next check stops the test before
        // the click.
        for (QQuickItem *r : all(QStringLiteral("loginRow"), logins))
            if (r->property("what").toString() == QLatin1String("Safari on iPhone")) safari = r;
        QVERIFY(safari);
        click(rig_.view(), shown(safari, QStringLiteral("loginLogOut")));
        QTRY_VERIFY(item(QStringLiteral("confirmAction")));
        QTest::qWait(250); // the dialog's opening has run
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        QTRY_COMPARE(all(QStringLiteral("loginRow"), logins).size(), 1);
        // One row left is not enough: it must be the other device, which proves that the right
        // login was ended.
        QCOMPARE(all(QStringLiteral("loginRow"), logins).first()->property("what").toString(), QStringLiteral("Chrome on Windows"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_settings_logged_out")));
    }

    void aBoxNoteOpensAndCopies() {
        openBoxSite();
        openTile(QStringLiteral("crm"));
        // Once the plan card over the notes is in, the list keeps its height.
        QTRY_VERIFY(shown(page(), QStringLiteral("crmPill")));
        // The card is looked up and clicked only once the list stands still; a list still moving
        // could put another card under the pointer.
        QTRY_VERIFY(newestAtTheBottom());
        QQuickItem *card = newestNote();
        QCOMPARE(textOf(shown(card, QStringLiteral("boxNoteTitle"))), QStringLiteral("Member joined"));
        // No note is open yet, so the single body found after the click belongs to the card just
        // clicked.
        QVERIFY(all(QStringLiteral("boxNoteBody"), page()).isEmpty());
        click(rig_.view(), card);
        QTRY_COMPARE(all(QStringLiteral("boxNoteBody"), page()).size(), 1);
        QCOMPARE(textOf(all(QStringLiteral("boxNoteBody"), page()).first()), QStringLiteral("Dev joined your CRM."));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_crm_note_open")));
        // Emptied first, so text left from before cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        // Opening the note makes its card taller. The list has to reach its end again before the
        // long press, and the card is looked up anew instead of reusing the earlier pointer.
        QTRY_VERIFY(newestAtTheBottom());
        longPress(newestNote());
        // The copied text is a headline, a line break and the body. Its headline, "Team update",
        // is not the title on the card, "Member joined", so the two expected strings differ on
        // purpose.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Team update\nDev joined your CRM."));
        QTRY_COMPARE(toastShown(), QStringLiteral("Copied"));
    }

    void myServicesExpandAndDelete() {
        openBoxSite();
        openTile(QStringLiteral("services"));
        QTRY_VERIFY(shown(page(), QStringLiteral("servicesList")));
        // Newest first; the one without a time last.
        QStringList names = texts(QStringLiteral("serviceName"), page());
        QCOMPARE(names, (QStringList{"Floor polishing", "Marble cleaning", "Roof waterproofing", "Tile fitting", "Service"}));
        QStringList pills = texts(QStringLiteral("servicePillText"), page());
        // Pills stand in the same order as the names: the second, "Changes needed", belongs to
        // Marble cleaning, which is also the service with the reviewer's note.
        QCOMPARE(pills, (QStringList{"Waiting for approval", "Changes needed", "Not approved", "Live", "paused"}));
        // Only the part before the first dot separator is compared: "₹1250  ·  more" gives
        // "₹1250".
        QCOMPARE(texts(QStringLiteral("serviceSub"), page()).value(0).section(QStringLiteral("  ·  "), 0, 0), QStringLiteral("₹1250"));
        QCOMPARE(texts(QStringLiteral("serviceNote"), page()),
                 QStringList{QStringLiteral("Note: Please add the size of the area you clean for this price.")});
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_services")));

        // Index 3 is Tile fitting in the order checked above. The id found there is used to reach
        // the card from here on.
        const QString tiles = st()->services().at(3).toMap().value("id").toString();
        click(rig_.view(), shown(serviceCard(tiles), QStringLiteral("serviceName")));
        QTRY_VERIFY(shown(serviceCard(tiles), QStringLiteral("serviceDetails")));
        QStringList facts;
        // Each fact has its label as first child and its value as second. The value is cut at the
        // first comma, so "Sent on" with "A, B" becomes "Sent on=A". For the two dates only the
        // label is compared afterwards, as their values depend on the seeded times.
        for (QQuickItem *f : all(QStringLiteral("serviceFact"), serviceCard(tiles)))
            facts << textOf(f->childItems().at(0)) + QLatin1Char('=') + textOf(f->childItems().at(1)).section(QLatin1Char(','), 0, 0);
        QCOMPARE(facts.size(), 3);
        QVERIFY(facts.at(0).startsWith(QStringLiteral("Sent on=")));
        QVERIFY(facts.at(1).startsWith(QStringLiteral("Checked on=")));
        QCOMPARE(facts.at(2), QStringLiteral("For=Businesses (B2B)"));
        QVERIFY(shown(serviceCard(tiles), QStringLiteral("serviceOpen")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_service_expanded")));

        // Delete asks first; Cancel keeps it.
        const QString marble = st()->services().at(1).toMap().value("id").toString();
        click(rig_.view(), shown(serviceCard(marble), QStringLiteral("deleteService")));
        QTRY_VERIFY(item(QStringLiteral("confirmAction")));
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Delete this service?"));
        QCOMPARE(textOf(item(QStringLiteral("confirmBody"))),
                 QStringLiteral("\"Marble cleaning\" will be removed from your services. This cannot be undone."));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_service_delete_dialog")));
        click(rig_.view(), item(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!item(QStringLiteral("confirmAction")));
        // Asks the service itself: Cancel must not have sent a delete. This counts from the start
        // of the run, so no earlier test may delete a service.
        QCOMPARE(dash().deletes(), 0);

        // A failed delete keeps the card and says why.
        rig_.service->failWith(QStringLiteral("/api/web-services/") + marble, 503,
                               R"({"error":"The service is busy. Please try again."})");
        // The prepared failure meets this attempt and is then used up: the same delete further
        // down succeeds without anything being reset. The toast shows the error text from the
        // response body.
        click(rig_.view(), shown(serviceCard(marble), QStringLiteral("deleteService")));
        QTRY_VERIFY(item(QStringLiteral("confirmAction")));
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        QTRY_COMPARE(toastShown(), QStringLiteral("The service is busy. Please try again."));
        QVERIFY(serviceCard(marble));
        // The card is still on screen and the service still holds all five, so page and service
        // agree after the failure.
        QCOMPARE(dash().servicesOf(me()).size(), 5);

        // Then it goes, here and on the service.
        click(rig_.view(), shown(serviceCard(marble), QStringLiteral("deleteService")));
        QTRY_VERIFY(item(QStringLiteral("confirmAction")));
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Service deleted."));
        QTRY_VERIFY(!serviceCard(marble));
        QCOMPARE(dash().servicesOf(me()).size(), 4);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_service_deleted")));
    }

    void theResponsesPage() {
        openBoxSite();
        openTile(QStringLiteral("services"));
        QTRY_VERIFY(shown(page(), QStringLiteral("servicesList")));
        // Tile fitting is at index 2 when the delete test has run before (Floor polishing, Roof
        // waterproofing, Tile fitting, Service) and at index 3 when Marble cleaning is still
        // there, as when this test is run alone. Looking at the name first makes both work.
        const QString tiles = st()->services().at(2).toMap().value("name").toString() == QLatin1String("Tile fitting")
                                  ? st()->services().at(2).toMap().value("id").toString()
                                  : st()->services().at(3).toMap().value("id").toString();
        QTRY_VERIFY(serviceCard(tiles));
        click(rig_.view(), shown(serviceCard(tiles), QStringLiteral("viewResponses")));
        QTRY_VERIFY(item(QStringLiteral("responsesPage")));
        QCOMPARE(textOf(item(QStringLiteral("responsesTitle"))), QStringLiteral("Tile fitting"));
        QTRY_VERIFY(!all(QStringLiteral("responseCard"), page()).isEmpty());
        // The chips with their counts, opened on the first state with rows.
        QCOMPARE(texts(QStringLiteral("chipText"), page()),
                 (QStringList{"Pending  3", "In progress  1", "Complete  1", "Closed  1"}));
        QCOMPARE(texts(QStringLiteral("responseTitle"), page()), (QStringList{"Ravi iyer", "Meera nair", "Response 3"}));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_responses")));

        // The first card opens: its answers, the file as a document link.
        click(rig_.view(), all(QStringLiteral("responseTitle"), page()).first());
        QTRY_VERIFY(!all(QStringLiteral("responseLine"), page()).isEmpty());
        QCOMPARE(texts(QStringLiteral("docLinkText"), page()), QStringList{QStringLiteral("📎 floor-plan.pdf")});
        QStringList values = texts(QStringLiteral("responseValue"), page());
        // The attached file is not among these plain values; it appears only as the document link
        // checked before.
        QCOMPARE(values, (QStringList{"9876500002", "420", "Ground floor only"}));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_response_open")));

        // Another state's chip.
        QQuickItem *progress = item(QStringLiteral("chip_progress"));
        click(rig_.view(), progress);
        QTRY_COMPARE(texts(QStringLiteral("responseTitle"), page()), QStringList{QStringLiteral("Kabir shah")});
        click(rig_.view(), all(QStringLiteral("responseTitle"), page()).first());
        // Here the file is an ordinary value with a fixed text, unlike the named link in the first
        // response.
        QTRY_VERIFY(texts(QStringLiteral("responseValue"), page()).contains(QStringLiteral("📎 File attached")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_response_file")));

        // Back: the list, then the grid.
        click(rig_.view(), shown(page(), QStringLiteral("siteBack")));
        QTRY_VERIFY(!item(QStringLiteral("responsesPage")));
        QVERIFY(shown(page(), QStringLiteral("servicesList")));
        // The same back button takes one step at a time: the first click closed the responses and
        // left the box open, and this one leaves the box.
        click(rig_.view(), shown(page(), QStringLiteral("siteBack")));
        QTRY_VERIFY(shown(page(), QStringLiteral("siteGrid")));
    }

    void businessOffClosesMyServices() {
        openBoxSite();
        openTile(QStringLiteral("services"));
        // This is the string "true", not the JSON boolean, and the page must treat it as off.
        // Replacing it with a plain true would leave the box open and defeat the test.
        dash().setB2b(me(), QJsonValue(QStringLiteral("true")));
        st()->reloadLive();
        // The open box is no longer offered, so the page has to drop it and return to the grid by
        // itself.
        QTRY_VERIFY(!st()->section());
        QTRY_VERIFY(shown(page(), QStringLiteral("siteGrid")));
        QStringList labels = texts(QStringLiteral("tileLabel"), page());
        QVERIFY(!labels.contains(QStringLiteral("My services")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_b2b_off")));
        // Switched on again for the next test, which opens My services. The wait for the tile
        // makes sure the page has taken the change in before this test ends.
        dash().setB2b(me(), true);
        st()->reloadLive();
        QTRY_VERIFY(texts(QStringLiteral("tileLabel"), page()).contains(QStringLiteral("My services")));
    }

    void aFailedListShowsInTheBox() {
        openBoxSite();
        openTile(QStringLiteral("services"));
        // Set only after the box has opened, so the first load succeeds and there are services to
        // keep when the refresh fails.
        rig_.service->failWith(QStringLiteral("/api/web-services/mine"), 500, R"({"error":"Services are resting."})");
        pullDown(shown(page(), QStringLiteral("servicesList")));
        QTRY_COMPARE(textOf(shown(page(), QStringLiteral("servicesError"))), QStringLiteral("Services are resting."));
        // The services from before stay.
        QVERIFY(!all(QStringLiteral("serviceName"), page()).isEmpty());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("dashboard_services_error")));
        // The failure was used up by the first pull, so this one succeeds and must take the error
        // line away.
        pullDown(shown(page(), QStringLiteral("servicesList")));
        QTRY_VERIFY(!shown(page(), QStringLiteral("servicesError")));
    }
};

// Supplies main() with the application object and runs the test slots. The .moc file has to be
// included below because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(TestScreenDashboard)
#include "test_screen_dashboard.moc"
