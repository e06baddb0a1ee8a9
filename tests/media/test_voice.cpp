/*
 * Tests voice messages in three layers: the pure rules for levels, bars and names; VoiceRecorder
 * and VoicePlayer driven through doubles; and the same two classes over real GStreamer pipelines
 * with a test source and a silent sink. The doubles are handed over as unique pointers, and where
 * a test has to steer one or read what was called, it keeps a raw pointer. The tests share one
 * private media folder, and some check that it is empty or holds exactly one recording, so a test
 * has to leave no recording behind.
 */
#include "media/voice.h"
#include "core/private_dir.h"
#include "facilities/gst_audio.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

using namespace quel;
using namespace std::chrono_literals;

namespace {

// Time moves only when a test adds to `now`, so lengths like 599 and 600 ms can be told apart
// exactly. The recorder gets a pointer to it, hence the tests declare the clock first and it
// outlives the recorder.
class TestClock final : public Clock {
public:
    qint64 now = 1'700'000'000'000;
    qint64 nowMs() const override { return now; }
};

// A recorder double: writes `bytes` at stop, levels as told.
class FakeRecorder final : public AudioRecorder {
public:
    bool allowed = true;
    bool startOk = true;
    bool stopOk = true;
    QByteArray bytes = QByteArray(400, 'a');
    std::optional<double> level = -25.0;
    QString path;
    int stops = 0;
    QCoro::Task<bool> hasPermission() override { co_return allowed; }
    QCoro::Task<bool> start(QString p, RecordSettings) override {
        path = p;
        co_return startOk;
    }
    std::optional<double> levelDb() override { return level; }
    QCoro::Task<bool> stop() override {
        ++stops;
        // A failed stop writes nothing, so a test that needs a partial or empty file puts it there
        // itself.
        if (stopOk) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
        }
        co_return stopOk;
    }
    bool failed() const override { return !stopOk; }
};

// A player double: plays at once; plays fail when told.
class FakePlayer final : public AudioPlayer {
public:
    bool playOk = true;
    QStringList played;
    int pauses = 0, resumes = 0, stops = 0;
    QCoro::Task<bool> play(QString path) override {
        played << path;
        co_return playOk;
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void stop() override { ++stops; }
};

template <typename T>
T await(QCoro::Task<T> task) {
    // waitFor() runs an event loop until the task is done, so timers and signals keep working
    // while a test waits.
    return QCoro::waitFor(std::move(task));
}

// The bytes are taken by value and live in the coroutine's own frame, so they outlast the lambda
// that called it.
QCoro::Task<std::optional<QByteArray>> give(std::optional<QByteArray> b) { co_return b; }

QCoro::Task<std::optional<QByteArray>> giveLater(std::optional<QByteArray> b, std::chrono::milliseconds wait) {
    co_await QCoro::sleepFor(wait);
    co_return b;
}

// What GStreamer makes of a file: its length in ms and whether it holds AAC audio.
struct Probe {
    // Stays at -1, a length no check accepts, when the file cannot be read.
    qint64 ms = -1;
    bool aac = false;
};
// Lets GStreamer's discoverer open the file, with ten seconds as its limit. If it cannot be
// created or does not report OK, the defaults come back, and the caller's checks on `aac` and `ms`
// fail.
Probe probe(const QString &path) {
    Probe out;
    GError *err = nullptr;
    GstDiscoverer *d = gst_discoverer_new(10 * GST_SECOND, &err);
    if (!d) return out;
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo *info = gst_discoverer_discover_uri(d, uri.constData(), &err);
    // An error and an info can come back together, so the error is only freed here and the info's
    // own result decides.
    if (err) g_error_free(err);
    if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
        // Nanoseconds to milliseconds: 1600000000 / 1000000 = 1600.
        out.ms = qint64(gst_discoverer_info_get_duration(info) / GST_MSECOND);
        GList *streams = gst_discoverer_info_get_audio_streams(info);
        for (GList *l = streams; l; l = l->next) {
            GstCaps *caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(l->data));
            const GstStructure *s = gst_caps_get_structure(caps, 0);
            int version = 0;
            // "audio/mpeg" also names MP3, whose mpegversion is 1; version 4 marks AAC.
            if (gst_structure_has_name(s, "audio/mpeg") && gst_structure_get_int(s, "mpegversion", &version) &&
                version == 4)
                out.aac = true;
            // `s` points into the caps, so they are released only after the last look at it.
            gst_caps_unref(caps);
        }
        gst_discoverer_stream_info_list_free(streams);
    }
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(d);
    return out;
}

} // namespace

class TestVoice : public QObject {
    Q_OBJECT

    QTemporaryDir media_;

    // Owner read and write and nothing else (Qt's "user" bits mirror the owner's).
    static constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // With the current user's bits masked out, a file of mode 0600 gives exactly kOwnerOnly, while
    // a right for group or others still shows.
    static QFileDevice::Permissions modeOf(const QString &path) {
        return QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    }

private slots:
    void initTestCase() {
        QVERIFY(media_.isValid());
        setPrivateMediaDir(media_.path() + QStringLiteral("/private"));
        // A static value, so it holds for all recorders of this process. At 20 ms a recording of
        // 1600 ms can give up to 80 levels, so short waits are enough.
        VoiceRecorder::levelEveryMs = 20;
    }
    // Runs after the last test. GStreamer cannot be used again in a process after gst_deinit(), so
    // this must not move into a cleanup after each test.
    void cleanupTestCase() {
        // GStreamer keeps its registry and plugin state until told to let go.
        if (gstReady()) gst_deinit();
    }

    // ---- the pure rules

    void levelsBecomeFractions_data() {
        QTest::addColumn<double>("db");
        QTest::addColumn<double>("level");
        // The scale is linear from -50 dB to 0 dB: -25 gives (-25 + 50) / 50 = 0.5. Values outside
        // it, minus infinity included, are held at 0 and 1.
        QTest::newRow("silence floor") << -50.0 << 0.0;
        QTest::newRow("below the floor") << -90.0 << 0.0;
        QTest::newRow("minus infinity") << -qInf() << 0.0;
        QTest::newRow("half") << -25.0 << 0.5;
        QTest::newRow("full") << 0.0 << 1.0;
        QTest::newRow("above full") << 6.0 << 1.0;
    }
    void levelsBecomeFractions() {
        QFETCH(double, db);
        QFETCH(double, level);
        QCOMPARE(levelOf(db), level);
    }

    void waveHasFortyBars_data() {
        QTest::addColumn<QList<double>>("levels");
        QTest::addColumn<QList<int>>("bars");
        QTest::newRow("no samples: 40 bars of 9") << QList<double>{} << QList<int>(40, 9);
        // A bar is level * 26 + 4 high, so 1.0 gives 30 and 0.0 gives 4. The 9 of the row above
        // stands apart from this and is used when there are no samples at all.
        QTest::newRow("one full sample") << QList<double>{1.0} << QList<int>(40, 30);
        QTest::newRow("silence") << QList<double>{0.0, 0.0} << QList<int>(40, 4);
        // Bars 0 to 19 show the first sample, bars 20 to 39 the second.
        QList<int> halves(20, 4);
        halves += QList<int>(20, 30);
        QTest::newRow("two samples split the bars") << QList<double>{0.0, 1.0} << halves;
        // 0.5 * 26 + 4 = 17 exactly; 0.25 * 26 + 4 = 10.5 rounds away from zero.
        QTest::newRow("rounding half away from zero") << QList<double>{0.25} << QList<int>(40, 11);
    }
    void waveHasFortyBars() {
        QFETCH(QList<double>, levels);
        QFETCH(QList<int>, bars);
        QCOMPARE(waveOf(levels), bars);
    }

    void aLongRecordingStillGivesFortyBars() {
        QList<double> levels;
        for (int i = 0; i < 4000; ++i) levels << (i % 2 ? 1.0 : 0.0);
        const QList<int> bars = waveOf(levels);
        QCOMPARE(bars.size(), 40);
        // Each bar covers 100 samples, half of them 1.0. A mean would give 0.5 * 26 + 4 = 17, so
        // heights of 4 or 30 show that a bar does not average.
        for (int b : bars) QVERIFY(b == 4 || b == 30);
    }

    void secondsAreRoundedAndBounded_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("seconds");
        QTest::newRow("600 ms") << qint64(600) << 1;
        // Halves go up, so 2.5 gives 3; the 720 seconds of the last row are capped at 600.
        QTest::newRow("2.5 s") << qint64(2500) << 3;
        QTest::newRow("2.4 s") << qint64(2400) << 2;
        QTest::newRow("12 minutes") << qint64(12 * 60 * 1000) << 600;
    }
    void secondsAreRoundedAndBounded() {
        QFETCH(qint64, ms);
        QFETCH(int, seconds);
        QCOMPARE(voiceSeconds(ms), seconds);
    }

    void clipFilesAreNamedByAHashOfTheKey_data() {
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp4") << "audio/mp4" << "m4a";
        QTest::newRow("aac") << "audio/aac" << "m4a";
        QTest::newRow("wav") << "audio/wav" << "wav";
        QTest::newRow("ogg") << "audio/ogg; codecs=opus" << "ogg";
        QTest::newRow("webm") << "audio/webm" << "webm";
    }
    void clipFilesAreNamedByAHashOfTheKey() {
        QFETCH(QString, mime);
        QFETCH(QString, extension);
        const QString name = voiceFileName(QStringLiteral("../../etc/passwd"), mime);
        QVERIFY(name.startsWith(QStringLiteral("cv_voice_")));
        QVERIFY(name.endsWith(QLatin1Char('.') + extension));
        QVERIFY(!name.contains(QLatin1Char('/')));
        QVERIFY(!name.contains(QStringLiteral("..")));
    }

    void keysThatLookAlikeGetFilesOfTheirOwn() {
        const QStringList keys{QStringLiteral("a-b"), QStringLiteral("a:b"), QStringLiteral("a.b"), QStringLiteral("a b"),
                               QStringLiteral("a_b")};
        // Replacing odd characters by an underscore would turn the five keys into one name, and
        // one clip would be played for another.
        QSet<QString> names;
        for (const QString &k : keys) names.insert(voiceFileName(k, QStringLiteral("audio/mp4")));
        QCOMPARE(names.size(), keys.size());
    }

    // ---- the recorder's rules, with a recorder double and a test clock

    void stopGivesAClipOnlyFromItsLength_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("clip");
        QTest::addColumn<int>("seconds");
        // Both limits include their value: 600 ms and 200 bytes make a clip, while 599 ms or 199
        // bytes do not, even when the other value is well above its limit.
        QTest::newRow("599 ms is too short") << qint64(599) << 400 << false << 0;
        QTest::newRow("600 ms is one second") << qint64(600) << 200 << true << 1;
        QTest::newRow("under 200 bytes is too short") << qint64(5000) << 199 << false << 0;
        QTest::newRow("2.5 s") << qint64(2500) << 1000 << true << 3;
    }
    void stopGivesAClipOnlyFromItsLength() {
        QFETCH(qint64, ms);
        QFETCH(int, bytes);
        QFETCH(bool, clip);
        QFETCH(int, seconds);
        TestClock clock;
        auto fake = std::make_unique<FakeRecorder>();
        fake->bytes = QByteArray(bytes, 'x');
        // Taken before the move; valid as long as `rec`, which then owns the recorder, lives.
        FakeRecorder *f = fake.get();
        VoiceRecorder rec(std::move(fake), &clock);
        // start() returns an error text, or nothing when it worked; hence the !await(...) in other
        // tests.
        QCOMPARE(await(rec.start()), std::optional<QString>());
        QVERIFY(rec.recording());
        QVERIFY(QFileInfo(f->path).path() == privateMediaDir());
        QVERIFY(QFileInfo(f->path).fileName().startsWith(QStringLiteral("cv_rec_")));
        clock.now += ms;
        // The running count rounds down, the clip rounds to the nearest: 2500 ms counts as 2 while
        // recording and gives a clip of 3 seconds.
        QCOMPARE(rec.secs(), int(ms / 1000));
        const RecordingResult r = await(rec.stop());
        QVERIFY(!rec.recording());
        QCOMPARE(rec.secs(), 0);
        // A recording that is too short is no failure: `failed` stays false and the clip is just
        // absent.
        QVERIFY(!r.failed);
        QCOMPARE(r.clip.has_value(), clip);
        if (clip) {
            QCOMPARE(r.clip->seconds, seconds);
            QCOMPARE(r.clip->bytes.size(), bytes);
            QCOMPARE(r.clip->wave.size(), 40);
        }
        // Read, so gone.
        QVERIFY(!QFile::exists(f->path));
    }

    void levelsAreSampledWhileRecording() {
        TestClock clock;
        auto fake = std::make_unique<FakeRecorder>();
        FakeRecorder *f = fake.get();
        VoiceRecorder rec(std::move(fake), &clock);
        QVERIFY(!await(rec.start()));
        QTRY_VERIFY(rec.levels().size() >= 2);
        f->level.reset(); // a failed reading is skipped
        const qsizetype before = rec.levels().size();
        QTest::qWait(80);
        // One more level is allowed for a reading already on its way; about four could have come
        // in 80 ms.
        QVERIFY(rec.levels().size() <= before + 1);
        f->level = 0.0;
        QTRY_VERIFY(rec.levels().last() == 1.0);
        QCOMPARE(rec.levels().first(), 0.5);
        clock.now += 3000;
        const RecordingResult r = await(rec.stop());
        QVERIFY(r.clip);
        // The first sample, -25 dB, is level 0.5 and so bar 0.5 * 26 + 4 = 17; the last, 0 dB, is
        // bar 30.
        QCOMPARE(r.clip->wave.first(), 17);
        QCOMPARE(r.clip->wave.last(), 30);
    }

    void secondStartKeepsTheFirstRecording() {
        TestClock clock;
        auto fake = std::make_unique<FakeRecorder>();
        FakeRecorder *f = fake.get();
        VoiceRecorder rec(std::move(fake), &clock);
        QVERIFY(!await(rec.start()));
        const QString first = f->path;
        clock.now += 10;
        // No error comes back although nothing new starts; the path and the recording of the first
        // start stay in force.
        QVERIFY(!await(rec.start()));
        QCOMPARE(f->path, first);
        QVERIFY(rec.recording());
    }

    void startErrors_data() {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("startOk");
        QTest::addColumn<QString>("text");
        QTest::newRow("microphone not allowed") << false << true << kMicNotAllowed;
        QTest::newRow("recorder does not start") << true << false << kRecordNotStarted;
    }
    void startErrors() {
        QFETCH(bool, allowed);
        QFETCH(bool, startOk);
        QFETCH(QString, text);
        TestClock clock;
        auto fake = std::make_unique<FakeRecorder>();
        fake->allowed = allowed;
        fake->startOk = startOk;
        VoiceRecorder rec(std::move(fake), &clock);
        QCOMPARE(await(rec.start()), std::optional<QString>(text));
        QVERIFY(!rec.recording());
        QCOMPARE(rec.secs(), 0);
    }

    void aBrokenRecordingSaysSoAndKeepsTheFile() {
        TestClock clock;
        auto fake = std::make_unique<FakeRecorder>();
        fake->stopOk = false;
        FakeRecorder *f = fake.get();
        VoiceRecorder rec(std::move(fake), &clock);
        QVERIFY(!await(rec.start()));
        // With stopOk false the double writes nothing, so the test puts 5000 bytes there itself.
        // In aStopThatYieldsNothingLeavesNoFile() the file is empty instead, which counts as too
        // short and is deleted.
        QFile partial(f->path);
        QVERIFY(partial.open(QIODevice::WriteOnly));
        partial.write(QByteArray(5000, 'p'));
        partial.close();
        clock.now += 5000;
        const RecordingResult r = await(rec.stop());
        QVERIFY(r.failed);
        QVERIFY(!r.clip);
        QVERIFY(QFile::exists(f->path));
        // The next start of the app clears what is left.
        clearPrivateMediaDir();
        QVERIFY(!QFile::exists(f->path));
    }

    void cancelDeletesTheRecording() {
        TestClock clock;
        auto fake = std::make_unique<FakeRecorder>();
        FakeRecorder *f = fake.get();
        VoiceRecorder rec(std::move(fake), &clock);
        QVERIFY(!await(rec.start()));
        QCoro::waitFor(rec.cancel());
        QVERIFY(!rec.recording());
        // Cancelling still stops the device, once. The double writes its file in stop(), so the
        // missing file shows that it was deleted afterwards; a later stop() finds nothing to give
        // back.
        QCOMPARE(f->stops, 1);
        QVERIFY(!QFile::exists(f->path));
        QVERIFY(!await(rec.stop()).clip);
    }

    void thePrivateFolderIsTheUsersAlone() {
        const QString dir = privateMediaDir();
        QVERIFY(!dir.isEmpty());
        QCOMPARE(QFileInfo(dir).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());
    }

    void mediaFilesAreTheUsersAlone() {
        // A clip fetched to play.
        VoicePlayer player(std::make_unique<FakePlayer>());
        QVERIFY(!await(player.toggle(QStringLiteral("p1"), QStringLiteral("audio/mp4"), [] { return give(QByteArray("clip")); })));
        QCOMPARE(modeOf(player.cache().value(QStringLiteral("p1"))), kOwnerOnly);

        // A recording under way, as the real recorder writes it.
        QVERIFY2(gstReady() && !aacEncoder().isEmpty(), "GStreamer with an AAC encoder is part of the set-up");
        // is-live=true makes the source deliver sound at the pace of real time, so the waits in
        // these tests decide how long a recording is.
        VoiceRecorder rec(std::make_unique<GstRecorder>("audiotestsrc is-live=true wave=sine"));
        QVERIFY(!await(rec.start()));
        QTest::qWait(400);
        // The prefix leaves out the clip cached above; a recording left behind by an earlier test
        // would make the count wrong.
        const QStringList recordings = QDir(privateMediaDir()).entryList({QStringLiteral("cv_rec_*")}, QDir::Files);
        QCOMPARE(recordings.size(), 1);
        const QString recording = privateMediaDir() + QLatin1Char('/') + recordings.first();
        // The recorder has opened it by now (it runs), and kept its mode.
        QCOMPARE(modeOf(recording), kOwnerOnly);
        QCoro::waitFor(rec.cancel());
        QVERIFY(!QFile::exists(recording));
    }

    // ---- the player's rules, with a player double

    void toggleFollowsPlayPauseResume() {
        auto fake = std::make_unique<FakePlayer>();
        FakePlayer *p = fake.get();
        VoicePlayer player(std::move(fake));
        // Counts how often the bytes are asked for: pause, resume and a replay must use the cached
        // file, so it stays at 1 until a second clip is chosen.
        int fetches = 0;
        auto fetch = [&fetches]() {
            ++fetches;
            return give(QByteArray("clip"));
        };
        QVERIFY(!await(player.toggle(QStringLiteral("m1"), QStringLiteral("audio/mp4"), fetch)));
        QVERIFY(player.playing());
        QVERIFY(!player.loading());
        QCOMPARE(player.currentKey(), QStringLiteral("m1"));
        const QString file = player.cache().value(QStringLiteral("m1"));
        QVERIFY(file.startsWith(privateMediaDir()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("clip"));
        // Pause.
        QVERIFY(!await(player.toggle(QStringLiteral("m1"), QStringLiteral("audio/mp4"), fetch)));
        QVERIFY(!player.playing());
        QCOMPARE(p->pauses, 1);
        // Resume needs a position above zero.
        emit p->positionChanged(1200);
        // Signals from the double reach the player directly, so the position is already set here.
        QCOMPARE(player.position(), 1200);
        QVERIFY(!await(player.toggle(QStringLiteral("m1"), QStringLiteral("audio/mp4"), fetch)));
        QVERIFY(player.playing());
        QCOMPARE(p->resumes, 1);
        QCOMPARE(fetches, 1);
        // The end: back to the start, played again from the cached file.
        emit p->completed();
        QVERIFY(!player.playing());
        QCOMPARE(player.position(), 0);
        QCOMPARE(player.currentKey(), QStringLiteral("m1"));
        QVERIFY(!await(player.toggle(QStringLiteral("m1"), QStringLiteral("audio/mp4"), fetch)));
        QCOMPARE(fetches, 1);
        // Completion put the position back to 0, so this toggle is a second play() and not a
        // resume.
        QCOMPARE(p->played.size(), 2);
        // Another clip stops the first.
        const int stops = p->stops;
        QVERIFY(!await(player.toggle(QStringLiteral("m2"), QStringLiteral("audio/wav"), fetch)));
        QCOMPARE(p->stops, stops + 1);
        QCOMPARE(player.currentKey(), QStringLiteral("m2"));
        QVERIFY(player.cache().value(QStringLiteral("m2")).endsWith(QStringLiteral(".wav")));
        player.dispose();
        QVERIFY(!QFile::exists(file));
    }

    void aClipThatIsGoneSaysSo() {
        VoicePlayer player(std::make_unique<FakePlayer>());
        const auto r = await(player.toggle(QStringLiteral("gone"), QStringLiteral("audio/mp4"),
                                           [] { return give(std::nullopt); }));
        // A fetch without a value ends in kVoiceGone with no clip current, unlike bytes that will
        // not play, which end in kVoiceUnplayable.
        QCOMPARE(r, std::optional<QString>(kVoiceGone));
        QVERIFY(!player.loading());
        QVERIFY(!player.hasCurrent());
    }

    void aClipThatCannotPlayClearsLoading() {
        auto fake = std::make_unique<FakePlayer>();
        fake->playOk = false;
        VoicePlayer player(std::move(fake));
        const auto r = await(player.toggle(QStringLiteral("bad"), QStringLiteral("audio/mp4"),
                                           [] { return give(QByteArray("x")); }));
        QCOMPARE(r, std::optional<QString>(kVoiceUnplayable));
        QVERIFY(!player.loading());
        QVERIFY(!player.playing());
    }

    void aToggleWhileLoadingDoesNothing() {
        auto fake = std::make_unique<FakePlayer>();
        FakePlayer *p = fake.get();
        VoicePlayer player(std::move(fake));
        // A QCoro task starts at once and runs to its first suspension, here the 100 ms wait, so
        // loading() is true before anything is awaited.
        auto slow = player.toggle(QStringLiteral("slow"), QStringLiteral("audio/mp4"),
                                  [] { return giveLater(QByteArray("s"), 100ms); });
        QVERIFY(player.loading());
        // No error, but no effect either: the second key neither becomes current nor gets played,
        // as the single entry in `played` confirms.
        QCOMPARE(await(player.toggle(QStringLiteral("other"), QStringLiteral("audio/mp4"),
                                     [] { return give(QByteArray("o")); })),
                 std::optional<QString>());
        QCOMPARE(player.currentKey(), QStringLiteral("slow"));
        QVERIFY(!QCoro::waitFor(std::move(slow)));
        QCOMPARE(player.currentKey(), QStringLiteral("slow"));
        QVERIFY(player.playing());
        QCOMPARE(p->played.size(), 1);
    }

    // ---- the real media stack, fed by a test source and played into a silent sink

    void recordsARealAacFileFromATestSource() {
        QVERIFY2(gstReady() && !aacEncoder().isEmpty(), "GStreamer with an AAC encoder is part of the set-up");
        VoiceRecorder rec(std::make_unique<GstRecorder>("audiotestsrc is-live=true wave=sine volume=0.8"));
        QCOMPARE(await(rec.start()), std::optional<QString>());
        QTest::qWait(1600);
        QVERIFY(rec.levels().size() >= 5);
        const RecordingResult r = await(rec.stop());
        QVERIFY(!r.failed);
        QVERIFY(r.clip);
        // About 1600 ms round to 2 seconds. The limit of 25 below corresponds to a level of (25 -
        // 4) / 26, about 0.81, or -9.6 dB.
        QCOMPARE(r.clip->seconds, 2);
        // A loud tone fills the bars.
        for (int bar : r.clip->wave) QVERIFY2(bar >= 25, qPrintable(QString::number(bar)));
        // Written outside the private folder, because the last check wants that folder empty;
        // files left there by earlier tests would fail it too.
        const QString copy = media_.filePath(QStringLiteral("check.m4a"));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(r.clip->bytes);
        out.close();
        const Probe p = probe(copy);
        QVERIFY(p.aac);
        QVERIFY2(p.ms >= 1300 && p.ms <= 2200, qPrintable(QString::number(p.ms)));
        // Nothing of it left in the clear.
        QCOMPARE(QDir(privateMediaDir()).entryList(QDir::Files).size(), 0);
    }

    void silenceGivesLowBars() {
        QVERIFY2(gstReady() && !aacEncoder().isEmpty(), "GStreamer with an AAC encoder is part of the set-up");
        VoiceRecorder rec(std::make_unique<GstRecorder>("audiotestsrc is-live=true wave=silence"));
        QVERIFY(!await(rec.start()));
        QTest::qWait(900);
        const RecordingResult r = await(rec.stop());
        QVERIFY(r.clip);
        // Silence lies at or below the -50 dB floor, so each bar is 0 * 26 + 4 = 4.
        for (int bar : r.clip->wave) QCOMPARE(bar, 4);
    }

    // A microphone that is missing, cannot be opened or gives no sound: the start
    // says so at once, and nothing is left in the media folder.
    void aMicrophoneThatGivesNoSoundDoesNotStart_data() {
        QTest::addColumn<QByteArray>("source");
        QTest::newRow("cannot open") << QByteArray("filesrc location=/nonexistent/mic ! wavparse");
        QTest::newRow("no sound server") << QByteArray("pulsesrc server=/nonexistent/pulse/native");
        // The valve drops each buffer, so no sound arrives and no error says why; only the time
        // limit ends the start.
        QTest::newRow("no sound at all") << QByteArray("audiotestsrc is-live=true ! valve drop=true");
    }
    void aMicrophoneThatGivesNoSoundDoesNotStart() {
        QVERIFY2(gstReady() && !aacEncoder().isEmpty(), "GStreamer with an AAC encoder is part of the set-up");
        QFETCH(QByteArray, source);
        auto gst = std::make_unique<GstRecorder>(source);
        // Set before the move, while the test still holds the concrete type; it bounds how long
        // start() waits for sound.
        gst->startWait = std::chrono::milliseconds(1500);
        VoiceRecorder rec(std::move(gst));
        QCOMPARE(await(rec.start()), std::optional<QString>(kRecordNotStarted));
        QVERIFY(!rec.recording());
        QCOMPARE(QDir(privateMediaDir()).entryList(QDir::Files), QStringList());
    }

    // The device stopped without a sound written: too short, and no empty file stays.
    void aStopThatYieldsNothingLeavesNoFile() {
        TestClock clock;
        auto fake = std::make_unique<FakeRecorder>();
        fake->stopOk = false;
        FakeRecorder *f = fake.get();
        VoiceRecorder rec(std::move(fake), &clock);
        QVERIFY(!await(rec.start()));
        // What a file sink leaves when no sound came: an empty file.
        QFile empty(f->path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        clock.now += 3000;
        const RecordingResult r = await(rec.stop());
        // The double's stop() reported failure, yet without bytes there is nothing to keep, so the
        // result is "too short" rather than `failed`.
        QVERIFY(!r.failed);
        QVERIFY(!r.clip);
        QVERIFY(!QFile::exists(f->path));
    }

    void recordThenPlayRoundTrip() {
        QVERIFY2(gstReady() && !aacEncoder().isEmpty(), "GStreamer with an AAC encoder is part of the set-up");
        VoiceRecorder rec(std::make_unique<GstRecorder>("audiotestsrc is-live=true wave=sine"));
        QVERIFY(!await(rec.start()));
        QTest::qWait(1300);
        const RecordingResult r = await(rec.stop());
        QVERIFY(r.clip);
        const QByteArray bytes = r.clip->bytes;

        // sync=true makes the sink keep to the clock without a sound device; otherwise the clip
        // would run through at once and could not be paused midway.
        VoicePlayer player(std::make_unique<GstPlayer>("fakesink sync=true"));
        auto fetch = [bytes] { return give(bytes); };
        QCOMPARE(await(player.toggle(QStringLiteral("v1"), QStringLiteral("audio/mp4"), fetch)),
                 std::optional<QString>());
        QVERIFY(player.playing());
        // The length may become known only after play has begun, so it is polled. About 1300 ms
        // were recorded, and the range leaves room for start-up and encoding.
        QTRY_VERIFY_WITH_TIMEOUT(player.duration() >= 1000 && player.duration() <= 1700, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 300, 5000);
        // Pause holds the position.
        QVERIFY(!await(player.toggle(QStringLiteral("v1"), QStringLiteral("audio/mp4"), fetch)));
        QVERIFY(!player.playing());
        const qint64 held = player.position();
        QTest::qWait(300);
        // Allows for a position report that was under way when the pause came.
        QVERIFY(player.position() <= held + 120);
        // Resume plays to the end, then the clip stands at zero.
        QVERIFY(!await(player.toggle(QStringLiteral("v1"), QStringLiteral("audio/mp4"), fetch)));
        QVERIFY(player.playing());
        QTRY_VERIFY_WITH_TIMEOUT(!player.playing(), 8000);
        QCOMPARE(player.position(), 0);
        QCOMPARE(player.currentKey(), QStringLiteral("v1"));
    }

    void bytesThatAreNoAudioCannotBePlayed() {
        QVERIFY2(gstReady(), "GStreamer is part of the set-up");
        VoicePlayer player(std::make_unique<GstPlayer>("fakesink sync=true"));
        // The bytes are fetched, but the real player finds no audio in them. The outcome must
        // match that of the double with playOk = false.
        const auto r = await(player.toggle(QStringLiteral("junk"), QStringLiteral("audio/mp4"),
                                           [] { return give(QByteArray(4096, '\x17')); }));
        QCOMPARE(r, std::optional<QString>(kVoiceUnplayable));
        QVERIFY(!player.loading());
        QVERIFY(!player.playing());
    }
};

// Supplies the event loop that timers and QCoro need, without a GUI.
QTEST_GUILESS_MAIN(TestVoice)
#include "test_voice.moc"
