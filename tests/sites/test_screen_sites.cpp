// The sites list and the site page on screen, signed in to the demo world of the
// local service: the ask cards and rows, answering a site, the row menu and the
// remove dialog, a site's conversation with its composer, note cards, the page
// menu and back, a box site's preload, and the not-joined notice. Real clicks,
// keys and drags; a screenshot of each state.
#include "sites/site_screen_rig.h"

#include "service/sites_feed_video.h"
#include "sites/sites_list.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace quel;
using namespace quel::screens;

// Generous waits everywhere: CI runs these beside many other programs.
#undef QTRY_VERIFY
// Undefined first because Qt Test already defines this name. The new meaning holds from here down,
// so the helpers in this class wait up to 20 seconds too.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
// The expression is evaluated again on each try, so calls such as listed() or textOf(item(...))
// read the current screen each time and need no variable to hold a result.
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

// The test slots run in the order they are declared, on one running app and one service, and each
// starts from what the earlier ones left. City Clinic is turned down, Brovenhal is allowed, Sharma
// Sweets and Dhelan Mobile are removed, and at the end Brovenhal is denied as well. Moving a slot,
// or running one alone, changes the lists that later slots compare against.
class TestScreenSites : public SiteScreenTest {
    Q_OBJECT

    service::SitesFeedVideo &sfv() const { return rig_.service->sitesFeedVideo(); }
    // Compares the property as a string, so a boolean is matched with "true" or "false". The first
    // match is returned and null means none, which lets callers poll it inside QTRY_VERIFY.
    QQuickItem *named(const QString &objectName, const char *property, const QString &value) const {
        for (QQuickItem *t : all(objectName))
            if (t->property(property).toString() == value) return t;
        return nullptr;
    }
    // Looked up afresh on each call, and null while no list is on screen, so the callers below
    // test it before use.
    SitesListState *listState() const {
        return list() ? qobject_cast<SitesListState *>(list()->property("listState").value<QObject *>()) : nullptr;
    }
    // Gives the model's order as plain names, with ask cards marked: an ask from Brovenhal reads
    // "ask:Brovenhal" and turns into "Brovenhal" once allowed. With no list on screen the result
    // is empty, so it can be polled early.
    QStringList listed() const {
        QStringList out;
        if (SitesListState *st = listState())
            for (const SiteRowData &r : st->model()->rows()) out << (r.ask ? QStringLiteral("ask:") : QString()) + r.name;
        return out;
    }
    // Asks and rows are both searched by bare name, so "Brovenhal" finds the ask card's data
    // before it is allowed and the row's data afterwards. The pointer leads into the model's rows:
    // fetch it again after anything that may change them.
    const SiteRowData *rowData(const QString &name) const {
        if (SitesListState *st = listState())
            for (const SiteRowData &r : st->model()->rows())
                if (r.name == name) return &r;
        return nullptr;
    }
    // Ask cards are found by their full title, so a change to the words "wants to connect" makes
    // every card lookup here return null.
    QQuickItem *card(const QString &name) const { return named(QStringLiteral("siteAskCard"), "askTitle", name + QStringLiteral(" wants to connect")); }
    QQuickItem *row(const QString &name) const { return named(QStringLiteral("siteRow"), "name", name); }
    // Entries are found by their value, not their label: "mute" finds the entry whether it reads
    // Mute or Unmute.
    QQuickItem *menuEntry(const QString &value) const { return item(QStringLiteral("menuRow_") + value); }
    // The pop-up menu has come in fully.
    void menuStill() {
        // The panel must exist before the next line reads its scale. Waiting for the scale to
        // reach 1.0 keeps a half-grown menu out of the screenshot.
        QTRY_VERIFY(item(QStringLiteral("menuPanel")));
        QTRY_COMPARE(item(QStringLiteral("menuPanel"))->scale(), 1.0);
        settle(rig_.view());
    }
    QString menuLabel(const QString &value) const { return textOf(shown(menuEntry(value), QStringLiteral("menuLabel"))); }
    // Builds for example "/api/cv/sites/<id>/allow". The same path is given to delayHead and to
    // requestCount, so the request slowed down is also the one counted.
    QString sitePath(const QString &siteId, const char *rest) const {
        return QStringLiteral("/api/cv/sites/") + siteId + QLatin1Char('/') + QLatin1String(rest);
    }
    // Settles the view before centreOf is worked out, because a row that is still moving would be
    // clicked where it no longer is.
    void rightClick(QQuickItem *it) {
        QVERIFY(it);
        settle(rig_.view());
        QTest::mouseClick(rig_.view(), Qt::RightButton, Qt::NoModifier, centreOf(it));
    }
    // Returns at once when the list is already visible, so a test can call it whatever the
    // previous one left on screen. Otherwise it goes through the tab and waits until the list has
    // loaded, since a row looked for earlier might not be there yet.
    void showSitesList() {
        if (list() && list()->isVisible()) return;
        QTRY_VERIFY(named(QStringLiteral("chatTab"), "label", QStringLiteral("Brovenhal")));
        click(rig_.view(), named(QStringLiteral("chatTab"), "label", QStringLiteral("Brovenhal")));
        QTRY_VERIFY(list());
        QTRY_VERIFY(listState() && listState()->loaded());
    }
    // Three waits follow the click: the page exists, the stack has stopped moving, and the first
    // load has finished. Without the last one a test could read an empty conversation.
    void openRow(const QString &name) {
        showSitesList();
        QTRY_VERIFY(row(name));
        click(rig_.view(), row(name));
        QTRY_VERIFY(page());
        stackStill();
        QTRY_VERIFY(pageState() && !pageState()->loading());
    }
    // The note card with that heading, scrolled into the middle of the notes list.
    QQuickItem *noteShown(const QString &heading) {
        // Works in two steps: the heading is looked up in the model to get its index, then the
        // list is scrolled there. A ListView creates items only near its visible part, so a search
        // for the heading item without scrolling could miss a note that does exist.
        SiteScreenState *st = pageState();
        QQuickItem *notes = page() ? shown(page(), QStringLiteral("siteNotes")) : nullptr;
        if (!st || !notes) return nullptr;
        for (int i = 0; i < st->model()->rows().size(); ++i)
            if (st->model()->rows().at(i).heading == heading)
                QMetaObject::invokeMethod(notes, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 1)); // ListView.Center
        // Gives the list time to create and place the items at the new position before one is
        // searched for.
        settle(rig_.view());
        return named(QStringLiteral("noteHeading"), "text", heading);
    }
    // Needs an open page. It waits both for the page to go and for the stack to come to rest, so
    // that the next click lands on the list and not on a moving screen.
    void closePage() {
        QQuickItem *back = shown(page(), QStringLiteral("siteBack"));
        QVERIFY(back);
        click(rig_.view(), back);
        QTRY_VERIFY(!page());
        stackStill();
    }

private slots:
    // Runs once before the first test, not before each one, which is why state carries over from
    // slot to slot.
    void initTestCase() { QVERIFY(startApp()); }
    void cleanupTestCase() { rig_.stop(); }

    void theBrovenhalTabShowsTheList() {
        // The maker's own site asks: the tab counts it, the banner names it.
        QTRY_VERIFY(named(QStringLiteral("chatTab"), "label", QStringLiteral("Brovenhal")));
        QQuickItem *tab = named(QStringLiteral("chatTab"), "label", QStringLiteral("Brovenhal"));
        // The count is 1 although the list below holds two ask cards: City Clinic's ask does not
        // add to it.
        QCOMPARE(tab->property("count").toInt(), 1);
        QTRY_COMPARE(textOf(item(QStringLiteral("connectText"))), QStringLiteral("Brovenhal wants to connect to your Quelmo"));
        showSitesList();
        // Ask cards first, then rows, in the service's order; the site on another host is never listed.
        QTRY_COMPARE(listed(), (QStringList{"ask:Brovenhal", "ask:City Clinic", "Dhelan Mobile", "Sharma Sweets"}));
        // The model is compared first and the drawn cards are waited for after it, as items can
        // appear a little later than their data.
        QTRY_VERIFY(card(QStringLiteral("Brovenhal")) && card(QStringLiteral("City Clinic")));
        QCOMPARE(card(QStringLiteral("Brovenhal"))->property("host").toString(), QStringLiteral("brovenhal.example"));
        // The line depends on what the site may do. Brovenhal only notifies, while City Clinic can
        // also chat, so its line adds "and chat with you".
        QCOMPARE(textOf(shown(card(QStringLiteral("Brovenhal")), QStringLiteral("askLine"))),
                 QStringLiteral("It can send you notifications here."));
        QCOMPARE(textOf(shown(card(QStringLiteral("City Clinic")), QStringLiteral("askLine"))),
                 QStringLiteral("It can send you notifications and chat with you here."));
        const SiteRowData *shop = rowData(QStringLiteral("Dhelan Mobile"));
        QVERIFY(shop);
        QCOMPARE(shop->badge, QStringLiteral("2"));
        QVERIFY(shop->emphasised);
        QVERIFY(!shop->muted);
        // The address in the preview keeps its percent escape: "%20" is shown as sent, not turned
        // into a space.
        QCOMPARE(shop->line, QStringLiteral("Your bill is ready: https://dhelan.example/bills/Bill%205512.pdf"));
        const SiteRowData *sweets = rowData(QStringLiteral("Sharma Sweets"));
        QVERIFY(sweets->muted);
        // Muting does not hide the unread count: the row is muted and still carries its 5.
        QCOMPARE(sweets->badge, QStringLiteral("5"));
        QCOMPARE(sweets->line, QStringLiteral("Order packed: Your box of 24 ladoos is packed."));
        QVERIFY(shown(row(QStringLiteral("Sharma Sweets")), QStringLiteral("siteRowMuted")));
        QVERIFY(!shown(row(QStringLiteral("Dhelan Mobile")), QStringLiteral("siteRowMuted")));
        QCOMPARE(textOf(shown(row(QStringLiteral("Dhelan Mobile")), QStringLiteral("siteRowBadgeText"))), QStringLiteral("2"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sites_list")));
    }

    void notNowTakesTheCardAway() {
        showSitesList();
        QQuickItem *notNow = shown(card(QStringLiteral("City Clinic")), QStringLiteral("notNowButton"));
        click(rig_.view(), notNow);
        QTRY_COMPARE(listed(), (QStringList{"ask:Brovenhal", "Dhelan Mobile", "Sharma Sweets"}));
        // Checked without a wait, so the answer must have reached the service by the time the card
        // leaves the list.
        QCOMPARE(sfv().siteState(me(), sites_.clinic), QStringLiteral("denied"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sites_list_denied")));
    }

    void allowTwiceSendsOneAnswer() {
        showSitesList();
        QQuickItem *allow = shown(card(QStringLiteral("Brovenhal")), QStringLiteral("allowButton"));
        QVERIFY(allow);
        // The service is slow: the second press finds the buttons off.
        rig_.service->delayHead(sitePath(sites_.box, "allow"), 600);
        click(rig_.view(), allow);
        // The 600 ms delay keeps the answer pending, and the checks down to the second click have
        // to fit inside that time. The row is busy from the first press until the service answers.
        QTRY_VERIFY(rowData(QStringLiteral("Brovenhal")) && rowData(QStringLiteral("Brovenhal"))->busy);
        QVERIFY(!allow->isEnabled());
        QVERIFY(!shown(card(QStringLiteral("Brovenhal")), QStringLiteral("notNowButton"))->isEnabled());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sites_list_allowing")));
        click(rig_.view(), allow);
        QTRY_COMPARE(listed(), (QStringList{"Brovenhal", "Dhelan Mobile", "Sharma Sweets"}));
        // Two presses were made and one request arrived: the first set busy and turned the buttons
        // off, so the second had no effect.
        QCOMPARE(rig_.service->requestCount(sitePath(sites_.box, "allow")), 1);
        QCOMPARE(sfv().siteState(me(), sites_.box), QStringLiteral("on"));
        // The badge is capped. This site has 120 unread notes, as aBoxSitePreloadsFourPages finds
        // on opening it, and anything that large is shown as "99+".
        QCOMPARE(rowData(QStringLiteral("Brovenhal"))->badge, QStringLiteral("99+"));
        QTRY_VERIFY(row(QStringLiteral("Brovenhal")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sites_list_allowed")));
    }

    // Starts with Sharma Sweets muted, so the entry first reads Unmute. The site is muted again at
    // the end, which also shows that a long press opens the same menu as a right click.
    void theRowMenuUnmutes() {
        showSitesList();
        rightClick(row(QStringLiteral("Sharma Sweets")));
        QTRY_VERIFY(menuEntry(QStringLiteral("mute")));
        QCOMPARE(menuLabel(QStringLiteral("mute")), QStringLiteral("Unmute"));
        QCOMPARE(menuLabel(QStringLiteral("remove")), QStringLiteral("Remove website"));
        menuStill();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sites_row_menu")));
        click(rig_.view(), menuEntry(QStringLiteral("mute")));
        // The service is checked first and the row after it, so a change that shows on screen
        // without being sent would fail here.
        QTRY_VERIFY(!sfv().siteMuted(me(), sites_.sweets));
        QTRY_VERIFY(!rowData(QStringLiteral("Sharma Sweets"))->muted);
        // Muted again by a long press.
        longPress(row(QStringLiteral("Sharma Sweets")));
        QTRY_VERIFY(menuEntry(QStringLiteral("mute")));
        QCOMPARE(menuLabel(QStringLiteral("mute")), QStringLiteral("Mute"));
        click(rig_.view(), menuEntry(QStringLiteral("mute")));
        QTRY_VERIFY(sfv().siteMuted(me(), sites_.sweets));
        QTRY_VERIFY(rowData(QStringLiteral("Sharma Sweets"))->muted);
    }

    void removeAsksFirst() {
        showSitesList();
        rightClick(row(QStringLiteral("Sharma Sweets")));
        QTRY_VERIFY(menuEntry(QStringLiteral("remove")));
        click(rig_.view(), menuEntry(QStringLiteral("remove")));
        QTRY_VERIFY(item(QStringLiteral("confirmTitle")));
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Remove Sharma Sweets?"));
        QCOMPARE(textOf(item(QStringLiteral("confirmBody"))),
                 QStringLiteral("Sharma Sweets will not send you notifications or messages on Quelmo any more."));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sites_remove_dialog")));
        // Cancelled: nothing changes and nothing is sent.
        click(rig_.view(), item(QStringLiteral("confirmCancel")));
        QTRY_VERIFY(!item(QStringLiteral("confirmTitle")));
        // A count of 0 shows that neither opening the dialog nor cancelling it sends anything. The
        // real removal has to come after this check.
        QCOMPARE(rig_.service->requestCount(sitePath(sites_.sweets, "remove")), 0);
        QVERIFY(rowData(QStringLiteral("Sharma Sweets")));
        // Removed.
        rightClick(row(QStringLiteral("Sharma Sweets")));
        QTRY_VERIFY(menuEntry(QStringLiteral("remove")));
        click(rig_.view(), menuEntry(QStringLiteral("remove")));
        QTRY_VERIFY(item(QStringLiteral("confirmAction")));
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        QTRY_COMPARE(listed(), (QStringList{"Brovenhal", "Dhelan Mobile"}));
        // A removed site has no state left for this account, unlike one turned down with Not now,
        // which stays as "denied".
        QCOMPARE(sfv().siteState(me(), sites_.sweets), QString());
    }

    // Leaves the page open on purpose: the tests that follow, up to backClosesThePage, work on
    // this same page and begin by checking that it is there.
    void aChatSiteTalks() {
        openRow(QStringLiteral("Dhelan Mobile"));
        SiteScreenState *st = pageState();
        QCOMPARE(textOf(shown(page(), QStringLiteral("siteName"))), QStringLiteral("Dhelan Mobile"));
        QCOMPARE(textOf(shown(page(), QStringLiteral("siteHost"))), QStringLiteral("brovenhal.example"));
        QVERIFY(shown(page(), QStringLiteral("siteChatNotice")));
        QVERIFY(shown(page(), QStringLiteral("siteComposer")));
        // Read on opening.
        QTRY_COMPARE(sfv().siteUnread(me(), sites_.shop), qint64(0));
        // Note cards with their sign and link line; bubbles on their sides.
        QTRY_VERIFY(named(QStringLiteral("noteHeading"), "text", QStringLiteral("📦  Order ready")));
        QVERIFY(named(QStringLiteral("noteHeading"), "text", QStringLiteral("💰  Payment received")));
        QVERIFY(!all(QStringLiteral("noteLink"), page()).isEmpty());
        QQuickItem *theirs = named(QStringLiteral("bubbleText"), "text", QStringLiteral("See you then 👍"));
        QQuickItem *mine = named(QStringLiteral("bubbleText"), "text", QStringLiteral("Great, I will come by at 6."));
        QVERIFY(theirs && mine);
        // Sides are told apart by the bubble's centre: mine lies right of the middle of the
        // window, theirs left of it.
        QVERIFY(centreOf(mine).x() > rig_.view()->width() / 2);
        QVERIFY(centreOf(theirs).x() < rig_.view()->width() / 2);
        QVERIFY(named(QStringLiteral("sitePill"), "visible", QStringLiteral("true")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("site_chat")));

        // Typed and sent: the bubble shows, the field empties.
        QQuickItem *field = shown(page(), QStringLiteral("siteComposerText"));
        QVERIFY(field);
        click(rig_.view(), field);
        typeText(rig_.view(), QStringLiteral("Is the charger in stock?"));
        QTest::keyClick(rig_.view(), Qt::Key_Return); // a line, not a send
        typeText(rig_.view(), QStringLiteral("Thanks"));
        QCOMPARE(st->text(), QStringLiteral("Is the charger in stock?\nThanks"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("site_chat_typed")));
        // Holds the send for half a second so that the sending state and its spinner last long
        // enough to be seen and captured.
        rig_.service->delayHead(sitePath(sites_.shop, "send"), 500);
        click(rig_.view(), shown(page(), QStringLiteral("siteSend")));
        QTRY_VERIFY(st->sending());
        QTRY_VERIFY(shown(page(), QStringLiteral("siteSendSpinner")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("site_chat_sending")));
        QTRY_VERIFY(!st->sending());
        // The field is read after sending has ended, so the text is known to be gone once the
        // service has accepted it.
        QCOMPARE(textOf(field), QString());
        QTRY_VERIFY(named(QStringLiteral("bubbleText"), "text", QStringLiteral("Is the charger in stock?\nThanks")));
        QCOMPARE(sfv().siteMessages(me(), sites_.shop).last(), QStringLiteral("Is the charger in stock?\nThanks"));

        // The website answers; pulled up at the newest end, the page loads it.
        QTest::qWait(1500);
        QQuickItem *notes = shown(page(), QStringLiteral("siteNotes"));
        // On the left, clear of my bubble: a drag there moves the list, not a selection.
        const QPoint bottom = notes->mapToScene(QPointF(6, notes->height() - 30)).toPoint();
        drag(bottom, bottom - QPoint(0, 260));
        QTRY_VERIFY(named(QStringLiteral("bubbleText"), "text", QStringLiteral("Good question! We will check and tell you shortly.")));
        QTRY_VERIFY(!st->refreshing());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("site_chat_answered")));
    }

    void aNoteOpensOnTheSitesAddress() {
        QVERIFY(page());
        // Addresses opened by earlier tests would upset the count of 1 below.
        opened_.clear();
        click(rig_.view(), noteShown(QStringLiteral("📦  Order ready")));
        QTRY_COMPARE(opened_.size(), 1);
        // The note's own link is "/orders/5512", and it is added after the site's whole address,
        // giving /dhelan/orders/5512. Ordinary URL resolution of a path with a leading slash would
        // drop "/dhelan".
        QCOMPARE(opened_.first().toString(), QStringLiteral("https://brovenhal.example/dhelan/orders/5512"));
        // A refused address says so.
        urlOpener() = [](const QUrl &) { return false; };
        click(rig_.view(), noteShown(QStringLiteral("📦  Order ready")));
        QTRY_COMPARE(toastShown(), QStringLiteral("This page could not be opened."));
        // Puts the recording opener back. The refusing one would otherwise stay in place for the
        // tests that follow.
        urlOpener() = [this](const QUrl &u) {
            opened_ << u;
            return true;
        };
    }

    void aNoteCopiesOnALongPress() {
        QVERIFY(page());
        QQuickItem *heading = noteShown(QStringLiteral("📦  Order ready"));
        QVERIFY(heading);
        // Emptied first, so text left from before cannot pass for the copy.
        QGuiApplication::clipboard()->clear();
        longPress(heading);
        QTRY_COMPARE(toastShown(), QStringLiteral("Copied"));
        // The copy has heading, body and link on three lines. The heading comes without the sign
        // drawn before it on the card, and the link stays as the site gave it, not joined to the
        // address.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Order ready\nYour phone repair is done. Pick it up any time.\n/orders/5512"));
    }

    void thePageMenuCopiesTheLink() {
        QVERIFY(page());
        click(rig_.view(), shown(page(), QStringLiteral("siteMenuButton")));
        QTRY_VERIFY(menuEntry(QStringLiteral("link")));
        QCOMPARE(menuLabel(QStringLiteral("mute")), QStringLiteral("Mute"));
        QCOMPARE(menuLabel(QStringLiteral("link")), QStringLiteral("Copy website link"));
        QCOMPARE(menuLabel(QStringLiteral("remove")), QStringLiteral("Remove website"));
        // Waits for the menu to be fully open, for the screenshot and for the click that follows.
        menuStill();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("site_menu")));
        click(rig_.view(), menuEntry(QStringLiteral("link")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Link copied"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://brovenhal.example/dhelan"));
        // Muted from the page: the header shows it.
        click(rig_.view(), shown(page(), QStringLiteral("siteMenuButton")));
        QTRY_VERIFY(menuEntry(QStringLiteral("mute")));
        click(rig_.view(), menuEntry(QStringLiteral("mute")));
        QTRY_VERIFY(shown(page(), QStringLiteral("siteMuted")));
        // Once the header shows the mark, the service must already hold the change, as there is no
        // wait here.
        QVERIFY(sfv().siteMuted(me(), sites_.shop));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("site_chat_muted")));
    }

    void backClosesThePage() {
        closePage();
        QVERIFY(list() && list()->isVisible());
        // The mute was made on the page, so this shows that it reaches the list's row too. The
        // wait allows for the row being updated after the page has closed.
        QTRY_COMPARE(rowData(QStringLiteral("Dhelan Mobile"))->muted, true);
    }

    void aBoxSitePreloadsFourPages() {
        openRow(QStringLiteral("Brovenhal"));
        SiteScreenState *st = pageState();
        QVERIFY(st->boxes());
        QVERIFY(shown(page(), QStringLiteral("siteBoxArea")));
        QVERIFY(!shown(page(), QStringLiteral("siteComposer")));
        // Four feed requests of 40 notes make 160.
        QTRY_COMPARE(int(st->items().size()), 160);
        // Time for an unwanted fifth request to show itself. Without this pause the two checks
        // below could pass just before one was made.
        QTest::qWait(300);
        QCOMPARE(int(st->items().size()), 160);
        QCOMPARE(rig_.service->requestCount(sitePath(sites_.box, "feed")), 4);
        // 120 unread when it opened: every note of the first page is new, the older ones are not.
        QCOMPARE(st->unreadAtOpen(), qint64(120));
        // 120 are unread but 40 are marked new, because only the first page loaded counts. Items
        // run from oldest to newest: the last one belongs to that page and is new, while the first
        // came with an older page and is not.
        QCOMPARE(st->newIds().size(), qsizetype(40));
        QVERIFY(st->newIds().contains(st->items().last().id));
        QVERIFY(!st->newIds().contains(st->items().first().id));
        QCOMPARE(textOf(shown(page(), QStringLiteral("siteHost"))), QStringLiteral("brovenhal.example"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("site_box")));
        // Escape steps out of the page (no box is open).
        page()->forceActiveFocus();
        // The key goes to whatever has focus, so the page is given it first.
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!page());
        stackStill();
    }

    void removingFromThePageClosesIt() {
        openRow(QStringLiteral("Dhelan Mobile"));
        click(rig_.view(), shown(page(), QStringLiteral("siteMenuButton")));
        QTRY_VERIFY(menuEntry(QStringLiteral("remove")));
        click(rig_.view(), menuEntry(QStringLiteral("remove")));
        QTRY_VERIFY(item(QStringLiteral("confirmAction")));
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Remove Dhelan Mobile?"));
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        // Confirming both removes the site and leaves its page, with no press of the back button.
        QTRY_VERIFY(!page());
        stackStill();
        // Brovenhal alone remains, because City Clinic and Sharma Sweets left the list in earlier
        // tests.
        QTRY_COMPARE(listed(), QStringList{QStringLiteral("Brovenhal")});
    }

    void aSiteWithoutAnAddress() {
        const QString help = sfv().addSite(QStringLiteral("brovenhal"), QStringLiteral("Brovenhal Help"), QString(), true);
        // Linked without a state given, the site shows up as a plain row and not as an ask card.
        // The list learns of it from the pull-down below, as the link is made directly on the
        // service.
        sfv().linkSite(me(), help);
        showSitesList();
        QQuickItem *view = shown(list(), QStringLiteral("sitesListView"));
        QVERIFY(view);
        const QPoint top = view->mapToScene(QPointF(view->width() / 2, 40)).toPoint();
        drag(top, top + QPoint(0, 260));
        QTRY_VERIFY(row(QStringLiteral("Brovenhal Help")));
        // Clicking a row while the list is still being refreshed could hit one that is about to
        // move.
        QTRY_VERIFY(!listState()->refreshing());
        openRow(QStringLiteral("Brovenhal Help"));
        // With no address there is no host to show, so the header falls back to "Website" and the
        // menu below has no entry for copying a link.
        QCOMPARE(textOf(shown(page(), QStringLiteral("siteHost"))), QStringLiteral("Website"));
        QCOMPARE(textOf(shown(page(), QStringLiteral("siteEmpty"))), QStringLiteral("No messages yet. Say hello!"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("site_chat_empty")));
        click(rig_.view(), shown(page(), QStringLiteral("siteMenuButton")));
        QTRY_VERIFY(menuEntry(QStringLiteral("remove")));
        QVERIFY(menuEntry(QStringLiteral("mute")));
        QVERIFY(!menuEntry(QStringLiteral("link")));
        // Escape closes the menu but not the page under it, which closePage then needs to find
        // open.
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!menuEntry(QStringLiteral("remove")));
        closePage();
        // Puts the extra site away again. Left linked, it would keep a maker-hosted site in the
        // list, and the next test needs Brovenhal to be the last one.
        sfv().linkSite(me(), help, QStringLiteral("denied"));
    }

    // Has to stay last: it takes away the remaining site and ends on the settings screen, not on
    // the list.
    void withoutMakerSitesTheNoticeShows() {
        showSitesList();
        // The last maker-hosted site leaves on the service; pulled down, the list follows.
        sfv().linkSite(me(), sites_.box, QStringLiteral("denied"));
        QQuickItem *view = shown(list(), QStringLiteral("sitesListView"));
        QVERIFY(view);
        const QPoint top = view->mapToScene(QPointF(view->width() / 2, 60)).toPoint();
        // The change was made behind the app's back, so a pull of 260 pixels from near the top
        // makes the list ask the service again.
        drag(top, top + QPoint(0, 260));
        QTRY_VERIFY(listState()->notJoined());
        QTRY_VERIFY(item(QStringLiteral("notJoinedText")));
        QCOMPARE(textOf(item(QStringLiteral("notJoinedText"))),
                 QStringLiteral("Brovenhal is not joined to this Quelmo account yet. To use Brovenhal, allow it in Settings."));
        // Lets the refresh finish before the picture is taken and the button is pressed.
        QTRY_VERIFY(!listState()->refreshing());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sites_not_joined")));
        click(rig_.view(), item(QStringLiteral("openSettingsButton")));
        QTRY_VERIFY(item(QStringLiteral("settingsScreen")));
        stackStill();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("sites_settings")));
    }
};

// Supplies main() and runs the private slots in order. The .moc include below it is needed because
// a class with Q_OBJECT is defined in a .cpp file, and it must come after that class.
QTEST_MAIN(TestScreenSites)
#include "test_screen_sites.moc"
