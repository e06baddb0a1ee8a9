// The store's video-maker operations against the local service over HTTPS:
// the maker's state, making and following jobs, deleting them, the voice sample,
// posting a finished video, and keeping one account's jobs from another.
#include "sitesfeed_rig.h"

#include <QJsonArray>

using namespace quel;
using namespace quel::testing;

namespace {

// Builds the settings object that makeVideo and voiceSample take. The defaults suit tests where
// only the voice id matters; a test that is about pitch or speed passes its own.
QJsonObject voice(const QString &id, double pitch = 1.0, double speed = 0.96)
{
    return QJsonObject{{"id", id}, {"pitch", pitch}, {"speed", speed}};
}

// Gives n copies of one still JPEG as base64 data URLs. The pictures need not differ, since the
// tests only vary their number: 0 gives an empty list and 6 goes one over the limit of 5.
QStringList photoUrls(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("data:image/jpeg;base64,")
                   + QString::fromLatin1(service::SitesFeedVideo::stillJpeg().toBase64()));
    return out;
}

// Keeps the order of the list, so one comparison against a QStringList checks which jobs are
// there, how many there are and how they are sorted.
QStringList idsOf(const QList<VideoJob> &jobs)
{
    QStringList out;
    for (const VideoJob &j : jobs) out.append(j.id);
    return out;
}

// The pointer leads into store.videoJobs itself, so it holds only while that list is unchanged.
// Look the job up again after each call that may rewrite the list. An unknown id gives nullptr.
const VideoJob *jobIn(const QuelStore &store, const QString &id)
{
    for (const VideoJob &j : store.videoJobs)
        if (j.id == id) return &j;
    return nullptr;
}

} // namespace

// Checks the video maker from both ends. A test sets up the service through rig->sfv(), acts
// through the store of a signed-in client, then compares the store's videoJobs with what the
// service holds for the account. Jobs move on only when a test advances them, so each stage can be
// checked without timing. Slow answers and failures are forced per path on rig->service.
class Video : public QObject {
    Q_OBJECT

    std::unique_ptr<Rig> rig;
    // The account ids that rig->user returns, set afresh in init. They sign a client in and also
    // name the owner when a test adds or lists jobs directly on the service.
    QString asha, ravi;

    // Cuts the service's base URL off the front, because api->bytes is given a path while the
    // store hands out full URLs. It cuts by length alone, so the URL has to begin with that base.
    QString pathOf(const QString &url) const { return url.mid(rig->service->baseUrl().toString().size()); }

private slots:
    // Qt Test calls this before each test function and again for each data row, so jobs, forced
    // answers and maker settings never carry over from one row to the next.
    void init()
    {
        rig = std::make_unique<Rig>();
        asha = rig->user(QStringLiteral("asha@example.com"), QStringLiteral("Asha"));
        ravi = rig->user(QStringLiteral("ravi@example.com"), QStringLiteral("Ravi"));
    }
    // Qt Test also calls this after a test that failed, so the service ends with its test in
    // either case.
    void cleanup() { rig.reset(); }

    // In these rows the maker is ready when ffmpeg, magick and voiceOn are all true. The hosted
    // column has no part in that: "hosted voices off" still expects ready, and only gvoice turns
    // false.
    void theMakersState_data()
    {
        QTest::addColumn<bool>("ffmpeg");
        QTest::addColumn<bool>("magick");
        QTest::addColumn<bool>("voiceOn");
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<bool>("ready");
        QTest::newRow("all ready") << true << true << true << true << true;
        QTest::newRow("no voice yet") << true << true << false << true << false;
        QTest::newRow("no ffmpeg") << false << true << true << false << false;
        QTest::newRow("hosted voices off") << true << true << true << false << true;
    }
    // The store's calls return an optional error text: empty means success. That is why success is
    // written as QVERIFY(!wait(...)) throughout these tests.
    void theMakersState()
    {
        QFETCH(bool, ffmpeg);
        QFETCH(bool, magick);
        QFETCH(bool, voiceOn);
        QFETCH(bool, hosted);
        QFETCH(bool, ready);
        rig->sfv().setVideoReady(ffmpeg, magick, voiceOn);
        rig->sfv().setHostedVoices(hosted);
        auto c = rig->signedIn(asha);
        // Signing in does not fetch the maker's state. The flag turns true only with a loadVideo
        // that succeeds.
        QVERIFY(!c->store->videoLoaded);
        QVERIFY(!wait(c->store->loadVideo()));
        QVERIFY(c->store->videoLoaded);
        QCOMPARE(c->store->videoReady, ready);
        QCOMPARE(c->store->gvoice, hosted);
        // Three voices are expected in every row, also with hosted voices off. Whether hosted ones
        // may be used is told by gvoice, not by a shorter list.
        QCOMPARE(c->store->voices.size(), 3);
        QCOMPARE(c->store->voices[0].id, QStringLiteral("server"));
        QVERIFY(c->store->videoJobs.isEmpty());
    }

    // Feeds loadVideo one well-formed answer with wrong types inside. The load still succeeds, and
    // each bad value falls back on its own: "yes" and 1 do not count as true, the bare string
    // among the voices is dropped (three entries become two), a voice without a name shows its id,
    // the number 7 becomes the id "7", and the text "50" gives pct 0.
    void answersReadDefensively()
    {
        auto c = rig->signedIn(asha);
        const QJsonObject answer{{"ready", QJsonObject{{"ffmpeg", true}, {"magick", true}, {"voice", "yes"}}},
                                 {"gvoice", 1},
                                 {"voices", QJsonArray{QJsonObject{{"id", "a4"}}, QStringLiteral("x"), QJsonObject{{"id", 7}, {"name", "Seven"}}}},
                                 {"videos", QJsonArray{QJsonObject{{"id", "v1"}, {"pct", "50"}, {"status", "working"}}}}};
        // failWith sets the answer for a path whatever the status, so with 200 it serves to hand
        // the store a made-up success.
        rig->service->failWith(QStringLiteral("/api/video"), 200, jsonText(answer));
        QVERIFY(!wait(c->store->loadVideo()));
        QVERIFY(!c->store->videoReady);
        QVERIFY(!c->store->gvoice);
        QCOMPARE(c->store->voices.size(), 2);
        QCOMPARE(c->store->voices[0].name, QStringLiteral("a4"));
        QCOMPARE(c->store->voices[1].id, QStringLiteral("7"));
        QCOMPARE(c->store->videoJobs.size(), 1);
        QCOMPARE(c->store->videoJobs[0].pct, 0);
        QVERIFY(c->store->videoJobs[0].running());
    }

    void aFailedLoadKeepsTheSpinner()
    {
        auto c = rig->signedIn(asha);
        // The forced answer is used up by one request. The second loadVideo below reaches the real
        // handler with nothing reset in between.
        rig->service->failWith(QStringLiteral("/api/video"), 503, jsonText(QJsonObject{{"error", "Maker is asleep."}}));
        QCOMPARE(wait(c->store->loadVideo()).value_or(QString()), QStringLiteral("Maker is asleep."));
        QVERIFY(!c->store->videoLoaded);
        QVERIFY(!c->store->videoReady);
        QVERIFY(!wait(c->store->loadVideo())); // a pull-down that works
        QVERIFY(c->store->videoLoaded);
    }

    // Follows one job from makeVideo through each status to a file that can be fetched, then looks
    // at it from a second client of the same account.
    void aJobIsMadeAndFollowedToTheEnd()
    {
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        const auto made = wait(c->store->makeVideo(QStringLiteral("wide"), photoUrls(2),
                                                   QStringLiteral("Dhelan Mobile, Jaipur. Naye phone aur EMI!"),
                                                   voice(QStringLiteral("a4"), 1.1, 0.9)));
        QVERIFY2(!made.error, qPrintable(made.error.value_or(QString())));
        QVERIFY(made.job);
        const QString id = made.job->id;
        QCOMPARE(made.job->status, QStringLiteral("queued"));
        QCOMPARE(made.job->format, QStringLiteral("wide"));
        // makeVideo puts the new job into the list itself; no second loadVideo is needed to see
        // it.
        QCOMPARE(idsOf(c->store->videoJobs), QStringList{id});
        QVERIFY(c->store->videoJobs[0].running());

        struct Stage {
            int steps;
            const char *status;
            const char *step;
            int pct;
        };
        // Steps are counted from the stage before, not from the start: 1, then 1, 2 and 1 more
        // make five in all. The jump of 2 passes over "tour", the third step, which
        // jobsMoveOnThroughTheControlPath looks at. So the progress checked goes 0, 25, 75, 100.
        for (const Stage &s : {Stage{1, "working", "voice", 0}, Stage{1, "working", "pictures", 25},
                               Stage{2, "working", "video", 75}, Stage{1, "done", "", 100}}) {
            rig->sfv().advanceVideos(s.steps);
            // Advancing changes only the service. The store learns of it when videoStatus writes
            // the answer into its list, so this call has to come before the lookup.
            QVERIFY(!wait(c->store->videoStatus(id)));
            const VideoJob &j = *jobIn(*c->store, id);
            QCOMPARE(j.status, QLatin1String(s.status));
            QCOMPARE(j.step, QLatin1String(s.step));
            QCOMPARE(j.pct, s.pct);
        }
        const VideoJob &done = *jobIn(*c->store, id);
        QVERIFY(!done.running());
        QVERIFY(done.seconds > 0);
        // The title is the first 40 characters of the script, cut without regard to words: "EMI!"
        // loses its last two characters and leaves "EM".
        QCOMPARE(done.title, QStringLiteral("Dhelan Mobile, Jaipur. Naye phone aur EM"));
        const QByteArray file = wait(c->api->bytes(pathOf(c->store->videoUrl(id))));
        // An MP4 file starts with a four-byte box length followed by the box type "ftyp", so bytes
        // 4 to 7 show that a video came back and not an error text.
        QCOMPARE(file.mid(4, 4), QByteArray("ftyp"));

        // Another device of the same account finds it too.
        auto other = rig->signedIn(asha);
        wait(other->store->loadVideo());
        QCOMPARE(idsOf(other->store->videoJobs), QStringList{id});
        QCOMPARE(other->store->videoJobs[0].status, QStringLiteral("done"));
    }

    // Drives the job over HTTP through the /_test paths instead of calling the rig's objects.
    // Three steps from the queue bring it to "tour"; the fail call then ends it with a given text,
    // which the store must pass on as the job's error.
    void jobsMoveOnThroughTheControlPath()
    {
        auto c = rig->signedIn(asha);
        const auto made = wait(c->store->makeVideo(QStringLiteral("story"), {}, QStringLiteral("Five words are enough here"), voice(QStringLiteral("server"))));
        wait(c->api->req(QStringLiteral("POST"), QStringLiteral("/_test/video/advance"), QJsonObject{{"steps", 3}}));
        QVERIFY(!wait(c->store->videoStatus(made.job->id)));
        QCOMPARE(c->store->videoJobs[0].step, QStringLiteral("tour"));
        wait(c->api->req(QStringLiteral("POST"), QStringLiteral("/_test/video/fail"),
                         QJsonObject{{"id", made.job->id}, {"error", "The voice could not be made."}}));
        QVERIFY(!wait(c->store->videoStatus(made.job->id)));
        QCOMPARE(c->store->videoJobs[0].status, QStringLiteral("failed"));
        QCOMPARE(c->store->videoJobs[0].error, QStringLiteral("The voice could not be made."));
        QVERIFY(!c->store->videoJobs[0].running());
    }

    // Jobs wait in one queue across accounts, and place counts those ahead. Ravi's job is made
    // first, so Asha's starts at 1.
    void aQueuedJobKnowsItsPlace()
    {
        auto r = rig->signedIn(ravi);
        auto c = rig->signedIn(asha);
        QVERIFY(!wait(r->store->makeVideo(QStringLiteral("story"), {}, QStringLiteral("Ravi's first video"), voice(QStringLiteral("server")))).error);
        const auto made = wait(c->store->makeVideo(QStringLiteral("square"), {}, QStringLiteral("Asha's video"), voice(QStringLiteral("server"))));
        QCOMPARE(made.job->place, 1);
        // All five steps go to Ravi's job, from queued to done, and none to Asha's. Hers moves up
        // to place 0 but is still "queued"; it takes a sixth step to make it "working".
        rig->sfv().advanceVideos(5); // Ravi's job works and ends
        QVERIFY(!wait(c->store->videoStatus(made.job->id)));
        QCOMPARE(c->store->videoJobs[0].place, 0);
        QCOMPARE(c->store->videoJobs[0].status, QStringLiteral("queued"));
        rig->sfv().advanceVideos(1);
        QVERIFY(!wait(c->store->videoStatus(made.job->id)));
        QCOMPARE(c->store->videoJobs[0].status, QStringLiteral("working"));
    }

    // Jobs are added from old1 to old5 and listed newest first. Making a sixth puts it in front
    // and pushes out the oldest, old1, so the list stays at five.
    void theListKeepsFiveJobs()
    {
        for (int i = 1; i <= 5; ++i)
            rig->sfv().addVideoJob(asha, QJsonObject{{"id", QStringLiteral("old%1").arg(i)}, {"status", "done"}});
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        QCOMPARE(idsOf(c->store->videoJobs), (QStringList{"old5", "old4", "old3", "old2", "old1"}));
        const auto made = wait(c->store->makeVideo(QStringLiteral("story"), {}, QStringLiteral("One more video"), voice(QStringLiteral("server"))));
        QCOMPARE(idsOf(c->store->videoJobs), (QStringList{made.job->id, "old5", "old4", "old3", "old2"}));
    }

    // Each row breaks one rule and keeps the rest valid, so the error text tells which check
    // refused it. The limits are tried just past the edge: 451 characters against 450, and 6
    // photos against 5. A known hosted voice while hosted voices are off ("a4") and an unknown
    // voice ("zz") give different texts.
    void makeFailures_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("photos");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("voiceId");
        QTest::addColumn<QString>("error");
        const QString script = QStringLiteral("A fine script");
        QTest::newRow("maker not ready") << false << true << "story" << 0 << script << "server" << "The video maker is being set up. Please try a little later.";
        QTest::newRow("script too short") << true << true << "story" << 0 << "Hey " << "server" << "Write a script of at least 5 characters.";
        QTest::newRow("script too long") << true << true << "story" << 0 << QString(451, QLatin1Char('a')) << "server" << "The script can have at most 450 characters.";
        QTest::newRow("unknown format") << true << true << "cinema" << 0 << script << "server" << "Choose a size for the video.";
        QTest::newRow("six photos") << true << true << "story" << 6 << script << "server" << "Up to 5 photos.";
        QTest::newRow("hosted voice while off") << true << false << "story" << 0 << script << "a4" << "This voice is not available right now.";
        QTest::newRow("unknown voice") << true << true << "story" << 0 << script << "zz" << "Choose a voice.";
    }
    void makeFailures()
    {
        QFETCH(bool, ready);
        QFETCH(bool, hosted);
        QFETCH(QString, format);
        QFETCH(int, photos);
        QFETCH(QString, script);
        QFETCH(QString, voiceId);
        QFETCH(QString, error);
        rig->sfv().setVideoReady(ready, true, true);
        rig->sfv().setHostedVoices(hosted);
        // A job that is already there makes the last two checks mean more: a refused request must
        // neither add a job nor disturb the old one, in the store or on the service.
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", "v0"}, {"status", "done"}});
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        const auto made = wait(c->store->makeVideo(format, photoUrls(photos), script, voice(voiceId)));
        QCOMPARE(made.error.value_or(QString()), error);
        QVERIFY(!made.job);
        QCOMPARE(idsOf(c->store->videoJobs), QStringList{QStringLiteral("v0")});
        QCOMPARE(rig->sfv().videoJobIds(asha), QStringList{QStringLiteral("v0")});
    }

    // The status is 200 but the body is an array, not a job object. makeVideo must report its
    // general error and add nothing, since a good status alone does not prove that a job was made.
    void anAnswerThatIsNoJobFails()
    {
        auto c = rig->signedIn(asha);
        rig->service->failWith(QStringLiteral("/api/video/auto"), 200, "[]");
        const auto made = wait(c->store->makeVideo(QStringLiteral("story"), {}, QStringLiteral("A fine script"), voice(QStringLiteral("server"))));
        QCOMPARE(made.error.value_or(QString()), QStringLiteral("Something went wrong. Please try again."));
        QVERIFY(c->store->videoJobs.isEmpty());
    }

    // Both clients load the list before the deletion, so the second one holds an outdated copy.
    // Asking for v1 there, or deleting it again, returns the service's error text, and the failed
    // status call leaves the entry in the list.
    void deletingAJob()
    {
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", "v1"}, {"status", "done"}});
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", "v2"}, {"status", "failed"}});
        auto c = rig->signedIn(asha);
        auto other = rig->signedIn(asha);
        wait(c->store->loadVideo());
        wait(other->store->loadVideo());
        QVERIFY(!wait(c->store->deleteVideo(QStringLiteral("v1"))));
        QCOMPARE(idsOf(c->store->videoJobs), QStringList{QStringLiteral("v2")});
        QCOMPARE(rig->sfv().videoJobIds(asha), QStringList{QStringLiteral("v2")});
        // The other device asks about the deleted job: its list does not change.
        QCOMPARE(wait(other->store->videoStatus(QStringLiteral("v1"))).value_or(QString()),
                 QStringLiteral("This video is not there any more."));
        QCOMPARE(idsOf(other->store->videoJobs), (QStringList{"v2", "v1"}));
        QCOMPARE(wait(other->store->deleteVideo(QStringLiteral("v1"))).value_or(QString()),
                 QStringLiteral("This video is not there any more."));
    }

    // A status answer may only update a job that is still listed. If it added the job when
    // missing, a deleted one would come back with the late answer.
    void aStatusForAJobDeletedMeanwhileAddsNothing()
    {
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", "v1"}, {"status", "working"}});
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", "v2"}, {"status", "done"}});
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        const QString path = QStringLiteral("/api/video/jobs/v1");
        rig->service->delayHead(path, 1000);
        // The task is kept instead of waited for, so its request is under way while the test goes
        // on to delete the job.
        QCoro::Task<std::optional<QString>> status = c->store->videoStatus(QStringLiteral("v1"));
        // The status request must have reached the service before failWith is set below. Both
        // requests use the same path, and the forced answer serves whichever comes first, so
        // without this wait it could go to the status call instead of the delete.
        QTRY_COMPARE(rig->service->requestCount(path), 1);
        // The user deletes the job while the status request waits; the status
        // answer still carries the job.
        rig->service->failWith(path, 200, jsonText(QJsonObject{{"ok", true}}));
        QVERIFY(!wait(c->store->deleteVideo(QStringLiteral("v1"))));
        QCOMPARE(idsOf(c->store->videoJobs), QStringList{QStringLiteral("v2")});
        // A QCoro task can be moved but not copied, hence std::move. Only after this wait has the
        // late answer been handled, which is why the list is compared a second time.
        QVERIFY(!wait(std::move(status)));
        QCOMPARE(idsOf(c->store->videoJobs), QStringList{QStringLiteral("v2")});
    }

    // The id holds a space and a slash. They have to travel as %20 and %2F, because a bare slash
    // would split the id into two path segments and name another resource. The status call, the
    // file URL and the delete are all tried, and the empty list at the end shows that the service
    // got back the same id.
    void jobIdsStayOnePathSegment()
    {
        const QString id = QStringLiteral("my job/1");
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", id}, {"status", "done"}});
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        QVERIFY(!wait(c->store->videoStatus(id)));
        QVERIFY(rig->service->requestPaths().contains(QStringLiteral("/api/video/jobs/my%20job%2F1")));
        QVERIFY(c->store->videoUrl(id).endsWith(QStringLiteral("/api/video/jobs/my%20job%2F1/file")));
        QVERIFY(!wait(c->store->deleteVideo(id)));
        QVERIFY(rig->sfv().videoJobIds(asha).isEmpty());
    }

    // An empty error means that the sample is expected to succeed. Pitch 1.1 is accepted and 2.0
    // is refused, with a text of its own apart from the voice errors.
    void voiceSamples_data()
    {
        QTest::addColumn<bool>("hosted");
        QTest::addColumn<QString>("voiceId");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<QString>("error");
        QTest::newRow("free voice") << true << "server" << 1.0 << "";
        QTest::newRow("hosted voice") << true << "a4" << 1.1 << "";
        QTest::newRow("hosted voice while off") << false << "a4" << 1.0 << "This voice is not available right now.";
        QTest::newRow("unknown voice") << true << "zz" << 1.0 << "Choose a voice.";
        QTest::newRow("pitch out of range") << true << "a7" << 2.0 << "The voice settings are not right.";
    }
    void voiceSamples()
    {
        QFETCH(bool, hosted);
        QFETCH(QString, voiceId);
        QFETCH(double, pitch);
        QFETCH(QString, error);
        rig->sfv().setHostedVoices(hosted);
        auto c = rig->signedIn(asha);
        if (!error.isEmpty()) {
            // voiceSample returns the sound bytes, so it has no optional error to hand back. Its
            // failure is raised instead, and raisedBy gives the text.
            QCOMPARE(raisedBy(c->store->voiceSample(voice(voiceId, pitch))), error);
            return;
        }
        const QByteArray wav = wait(c->store->voiceSample(voice(voiceId, pitch)));
        // A WAV file opens with "RIFF", a four-byte size and then "WAVE" at byte 8. The size check
        // below rules out a file that is only a header.
        QVERIFY(wav.startsWith("RIFF"));
        QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));
        QVERIFY(wav.size() > 10000);
        // Other settings give another sample.
        const QByteArray slower = wait(c->store->voiceSample(voice(voiceId, pitch, 0.85)));
        // Speed 0.85 is slower than the helper's default of 0.96, so the same sample lasts longer
        // and takes more bytes. Equal sizes would mean that the speed was not used.
        QVERIFY(slower.size() > wav.size());
    }

    // Posting makes the video reachable for others through the feed, while the job itself stays
    // private. Ravi gets the same bytes from the post's media URL, yet is refused at the job's own
    // file URL.
    void aFinishedVideoIsPostedForEveryone()
    {
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", "v1"}, {"status", "done"}, {"title", "Diwali offer"}, {"text", "Diwali offer at Dhelan"}});
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        wait(c->store->loadFeed(false, true));
        // A copy, so the job passed on does not depend on the store's list staying as it is during
        // the call.
        const VideoJob job = c->store->videoJobs[0];
        QVERIFY(!wait(c->store->shareVideoToPost(job, job.title)));
        QCOMPARE(c->store->videoPosts.size(), 1);
        const FeedPost post = c->store->videoPosts[0];
        // The post carries the text given to shareVideoToPost, here the job's title, and not the
        // job's longer text "Diwali offer at Dhelan".
        QCOMPARE(post.text, QStringLiteral("Diwali offer"));
        QVERIFY(post.video());
        QVERIFY(post.mine);

        auto r = rig->signedIn(ravi);
        wait(r->store->loadFeed(false, true));
        QCOMPARE(r->store->videoPosts.size(), 1);
        QCOMPARE(r->store->videoPosts[0].authorName, QStringLiteral("Asha"));
        const QByteArray posted = wait(r->api->bytes(pathOf(r->store->feedMediaUrl(r->store->videoPosts[0].media[0]))));
        QCOMPARE(posted, wait(c->api->bytes(pathOf(c->store->videoUrl(QStringLiteral("v1"))))));
        // Ravi cannot fetch Asha's job file himself.
        QCOMPARE(raisedBy(r->api->bytes(pathOf(r->store->videoUrl(QStringLiteral("v1"))))),
                 QStringLiteral("That file is not there any more."));
    }

    // The fault column picks the request that fails: "upload" the media upload, "post" the
    // creation of the post. An empty fault forces nothing; there the job is still "working", so
    // the service itself has no file to give.
    void postingFailures_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("fault"); // "", "upload", "drop"
        QTest::addColumn<QString>("error");
        QTest::newRow("not finished") << "working" << "" << "That file is not there any more.";
        QTest::newRow("upload refused") << "done" << "upload" << "This file is too big.";
        QTest::newRow("post refused") << "done" << "post" << "Posting is paused.";
    }
    void postingFailures()
    {
        QFETCH(QString, status);
        QFETCH(QString, fault);
        QFETCH(QString, error);
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", "v1"}, {"status", status}});
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        if (fault == QLatin1String("upload"))
            rig->service->failWith(QStringLiteral("/api/cv/feed/media"), 413, jsonText(QJsonObject{{"error", "This file is too big."}}));
        if (fault == QLatin1String("post"))
            rig->service->failWith(QStringLiteral("/api/cv/feed"), 503, jsonText(QJsonObject{{"error", "Posting is paused."}}));
        QCOMPARE(wait(c->store->shareVideoToPost(c->store->videoJobs[0], QStringLiteral("Title"))).value_or(QString()), error);
        // Whichever stage fails, no post may show up in the store, and the phase stays ready: a
        // 503 or 413 here must not sign the user out as a 401 does.
        QVERIFY(c->store->videoPosts.isEmpty());
        QCOMPARE(c->store->phase, Phase::ready);
    }

    // Checks both ways out of an account, a logout by the user and a 401 from the service, with
    // another account signing in between them on the same client.
    void aSignOutTakesTheMakersStateAndVoiceChoiceAway()
    {
        rig->sfv().addVideoJob(asha, QJsonObject{{"id", "va"}, {"status", "done"}, {"title", "Asha's sale"}});
        rig->sfv().addVideoJob(ravi, QJsonObject{{"id", "vr"}, {"status", "done"}, {"title", "Ravi's shop"}});
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        QCOMPARE(idsOf(c->store->videoJobs), QStringList{QStringLiteral("va")});
        // The voice choice is stored under one key for the whole device, so it has to go at
        // sign-out or the next account would inherit it. The commrules key ends with the user id
        // and can stay without mixing accounts.
        c->secure.write(QuelStore::kVideoVoiceKey, QStringLiteral("{\"id\":\"a7\",\"pitch\":1.1,\"speed\":0.9}"));
        c->secure.write(QStringLiteral("commrules:") + asha, QStringLiteral("1"));

        // Signed out: nothing of Asha's maker is left on the device...
        wait(c->store->logout());
        QVERIFY(c->store->videoJobs.isEmpty());
        QVERIFY(c->store->voices.isEmpty());
        QVERIFY(!c->store->videoLoaded);
        QVERIFY(!c->store->videoReady);
        QVERIFY(!c->store->gvoice);
        QVERIFY(!c->secure.values.contains(QuelStore::kVideoVoiceKey));
        // ...while what is kept per user stays.
        QCOMPARE(c->secure.values.value(QStringLiteral("commrules:") + asha), QStringLiteral("1"));

        // Another account signs in and sees only its own jobs.
        c->takeSession(rig->service->newSession(ravi));
        QVERIFY(rig->start(*c, ravi));
        // Checked before loadVideo on purpose: the list must be empty by itself, not merely
        // overwritten by Ravi's jobs once they load.
        QVERIFY(c->store->videoJobs.isEmpty());
        QVERIFY(!wait(c->store->loadVideo()));
        QCOMPARE(idsOf(c->store->videoJobs), QStringList{QStringLiteral("vr")});

        // A session the service ends takes them away too.
        rig->service->failWith(QStringLiteral("/api/cv/sites"), 401, jsonText(QJsonObject{{"error", "Please sign in again."}}));
        wait(c->store->loadSites(true));
        QCOMPARE(c->store->phase, Phase::signedOut);
        QVERIFY(c->store->videoJobs.isEmpty());
    }

    // A request that outlives its session must not write into the next one. The answer is held
    // back for 1500 ms, during which Asha's session ends and Ravi's starts on the same store.
    void aLateJobOfOneAccountNeverReachesAnother()
    {
        auto c = rig->signedIn(asha);
        wait(c->store->loadVideo());
        rig->service->delayHead(QStringLiteral("/api/video/auto"), 1500);
        QCoro::Task<QuelStore::VideoMade> make = c->store->makeVideo(
            QStringLiteral("story"), {}, QStringLiteral("Asha's private video"), voice(QStringLiteral("server")));
        // Asha's session ends on this device and Ravi signs in before the answer.
        rig->service->failWith(QStringLiteral("/api/cv/sites"), 401, jsonText(QJsonObject{{"error", "Please sign in again."}}));
        wait(c->store->loadSites(true));
        QCOMPARE(c->store->phase, Phase::signedOut);
        c->takeSession(rig->service->newSession(ravi));
        QVERIFY(rig->start(*c, ravi));
        QCOMPARE(c->store->userId, ravi);
        // Lets the late answer arrive before anything is compared. What the call returns does not
        // matter here, only what it leaves in the store.
        wait(std::move(make));
        // Shows that the request did get through, so the empty list below comes from the store
        // dropping the answer and not from a request that was never sent.
        QCOMPARE(rig->sfv().videoJobIds(asha).size(), 1); // the service made it for Asha
        QVERIFY(c->store->videoJobs.isEmpty());
        // Loading for Ravi afterwards must bring nothing either, which shows that the service did
        // not file the job under his account.
        QVERIFY(!wait(c->store->loadVideo()));
        QVERIFY(c->store->videoJobs.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, which gives the event loop that the waits need without
// a display. The .moc include has to follow because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(Video)
#include "test_video.moc"
