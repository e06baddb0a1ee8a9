/*
 * Draws the frosted panel's fill and the page background with QPainter. In GlassFill a setter
 * stores its value and emits `changed`, which the constructor ties to update(), so the next
 * paint() reads the new values. GlowPainter keeps no state of its own: it works out its gradient
 * and glows from the item's current width and height at each paint.
 */
#include "ui/glass.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace quel {

GlassFill::GlassFill(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &GlassFill::changed, this, [this] { update(); });
}

QList<QColor> GlassFill::defaultTint() {
    return {QColor::fromRgba(0xEBFFFFFF), QColor::fromRgba(0xD9E8FFF6), QColor::fromRgba(0xD9F3ECFF)};
}

void GlassFill::setRadius(qreal r) {
    if (r == radius_) return;
    radius_ = r;
    emit changed();
}

void GlassFill::setTint(const QVariantList &tint) {
    tint_ = tint;
    emit changed();
}

void GlassFill::paint(QPainter *painter) {
    QList<QColor> colours;
    // Entries that give no valid colour are dropped; if none is left, the default tint steps in.
    for (const QVariant &v : tint_) {
        const QColor c = v.value<QColor>();
        if (c.isValid()) colours << c;
    }
    if (colours.isEmpty()) colours = defaultTint();
    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width(), height());
    if (colours.size() == 1) {
        fill.setColorAt(0, colours.first());
        fill.setColorAt(1, colours.first());
    } else {
        // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour would
        // divide by zero here, hence the branch above.
        for (qsizetype i = 0; i < colours.size(); ++i) fill.setColorAt(double(i) / (colours.size() - 1), colours[i]);
    }
    // Half a pixel in on each side, so the 1-pixel pen centred on this path stays inside the
    // texture.
    const QRectF r = QRectF(0, 0, width(), height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, radius_, radius_);
    painter->fillPath(path, fill);
    painter->setPen(QPen(QColor(255, 255, 255, 179), 1));
    painter->drawPath(path);
}

GlowPainter::GlowPainter(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Opaque painting obliges paint() to cover the whole item, which its first fillRect does.
    setOpaquePainting(true);
}

void GlowPainter::paint(QPainter *painter) {
    const qreal w = width();
    const qreal h = height();
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, QColor::fromRgba(0xFFE9FBF4));
    bg.setColorAt(0.5, QColor::fromRgba(0xFFF1EEFF));
    bg.setColorAt(1, QColor::fromRgba(0xFFFFF4EC));
    painter->fillRect(QRectF(0, 0, w, h), bg);
    painter->setRenderHint(QPainter::Antialiasing);
    struct Glow {
        QRgb colour;
        qreal diameter;
        QPointF topLeft;
    };
    // The right-hand glows follow the width: at w = 400 the second starts at x = 140 and ends 160
    // past the edge.
    const Glow glows[] = {
        {0x5500A884, 400, QPointF(-130, -120)},
        {0x478B5CF6, 420, QPointF(w + 160 - 420, 60)},
        {0x3838BDF8, 380, QPointF(-140, 360)},
        {0x38FB923C, 400, QPointF(w + 120 - 400, h + 140 - 400)},
    };
    for (const Glow &g : glows) {
        const QRectF box(g.topLeft, QSizeF(g.diameter, g.diameter));
        QRadialGradient glow(box.center(), g.diameter / 2);
        const QColor c = QColor::fromRgba(g.colour);
        QColor clear = c;
        clear.setAlpha(0);
        glow.setColorAt(0, c);
        glow.setColorAt(1, clear);
        painter->setPen(Qt::NoPen);
        painter->setBrush(glow);
        painter->drawEllipse(box);
    }
}

} // namespace quel
