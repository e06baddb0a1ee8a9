// Icon path data read into painter paths: lines, curves, arcs and relative
// moves land where the data says; unreadable data ends the path.
#include "ui/line_icon.h"

#include <QTest>

using namespace quel;

class TestLineIcon : public QObject {
    Q_OBJECT

private slots:
    // A bounds row holds x, y, width and height. The tick runs from (4.5, 12.5) by a relative line
    // to (9, 17), then to (19.5, 6.5): 15 wide, 10.5 high.
    void bounds_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QRectF>("bounds");
        QTest::newRow("tick") << "M4.5 12.5l4.5 4.5L19.5 6.5" << QRectF(4.5, 6.5, 15, 10.5);
        QTest::newRow("horizontal and vertical") << "M2 2H10V7h-3v1z" << QRectF(2, 2, 8, 6);
        // The second arc has no letter of its own: after the first reaches (12, 21), the next
        // seven numbers repeat the command and lead back to (12, 3).
        QTest::newRow("circle of two arcs") << "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18z" << QRectF(3, 3, 18, 18);
        QTest::newRow("implicit lines after a move") << "M0 0 10 0 10 10" << QRectF(0, 0, 10, 10);
        // A sign or a second decimal point starts a new number: 2.5 .5 .5 .5 gives the points
        // (3.5, -0.5) and (4, 0).
        QTest::newRow("numbers run together") << "M1-1l2.5.5.5.5" << QRectF(1, -1, 3, 1);
        // The control points reach y = 10 but the curve only 7.5, so the curve itself must be
        // measured.
        QTest::newRow("cubic") << "M0 0C0 10 10 10 10 0" << QRectF(0, 0, 10, 7.5);
        QTest::newRow("stops at what it cannot read") << "M0 0L5 5 X 90 90" << QRectF(0, 0, 5, 5);
    }
    void bounds() {
        QFETCH(QString, data);
        QFETCH(QRectF, bounds);
        const QRectF got = pathFromSvg(data).boundingRect();
        QVERIFY2(std::abs(got.x() - bounds.x()) < 0.05 && std::abs(got.y() - bounds.y()) < 0.05
                     && std::abs(got.width() - bounds.width()) < 0.05 && std::abs(got.height() - bounds.height()) < 0.05,
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
    }

    void aLookIsDrawnOnceAndShared() {
        const QImage a = LineIcon::picture(QStringLiteral("M4 4L20 20"), Qt::red, 2, 32);
        const QImage b = LineIcon::picture(QStringLiteral("M4 4L20 20"), Qt::red, 2, 32);
        // Copies of a QImage that share their pixels have the same cacheKey, so equal keys show
        // that the second call drew nothing new.
        QCOMPARE(a.cacheKey(), b.cacheKey());
        QCOMPARE(a.size(), QSize(32, 32));
        QCOMPARE(QColor(a.pixel(16, 16)).red(), 255); // on the line
        QCOMPARE(qAlpha(a.pixel(28, 4)), 0);          // away from it
        const QImage c = LineIcon::picture(QStringLiteral("M4 4L20 20"), Qt::blue, 2, 32);
        QVERIFY(c.cacheKey() != a.cacheKey());
    }

    void aFilledLookFillsTheShape() {
        // The stroke of 2 around the edge at x = 4 covers 3 to 5, which is why column 3 tells
        // outline from fill.
        const QString square = QStringLiteral("M4 4H20V20H4Z");
        const QImage outline = LineIcon::picture(square, Qt::red, 2, 24);
        const QImage filled = LineIcon::picture(square, Qt::red, 2, 24, true);
        QVERIFY(filled.cacheKey() != outline.cacheKey());
        QCOMPARE(qAlpha(outline.pixel(12, 12)), 0);   // inside the outline: empty
        QCOMPARE(filled.pixel(12, 12), qRgb(255, 0, 0)); // filled
        // Just outside the edge the outline's stroke shows, the filled shape has none.
        QCOMPARE(qAlpha(outline.pixel(3, 12)), 255);
        QCOMPARE(qAlpha(filled.pixel(3, 12)), 0);
    }
};

QTEST_GUILESS_MAIN(TestLineIcon)
#include "test_line_icon.moc"
