// The Rar Uri box on screen, signed in to the demo world of the local service:
// both sides with their tiles, sums and rows, overdue entries, the website's
// orders page, the WhatsApp reminder (and its clipboard fallback when no browser
// takes it), a reminder sent into a chat that the customer's own client receives,
// Ilsena's daily reminders (saved, failed, quick taps) and "Send now", and a user
// who keeps no own Rar Uri. Real clicks; a screenshot of each state.
#include "chat/home_rig.h"

#include "core/road_rig.h"
#include "service/chats.h"
#include "service/demo_dashboard.h"
#include "service/demo_khata.h"
#include "service/dashboard.h"
#include "service/demo_sites.h"
#include "service/khata.h"
#include "service/local_service.h"
#include "service/orders.h"
#include "service/sites_feed_video.h"
#include "sites/khata_rules.h"
#include "sites/site_screen.h"
#include "ui/open_page.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QDateTime>
#include <QJSValue>
#include <QJsonObject>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
// Qt's own limit for these macros is 5 seconds. Redefined here, before the class uses them, they
// give checks in this test 20 seconds. A check that holds earlier returns at once, so the longer
// limit costs time just when something fails. A check that needs another limit uses the
// _WITH_TIMEOUT form.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

// Qt Test runs the private slots in the order they are written, on one object. The rig, the
// service and its request counters therefore live through the whole run, while openKhata gives a
// test a fresh page. Some checks use absolute counts or seeded sums, so a test that changes
// service data puts it back or relies on its place in the order.
class TestScreenKhata : public QObject {
    Q_OBJECT
    HomeRig rig_;
    service::DemoSites sites_;
    service::DemoKhata khata_;
    service::DemoDashboard dash_;
    // Filled by the opener installed in initTestCase instead of a real browser. Tests clear it
    // before a click, so that size 1 means exactly one page opened by that click.
    QList<QUrl> opened_;
    // The answer the opener gives to the app. True means the link was taken; false drives the
    // clipboard fallback. A test that sets it to false sets it back, as later tests click links
    // too.
    bool browser_ = true;
    QString raviChat_, arjunChat_, devChat_, groupLeft_;

    QString me() const { return rig_.demo.users.at(0); }
    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    QString toastShown() const { return textOf(item(QStringLiteral("toastText"))); }
    QQuickItem *page() const { return item(QStringLiteral("siteScreen")); }
    // Looked up again on every call, because closing and reopening the site gives a new page. It
    // is null while no page is open, which is why openBoxSite checks the pointer first in its
    // wait.
    SiteScreenState *st() const {
        return page() ? qobject_cast<SiteScreenState *>(page()->property("screenState").value<QObject *>()) : nullptr;
    }
    QQuickItem *list() const { return item(QStringLiteral("sitesList")); }
    // The key is a kind letter and an id: "o" for an own entry, "d" for a deal. Null means that no
    // page is open or no such row is found on it, so tests wait for the row before they use its
    // parts.
    QQuickItem *row(const QString &key) const { return page() ? shown(page(), QStringLiteral("khataRow_") + key) : nullptr; }
    // A row or line that is not there hands null to textOf instead of being followed, so a polling
    // compare can run while the list is still being filled.
    QString in(const QString &key, const QString &name) const { return textOf(row(key) ? shown(row(key), name) : nullptr); }
    QQuickItem *box() const { return page() ? shown(page(), QStringLiteral("khataBox")) : nullptr; }

    // Goes depth first through the visual children. A hidden item is skipped together with
    // everything under it, so a visible child inside a hidden parent is not found. The starting
    // item itself is not tested.
    static void gather(QQuickItem *at, const QString &name, QList<QQuickItem *> *out) {
        for (QQuickItem *c : at->childItems()) {
            if (!c->isVisible()) continue;
            if (c->objectName() == name) out->append(c);
            gather(c, name, out);
        }
    }
    QList<QQuickItem *> all(const QString &name) const {
        QList<QQuickItem *> out;
        gather(rig_.view()->contentItem(), name, &out);
        return out;
    }
    // Works like gather, but matches the start of the name and keeps what follows: with the prefix
    // "chatSheetRow_", an item "chatSheetRow_abc" gives "abc". It sees items that exist in the
    // scene, while sheetChats reads the model.
    static void collect(QQuickItem *at, const QString &prefix, QStringList *out) {
        for (QQuickItem *c : at->childItems()) {
            if (!c->isVisible()) continue;
            if (c->objectName().startsWith(prefix)) out->append(c->objectName().mid(prefix.size()));
            collect(c, prefix, out);
        }
    }
    // The rows shown, top to bottom, by their keys (those the list has made).
    QStringList rows() const {
        QStringList keys;
        QQuickItem *l = box() ? shown(box(), QStringLiteral("khataList")) : nullptr;
        if (!l) return keys;
        // Going by index gives the order of the model. The children of a ListView's content item
        // need not be in that order, so a walk like the one in collect would not prove the
        // sorting.
        const int count = l->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QQuickItem *r = nullptr;
            QMetaObject::invokeMethod(l, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, r), Q_ARG(int, i));
            // itemAtIndex gives null for an index whose delegate has not been created, such as one
            // far below the view, and those are left out. Nine is the length of "khataRow_", so
            // "khataRow_o7" becomes "o7".
            if (r && r->isVisible()) keys << r->objectName().mid(9);
        }
        return keys;
    }
    // The chats the sheet lists (all of them, also those scrolled out of view).
    QStringList sheetChats() const {
        QStringList ids;
        QQuickItem *l = item(QStringLiteral("chatSheetList"));
        if (!l) return ids;
        QVariant model = l->property("model");
        // A list handed over from QML script can arrive wrapped in a QJSValue, on which toList
        // would give nothing. Unwrapping it first makes both forms readable as a list of maps.
        if (model.canConvert<QJSValue>()) model = model.value<QJSValue>().toVariant();
        for (const QVariant &c : model.toList()) ids << c.toMap().value(QStringLiteral("id")).toString();
        return ids;
    }
    QString tileText(const QString &state, const QString &line) const {
        QQuickItem *t = box() ? shown(box(), QStringLiteral("khataTile_") + state) : nullptr;
        return textOf(t ? shown(t, line) : nullptr);
    }
    bool stacksBusy() const {
        // A stack view reports busy while a page transition runs. Clicks sent during one could
        // land on a page that is still moving, so the navigation helpers wait for this to turn
        // false.
        for (QQuickItem *stack : rig_.view()->contentItem()->findChildren<QQuickItem *>())
            if (stack->objectName() == QLatin1String("rootStack") && stack->property("busy").toBool()) return true;
        return false;
    }
    void stackStill() {
        QTRY_VERIFY(!stacksBusy());
        settle(rig_.view());
    }
    // Starts from wherever the window is: an open page is kept, a visible list is used, and
    // otherwise the tab is clicked first. The checks in here return from this helper alone when
    // they fail; the calling test then goes on with its next line.
    void openBoxSite(bool waitLive = true) {
        if (!page()) {
            if (!(list() && list()->isVisible())) {
                QQuickItem *tab = nullptr;
                // The lambda runs again on each poll, so a tab created late is still found. The
                // cast on the last return is needed because a lambda's returns must have one type,
                // and a bare nullptr has its own.
                QTRY_VERIFY((tab = [this] {
                    for (QQuickItem *t : all(QStringLiteral("chatTab")))
                        if (t->property("label").toString() == QLatin1String("Brovenhal")) return t;
                    return static_cast<QQuickItem *>(nullptr);
                }()));
                click(rig_.view(), tab);
                // The click may lead to the list or straight to the site page. Both are accepted,
                // and the row is looked for just when no page has opened.
                QTRY_VERIFY(list() || page());
            }
            if (!page()) {
                QQuickItem *siteRow = nullptr;
                QTRY_VERIFY((siteRow = [this] {
                    for (QQuickItem *r : all(QStringLiteral("siteRow")))
                        if (r->property("name").toString() == QLatin1String("Brovenhal")) return r;
                    return static_cast<QQuickItem *>(nullptr);
                }()));
                click(rig_.view(), siteRow);
            }
            QTRY_VERIFY(page());
            stackStill();
        }
        QTRY_VERIFY(st() && !st()->loading());
        // The page's own load and its live part end separately. Waiting for mine() to hold a value
        // as well makes sure the deals are in before sums are compared. Tests about the waiting
        // state pass false, since this wait would outlast what they want to see.
        if (waitLive) QTRY_VERIFY(!st()->liveLoading() && st()->mine().has_value());
    }
    // The Rar Uri box of a freshly opened site page, with its first ledger load ended.
    void openKhata(bool waitOwn = true, bool waitLive = true) {
        closeSite();
        openBoxSite(waitLive);
        // A reopened page may come up inside a box. Going back to the overview first brings up the
        // tile that is clicked below.
        if (st()->section()) {
            click(rig_.view(), shown(page(), QStringLiteral("allBoxes")));
            QTRY_VERIFY(!st()->section());
        }
        QQuickItem *tile = nullptr;
        QTRY_VERIFY((tile = item(QStringLiteral("tile_khata"))));
        click(rig_.view(), tile);
        QTRY_COMPARE(st()->sectionText(), QStringLiteral("khata"));
        QTRY_VERIFY(box());
        // "open" and "none" are the two ends of a ledger load: entries are there, or there are
        // none to show. A failed load ends as "none" too, so this wait does not hang on errors.
        // Pass false to look at the page while the load is running.
        if (waitOwn) QTRY_VERIFY(st()->ownLoad() == QLatin1String("open") || st()->ownLoad() == QLatin1String("none"));
        settle(rig_.view());
    }
    // Leaves the site page, so the next one starts from its first values.
    // (a chat opened over it first, then the back arrow: out of the box, off the page).
    void closeSite() {
        rig_.nav()->closeDeskChat();
        // One step may just leave a box and the next the page, so the loop repeats until the page
        // is gone. Six steps bound it, so a page that does not close fails the check below instead
        // of looping forever. Without a visible back arrow, the navigator is asked directly.
        for (int i = 0; i < 6 && page(); ++i) {
            if (QQuickItem *back = shown(page(), QStringLiteral("siteBack"))) click(rig_.view(), back);
            else rig_.nav()->back();
            QTRY_VERIFY(!stacksBusy());
            settle(rig_.view());
        }
        QTRY_VERIFY(!page());
    }
    // Waits for the state behind the tile and not just for the click, so that the rows read next
    // belong to the new tab. The tile must be on screen, which openKhata sees to.
    void pick(const QString &state) {
        click(rig_.view(), shown(box(), QStringLiteral("khataTile_") + state));
        QTRY_COMPARE(st()->stateTab(), state);
        settle(rig_.view());
    }
    void side(const QString &value) {
        click(rig_.view(), shown(box(), QStringLiteral("khataSide_") + value));
        QTRY_COMPARE(st()->dealSide(), value);
        settle(rig_.view());
    }
    QString customer(int i) const { return QStringLiteral("o") + khata_.customers.at(i); }
    QString supplier(int i) const { return QStringLiteral("o") + khata_.suppliers.at(i); }
    // Counts from the local date, as the seeded due dates move with the day of the run. On 10
    // March, today(-5) ends in "03-05" and today(10) in "03-20".
    QString today(int days) const { return QDate::currentDate().addDays(days).toString(QStringLiteral("yyyy-MM-dd")); }
    // The saved choice and "Send now" have separate paths, so a delay, a failure or a request
    // count set for one leaves the other alone.
    QString autoPath(int customerIndex, bool now = false) const {
        return QStringLiteral("/api/khata/parties/") + khata_.customers.at(customerIndex) +
               (now ? QStringLiteral("/autosend/now") : QStringLiteral("/autosend"));
    }

private slots:
    void initTestCase() {
        // Replaced before the app starts, so a click cannot open a real browser during the run.
        // The lambda keeps this object's pointer, which is valid as the object lives for the whole
        // test run.
        urlOpener() = [this](const QUrl &u) {
            opened_ << u;
            return browser_;
        };
        // rig_.start runs this, so it has to be set before that call. The app's first requests
        // then already find the sites, deals, entries, block and left group.
        rig_.beforeApp = [this] {
            service::LocalService &s = *rig_.service;
            const QStringList &u = rig_.demo.users;
            sites_ = service::seedSitesDemo(s, u.mid(0, 1), QStringLiteral("https://brovenhal.example"));
            s.sitesFeedVideo().linkSite(me(), sites_.box, QStringLiteral("on"));
            // The same three people, users 1, 2 and 4, are behind the deals and the own entries.
            // That is why Ravi appears both as "Ravi Iyer" in deals and as "Ravi iyer" in an
            // entry.
            dash_ = service::seedDemoDashboard(s, me(), {u.at(1), u.at(2), u.at(4)});
            khata_ = service::seedDemoKhata(s, me(), {u.at(1), u.at(2), u.at(4)});
            for (const QString &c : rig_.demo.chats) {
                const QStringList members = s.keys().members(c);
                // Only chats with exactly two members can be a person's direct chat. Without this
                // test, a group that holds user 1, 5 or 11 could overwrite the chat id meant for
                // that person.
                if (members.size() != 2) continue;
                if (members.contains(u.at(1))) raviChat_ = c;
                if (members.contains(u.at(5))) arjunChat_ = c;
                if (members.contains(u.at(11))) devChat_ = c;
            }
            // Chats a reminder never goes to: a blocked person, a gone account, a group left.
            s.chats().answer("POST", QStringLiteral("/api/quel/blocks"), {},
                             QStringLiteral(R"({"user":"%1","on":true})").arg(u.at(5)).toUtf8(), me());
            // The account is closed after the members were read above, because the chat has to be
            // identified first.
            s.closeAccount(u.at(11));
            for (const QString &c : rig_.demo.chats)
                if (s.keys().members(c).size() > 2 && groupLeft_.isEmpty()) groupLeft_ = c;
            s.chats().answer("POST", QStringLiteral("/api/quel/chats/%1/leave").arg(groupLeft_), {}, QByteArrayLiteral("{}"), me());
        };
        // The width of 1100 gives the desk layout that the last check here waits for.
        // aNarrowWindowGivesEntriesRoundButtons shrinks the window and returns to this same size.
        QVERIFY(rig_.start(QSize(1100, 820)));
        QVERIFY(!raviChat_.isEmpty() && !arjunChat_.isEmpty() && !devChat_.isEmpty() && !groupLeft_.isEmpty());
        // The seeding calls above do not look at the answer's status, so this confirms that
        // leaving the group really took effect. Otherwise the sheet's count in the chat test would
        // be wrong for a reason far from there.
        QVERIFY(rig_.service->chats().hasLeft(me(), groupLeft_));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 30000);
        // Full opacity means the home screen has finished fading in, so the clicks of the first
        // test meet a settled screen.
        QTRY_COMPARE(item(QStringLiteral("homeScreen"))->opacity(), 1.0);
        QTRY_VERIFY(rig_.store()->sitesLoaded);
        QTRY_VERIFY(rig_.store()->chatsLoaded);
        QTRY_VERIFY(rig_.nav()->deskMode());
    }
    void cleanupTestCase() { rig_.stop(); }

    void theReceiveSideShowsItsTilesAndRows() {
        openKhata();
        QCOMPARE(st()->ownLoad(), QStringLiteral("open"));
        // An absolute count since the service started, which holds because this is the first test
        // to open the page. A test placed before it that opens the box would break this line and
        // the next.
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/khata/app/lenden")), 1);
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/khata/autosend")), 1);
        // Both sides hold something: the switch, on "To receive".
        QVERIFY(shown(box(), QStringLiteral("khataSides")));
        QCOMPARE(st()->dealSide(), QStringLiteral("received"));
        QVERIFY(shown(box(), QStringLiteral("khataSide_received"))->property("selected").toBool());
        // Deals waiting (14500), not paid (22000), reported (7800) and done (3800);
        // customers owing 12000 and 4200, part paid (5500 and 1750 due) and cleared (6000).
        QCOMPARE(tileText("pending", "khataTileLabel"), QStringLiteral("Pending · 4"));
        // Open sums use what is still due: 14500 + 22000 from two deals and 12000 + 4200 from two
        // customers make 52700.
        QCOMPARE(tileText("pending", "khataTileSum"), QStringLiteral("₹52700"));
        QCOMPARE(tileText("progress", "khataTileLabel"), QStringLiteral("In progress · 3"));
        // A part paid entry counts with its rest and not its total: 8500 less 3000 leaves 5500,
        // and 7800 + 5500 + 1750 makes 15050.
        QCOMPARE(tileText("progress", "khataTileSum"), QStringLiteral("₹15050"));
        QCOMPARE(tileText("done", "khataTileLabel"), QStringLiteral("Complete · 2"));
        // Here nothing is due any more, so the full amounts are added: 3800 + 6000 = 9800.
        QCOMPARE(tileText("done", "khataTileSum"), QStringLiteral("₹9800"));
        QCOMPARE(shown(box(), QStringLiteral("khataTile_pending"))->property("color").value<QColor>(), QColor(0xF59E0B));
        // The chosen tile carries its state's colour and the others stay white. Pending is the tab
        // a new page starts on; after pick("progress") the same kind of check finds the blue on
        // the other tile.
        QCOMPARE(shown(box(), QStringLiteral("khataTile_done"))->property("color").value<QColor>(), QColor(Qt::white));
        // Newest first: the entries by their last change, then the deals without a date.
        const QString waiting = QStringLiteral("d") + dash_.received.at(0), unpaid = QStringLiteral("d") + dash_.received.at(2);
        QTRY_COMPARE(rows(), (QStringList{customer(0), customer(2), unpaid, waiting}));
        // The overdue customer: red border, the warning in a red bold line.
        QCOMPARE(in(customer(0), "khataRowTitle"), QStringLiteral("Ravi iyer"));
        QCOMPARE(in(customer(0), "khataRowAmount"), QStringLiteral("₹12000"));
        QCOMPARE(in(customer(0), "khataRowWho"), QStringLiteral("✍️ My entry  ·  📞 919876500002"));
        QCOMPARE(in(customer(0), "khataRowBadge"), QStringLiteral("To receive"));
        QCOMPARE(in(customer(0), "khataRowFacts"), QStringLiteral("Total ₹12000  ·  ⚠️ Clear due ") + today(-5));
        QQuickItem *facts = shown(row(customer(0)), QStringLiteral("khataRowFacts"));
        QCOMPARE(facts->property("color").value<QColor>(), QColor(0xDC2626));
        QCOMPARE(facts->property("font").value<QFont>().bold(), true);
        // A number not on the app, no date: its status instead of Send now.
        QCOMPARE(in(customer(2), "khataRowFacts"), QStringLiteral("Total ₹4200"));
        QCOMPARE(in(customer(2), "khataStatus"), QStringLiteral("Number not on Quelmo yet."));
        // "Send now" and the status text take the same place in turn: the button stands where a
        // reminder can go out, the text where something prevents it.
        QVERIFY(!shown(row(customer(2)), QStringLiteral("khataSendNow")));
        QCOMPARE(in(customer(0), "khataSendNow"), QStringLiteral("Send now"));
        // A deal not paid, and one waiting with its reminder buttons.
        QCOMPARE(in(unpaid, "khataRowBadge"), QStringLiteral("Not paid"));
        QCOMPARE(in(waiting, "khataRowTitle"), QStringLiteral("Tile fitting"));
        QVERIFY(shown(row(waiting), QStringLiteral("khataDealSend")));
        QVERIFY(!shown(row(waiting), QStringLiteral("khataRowSite")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_receive_pending")));

        pick(QStringLiteral("progress"));
        QCOMPARE(tileText("progress", "khataTileLabel"), QStringLiteral("In progress · 3"));
        QCOMPARE(shown(box(), QStringLiteral("khataTile_progress"))->property("color").value<QColor>(), QColor(0x3B82F6));
        const QString claimed = QStringLiteral("d") + khata_.orders.at(0);
        // Own entries with a time come before the deal, which has none. The list is polled because
        // its delegates are made after the tab has changed.
        QTRY_COMPARE(rows(), (QStringList{customer(1), customer(3), claimed}));
        QCOMPARE(in(customer(1), "khataRowAmount"), QStringLiteral("₹5500"));
        QCOMPARE(in(customer(1), "khataRowBadge"), QStringLiteral("Part paid"));
        // This date is ten days ahead, so the warning sign is left out although money is still
        // due. With the date five days back, the same line gets the sign and turns red.
        QCOMPARE(in(customer(1), "khataRowFacts"), QStringLiteral("Total ₹8500  ·  Paid ₹3000  ·  Clear due ") + today(10));
        QCOMPARE(in(customer(3), "khataRowWho"), QStringLiteral("✍️ My entry"));
        // Without a number there is nobody to look up, so the text asks for one. Customer 2
        // differs: its number is known but has no account.
        QCOMPARE(in(customer(3), "khataStatus"), QStringLiteral("Add the mobile number on Brovenhal."));
        QCOMPARE(in(claimed, "khataRowBadge"), QStringLiteral("Paid · confirm it"));
        // The enquiry number after "#" is given out while seeding, so just the part before it is
        // fixed. QVERIFY2 prints the whole line if the start differs.
        QVERIFY2(in(claimed, "khataRowWho").startsWith(QStringLiteral("👤 Ravi Iyer  ·  #")), qPrintable(in(claimed, "khataRowWho")));
        QVERIFY(in(claimed, "khataRowFacts").startsWith(QStringLiteral("Agreed ")));
        QVERIFY(in(claimed, "khataRowFacts").contains(QStringLiteral("  ·  Paid ")));
        // A customer who has reported a payment needs a confirmation and no reminder, so this row
        // has the website button and no send button. The waiting deal on the pending tab is the
        // other way round.
        QVERIFY(!shown(row(claimed), QStringLiteral("khataDealSend")));
        // The website's orders page, to confirm the payment there.
        QCOMPARE(in(claimed, "khataRowSite"), QStringLiteral("Confirm on the website"));
        opened_.clear();
        click(rig_.view(), shown(row(claimed), QStringLiteral("khataRowSite")));
        QTRY_COMPARE(opened_.size(), 1);
        // The part after "#" picks the orders list on the website. This side leads to the received
        // orders, while a row on the pay side leads to "#orders-placed".
        QCOMPARE(opened_.first().toString(), QStringLiteral("https://brovenhal.example/dashboard.html#orders-received"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_receive_progress")));

        pick(QStringLiteral("done"));
        QTRY_COMPARE(rows().size(), 2);
        QCOMPARE(in(customer(4), "khataRowAmount"), QStringLiteral("₹6000"));
        QCOMPARE(in(customer(4), "khataRowBadge"), QStringLiteral("Cleared"));
        // Nothing due: no warning, no reminder strip.
        QCOMPARE(in(customer(4), "khataRowFacts"), QStringLiteral("Total ₹6000  ·  Paid ₹6000"));
        QVERIFY(!shown(row(customer(4)), QStringLiteral("khataStrip")));
        QCOMPARE(in(QStringLiteral("d") + dash_.received.at(3), "khataRowBadge"), QStringLiteral("Received"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_receive_done")));
    }

    void thePaySideShowsSuppliersAndPlacedOrders() {
        openKhata();
        side(QStringLiteral("placed"));
        QVERIFY(shown(box(), QStringLiteral("khataSide_placed"))->property("selected").toBool());
        pick(QStringLiteral("pending"));
        // Orders to pay (12000 and 18500 to Kabir, 8000 not paid, 1499.50, 850, 3200
        // written grouped) and an overdue supplier (9400); a supplier part paid
        // (13000 due) and an order paid, to be confirmed (1200); orders paid (6400,
        // 2500, 650) and a supplier paid (1500).
        QCOMPARE(tileText("pending", "khataTileLabel"), QStringLiteral("Pending · 7"));
        // The cents survive the adding: 12000 + 18500 + 8000 + 1499.50 + 850 + 3200 + 9400 =
        // 53449.50. The amount written with grouping has to be read as 3200 for this to hold;
        // whole sums are shown without decimals.
        QCOMPARE(tileText("pending", "khataTileSum"), QStringLiteral("₹53449.50"));
        QCOMPARE(tileText("progress", "khataTileLabel"), QStringLiteral("In progress · 2"));
        QCOMPARE(tileText("progress", "khataTileSum"), QStringLiteral("₹14200"));
        QCOMPARE(tileText("done", "khataTileLabel"), QStringLiteral("Complete · 4"));
        // Three paid orders and one paid supplier: 6400 + 2500 + 650 + 1500 = 11050.
        QCOMPARE(tileText("done", "khataTileSum"), QStringLiteral("₹11050"));
        const QString toPay = QStringLiteral("d") + khata_.orders.at(1);
        // The two with a time first (in either order: both a day old), then the orders without one.
        QTRY_VERIFY(rows().size() >= 4);
        // Compared as a set, so whichever of the two has the later time passes. What matters is
        // that both stand before the undated orders.
        QCOMPARE((QSet<QString>{rows().at(0), rows().at(1)}), (QSet<QString>{toPay, supplier(1)}));
        // An order not paid reads so on this side too.
        const QString unpaid = QStringLiteral("d") + dash_.placed.at(6);
        // This row stands further down, so its delegate may be made later than the first ones. The
        // wait avoids reading from a null row.
        QTRY_VERIFY(row(unpaid));
        QCOMPARE(in(unpaid, "khataRowTitle"), QStringLiteral("House painting"));
        QCOMPARE(in(unpaid, "khataRowBadge"), QStringLiteral("Not paid"));
        QCOMPARE(in(toPay, "khataRowBadge"), QStringLiteral("To pay"));
        QCOMPARE(in(toPay, "khataRowAmount"), QStringLiteral("₹3200"));
        // Eight counts UTF-16 units: the figure takes two, the space one and "Meera" five. The
        // enquiry part behind the name is left out.
        QCOMPARE(in(toPay, "khataRowWho").left(8), QStringLiteral("👤 Meera"));
        // Reminders go to people who owe money. On this side the user is the one who owes, so
        // neither the order nor the supplier's entry below offers one.
        QVERIFY(!shown(row(toPay), QStringLiteral("khataDealSend")));
        // A supplier's entry: overdue, but no reminders.
        QCOMPARE(in(supplier(1), "khataRowBadge"), QStringLiteral("To pay"));
        QVERIFY(in(supplier(1), "khataRowFacts").contains(QStringLiteral("⚠️ Clear due ")));
        QVERIFY(!shown(row(supplier(1)), QStringLiteral("khataStrip")));
        QVERIFY(!shown(row(supplier(1)), QStringLiteral("khataWhatsApp")));
        opened_.clear();
        QCOMPARE(in(toPay, "khataRowSite"), QStringLiteral("Pay on the website"));
        click(rig_.view(), shown(row(toPay), QStringLiteral("khataRowSite")));
        QTRY_COMPARE(opened_.size(), 1);
        QCOMPARE(opened_.first().toString(), QStringLiteral("https://brovenhal.example/dashboard.html#orders-placed"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_pay_pending")));

        pick(QStringLiteral("done"));
        QTRY_COMPARE(rows().size(), 4);
        QCOMPARE(rows().mid(0, 2), (QStringList{supplier(2), QStringLiteral("d") + khata_.orders.at(2)}));
        QCOMPARE(in(supplier(2), "khataRowBadge"), QStringLiteral("Paid"));
        QCOMPARE(in(QStringLiteral("d") + khata_.orders.at(2), "khataRowBadge"), QStringLiteral("Paid"));
        const QString dates = in(QStringLiteral("d") + khata_.orders.at(2), "khataRowFacts");
        // Two separators mean three parts in the line, so an extra or lost date would be noticed
        // even though the dates themselves vary.
        QCOMPARE(dates.count(QStringLiteral("  ·  ")), 2);
        QVERIFY(dates.contains(QStringLiteral("Confirmed ")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_pay_done")));
        side(QStringLiteral("received"));
    }

    void whatsAppOpensWithTheReminder() {
        openKhata();
        pick(QStringLiteral("pending"));
        QTRY_VERIFY(row(customer(0)));
        opened_.clear();
        browser_ = true;
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataWhatsApp")));
        QTRY_COMPARE(opened_.size(), 1);
        const QString text = QStringLiteral("Namaste Ravi iyer ji,\nVerma Tiles ke ₹12000 baaki hain (Clear due date: ") + today(-5) +
                             QStringLiteral(").\nUPI: vermatiles@okaxis\nPayment karke bata dijiye. Dhanyavaad.");
        // Both sides are compared in encoded form, so line breaks, commas, the rupee sign and the
        // "@" of the UPI id have to be escaped exactly. The entry's number follows wa.me/ with the
        // country code and without a plus.
        QCOMPARE(opened_.first().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://wa.me/919876500002?text=") + encodeUriComponent(text));
        // A deal whose order has no number: the user picks the contact in WhatsApp.
        const QString waiting = QStringLiteral("d") + dash_.received.at(0);
        click(rig_.view(), shown(row(waiting), QStringLiteral("khataWhatsApp")));
        QTRY_COMPARE(opened_.size(), 2);
        // Takes what follows the first "#": "👤 Ravi Iyer  ·  #57" gives "57". The number is read
        // from the row because it is not fixed, and the check below keeps an empty one from going
        // into the expected text.
        const QString enquiry = in(waiting, "khataRowWho").section(QLatin1Char('#'), 1);
        QVERIFY(!enquiry.isEmpty());
        const QString dealText = QStringLiteral("Namaste Ravi Iyer,\nTile fitting (Enquiry #") + enquiry +
                                 QStringLiteral(") ka ₹14500 baaki hai.\nPayment karke screenshot Brovenhal par Orders me bhej dijiye. Dhanyavaad.");
        QCOMPARE(opened_.at(1).toString(QUrl::FullyEncoded), QStringLiteral("https://wa.me/?text=") + encodeUriComponent(dealText));
        // No browser takes it: the text goes to the clipboard.
        browser_ = false;
        // Emptied first, so the text found afterwards must come from this click and cannot be left
        // over from an earlier copy.
        QGuiApplication::clipboard()->clear();
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataWhatsApp")));
        QTRY_COMPARE(toastShown(), QStringLiteral("WhatsApp could not open. The message was copied."));
        // The clipboard gets the readable message and not the encoded link, so that it can be
        // pasted into a chat as it is.
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        browser_ = true;
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_whatsapp_copied")));
    }

    void aReminderGoesIntoAChatTheCustomerReceives() {
        // Ravi's own client, following his chats.
        road::Gadget ravi(*rig_.service, rig_.data.filePath(QStringLiteral("ca.pem")), rig_.demo.users.at(1));
        // Ravi's client is running before anything is sent, so the reminder can be watched
        // arriving in its chat list. It proves delivery, which the sender's own screen could not.
        QVERIFY(ravi.start());
        openKhata();
        pick(QStringLiteral("pending"));
        QTRY_VERIFY(row(customer(0)));
        // A dismissed sheet sends nothing.
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataQuelmo")));
        QTRY_VERIFY(item(QStringLiteral("chatSheetList")));
        QCOMPARE(textOf(item(QStringLiteral("chatSheetTitle"))), QStringLiteral("Send the due amount to"));
        // Every chat but the blocked, gone and left ones.
        const QStringList offered = sheetChats();
        QVERIFY(offered.contains(raviChat_));
        for (const QString &never : {arjunChat_, devChat_, groupLeft_}) QVERIFY2(!offered.contains(never), qPrintable(never));
        // Exactly three chats are held back, the ones prepared in initTestCase. Comparing the size
        // as well catches a further chat being dropped without need.
        QCOMPARE(offered.size(), rig_.store()->chats.size() - 3);
        QStringList rowsMade;
        collect(item(QStringLiteral("chatSheetList")), QStringLiteral("chatSheetRow_"), &rowsMade);
        // The model and the created rows have to start with the same chat. Only the first is
        // compared, since rows further down may not exist yet.
        QCOMPARE(rowsMade.first(), offered.first());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_chat_sheet")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("chatSheetList")));
        // Escape closes the sheet and nothing more; the site page beneath it has to stay open.
        QVERIFY(page());

        // Taken before the second sheet opens and compared after the search, so that opening the
        // sheet and typing in it are shown to send nothing. Only the click on a chat may do that.
        const int before = rig_.service->requestCount(QStringLiteral("/api/quel/messages"));
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataQuelmo")));
        QTRY_VERIFY(item(QStringLiteral("chatSheetSearch")));
        // Capitals on purpose: the chat has to be found whatever the case of the typed letters.
        // The second search below uses small ones.
        typeInto(rig_.view(), item(QStringLiteral("chatSheetSearch")), QStringLiteral("RAVI"));
        QTRY_COMPARE([this] {
            QStringList l;
            collect(item(QStringLiteral("chatSheetList")), QStringLiteral("chatSheetRow_"), &l);
            return l;
        }(), QStringList{raviChat_});
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_chat_sheet_search")));
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/quel/messages")), before);
        click(rig_.view(), item(QStringLiteral("chatSheetRow_") + raviChat_));
        // The chat opens and the reminder goes into it; Ravi's client gets it.
        const QString text = QStringLiteral("Namaste Ravi iyer ji,\nVerma Tiles ke ₹12000 baaki hain (Clear due date: ") + today(-5) +
                             QStringLiteral(").\nUPI: vermatiles@okaxis\nPayment karke bata dijiye. Dhanyavaad.");
        // The lambda is polled, as the chat may not be in Ravi's store yet or may have no last
        // message. Both are tested before the text is read.
        QTRY_VERIFY(road::eventually([&] {
            const Chat *c = ravi.store->chatOf(raviChat_);
            return c && c->last && c->last->text() == text;
        }, 20000));
        ravi.open(raviChat_);
        QVERIFY(ravi.withText(text).has_value());
        // Exactly one message with this text in the opened chat: the click must not send the
        // reminder twice.
        QCOMPARE(ravi.count([&](const Msg &m) { return m.text() == text; }), 1);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_chat_sent")));

        // An order's reminder goes the same way, in the order's words.
        openKhata();
        // No tab is picked this time, because the reopened page starts on pending, where this deal
        // stands.
        const QString waiting = QStringLiteral("d") + dash_.received.at(0);
        QTRY_VERIFY(row(waiting));
        const QString enquiry = in(waiting, "khataRowWho").section(QLatin1Char('#'), 1);
        click(rig_.view(), shown(row(waiting), QStringLiteral("khataQuelmo")));
        QTRY_VERIFY(item(QStringLiteral("chatSheetSearch")));
        typeInto(rig_.view(), item(QStringLiteral("chatSheetSearch")), QStringLiteral("ravi"));
        // The model is already filtered here while its row may not have been made, so the next
        // line waits for the row before it is clicked.
        QTRY_COMPARE(sheetChats(), QStringList{raviChat_});
        QTRY_VERIFY(item(QStringLiteral("chatSheetRow_") + raviChat_));
        click(rig_.view(), item(QStringLiteral("chatSheetRow_") + raviChat_));
        const QString dealText = QStringLiteral("Namaste Ravi Iyer,\nTile fitting (Enquiry #") + enquiry +
                                 QStringLiteral(") ka ₹14500 baaki hai.\nPayment karke screenshot Brovenhal par Orders me bhej dijiye. Dhanyavaad.");
        QTRY_VERIFY(road::eventually([&] {
            const Chat *c = ravi.store->chatOf(raviChat_);
            return c && c->last && c->last->text() == dealText;
        }, 20000));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_chat_sent_order")));
    }

    void ilsenaSavesTheDailyChoice() {
        openKhata();
        pick(QStringLiteral("progress"));
        QTRY_VERIFY(row(customer(1)));
        QVERIFY(shown(row(customer(1)), QStringLiteral("khataChipOff"))->property("selected").toBool());
        click(rig_.view(), shown(row(customer(1)), QStringLiteral("khataChipDaily")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Ilsena will remind Meera nair in Quelmo after the Clear due date."));
        QTRY_VERIFY(shown(row(customer(1)), QStringLiteral("khataChipDaily"))->property("selected").toBool());
        // Read straight from the service, so the choice is known to be stored and not just drawn.
        // In "every", 1 stands for daily and 0 for off.
        QCOMPARE(rig_.service->khata().autoSendOf(khata_.customers.at(1)).value("every").toInt(), 1);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_daily")));
        // The chosen chip again: the same choice is saved again.
        const int saved = rig_.service->requestCount(autoPath(1));
        click(rig_.view(), shown(row(customer(1)), QStringLiteral("khataChipDaily")));
        // Saving the same choice changes nothing on the chips, so the request count is what shows
        // that the tap was sent.
        QTRY_COMPARE(rig_.service->requestCount(autoPath(1)), saved + 1);
        QTRY_VERIFY(shown(row(customer(1)), QStringLiteral("khataChipDaily"))->property("selected").toBool());

        // A failed save: the service's words, and the chips keep the last choice.
        rig_.service->failWith(autoPath(1), 500, R"({"error":"Reminders are paused for today."})");
        click(rig_.view(), shown(row(customer(1)), QStringLiteral("khataChipOff")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Reminders are paused for today."));
        // The toast has already come, so the answer is in and this needs no waiting. Off was
        // tapped but not stored, so Daily must still be marked.
        QVERIFY(shown(row(customer(1)), QStringLiteral("khataChipDaily"))->property("selected").toBool());
        QCOMPARE(rig_.service->khata().autoSendOf(khata_.customers.at(1)).value("every").toInt(), 1);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_daily_failed")));

        // Quick taps: Off (its answer held back), then Daily, then Off again; the
        // chips end on the last tap whatever order the answers come in.
        const int asked = rig_.service->requestCount(autoPath(1));
        // Holds back the answer to the next request on this path by 1.5 seconds. The Daily tap
        // that follows is then answered first, which turns the order of the answers around.
        rig_.service->delayHead(autoPath(1), 1500);
        click(rig_.view(), shown(row(customer(1)), QStringLiteral("khataChipOff")));
        // The request is counted when it reaches the service, before its answer goes out. Waiting
        // for it fixes the sending order, Off first and Daily second, before the next tap.
        QTRY_COMPARE(rig_.service->requestCount(autoPath(1)), asked + 1);
        click(rig_.view(), shown(row(customer(1)), QStringLiteral("khataChipDaily")));
        QTRY_COMPARE(rig_.service->requestCount(autoPath(1)), asked + 2);
        QTRY_COMPARE(toastShown(), QStringLiteral("Ilsena will remind Meera nair in Quelmo after the Clear due date."));
        // The held answer (Off, sent first) arrives last and changes nothing.
        QTest::qWait(2000);
        // The pause above is longer than the 1500 ms delay, so the late answer has arrived by now.
        // Applying it would put the chips back to Off; only the answer to the newest tap may
        // count.
        QVERIFY(shown(row(customer(1)), QStringLiteral("khataChipDaily"))->property("selected").toBool());
        QCOMPARE(st()->autoSend().value(khata_.customers.at(1)).value("every").toInt(), 1);
        click(rig_.view(), shown(row(customer(1)), QStringLiteral("khataChipOff")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Ilsena will not send reminders to Meera nair."));
        QTRY_VERIFY(shown(row(customer(1)), QStringLiteral("khataChipOff"))->property("selected").toBool());
        QCOMPARE(rig_.service->khata().autoSendOf(khata_.customers.at(1)).value("every").toInt(), 0);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_off")));
    }

    void sendNowSendsOnceAndWaits() {
        openKhata();
        pick(QStringLiteral("pending"));
        QTRY_VERIFY(row(customer(0)));
        QVERIFY(shown(row(customer(0)), QStringLiteral("khataChipDaily"))->property("selected").toBool());
        // Without the delay the answer could come before "Sending…" is seen. It also leaves time
        // for a second click while the first request is still open.
        rig_.service->delayHead(autoPath(0, true), 1500);
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataSendNow")));
        QTRY_COMPARE(in(customer(0), "khataSendNow"), QStringLiteral("Sending…"));
        QVERIFY(!shown(row(customer(0)), QStringLiteral("khataSendNow"))->isEnabled());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_sending")));
        // A second tap on the disabled button. The request count checked below stays at 1, so it
        // started nothing.
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataSendNow")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Ilsena sent the reminder in Quelmo."));
        // An absolute count, like the list of sent reminders on the next line. It holds as long as
        // no earlier test uses "Send now" for this customer.
        QCOMPARE(rig_.service->requestCount(autoPath(0, true)), 1);
        QCOMPARE(rig_.service->khata().sentNow(), QStringList{khata_.customers.at(0)});
        QTRY_COMPARE(in(customer(0), "khataSendNow"), QStringLiteral("Send now"));
        QVERIFY(shown(row(customer(0)), QStringLiteral("khataSendNow"))->isEnabled());
        // A failure: the service's words, and the button is usable again.
        rig_.service->failWith(autoPath(0, true), 503, R"({"error":"Ilsena is busy. Try later."})");
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataSendNow")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Ilsena is busy. Try later."));
        QTRY_VERIFY(shown(row(customer(0)), QStringLiteral("khataSendNow"))->isEnabled());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_send_now_failed")));
    }

    void answersAfterThePageClosedShowNothing() {
        openKhata();
        QTRY_VERIFY(row(customer(0)));
        // The test before this one has already sent a reminder, so the later check compares with
        // this number instead of a fixed one.
        const int sent = rig_.service->khata().sentNow().size();
        // Send now and a daily choice still on their way when the user leaves.
        rig_.service->delayHead(autoPath(0, true), 1500);
        rig_.service->delayHead(autoPath(2), 1500);
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataSendNow")));
        // Makes sure the sending has begun before the page closes. The next wait does the same for
        // the daily choice. Otherwise leaving the page could come first and the test would prove
        // nothing.
        QTRY_COMPARE(in(customer(0), "khataSendNow"), QStringLiteral("Sending…"));
        click(rig_.view(), shown(row(customer(2)), QStringLiteral("khataChipDaily")));
        QTRY_COMPARE(rig_.service->requestCount(autoPath(2)), 1);
        closeSite();
        // Longer than both 1500 ms delays, so the two answers have come back while no page is
        // there to show them.
        QTest::qWait(2500);
        // Both reached the service; neither answer says anything on the home page.
        QCOMPARE(rig_.service->khata().sentNow().size(), sent + 1);
        QCOMPARE(rig_.service->khata().autoSendOf(khata_.customers.at(2)).value("every").toInt(), 1);
        QVERIFY(toastShown() != QStringLiteral("Ilsena sent the reminder in Quelmo."));
        // Only the start is compared, because the rest of this toast names the customer.
        QVERIFY(!toastShown().startsWith(QStringLiteral("Ilsena will remind")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_left_early")));
        // Reopened, the page asks again and shows what was saved.
        openKhata();
        QTRY_VERIFY(row(customer(2)));
        QVERIFY(shown(row(customer(2)), QStringLiteral("khataChipDaily"))->property("selected").toBool());
        QCOMPARE(in(customer(0), "khataSendNow"), QStringLiteral("Send now"));
        // Saved again as it was.
        click(rig_.view(), shown(row(customer(2)), QStringLiteral("khataChipOff")));
        QTRY_COMPARE(toastShown(), QStringLiteral("Ilsena will not send reminders to Sunil bhatt."));
    }

    void theLedgerComesBackWithTheApp() {
        openKhata();
        // Taken after openKhata has finished its own load, so the one request more that is
        // expected later belongs to the return of the app.
        const int asked = rig_.service->requestCount(QStringLiteral("/api/khata/app/lenden"));
        // A customer written down on the website while the app was in the background.
        const QString added = rig_.service->khata().addParty(
            me(), QJsonObject{{QStringLiteral("kind"), QStringLiteral("customer")},
                              {QStringLiteral("name"), QStringLiteral("anita rao")},
                              {QStringLiteral("phone"), QStringLiteral("98290 33445")},
                              {QStringLiteral("added"), 2600},
                              {QStringLiteral("cleared"), 0},
                              {QStringLiteral("clearBy"), QString()},
                              {QStringLiteral("last"), QDateTime::currentMSecsSinceEpoch()}});
        // The signals are sent by hand, as a test window cannot be put in the background reliably.
        // Inactive has to come first so that the following Active counts as a return.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTest::qWait(100);
        // The entry is already in the service, so its absence here shows that going to the
        // background loads nothing. It also makes sure the row found later came with the reload.
        QVERIFY(!row(QStringLiteral("o") + added));
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        // Exactly one more: the return asks for the ledger once.
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/khata/app/lenden")), asked + 1);
        QTRY_VERIFY(row(QStringLiteral("o") + added));
        QCOMPARE(rows().first(), QStringLiteral("o") + added);
        // The name was stored as "anita rao". The first letter is raised and the rest is left as
        // written, so the surname stays small.
        QCOMPARE(in(QStringLiteral("o") + added, "khataRowTitle"), QStringLiteral("Anita rao"));
        QCOMPARE(tileText("pending", "khataTileLabel"), QStringLiteral("Pending · 5"));
        // The new entry has nothing cleared, so its whole 2600 is due: 52700 + 2600 = 55300.
        QCOMPARE(tileText("pending", "khataTileSum"), QStringLiteral("₹55300"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_back_from_background")));
        // Takes the added customer out again, so later tests meet the seeded ledger.
        rig_.service->khata().removeParty(me(), added);
    }

    void aNarrowWindowGivesEntriesRoundButtons() {
        openKhata();
        rig_.view()->resize(QSize(440, 820));
        // The layout has to switch before the rows are looked at, because items found in the desk
        // layout may be replaced by it.
        QTRY_VERIFY(!rig_.nav()->deskMode());
        QTRY_VERIFY(box());
        settle(rig_.view());
        QTRY_VERIFY(row(customer(0)));
        // An own entry: two round buttons with their tooltips.
        QQuickItem *whatsApp = shown(row(customer(0)), QStringLiteral("khataWhatsApp"));
        QVERIFY(whatsApp);
        QCOMPARE(whatsApp->width(), 34.0);
        QCOMPARE(whatsApp->height(), 34.0);
        // No text in the button: the symbol alone has to fit into 34 by 34.
        QVERIFY(textOf(whatsApp).isEmpty());
        QCOMPARE(shown(row(customer(0)), QStringLiteral("khataQuelmo"))->width(), 34.0);
        // A deal keeps its labelled buttons.
        const QString waiting = QStringLiteral("d") + dash_.received.at(0);
        QVERIFY(row(waiting));
        QCOMPARE(in(waiting, "khataWhatsApp"), QStringLiteral("WhatsApp"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_narrow")));
        opened_.clear();
        browser_ = true;
        click(rig_.view(), whatsApp);
        QTRY_COMPARE(opened_.size(), 1);
        // Only the beginning is checked, since whatsAppOpensWithTheReminder compares the full
        // text. It shows that the round button leads to the same message, with %0A for the line
        // break.
        QVERIFY(opened_.first().toString(QUrl::FullyEncoded).startsWith(QStringLiteral("https://wa.me/919876500002?text=Namaste%20Ravi%20iyer%20ji%2C%0A")));
        // Back to the width of initTestCase. The tests after this one expect the desk layout, and
        // stackStill lets the change end before they click.
        rig_.view()->resize(QSize(1100, 820));
        QTRY_VERIFY(rig_.nav()->deskMode());
        stackStill();
    }

    void beforeAnythingLoadsASpinnerOrTheError() {
        const QString received = QStringLiteral("/api/jobs/received"), placed = QStringLiteral("/api/jobs/placed"),
                      ledger = QStringLiteral("/api/khata/app/lenden");
        // Everything slow: a spinner until the first list arrives.
        for (const QString &path : {received, placed, ledger}) rig_.service->delayHead(path, 2500);
        // Both waits are switched off: they would last until the 2.5 second delays are over, and
        // the spinner would be gone.
        openKhata(false, false);
        QTRY_VERIFY(shown(box(), QStringLiteral("khataSpinner")));
        // The switch needs to know which sides hold something, so it stays hidden until a first
        // list is in.
        QVERIFY(!shown(box(), QStringLiteral("khataSides")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_waiting")));
        QTRY_VERIFY(shown(box(), QStringLiteral("khataSides")));
        QTRY_VERIFY(!shown(box(), QStringLiteral("khataSpinner")));

        // The order lists fail and no own ledger is kept: the live error alone, and a pull tries again.
        for (const QString &path : {received, placed}) {
            rig_.service->delayHead(path, 300);
            rig_.service->failWith(path, 503, R"({"error":"Orders are resting."})");
        }
        rig_.service->failWith(ledger, 404, R"({"error":"No Rar Uri here yet."})", 2);
        openKhata(false, false);
        // The ledger's 404 means that none is kept and is not shown as an error. The words of the
        // failed order lists are therefore the only ones on screen.
        QTRY_COMPARE(textOf(shown(box(), QStringLiteral("khataWaitingError"))), QStringLiteral("Orders are resting."));
        QVERIFY(!shown(box(), QStringLiteral("khataSpinner")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_waiting_error")));
        QQuickItem *w = shown(box(), QStringLiteral("khataWaiting"));
        // The drag starts 40 pixels below the upper edge, in the middle. The point is turned into
        // window coordinates, which the mouse events expect.
        const QPoint top = w->mapToScene(QPointF(w->width() / 2, 40)).toPoint();
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, top);
        // Twenty moves of 13 pixels, 16 ms apart, add up to the 260 pixels at which the button is
        // released. Small steps are needed because one big jump would not be taken for a drag.
        for (int i = 1; i <= 20; ++i) QTest::mouseMove(rig_.view(), top + QPoint(0, 13 * i), 16);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, top + QPoint(0, 260), 16);
        QTRY_VERIFY_WITH_TIMEOUT(shown(box(), QStringLiteral("khataSides")), 5000);
        // The waiting and the unpaid deal alone make two, so this holds whether or not the own
        // entries have arrived with the same pull.
        QTRY_VERIFY(rows().size() >= 2);
    }

    void withoutAnOwnLedgerOnlyTheDealsShow() {
        // The payment a customer reported was confirmed on the website meanwhile.
        const QString claimed = khata_.orders.at(0);
        const QJsonValue reported = rig_.service->orders().dealOf(claimed);
        // Checked before the value is turned into an object: from anything else toObject would
        // give an empty one, and a nearly empty deal would be written back.
        QVERIFY(reported.isObject());
        QJsonObject confirmed = reported.toObject();
        confirmed.insert(QStringLiteral("status"), QStringLiteral("done"));
        // The changed copy goes to the service while "reported" keeps the first state, which is
        // put back further down once the empty box has been checked.
        rig_.service->orders().setDeal(claimed, confirmed);
        rig_.service->failWith(QStringLiteral("/api/khata/app/lenden"), 404, R"({"error":"No Rar Uri here yet."})");
        openKhata();
        QCOMPARE(st()->ownLoad(), QStringLiteral("none"));
        QVERIFY(!shown(box(), QStringLiteral("khataOwnError")));
        QVERIFY(shown(box(), QStringLiteral("khataSides")));
        QCOMPARE(tileText("pending", "khataTileLabel"), QStringLiteral("Pending · 2"));
        // Only the two deals are left: 14500 + 22000 = 36500. The 12000 and 4200 of the own
        // entries are gone from the sum.
        QCOMPARE(tileText("pending", "khataTileSum"), QStringLiteral("₹36500"));
        QTRY_COMPARE(rows().size(), 2);
        for (const QString &key : rows()) QVERIFY(key.startsWith(QLatin1Char('d')));
        pick(QStringLiteral("progress"));
        // The confirmed deal was the only one in progress, so the tile goes to 0 and the list
        // shows its empty text. With a ledger, two customers would still stand here.
        QCOMPARE(tileText("progress", "khataTileLabel"), QStringLiteral("In progress · 0"));
        QCOMPARE(tileText("progress", "khataTileSum"), QStringLiteral("₹0"));
        QCOMPARE(textOf(shown(box(), QStringLiteral("khataEmpty"))), QStringLiteral("Nothing in progress here."));
        QTRY_VERIFY(rows().isEmpty());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_no_ledger")));

        // Business orders off as well: nothing on either side.
        rig_.service->dashboard().setB2b(me(), false);
        // A 403 is taken like the 404 above: no own ledger and no error line. With the deals
        // switched off too, both sides are empty and the side switch disappears.
        rig_.service->failWith(QStringLiteral("/api/khata/app/lenden"), 403, R"({"error":"Not for this account."})");
        openKhata();
        QTRY_COMPARE(st()->ownLoad(), QStringLiteral("none"));
        QTRY_COMPARE(textOf(shown(box(), QStringLiteral("khataEmpty"))), QStringLiteral("Nothing yet."));
        QCOMPARE(textOf(shown(box(), QStringLiteral("khataEmptyMore"))),
                 QStringLiteral("Amounts agreed in orders and your own Rar Uri entries show here."));
        QVERIFY(!shown(box(), QStringLiteral("khataSides")));
        QVERIFY(!shown(box(), QStringLiteral("khataOwnError")));
        QVERIFY(rows().isEmpty());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_nothing_yet")));
        rig_.service->dashboard().setB2b(me(), true);
        // Brings the reported payment back, which the check for "In progress · 1" below depends
        // on. Orders were switched on again just before, for the same reason.
        rig_.service->orders().setDeal(claimed, reported);

        // Another failure shows the service's words above the deals.
        // The first load shows the thin bar while it runs.
        rig_.service->delayHead(QStringLiteral("/api/khata/app/lenden"), 1500);
        rig_.service->failWith(QStringLiteral("/api/khata/app/lenden"), 500, R"({"error":"The ledger is resting."})");
        // Waits for the deals but not for the ledger, because the bar to be checked next is only
        // there while the ledger is loading.
        openKhata(false);
        QTRY_VERIFY(shown(box(), QStringLiteral("khataLoading")));
        // The deals are there already, the reported payment back among them.
        QTRY_COMPARE(tileText("progress", "khataTileLabel"), QStringLiteral("In progress · 1"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_first_load")));
        QTRY_COMPARE(textOf(shown(box(), QStringLiteral("khataOwnError"))), QStringLiteral("The ledger is resting."));
        QVERIFY(!shown(box(), QStringLiteral("khataLoading")));
        // The state is the same as for a user without a ledger. What tells the two apart is the
        // error line, which a 404 or 403 does not bring.
        QCOMPARE(st()->ownLoad(), QStringLiteral("none"));
        // A pull brings the entries in, with the refresh indicator instead of the bar.
        rig_.service->delayHead(QStringLiteral("/api/khata/app/lenden"), 1500);
        QQuickItem *l = shown(box(), QStringLiteral("khataList"));
        const QPoint top = l->mapToScene(QPointF(l->width() / 2, 40)).toPoint();
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, top);
        // The same drag as in the test before, this time on the list itself: 20 × 13 = 260 pixels
        // down from a point near its top.
        for (int i = 1; i <= 20; ++i) QTest::mouseMove(rig_.view(), top + QPoint(0, 13 * i), 16);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, top + QPoint(0, 260), 16);
        QTRY_VERIFY(shown(box(), QStringLiteral("khataRefreshSpinner")));
        // A reload started by a pull has its own indicator. Showing the bar too would announce one
        // load twice.
        QVERIFY(!shown(box(), QStringLiteral("khataLoading")));
        QTRY_COMPARE(st()->ownLoad(), QStringLiteral("open"));
        QTRY_VERIFY(!shown(box(), QStringLiteral("khataRefreshSpinner")));
        QTRY_VERIFY(!shown(box(), QStringLiteral("khataOwnError")));
        // "open" alone does not prove that entries arrived, so the ledger itself has to hold a
        // value as well.
        QTRY_VERIFY(st()->own().has_value());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_pulled")));
    }

    // Last: it leaves the user without a chat to write in.
    void withoutAUsableChatTheUserIsTold() {
        service::LocalService &s = *rig_.service;
        for (const Chat &c : rig_.store()->chats) {
            // A chat that can be left is left. Where the service refuses, the other members are
            // blocked below instead, so either way the user can no longer write there.
            if (s.chats().answer("POST", QStringLiteral("/api/quel/chats/%1/leave").arg(c.id), {}, QByteArrayLiteral("{}"), me()).status == 200)
                continue;
            for (const QString &other : s.keys().members(c.id))
                if (other != me())
                    s.chats().answer("POST", QStringLiteral("/api/quel/blocks"), {},
                                     QStringLiteral(R"({"user":"%1","on":true})").arg(other).toUtf8(), me());
        }
        QCoro::Task<void> reload = rig_.store()->reloadList();
        // The chats must still be in the list while none of them can be chosen. An empty list
        // would pass the second half without testing the filter. The wait also lets the reload
        // started above run to its end.
        QTRY_VERIFY(!rig_.store()->chats.isEmpty() && rig_.store()->forwardable().isEmpty());
        openKhata();
        QTRY_VERIFY(row(customer(0)));
        const int before = s.requestCount(QStringLiteral("/api/quel/messages"));
        click(rig_.view(), shown(row(customer(0)), QStringLiteral("khataQuelmo")));
        QTRY_COMPARE(toastShown(), QStringLiteral("No Quelmo chat yet. Start a chat with the customer first."));
        QVERIFY(!item(QStringLiteral("chatSheetList")));
        QVERIFY(page());
        // The toast replaces the sheet, and nothing was sent: the count is the same as before the
        // click.
        QCOMPARE(s.requestCount(QStringLiteral("/api/quel/messages")), before);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("khata_no_chat")));
    }
};

// Supplies main, which creates the application object and runs the slots. As Q_OBJECT stands in a
// .cpp file here, the moc output has to be included below, after the class is complete.
QTEST_MAIN(TestScreenKhata)
#include "test_screen_khata.moc"
