// The Community feed on screen, signed in to the demo world of the local service:
// a first load that fails, the pull that brings the posts, the head and the post
// cards, paging in while scrolling to the end, likes, the text fold, the photo
// pager keeping its page while posts arrive above it, the video tile's switch and
// the tab switch that turns it off. Real clicks and drags; a screenshot of each state.
#include "chat/home_rig.h"

#include "feed/feed_picture.h"
#include "feed/feed_screen.h"
#include "service/demo_feed.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <algorithm>
#include <cmath>

using namespace quel;
using namespace quel::screens;

// Generous waits everywhere: CI runs these beside many other programs.
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

class TestScreenFeed : public QObject {
    Q_OBJECT
    HomeRig rig_;
    service::DemoFeed demoFeed_;
    static constexpr int kPage = 6;

    QString me() const { return rig_.demo.users.at(0); }
    service::SitesFeedVideo &sfv() const { return rig_.service->sitesFeedVideo(); }
    QQuickItem *item(const QString &name) const { return rig_.item(name); }

    QList<QQuickItem *> all(const QString &name, QQuickItem *in = nullptr) const { return rig_.all(name, in); }
    QQuickItem *screen() const { return item(QStringLiteral("feedScreen")); }
    QQuickItem *list() const { return screen() ? shown(screen(), QStringLiteral("feedList")) : nullptr; }
    FeedScreenState *state() const {
        auto *s = rig_.view()->rootObject()->findChild<FeedScreenState *>();
        return s;
    }
    QStringList ids() const {
        QStringList out;
        if (FeedScreenState *st = state())
            for (const PostRow &r : st->model()->rows()) out << r.id;
        return out;
    }
    const PostRow *row(const QString &id) const {
        if (FeedScreenState *st = state())
            for (const PostRow &r : st->model()->rows())
                if (r.id == id) return &r;
        return nullptr;
    }
    // The card of a post, when it is laid out and inside the window.
    QQuickItem *card(const QString &id) const {
        for (QQuickItem *c : all(QStringLiteral("postCard")))
            if (c->property("postId").toString() == id) {
                const QRectF r = c->mapRectToScene(QRectF(0, 0, c->width(), c->height()));
                if (r.bottom() > 0 && r.top() < rig_.view()->height()) return c;
            }
        return nullptr;
    }
    // Scrolls the post into the middle of the list, as a user's scrolling would end.
    QQuickItem *cardShown(const QString &id) {
        const int at = int(ids().indexOf(id));
        if (at < 0 || !list()) return nullptr;
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, at), Q_ARG(int, 1)); // ListView.Center
        settle(rig_.view());
        return card(id);
    }
    QString labelOf(QQuickItem *c, const QString &action) const {
        return textOf(shown(shown(c, action), QStringLiteral("actionLabel")));
    }
    // A finger's drag across the window, in small steps.
    void drag(QPoint from, QPoint to, int steps = 20) {
        settle(rig_.view());
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(rig_.view(), from + (to - from) * i / steps, 16);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, to, 16);
    }
    QPoint listPoint(double fx, double fy) const {
        const QRectF r = list()->mapRectToScene(QRectF(0, 0, list()->width(), list()->height()));
        return QPoint(int(r.left() + r.width() * fx), int(r.top() + r.height() * fy));
    }
    void pullDown() {
        QTRY_VERIFY(list());
        QMetaObject::invokeMethod(list(), "positionViewAtBeginning");
        settle(rig_.view());
        drag(listPoint(0.5, 0.2), listPoint(0.5, 0.75), 30);
    }
    QCoro::Task<void> videoFeed() { co_await rig_.store()->loadFeed(false, true); }
    void goTab(int index) { rig_.goTab(index); }
    void settled() {
        QTRY_VERIFY(list() && !list()->property("moving").toBool());
        settle(rig_.view());
    }

private slots:
    void initTestCase() {
        rig_.beforeApp = [this] {
            demoFeed_ = service::seedFeedDemo(*rig_.service, rig_.demo.users);
            sfv().setFeedPage(kPage);
            // The first load of the feed fails, and so does the one on showing the tab.
            rig_.service->failWith(QStringLiteral("/api/cv/feed"), 500, QByteArrayLiteral("{\"error\":\"Not now.\"}"), 2);
        };
        QVERIFY(rig_.start(QSize(1100, 800)));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 30000);
        QTRY_COMPARE(item(QStringLiteral("homeScreen"))->opacity(), 1.0);
        QTRY_VERIFY(rig_.nav()->deskMode());
    }
    void cleanupTestCase() { rig_.stop(); }

    void aFailedFirstLoadShowsTheEmptyFeedAndAPullBringsThePosts() {
        // The tab is made hidden, 1.5 s after the start, and loads at once.
        QTRY_VERIFY(state());
        QTRY_VERIFY(rig_.store()->photoPostsLoaded);
        goTab(1);
        QTRY_VERIFY(screen());
        QTRY_COMPARE(item(QStringLiteral("tabCommunity"))->opacity(), 1.0);
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed")), 2);
        QTRY_VERIFY(item(QStringLiteral("feedEmpty")));
        QCOMPARE(state()->footer(), QStringLiteral("empty"));
        QCOMPARE(textOf(item(QStringLiteral("feedEmpty"))), QStringLiteral("No posts yet. Be the first!"));
        QCOMPARE(textOf(item(QStringLiteral("feedTitle"))), QStringLiteral("Community"));
        QCOMPARE(textOf(item(QStringLiteral("feedShareHint"))), QStringLiteral("Share something…"));
        QVERIFY(!item(QStringLiteral("postCard")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_empty")));

        // Pulled down: the refresh sign until the newest page is in.
        rig_.service->delayHead(QStringLiteral("/api/cv/feed"), 1500);
        pullDown();
        QTRY_VERIFY(item(QStringLiteral("feedRefreshSpinner")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_refreshing")));
        QTRY_COMPARE(ids().size(), kPage);
        QTRY_VERIFY(!item(QStringLiteral("feedRefreshSpinner")));
        QCOMPARE(ids(), demoFeed_.posts.mid(0, kPage));
        // More to come: the list ends in a spinner.
        QCOMPARE(state()->footer(), QStringLiteral("spinner"));
    }

    void theCardsShowWhoWhenAndWhat() {
        settled();
        const QString jasmine = demoFeed_.posts.at(0);
        QQuickItem *c = cardShown(jasmine);
        QVERIFY(c);
        QCOMPARE(textOf(shown(c, QStringLiteral("postAuthorName"))), QStringLiteral("Meera Nair"));
        QCOMPARE(textOf(shown(c, QStringLiteral("postAge"))), QStringLiteral("12 min"));
        QCOMPARE(textOf(shown(c, QStringLiteral("postText"))),
                 QStringLiteral("Fresh jasmine garlands at the Mylapore market this morning 🌼"));
        QCOMPARE(labelOf(c, QStringLiteral("likeAction")), QStringLiteral("4"));
        QCOMPARE(labelOf(c, QStringLiteral("commentAction")), QStringLiteral("2"));
        QCOMPARE(labelOf(c, QStringLiteral("shareAction")), QStringLiteral("Share"));
        // Three photos, 4:3, with three dots; each photo fetched with the sign-in cookie.
        QQuickItem *pager = shown(c, QStringLiteral("feedPhotos"));
        QVERIFY(pager);
        QCOMPARE(pager->height(), std::round(pager->width() * 900.0 / 1200.0));
        QVERIFY(shown(c, QStringLiteral("feedDots")));
        QQuickItem *photo = shown(c, QStringLiteral("feedPhoto"));
        QTRY_COMPARE(photo->property("status").toString(), QStringLiteral("shown"));
        // Decoded at the shown width, not at the photo's own 1200.
        auto *picture = qobject_cast<FeedPicture *>(photo);
        QVERIFY(picture);
        QCOMPARE(picture->image().width(), qRound(photo->width() * rig_.view()->devicePixelRatio()));
        // Every row keeps to 560 wide in a wide window.
        QVERIFY(list()->width() > 700);
        QCOMPARE(c->width(), 560.0);

        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_cards")));
    }

    void aLikeShowsAtOnceAndTheServiceKeepsIt() {
        const QString lamps = demoFeed_.posts.at(1); // the user's own shop sign: two likes
        QQuickItem *c = cardShown(lamps);
        QVERIFY(c);
        QCOMPARE(labelOf(c, QStringLiteral("likeAction")), QStringLiteral("2"));
        click(rig_.view(), shown(c, QStringLiteral("likeAction")));
        QTRY_COMPARE(labelOf(card(lamps), QStringLiteral("likeAction")), QStringLiteral("3"));
        QVERIFY(row(lamps)->liked);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_liked")));
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed/") + lamps + QStringLiteral("/like")), 1);
        // Taken back.
        click(rig_.view(), shown(card(lamps), QStringLiteral("likeAction")));
        QTRY_COMPARE(labelOf(card(lamps), QStringLiteral("likeAction")), QStringLiteral("2"));
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed/") + lamps + QStringLiteral("/like")), 2);
        QVERIFY(!row(lamps)->liked);
        // The service refuses: the like is undone.
        rig_.service->failWith(QStringLiteral("/api/cv/feed/") + lamps + QStringLiteral("/like"), 500, "{}");
        click(rig_.view(), shown(card(lamps), QStringLiteral("likeAction")));
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed/") + lamps + QStringLiteral("/like")), 3);
        QTRY_COMPARE(labelOf(card(lamps), QStringLiteral("likeAction")), QStringLiteral("2"));
        QVERIFY(!row(lamps)->liked);
    }

    void aLongTextFoldsAtSixLines() {
        const QString lessons = demoFeed_.posts.at(2);
        QQuickItem *c = cardShown(lessons);
        QVERIFY(c);
        QQuickItem *text = shown(c, QStringLiteral("postText"));
        QCOMPARE(text->property("lineCount").toInt(), 6);
        QVERIFY(text->property("truncated").toBool());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_text_folded")));
        click(rig_.view(), text);
        QTRY_COMPARE(shown(card(lessons), QStringLiteral("postText"))->property("lineCount").toInt(), 8);
        QVERIFY(!shown(card(lessons), QStringLiteral("postText"))->property("truncated").toBool());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_text_open")));
        click(rig_.view(), shown(card(lessons), QStringLiteral("postText")));
        QTRY_COMPARE(shown(card(lessons), QStringLiteral("postText"))->property("lineCount").toInt(), 6);
    }

    void thePhotoShownStaysWithItsPost() {
        const QString holi = demoFeed_.posts.at(3); // ten photos
        QQuickItem *c = cardShown(holi);
        QVERIFY(c);
        QQuickItem *pages = shown(c, QStringLiteral("feedPhotoPages"));
        QVERIFY(pages);
        const QRectF r = pages->mapRectToScene(QRectF(0, 0, pages->width(), pages->height()));
        // Swiped left twice: the third photo.
        for (int i = 0; i < 2; ++i) {
            drag(QPoint(int(r.left() + r.width() * 0.8), int(r.center().y())),
                 QPoint(int(r.left() + r.width() * 0.2), int(r.center().y())));
            QTRY_COMPARE(row(holi)->page, i + 1);
            QTRY_VERIFY(!pages->property("moving").toBool());
        }
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_photo_pager")));
        // A new post above it, brought in by a pull: the card keeps its photo.
        const QString fresh = sfv().addPost(rig_.demo.users.at(5), QStringLiteral("Just now at the fair"));
        pullDown();
        QTRY_COMPARE(ids().value(0), fresh);
        QCOMPARE(row(holi)->page, 2);
        QQuickItem *again = cardShown(holi);
        QVERIFY(again);
        QTRY_COMPARE(shown(again, QStringLiteral("feedPhotoPages"))->property("currentIndex").toInt(), 2);
    }

    void scrollingToTheEndPagesInOlderPosts() {
        const int total = int(demoFeed_.posts.size()) + 1;
        QVERIFY(total > 3 * kPage);
        settled();
        const int before = rig_.service->requestCount(QStringLiteral("/api/cv/feed"));
        // Flung towards the end, page after page, until the list ends.
        for (int round = 0; round < 60 && (state()->footer() != QStringLiteral("gap") || ids().size() < total); ++round) {
            drag(listPoint(0.5, 0.85), listPoint(0.5, 0.15), 12);
            QTest::qWait(50);
        }
        QTRY_COMPARE(int(ids().size()), total);
        QCOMPARE(ids().mid(1), demoFeed_.posts);
        QTRY_COMPARE(state()->footer(), QStringLiteral("gap"));
        // One request per page: the scroll's many calls near the end joined one load.
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed")), before + (total - kPage + kPage - 1) / kPage);
        settled();
        QVERIFY(!item(QStringLiteral("feedFooterSpinner")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_end")));
    }

    void aVideoGoesOffWhenTheTabIsLeftAndTheNewestPageComesBack() {
        // The service sends video posts in the video feed only; two of them are
        // put into the photo list here, so that their cards show their tiles.
        QCoro::waitFor(videoFeed());
        QTRY_COMPARE(rig_.store()->videoPosts.size(), 2);
        const QString ride = demoFeed_.videos.at(0);
        const QString clip = demoFeed_.videos.at(1);
        rig_.store()->photoPosts.insert(1, rig_.store()->videoPosts.at(0));
        rig_.store()->photoPosts.insert(3, rig_.store()->videoPosts.at(1));
        rig_.store()->notifyListeners();
        QTRY_COMPARE(ids().value(1), ride);

        // Its poster, the play badge, the stay note.
        QQuickItem *v = cardShown(ride);
        QVERIFY(v);
        QCOMPARE(textOf(shown(v, QStringLiteral("postAge"))), QStringLiteral("40 min · video for 23 h more"));
        QQuickItem *tile = shown(v, QStringLiteral("feedVideoTile"));
        QVERIFY(tile);
        QCOMPARE(tile->height(), std::round(tile->width() * 1280.0 / 720.0));
        QVERIFY(shown(tile, QStringLiteral("feedVideoBadge")));
        QTRY_COMPARE(shown(tile, QStringLiteral("feedPoster"))->property("status").toString(), QStringLiteral("shown"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_video_off")));

        // The tall card's end, under its picture: the frosted fill as light as
        // anywhere else on it, and the page behind its rounded corners.
        QMetaObject::invokeMethod(list(), "positionViewAtIndex", Q_ARG(int, int(ids().indexOf(ride))), Q_ARG(int, 2)); // ListView.End
        settled();
        v = card(ride);
        QVERIFY(v);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_video_card_end")));
        {
            QQuickItem *panel = shown(v, QStringLiteral("glassPanel"));
            QQuickItem *poster = shown(v, QStringLiteral("feedVideoTile"));
            QVERIFY(panel && poster);
            const QRectF p = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
            const QRectF t = poster->mapRectToScene(QRectF(0, 0, poster->width(), poster->height()));
            QVERIFY(p.bottom() < rig_.view()->height() - 2 && p.bottom() - t.bottom() > 20);
            const QImage shot = rig_.view()->grabWindow();
            const auto light = [&](QPointF at) {
                const QColor c = shot.pixelColor(at.toPoint());
                return std::min({c.red(), c.green(), c.blue()}) >= 0xE0;
            };
            // The poster down to its last row, not the tile's dark ground.
            QVERIFY(shot.pixelColor(QPoint(int(t.center().x()), int(t.bottom()) - 1)) != QColor(0x1f, 0x2c, 0x34));
            // Beside the actions, under the picture.
            QVERIFY2(light(QPointF(p.left() + 6, t.bottom() + 6)), "the fill under the picture is dark");
            QVERIFY2(light(QPointF(p.left() + 6, p.bottom() - 20)), "the fill at the card's end is dark");
            // Outside the bottom corners' rounding: the page, as beside the card.
            QVERIFY2(light(QPointF(p.left() + 1, p.bottom() - 2)), "the left corner is dark");
            QVERIFY2(light(QPointF(p.right() - 2, p.bottom() - 2)), "the right corner is dark");
            QVERIFY(light(QPointF(p.left() - 4, p.bottom() - 2)));
        }
        v = cardShown(ride);
        QVERIFY(v);

        click(rig_.view(), shown(v, QStringLiteral("feedVideoTile")));
        QTRY_COMPARE(state()->activeId(), ride);
        QTRY_VERIFY(!shown(card(ride), QStringLiteral("feedVideoBadge")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("feed_video_on")));
        // Another video tapped: the one before goes off.
        QQuickItem *other = cardShown(clip);
        QVERIFY(other);
        click(rig_.view(), shown(other, QStringLiteral("feedVideoTile")));
        QTRY_COMPARE(state()->activeId(), clip);
        QVERIFY(!row(ride)->videoOn);
        QVERIFY(row(clip)->videoOn);
        // Tapped again: off.
        click(rig_.view(), shown(card(clip), QStringLiteral("feedVideoTile")));
        QTRY_VERIFY(state()->activeId().isEmpty());
        click(rig_.view(), shown(card(clip), QStringLiteral("feedVideoTile")));
        QTRY_COMPARE(state()->activeId(), clip);

        const int before = rig_.service->requestCount(QStringLiteral("/api/cv/feed"));
        goTab(0);
        QTRY_VERIFY(state()->activeId().isEmpty());
        QVERIFY(!row(clip)->videoOn);
        // While hidden, a change in the store is not drawn.
        const QString hidden = sfv().addPost(rig_.demo.users.at(6), QStringLiteral("Posted while you were away"));
        rig_.store()->loadFeed();
        QTRY_COMPARE(rig_.store()->photoPosts.value(0).id, hidden);
        QCoreApplication::processEvents();
        QVERIFY(ids().value(0) != hidden);
        QVERIFY(ids().contains(clip));
        goTab(1);
        QTRY_COMPARE(ids().value(0), hidden);
        // Shown again: the newest page fetched once more, no video on.
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed")), before + 2);
        QVERIFY(state()->activeId().isEmpty());
        QVERIFY(!ids().contains(clip));
    }
};

QTEST_MAIN(TestScreenFeed)
#include "test_screen_feed.moc"
