// Reading video-maker jobs: numbers of the wrong type read as 0, never a failure.
#include "core/video.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace quel;

// A data-driven test: jobReads_data() supplies rows of JSON with the values expected from it, and
// jobReads() runs once for each row, parses the text and compares the resulting VideoJob field by
// field.
class VideoRecords : public QObject {
    Q_OBJECT

private slots:
    // Values streamed into a row must follow the order of these columns and match their types
    // exactly. That is why the rows write qint64(40) and not 40, which would be an int and make
    // QtTest stop on the mismatch.
    void jobReads_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("format");
        QTest::addColumn<qint64>("pct");
        QTest::addColumn<qint64>("place");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("running");

        // The "step" key is in the input but has no column, so nothing here checks how it is read.
        QTest::newRow("working") << R"({"id":"v1","status":"working","step":"voice","title":"Sale","format":"wide","pct":40,"place":0,"seconds":0})"
                                 << "v1" << "working" << "Sale" << "wide" << qint64(40) << qint64(0) << 0.0 << true;
        QTest::newRow("queued") << R"({"id":"v2","status":"queued","place":3})" << "v2" << "queued" << "Video" << "story" << qint64(0) << qint64(3) << 0.0 << true;
        QTest::newRow("done") << R"({"id":"v3","status":"done","seconds":12.5,"pct":100})" << "v3" << "done" << "Video" << "story" << qint64(100) << qint64(0) << 12.5 << false;
        // Missing keys do not all read alike: the id becomes the text "null", the status stays
        // empty, and title and format fall back to "Video" and "story".
        QTest::newRow("empty object") << "{}" << "null" << "" << "Video" << "story" << qint64(0) << qint64(0) << 0.0 << false;
        QTest::newRow("numeric id") << R"({"id":9})" << "9" << "" << "Video" << "story" << qint64(0) << qint64(0) << 0.0 << false;
        // running() is expected to be true although pct reads 0. Across the rows it follows the
        // status: true for "working" and "queued", false for "done", "failed" and an empty one.
        QTest::newRow("pct as text reads 0") << R"({"id":"v4","status":"working","pct":"50"})" << "v4" << "working" << "Video" << "story" << qint64(0) << qint64(0) << 0.0 << true;
        QTest::newRow("place and seconds as text read 0") << R"({"id":"v5","place":"2","seconds":"9"})" << "v5" << "" << "Video" << "story" << qint64(0) << qint64(0) << 0.0 << false;
        // Truncation, not rounding or flooring: 37.9 gives 37, and -1.5 gives -1 where flooring
        // would give -2.
        QTest::newRow("pct cut toward zero") << R"({"id":"v6","pct":37.9,"place":-1.5})" << "v6" << "" << "Video" << "story" << qint64(37) << qint64(-1) << 0.0 << false;
        QTest::newRow("failed") << R"({"id":"v7","status":"failed","error":"No voice"})" << "v7" << "failed" << "Video" << "story" << qint64(0) << qint64(0) << 0.0 << false;
    }
    void jobReads()
    {
        QFETCH(QString, json);
        QFETCH(QString, id);
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(QString, format);
        QFETCH(qint64, pct);
        QFETCH(qint64, place);
        QFETCH(double, seconds);
        QFETCH(bool, running);
        // Text that does not parse yields a null document whose object() is empty, so a typo in a
        // row's JSON shows up as the values of the "empty object" row.
        const VideoJob j = VideoJob::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
        QCOMPARE(j.id, id);
        QCOMPARE(j.status, status);
        QCOMPARE(j.title, title);
        QCOMPARE(j.format, format);
        QCOMPARE(j.pct, pct);
        QCOMPARE(j.place, place);
        QCOMPARE(j.seconds, seconds);
        QCOMPARE(j.running(), running);
    }
};

QTEST_GUILESS_MAIN(VideoRecords)
#include "test_video_records.moc"
