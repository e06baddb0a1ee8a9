// The feed's pure rules: ages, expiry notes, pager and tile shapes, the row width,
// the action labels, and the post list model that keeps rows with their posts.
#include "feed/feed_rules.h"
#include "feed/feed_screen.h"
#include "ui/ui_helpers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <limits>

using namespace quel;

namespace {
constexpr qint64 kMin = 60'000;
constexpr qint64 kHour = 60 * kMin;
constexpr qint64 kDay = 24 * kHour;
// 18 Dec 2026, 10:00 in India.
const qint64 kNow = QDateTime(QDate(2026, 12, 18), QTime(10, 0), QTimeZone("Asia/Kolkata")).toMSecsSinceEpoch();
} // namespace

class TestFeedRules : public QObject {
    Q_OBJECT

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
    static QStringList idsOf(const FeedPostModel &m) {
        QStringList out;
        for (int i = 0; i < m.rowCount(); ++i) out << m.data(m.index(i), FeedPostModel::IdRole).toString();
        return out;
    }

private slots:
    void ago_data() {
        QTest::addColumn<qint64>("back");
        QTest::addColumn<QString>("text");
        QTest::newRow("in the future") << -5 * kMin << "now";
        QTest::newRow("just now") << qint64(0) << "now";
        QTest::newRow("59 s") << qint64(59'000) << "now";
        QTest::newRow("1 min") << kMin << "1 min";
        QTest::newRow("59 min 59 s") << kHour - 1000 << "59 min";
        QTest::newRow("61 min") << 61 * kMin << "1 h";
        QTest::newRow("23 h 59 min") << kDay - kMin << "23 h";
        QTest::newRow("1 d") << kDay << "1 d";
        QTest::newRow("6 d 23 h") << 6 * kDay + 23 * kHour << "6 d";
    }
    void ago() {
        QFETCH(qint64, back);
        QFETCH(QString, text);
        QCOMPARE(feed::ago(kNow - back, kNow, QTimeZone("Asia/Kolkata")), text);
    }

    void agoFromAWeekOnIsTheDayLabel() {
        const QTimeZone india("Asia/Kolkata");
        for (const qint64 back : {7 * kDay, 7 * kDay + 1, 40 * kDay}) {
            const QString text = feed::ago(kNow - back, kNow, india);
            QCOMPARE(text, dayLabel(kNow - back, kNow, india));
            QVERIFY(text.contains(QLatin1Char('/')));
        }
        QCOMPARE(feed::ago(kNow - 7 * kDay, kNow, india), QStringLiteral("11/12/2026"));
    }

    void expiryNote_data() {
        QTest::addColumn<qint64>("expires");
        QTest::addColumn<QString>("note");
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-1) << "";
        QTest::newRow("passed") << kNow - 1 << "";
        QTest::newRow("at this moment") << kNow << " · video for 0 min more";
        QTest::newRow("30 s ahead") << kNow + 30'000 << " · video for 0 min more";
        QTest::newRow("59 min ahead") << kNow + 59 * kMin + 59'000 << " · video for 59 min more";
        QTest::newRow("1 h ahead") << kNow + kHour << " · video for 1 h more";
        QTest::newRow("90 min ahead") << kNow + 90 * kMin << " · video for 1 h more";
        QTest::newRow("23 h 59 min ahead") << kNow + kDay - kMin << " · video for 23 h more";
    }
    void expiryNote() {
        QFETCH(qint64, expires);
        QFETCH(QString, note);
        QCOMPARE(feed::expiryNote(expires, kNow), note);
    }

    void ratios_data() {
        QTest::addColumn<qint64>("w");
        QTest::addColumn<qint64>("h");
        QTest::addColumn<double>("photo");
        QTest::addColumn<double>("video");
        QTest::newRow("wide photo") << qint64(3000) << qint64(1000) << 1.6 << 1.8;
        QTest::newRow("no size") << qint64(0) << qint64(0) << 1.0 << 16.0 / 9.0;
        QTest::newRow("width only") << qint64(800) << qint64(0) << 1.0 << 16.0 / 9.0;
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
        QCOMPARE(feed::photoRatio(w, h), photo);
        QCOMPARE(feed::videoRatio(w, h), video);
    }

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
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::newRow("older page at the end") << QStringList{"a", "b"} << QStringList{"a", "b", "c", "d"} << 2 << 0;
        QTest::newRow("new post on top") << QStringList{"a", "b"} << QStringList{"n", "a", "b"} << 1 << 0;
        QTest::newRow("a post deleted") << QStringList{"a", "b", "c"} << QStringList{"a", "c"} << 0 << 1;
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
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rows(before));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
        model.setRows(rows(after));
        QCOMPARE(idsOf(model), after);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(int(ins.size()), inserted);
        QCOMPARE(int(rem.size()), removed);
    }

    void modelUpdatesChangedRowsInPlace() {
        FeedPostModel model;
        model.setRows(rows({"a", "b", "c"}));
        QList<PostRow> next = rows({"a", "b", "c"});
        next[1].likeLabel = QStringLiteral("1");
        next[1].liked = true;
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setRows(next);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
        QCOMPARE(model.data(model.index(1), FeedPostModel::LikeLabelRole).toString(), QStringLiteral("1"));
        // A share under way shows "…" instead of the count.
        next[2].sharing = true;
        next[2].shareLabel = QStringLiteral("4");
        model.setRows(next);
        QCOMPARE(model.data(model.index(2), FeedPostModel::ShareLabelRole).toString(), QStringLiteral("…"));
    }
};

QTEST_GUILESS_MAIN(TestFeedRules)
#include "test_feed_rules.moc"
