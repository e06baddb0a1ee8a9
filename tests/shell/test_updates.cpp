/*
 * Feeds manifest bodies to manifestBuild and compares the build number it reads from the windows
 * member, where 0 means that nothing usable was announced. A table of bodies drives one test
 * function, run once per row, and a separate check pins kBuildNumber.
 */
#include "shell/updates.h"

#include <QTest>

using namespace quel;

// What a manifest body announces.
class TestUpdates : public QObject {
    Q_OBJECT
private slots:
    void readsTheAnnouncedBuild_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("build");
        QTest::newRow("number") << QByteArray(R"({"windows": 54})") << 54;
        QTest::newRow("other members ignored") << QByteArray(R"({"mac": 90, "windows": 60, "note": "x"})") << 60;
        QTest::newRow("text number") << QByteArray(R"({"windows": "54"})") << 54;
        QTest::newRow("text with spaces") << QByteArray(R"({"windows": " 54 "})") << 54;
        QTest::newRow("fraction counts its integer part") << QByteArray(R"({"windows": 54.9})") << 54;
        QTest::newRow("text not an integer") << QByteArray(R"({"windows": "54a"})") << 0;
        // Text must be a whole integer once trimmed, so "54.5" gives 0, while the bare number 54.9
        // above is cut to 54.
        QTest::newRow("text fraction") << QByteArray(R"({"windows": "54.5"})") << 0;
        QTest::newRow("empty text") << QByteArray(R"({"windows": ""})") << 0;
        QTest::newRow("null") << QByteArray(R"({"windows": null})") << 0;
        QTest::newRow("true") << QByteArray(R"({"windows": true})") << 0;
        QTest::newRow("list") << QByteArray(R"({"windows": [54]})") << 0;
        QTest::newRow("missing") << QByteArray(R"({"linux": 54})") << 0;
        QTest::newRow("negative") << QByteArray(R"({"windows": -54})") << 0;
        // 1e300 does not fit an int and converting it directly is undefined in C++, so the largest
        // int is expected.
        QTest::newRow("huge number is clamped") << QByteArray(R"({"windows": 1e300})") << std::numeric_limits<int>::max();
        QTest::newRow("huge text is clamped") << QByteArray(R"({"windows": "99999999999"})")
                                              << std::numeric_limits<int>::max();
        QTest::newRow("not an object") << QByteArray("[54]") << 0;
        QTest::newRow("a bare number") << QByteArray("54") << 0;
        QTest::newRow("not JSON") << QByteArray("<html>54</html>") << 0;
        // The byte C3 opens a two-byte character and 28 cannot continue it, so the whole body is
        // refused although its windows member is well formed.
        QTest::newRow("bad UTF-8") << QByteArray("{\"windows\": 54, \"x\": \"\xC3\x28\"}") << 0;
        QTest::newRow("empty body") << QByteArray() << 0;
    }
    void readsTheAnnouncedBuild() {
        QFETCH(QByteArray, body);
        QFETCH(int, build);
        QCOMPARE(manifestBuild(body), build);
    }

    // Raising kBuildNumber must go with a change of the number here.
    void thisBuildIs53() { QCOMPARE(kBuildNumber, 53); }
};

QTEST_GUILESS_MAIN(TestUpdates)
#include "test_updates.moc"
