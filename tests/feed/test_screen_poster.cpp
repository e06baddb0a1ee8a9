// Ilsena's poster sheet on screen, signed in to the demo world: the "about" field
// with its counter and limit, a poster made and shown, another style, a refusal
// that keeps the poster shown, an empty "about", and "Use this" handing back the
// poster's caption and key (closing otherwise hands back nothing). Real clicks
// and typing; a screenshot of each state.
#include "chat/home_rig.h"

#include "feed/feed_picture.h"
#include "feed/poster_sheet.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QImage>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
// Qt Test gives these macros five seconds by default; here they get 20. They return as soon as the
// condition holds, so the longer limit costs time only when something fails.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

class TestScreenPoster : public QObject {
    Q_OBJECT
    HomeRig rig_;
    // Empty while the sheet is open and also after a close without a choice, so it tells something
    // only once closed_ is true.
    std::optional<PosterChoice> result_;
    bool closed_ = false;

    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    // An open pop-up (sheet or dialog) of that name.
    QObject *popup(const QString &name) const { return rig_.popup(name); }
    // Looked up afresh at each call, because the state belongs to the sheet and goes with it. It
    // is null when no sheet is open, and the tests use the result unchecked, so call it only
    // between opening and closing.
    IlsenaPosterState *state() const {
        QObject *sheet = popup(QStringLiteral("posterSheet"));
        return sheet ? sheet->findChild<IlsenaPosterState *>() : nullptr;
    }
    QString toastText() const { return textOf(item(QStringLiteral("toastText"))); }

    // The tests start this without awaiting it: it runs as far as the co_await, then the test goes
    // on and the event loop inside the QTRY waits finishes it. The text is taken by value so that
    // it lives in the coroutine while it is suspended.
    QCoro::Task<void> open(QString about) {
        closed_ = false;
        result_.reset();
        QPointer<QQuickItem> context = item(QStringLiteral("homeScreen"));
        result_ = co_await showIlsenaPoster(context, rig_.store(), about);
        // Set after result_ has its value, so a test that has waited for this flag can read the
        // result at once.
        closed_ = true;
    }

private slots:
    void initTestCase() {
        QVERIFY(rig_.start(QSize(900, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 30000);
        // The home screen can be found before it is fully opaque; waiting for full opacity keeps
        // the first clicks and screenshots out of its fade.
        QTRY_COMPARE(item(QStringLiteral("homeScreen"))->opacity(), 1.0);
    }
    void cleanupTestCase() { rig_.stop(); }

    void aPosterIsMadeInOneStyleAfterAnother() {
        // The spaces around the words are deliberate: 25 characters go in, and the field must show
        // the 21 that remain after trimming, hence "21/300" below.
        open(QStringLiteral("  Diwali sale on phones  "));
        QTRY_VERIFY(popup(QStringLiteral("posterSheet")));
        QCOMPARE(textOf(item(QStringLiteral("posterHeading"))), QStringLiteral("Ilsena makes your poster"));
        QCOMPARE(textOf(item(QStringLiteral("posterAbout"))), QStringLiteral("Diwali sale on phones"));
        QCOMPARE(textOf(item(QStringLiteral("posterCounter"))), QStringLiteral("21/300"));
        QCOMPARE(textOf(item(QStringLiteral("posterMake"))), QStringLiteral("Make poster"));
        // There is nothing to hand back before the first poster, so the button must not exist yet.
        // Its appearance is later used as the sign that a poster has arrived.
        QVERIFY(!item(QStringLiteral("posterUse")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("poster_open")));

        // Holds the answer back for 800 ms, set before the click, so that the busy label and the
        // disabled button can be seen before the poster replaces them.
        rig_.service->delayHead(QStringLiteral("/api/cv/feed/ilsena"), 800);
        click(rig_.view(), item(QStringLiteral("posterMake")));
        QTRY_COMPARE(textOf(item(QStringLiteral("posterMake"))), QStringLiteral("Ilsena is making it…"));
        QVERIFY(!item(QStringLiteral("posterMake"))->isEnabled());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("poster_making")));
        QTRY_VERIFY(item(QStringLiteral("posterUse")));
        QCOMPARE(state()->style(), 0);
        QCOMPARE(textOf(item(QStringLiteral("posterMake"))), QStringLiteral("Another style"));
        // The picture the service made, fetched with the cookie, square and at most 340 wide.
        auto *picture = qobject_cast<FeedPicture *>(item(QStringLiteral("posterPicture")));
        QVERIFY(picture);
        // The picture is loaded separately from the answer that names it, so it may still be on
        // its way when "Use this" appears.
        QTRY_COMPARE(picture->status(), QStringLiteral("shown"));
        QCOMPARE(item(QStringLiteral("posterBox"))->width(), 340.0);
        QCOMPARE(item(QStringLiteral("posterBox"))->height(), 340.0);
        const QString first = state()->key();
        // A copy of its own, which keeps the first picture's pixels for the comparison below after
        // the item has moved on to the second.
        const QImage firstLook = picture->image();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("poster_made")));

        // Another style: the next one, and another picture.
        click(rig_.view(), item(QStringLiteral("posterMake")));
        // Both halves matter: right after the click the state may not be busy yet, and the next
        // click needs a sheet that has finished its work.
        QTRY_VERIFY(state()->key() != first && !state()->busy());
        QCOMPARE(state()->style(), 1);
        QTRY_COMPARE(picture->status(), QStringLiteral("shown"));
        QVERIFY(picture->image() != firstLook);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("poster_another_style")));

        // A refusal keeps the poster shown.
        const QString second = state()->key();
        rig_.service->failWith(QStringLiteral("/api/cv/feed/ilsena"), 503, QByteArrayLiteral("{\"error\":\"Ilsena is resting.\"}"));
        click(rig_.view(), item(QStringLiteral("posterMake")));
        // The toast proves that the refusal has arrived. Without this wait the two checks below
        // would pass simply because nothing had happened yet. Its words are the "error" text of
        // the 503 answer.
        QTRY_COMPARE(toastText(), QStringLiteral("Ilsena is resting."));
        QCOMPARE(state()->key(), second);
        QCOMPARE(state()->style(), 1);

        // "Use this" hands back this poster.
        const QString caption = state()->caption();
        // The caption is read before the click, since the sheet's state can no longer be reached
        // once the sheet has closed.
        QVERIFY(caption.contains(QStringLiteral("Diwali sale on phones")));
        click(rig_.view(), item(QStringLiteral("posterUse")));
        QTRY_VERIFY(closed_);
        QVERIFY(result_);
        QCOMPARE(result_->key, second);
        QCOMPARE(result_->caption, caption);
    }

    void anEmptyAboutIsRefusedAndClosingGivesNothing() {
        open(QString());
        QTRY_VERIFY(popup(QStringLiteral("posterSheet")));
        // Earlier tests may already have asked for posters, so the count is compared with this
        // starting value and not with zero.
        const int asked = rig_.service->requestCount(QStringLiteral("/api/cv/feed/ilsena"));
        click(rig_.view(), item(QStringLiteral("posterMake")));
        QTRY_COMPARE(toastText(), QStringLiteral("Tell Ilsena what the post is about."));
        // The empty text is refused in the sheet itself: the toast is there and no request has
        // left.
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/cv/feed/ilsena")), asked);
        // At most 300 characters.
        typeInto(rig_.view(), item(QStringLiteral("posterAbout")), QString(310, QLatin1Char('a')));
        // Of the 310 letters typed the last ten are dropped, so the counter stops at the limit
        // instead of passing it.
        QTRY_COMPARE(textOf(item(QStringLiteral("posterCounter"))), QStringLiteral("300/300"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("poster_full_about")));
        QTest::keyClick(rig_.view(), Qt::Key_Escape);
        QTRY_VERIFY(closed_);
        // Escape closes the sheet through the same coroutine, which then yields an empty choice;
        // the poster taken in the test before must not show up here.
        QVERIFY(!result_);
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc output has to be included below, after
// the class.
QTEST_MAIN(TestScreenPoster)
#include "test_screen_poster.moc"
