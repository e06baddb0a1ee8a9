// The POST page's video feed on screen, signed in to the demo world: the empty
// invitation and its "Post a video", then pages of video posts turned one by one
// with the older page asked for three pages before the end, a page's author,
// words, stay and actions, the like, and the page in view switched off when the
// POST tab is hidden. Real clicks and drags; a screenshot of each state.
#include "chat/home_rig.h"

#include "feed/video_feed.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

class TestScreenVideoFeed : public QObject {
    Q_OBJECT
    HomeRig rig_;
    QStringList videos_; // newest first
    static constexpr int kPage = 5;

    QString me() const { return rig_.demo.users.at(0); }
    service::SitesFeedVideo &sfv() const { return rig_.service->sitesFeedVideo(); }
    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    QObject *popup(const QString &name) const { return rig_.popup(name); }
    QList<QQuickItem *> all(const QString &name) const { return rig_.all(name); }
    VideoFeedScreenState *state() const {
        QQuickItem *s = item(QStringLiteral("videoFeedScreen"));
        return s ? s->findChild<VideoFeedScreenState *>() : nullptr;
    }
    QQuickItem *pager() const { return item(QStringLiteral("videoPager")); }
    // The page in view.
    QQuickItem *current() const { return pager() ? pager()->property("currentItem").value<QQuickItem *>() : nullptr; }
    void goTab(int index) { rig_.goTab(index); }
    // A finger's flick upwards over the pager: the next page.
    void flickUp() {
        const QRectF r = pager()->mapRectToScene(QRectF(0, 0, pager()->width(), pager()->height()));
        const QPoint from(int(r.center().x()), int(r.top() + r.height() * 0.75));
        const QPoint to(int(r.center().x()), int(r.top() + r.height() * 0.2));
        settle(rig_.view());
        QTest::mousePress(rig_.view(), Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= 8; ++i) QTest::mouseMove(rig_.view(), from + (to - from) * i / 8, 10);
        QTest::mouseRelease(rig_.view(), Qt::LeftButton, Qt::NoModifier, to, 10);
        QTRY_VERIFY(!pager()->property("moving").toBool());
    }

private slots:
    void initTestCase() {
        rig_.beforeApp = [this] { sfv().setFeedPage(kPage); };
        QVERIFY(rig_.start(QSize(900, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 30000);
        QTRY_COMPARE(item(QStringLiteral("homeScreen"))->opacity(), 1.0);
    }
    void cleanupTestCase() { rig_.stop(); }

    void noVideosInvitesToPostOne() {
        goTab(2);
        QTRY_VERIFY(state());
        QTRY_COMPARE(state()->shows(), QStringLiteral("empty"));
        QCOMPARE(textOf(item(QStringLiteral("videoFeedEmpty"))), QStringLiteral("No videos right now"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("video_feed_empty")));
        click(rig_.view(), item(QStringLiteral("postVideoButton")));
        QTRY_VERIFY(popup(QStringLiteral("newPostBox")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("video_feed_new_video")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(!popup(QStringLiteral("newPostBox")));
        // Gone for good, its fade included: nothing lies over the page any more.
        QTRY_VERIFY(rig_.view()->contentItem()->findChildren<QObject *>(QStringLiteral("newPostBox")).isEmpty());
    }

    void pagesAreTurnedAndTheOlderPageComesThreeBeforeTheEnd() {
        // Eight video posts, an hour apart, by the demo people.
        QFile made(QStringLiteral(":/quel_service/made_story.mp4"));
        QVERIFY(made.open(QIODevice::ReadOnly));
        const QByteArray mp4 = made.readAll();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 7; i >= 0; --i) {
            const QString author = rig_.demo.users.at(1 + i % 4);
            const QString key = sfv().addMedia(author, QStringLiteral("video"), mp4);
            videos_.prepend(sfv().addPost(author, QStringLiteral("Video number %1").arg(i + 1), QStringLiteral("video"),
                                          {key}, now - qint64(i) * 3600 * 1000 - 60000));
        }
        // The tab shown again: the newest page.
        goTab(1);
        goTab(2);
        QTRY_COMPARE(state()->shows(), QStringLiteral("pages"));
        QTRY_COMPARE(state()->model()->rowCount(), kPage);
        QTRY_VERIFY(current());
        QCOMPARE(current()->property("postId").toString(), videos_.at(0));
        QCOMPARE(textOf(current()->findChild<QQuickItem *>(QStringLiteral("videoText"))), QStringLiteral("Video number 1"));
        QVERIFY(textOf(current()->findChild<QQuickItem *>(QStringLiteral("videoStay"))).endsWith(QStringLiteral(" · here for 23 h more")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("video_feed_first")));

        const int loads = rig_.service->requestCount(QStringLiteral("/api/cv/feed"));
        flickUp();
        QTRY_COMPARE(state()->index(), 1);
        QTest::qWait(200);
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed")), loads); // index 1 of 5: no older page
        flickUp();
        QTRY_COMPARE(state()->index(), 2);
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed")), loads + 1);
        QTRY_COMPARE(state()->model()->rowCount(), 8);
        QCOMPARE(current()->property("postId").toString(), videos_.at(2));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("video_feed_third")));
    }

    void aPageIsLikedAndSwitchedOffWithTheTab() {
        QQuickItem *page = current();
        QVERIFY(page);
        QQuickItem *like = page->findChild<QQuickItem *>(QStringLiteral("likeAction"));
        QCOMPARE(textOf(like->findChild<QQuickItem *>(QStringLiteral("actionLabel"))), QStringLiteral("Like"));
        click(rig_.view(), like);
        QTRY_COMPARE(textOf(like->findChild<QQuickItem *>(QStringLiteral("actionLabel"))), QStringLiteral("1"));
        QVERIFY(page->property("liked").toBool());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("video_feed_liked")));
        // The page in view is on while the tab is shown, and off when it is hidden.
        QVERIFY(page->property("on").toBool());
        goTab(1);
        QTRY_VERIFY(!page->property("on").toBool());
        const int loads = rig_.service->requestCount(QStringLiteral("/api/cv/feed"));
        goTab(2);
        QTRY_VERIFY(current() && current()->property("on").toBool());
        // Shown again: the newest page.
        QTRY_VERIFY(rig_.service->requestCount(QStringLiteral("/api/cv/feed")) > loads);
    }
};

QTEST_MAIN(TestScreenVideoFeed)
#include "test_screen_video_feed.moc"
