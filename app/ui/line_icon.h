#pragma once
// Line icons drawn from SVG path data on a 24 x 24 grid. Each look (path, colour,
// size, stroke) is rendered once and shared by every icon that shows it, so a long
// list of rows repaints its icons by copying pictures, not by stroking paths.
#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QString>

namespace quel {

// Path data ("M", "L", "H", "V", "C", "S", "Q", "T", "A", "Z", absolute and
// relative) as a painter path; what it cannot read ends the path there.
QPainterPath pathFromSvg(const QString &data);

class LineIcon : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal stroke READ stroke WRITE setStroke NOTIFY changed)
    // The shape filled instead of outlined.
    Q_PROPERTY(bool filled READ filled WRITE setFilled NOTIFY changed)
public:
    explicit LineIcon(QQuickItem *parent = nullptr);
    QString path() const { return path_; }
    void setPath(const QString &p);
    QColor color() const { return color_; }
    void setColor(const QColor &c);
    qreal stroke() const { return stroke_; }
    void setStroke(qreal s);
    bool filled() const { return filled_; }
    void setFilled(bool f);
    void paint(QPainter *painter) override;

    // The shared picture of one look at `side` device pixels.
    static QImage picture(const QString &path, const QColor &color, qreal stroke, int side, bool filled = false);

signals:
    void changed();

private:
    QString path_;
    QColor color_ = QColor(0x3b, 0x4a, 0x54);
    qreal stroke_ = 2;
    bool filled_ = false;
};

} // namespace quel
