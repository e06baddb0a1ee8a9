// The feed's pure rules: ages, expiry notes, pager and tile shapes, the row width,
// the action labels, and the post list model that keeps rows with their posts.
#include "feed/feed_rules.h"
#include "feed/feed_screen.h"
#include "feed/post_actions.h"
#include "feed/share_out.h"
#include "feed/video_playback.h"
#include "ui/ui_helpers.h"

#include <QAbstractItemModelTester>
#include <QPointer>

#include <qcoro/qcorotimer.h>
#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace quel;

namespace {
// All times are in milliseconds, to match toMSecsSinceEpoch(). The constants are qint64 because
// spans used below, such as 40 * kDay = 3,456,000,000, do not fit in a 32-bit int.
constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 60 * kMin;
constexpr qint64 kDay = 24 * kHour;
// 18 Dec 2026, 10:00 in India.
const qint64 kNow = QDateTime(QDate(2026, 12, 18), QTime(10, 0), QTimeZone("Asia/Kolkata")).toMSecsSinceEpoch();
} // namespace

// A player that answers as told and records what it was asked.
class FakePlayer final : public NetworkVideoPlayer {
public:
    // Kept outside the player, because VideoPlayback owns the player and may destroy it: the
    // counts can still be read afterwards, as in aTileGoneWhileStartingIsLeftAlone().
    struct Log {
        int made = 0, plays = 0, pauses = 0;
        QStringList urls;
        QList<QMap<QString, QString>> headers;
    };
    // Both pointers are borrowed from the test object and must outlive the player. Whether the
    // start fails is fixed here, at creation, so changing nextFails_ later does not affect a
    // player already made.
    FakePlayer(Log *log, bool fails, std::function<void()> *release) : log_(log), fails_(fails), release_(release) {}
    // Hands the test a closure through *release_, then polls once a millisecond until that closure
    // has been called. The closure refers to a local of this coroutine, so it may only be called
    // while the start is still waiting; endStart() therefore drops it right after use.
    QCoro::Task<bool> start() override {
        // Waits until the test lets the start end.
        bool done = false;
        *release_ = [&done] { done = true; };
        // Taken before the first suspension, while the player surely exists. The coroutine can be
        // resumed after the player was deleted, and this pointer is then null.
        QPointer<QObject> self(this);
        while (!done) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            // Must come before anything that reads a member: after a deletion, going on to fails_
            // below would read freed memory.
            if (!self) co_return false;
        }
        co_return !fails_;
    }
    QCoro::Task<bool> setLooping(bool) override { co_return true; }
    // Counts calls, not changes of state, so a second play() on a player already playing shows up
    // in the log.
    void play() override { ++log_->plays; playing_ = true; }
    void pause() override { ++log_->pauses; playing_ = false; }
    bool playing() const override { return playing_; }

private:
    Log *log_;
    bool fails_;
    std::function<void()> *release_;
    bool playing_ = false;
};

// The playback tests share log_, nextFails_, release_ and the one player factory. Qt Test runs the
// slots in the order they are declared, and that order matters: playbackFollowsItsInputs()
// installs the factory that the next two tests use, noPlayerOnThisPlatformFails() empties it, and
// aTileGoneWhileStartingIsLeftAlone() sets its own.
class TestFeedRules : public QObject {
    Q_OBJECT

    FakePlayer::Log log_;
    // Read by the factory at the moment a player is made, so a test has to set it before it
    // switches the playback on.
    bool nextFails_ = false;
    std::function<void()> release_;

    // Lets a waiting start end. It first waits for the player to offer its closure, calls it, and
    // clears it so that a later call cannot take the old one for a new start. The final 20 ms give
    // the 1 ms poll time to wake and the playback time to act on the result.
    void endStart() {
        QTRY_VERIFY(release_);
        release_();
        release_ = nullptr;
        QTest::qWait(20);
    }

    // The text repeats the id and the other fields keep their defaults, so two lists made from the
    // same ids hold the same content.
    static QList<PostRow> rows(const QStringList &ids) {
        QList<PostRow> out;
        for (const QString &id : ids) {
            PostRow r;
            r.id = id;
            r.text = id;
            out.append(r);
        }
        return out;
    }
    // Reads through data() and IdRole, as a view would, so it checks the order the model shows to
    // the outside.
    static QStringList idsOf(const FeedPostModel &m) {
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i) out << m.data(m.index(i), FeedPostModel::IdRole).toString();
        return out;
    }

private slots:
    // "back" is how long before kNow the post was made; a negative value is a post from a clock
    // running ahead.
    void ago_data() {
        QTest::addColumn<qint64>("back");
        QTest::addColumn<QString>("text");
        QTest::newRow("in the future") << -5 * kMin << "now";
        QTest::newRow("just now") << qint64(0) << "now";
        QTest::newRow("59 s") << qint64(59'000) << "now";
        QTest::newRow("1 min") << kMin << "1 min";
        // Units are cut off, not rounded: 59 min 59 s stays "59 min", and 61 min becomes "1 h"
        // with the odd minute dropped.
        QTest::newRow("59 min 59 s") << kHour - 1000 << "59 min";
        QTest::newRow("61 min") << 61 * kMin << "1 h";
        QTest::newRow("23 h 59 min") << kDay - kMin << "23 h";
        QTest::newRow("1 d") << kDay << "1 d";
        QTest::newRow("6 d 23 h") << 6 * kDay + 23 * kHour << "6 d";
    }
    void ago() {
        QFETCH(qint64, back);
        QFETCH(QString, text);
        // The zone is passed in, so the result does not depend on where the test runs.
        QCOMPARE(feed::ago(kNow - back, kNow, QTimeZone("Asia/Kolkata")), text);
    }

    void agoFromAWeekOnIsTheDayLabel() {
        const QTimeZone india("Asia/Kolkata");
        // Exactly seven days is already past the limit: 6 d 23 h still gives "6 d", while 7 * kDay
        // gives a date. The check for a slash makes sure it is a date, even if both functions were
        // to change together.
        for (const qint64 back : {7 * kDay, 7 * kDay + 1, 40 * kDay}) {
            const QString text = feed::ago(kNow - back, kNow, india);
            QCOMPARE(text, dayLabel(kNow - back, kNow, india));
            QVERIFY(text.contains(QLatin1Char('/')));
        }
        // A week before 18 December is the 11th, written day first, then month.
        QCOMPARE(feed::ago(kNow - 7 * kDay, kNow, india), QStringLiteral("11/12/2026"));
    }

    // Zero and negative values mean there is no expiry to tell, and one that has passed gives no
    // note either. What is left is cut down to whole minutes below an hour and to whole hours from
    // there on.
    void expiryNote_data() {
        QTest::addColumn<qint64>("expires");
        QTest::addColumn<QString>("note");
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-1) << "";
        QTest::newRow("passed") << kNow - 1 << "";
        // The moment of expiry itself still counts as time left, so the note reads 0 min; one
        // millisecond later it is gone.
        QTest::newRow("at this moment") << kNow << " · video for 0 min more";
        QTest::newRow("30 s ahead") << kNow + 30'000 << " · video for 0 min more";
        QTest::newRow("59 min ahead") << kNow + 59 * kMin + 59'000 << " · video for 59 min more";
        QTest::newRow("1 h ahead") << kNow + kHour << " · video for 1 h more";
        // 90 minutes show as 1 h: the half hour is dropped, not rounded up to 2.
        QTest::newRow("90 min ahead") << kNow + 90 * kMin << " · video for 1 h more";
        QTest::newRow("23 h 59 min ahead") << kNow + kDay - kMin << " · video for 23 h more";
    }
    void expiryNote() {
        QFETCH(qint64, expires);
        QFETCH(QString, note);
        QCOMPARE(feed::expiryNote(expires, kNow), note);
    }

    // The ratio is width by height, held between 0.7 and 1.6 for photos and between 0.56 and 1.8
    // for videos. So 3000 by 1000, a ratio of 3, becomes 1.6 or 1.8.
    void ratios_data() {
        QTest::addColumn<qint64>("w");
        QTest::addColumn<qint64>("h");
        QTest::addColumn<double>("photo");
        QTest::addColumn<double>("video");
        QTest::newRow("wide photo") << qint64(3000) << qint64(1000) << 1.6 << 1.8;
        QTest::newRow("no size") << qint64(0) << qint64(0) << 1.0 << 16.0 / 9.0;
        // One missing side is enough to fall back to the defaults, 1 for a photo and 16:9 for a
        // video; a height of 0 must never be divided by.
        QTest::newRow("width only") << qint64(800) << qint64(0) << 1.0 << 16.0 / 9.0;
        // 1080 / 1920 = 0.5625 lies just above the video's lower limit, so an ordinary portrait
        // video keeps its own shape while a photo of that size is raised to 0.7.
        QTest::newRow("portrait video") << qint64(1080) << qint64(1920) << 0.7 << 0.5625;
        QTest::newRow("very tall") << qint64(100) << qint64(1000) << 0.7 << 0.56;
        QTest::newRow("square") << qint64(640) << qint64(640) << 1.0 << 1.0;
        QTest::newRow("4:3") << qint64(1600) << qint64(1200) << 4.0 / 3.0 << 4.0 / 3.0;
    }
    void ratios() {
        QFETCH(qint64, w);
        QFETCH(qint64, h);
        QFETCH(double, photo);
        QFETCH(double, video);
        // QCOMPARE compares doubles with a small relative tolerance, so thirds and ninths need not
        // match to the last bit.
        QCOMPARE(feed::photoRatio(w, h), photo);
        QCOMPARE(feed::videoRatio(w, h), video);
    }

    // The result is the smaller of the two widths. An unbounded layout gives infinity as the
    // available width, and the cap then decides alone.
    void narrowWidth_data() {
        QTest::addColumn<double>("available");
        QTest::addColumn<double>("most");
        QTest::addColumn<double>("width");
        QTest::newRow("unbounded") << std::numeric_limits<double>::infinity() << 560.0 << 560.0;
        QTest::newRow("narrow window") << 300.0 << 560.0 << 300.0;
        QTest::newRow("wide window") << 1400.0 << 560.0 << 560.0;
        QTest::newRow("exactly") << 560.0 << 560.0 << 560.0;
        QTest::newRow("poster sheet") << 500.0 << 340.0 << 340.0;
    }
    void narrowWidth() {
        QFETCH(double, available);
        QFETCH(double, most);
        QFETCH(double, width);
        QCOMPARE(feed::narrowWidth(available, most), width);
    }

    // The word stands in for a count of zero or less; from one on, the number is shown alone and
    // without grouping, as in "1234".
    void countLabels_data() {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("label");
        QTest::newRow("no likes") << qint64(0) << "Like" << "Like";
        QTest::newRow("one like") << qint64(1) << "Like" << "1";
        QTest::newRow("no comments") << qint64(0) << "Comment" << "Comment";
        QTest::newRow("many shares") << qint64(1234) << "Share" << "1234";
        QTest::newRow("a count below zero") << qint64(-1) << "Share" << "Share";
    }
    void countLabels() {
        QFETCH(qint64, count);
        QFETCH(QString, word);
        QFETCH(QString, label);
        QCOMPARE(countLabel(count, word), label);
    }

    // Rows keep their place by id: a reload that moves, adds and drops posts is
    // applied as moves, inserts and removals, never as a reset of the list.
    void modelKeepsRowsWithTheirPosts_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        // These two columns count signals, not spans: adding c and d at the end is expected to
        // give two rowsInserted, one for each row. Joining neighbouring rows into one signal would
        // fail here.
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::newRow("older page at the end") << QStringList{"a", "b"} << QStringList{"a", "b", "c", "d"} << 2 << 0;
        QTest::newRow("new post on top") << QStringList{"a", "b"} << QStringList{"n", "a", "b"} << 1 << 0;
        QTest::newRow("a post deleted") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 0 << 1;
        // From a, b, c to c, x, a: b is removed, x is inserted, and c changes places with a by a
        // move, which neither column counts.
        QTest::newRow("moved and new") << QStringList{"a", "b", "c"} << QStringList{"c", "x", "a"} << 1 << 1;
        QTest::newRow("same list") << QStringList{"a", "b"} << QStringList{"a", "b"} << 0 << 0;
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{} << 0 << 2;
    }
    void modelKeepsRowsWithTheirPosts() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        FeedPostModel model;
        // Checks the model's own consistency while its signals come in, such as row counts before
        // and after an insert, and reports a breach as a failure of this test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(before));
        // The spies are set up after the first setRows(), so only the change from "before" to
        // "after" is counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
        model.setRows(rows(after));
        QCOMPARE(idsOf(model), after);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(int(ins.size()), inserted);
        QCOMPARE(int(rem.size()), removed);
    }

    void postMenuPerOwnership_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("own post") << true << QStringList{"delete", "rules"} << QStringList{"Delete post", "Community rules"};
        QTest::newRow("someone else's") << false << QStringList{"report", "block", "rules"}
                                        << QStringList{"Report post", "Block Tovin", "Community rules"};
    }
    void postMenuPerOwnership() {
        QFETCH(bool, mine);
        QFETCH(QStringList, values);
        QFETCH(QStringList, labels);
        FeedPost post;
        // Stored in lower case on purpose: the menu is expected to say "Block Tovin", with the
        // first letter raised.
        post.authorName = QStringLiteral("tovin");
        post.mine = mine;
        QStringList gotValues, gotLabels;
        for (const GlassItem &i : feed::postMenuItems(post)) {
            gotValues << i.value;
            gotLabels << i.label;
        }
        QCOMPARE(gotValues, values);
        QCOMPARE(gotLabels, labels);
        // The first entry has the danger colour only on one's own post, where it is Delete;
        // Report, first on other people's posts, does not.
        QCOMPARE(feed::postMenuItems(post).first().color == kDanger, mine);
    }

    void reportReasonsInOrder() {
        QStringList keys, labels;
        for (const feed::ReportReason &r : feed::reportReasons()) {
            keys << r.key;
            labels << r.label;
        }
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments. Comparing lists also checks the order, not just the content.
        QCOMPARE(keys, (QStringList{"spam", "abuse", "fraud", "adult", "other"}));
        QCOMPARE(labels, (QStringList{"Spam or advertising", "Abuse or hate", "Fraud or cheating", "Adult or indecent",
                                      "Something else"}));
    }

    // The text comes first, then an empty line, then the signature. Without text the empty line
    // goes as well, so the result never starts with a line break.
    void wordsOf_data() {
        QTest::addColumn<QString>("author");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::newRow("text and author") << "tovin" << "Fresh stock" << "Fresh stock\n\n— Tovin on Quelmo";
        QTest::newRow("no text") << "tovin" << "" << "— Tovin on Quelmo";
        QTest::newRow("lines kept") << "Asha" << "a\nb" << "a\nb\n\n— Asha on Quelmo";
        // Devanagari has no capital letters, so raising the first letter must leave this name as
        // it is.
        QTest::newRow("Hindi name") << "आशा" << "नमस्ते" << "नमस्ते\n\n— आशा on Quelmo";
    }
    void wordsOf() {
        QFETCH(QString, author);
        QFETCH(QString, text);
        QFETCH(QString, words);
        FeedPost post;
        post.authorName = author;
        post.text = text;
        QCOMPARE(feed::wordsOf(post), words);
    }

    void sharedFileNames_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("name");
        QTest::newRow("photo") << "a1B2_c3" << false << "cv_post_a1B2_c3.jpg";
        QTest::newRow("video") << "k9" << true << "cv_post_k9.mp4";
        // Dots and slashes are dropped, not replaced, so "../../etc/passwd" becomes "etcpasswd"
        // and the name stays a single file name with no folder in it.
        QTest::newRow("climbs out") << "../../etc/passwd" << false << "cv_post_etcpasswd.jpg";
        QTest::newRow("a path of its own") << "/tmp/x" << true << "cv_post_tmpx.mp4";
        // When no character of the key survives, the name is empty instead of a bare
        // "cv_post_.jpg", which all such keys would share. A caller has to expect an empty name.
        QTest::newRow("nothing left") << "../.." << false << "";
        QTest::newRow("not ASCII") << "फ़ाइल" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void sharedFileNames() {
        QFETCH(QString, key);
        QFETCH(bool, video);
        QFETCH(QString, name);
        QCOMPARE(feed::sharedFileName(key, video), name);
    }

    // Owning either the comment or the post is enough; only a comment by someone else under
    // someone else's post cannot be deleted.
    void commentDeletePermission_data() {
        QTest::addColumn<bool>("commentMine");
        QTest::addColumn<bool>("postMine");
        QTest::addColumn<bool>("can");
        QTest::newRow("own comment, other's post") << true << false << true;
        QTest::newRow("other's comment, own post") << false << true << true;
        QTest::newRow("own comment, own post") << true << true << true;
        QTest::newRow("other's comment, other's post") << false << false << false;
    }
    void commentDeletePermission() {
        QFETCH(bool, commentMine);
        QFETCH(bool, postMine);
        QFETCH(bool, can);
        QCOMPARE(feed::canDeleteComment(commentMine, postMine), can);
    }

    void rulesKeyPerUser() {
        QCOMPARE(feed::rulesKey(QStringLiteral("u42")), QStringLiteral("commrules:u42"));
        QVERIFY(feed::rulesKey(QStringLiteral("a")) != feed::rulesKey(QStringLiteral("b")));
    }

    void appStatesThatPause_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("paused");
        QTest::newRow("active") << int(Qt::ApplicationActive) << false;
        // Inactive does not pause, since an app that has merely lost the focus may still be in
        // view.
        QTest::newRow("inactive") << int(Qt::ApplicationInactive) << false;
        QTest::newRow("hidden") << int(Qt::ApplicationHidden) << true;
        QTest::newRow("suspended") << int(Qt::ApplicationSuspended) << true;
    }
    void appStatesThatPause() {
        QFETCH(int, state);
        QFETCH(bool, paused);
        QCOMPARE(pausedIn(Qt::ApplicationState(state)), paused);
    }

    // The playback rule, step by step, with a player that starts when told.
    void playbackFollowsItsInputs() {
        log_ = {};
        VideoPlayback::factory() = [this](const QUrl &url, const QMap<QString, QString> &headers) {
            ++log_.made;
            log_.urls << url.toString();
            log_.headers << headers;
            return std::unique_ptr<NetworkVideoPlayer>(std::make_unique<FakePlayer>(&log_, nextFails_, &release_));
        };
        nextFails_ = false;
        VideoPlayback p;
        p.setUrl(QStringLiteral("https://example.test/api/cv/feed/media/k1"));
        // Sets the app state outright, so the steps below do not depend on what the platform
        // reports for a test program.
        p.appState(Qt::ApplicationActive);
        QCOMPARE(p.state(), QStringLiteral("none"));
        // Not on: nothing is made.
        p.setCovered(true);
        // Covered is set before active, so there is no moment in which both conditions for playing
        // hold and a player would be made.
        p.setActive(true);
        QCOMPARE(log_.made, 0);
        // On: one player, starting; switched off and on again meanwhile: still one.
        p.setCovered(false);
        // Checked without waiting: the player is made, and the state becomes "starting", within
        // the setCovered() call itself.
        QCOMPARE(log_.made, 1);
        QCOMPARE(p.state(), QStringLiteral("starting"));
        p.setActive(false);
        p.setActive(true);
        QCOMPARE(log_.made, 1);
        endStart();
        QCOMPARE(p.state(), QStringLiteral("playing"));
        QCOMPARE(log_.plays, 1);
        // Covered (a sheet over the page): paused; uncovered: plays again.
        p.setCovered(true);
        QCOMPARE(p.state(), QStringLiteral("paused"));
        p.setCovered(false);
        QCOMPARE(p.state(), QStringLiteral("playing"));
        // The app hidden and back; inactive changes nothing.
        p.appState(Qt::ApplicationHidden);
        QCOMPARE(p.state(), QStringLiteral("paused"));
        // Going from hidden to inactive already resumes, because inactive is not a pausing state.
        p.appState(Qt::ApplicationInactive);
        QCOMPARE(p.state(), QStringLiteral("playing"));
        // Keeps the count so far: going from inactive to active while the video plays must not
        // call play() a second time.
        const int plays = log_.plays;
        p.appState(Qt::ApplicationActive);
        QCOMPARE(log_.plays, plays);
        // Switched off by the page.
        p.setActive(false);
        QCOMPARE(p.state(), QStringLiteral("paused"));
        QCOMPARE(log_.made, 1);
    }

    // Being switched off does not cancel a start under way; the wish to play is looked at again
    // when it ends. The player is then there but idle, hence "paused" and not "none".
    void aStartThatEndsWhileOffDoesNotPlay() {
        log_ = {};
        nextFails_ = false;
        VideoPlayback p;
        p.appState(Qt::ApplicationActive);
        p.setActive(true);
        p.setActive(false);
        endStart();
        QCOMPARE(log_.plays, 0);
        QCOMPARE(p.state(), QStringLiteral("paused"));
    }

    void aFailedStartIsFinal() {
        log_ = {};
        nextFails_ = true;
        VideoPlayback p;
        p.appState(Qt::ApplicationActive);
        p.setActive(true);
        endStart();
        QVERIFY(p.failed());
        QCOMPARE(p.state(), QStringLiteral("failed"));
        p.setActive(false);
        p.setActive(true);
        // Leaves time for a second start to show itself, should switching off and on have set one
        // off.
        QTest::qWait(20);
        QCOMPARE(log_.made, 1);
        QCOMPARE(log_.plays, 0);
        QVERIFY(p.failed());
    }

    // With an empty factory the playback fails inside setActive(), with no wait needed.
    void noPlayerOnThisPlatformFails() {
        VideoPlayback::factory() = nullptr;
        VideoPlayback p;
        p.appState(Qt::ApplicationActive);
        p.setActive(true);
        QVERIFY(p.failed());
    }

    void aTileGoneWhileStartingIsLeftAlone() {
        log_ = {};
        nextFails_ = false;
        VideoPlayback::factory() = [this](const QUrl &, const QMap<QString, QString> &) {
            ++log_.made;
            return std::unique_ptr<NetworkVideoPlayer>(std::make_unique<FakePlayer>(&log_, false, &release_));
        };
        // On the heap, so that the test can delete it while the start is still waiting.
        auto *p = new VideoPlayback;
        p->appState(Qt::ApplicationActive);
        p->setActive(true);
        QTRY_VERIFY(release_);
        delete p;
        // Dropped without being called: the start has to end by noticing that its player is gone,
        // and the 20 ms that follow give its poll time to do so.
        release_ = nullptr;
        QTest::qWait(20);
        QCOMPARE(log_.plays, 0);
    }

    void modelUpdatesChangedRowsInPlace() {
        FeedPostModel model;
        model.setRows(rows({"a", "b", "c"}));
        QList<PostRow> next = rows({"a", "b", "c"});
        next[1].likeLabel = QStringLiteral("1");
        next[1].liked = true;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRows(next);
        // Three rows are handed over but only the second differs, so a single dataChanged for row
        // 1 is expected. Telling the view about unchanged rows would fail here.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(model.data(model.index(1), FeedPostModel::LikeLabelRole).toString(), QStringLiteral("1"));
        // A share under way shows "…" instead of the count.
        next[2].sharing = true;
        next[2].shareLabel = QStringLiteral("4");
        model.setRows(next);
        // The row still holds "4"; the role picks the dots for as long as sharing is set.
        QCOMPARE(model.data(model.index(2), FeedPostModel::ShareLabelRole).toString(), QStringLiteral("…"));
    }
};

// Starts an application object, whose event loop drives the player's sleeps and the waiting
// macros. The include below is needed because a Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestFeedRules)
#include "test_feed_rules.moc"
