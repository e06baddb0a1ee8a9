/*
 * Paints a round two-colour mark with a letter and shows it in a Qt Quick item. A setter that gets
 * a new value emits changed(), which the constructor ties to update(), so the scene graph calls
 * paint() again. paint() turns the item's size into device pixels and takes the image from
 * picture(), whose cache is shared by all the marks and keyed by everything that shapes the
 * drawing.
 */
#include "sites/site_mark.h"

#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

namespace quel {

SiteMarkItem::SiteMarkItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SiteMarkItem::changed, this, [this] { update(); });
}

void SiteMarkItem::setFirst(const QColor &c) {
    if (first_ == c) return;
    first_ = c;
    emit changed();
}

void SiteMarkItem::setSecond(const QColor &c) {
    if (second_ == c) return;
    second_ = c;
    emit changed();
}

void SiteMarkItem::setLetter(const QString &l) {
    if (letter_ == l) return;
    letter_ = l;
    emit changed();
}

QImage SiteMarkItem::picture(const QColor &first, const QColor &second, const QString &letter, int diameter, qreal ring) {
    static QHash<QString, QImage> cache;
    const QString key = first.name(QColor::HexArgb) + second.name(QColor::HexArgb) + QLatin1Char('|')
                        + QString::number(diameter) + QLatin1Char('|') + QString::number(ring) + QLatin1Char('|') + letter;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    const qreal d = diameter;
    const qreal pad = d / 4;
    // With a diameter of 40 the padding is 10 and the image 60 wide, so the circle covers two
    // thirds of it.
    const int side = qMax(1, qRound(d + 2 * pad));
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF circle(pad, pad, d, d);
    // The soft shadow: a glow of the first colour, a little below the circle.
    const QPointF centre = circle.center() + QPointF(0, d * 0.06);
    QRadialGradient glow(centre, d / 2 + pad);
    QColor strong = first;
    strong.setAlphaF(0.45);
    QColor none = first;
    none.setAlphaF(0);
    glow.setColorAt(0, strong);
    // The glow stays strong up to the circle's radius, at 20 / 30 of the way for a diameter of 40,
    // and fades only in the padding.
    glow.setColorAt(d / 2 / (d / 2 + pad), strong);
    glow.setColorAt(1, none);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(centre, d / 2 + pad, d / 2 + pad);
    // The circle and its white ring.
    QLinearGradient fill(circle.topLeft(), circle.bottomRight());
    fill.setColorAt(0, first);
    fill.setColorAt(1, second);
    p.setBrush(Qt::white);
    p.drawEllipse(circle);
    p.setBrush(fill);
    p.drawEllipse(circle.adjusted(ring, ring, -ring, -ring));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(qMax(1, qRound(d * 0.42)));
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(circle, Qt::AlignCenter, letter);
    p.end();
    // Bounds the cache by emptying it whole; images handed out earlier stay valid, because QImage
    // shares its pixels by reference count.
    if (cache.size() > 400) cache.clear();
    cache.insert(key, img);
    return img;
}

void SiteMarkItem::paint(QPainter *painter) {
    // An item 60 wide at ratio 2 gives a circle of 80 device pixels and an image of 120, drawn
    // back at 60.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The circle is two thirds of the item: a quarter of it pads each side.
    const qreal logical = qMin(width(), height()) / 1.5;
    const int diameter = qMax(1, qRound(logical * dpr));
    const QImage img = picture(first_, second_, letter_, diameter, 2 * dpr);
    painter->drawImage(QRectF(0, 0, img.width() / dpr, img.height() / dpr), img);
}

} // namespace quel
