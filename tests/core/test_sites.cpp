// The store's site operations against the local service over HTTPS: the linked
// sites with their freshness rule, a site's notes, writing to a site, read
// marks, muting, and allowing, denying and removing sites.
#include "sitesfeed_rig.h"

using namespace quel;
using namespace quel::testing;

namespace {

// Returns a pointer into the store's own list, or null when the id is not listed. The pointer is
// good only until that list changes, so the tests look the site up afresh after each step.
const Site *siteIn(const QuelStore &store, const QString &id)
{
    // The loop variable must be a reference: the address of a copy would dangle after the return.
    for (const Site &s : store.sites)
        if (s.id == id) return &s;
    return nullptr;
}

} // namespace

// Each test seeds the service through rig->sfv(), signs in one or more clients, and then compares
// the client's store with what the service holds. Faults and delays are set on rig->service for a
// single path.
class Sites : public QObject {
    Q_OBJECT

    std::unique_ptr<Rig> rig;
    // Ids handed out by the current rig; they have to be taken again whenever the rig is replaced.
    QString asha, shop, clinic;

    // Builds a service with one user and two sites that are not linked yet, so each test chooses
    // its own links. The last argument of addSite() sets whether the site takes messages: the shop
    // does, the clinic does not.
    void setUp(bool tls)
    {
        rig = std::make_unique<Rig>(tls);
        asha = rig->user(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        shop = rig->sfv().addSite(QStringLiteral("dhelan"), QStringLiteral("Dhelan Mobile"),
                                  QStringLiteral("https://dhelan.brovenhal.example"), true);
        clinic = rig->sfv().addSite(QStringLiteral("clinic"), QStringLiteral("City Clinic"),
                                    QStringLiteral("https://clinic.example"), false);
    }

private slots:
    // Qt Test calls init() before every data row and cleanup() after it, so rows share no links,
    // notes or request counts.
    void init() { setUp(true); }
    // The clients are locals of the test function and are gone by now, so the rig outlives them.
    void cleanup() { rig.reset(); }

    void linkedSitesArriveInTheServicesOrder_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("https") << true;
        QTest::newRow("http") << false;
    }
    void linkedSitesArriveInTheServicesOrder()
    {
        QFETCH(bool, tls);
        // init() has already built an HTTPS rig. It is replaced before anything is linked, because
        // links made earlier would go with the old one.
        if (!tls) setUp(false);
        rig->sfv().linkSite(asha, shop);
        // The clinic is linked in the "asked" state, while the shop's link leaves the state out;
        // the asked() checks below tell the two apart.
        rig->sfv().linkSite(asha, clinic, QStringLiteral("asked"));
        rig->sfv().siteNote(asha, shop, QStringLiteral("Order paid"), QStringLiteral("₹499 received"));
        auto c = rig->signedIn(asha);
        QVERIFY(!c->store->sitesLoaded);
        // The spy is connected before the load, so a signal sent during it is not missed.
        QSignalSpy changed(c->store.get(), &QuelStore::changed);

        wait(c->store->loadSites());
        QVERIFY(c->store->sitesLoaded);
        QCOMPARE(c->store->sites.size(), 2);
        const Site &first = c->store->sites[0];
        QCOMPARE(first.id, shop);
        QCOMPARE(first.name, QStringLiteral("Dhelan Mobile"));
        QVERIFY(first.chat);
        QVERIFY(!first.asked());
        QCOMPARE(first.unread, 1);
        QVERIFY(first.last);
        QCOMPARE(first.last->title, QStringLiteral("Order paid"));
        QCOMPARE(first.last->body, QStringLiteral("₹499 received"));
        QVERIFY(c->store->sites[1].asked());
        QVERIFY(c->store->isBrovenhal(first));
        QVERIFY(!c->store->isBrovenhal(c->store->sites[1]));
        // The stamp comes from the client's clock, which the tests set by hand, and not from the
        // time of day.
        QCOMPARE(c->store->sitesAt, c->clock.now);
        QTRY_VERIFY(changed.count() >= 1); // the live line may notify too
    }

    // The rows sit on the edge of the rule: at 14999 ms the list is still fresh and the count
    // stays at 1, at 15000 ms a second request goes out. Forcing skips the rule even when no time
    // has passed.
    void freshnessRule_data()
    {
        QTest::addColumn<qint64>("laterMs");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("requests");
        QTest::newRow("again within 15 s") << qint64(14999) << false << 1;
        QTest::newRow("again after 15 s") << qint64(15000) << false << 2;
        QTest::newRow("forced at once") << qint64(0) << true << 2;
    }
    void freshnessRule()
    {
        QFETCH(qint64, laterMs);
        QFETCH(bool, force);
        QFETCH(int, requests);
        rig->sfv().linkSite(asha, shop);
        auto c = rig->signedIn(asha);
        wait(c->store->loadSites());
        QCOMPARE(rig->service->requestCount(QStringLiteral("/api/cv/sites")), 1);
        // Moving the clock replaces real waiting, so the edge can be hit to the millisecond.
        c->clock.now += laterMs;
        wait(c->store->loadSites(force));
        QCOMPARE(rig->service->requestCount(QStringLiteral("/api/cv/sites")), requests);
    }

    void callersWhileALoadRunsShareIt()
    {
        rig->sfv().linkSite(asha, shop);
        auto c = rig->signedIn(asha);
        // The delay keeps the first load running while the second call is made; with a quick
        // answer the two might never overlap.
        rig->service->delayHead(QStringLiteral("/api/cv/sites"), 150);
        SharedTask<void> first = c->store->loadSites();
        // Even a forced call joins a load in progress, which is why the count below is 1 and not
        // 2.
        SharedTask<void> forced = c->store->loadSites(true);
        wait(forced);
        wait(first);
        QCOMPARE(rig->service->requestCount(QStringLiteral("/api/cv/sites")), 1);
        QCOMPARE(c->store->sites.size(), 1);
    }

    // A 404 is treated unlike other failures: it counts as an answer, namely that there are no
    // sites, so the list becomes loaded and empty.
    void notFoundShowsTheEmptyList()
    {
        auto c = rig->signedIn(asha);
        rig->service->failWith(QStringLiteral("/api/cv/sites"), 404, jsonText(QJsonObject{{"error", "Not found."}}));
        QSignalSpy changed(c->store.get(), &QuelStore::changed);
        wait(c->store->loadSites());
        QVERIFY(c->store->sitesLoaded);
        QVERIFY(c->store->sites.isEmpty());
        // The stamp stays at 0, so the empty list is not held back as fresh.
        QCOMPARE(c->store->sitesAt, 0);
        QTRY_VERIFY(changed.count() >= 1); // the list's own reloads may notify too
        // The failed load did not count as fresh: the next call asks again (a
        // list reload's own load may be joined first, so ask until it shows).
        rig->sfv().linkSite(asha, shop);
        wait(c->store->loadSites());
        // The comma expression loads again on every poll and then tests the size, since a single
        // forced call might join an older load that began before the site was linked.
        QTRY_VERIFY((wait(c->store->loadSites(true)), c->store->sites.size() == 1));
    }

    // Both rows begin with one good load. A 500 must leave its result in place, while a 401 ends
    // the session and takes the list with it.
    void failedLoadsKeepTheList_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("signed out") << 401 << true;
    }
    void failedLoadsKeepTheList()
    {
        QFETCH(int, status);
        QFETCH(bool, signsOut);
        rig->sfv().linkSite(asha, shop);
        auto c = rig->signedIn(asha);
        wait(c->store->loadSites());
        // Twenty seconds is past the 15 second limit; otherwise the next call would return without
        // a request and never meet the failure.
        c->clock.now += 20000;
        rig->service->failWith(QStringLiteral("/api/cv/sites"), status, jsonText(QJsonObject{{"error", "Nope."}}));
        wait(c->store->loadSites());
        QCOMPARE(c->store->phase == Phase::signedOut, signsOut);
        if (!signsOut) {
            QCOMPARE(c->store->sites.size(), 1);
            // The stamp still holds the time of the good load, so a failed load does not make the
            // old list look fresh.
            QCOMPARE(c->store->sitesAt, c->clock.now - 20000);
        } else {
            QVERIFY(c->store->sites.isEmpty());
        }
    }

    // In both rows a load is still waiting for its answer when the session it was started for is
    // replaced or ended. That answer must not reach the store.
    void aLateAnswerIsDropped_data()
    {
        QTest::addColumn<bool>("logout");
        QTest::newRow("after a sign-out") << true;
        QTest::newRow("after a new start") << false;
    }
    void aLateAnswerIsDropped()
    {
        QFETCH(bool, logout);
        rig->sfv().linkSite(asha, shop);
        auto c = rig->signedIn(asha);
        // The delay has to outlast the sign-out or new start that follows.
        rig->service->delayHead(QStringLiteral("/api/cv/sites"), 1500);
        SharedTask<void> load = c->store->loadSites();
        if (logout) wait(c->store->logout());
        else QVERIFY(c->start()); // the session stays, so the late answer carries sites
        // Proves that the load really is still in flight; if it had finished, the checks below
        // would show nothing about late answers.
        QVERIFY(!load.done());
        if (logout) {
            // The old load is allowed to finish first, and only then is the store checked for
            // signs of its result.
            wait(load);
            QCOMPARE(c->store->phase, Phase::signedOut);
            QVERIFY(c->store->sites.isEmpty());
            QVERIFY(!c->store->sitesLoaded);
            return;
        }
        // A caller after the new start does not join the old load.
        SharedTask<void> again = c->store->loadSites(true);
        // Equality tells whether two handles stand for the same running load, so this shows that a
        // new request was begun.
        QVERIFY(!(again == load));
        wait(again);
        QCOMPARE(c->store->sites.size(), 1);
        rig->sfv().linkSite(asha, clinic); // the late answer lists two sites
        wait(load);
        // Had the old answer been applied, the list would now hold two sites.
        QCOMPARE(c->store->sites.size(), 1);
    }

    // With 45 notes and pages of 40, the first page holds the newest 40, notes 6 to 45, and the
    // second the remaining 5. Within a page the oldest note comes first.
    void siteFeedPagesOldestFirst()
    {
        rig->sfv().linkSite(asha, shop);
        for (int i = 1; i <= 45; ++i)
            rig->sfv().siteNote(asha, shop, QStringLiteral("Note %1").arg(i), QString());
        auto c = rig->signedIn(asha);
        wait(c->store->loadSites());
        const auto page = wait(c->store->siteFeed(shop));
        QCOMPARE(page.items.size(), 40);
        QVERIFY(page.more);
        QCOMPARE(page.items.first().title, QStringLiteral("Note 6"));
        QCOMPARE(page.items.last().title, QStringLiteral("Note 45"));
        // The id of the oldest note at hand marks where the next page ends; that note is not sent
        // again.
        const auto older = wait(c->store->siteFeed(shop, page.items.first().id));
        QCOMPARE(older.items.size(), 5);
        QVERIFY(!older.more);
        QCOMPARE(older.items.first().title, QStringLiteral("Note 1"));
        QCOMPARE(older.items.last().title, QStringLiteral("Note 5"));
        // "more" counts only when it is the boolean true.
        rig->service->failWith(QStringLiteral("/api/cv/sites/%1/feed").arg(shop), 200,
                               R"({"items":[{"id":"x","kind":"in","body":"Hi"},"junk"],"more":"true"})");
        const auto odd = wait(c->store->siteFeed(shop));
        // The entry "junk" is not an object and is dropped, while the valid item beside it is
        // kept.
        QCOMPARE(odd.items.size(), 1);
        QCOMPARE(odd.items[0].body, QStringLiteral("Hi"));
        QVERIFY(!odd.more);
    }

    // Unlike loadSites(), which absorbs its failures, siteFeed() raises them, so the caller must
    // be ready to catch.
    void siteFeedFailuresReachTheCaller()
    {
        auto c = rig->signedIn(asha);
        // An id with a slash stays one path segment.
        QCOMPARE(raisedBy(c->store->siteFeed(QStringLiteral("../x/y"))),
                 QStringLiteral("This site is not linked to your account."));
        // Both slashes in the id are sent as %2F. Unescaped, the id would change which path is
        // asked for.
        QVERIFY(rig->service->requestPaths().contains(QStringLiteral("/api/cv/sites/..%2Fx%2Fy/feed")));
        rig->sfv().linkSite(asha, shop);
        rig->service->failWith(QStringLiteral("/api/cv/sites/%1/feed").arg(shop), 500, QByteArray());
        // The body is empty and offers no error text, so the client makes its own from the status.
        QCOMPARE(raisedBy(c->store->siteFeed(shop)), QStringLiteral("Something went wrong (500)."));
    }

    // Two clients of one account stand for two devices. The sender's list must change without a
    // reload, and the other device must find the message when it loads.
    void writingToASiteShowsOnEveryDevice()
    {
        rig->sfv().linkSite(asha, shop);
        auto phone = rig->signedIn(asha);
        auto laptop = rig->signedIn(asha);
        wait(phone->store->loadSites());
        const auto sent = wait(phone->store->siteSend(shop, QStringLiteral("Is the repair done?")));
        QVERIFY(!sent.error);
        QVERIFY(sent.item);
        QVERIFY(sent.item->mine());
        QCOMPARE(sent.item->body, QStringLiteral("Is the repair done?"));
        // No load ran after the send, so the store itself put the message in as the site's last
        // item.
        QCOMPARE(siteIn(*phone->store, shop)->last->body, QStringLiteral("Is the repair done?"));
        QCOMPARE(rig->sfv().siteMessages(asha, shop), QStringList{QStringLiteral("Is the repair done?")});

        wait(laptop->store->loadSites());
        QVERIFY(siteIn(*laptop->store, shop)->last->mine());
        const auto feed = wait(laptop->store->siteFeed(shop));
        QCOMPARE(feed.items.size(), 1);
        QCOMPARE(feed.items[0].body, QStringLiteral("Is the repair done?"));
    }

    // Each row has one thing wrong: the first sends good text to a site without chat, the second
    // sends blanks to a site that has it.
    void writingFailsWithTheServicesText_data()
    {
        QTest::addColumn<bool>("toClinic");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::newRow("site without chat") << true << "Hello" << "This site does not take messages.";
        QTest::newRow("blank text") << false << "   " << "Write a message first.";
    }
    void writingFailsWithTheServicesText()
    {
        QFETCH(bool, toClinic);
        QFETCH(QString, text);
        QFETCH(QString, error);
        rig->sfv().linkSite(asha, shop);
        rig->sfv().linkSite(asha, clinic);
        // Both sites get a note first, so that each has a last item to look at after the failed
        // send.
        rig->sfv().siteNote(asha, clinic, QStringLiteral("Reminder"), QString());
        rig->sfv().siteNote(asha, shop, QStringLiteral("Welcome"), QString());
        auto c = rig->signedIn(asha);
        wait(c->store->loadSites());
        const QString id = toClinic ? clinic : shop;
        const auto sent = wait(c->store->siteSend(id, text));
        QCOMPARE(sent.error.value_or(QString()), error);
        QVERIFY(!sent.item);
        // The last item is still the site's note, so a refused message leaves no trace in the
        // list.
        QVERIFY(!siteIn(*c->store, id)->last->mine());
    }

    void readMarksShowAtOnce_data()
    {
        QTest::addColumn<bool>("serviceFails");
        QTest::newRow("service takes it") << false;
        QTest::newRow("service unreachable") << true;
    }
    // The store clears the count before the service answers and does not put it back if the
    // request fails.
    void readMarksShowAtOnce()
    {
        QFETCH(bool, serviceFails);
        rig->sfv().linkSite(asha, shop);
        for (int i = 0; i < 3; ++i) rig->sfv().siteNote(asha, shop, QStringLiteral("n"), QString());
        auto c = rig->signedIn(asha);
        wait(c->store->loadSites());
        QCOMPARE(siteIn(*c->store, shop)->unread, 3);
        // Cutting the answer off stands for a lost connection; the service then keeps its count of
        // 3, as the last line checks.
        if (serviceFails) rig->service->dropMidBody(QStringLiteral("/api/cv/sites/%1/read").arg(shop));
        // The coroutine runs as far as its first suspension when called, so the count is already 0
        // before anything is awaited.
        QCoro::Task<void> read = c->store->siteRead(shop);
        QCOMPARE(siteIn(*c->store, shop)->unread, 0); // before any answer
        // A QCoro task can be moved but not copied, hence the std::move.
        wait(std::move(read));
        QCOMPARE(siteIn(*c->store, shop)->unread, 0);
        QCOMPARE(rig->sfv().siteUnread(asha, shop), serviceFails ? 3 : 0);
    }

    // The error column is used twice: as the text the service is made to send, and as the text the
    // caller must get. For the lost connection nothing is sent, so the client supplies that text
    // itself.
    void mutingASite_data()
    {
        QTest::addColumn<int>("failStatus"); // 0: no failure; -1: connection lost
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("muted") << 0 << "" << true << false;
        QTest::newRow("service refuses") << 409 << "Muting is off for this site." << false << false;
        QTest::newRow("connection lost") << -1 << "No connection. Please try again." << false << false;
        QTest::newRow("session ended") << 401 << "Please sign in again." << false << true;
    }
    void mutingASite()
    {
        QFETCH(int, failStatus);
        QFETCH(QString, error);
        QFETCH(bool, muted);
        QFETCH(bool, signedOut);
        rig->sfv().linkSite(asha, shop);
        auto c = rig->signedIn(asha);
        wait(c->store->loadSites());
        const QString path = QStringLiteral("/api/cv/sites/%1/mute").arg(shop);
        if (failStatus == -1) rig->service->dropMidBody(path);
        else if (failStatus) rig->service->failWith(path, failStatus, jsonText(QJsonObject{{"error", error}}));
        const auto said = wait(c->store->siteMute(shop, true));
        QCOMPARE(said.value_or(QString()), error);
        QCOMPARE(c->store->phase == Phase::signedOut, signedOut);
        // Skipped after a sign-out, because the list is then empty and siteIn() would return null.
        if (!signedOut) QCOMPARE(siteIn(*c->store, shop)->muted, muted);
        // The service must agree with the client: after a failure neither side may hold the site
        // as muted.
        QCOMPARE(rig->sfv().siteMuted(asha, shop), muted);
        if (muted) {
            // Only the successful row goes on to unmute, which shows that the switch works in both
            // directions.
            wait(c->store->siteMute(shop, false));
            QVERIFY(!siteIn(*c->store, shop)->muted);
            QVERIFY(!rig->sfv().siteMuted(asha, shop));
        }
    }

    // Allowing keeps the site in the list and turns "asked" into "on"; denying and removing both
    // take it out, but the service records them differently.
    void answeringASite_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("serviceState");
        QTest::newRow("allow") << "allow" << true << "on";
        QTest::newRow("deny") << "deny" << false << "denied";
        QTest::newRow("remove") << "remove" << false << "";
    }
    void answeringASite()
    {
        QFETCH(QString, action);
        QFETCH(bool, listed);
        QFETCH(QString, serviceState);
        rig->sfv().linkSite(asha, shop, QStringLiteral("asked"));
        // The second site is a control: answering one must leave the other in the list.
        rig->sfv().linkSite(asha, clinic);
        auto c = rig->signedIn(asha);
        wait(c->store->loadSites());
        QVERIFY(siteIn(*c->store, shop)->asked());
        // The forced reload is slow: the change must show before it answers.
        rig->service->delayHead(QStringLiteral("/api/cv/sites"), 300);
        const auto said = wait(c->store->siteSet(shop, action));
        QVERIFY(!said);
        // This is checked while the slowed reload is still running, so the change seen here was
        // made by siteSet() itself.
        QCOMPARE(siteIn(*c->store, shop) != nullptr, listed);
        if (listed) QCOMPARE(siteIn(*c->store, shop)->state, QStringLiteral("on"));
        QCOMPARE(rig->sfv().siteState(asha, shop), serviceState);
        // A forced reload runs; it agrees, and another device sees the same.
        QVERIFY(c->store->sitesLoad && !c->store->sitesLoad->done());
        wait(*c->store->sitesLoad);
        // The two requests are the first load and the forced reload. The count is taken before the
        // other device signs in, as its load would add to it.
        QCOMPARE(rig->service->requestCount(QStringLiteral("/api/cv/sites")), 2);
        QCOMPARE(siteIn(*c->store, shop) != nullptr, listed);
        QVERIFY(siteIn(*c->store, clinic));
        auto other = rig->signedIn(asha);
        wait(other->store->loadSites());
        QCOMPARE(siteIn(*other->store, shop) != nullptr, listed);
    }

    // An answer to a site is not shown ahead of the service, unlike a read mark: whether the
    // service refuses or the connection drops, the site stays listed and asked.
    void aRefusedAnswerChangesNothing()
    {
        rig->sfv().linkSite(asha, shop, QStringLiteral("asked"));
        auto c = rig->signedIn(asha);
        wait(c->store->loadSites());
        // The action is passed on unchecked by the client, and the text that comes back is handed
        // to the caller.
        const auto said = wait(c->store->siteSet(shop, QStringLiteral("maybe")));
        QCOMPARE(said.value_or(QString()), QStringLiteral("Unknown action."));
        QVERIFY(siteIn(*c->store, shop)->asked());
        rig->service->dropMidBody(QStringLiteral("/api/cv/sites/%1/deny").arg(shop));
        const auto lost = wait(c->store->siteSet(shop, QStringLiteral("deny")));
        QCOMPARE(lost.value_or(QString()), QStringLiteral("No connection. Please try again."));
        QVERIFY(siteIn(*c->store, shop));
        QCOMPARE(rig->sfv().siteState(asha, shop), QStringLiteral("asked"));
    }

    // Other tests seed the service by direct calls; this one does it by requests under /_test/, so
    // a program that can only reach the service over HTTP can seed it too.
    void theControlPathsSeedOverHttp()
    {
        auto c = rig->signedIn(asha);
        const QJsonValue made = wait(c->api->req(QStringLiteral("POST"), QStringLiteral("/_test/sites"),
                                                 QJsonObject{{"slug", "bakery"}, {"name", "Bakery"}, {"chat", true}}));
        const QString bakery = made.toObject().value(QLatin1String("id")).toString();
        // The id is needed by both requests below, so the test stops here if none came back.
        QVERIFY(!bakery.isEmpty());
        wait(c->api->req(QStringLiteral("POST"), QStringLiteral("/_test/sites/link"),
                         QJsonObject{{"userId", asha}, {"siteId", bakery}, {"state", "asked"}}));
        wait(c->api->req(QStringLiteral("POST"), QStringLiteral("/_test/sites/note"),
                         QJsonObject{{"userId", asha}, {"siteId", bakery}, {"title", "Fresh bread"}}));
        wait(c->store->loadSites(true)); // the sign-in's own load is still fresh
        // The two sites from setUp() are not linked to this user, so only the bakery may appear.
        QCOMPARE(c->store->sites.size(), 1);
        QVERIFY(c->store->sites[0].asked());
        QCOMPARE(c->store->sites[0].last->title, QStringLiteral("Fresh bread"));
        QCOMPARE(c->store->sites[0].unread, 1);
    }

    // Each user has one site that the other lacks, so a list that ignored the user would show two
    // sites or the wrong one.
    void oneAccountsSitesAreNotAnothers()
    {
        const QString ravi = rig->user(QStringLiteral("ravi@example.com"), QStringLiteral("Ravi"));
        rig->sfv().linkSite(asha, shop);
        rig->sfv().linkSite(ravi, clinic);
        rig->sfv().siteNote(ravi, clinic, QStringLiteral("Ravi's report"), QString());
        auto a = rig->signedIn(asha);
        auto r = rig->signedIn(ravi);
        wait(a->store->loadSites());
        wait(r->store->loadSites());
        QCOMPARE(a->store->sites.size(), 1);
        QCOMPARE(a->store->sites[0].id, shop);
        QCOMPARE(r->store->sites.size(), 1);
        QCOMPARE(r->store->sites[0].id, clinic);
        // Asha cannot read or mute a site linked only to Ravi.
        QCOMPARE(raisedBy(a->store->siteFeed(clinic)), QStringLiteral("This site is not linked to your account."));
        QCOMPARE(wait(a->store->siteMute(clinic, true)).value_or(QString()),
                 QStringLiteral("This site is not linked to your account."));
        // The refusal must come before any change: Ravi's own setting for the clinic is as it was.
        QVERIFY(!rig->sfv().siteMuted(ravi, clinic));
    }
};

QTEST_GUILESS_MAIN(Sites)
#include "test_sites.moc"
