// The store's feed operations against the local service over HTTPS: paging,
// likes with their undo, shares, reports, deleting, comments, uploads and new
// posts, as the author and as another user see them.
#include "sitesfeed_rig.h"

#include <QJsonArray>

using namespace quel;
using namespace quel::testing;

namespace {

// Builds two length-prefixed boxes: "ftyp" of 0x14 = 20 bytes and "mdat" of 0x10 = 16, so 36 bytes
// in all. The lengths inside the boxes must match the bytes that follow them.
QByteArray fakeMp4()
{
    // The explicit 20 is needed because the data holds zero bytes, at which a plain C string would
    // end. The literal is split after \x14 because the "f" of "ftyp" is a hex digit and would be
    // read into the escape.
    QByteArray b("\0\0\0\x14" "ftypisom\0\0\x02\0" "isom", 20);
    return b + QByteArray("\0\0\0\x10" "mdat" "frames!!", 16);
}

// Returns a pointer into the caller's list, good only until that list changes, so the tests look
// the post up again after each store call. Null means the post is not listed; where a test
// dereferences the result at once, it has just loaded a list that holds the post.
const FeedPost *postIn(const QList<FeedPost> &list, const QString &id)
{
    for (const FeedPost &p : list)
        if (p.id == id) return &p;
    return nullptr;
}

// Keeps the list's order, so comparing the result checks order, duplicates and membership in one
// step.
QStringList idsOf(const QList<FeedPost> &list)
{
    QStringList out;
    for (const FeedPost &p : list) out.append(p.id);
    return out;
}

} // namespace

// Each test gets a fresh service with two users, and normally seeds it directly through
// rig->sfv(). It then signs in one or both users as separate clients, drives a client's store and
// compares the store's lists with the service's own records. Answers set by path with failWith
// stand in for the service's own, also with status 200 when a test needs a page of its own making.
// Store calls are asynchronous; wait() runs one to its end.
class Feed : public QObject {
    Q_OBJECT

    std::unique_ptr<Rig> rig;
    // The user ids given out by the rig in init(). They serve both as expected author ids and as
    // the acting user when a test calls the service directly.
    QString asha, ravi;
    // The service's clock in milliseconds, read only where a test installs it as sfv().now. One
    // Feed object serves all tests and init() does not set this back, so tests should reckon from
    // its current value, not from the number here.
    qint64 serviceNow = 1800000000000;

    // Another user acts on the service directly.
    void as(const QString &userId, const char *method, const QString &path, const QJsonObject &body = {})
    {
        // Calls the service object itself, with the user id given outright, so no client or
        // sign-in is needed for that user. A failed QCOMPARE returns from this helper only; the
        // calling test runs on, though it is marked as failed.
        service::ExtraCall call{QByteArray(method), path, {}, "application/json", jsonText(body), userId};
        QCOMPARE(rig->sfv().answer(call).status, 200);
    }

private slots:
    // Qt Test runs this before every test function and again for every data row, so no row sees
    // posts, likes or set answers left by another.
    void init()
    {
        rig = std::make_unique<Rig>();
        asha = rig->user(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        ravi = rig->user(QStringLiteral("ravi@example.com"), QStringLiteral("Ravi"));
        // The paging test counts on this size: with 25 posts the first page holds 20 and the
        // second 5.
        rig->sfv().setFeedPage(20);
    }
    // Runs after the test function has returned, so the clients, which are locals there, are gone
    // before the service they talk to.
    void cleanup() { rig.reset(); }

    void feedsPageNewestFirst()
    {
        QStringList made;
        // Prepending makes the expected ids newest first, the order the feed should have: "Post
        // 25" down to "Post 1".
        for (int i = 1; i <= 25; ++i) made.prepend(rig->sfv().addPost(ravi, QStringLiteral("Post %1").arg(i)));
        // The clip is the newest post of all, so it would head the photo list if the two kinds
        // were mixed.
        const QString video = rig->sfv().addPost(ravi, QStringLiteral("Clip"), QStringLiteral("video"));
        auto c = rig->signedIn(asha);
        QVERIFY(!c->store->photoPostsLoaded);

        wait(c->store->loadFeed());
        QVERIFY(c->store->photoPostsLoaded);
        QVERIFY(c->store->photoPostsMore);
        QCOMPARE(idsOf(c->store->photoPosts), made.mid(0, 20));
        // This reference points into the store's list, so it is used only before the next load
        // changes that list.
        const FeedPost &top = c->store->photoPosts[0];
        QCOMPARE(top.text, QStringLiteral("Post 25"));
        QCOMPARE(top.authorName, QStringLiteral("Ravi"));
        QCOMPARE(top.authorId, ravi);
        QVERIFY(!top.mine);
        QVERIFY(!c->store->videoPostsLoaded);

        // The first argument asks for older posts. The remaining 5 join the 20 already held, and
        // with nothing left the "more" flag drops.
        wait(c->store->loadFeed(true));
        QCOMPARE(idsOf(c->store->photoPosts), made);
        QVERIFY(!c->store->photoPostsMore);

        // The second argument picks the video list, which has its own posts and its own loaded and
        // "more" flags.
        wait(c->store->loadFeed(false, true));
        QVERIFY(c->store->videoPostsLoaded);
        QCOMPARE(idsOf(c->store->videoPosts), QStringList{video});
        QVERIFY(c->store->videoPosts[0].video());
        QCOMPARE(c->store->videoPosts[0].expires, c->store->videoPosts[0].at + 24LL * 3600 * 1000);
    }

    void videoPostsLeaveAfterADay()
    {
        const qint64 day = 24LL * 3600 * 1000;
        // The clock must be in place before the post is made, since the post's time is taken from
        // it.
        rig->sfv().now = [this] { return serviceNow; };
        const QString clip = rig->sfv().addPost(ravi, QStringLiteral("Clip"), QStringLiteral("video"));
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed(false, true));
        QCOMPARE(idsOf(c->store->videoPosts), QStringList{clip});
        QCOMPARE(c->store->videoPosts[0].at, serviceNow);
        QCOMPARE(c->store->videoPosts[0].expires, serviceNow + day);
        // The clip is now one millisecond short of a day old and must still be listed. The next
        // step of 1 makes it exactly a day old, and that is when it leaves.
        serviceNow += day - 1;
        wait(c->store->loadFeed(false, true));
        QCOMPARE(c->store->videoPosts.size(), 1);
        serviceNow += 1;
        // Liking a post that has just left is taken back.
        wait(c->store->likePost(clip));
        // The clip is still in the client's list, as nothing has been loaded since it expired. The
        // like was refused by the service, so the count is back at 0.
        QCOMPARE(c->store->videoPosts[0].likes, 0);
        QVERIFY(!c->store->videoPosts[0].liked);
        // Only this load takes the expired clip out of the client's list.
        wait(c->store->loadFeed(false, true));
        QVERIFY(c->store->videoPosts.isEmpty());
        QVERIFY(!c->store->videoPostsMore);
    }

    void olderOnAnEmptyListAsksForTheNewest()
    {
        for (int i = 1; i <= 3; ++i) rig->sfv().addPost(ravi, QStringLiteral("Post %1").arg(i));
        auto c = rig->signedIn(asha);
        // With no post to page back from, a request for older posts has to act as a first load and
        // bring all three.
        wait(c->store->loadFeed(true));
        QCOMPARE(c->store->photoPosts.size(), 3);
        QCOMPARE(c->store->photoPosts[0].text, QStringLiteral("Post 3"));
    }

    void anOlderPageAddsOnlyNewIds()
    {
        for (int i = 1; i <= 3; ++i) rig->sfv().addPost(ravi, QStringLiteral("Post %1").arg(i));
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        // A fresh service numbers its posts p1, p2, p3 in the order they are made, so the newest
        // has the highest number.
        QCOMPARE(idsOf(c->store->photoPosts), (QStringList{"p3", "p2", "p1"}));
        // A page that overlaps the list (posts moved while paging).
        const QJsonObject page{{"posts", QJsonArray{QJsonObject{{"id", "p1"}, {"text", "again"}},
                                                    QJsonObject{{"id", "p0"}, {"text", "older"}}, QStringLiteral("junk")}},
                               {"more", true}};
        // Status 200 makes this a normal answer with contents chosen by the test, not a failure.
        rig->service->failWith(QStringLiteral("/api/cv/feed"), 200, jsonText(page));
        wait(c->store->loadFeed(true));
        // Of the three entries, p1 is already held, p0 is new and goes to the end, and the bare
        // string is passed over.
        QCOMPARE(idsOf(c->store->photoPosts), (QStringList{"p3", "p2", "p1", "p0"}));
        // The copy already held wins: p1 keeps "Post 1" and does not take the text "again" from
        // the overlapping page.
        QCOMPARE(c->store->photoPosts[2].text, QStringLiteral("Post 1"));
        QVERIFY(c->store->photoPostsMore);
    }

    void twoLoadsAtOnceMakeOneRequest()
    {
        rig->sfv().addPost(ravi, QStringLiteral("Hello"));
        auto c = rig->signedIn(asha);
        // The delay keeps the first request open while the other two calls are made; without it
        // the first could finish too early to be joined.
        rig->service->delayHead(QStringLiteral("/api/cv/feed"), 150);
        QSignalSpy changed(c->store.get(), &QuelStore::changed);
        SharedTask<void> first = c->store->loadFeed();
        SharedTask<void> second = c->store->loadFeed(true); // joins, whatever it asks
        // Equal handles mean both callers wait on the same running load. The second call's wish
        // for older posts is not carried out separately.
        QVERIFY(first == second);
        SharedTask<void> videos = c->store->loadFeed(false, true); // another kind runs on its own
        QVERIFY(!(videos == first));
        wait(second);
        wait(videos);
        // Three calls made two requests: one shared by the photo loads and one for the videos.
        QCOMPARE(rig->service->requestCount(QStringLiteral("/api/cv/feed")), 2);
        QCOMPARE(c->store->photoPosts.size(), 1);
        QVERIFY(c->store->videoPostsLoaded);
    }

    void aFailedFirstLoadStillEndsTheSpinner_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("server error") << 500 << false;
        QTest::newRow("session ended") << 401 << true;
    }
    // The loaded flag has to be set even when the first load fails, or a screen waiting on it
    // would wait for ever. A 500 leaves the user signed in, while a 401 also signs them out.
    void aFailedFirstLoadStillEndsTheSpinner()
    {
        QFETCH(int, status);
        QFETCH(bool, signsOut);
        auto c = rig->signedIn(asha);
        rig->service->failWith(QStringLiteral("/api/cv/feed"), status, jsonText(QJsonObject{{"error", "No feed."}}));
        wait(c->store->loadFeed());
        QVERIFY(c->store->photoPostsLoaded);
        QVERIFY(c->store->photoPosts.isEmpty());
        QCOMPARE(c->store->phase == Phase::signedOut, signsOut);
    }

    void aMalformedPostIsLeftOut_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("more");
        // The good entries a and c stand on either side of the bad one in the rows below, so a
        // reader that stopped at the first bad entry would lose c and fail.
        const QByteArray a = R"({"id":"a","kind":"text","text":"First","at":1000})";
        const QByteArray c = R"({"id":"c","kind":"text","text":"Third","at":900})";
        QTest::newRow("a count that is not a number")
            << QByteArray(R"({"more":true,"posts":[)" + a + R"(,{"id":"b","kind":"text","likes":"many"},)" + c + "]}")
            << QStringList{"a", "c"} << true;
        // This page has no "more" field, which counts as false. One bad media entry costs the
        // whole post, not just that entry.
        QTest::newRow("a photo whose size is not a number")
            << QByteArray(R"({"posts":[)" + a + R"(,{"id":"b","kind":"photo","media":[{"type":"photo","w":"wide"}]},)" + c + "]}")
            << QStringList{"a", "c"} << false;
        QTest::newRow("an entry that is not a post")
            << QByteArray(R"({"posts":[)" + a + R"(,"b",7,null,)" + c + "]}") << QStringList{"a", "c"} << false;
        // A page whose posts are all dropped is still a page that was read: the list is empty and
        // the load counts as done.
        QTest::newRow("every post unreadable") << QByteArray(R"({"posts":[{"id":"b","likes":"many"},{"id":"d","at":"noon"}]})") << QStringList{} << false;
        // No list at all: the page as a whole cannot be read; the first load still ends.
        QTest::newRow("no list of posts") << QByteArray(R"({"posts":"none"})") << QStringList{} << false;
    }
    void aMalformedPostIsLeftOut()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, ids);
        QFETCH(bool, more);
        auto c = rig->signedIn(asha);
        rig->service->failWith(QStringLiteral("/api/cv/feed"), 200, page);
        wait(c->store->loadFeed());
        // Holds for every row, even the one where "posts" is not a list.
        QVERIFY(c->store->photoPostsLoaded);
        QCOMPARE(idsOf(c->store->photoPosts), ids);
        QCOMPARE(c->store->photoPostsMore, more);
    }

    void aLateFeedIsDroppedAfterSignOut()
    {
        rig->sfv().addPost(ravi, QStringLiteral("Hello"));
        // The order below matters: the feed request is opened first, another call then ends the
        // session, and only after that does the feed answer come in.
        auto c = rig->signedIn(asha);
        // Forced sign-out keeps the session, so the late answer carries the post.
        rig->service->delayHead(QStringLiteral("/api/cv/feed"), 1500);
        SharedTask<void> load = c->store->loadFeed();
        // The 401 is set on a different path, so the sign-out comes from the sites call while the
        // feed load is still on its way.
        rig->service->failWith(QStringLiteral("/api/cv/sites"), 401, jsonText(QJsonObject{{"error", "Please sign in again."}}));
        wait(c->store->loadSites(true));
        QCOMPARE(c->store->phase, Phase::signedOut);
        // Waits for the delayed answer to arrive. Checking the list any sooner would pass without
        // testing that the late posts are thrown away.
        wait(load);
        QVERIFY(c->store->photoPosts.isEmpty());
    }

    void likesShowAtOnceAndFollowTheService()
    {
        const QString post = rig->sfv().addPost(ravi, QStringLiteral("Like me"));
        // Five likes from other users give a starting count above zero, so 5, 6 and 5 again can be
        // told apart from a count that was merely reset.
        for (int i = 0; i < 5; ++i) {
            // Each fan needs an address of their own, fan0 to fan4, to be a separate user whose
            // like counts once.
            const QString fan = rig->user(QStringLiteral("fan%1@example.com").arg(i), QStringLiteral("Fan"));
            as(fan, "POST", QStringLiteral("/api/cv/feed/%1/like").arg(post));
        }
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        QCOMPARE(postIn(c->store->photoPosts, post)->likes, 5);

        // The task starts running at the call and gives control back at its first real wait, so
        // the changed count can be checked before wait() lets any answer in.
        QCoro::Task<void> like = c->store->likePost(post);
        QCOMPARE(postIn(c->store->photoPosts, post)->likes, 6); // before any answer
        QVERIFY(postIn(c->store->photoPosts, post)->liked);
        // The task can be moved but not copied, hence std::move.
        wait(std::move(like));
        QCOMPARE(postIn(c->store->photoPosts, post)->likes, 6);

        // Ravi sees Asha's like.
        auto r = rig->signedIn(ravi);
        wait(r->store->loadFeed());
        QCOMPARE(postIn(r->store->photoPosts, post)->likes, 6);
        // The count is shared by everyone, but "liked" belongs to the viewer, so Ravi sees 6 likes
        // and no like of his own.
        QVERIFY(!postIn(r->store->photoPosts, post)->liked);

        // The same call takes a like away when the post is already liked, bringing 6 back to 5.
        wait(c->store->likePost(post));
        QCOMPARE(postIn(c->store->photoPosts, post)->likes, 5);
        QVERIFY(!postIn(c->store->photoPosts, post)->liked);
    }

    void aRefusedLikeIsUndone_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("service error") << false;
        QTest::newRow("connection lost") << true;
    }
    // The like shows at once as 6 and must fall back to 5 with "liked" cleared, whether the
    // service answers with an error or the connection breaks during the answer.
    void aRefusedLikeIsUndone()
    {
        QFETCH(bool, dropped);
        const QString post = rig->sfv().addPost(ravi, QStringLiteral("Like me"));
        for (int i = 0; i < 5; ++i) {
            const QString fan = rig->user(QStringLiteral("fan%1@example.com").arg(i), QStringLiteral("Fan"));
            as(fan, "POST", QStringLiteral("/api/cv/feed/%1/like").arg(post));
        }
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        const QString path = QStringLiteral("/api/cv/feed/%1/like").arg(post);
        if (dropped) rig->service->dropMidBody(path);
        else rig->service->failWith(path, 500, jsonText(QJsonObject{{"error", "Likes are off."}}));
        QCoro::Task<void> like = c->store->likePost(post);
        QCOMPARE(postIn(c->store->photoPosts, post)->likes, 6);
        QVERIFY(postIn(c->store->photoPosts, post)->liked);
        wait(std::move(like));
        QCOMPARE(postIn(c->store->photoPosts, post)->likes, 5);
        QVERIFY(!postIn(c->store->photoPosts, post)->liked);
        // Neither kind of failure may sign the user out; only the like is lost.
        QCOMPARE(c->store->phase, Phase::ready);
    }

    void sharesCountAtOnceAndStay_data()
    {
        QTest::addColumn<bool>("serviceFails");
        QTest::newRow("recorded") << false;
        QTest::newRow("service fails") << true;
    }
    // Unlike a like, a share is not taken back when the service fails to record it.
    void sharesCountAtOnceAndStay()
    {
        QFETCH(bool, serviceFails);
        const QString post = rig->sfv().addPost(ravi, QStringLiteral("Share me"));
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        if (serviceFails) rig->service->failWith(QStringLiteral("/api/cv/feed/%1/share").arg(post), 500, QByteArray());
        QCoro::Task<void> share = c->store->sharedPost(post);
        QCOMPARE(postIn(c->store->photoPosts, post)->shares, 1);
        wait(std::move(share));
        QCOMPARE(postIn(c->store->photoPosts, post)->shares, 1);
        // In the failing row the two sides differ on purpose: the client goes on showing 1 while
        // the service has recorded 0.
        QCOMPARE(rig->sfv().postShares(post), serviceFails ? 0 : 1);
    }

    void commentsAreSeenByOthers()
    {
        const QString post = rig->sfv().addPost(ravi, QStringLiteral("Say something"));
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        // The result carries either an error text or the stored comment, so both are checked
        // before the comment is used.
        const auto added = wait(c->store->addComment(post, QStringLiteral("Lovely shop!")));
        QVERIFY(!added.error);
        QVERIFY(added.comment);
        QVERIFY(added.comment->mine);
        QCOMPARE(added.comment->authorName, QStringLiteral("Asha"));
        // The count goes up in the list already held, without another feed load.
        QCOMPARE(postIn(c->store->photoPosts, post)->comments, 1);

        auto r = rig->signedIn(ravi);
        const QList<FeedComment> seen = wait(r->store->feedComments(post));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].text, QStringLiteral("Lovely shop!"));
        QCOMPARE(seen[0].authorId, asha);
        QVERIFY(!seen[0].mine);

        // deleteComment gives back an error text, so an empty result means success. The count then
        // goes from 1 back to 0.
        QVERIFY(!wait(c->store->deleteComment(post, added.comment->id)));
        QCOMPARE(postIn(c->store->photoPosts, post)->comments, 0);
        QVERIFY(wait(r->store->feedComments(post)).isEmpty());
    }

    void commentFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // Spaces alone count as blank, although the text is not empty.
        QTest::newRow("blank") << "   " << "Write a comment first.";
        QTest::newRow("too long") << QString(1001, QLatin1Char('x')) << "This comment is too long.";
    }
    // A refused comment must give the right text, hand back no comment and leave the post's count
    // at 0.
    void commentFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const QString post = rig->sfv().addPost(ravi, QStringLiteral("Say something"));
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        const auto added = wait(c->store->addComment(post, text));
        QCOMPARE(added.error.value_or(QString()), error);
        QVERIFY(!added.comment);
        QCOMPARE(postIn(c->store->photoPosts, post)->comments, 0);
    }

    void onlyTheWriterOrTheAuthorDeletesAComment()
    {
        const QString post = rig->sfv().addPost(ravi, QStringLiteral("Say something"));
        auto c = rig->signedIn(asha);
        auto r = rig->signedIn(ravi);
        // Despite its name, "mine" is Ravi's comment and "hers" below is Asha's. It is made before
        // Asha loads her feed, so her list starts with a count of 1.
        const auto mine = wait(r->store->addComment(post, QStringLiteral("First!")));
        wait(c->store->loadFeed());
        QCOMPARE(wait(c->store->deleteComment(post, mine.comment->id)).value_or(QString()),
                 QStringLiteral("Only the writer can delete this comment."));
        // The refusal must leave the count as it was, not lowered to 0.
        QCOMPARE(postIn(c->store->photoPosts, post)->comments, 1);
        const auto hers = wait(c->store->addComment(post, QStringLiteral("Nice")));
        wait(r->store->loadFeed());
        QVERIFY(!wait(r->store->deleteComment(post, hers.comment->id))); // the post's author may
        // Asha's comment is gone and Ravi's own is left.
        QCOMPARE(wait(r->store->feedComments(post)).size(), 1);
    }

    void aCountAtZeroStaysZero()
    {
        const QString post = rig->sfv().addPost(ravi, QStringLiteral("Say something"));
        auto c = rig->signedIn(asha);
        // Asha's list is not loaded yet, so there is no count to raise here. The service now holds
        // one comment, while the page set below says 0.
        const auto added = wait(c->store->addComment(post, QStringLiteral("Hi")));
        // The list shows an older count of 0.
        const QJsonObject page{{"posts", QJsonArray{QJsonObject{{"id", post}, {"comments", 0}}}}};
        rig->service->failWith(QStringLiteral("/api/cv/feed"), 200, jsonText(page));
        wait(c->store->loadFeed());
        // The delete itself succeeds, and taking 1 from the listed 0 would give -1; the count has
        // to stop at 0.
        QVERIFY(!wait(c->store->deleteComment(post, added.comment->id)));
        QCOMPARE(postIn(c->store->photoPosts, post)->comments, 0);
    }

    void reportingHidesThePost_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("error");
        QTest::newRow("spam") << "spam" << "";
        QTest::newRow("fraud") << "fraud" << "";
        QTest::newRow("unknown reason") << "boring" << "Choose a reason.";
    }
    // An accepted reason takes the post out of the reporter's list and is recorded by the service.
    // An unknown reason does neither, so the post stays and the service has no reasons for it.
    void reportingHidesThePost()
    {
        QFETCH(QString, reason);
        QFETCH(QString, error);
        const QString post = rig->sfv().addPost(ravi, QStringLiteral("Buy now!!!"));
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        const auto said = wait(c->store->reportPost(post, reason));
        QCOMPARE(said.value_or(QString()), error);
        const bool reported = error.isEmpty();
        // Checked before any reload, so the post has to leave the list as part of the report
        // itself.
        QCOMPARE(postIn(c->store->photoPosts, post) == nullptr, reported);
        QCOMPARE(rig->sfv().reportReasons(post), reported ? QStringList{reason} : QStringList());
        // A reload does not bring a reported post back; its author still sees it.
        wait(c->store->loadFeed());
        QCOMPARE(postIn(c->store->photoPosts, post) == nullptr, reported);
        auto r = rig->signedIn(ravi);
        wait(r->store->loadFeed());
        QVERIFY(postIn(r->store->photoPosts, post));
    }

    void deletingAPost()
    {
        const QString hers = rig->sfv().addPost(asha, QStringLiteral("Mine"));
        const QString his = rig->sfv().addPost(ravi, QStringLiteral("His"));
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        QVERIFY(postIn(c->store->photoPosts, hers)->mine);
        // Asha did not write this post, so the service's refusal text comes back and the post must
        // stay in her list.
        QCOMPARE(wait(c->store->deletePost(his)).value_or(QString()), QStringLiteral("Only the author can delete this post."));
        QVERIFY(postIn(c->store->photoPosts, his));
        QVERIFY(!wait(c->store->deletePost(hers)));
        QVERIFY(!postIn(c->store->photoPosts, hers));
        // Checks the service's own record too, as the list alone would only show that the client
        // had dropped the post.
        QVERIFY(rig->sfv().postGone(hers));
        auto r = rig->signedIn(ravi);
        wait(r->store->loadFeed());
        QCOMPARE(idsOf(r->store->photoPosts), QStringList{his});
        // Acting on a post that is gone tells the user so.
        QCOMPARE(wait(r->store->addComment(hers, QStringLiteral("Hi"))).error.value_or(QString()),
                 QStringLiteral("This post is not there any more."));
    }

    void newPostsGoFirstInTheirList_data()
    {
        QTest::addColumn<QString>("media"); // "", "photo" or "video"
        QTest::addColumn<bool>("inVideos");
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "" << false << "text";
        QTest::newRow("photo") << "photo" << false << "photo";
        QTest::newRow("video") << "video" << true << "video";
    }
    void newPostsGoFirstInTheirList()
    {
        QFETCH(QString, media);
        QFETCH(bool, inVideos);
        QFETCH(QString, kind);
        // One older post in each list makes the new post's place visible and shows that the other
        // list is left alone.
        rig->sfv().addPost(ravi, QStringLiteral("Older photo post"));
        rig->sfv().addPost(ravi, QStringLiteral("Older clip"), QStringLiteral("video"));
        auto c = rig->signedIn(asha);
        wait(c->store->loadFeed());
        wait(c->store->loadFeed(false, true));

        QStringList keys;
        QByteArray bytes;
        if (!media.isEmpty()) {
            const bool video = media == QLatin1String("video");
            bytes = video ? fakeMp4() : service::SitesFeedVideo::stillJpeg();
            // A file goes up first and gives a key; the post then names its files by key. For a
            // text post the key list stays empty.
            const auto up = wait(c->store->uploadFeedFile(bytes, video));
            QVERIFY2(!up.error, qPrintable(up.error.value_or(QString())));
            keys.append(*up.key);
        }
        QVERIFY(!wait(c->store->createPost(QStringLiteral("Fresh stock in!"), keys)));
        // Chooses the list the new post should join: videos have their own, while text and photo
        // posts share the other.
        const QList<FeedPost> &list = inVideos ? c->store->videoPosts : c->store->photoPosts;
        // No load has run since the post was made, so the store itself must have put it in front
        // of the older one.
        QCOMPARE(list.size(), 2);
        const FeedPost &made = list[0];
        QCOMPARE(made.text, QStringLiteral("Fresh stock in!"));
        QCOMPARE(made.kind, kind);
        QVERIFY(made.mine);
        QCOMPARE((inVideos ? c->store->photoPosts : c->store->videoPosts).size(), 1);

        // Ravi sees it, and its file is what Asha put up.
        auto r = rig->signedIn(ravi);
        wait(r->store->loadFeed(false, inVideos));
        const FeedPost *seen = postIn(inVideos ? r->store->videoPosts : r->store->photoPosts, made.id);
        QVERIFY(seen);
        QCOMPARE(seen->authorName, QStringLiteral("Asha"));
        // The text post has no media, the others exactly one.
        QCOMPARE(seen->media.size(), keys.size());
        if (!keys.isEmpty()) {
            const FeedMedia &m = seen->media[0];
            if (kind == QLatin1String("photo")) {
                // The still picture is 16 by 16. The client sent only text and a key, so the size
                // was found from the uploaded file.
                QCOMPARE(m.w, 16);
                QCOMPARE(m.h, 16);
            }
            const QString url = r->store->feedMediaUrl(m);
            QVERIFY(url.startsWith(rig->service->baseUrl().toString() + QStringLiteral("/api/cv/feed/media/")));
            // The URL is absolute but bytes() takes a path, so the base address is cut off the
            // front.
            const QString path = url.mid(rig->service->baseUrl().toString().size());
            QCOMPARE(wait(r->api->bytes(path)), bytes);
            if (m.video()) {
                const QString poster = r->store->feedMediaUrl(m, true);
                QVERIFY(poster.endsWith(QStringLiteral(".jpg")));
                const QByteArray still = wait(r->api->bytes(poster.mid(rig->service->baseUrl().toString().size())));
                // FF D8 are the two bytes every JPEG starts with, which shows that the poster is a
                // still picture and not the clip.
                QVERIFY(still.startsWith("\xFF\xD8"));
            }
        }
    }

    void aPostCannotReuseAnotherUsersUpload()
    {
        auto c = rig->signedIn(asha);
        auto r = rig->signedIn(ravi);
        const auto up = wait(r->store->uploadFeedFile(service::SitesFeedVideo::stillJpeg(), false));
        QVERIFY(up.key);
        // The key is real but belongs to Ravi's upload, so for Asha it counts as a file that was
        // never put up.
        QCOMPARE(wait(c->store->createPost(QStringLiteral("Stolen"), QStringList{*up.key})).value_or(QString()),
                 QStringLiteral("That photo or video was not put up. Please add it again."));
        QCOMPARE(wait(c->store->createPost(QStringLiteral("  "), QStringList())).value_or(QString()),
                 QStringLiteral("Write something or add a photo or video."));
        // Neither refused post may be left in the list.
        QVERIFY(c->store->photoPosts.isEmpty());
    }

    void uploadFailures_data()
    {
        QTest::addColumn<int>("status"); // 0: the service itself answers
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("signsOut");
        const QByteArray jpeg = service::SitesFeedVideo::stillJpeg();
        // When the answer carries a usable error text, the user sees that text. The rows after it
        // have none and fall back to the general message.
        QTest::newRow("413 with a text") << 413 << QByteArray(R"({"error":"This file is too big."})") << jpeg << "This file is too big." << false;
        QTest::newRow("413 without a body") << 413 << QByteArray() << jpeg << "The file could not be put up. Please try again." << false;
        QTest::newRow("error that is null") << 500 << QByteArray(R"({"error":null})") << jpeg << "The file could not be put up. Please try again." << false;
        // A 200 alone is not success: without a key there is nothing a post could name, so it is
        // reported like any failed upload.
        QTest::newRow("200 without a key") << 200 << QByteArray("{}") << jpeg << "The file could not be put up. Please try again." << false;
        QTest::newRow("200 with a null key") << 200 << QByteArray(R"({"key":null})") << jpeg << "The file could not be put up. Please try again." << false;
        QTest::newRow("200 that is not an object") << 200 << QByteArray("[]") << jpeg << "The file could not be put up. Please try again." << false;
        // On a 401 the user gets the fixed sign-in text, not the "Session over." sent by the
        // service.
        QTest::newRow("session ended") << 401 << QByteArray(R"({"error":"Session over."})") << jpeg << "Please sign in again." << true;
        // With status 0 no answer is set, so this row and the next go through the service's own
        // checks.
        QTest::newRow("not a photo") << 0 << QByteArray() << QByteArray("GIF89a....") << "This photo could not be read." << false;
        QTest::newRow("empty file") << 0 << QByteArray() << QByteArray() << "The file is empty." << false;
    }
    void uploadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QFETCH(bool, signsOut);
        auto c = rig->signedIn(asha);
        if (status) rig->service->failWith(QStringLiteral("/api/cv/feed/media"), status, body);
        const auto up = wait(c->store->uploadFeedFile(bytes, false));
        QCOMPARE(up.error.value_or(QString()), error);
        QVERIFY(!up.key);
        QCOMPARE(c->store->phase == Phase::signedOut, signsOut);
    }

    void anUploadTooBigIsRefusedByTheService()
    {
        rig->sfv().setMaxUpload(100);
        auto c = rig->signedIn(asha);
        // 36 bytes of clip and 200 of filling make 236, over the limit of 100. The filling goes at
        // the end so the file still begins as an MP4.
        const auto up = wait(c->store->uploadFeedFile(fakeMp4() + QByteArray(200, 'x'), true));
        QCOMPARE(up.error.value_or(QString()), QStringLiteral("This file is too big."));
    }

    void ilsenaMakesAPoster()
    {
        auto c = rig->signedIn(asha);
        // Style 8 is outside the six, and the check below expects 2, the remainder of 8 divided by
        // 6.
        const auto poster = wait(c->store->ilsenaPoster(QStringLiteral("Diwali sale on phones"), 8));
        QVERIFY(!poster.error);
        QVERIFY(poster.key);
        QVERIFY(poster.caption.contains(QStringLiteral("Diwali sale on phones")));
        QCOMPARE(poster.style, 2); // the service keeps to its six styles
        // A poster's key works like an upload's key, so it can go straight into a new post, which
        // then counts as a photo.
        QVERIFY(!wait(c->store->createPost(poster.caption, QStringList{*poster.key})));
        QCOMPARE(c->store->photoPosts[0].kind, QStringLiteral("photo"));

        const auto refused = wait(c->store->ilsenaPoster(QStringLiteral("  "), 3));
        QCOMPARE(refused.error.value_or(QString()), QStringLiteral("Tell Ilsena what the poster is about."));
        QVERIFY(!refused.key);
        QVERIFY(refused.caption.isEmpty());
        // A refused request hands the caller's style back unchanged, with no key and no caption.
        QCOMPARE(refused.style, 3);
    }

    void idsStayOnePathSegment()
    {
        auto c = rig->signedIn(asha);
        // Left as they are, the slashes would make this id climb to another path of the service.
        // Encoded as %2F, the whole id stays one segment and simply matches no post.
        const auto said = wait(c->store->deletePost(QStringLiteral("../../accounts/me")));
        QCOMPARE(said.value_or(QString()), QStringLiteral("This post is not there any more."));
        QVERIFY(rig->service->requestPaths().contains(QStringLiteral("/api/cv/feed/..%2F..%2Faccounts%2Fme")));
        FeedMedia m;
        m.key = QStringLiteral("a/b?c");
        // The media key is encoded in the same way; a bare "?" would end the path and start a
        // query.
        QCOMPARE(c->store->feedMediaUrl(m), rig->service->baseUrl().toString() + QStringLiteral("/api/cv/feed/media/a%2Fb%3Fc"));
    }
};

// Runs the tests with a core application, which gives the asynchronous calls an event loop without
// needing a display. The moc include after it is needed because a Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(Feed)
#include "test_feed.moc"
