// The site page's state against the local service over HTTPS: the first load
// and the notes new to the user, the box site's preload of four pages, paging
// by scrolling, reloads that merge in place, failures, read marks and cleared
// notifications, the return to the front, and sending to the website.
#include "core/sitesfeed_rig.h"

#include "calls/notify.h"
#include "calls/notify_support.h"
#include "service/dashboard.h"
#include "service/local_service.h"
#include "sites/site_screen.h"

#include <QGuiApplication>
#include <QQuickItem>

using namespace quel;
using namespace quel::testing;

// Each test starts from a fresh rig, seeds the service, signs in and opens a page state, then
// polls with QTRY macros because loads finish later in the event loop. A fixed qWait is used where
// the point is that nothing more happens.
class TestSitePage : public QObject {
    Q_OBJECT

    std::unique_ptr<Rig> rig;
    // Ids handed out by the service, not names or slugs; feed paths, request counts and read marks
    // are looked up by them.
    QString asha, box, shop, plain;
    // Declared after the rig, so the client would also be destroyed before the service it talks
    // to.
    std::unique_ptr<Client> client;

    // The page as it is first shown: a stand-in page item that lives as long as the test needs.
    std::unique_ptr<QQuickItem> page;
    // The store and the site id go in before begin(), which starts the first load at once. The
    // page item stays in the member, so a test can end the page with page.reset() while the state
    // lives on. A second open() destroys the item of the first.
    std::unique_ptr<SiteScreenState> open(const QString &siteId) {
        auto st = std::make_unique<SiteScreenState>();
        st->setStore(client->store.get());
        st->setSiteId(siteId);
        page = std::make_unique<QQuickItem>();
        st->begin(page.get());
        return st;
    }
    // Waits for the sites list because the page takes its unread count from it as soon as it
    // opens. Link counts set on the service after this call would not be in that list.
    void signIn() {
        client = rig->signedIn(asha);
        wait(client->store->loadSites(true));
    }
    QString feedPath(const QString &siteId) const { return QStringLiteral("/api/cv/sites/") + siteId + QStringLiteral("/feed"); }
    // Seeds oldest first and numbers from 0, so the newest of n notes has the body "Body n-1".
    void notes(const QString &siteId, int n, const QString &kind = QStringLiteral("note")) {
        for (int i = 0; i < n; ++i)
            rig->sfv().siteNote(asha, siteId, QStringLiteral("Note %1").arg(i), QStringLiteral("Body %1").arg(i), QString(), kind);
    }
    static QStringList ids(const QList<SiteItem> &items) {
        QStringList out;
        for (const SiteItem &i : items) out << i.id;
        return out;
    }

private slots:
    // Three kinds of site: box has no address and opens as boxes, shop has chat, and plain has an
    // address but neither. All three are linked to the user, as the sites list is loaded for that
    // user.
    void init() {
        rig = std::make_unique<Rig>();
        asha = rig->user(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        box = rig->sfv().addSite(QStringLiteral("brovenhal"), QStringLiteral("Brovenhal"), QString(), false);
        shop = rig->sfv().addSite(QStringLiteral("dhelan"), QStringLiteral("Dhelan Mobile"),
                                  QStringLiteral("https://dhelan.brovenhal.example"), true);
        plain = rig->sfv().addSite(QStringLiteral("clinic"), QStringLiteral("City Clinic"), QStringLiteral("https://clinic.example"), false);
        for (const QString &s : {box, shop, plain}) rig->sfv().linkSite(asha, s);
    }
    // Goes from the dependent to what it depends on: the page item, then the client, then the rig
    // that holds the service.
    void cleanup() {
        page.reset();
        client.reset();
        rig.reset();
    }

    void theLiveListsApplyTogetherAndKeepWhatFails() {
        // Added before signing in, so the first live load finds exactly one service of the user's
        // own.
        rig->service->dashboard().addService(asha, QJsonObject{{"name", "tile fitting"}, {"status", "pending"}});
        signIn();
        auto st = open(box);
        // mine() has no value until a live load has delivered it, which tells "not loaded" apart
        // from an empty list.
        QTRY_VERIFY(st->mine().has_value());
        QTRY_VERIFY(!st->liveLoading());
        QCOMPARE(st->mine()->size(), 1);
        QCOMPARE(st->liveErrorText(), QString());
        QVERIFY(!st->b2bOff());

        // Every list fails: the first one's message, and every list keeps what it held.
        const QStringList paths{"/api/jobs/received", "/api/jobs/placed", "/api/web-services/mine", "/api/web-services/dashboard"};
        // Each path gets its own message, so the text shown proves which failure was picked: the
        // one for received, first in order, whichever answer comes in first.
        for (const QString &p : paths)
            rig->service->failWith(p, 503, QStringLiteral(R"({"error":"%1 is resting."})").arg(p).toUtf8());
        // A failed answer here must not be read as "off"; b2bOff() keeps its earlier value, as the
        // lists do.
        rig->service->failWith(QStringLiteral("/api/b2b"), 500, "{}");
        wait(st->loadLive());
        QCOMPARE(st->liveErrorText(), QStringLiteral("/api/jobs/received is resting."));
        QCOMPARE(st->mine()->size(), 1);
        QVERIFY(!st->b2bOff());

        // The services answer with a record, not a list: the general text.
        rig->service->failWith(QStringLiteral("/api/web-services/mine"), 200, R"({"services": []})");
        // One answer is malformed while this one is good, so b2bOff() turning true below shows
        // that a bad list does not hold back the others. The failures set earlier were used up by
        // the previous load.
        rig->service->dashboard().setB2b(asha, false);
        wait(st->loadLive());
        QCOMPARE(st->liveErrorText(), QString::fromUtf8(kLiveFailed));
        QCOMPARE(st->mine()->size(), 1);
        QVERIFY(st->b2bOff());
        QCOMPARE(st->side(), QStringLiteral("placed"));

        // A call while a load runs does nothing.
        rig->service->delayHead(QStringLiteral("/api/b2b"), 500);
        // Not awaited: the delayed answer keeps this load running so that the next call overlaps
        // it. The loading flag is already set when the call returns.
        st->loadLive();
        QVERIFY(st->liveLoading());
        wait(st->loadLive());
        QTRY_VERIFY(!st->liveLoading());
        // One request from opening the page, one from the failed load, one from the load with the
        // malformed list and one from the delayed load make 4. The overlapping call would have
        // made it 5.
        QCOMPARE(rig->service->requestCount(QStringLiteral("/api/b2b")), 4);
    }

    // Calls loadLive() by hand as well, so the check covers the method itself and not just the
    // opening of the page. mine() stays without a value rather than becoming an empty list.
    void aSiteWithChatLoadsNoLiveLists() {
        signIn();
        auto st = open(shop);
        QTRY_VERIFY(!st->loading());
        wait(st->loadLive());
        QCOMPARE(rig->service->requestCount(QStringLiteral("/api/jobs/received")), 0);
        QVERIFY(!st->mine());
    }

    void theNewestUnreadNotesAreNew() {
        // 5 notes and 2 messages, 3 unread when the page opens.
        const QStringList kinds{"note", "in", "note", "note", "out", "note", "note"};
        QStringList made;
        for (const QString &k : kinds) made << rig->sfv().siteNote(asha, shop, QStringLiteral("T"), QStringLiteral("B"), QString(), k);
        // Sets the unread count after the notes are stored and before signing in, so the sites
        // list carries exactly 3.
        rig->sfv().setSiteLink(asha, shop, false, 3);
        signIn();
        auto st = open(shop);
        // Checked without waiting: the count is taken on opening, before the page marks the site
        // as read and the store's number drops to 0.
        QCOMPARE(st->unreadAtOpen(), qint64(3));
        QVERIFY(st->loading());
        QTRY_VERIFY(!st->loading());
        QCOMPARE(ids(st->items()), made);
        // Counting 3 back from the newest, messages are passed over: made[6] and made[5] are
        // notes, made[4] is the user's own message, made[3] is the third note.
        QCOMPARE(st->newIds(), (QSet<QString>{made[3], made[5], made[6]}));
        QVERIFY(!st->more());
        // Read: at once here, and on the service.
        for (const Site &s : client->store->sites)
            if (s.id == shop) QCOMPARE(s.unread, qint64(0));
        // The service learns of it through a separate request, so this is polled, while the
        // store's own count is checked directly.
        QTRY_COMPARE(rig->sfv().siteUnread(asha, shop), qint64(0));
        QCOMPARE(st->errorText(), QString());
    }

    // A page of the feed holds 40 items, so four loads give 160 of the 300 notes, bodies 140 to
    // 299. The wait after that gives an unwanted fifth load time to show itself.
    void aBoxSiteLoadsFourPagesWithoutScrolling() {
        notes(box, 300);
        signIn();
        auto st = open(box);
        QVERIFY(st->boxes());
        QTRY_COMPARE(int(st->items().size()), 160);
        QTest::qWait(200);
        QCOMPARE(int(st->items().size()), 160);
        QCOMPARE(rig->service->requestCount(feedPath(box)), 4);
        QVERIFY(st->more());
        // Oldest first, one after another with nothing twice.
        const QList<SiteItem> &items = st->items();
        // The notes were stored in one run, so their ids are consecutive; a step other than 1
        // would mean a gap, a repeat or pages joined in the wrong order.
        for (qsizetype i = 1; i < items.size(); ++i) QCOMPARE(itemNumber(items[i].id), itemNumber(items[i - 1].id) + 1);
        QCOMPARE(items.last().body, QStringLiteral("Body 299"));
    }

    // The 100 messages come as pages of 40, 40 and 20. The first argument of scrolled() grows
    // towards the oldest end and the second is its limit: 100 of 2000 leaves 1900, while 1750 of
    // 2000 leaves 250 and loads.
    void aChatSiteLoadsMoreOnlyNearItsOldest() {
        notes(shop, 100, QStringLiteral("in"));
        signIn();
        auto st = open(shop);
        QVERIFY(!st->boxes());
        QTRY_VERIFY(!st->loading());
        QTest::qWait(200);
        QCOMPARE(int(st->items().size()), 40);
        QVERIFY(st->more());
        // Far from the oldest end: nothing.
        st->scrolled(100, 2000);
        QTest::qWait(200);
        QCOMPARE(int(st->items().size()), 40);
        // Within 300 pixels of it: the page before.
        st->scrolled(1750, 2000);
        QTRY_COMPARE(int(st->items().size()), 80);
        st->scrolled(3750, 4000);
        QTRY_COMPARE(int(st->items().size()), 100);
        QVERIFY(!st->more());
        // Right at the oldest end, but more() is false by now, so the request count stays at 3.
        st->scrolled(4000, 4000);
        QTest::qWait(200);
        QCOMPARE(rig->service->requestCount(feedPath(shop)), 3);
    }

    void aReloadAddsExactlyTheNewItem() {
        notes(shop, 60);
        rig->sfv().setSiteLink(asha, shop, false, 0); // all read before
        signIn();
        auto st = open(shop);
        QTRY_VERIFY(!st->loading());
        st->scrolled(1900, 2000);
        // The second page is the remaining 20 notes. It has to be in before the reload, otherwise
        // the test could not show that a reload keeps older pages.
        QTRY_COMPARE(int(st->items().size()), 60);
        QVERIFY(st->newIds().isEmpty());
        const QString fresh = rig->sfv().siteNote(asha, shop, QStringLiteral("Order ready"), QStringLiteral("Pick it up"));
        st->refresh();
        QVERIFY(st->refreshing());
        QTRY_VERIFY(!st->refreshing());
        QCOMPARE(int(st->items().size()), 61); // the older page stays
        QCOMPARE(st->items().last().id, fresh);
        // The unread count at opening was 0, so the mark comes from the item not having been held
        // before the reload.
        QCOMPARE(st->newIds(), QSet<QString>{fresh});
    }

    void aFailedFirstLoadEndsTheSpinnerWithItsText() {
        notes(plain, 3);
        signIn();
        rig->service->failWith(feedPath(plain), 500, R"({"error":"Down for a moment."})");
        auto st = open(plain);
        QTRY_VERIFY(!st->loading());
        // The page shows its own fixed text, not the "Down for a moment." sent by the service; the
        // live lists, in contrast, pass the service's message on.
        QCOMPARE(st->errorText(), QStringLiteral("These could not be loaded. Pull down to try again."));
        QCOMPARE(st->emptyText(), QStringLiteral("These could not be loaded. Pull down to try again."));
        QVERIFY(st->items().isEmpty());
        // Pulled down: it loads, and the text goes.
        st->refresh();
        QTRY_COMPARE(int(st->items().size()), 3);
        QCOMPARE(st->errorText(), QString());
        QCOMPARE(st->emptyText(), QStringLiteral("No notifications yet."));
        // A later failure changes nothing that is shown.
        rig->service->failWith(feedPath(plain), 500, R"({"error":"Down."})");
        // With items on the page a failed reload stays silent: the error text is for a page that
        // has nothing to show.
        st->refresh();
        QTRY_VERIFY(!st->refreshing());
        QCOMPARE(int(st->items().size()), 3);
        QCOMPARE(st->errorText(), QString());
    }

    void aFailedOlderPageIsTriedAgain() {
        notes(shop, 50);
        signIn();
        auto st = open(shop);
        QTRY_VERIFY(!st->loading());
        rig->service->failWith(feedPath(shop), 500, R"({"error":"Down."})");
        st->scrolled(1900, 2000);
        // Waiting for the second request first makes sure the older load has really been made
        // before loadingOlder() is taken as finished.
        QTRY_COMPARE(rig->service->requestCount(feedPath(shop)), 2);
        QTRY_VERIFY(!st->loadingOlder());
        QCOMPARE(int(st->items().size()), 40);
        QVERIFY(st->more());
        // The failure left more() true and the held items untouched, so the next scroll near the
        // oldest end asks again and brings the last 10.
        st->scrolled(1950, 2000);
        QTRY_COMPARE(int(st->items().size()), 50);
    }

    void emptyChatSiteSaysHello() {
        signIn();
        auto st = open(shop);
        QTRY_VERIFY(!st->loading());
        QCOMPARE(st->emptyText(), QStringLiteral("No messages yet. Say hello!"));
        QVERIFY(st->chat());
        QCOMPARE(st->hostLine(), QStringLiteral("dhelan.brovenhal.example"));
        // This replaces the page item of the first state, which is not used again. The box site
        // has no address, so the line falls back to a plain word instead of a host.
        auto st2 = open(box);
        QCOMPARE(st2->hostLine(), QStringLiteral("Website"));
    }

    void eachLoadClearsTheSitesNotifications() {
        MemorySecureStore secure;
        test::RecordingNotifications desk;
        // The notifier is not handed to the page; creating and initialising it is enough for the
        // page's loads to reach it. The store and the recorder are declared before it and so
        // outlive it.
        Notifier notifier(nullptr, nullptr, &desk, &secure);
        QCoro::waitFor(notifier.init());
        // Notification ids remembered for a site are kept as a JSON array under "sn:" and the site
        // id. A load cancels them and removes the entry.
        secure.values.insert(QStringLiteral("sn:") + shop, QStringLiteral("[41, 42]"));
        notes(shop, 2);
        signIn();
        auto st = open(shop);
        QTRY_VERIFY(!st->loading());
        QTRY_VERIFY(desk.cancelled.contains(42));
        QVERIFY(desk.cancelled.contains(Notifier::idOf(QStringLiteral("site:") + shop)));
        // Notifications can be keyed by the site's id or by its slug, so both derived ids have to
        // be cancelled.
        QVERIFY(desk.cancelled.contains(Notifier::idOf(QStringLiteral("site:dhelan"))));
        QVERIFY(!secure.values.contains(QStringLiteral("sn:") + shop));
        // A reload clears again.
        desk.cancelled.clear();
        // The remembered ids are gone by now, yet the id derived from the site is cancelled on the
        // reload too.
        st->refresh();
        QTRY_VERIFY(desk.cancelled.contains(Notifier::idOf(QStringLiteral("site:") + shop)));
    }

    void comingBackToTheFrontLoadsAgain() {
        notes(shop, 2);
        signIn();
        auto st = open(shop);
        QTRY_VERIFY(!st->loading());
        QCOMPARE(rig->service->requestCount(feedPath(shop)), 1);
        // The test emits the signal itself, so no real window has to change state. Leaving the
        // front clears resumed() and loads nothing; coming back sets it at once and makes one
        // request.
        emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        QTest::qWait(100);
        QCOMPARE(rig->service->requestCount(feedPath(shop)), 1);
        QVERIFY(!st->resumed());
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(st->resumed());
        QTRY_COMPARE(rig->service->requestCount(feedPath(shop)), 2);
        // A page no longer shown does nothing.
        page.reset();
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTest::qWait(100);
        QCOMPARE(rig->service->requestCount(feedPath(shop)), 2);
    }

    void sendingAppendsTheStoredItemAndClearsTheText() {
        signIn();
        auto st = open(shop);
        QTRY_VERIFY(!st->loading());
        const QString sendPath = QStringLiteral("/api/cv/sites/") + shop + QStringLiteral("/send");
        // Blanks only: nothing is sent.
        st->setText(QStringLiteral("  \n "));
        st->send();
        QTest::qWait(100);
        QCOMPARE(rig->service->requestCount(sendPath), 0);
        // Trimmed, sent once however often send is pressed meanwhile.
        st->setText(QStringLiteral("  Is the screen guard in stock?  "));
        st->send();
        // The flag is up as soon as send() returns, and that is what makes the second press do
        // nothing.
        QVERIFY(st->sending());
        st->send();
        QTRY_VERIFY(!st->sending());
        QCOMPARE(rig->service->requestCount(sendPath), 1);
        QCOMPARE(rig->sfv().siteMessages(asha, shop), QStringList{QStringLiteral("Is the screen guard in stock?")});
        // The site had no items, so the one item here is the one the service returned for the sent
        // message.
        QCOMPARE(int(st->items().size()), 1);
        QVERIFY(st->items().last().mine());
        QCOMPARE(st->text(), QString());
        QCOMPARE(st->model()->rows().at(0).kind, QStringLiteral("mine"));
        // The store made it the site's last item (the sites list shows it).
        for (const Site &s : client->store->sites)
            if (s.id == shop) QCOMPARE(s.last->body, QStringLiteral("Is the screen guard in stock?"));
    }

    void aFailedSendKeepsTheText() {
        signIn();
        auto st = open(shop);
        QTRY_VERIFY(!st->loading());
        const QString sendPath = QStringLiteral("/api/cv/sites/") + shop + QStringLiteral("/send");
        rig->service->failWith(sendPath, 400, R"({"error":"This message is too long."})");
        st->setText(QStringLiteral("Hello"));
        st->send();
        QTRY_VERIFY(!st->sending());
        QCOMPARE(st->text(), QStringLiteral("Hello"));
        QVERIFY(st->items().isEmpty());
        // Accepted without an item: nothing added, nothing cleared.
        rig->service->failWith(sendPath, 200, R"({"ok":true})");
        // The text is still "Hello" from the failed try, so it can be sent again without typing.
        // Success without a stored item counts as not sent: clearing the text here would lose it.
        st->send();
        QTRY_VERIFY(!st->sending());
        QCOMPARE(st->text(), QStringLiteral("Hello"));
        QVERIFY(st->items().isEmpty());
    }
};

// A GUI application is needed, since the tests emit qGuiApp's signal and create a QQuickItem.
QTEST_MAIN(TestSitePage)
#include "test_site_page.moc"
