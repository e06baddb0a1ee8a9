// The video maker's rules as tables (formats, voice choice and samples, the job
// cards' texts, the shared file's name), and the following of running jobs on
// hand-fired timers against the local service: one round at a time, requests one
// after another, one "ready" notice per round, and an end when nothing runs or
// the page is gone.
#include "core/sitesfeed_rig.h"
#include "facilities/audio.h"
#include "feed/maker_rules.h"
#include "feed/video_maker.h"

#include <QJsonArray>

using namespace quel;
using namespace quel::feed;
using namespace quel::testing;

namespace {

// Timers that wait for the test: each after() is kept until fired or dropped.
class HandTimers final : public MakerTimers {
public:
    // The handle is only watched, not owned: it turns null once the timer's owner lets go of it,
    // and that is how a cancelled timer is told from one still waiting.
    struct Pending {
        int ms = 0;
        std::function<void()> fire;
        QPointer<QObject> handle;
    };
    // Entries stay here after they were fired or dropped, so the tests that follow jobs clear the
    // list before they make a page.
    QList<Pending> armed;

    // The returned object stands for the timer: keeping it keeps the timer armed, destroying it
    // cancels. No time passes by itself; "ms" is only noted down for the test to check.
    std::unique_ptr<QObject> after(int ms, std::function<void()> fire) override
    {
        auto handle = std::make_unique<QObject>();
        armed.append(Pending{ms, std::move(fire), handle.get()});
        return handle;
    }
    // The timers still held by their owner.
    QList<Pending> live() const
    {
        QList<Pending> out;
        for (const Pending &p : armed)
            if (p.handle) out.append(p);
        return out;
    }
    // Fires the newest timer still held, or returns false when there is none. The entry is not
    // taken off the list: it leaves live() only when its owner drops the handle.
    bool fireLast()
    {
        // Works on a copy, because firing may arm the next timer and so append to "armed" while
        // the callback is still running.
        const QList<Pending> l = live();
        if (l.isEmpty()) return false;
        l.last().fire();
        return true;
    }
};

// A player that plays nothing.
class QuietPlayer final : public AudioPlayer {
public:
    // Reports success at once, so the maker's page can be used without a sound device.
    QCoro::Task<bool> play(QString) override { co_return true; }
    void pause() override {}
    void resume() override {}
    void stop() override {}
};

// The arguments left out describe a job that has just begun: no step, 0 percent, place 0.
VideoJob job(const QString &status, const QString &step = {}, qint64 pct = 0, qint64 place = 0)
{
    VideoJob j;
    j.id = QStringLiteral("v1");
    j.status = status;
    j.step = step;
    j.pct = pct;
    j.place = place;
    return j;
}

} // namespace

class TestMakerRules : public QObject {
    Q_OBJECT
    HandTimers timers_;

private slots:
    void initTestCase()
    {
        // Both hooks are static and are set once, before any page is made. The page uses timers_
        // through a plain pointer, which is why it is a member that lasts for the whole run.
        VideoMakerScreenState::timers() = &timers_;
        VideoMakerScreenState::playerMaker() = [] { return std::make_unique<QuietPlayer>(); };
    }

    void theFormatsInTheirOrder()
    {
        // The position in the list is part of the rule, so the entries are checked by index and a
        // fourth format would have to be added here too.
        const QList<VideoFormat> &f = videoFormats();
        QCOMPARE(f.size(), 3);
        QCOMPARE(f[0].key, QStringLiteral("story"));
        QCOMPARE(f[0].label, QStringLiteral("📱 Status / Reels"));
        QCOMPARE(f[0].ratio, QStringLiteral("9:16"));
        QCOMPARE(f[1].key, QStringLiteral("square"));
        QCOMPARE(f[1].label, QStringLiteral("⬜ Square"));
        QCOMPARE(f[1].ratio, QStringLiteral("1:1"));
        QCOMPARE(f[2].key, QStringLiteral("wide"));
        QCOMPARE(f[2].label, QStringLiteral("🖥 Wide"));
        QCOMPARE(f[2].ratio, QStringLiteral("16:9"));
    }

    void voicesAfterALoad_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("settled");
        QTest::newRow("a listed hosted voice stays") << "a7" << true << true << "a7";
        QTest::newRow("the free voice with hosted voices on") << "server" << true << true << "server";
        // Usable, yet replaced: voiceUsable() looks only at the id and the hosted switch, while
        // settleVoice() also asks whether the voice is still listed, and falls back to "a4".
        QTest::newRow("a voice no longer listed") << "b2" << true << true << "a4";
        // With hosted voices off, the fallback is the free voice "server", although "a7" is in the
        // list.
        QTest::newRow("hosted voices off: a hosted one") << "a7" << false << false << "server";
        QTest::newRow("hosted voices off: the free one") << "server" << false << true << "server";
    }
    void voicesAfterALoad()
    {
        QFETCH(QString, id);
        QFETCH(bool, hosted);
        const QStringList listed{QStringLiteral("server"), QStringLiteral("a4"), QStringLiteral("a7")};
        QTEST(voiceUsable(id, hosted), "usable");
        QTEST(settleVoice(id, listed, hosted), "settled");
    }

    void theKeptChoiceReadBack_data()
    {
        // The dash lets a text column stand for std::nullopt, which is not the same as an entry
        // with unreadable content.
        QTest::addColumn<QString>("kept"); // "-" for no entry
        QTest::addColumn<QString>("id");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("speed");
        QTest::newRow("no entry") << "-" << "a4" << 1.0 << 0.96;
        QTest::newRow("all of it") << R"({"id":"a7","pitch":1.1,"speed":0.9})" << "a7" << 1.1 << 0.9;
        // The limits themselves are allowed: 1.25 and 0.8 are kept, while 1.26 and 1.21 in the
        // next row are not.
        QTest::newRow("the ends are taken") << R"({"id":"a7","pitch":1.25,"speed":0.8})" << "a7" << 1.25 << 0.8;
        // A value out of range goes back to its default instead of being moved to the nearest
        // limit, and the id is still taken.
        QTest::newRow("out of range keeps the defaults") << R"({"id":"a7","pitch":1.26,"speed":1.21})" << "a7" << 1.0 << 0.96;
        QTest::newRow("numbers as text are not numbers") << R"({"id":"a7","pitch":"1.1"})" << "a7" << 1.0 << 0.96;
        // Without a usable id the whole entry is ignored: even the valid pitch of 1.1 is not taken
        // over.
        QTest::newRow("an id that is no text keeps everything") << R"({"id":7,"pitch":1.1})" << "a4" << 1.0 << 0.96;
        QTest::newRow("not JSON") << "voice a7" << "a4" << 1.0 << 0.96;
        // Valid JSON, but not an object, so it counts as no entry.
        QTest::newRow("a list") << R"(["a7"])" << "a4" << 1.0 << 0.96;
    }
    void theKeptChoiceReadBack()
    {
        QFETCH(QString, kept);
        const std::optional<QString> entry = kept == QLatin1String("-") ? std::nullopt : std::optional<QString>(kept);
        const VoiceChoice c = restoreVoice(entry, VoiceChoice{});
        QTEST(c.id, "id");
        QTEST(c.pitch, "pitch");
        QTEST(c.speed, "speed");
        // What is written reads back the same.
        QCOMPARE(restoreVoice(keptVoiceText(c), VoiceChoice{}), c);
    }

    void whatAMakeRequestAndASampleCarry_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("sentId");
        QTest::addColumn<double>("sentPitch");
        QTest::addColumn<double>("sentSpeed");
        QTest::addColumn<QString>("sampleKey");
        QTest::newRow("a hosted voice as set") << "a7" << true << 1.12 << 0.88 << "a7" << 1.12 << 0.88 << "vs_a7_1.12_0.88";
        // The free voice is sent, and sampled, with the default pitch and speed, whatever the
        // sliders say.
        QTest::newRow("the free voice ignores the sliders") << "server" << true << 1.12 << 0.88 << "server" << 1.0 << 0.96
                                                            << "vs_server_1.0_0.96";
        // The two parts differ here on purpose: the request falls back to "server", but
        // sampleSettings() is not told about the hosted switch, so the sample keeps a7 and its
        // settings.
        QTest::newRow("hosted voices off") << "a7" << false << 1.12 << 0.88 << "server" << 1.0 << 0.96 << "vs_a7_1.12_0.88";
        // A whole number is written as "1.0", not "1", so that the same setting leads to the same
        // key.
        QTest::newRow("whole numbers keep a zero") << "a4" << true << 1.0 << 1.0 << "a4" << 1.0 << 1.0 << "vs_a4_1.0_1.0";
        QTest::newRow("the slider ends") << "a4" << true << 1.16 << 0.84 << "a4" << 1.16 << 0.84 << "vs_a4_1.16_0.84";
    }
    void whatAMakeRequestAndASampleCarry()
    {
        QFETCH(QString, id);
        QFETCH(bool, hosted);
        QFETCH(double, pitch);
        QFETCH(double, speed);
        const QJsonObject sent = voiceNow(VoiceChoice{id, pitch, speed}, hosted);
        // Exactly id, pitch and speed are sent; a further field would have to be added here on
        // purpose.
        QCOMPARE(sent.size(), 3);
        QTEST(sent.value(QLatin1String("id")).toString(), "sentId");
        QTEST(sent.value(QLatin1String("pitch")).toDouble(), "sentPitch");
        QTEST(sent.value(QLatin1String("speed")).toDouble(), "sentSpeed");
        QFETCH(QString, sampleKey);
        QCOMPARE(feed::sampleKey(sampleSettings(id, pitch, speed)), sampleKey);
        QVERIFY(sampleOf(sampleKey, id));
        // The id has to match in full: a sample of "a7" is not one of "a7x", although one id
        // begins with the other.
        QVERIFY(!sampleOf(sampleKey, id + QLatin1Char('x')));
    }

    // A kept choice may lie outside what the sliders can show: restoreVoice() takes a pitch of
    // 1.25, while the pitch slider ends at 1.16. The value is then shown at the nearest end, since
    // a slider cannot stand beyond its range.
    void theSlidersShowTheirNearestEnd_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("pitchShown");
        QTest::addColumn<double>("speedShown");
        QTest::newRow("inside") << 1.0 << 1.0 << 1.0;
        // The same 0.85 is below the pitch slider's low end but inside the speed slider's range,
        // so only the pitch is moved.
        QTest::newRow("a restored pitch of 0.85") << 0.85 << 0.88 << 0.85;
        QTest::newRow("a restored 1.25") << 1.25 << 1.16 << 1.12;
    }
    void theSlidersShowTheirNearestEnd()
    {
        QFETCH(double, value);
        QTEST(sliderValue(value, kPitchLow, kPitchHigh), "pitchShown");
        QTEST(sliderValue(value, kSpeedLow, kSpeedHigh), "speedShown");
    }

    void theJobCards_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("step");
        QTest::addColumn<qint64>("pct");
        QTest::addColumn<qint64>("place");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("percent");
        // Place 0 still reads "1 ahead of you". The numbers are written as 0LL because the columns
        // are qint64, and Qt Test insists on the exact type.
        QTest::newRow("queued at place 0") << "queued" << "" << 0LL << 0LL << "running" << "⏳ Waiting — 1 ahead of you" << 4;
        QTest::newRow("queued at place 3") << "queued" << "" << 0LL << 3LL << "running" << "⏳ Waiting — 3 ahead of you" << 4;
        QTest::newRow("voice") << "working" << "voice" << 0LL << 0LL << "running" << "⏳ Ilsena is speaking the lines…" << 4;
        QTest::newRow("pictures") << "working" << "pictures" << 25LL << 0LL << "running" << "⏳ Making the scenes…" << 25;
        QTest::newRow("tour") << "working" << "tour" << 50LL << 0LL << "running" << "⏳ Animating the screen scenes…" << 50;
        QTest::newRow("video") << "working" << "video" << 99LL << 0LL << "running" << "⏳ Putting the video together…" << 99;
        // A running card's percentage is held between 4 and 100, so 130 becomes 100 and -5 becomes
        // 4. A step the app does not know gets the general line.
        QTest::newRow("an unknown step") << "working" << "music" << 130LL << 0LL << "running" << "⏳ Starting…" << 100;
        QTest::newRow("no step, below zero") << "working" << "" << -5LL << 0LL << "running" << "⏳ Starting…" << 4;
        // A card that is not running has no bar, so its percentage is 0 whatever the job says,
        // here 40.
        QTest::newRow("failed") << "failed" << "" << 40LL << 0LL << "failed" << "The video could not be made." << 0;
        QTest::newRow("done") << "done" << "" << 100LL << 0LL << "done" << "✅ Video" << 0;
        // Only queued, working and failed are treated specially; any other status, even an empty
        // one, makes a finished card.
        QTest::newRow("an empty status is finished") << "" << "" << 0LL << 0LL << "done" << "✅ Video" << 0;
        QTest::newRow("another status is finished") << "archived" << "" << 0LL << 0LL << "done" << "✅ Video" << 0;
    }
    void theJobCards()
    {
        QFETCH(QString, status);
        QFETCH(QString, step);
        QFETCH(qint64, pct);
        QFETCH(qint64, place);
        // No service is started for this test: the row is put together directly from the job and
        // the store, without a reply to wait for.
        Client c(QStringLiteral("https://127.0.0.1:9"), QString(), QString());
        const JobRow r = jobRowOf(*c.store, job(status, step, pct, place), QString());
        QTEST(r.kind, "kind");
        QTEST(r.line, "line");
        QTEST(r.percent, "percent");
        // A file address belongs to finished cards and to no others, so a running or failed one
        // offers nothing to play or share.
        QCOMPARE(r.fileUrl.isEmpty(), r.kind != QLatin1String("done"));
    }

    // The job's own error is shown when there is one; the general sentence in the table above is
    // for a job without it.
    void aFailedJobShowsItsError()
    {
        VideoJob j = job(QStringLiteral("failed"));
        j.error = QStringLiteral("The voice service is down.");
        QCOMPARE(failedText(j), QStringLiteral("The voice service is down."));
    }

    void secondsAndShapes_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("made");
        QTest::newRow("zero") << 0.0 << "⏱ 0 sec · ✦ Made by Ilsena";
        QTest::newRow("below a half") << 12.49 << "⏱ 12 sec · ✦ Made by Ilsena";
        QTest::newRow("a half goes up") << 12.5 << "⏱ 13 sec · ✦ Made by Ilsena";
        // 2.5 tells this rounding from the kind that goes to the even number, which would give 2.
        // Halves go away from zero, so -2.5 becomes -3.
        QTest::newRow("another half") << 2.5 << "⏱ 3 sec · ✦ Made by Ilsena";
        QTest::newRow("a negative half goes down") << -2.5 << "⏱ -3 sec · ✦ Made by Ilsena";
        // Needs a case of its own, since turning NaN into an integer is undefined in C++.
        QTest::newRow("not a number") << qQNaN() << "⏱ 0 sec · ✦ Made by Ilsena";
    }
    void secondsAndShapes()
    {
        QFETCH(double, seconds);
        QTEST(madeLine(seconds), "made");
    }

    void theVideosShapeAndSharedName()
    {
        QCOMPARE(jobRatio(QStringLiteral("wide")), 16.0 / 9.0);
        QCOMPARE(jobRatio(QStringLiteral("square")), 1.0);
        QCOMPARE(jobRatio(QStringLiteral("story")), 9.0 / 16.0);
        // An unknown format gets the upright shape of "story" instead of an error.
        QCOMPARE(jobRatio(QStringLiteral("other")), 9.0 / 16.0);
        QCOMPARE(sharedVideoName(QStringLiteral("v12")), QStringLiteral("brovenhal_video_v12.mp4"));
        // Here unfit characters are replaced one by one, not dropped: "../" becomes three
        // underscores, which with the one ending the prefix makes four in a row.
        QCOMPARE(sharedVideoName(QStringLiteral("../a/b c_d")), QStringLiteral("brovenhal_video____a_b_c_d.mp4"));
        QCOMPARE(sharedVideoName(QStringLiteral("é")), QStringLiteral("brovenhal_video__.mp4"));
    }

    // ---- following the jobs, on hand-fired timers

    void theFollowingRunsOneRoundAtATimeAndEnds()
    {
        Rig rig;
        const QString asha = rig.user(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        // The order of adding matters: the store lists the newest first, so a round asks for q2
        // before w1, and the finished d3 is left out.
        rig.sfv().addVideoJob(asha, QJsonObject{{"id", "w1"}, {"status", "working"}, {"step", "voice"}});
        rig.sfv().addVideoJob(asha, QJsonObject{{"id", "q2"}, {"status", "queued"}});
        rig.sfv().addVideoJob(asha, QJsonObject{{"id", "d3"}, {"status", "done"}});
        auto c = rig.signedIn(asha);
        timers_.armed.clear();

        // Declared after the client, so it is destroyed first: the page holds only a plain pointer
        // to the client's store.
        auto maker = std::make_unique<VideoMakerScreenState>();
        QSignalSpy notices(maker.get(), &VideoMakerScreenState::noticed);
        maker->setStore(c->store.get());
        maker->start();
        // Loaded: one two-second timer for the two running jobs, and no request yet.
        QTRY_COMPARE(timers_.live().size(), 1);
        QCOMPARE(timers_.live().first().ms, 2000);
        QCOMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/w1")), 0);

        // A round: the running jobs one after another, in the store's order (the
        // newest first).
        QCOMPARE(c->store->videoJobs.first().id, QStringLiteral("d3"));
        rig.sfv().advanceVideos(4); // w1 finishes
        // Holds back the first answer of the round. As long as q2 is unanswered, w1 must not be
        // asked for.
        rig.service->delayHead(QStringLiteral("/api/video/jobs/q2"), 400);
        QVERIFY(timers_.fireLast());
        QTRY_COMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/q2")), 1);
        // Well short of the 400 ms delay, so the round is surely still waiting for q2 when the
        // count for w1 is checked.
        QTest::qWait(150);
        QCOMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/w1")), 0);
        // A follow asked for meanwhile arms nothing: it waits for the round.
        maker->follow();
        QVERIFY(timers_.live().isEmpty());
        QTRY_COMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/w1")), 1);
        QCOMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/d3")), 0);
        // One notice for the finished one, and the next round is armed for q2.
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Your video is ready."));
        QTRY_COMPARE(timers_.live().size(), 1);
        QVERIFY(maker->following());

        // Two that finish between the same two polls: still one notice.
        rig.sfv().addVideoJob(asha, QJsonObject{{"id", "q4"}, {"status", "queued"}});
        // The store has to learn of q4 first, because a round covers the running jobs the store
        // knows. wait() hands back something that tests false when the load went well.
        QVERIFY(!wait(c->store->loadVideo()));
        maker->follow();
        // A timer was already armed, and asking to follow again must not leave a second one beside
        // it, or two rounds could run at once.
        QCOMPARE(timers_.live().size(), 1);
        rig.sfv().advanceVideos(20); // q2 and q4 both finish
        QVERIFY(timers_.fireLast());
        QTRY_COMPARE(notices.size(), 2);
        // Leaves time for a second notice to arrive, so the count below is not taken too early.
        QTest::qWait(100);
        QCOMPARE(notices.size(), 2);
        // Nothing runs any more: nothing is armed.
        QVERIFY(timers_.live().isEmpty());
        QVERIFY(!maker->following());
    }

    void aFailedStatusIsAskedAgainAndAPageGoneStopsTheRound()
    {
        Rig rig;
        const QString asha = rig.user(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        rig.sfv().addVideoJob(asha, QJsonObject{{"id", "a1"}, {"status", "working"}, {"step", "tour"}, {"pct", 50}});
        // Added last and therefore asked first, which puts the failing request ahead of a1 in the
        // round.
        rig.sfv().addVideoJob(asha, QJsonObject{{"id", "a2"}, {"status", "queued"}});
        auto c = rig.signedIn(asha);
        timers_.armed.clear();
        auto maker = std::make_unique<VideoMakerScreenState>();
        maker->setStore(c->store.get());
        maker->start();
        QTRY_COMPARE(timers_.live().size(), 1);

        // The first status (a2, the newest) fails: ignored, the round goes on, and
        // a2 is asked again next round.
        rig.service->failWith(QStringLiteral("/api/video/jobs/a2"), 500, "{}");
        QVERIFY(timers_.fireLast());
        QTRY_COMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/a1")), 1);
        // An armed timer after the failure shows that the round went to its end and the following
        // did not stop.
        QTRY_COMPARE(timers_.live().size(), 1);
        QVERIFY(timers_.fireLast());
        QTRY_COMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/a2")), 2);
        QTRY_COMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/a1")), 2);
        QTRY_COMPARE(timers_.live().size(), 1);

        // The page goes while a request is under way: that one ends, nothing follows.
        rig.service->delayHead(QStringLiteral("/api/video/jobs/a2"), 300);
        QVERIFY(timers_.fireLast());
        // Waits until the request has reached the service; only then is the page removed in the
        // middle of a round.
        QTRY_COMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/a2")), 3);
        maker.reset();
        // Longer than the 300 ms delay, so the late answer has had time to arrive. If the round
        // went on without its page, a third request for a1 would show by now.
        QTest::qWait(700);
        QCOMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/a1")), 2);
        QVERIFY(timers_.live().isEmpty());
    }

    void anotherAccountNeverFollowsTheLastOnesJobs()
    {
        Rig rig;
        const QString asha = rig.user(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        rig.sfv().addVideoJob(asha, QJsonObject{{"id", "a1"}, {"status", "working"}});
        auto c = rig.signedIn(asha);
        timers_.armed.clear();
        auto maker = std::make_unique<VideoMakerScreenState>();
        maker->setStore(c->store.get());
        maker->start();
        QTRY_COMPARE(timers_.live().size(), 1);
        // Signed out: the jobs go from the store and the armed poll with them.
        QCoro::waitFor(c->store->logout());
        QTRY_VERIFY(timers_.live().isEmpty());
        QCOMPARE(maker->jobs()->rowCount(), 0);
        // The timer was never fired, so the job of the account that left was not asked for even
        // once.
        QCOMPARE(rig.service->requestCount(QStringLiteral("/api/video/jobs/a1")), 0);
    }

};

// Runs with a QCoreApplication only: these tests need an event loop for the requests and waits,
// but no display.
QTEST_GUILESS_MAIN(TestMakerRules)
#include "test_maker_rules.moc"
