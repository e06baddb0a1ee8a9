// The video maker on screen, in the POST tab of the demo world: the input cards
// and the jobs the account already has, a script too short, a voice sample, a
// photo picked in the file dialog, a job made and watched to its end, posted on
// POST, and a finished video deleted. Real clicks and typing; a screenshot of
// each state.
#include "chat/home_rig.h"
#include "ui/file_dialog_driver.h"

#include "core/private_dir.h"
#include "facilities/audio.h"
#include "facilities/gst_net_video.h"
#include "feed/job_video.h"
#include "feed/share_out.h"
#include "feed/video_playback.h"
#include "feed/new_post.h"
#include "feed/video_maker.h"
#include "service/demo_feed.h"
#include "service/local_service.h"
#include "service/sites_feed_video.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

using namespace quel;
using namespace quel::screens;

#undef QTRY_VERIFY
// Raised from Qt Test's default of five seconds, since several waits here span a delayed answer, a
// poll or a whole clip. A condition that holds earlier ends the wait at once.
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)

// The speaker: a sample plays until it is paused or another starts (a real sink
// would end the short sample before the test looks).
class HeldPlayer final : public AudioPlayer {
public:
    // Answers yes for a file of more than 44 bytes. A missing file has size 0 and so gives no,
    // which makes a sample that was never saved count as not played. No end of playback is ever
    // reported from here.
    QCoro::Task<bool> play(QString path) override { co_return QFileInfo(path).size() > 44; }
    // Nothing sounds, so there is nothing to halt; the "playing" mark the tests look at is kept by
    // the page, not by this class.
    void pause() override {}
    void resume() override {}
    void stop() override {}
};

// The slots run in the order they are declared and build on each other: the picked photo and the
// chosen voice are still there when the video is made, that video is then played and posted, and
// "old/1" is shared before the last test deletes it. Moving a slot or running one alone changes
// what the others find.
class TestScreenVideoMaker : public QObject {
    Q_OBJECT
    HomeRig rig_;
    // Stands in for the user's home during the run, and is removed with everything in it when the
    // test object goes.
    QTemporaryDir home_;

    QString me() const { return rig_.demo.users.at(0); }
    service::SitesFeedVideo &sfv() const { return rig_.service->sitesFeedVideo(); }
    QQuickItem *item(const QString &name) const { return rig_.item(name); }
    QObject *popup(const QString &name) const { return rig_.popup(name); }
    QString home(const QString &rel) const { return home_.filePath(rel); }

    QList<QQuickItem *> all(const QString &name, QQuickItem *in = nullptr) const { return rig_.all(name, in); }
    QQuickItem *maker() const { return item(QStringLiteral("videoMakerScreen")); }
    // Null whenever the maker is not on the page. Leaving the segment and coming back makes a new
    // screen with a new state, so don't keep this pointer across such a change.
    VideoMakerScreenState *state() const {
        QQuickItem *m = maker();
        return m ? m->findChild<VideoMakerScreenState *>() : nullptr;
    }
    // The check is needed because a null scope is the same as giving none to all(), which would no
    // longer limit the search to the maker.
    QList<QQuickItem *> cards() const { return maker() ? all(QStringLiteral("jobCard"), maker()) : QList<QQuickItem *>(); }
    // Finds a card by its job's id and not by its place, as a new job is put in front of the older
    // ones. Null when the job has no card, which is how the last test sees that it was deleted.
    QQuickItem *card(const QString &jobId) const {
        for (QQuickItem *c : cards())
            if (c->property("jobId").toString() == jobId) return c;
        return nullptr;
    }
    QQuickItem *voiceChip(const QString &id) const {
        for (QQuickItem *c : all(QStringLiteral("voiceChip")))
            if (c->property("voiceId").toString() == id) return c;
        return nullptr;
    }
    QString toastText() const { return textOf(item(QStringLiteral("toastText"))); }
    // Brings an item of the maker's list into the window, as scrolling would.
    QQuickItem *inView(QQuickItem *it) {
        // Without an item or a list there is nothing to scroll, and the item goes back as it came,
        // so a null reaches the caller's own check.
        QQuickItem *list = shown(maker(), QStringLiteral("makerList"));
        if (!it || !list) return it;
        // Measured in the list's content and not in the window, so the result doesn't depend on
        // how far the list is scrolled already.
        const QRectF r = it->mapRectToItem(list->property("contentItem").value<QQuickItem *>(),
                                           QRectF(0, 0, it->width(), it->height()));
        // Content shorter than the list would give a negative limit, and std::clamp needs its
        // upper bound to be no less than its lower one.
        const double maxY = std::max(0.0, list->property("contentHeight").toDouble() - list->height());
        // Puts the item's middle at the list's middle, as far as the ends allow. With a list 800
        // high and content of 2000, maxY is 1200: a middle at 1000 gives 600, one at 300 gives
        // -100 and so 0, and one at 1900 gives 1500 and so 1200.
        list->setProperty("contentY", std::clamp(r.center().y() - list->height() / 2, 0.0, maxY));
        // The scroll moves the item in the window, so the view has to come to rest before a click
        // is aimed at it or a screenshot is taken.
        settle(rig_.view());
        return it;
    }
    void clickIn(QQuickItem *it) { click(rig_.view(), inView(it)); }
    void goTab(int index) { rig_.goTab(index); }
    void segment(int index) {
        const QList<QQuickItem *> segs = all(QStringLiteral("segment"));
        // A wrong count fails the test and leaves this helper before at(index) could reach past
        // the end. Index 0 is the videos and 1 the maker.
        QCOMPARE(segs.size(), 3);
        click(rig_.view(), segs.at(index));
    }
    static QByteArray jpeg(QSize size, QColor colour) {
        QImage img(size, QImage::Format_RGB32);
        // A new QImage holds undefined pixels until it is filled.
        img.fill(colour);
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "JPEG", 90);
        return out;
    }

private slots:
    // The folders, the environment and the player are set before the rig starts, so that the app
    // comes up with them already in place.
    void initTestCase() {
        QVERIFY(home_.isValid());
        // The photo test writes its picture here and then looks for it in the file dialog, so the
        // folder has to exist.
        QVERIFY(QDir().mkpath(home(QStringLiteral("Pictures"))));
        qputenv("HOME", home(QString()).toUtf8());
        qputenv("XDG_CONFIG_HOME", home(QStringLiteral(".config")).toUtf8());
        // A private folder of this run's own: another app starting empties the shared one.
        setPrivateMediaDir(home(QStringLiteral("private")));
        // The maker's screen is made only when its segment is opened, so replacing the player here
        // comes in time for every sample.
        VideoMakerScreenState::playerMaker() = [] { return std::make_unique<HeldPlayer>(); };
        rig_.beforeApp = [this] {
            // The slash in the id is deliberate: it must be turned into something else in a file
            // name and escaped in a request path, which the share and delete tests check. The 12.5
            // seconds test the rounding on the card.
            sfv().addVideoJob(me(), QJsonObject{{"id", "old/1"}, {"status", "done"}, {"title", "Diwali sale at Dhelan Mobile"},
                                                {"format", "square"}, {"seconds", 12.5}});
            // Has neither a title nor an error text, so its card must fall back on wording of its
            // own.
            sfv().addVideoJob(me(), QJsonObject{{"id", "broken"}, {"status", "failed"}});
        };
        QVERIFY(rig_.start(QSize(1000, 900)));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("homeScreen")), 30000);
        QTRY_COMPARE(item(QStringLiteral("homeScreen"))->opacity(), 1.0);
    }
    void cleanupTestCase() { rig_.stop(); }

    void theMakerShowsItsCardsAndTheJobsThereAre() {
        goTab(2);
        QTRY_VERIFY(item(QStringLiteral("postPage")));
        // The maker is not merely hidden while another segment is chosen; it doesn't exist until
        // its segment is clicked.
        QVERIFY(!maker());
        segment(1);
        // The cards come from the account's jobs, so they are counted only after the state says it
        // has loaded.
        QTRY_VERIFY(state() && state()->loaded());
        QTRY_COMPARE(cards().size(), 2);
        QCOMPARE(textOf(item(QStringLiteral("makerTitle"))), QStringLiteral("Make a video with Ilsena"));
        QCOMPARE(textOf(item(QStringLiteral("makerCounter"))), QStringLiteral("0/450"));
        // The sizes, story chosen.
        const QList<QQuickItem *> chips = all(QStringLiteral("formatChip"));
        QCOMPARE(chips.size(), 3);
        QVERIFY(chips.at(0)->property("chosen").toBool());
        QCOMPARE(chips.at(1)->property("line").toString(), QStringLiteral("⬜ Square"));
        // The voices, "a4" chosen while hosted voices are on.
        QCOMPARE(all(QStringLiteral("voiceChip")).size(), 3);
        QCOMPARE(textOf(shown(voiceChip(QStringLiteral("server")), QStringLiteral("voiceName"))), QStringLiteral("Ilsena · free"));
        QVERIFY(voiceChip(QStringLiteral("a4"))->property("chosen").toBool());
        // The button is enabled although the script is empty: a missing or short script is refused
        // on the click, as the next test shows.
        QVERIFY(item(QStringLiteral("makeButton"))->isEnabled());
        // The finished video and the failed one.
        QQuickItem *done = card(QStringLiteral("old/1"));
        QVERIFY(done);
        QCOMPARE(textOf(shown(done, QStringLiteral("jobTitle"))), QStringLiteral("✅ Diwali sale at Dhelan Mobile"));
        // 12.5 seconds are rounded up to 13 for display.
        QCOMPARE(textOf(shown(done, QStringLiteral("jobMade"))), QStringLiteral("⏱ 13 sec · ✦ Made by Ilsena"));
        QQuickItem *area = shown(done, QStringLiteral("jobVideoBox"));
        QVERIFY(area);
        QCOMPARE(area->width(), area->height()); // square
        QCOMPARE(textOf(shown(done, QStringLiteral("jobPost"))), QStringLiteral("Post on POST"));
        QCOMPARE(textOf(shown(card(QStringLiteral("broken")), QStringLiteral("jobError"))),
                 QStringLiteral("The video could not be made."));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_start")));
        inView(done);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_jobs")));
    }

    void aShortScriptIsRefusedOnThePage() {
        QQuickItem *script = inView(item(QStringLiteral("makerScript")));
        typeInto(rig_.view(), script, QStringLiteral("  Hii "));
        // The counter takes the text as typed, spaces included: two, three letters and one more
        // make 6, though only three characters are left after trimming.
        QTRY_COMPARE(textOf(item(QStringLiteral("makerCounter"))), QStringLiteral("6/450"));
        clickIn(item(QStringLiteral("makeButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("makerNote"))), QStringLiteral("Upar box me apni script likhein (max 450 akshar)."));
        QVERIFY(state()->noteBad());
        // Nothing before this has asked for a video, so the count must still be zero: the refusal
        // comes from the page, not from the service.
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/video/auto")), 0);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_short_script")));
    }

    void aVoiceSampleIsPlayedAndTheVoiceChosen() {
        // Playing the sample is the only click made on this chip, and the checks below expect it
        // to choose the voice too, in place of "a4".
        clickIn(shown(voiceChip(QStringLiteral("a7")), QStringLiteral("voicePlay")));
        QTRY_COMPARE(rig_.service->requestCount(QStringLiteral("/api/video/voice")), 1);
        QTRY_VERIFY(voiceChip(QStringLiteral("a7"))->property("chosen").toBool());
        QTRY_VERIFY(shown(voiceChip(QStringLiteral("a7")), QStringLiteral("voicePlay"))->property("playing").toBool());
        // The choice is written to the secure store at once. The last test relies on this when a
        // new maker screen opens with "a7" still chosen.
        QCOMPARE(rig_.store()->secure->read(QuelStore::kVideoVoiceKey).value_or(QString()).contains(QStringLiteral("\"a7\"")), true);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_voice_sample")));
        // The same settings again pause it, without a new request.
        clickIn(shown(voiceChip(QStringLiteral("a7")), QStringLiteral("voicePlay")));
        QTRY_VERIFY(!shown(voiceChip(QStringLiteral("a7")), QStringLiteral("voicePlay"))->property("playing").toBool());
        // Still one request, so the second click only switched the sample off.
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/video/voice")), 1);
    }

    void aPhotoIsPickedInTheFileDialog() {
        // The space and the capital suffix are part of the test: the dialog has to list such a
        // name and the page has to read it.
        QFile f(home(QStringLiteral("Pictures/shop front.JPG")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Larger than the page sends, so it must be scaled down: 1600 wide becomes 1280, which at
        // the same proportions takes the height from 1200 to 960.
        f.write(jpeg(QSize(1600, 1200), QColor("#ec4899")));
        // Closed before the dialog opens, so that the whole picture is on disk when it is picked.
        f.close();
        clickIn(item(QStringLiteral("makerAddPhoto")));
        QVERIFY(pickInFileDialog(rig_.view(), QStringLiteral("shop front.JPG")));
        QTRY_COMPARE(state()->photoCount(), 1);
        // value(0) gives a null item instead of running past the end when no such label is shown.
        // The first of these labels counts the photos, of which five are allowed.
        QCOMPARE(textOf(all(QStringLiteral("makerCardSide")).value(0)), QStringLiteral("1/5"));
        // Prepared for the service: at most 1280 wide, as a JPEG data URL.
        QVERIFY(state()->photoUrls().first().startsWith(QStringLiteral("data:image/jpeg;base64,")));
        QImage prepared;
        QVERIFY(prepared.loadFromData(state()->photoBytes().first()));
        QCOMPARE(prepared.width(), 1280);
        auto *thumb = qobject_cast<BytesThumb *>(item(QStringLiteral("makerThumbPicture")));
        QVERIFY(thumb);
        // The small picture may be filled in after its item appears, hence a wait and not a plain
        // comparison.
        QTRY_COMPARE(thumb->image().width(), VideoMakerScreenState::kThumbWidth);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_photo")));
    }

    void aVideoIsMadeAndWatchedToItsEnd() {
        // Square, with a script of its own.
        clickIn(all(QStringLiteral("formatChip")).at(1));
        QTRY_COMPARE(state()->format(), QStringLiteral("square"));
        QQuickItem *script = inView(item(QStringLiteral("makerScript")));
        typeInto(rig_.view(), script, QStringLiteral("Naye phone aur EMI, sab ek jagah!"));
        // Trimming removes only spaces, so an exact match also proves that the "Hii" of the
        // earlier test was replaced and not added to.
        QTRY_COMPARE(state()->script().trimmed(), QStringLiteral("Naye phone aur EMI, sab ek jagah!"));
        // Keeps the request open for 800 ms, so that the label and the note of this short stage
        // can be checked before the job's card takes over.
        rig_.service->delayHead(QStringLiteral("/api/video/auto"), 800);
        clickIn(item(QStringLiteral("makeButton")));
        QTRY_COMPARE(textOf(item(QStringLiteral("makeLabel"))), QStringLiteral("🎬 Ilsena is working…"));
        QCOMPARE(textOf(item(QStringLiteral("makerNote"))), QStringLiteral("Ilsena aapki script bolkar video bana rahi hai…"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_making")));
        // The job waits first: the page is locked while it runs.
        QTRY_COMPARE(cards().size(), 3);
        // The newest job stands first in the store. The play and post tests find this video the
        // same way, so they depend on no later job being made.
        const QString id = rig_.store()->videoJobs.first().id;
        QTRY_VERIFY(textOf(shown(card(id), QStringLiteral("jobLine"))).startsWith(QStringLiteral("⏳ Waiting — ")));
        // The script is cleared once the job has been taken, while the page is still locked.
        QCOMPARE(textOf(item(QStringLiteral("makerCounter"))), QStringLiteral("0/450"));
        QVERIFY(!item(QStringLiteral("makeButton"))->isEnabled());
        QVERIFY(!item(QStringLiteral("makerScript"))->isEnabled());
        QVERIFY(!all(QStringLiteral("formatChip")).at(0)->isEnabled());
        QVERIFY(!item(QStringLiteral("pitchSlider"))->isEnabled());
        // What the service was asked for.
        QTRY_VERIFY(!sfv().videoJobIds(me()).isEmpty());
        inView(card(id));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_job_waiting")));

        // The service works on it; the page follows every two seconds.
        sfv().advanceVideos(2);
        QTRY_COMPARE(textOf(shown(card(id), QStringLiteral("jobLine"))), QStringLiteral("⏳ Making the scenes…"));
        QCOMPARE(textOf(shown(card(id), QStringLiteral("jobPercent"))), QStringLiteral("25%"));
        QQuickItem *fill = shown(card(id), QStringLiteral("jobBarFill"));
        // The filled part is the percentage of the bar's own width: on a bar 400 wide, 25% is 100.
        QCOMPARE(fill->width(), shown(card(id), QStringLiteral("jobBar"))->width() * 0.25);
        inView(card(id));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_job_working")));
        sfv().advanceVideos(3);
        QTRY_COMPARE(toastText(), QStringLiteral("Your video is ready."));
        // The title belongs to the finished card; while the job runs, the card shows its line and
        // percentage instead.
        QTRY_VERIFY(shown(card(id), QStringLiteral("jobTitle")));
        QCOMPARE(textOf(shown(card(id), QStringLiteral("jobTitle"))), QStringLiteral("✅ Naye phone aur EMI, sab ek jagah!"));
        QVERIFY(item(QStringLiteral("makeButton"))->isEnabled());
        // With no job left to wait for, the page must stop polling.
        QVERIFY(!state()->following());
        // The photos, the format and the voice stay for the next video.
        QCOMPARE(state()->photoCount(), 1);
        QCOMPARE(state()->format(), QStringLiteral("square"));
        inView(card(id));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_job_done")));
    }

    void aFinishedVideoPlaysInPlace() {
        // The real player over the local service, its sound going nowhere at
        // the pace of a speaker.
        const QString ca = rig_.data.filePath(QStringLiteral("ca.pem"));
        VideoPlayback::factory() = [ca](const QUrl &url, const QMap<QString, QString> &headers) {
            // The wrapping turns the pointer into one to the base class, which settles the
            // lambda's return type. "sync=true" makes the silent sink wait for the clock; without
            // it the clip would rush through and the times measured below would mean nothing.
            return std::unique_ptr<NetworkVideoPlayer>(
                std::make_unique<GstNetworkVideo>(url, headers, ca, "fakesink sync=true"));
        };
        const QString id = rig_.store()->videoJobs.first().id;
        QQuickItem *area = shown(card(id), QStringLiteral("jobVideo"));
        QVERIFY(shown(area, QStringLiteral("jobPlaySymbol")));
        clickIn(shown(area, QStringLiteral("jobVideoBox")));
        // The state belongs to this card's video area, and the pointer is used for the whole test,
        // so the card has to stay in place until the end.
        auto *player = area->findChild<JobVideoState *>();
        QVERIFY(player);
        QTRY_VERIFY(player->playing());
        // Counted from here: a clip that is not played at the clock's pace would
        // be over within a few milliseconds.
        QElapsedTimer played;
        played.start();
        QVERIFY(shown(area, QStringLiteral("jobVideoSpinner")));
        QVERIFY(!shown(area, QStringLiteral("jobPlaySymbol")));
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/video/jobs/") + id + QStringLiteral("/file")) > 0, true);
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_playing")));
        // Tapped again: paused, and it stays paused; once more: it goes on.
        clickIn(shown(area, QStringLiteral("jobVideoBox")));
        // Checked without waiting: the pause has to take effect within the click itself.
        QVERIFY(!player->playing());
        // Keeps the time played before the pause; the clock is restarted on resuming, so the pause
        // is left out of the sum.
        qint64 playedMs = played.elapsed();
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_paused")));
        // Longer than the whole two-second clip, so a player that went on by itself, or took the
        // silence for a failure, would be noticed.
        QTest::qWait(2500);
        QVERIFY(!player->playing());
        QVERIFY(!shown(area, QStringLiteral("jobVideoFailed")));
        clickIn(shown(area, QStringLiteral("jobVideoBox")));
        QVERIFY(player->playing());
        played.restart();
        // The two seconds run out by themselves, the rest of them after the pause.
        QTRY_VERIFY(!player->playing());
        playedMs += played.elapsed();
        // The two stretches are added, for example 300 ms before the pause and 1700 ms after it
        // make 2000. The limit of 1500 leaves room for what was played before the clock was
        // started.
        QVERIFY2(playedMs >= 1500, qPrintable(QString::number(playedMs)));
        QVERIFY(shown(area, QStringLiteral("jobVideoSpinner")));
        QVERIFY(!shown(area, QStringLiteral("jobVideoFailed")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_played")));
        // A tap plays it again from the start, for its whole length.
        clickIn(shown(area, QStringLiteral("jobVideoBox")));
        QVERIFY(player->playing());
        played.restart();
        QTRY_VERIFY(!player->playing());
        // A second run of nearly full length shows that it began at the start; going on from the
        // end would be over at once.
        QVERIFY2(played.elapsed() >= 1500, qPrintable(QString::number(played.elapsed())));
        QVERIFY(!shown(area, QStringLiteral("jobVideoFailed")));
        // Takes the test's factory away again, so that later tests don't get this player.
        VideoPlayback::factory() = {};
    }

    void aFinishedVideoIsSharedWithItsTitle() {
        QString words;
        QList<feed::SharedFile> files;
        bool answer = true;
        // The hook writes into this slot's local variables by reference and reads "answer" at each
        // call, which is how one hook serves both outcomes. It must be cleared before the slot
        // returns, or it would point at variables that are gone.
        feed::shareToAppsHook() = [&](QString w, QList<feed::SharedFile> f) -> QCoro::Task<bool> {
            words = w;
            files = f;
            co_return answer;
        };
        QQuickItem *old = card(QStringLiteral("old/1"));
        QVERIFY(old);
        clickIn(shown(old, QStringLiteral("jobShare")));
        // The video is fetched before it is shared, so the hook is reached some time after the
        // click.
        QTRY_COMPARE(files.size(), 1);
        QCOMPARE(words, QStringLiteral("Diwali sale at Dhelan Mobile\n🌐 https://brovenhal.example"));
        QCOMPARE(files.first().mime, QStringLiteral("video/mp4"));
        // The id's slash became "_" and the file stays in the private folder.
        QCOMPARE(QFileInfo(files.first().path).fileName(), QStringLiteral("brovenhal_video_old_1.mp4"));
        QCOMPARE(QFileInfo(files.first().path).absolutePath(), QFileInfo(home(QStringLiteral("private"))).absoluteFilePath());
        QFile shared(files.first().path);
        QVERIFY(shared.open(QIODevice::ReadOnly));
        QFile made(QStringLiteral(":/quel_service/made_square.mp4"));
        QVERIFY(made.open(QIODevice::ReadOnly));
        // The job's format is "square", so the shared file must match the service's square clip
        // byte for byte.
        QCOMPARE(shared.readAll(), made.readAll());
        QCOMPARE(toastText(), QStringLiteral("Getting the video ready…"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_shared")));
        // The desktop would not take it.
        answer = false;
        // Emptied so that the first share's file is not mistaken for one from the second.
        files.clear();
        clickIn(shown(card(QStringLiteral("old/1")), QStringLiteral("jobShare")));
        QTRY_COMPARE(toastText(), QStringLiteral("The video could not be shared. Please try again."));
        feed::shareToAppsHook() = {};
    }

    void aFinishedVideoIsPostedOnPost() {
        const QString id = rig_.store()->videoJobs.first().id;
        // Holds the post back for 800 ms, long enough to see "Posting…" and the disabled buttons.
        rig_.service->delayHead(QStringLiteral("/api/cv/feed"), 800);
        clickIn(shown(card(id), QStringLiteral("jobPost")));
        QTRY_COMPARE(textOf(shown(card(id), QStringLiteral("jobPost"))), QStringLiteral("Posting…"));
        // One post at a time: every post button is off meanwhile.
        for (QQuickItem *b : all(QStringLiteral("jobPost"))) QVERIFY(!b->isEnabled());
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_posting")));
        QTRY_COMPARE(toastText(), QStringLiteral("Posted on POST: everybody can see it for 24 hours."));
        // The POST page shows its videos again.
        QTRY_VERIFY(!maker());
        // Posting leaves the maker: the page goes back to segment 0 and the maker's screen is
        // gone, which is why the next test has to open it again.
        QCOMPARE(item(QStringLiteral("postPage"))->property("segment").toInt(), 0);
        QTRY_VERIFY(!rig_.store()->videoPosts.isEmpty());
        // The post takes the video's title as its text, and that title came from the script.
        QCOMPARE(rig_.store()->videoPosts.first().text, QStringLiteral("Naye phone aur EMI, sab ek jagah!"));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_posted")));
    }

    void aFinishedVideoIsDeleted() {
        segment(1);
        // This is a new screen, so its state is fetched again and its jobs have to load anew.
        QTRY_VERIFY(state() && state()->loaded());
        // Made anew: the script and photos are gone, the voice choice is kept.
        QCOMPARE(state()->photoCount(), 0);
        QTRY_VERIFY(voiceChip(QStringLiteral("a7")) && voiceChip(QStringLiteral("a7"))->property("chosen").toBool());
        QTRY_VERIFY(card(QStringLiteral("old/1")));
        inView(shown(card(QStringLiteral("old/1")), QStringLiteral("jobDelete")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_before_delete")));
        clickIn(shown(card(QStringLiteral("old/1")), QStringLiteral("jobDelete")));
        QTRY_VERIFY(popup(QStringLiteral("confirmDialog")));
        QCOMPARE(textOf(item(QStringLiteral("confirmTitle"))), QStringLiteral("Delete this video?"));
        QCOMPARE(textOf(item(QStringLiteral("confirmBody"))), QStringLiteral("It is taken off the server."));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_delete_ask")));
        // A plain click and not clickIn(), because the dialog lies over the page and is not part
        // of the maker's list.
        click(rig_.view(), item(QStringLiteral("confirmAction")));
        QTRY_COMPARE(toastText(), QStringLiteral("Video deleted."));
        QTRY_VERIFY(!card(QStringLiteral("old/1")));
        // The id went to the service as one path segment.
        QCOMPARE(rig_.service->requestCount(QStringLiteral("/api/video/jobs/old%2F1")), 1);
        // Checked at the service as well, since a card gone from the page alone would not prove
        // that the video was deleted.
        QVERIFY(!sfv().videoJobIds(me()).contains(QStringLiteral("old/1")));
        QVERIFY(screenshot(rig_.view(), QStringLiteral("maker_deleted")));
    }
};

QTEST_MAIN(TestScreenVideoMaker)
#include "test_screen_video_maker.moc"
