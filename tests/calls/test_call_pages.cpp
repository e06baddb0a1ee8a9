// The call page's picture-in-picture clamp.
#include "calls/call_pages.h"

#include <QTest>

using namespace quel;

// Runs pipAfterDrag over a table and checks each row twice: for the exact resulting position, and
// that the 108 by 156 preview stays on any page large enough to hold it. Positions count from the
// right and top edges of the page, so a drag to the left raises x.
class TestCallPages : public QObject {
    Q_OBJECT
private slots:
    void pipDrag_data() {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("drag");
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QPointF>("to");
        const QSizeF phone(480, 800);
        QTest::newRow("still") << QPointF(16, 90) << QPointF(0, 0) << phone << QPointF(16, 90);
        QTest::newRow("inside") << QPointF(16, 90) << QPointF(-50, 30) << phone << QPointF(66, 120);
        QTest::newRow("past the right edge") << QPointF(16, 90) << QPointF(100, 0) << phone << QPointF(8, 90);
        // 16 + 1000 is cut to 360, which leaves 12 of the 480 free beside the 108 wide preview.
        QTest::newRow("past the left edge") << QPointF(16, 90) << QPointF(-1000, 0) << phone << QPointF(360, 90);
        QTest::newRow("past the top") << QPointF(16, 90) << QPointF(0, -500) << phone << QPointF(16, 40);
        QTest::newRow("past the bottom") << QPointF(16, 90) << QPointF(0, 2000) << phone << QPointF(16, 520);
        QTest::newRow("exactly on the bounds") << QPointF(16, 90) << QPointF(8, -50) << phone << QPointF(8, 40);
        // Pages smaller than the bounds: the upper bound falls below the lower one.
        QTest::newRow("narrow, low: bounds still fit") << QPointF(16, 90) << QPointF(-300, 300) << QSizeF(120, 200)
                                                         << QPointF(8, 40);
        // Keeping the least distances of 8 and 40 would push the preview off the page, so the
        // space left over decides: 112 - 108 = 4 and 180 - 156 = 24.
        QTest::newRow("narrower than the preview and a margin") << QPointF(16, 90) << QPointF(0, 0)
                                                                 << QSizeF(112, 180) << QPointF(4, 24);
        // No space is left over here, so both coordinates stop at 0 instead of going negative (100
        // - 108 = -8).
        QTest::newRow("narrower than the preview") << QPointF(16, 90) << QPointF(50, -50) << QSizeF(100, 150)
                                                   << QPointF(0, 0);
        QTest::newRow("only the width too small") << QPointF(16, 90) << QPointF(0, 100) << QSizeF(124, 800)
                                                  << QPointF(8, 190);
    }
    void pipDrag() {
        QFETCH(QPointF, from);
        QFETCH(QPointF, drag);
        QFETCH(QSizeF, page);
        QFETCH(QPointF, to);
        const QPointF got = pipAfterDrag(from, drag.x(), drag.y(), page);
        QCOMPARE(got, to);
        // Wherever the page is large enough to hold it, the preview stays inside.
        if (page.width() >= 108) QVERIFY(page.width() - got.x() - 108 >= 0 && got.x() >= 0);
        if (page.height() >= 156) QVERIFY(got.y() + 156 <= page.height() && got.y() >= 0);
    }
};

QTEST_GUILESS_MAIN(TestCallPages)
#include "test_call_pages.moc"
