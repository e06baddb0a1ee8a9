#pragma once
// The painted bubble of the order chat: a rounded rectangle (radius 12) with a
// small tail at the top corner on the sender's side when it starts a run, where
// that corner's radius is 3, a soft shadow under it. The item is 8 pixels wider
// than the bubble on each side, room for the tail.
#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>

namespace quel {

// The bubble's outline in a box of w x h (the bubble itself, without the margins).
QPainterPath bubblePath(qreal w, qreal h, bool own, bool first);

class OrderBubbleShape : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(bool own READ own WRITE setOwn NOTIFY changed)
    Q_PROPERTY(bool first READ first WRITE setFirst NOTIFY changed)
public:
    explicit OrderBubbleShape(QQuickItem *parent = nullptr);
    QColor color() const { return color_; }
    void setColor(const QColor &c);
    bool own() const { return own_; }
    void setOwn(bool on);
    bool first() const { return first_; }
    void setFirst(bool on);
    void paint(QPainter *painter) override;

    static constexpr qreal kMargin = 8;

signals:
    void changed();

private:
    QColor color_ = Qt::white;
    bool own_ = false;
    bool first_ = false;
};

} // namespace quel
