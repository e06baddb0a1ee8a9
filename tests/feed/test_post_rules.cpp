// The new-post and video-feed rules as tables: the chooser's tiles, which video
// files may be posted, the upload status texts, the room left for photos, a video
// page's stay line and when the older page is asked for.
#include "feed/new_post.h"
#include "feed/video_feed.h"

#include <QTest>

using namespace quel;
using namespace quel::feed;

// Each rule has a pair of slots: the one ending in _data fills a table, and Qt Test then runs its
// partner once for each row. QFETCH and QTEST look columns up by name and type, so renaming or
// retyping a column means changing both slots.
class TestPostRules : public QObject {
    Q_OBJECT

private slots:
    void theChoosersTiles_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("withMake");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("a video post with the maker")
            << true << true << QStringList{"video", "make"} << QStringList{"Gallery", "Make with Ilsena"}
            << QStringList{"An MP4 video", "Her voice and music"};
        QTest::newRow("a video post without it") << true << false << QStringList{"video"} << QStringList{"Gallery"}
                                                 << QStringList{"An MP4 video"};
        QTest::newRow("a photo post") << false << false << QStringList{"photos", "ilsena", "write"}
                                      << QStringList{"Gallery", "Ilsena poster", "Write"}
                                      << QStringList{"Up to 10 photos", "She makes it for you", "Only words"};
        // The same tiles as the row above although withMake is true: the flag counts only for a
        // video post.
        QTest::newRow("a photo post never offers the maker")
            << false << true << QStringList{"photos", "ilsena", "write"}
            << QStringList{"Gallery", "Ilsena poster", "Write"}
            << QStringList{"Up to 10 photos", "She makes it for you", "Only words"};
    }
    void theChoosersTiles()
    {
        QFETCH(bool, video);
        QFETCH(bool, withMake);
        QStringList values, labels, lines;
        // The three lists grow in step, one entry per tile, so comparing them whole also checks
        // the number of tiles and their order.
        for (const NewPostChoice &c : newPostChoices(video, withMake)) {
            values << c.value;
            labels << c.label;
            lines << c.line;
        }
        QTEST(values, "values");
        QTEST(labels, "labels");
        QTEST(lines, "lines");
    }

    void whichVideosMayBePosted_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("problem"); // "" for none
        // The sizes carry LL because a row's value must have exactly the column's type, and qint64
        // is a long long; a plain int would stop the test.
        QTest::newRow("an MP4") << "/home/a/clip.mp4" << 1000LL << "";
        QTest::newRow("upper-case MP4") << "/home/a/CLIP.MP4" << 1000LL << "";
        QTest::newRow("a MOV") << "/home/a/clip.MOV" << 1000LL << "Choose an MP4 video.";
        // The name itself is mp4, with no dot before it, so it does not count as an ending.
        QTest::newRow("no ending") << "/home/a/mp4" << 1000LL << "Choose an MP4 video.";
        // The limit is inclusive: 40 * 1024 * 1024 = 41943040 bytes still pass, and the next row's
        // single extra byte does not.
        QTest::newRow("exactly 40 MB") << "/v.mp4" << 41943040LL << "";
        QTest::newRow("one byte more") << "/v.mp4" << 41943041LL << "That video is too large (up to 40 MB).";
        QTest::newRow("a large MOV is refused for its kind first") << "/v.mov" << 99999999LL << "Choose an MP4 video.";
    }
    void whichVideosMayBePosted()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        // No problem comes back as an empty optional, turned into an empty string here to match
        // the table's "".
        QTEST(videoFileProblem(path, size).value_or(QString()), "problem");
    }

    void uploadStatusAndRoom()
    {
        QCOMPARE(uploadStatus(true, 1, 1), QStringLiteral("Putting up the video…"));
        QCOMPARE(uploadStatus(false, 2, 3), QStringLiteral("Putting up photo 2 of 3…"));
        QCOMPARE(uploadStatus(false, 10, 10), QStringLiteral("Putting up photo 10 of 10…"));
        QCOMPARE(photoRoom(0), 10);
        QCOMPARE(photoRoom(5), 5);
        QCOMPARE(photoRoom(10), 0);
        // More photos than the limit leave no room, not a negative one: 10 - 12 gives 0.
        QCOMPARE(photoRoom(12), 0);
    }

    void theStayLine_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<qint64>("leftMs"); // expires - now; "none" as INT64_MIN
        QTest::addColumn<QString>("line");
        const qint64 minute = 60000, hour = 60 * minute;
        // Time left is rounded down: 59 min 30 s reads as 59 min.
        QTest::newRow("59 minutes left") << 10 * minute << 59 * minute + 30000 << "10 min · here for 59 min more";
        QTest::newRow("just under an hour") << 2 * hour << hour - 1 << "2 h · here for 59 min more";
        QTest::newRow("an hour") << 30000LL << hour << "now · here for 1 h more";
        QTest::newRow("23 hours") << 0LL << 23 * hour + 59 * minute << "now · here for 23 h more";
        // The very moment of expiry still has a line; one millisecond later, in the next row, the
        // whole line is empty, age included.
        QTest::newRow("ends now") << 5 * minute << 0LL << "5 min · here for 0 min more";
        QTest::newRow("passed") << 5 * minute << -1LL << "";
        QTest::newRow("no expiry") << 5 * minute << std::numeric_limits<qint64>::min() << "";
    }
    void theStayLine()
    {
        QFETCH(qint64, ageMs);
        QFETCH(qint64, leftMs);
        // A fixed clock keeps the expected texts independent of when the test runs.
        const qint64 now = 1800000000000;
        // An expiry of 0 means none. The marker must be swapped for it before the sum, or the row
        // would test an expiry long past instead.
        const qint64 expires = leftMs == std::numeric_limits<qint64>::min() ? 0 : now + leftMs;
        QTEST(stayLine(now - ageMs, expires, now), "line");
    }

    void theOlderPage_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("more");
        QTest::addColumn<bool>("asks");
        // The index counts from 0, so page 2 of 5 has two posts after it and asks; page 1 has
        // three and does not yet.
        QTest::newRow("5 posts, page 2") << 2 << 5 << true << true;
        QTest::newRow("5 posts, page 1") << 1 << 5 << true << false;
        QTest::newRow("5 posts, the last") << 4 << 5 << true << true;
        // Even on the last post nothing is asked for once there is no more to fetch.
        QTest::newRow("nothing more") << 4 << 5 << false << false;
        QTest::newRow("2 posts, the first") << 0 << 2 << true << true;
    }
    void theOlderPage()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(bool, more);
        QTEST(wantsOlder(index, count, more), "asks");
    }
};

// The rules need no window, so the test runs without a GUI application or a display.
QTEST_GUILESS_MAIN(TestPostRules)
#include "test_post_rules.moc"
