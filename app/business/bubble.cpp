/*
 * Builds the chat bubble's outline as one path and paints it with its shadow. The setters store
 * colour, side and run start, then signal QML and ask for a repaint when the value really changed.
 * The outline isn't kept: paint computes it afresh from the item's current size and flags.
 */
#include "business/bubble.h"

#include <QPainter>

namespace quel {

QPainterPath bubblePath(qreal w, qreal h, bool own, bool first) {
    const qreal r = 12;
    const qreal rs = first ? 3 : r; // the corner under the tail
    // Only the corner that carries the tail shrinks: first and own give tl 12 and tr 3, a later
    // bubble 12 on both.
    const qreal tl = first && !own ? rs : r;
    const qreal tr = first && own ? rs : r;
    QPainterPath p;
    p.moveTo(tl, 0);
    p.lineTo(w - tr, 0);
    p.quadTo(w, 0, w, tr);
    p.lineTo(w, h - r);
    p.quadTo(w, h, w - r, h);
    p.lineTo(r, h);
    p.quadTo(0, h, 0, h - r);
    p.lineTo(0, tl);
    p.quadTo(0, 0, tl, 0);
    p.closeSubpath();
    if (first) {
        // The tail: from 4 inside the top edge out to 8 beyond the side, then back
        // down to the side 11 below the top.
        QPainterPath tail;
        if (own) {
            tail.moveTo(w - 4, 0);
            tail.quadTo(w + 4.8, 0, w + 8, 0);
            tail.quadTo(w + 2, 3, w, 11);
        } else {
            tail.moveTo(4, 0);
            tail.quadTo(-4.8, 0, -8, 0);
            tail.quadTo(-2, 3, 0, 11);
        }
        tail.closeSubpath();
        // Merged rather than added as a subpath: under the path's default odd-even fill the
        // overlap of tail and body would become a hole.
        p = p.united(tail);
    }
    return p;
}

OrderBubbleShape::OrderBubbleShape(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void OrderBubbleShape::setColor(const QColor &c) {
    if (c == color_) return;
    color_ = c;
    emit changed();
    update();
}

void OrderBubbleShape::setOwn(bool on) {
    if (on == own_) return;
    own_ = on;
    emit changed();
    update();
}

void OrderBubbleShape::setFirst(bool on) {
    if (on == first_) return;
    first_ = on;
    emit changed();
    update();
}

void OrderBubbleShape::paint(QPainter *painter) {
    // An item 100 wide gives a bubble of 84, whose tail ends exactly at the item's edge. The 2 off
    // the height leave room for the shadow's 1.2 offset.
    const qreal w = width() - 2 * kMargin;
    const qreal h = height() - 2;
    if (w <= 0 || h <= 0) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(kMargin, 0);
    const QPainterPath path = bubblePath(w, h, own_, first_);
    // Elevation 1.2: a shadow of black at 25 % just under the shape.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 0x20));
    painter->drawPath(path.translated(0, 1.2));
    painter->setBrush(QColor(0, 0, 0, 0x10));
    painter->drawPath(path.translated(0, 0.6));
    painter->setBrush(color_);
    painter->drawPath(path);
}

} // namespace quel
