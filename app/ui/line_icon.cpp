/*
 * Turns SVG path data into a QPainterPath and draws it as an icon through a cache of finished
 * images. paint() works out the size in device pixels and asks picture() for that look; on a miss,
 * picture() has PathReader parse the text and strokes or fills the result. PathReader goes through
 * the text once, keeping the current point and the last control point, and converts arcs to
 * cubics. The setters signal and schedule a repaint when a value really changes.
 */
#include "ui/line_icon.h"

#include <QHash>
#include <QPainter>
#include <QQuickWindow>
#include <QtMath>
#include <cmath>

namespace quel {

namespace {

class PathReader {
public:
    explicit PathReader(const QString &d) : d_(d) {}

    QPainterPath read() {
        QPainterPath p;
        // The command stays in force until another letter comes, so "L1 2 3 4" draws two lines. A
        // number before the first letter ends the reading.
        QChar cmd;
        QPointF cur, start, lastCtrl;
        QChar lastCmd;
        while (true) {
            skip();
            if (i_ >= d_.size()) break;
            const QChar c = d_.at(i_);
            if (c.isLetter()) {
                cmd = c;
                ++i_;
            } else if (cmd.isNull()) {
                break;
            }
            const bool rel = cmd.isLower();
            const QChar up = cmd.toUpper();
            // Relative commands count from the current point, absolute ones from the origin.
            const QPointF base = rel ? cur : QPointF();
            bool ok = true;
            if (up == QLatin1Char('Z')) {
                p.closeSubpath();
                // Closing returns to the subpath's start, and a relative command that follows
                // counts from there.
                cur = start;
                lastCmd = up;
                continue;
            }
            if (up == QLatin1Char('M')) {
                const QPointF pt = point(&ok) + base;
                // `ok` is tested before the path is touched, so a command with missing numbers
                // adds nothing and what was drawn before it is kept.
                if (!ok) break;
                p.moveTo(pt);
                cur = start = pt;
                cmd = rel ? QLatin1Char('l') : QLatin1Char('L'); // further pairs are lines
            } else if (up == QLatin1Char('L')) {
                const QPointF pt = point(&ok) + base;
                if (!ok) break;
                p.lineTo(pt);
                cur = pt;
            } else if (up == QLatin1Char('H')) {
                const qreal x = number(&ok);
                if (!ok) break;
                cur.setX(rel ? cur.x() + x : x);
                p.lineTo(cur);
            } else if (up == QLatin1Char('V')) {
                const qreal y = number(&ok);
                if (!ok) break;
                cur.setY(rel ? cur.y() + y : y);
                p.lineTo(cur);
            } else if (up == QLatin1Char('C')) {
                // The declarators are evaluated left to right, so the points are read in text
                // order; as arguments of one call their order would be unspecified.
                const QPointF c1 = point(&ok) + base, c2 = point(&ok) + base, pt = point(&ok) + base;
                if (!ok) break;
                p.cubicTo(c1, c2, pt);
                lastCtrl = c2;
                cur = pt;
            } else if (up == QLatin1Char('S')) {
                // The first control point mirrors the previous curve's last one about the current
                // point: with `cur` (10, 10) and `lastCtrl` (8, 6) it is (12, 14). After a command
                // other than C or S it is the current point itself.
                const QPointF c1 = (lastCmd == QLatin1Char('C') || lastCmd == QLatin1Char('S')) ? 2 * cur - lastCtrl : cur;
                const QPointF c2 = point(&ok) + base, pt = point(&ok) + base;
                if (!ok) break;
                p.cubicTo(c1, c2, pt);
                lastCtrl = c2;
                cur = pt;
            } else if (up == QLatin1Char('Q')) {
                const QPointF c1 = point(&ok) + base, pt = point(&ok) + base;
                if (!ok) break;
                p.quadTo(c1, pt);
                lastCtrl = c1;
                cur = pt;
            } else if (up == QLatin1Char('T')) {
                const QPointF c1 = (lastCmd == QLatin1Char('Q') || lastCmd == QLatin1Char('T')) ? 2 * cur - lastCtrl : cur;
                const QPointF pt = point(&ok) + base;
                if (!ok) break;
                p.quadTo(c1, pt);
                // The mirrored point is stored in turn, so a run of T commands keeps mirroring
                // from one curve to the next.
                lastCtrl = c1;
                cur = pt;
            } else if (up == QLatin1Char('A')) {
                const qreal rx = number(&ok), ry = number(&ok), rot = number(&ok);
                const bool large = flag(&ok), sweep = flag(&ok);
                const QPointF pt = point(&ok) + base;
                if (!ok) break;
                arc(p, cur, pt, rx, ry, rot, large, sweep);
                cur = pt;
            } else {
                break;
            }
            lastCmd = up;
        }
        return p;
    }

private:
    void skip() {
        while (i_ < d_.size() && (d_.at(i_).isSpace() || d_.at(i_) == QLatin1Char(','))) ++i_;
    }
    // Takes the longest number that starts here, so separators may be left out: "10-4" gives 10
    // and -4, "1.5.5" gives 1.5 and .5. Failure clears `*ok` and success leaves it alone, so one
    // flag can gather the result of several reads.
    qreal number(bool *ok) {
        skip();
        const qsizetype from = i_;
        if (i_ < d_.size() && (d_.at(i_) == QLatin1Char('-') || d_.at(i_) == QLatin1Char('+'))) ++i_;
        bool dot = false, digits = false;
        while (i_ < d_.size()) {
            const QChar c = d_.at(i_);
            if (c.isDigit()) digits = true;
            else if (c == QLatin1Char('.') && !dot) dot = true;
            else break;
            ++i_;
        }
        if (digits && i_ < d_.size() && (d_.at(i_) == QLatin1Char('e') || d_.at(i_) == QLatin1Char('E'))) {
            ++i_;
            if (i_ < d_.size() && (d_.at(i_) == QLatin1Char('-') || d_.at(i_) == QLatin1Char('+'))) ++i_;
            while (i_ < d_.size() && d_.at(i_).isDigit()) ++i_;
        }
        bool good = false;
        const qreal v = digits ? d_.mid(from, i_ - from).toDouble(&good) : 0;
        if (!good) *ok = false;
        return v;
    }
    // Takes a single character, since arc flags may be packed against what follows: "0110" is read
    // as 0, 1 and then the number 10.
    bool flag(bool *ok) {
        skip();
        if (i_ < d_.size() && (d_.at(i_) == QLatin1Char('0') || d_.at(i_) == QLatin1Char('1')))
            return d_.at(i_++) == QLatin1Char('1');
        *ok = false;
        return false;
    }
    QPointF point(bool *ok) {
        const qreal x = number(ok);
        const qreal y = number(ok);
        return QPointF(x, y);
    }

    // An elliptical arc from its end points, as the SVG rules convert it.
    static void arc(QPainterPath &p, QPointF from, QPointF to, qreal rx, qreal ry, qreal rotDeg, bool large, bool sweep) {
        if (from == to) return;
        rx = std::abs(rx);
        ry = std::abs(ry);
        if (rx == 0 || ry == 0) {
            p.lineTo(to);
            return;
        }
        // Half the chord between the end points, turned into the ellipse's own axes, where the
        // centre is easier to find.
        const qreal phi = qDegreesToRadians(rotDeg);
        const qreal cs = std::cos(phi), sn = std::sin(phi);
        const qreal dx = (from.x() - to.x()) / 2, dy = (from.y() - to.y()) / 2;
        const qreal x1 = cs * dx + sn * dy, y1 = -sn * dx + cs * dy;
        const qreal lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
        // Radii too short to span the end points grow by one factor until they just fit: from (0,
        // 0) to (10, 0) with both radii 2, lambda is 6.25 and the radii become 5.
        if (lambda > 1) {
            rx *= std::sqrt(lambda);
            ry *= std::sqrt(lambda);
        }
        const qreal num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
        const qreal den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
        // After such scaling the numerator is zero in theory and may round to just below it, so it
        // is clamped before the root.
        qreal k = den == 0 ? 0 : std::sqrt(std::max<qreal>(0, num / den));
        // Two centres fit the end points; the flags pick one. From (0, 0) to (10, 0) with radii
        // 10, `sweep` without `large` gives the centre (5, 8.66), both flags together give (5,
        // -8.66).
        if (large == sweep) k = -k;
        const qreal cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
        const qreal cx = cs * cx1 - sn * cy1 + (from.x() + to.x()) / 2;
        const qreal cy = sn * cx1 + cs * cy1 + (from.y() + to.y()) / 2;
        const auto angle = [](qreal ux, qreal uy, qreal vx, qreal vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        const qreal t1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
        qreal dt = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
        // atan2 gives the shorter way round; a full turn is added or taken off when that runs
        // against the sweep direction.
        if (!sweep && dt > 0) dt -= 2 * M_PI;
        if (sweep && dt < 0) dt += 2 * M_PI;
        // In steps of at most a quarter turn, each a cubic.
        const int steps = int(std::ceil(std::abs(dt) / (M_PI / 2)));
        const qreal step = dt / steps;
        // Handle length for a cubic that follows an arc of `step`: about 0.5523 for a quarter
        // turn. A negative step makes it negative, which turns the handles to match the direction.
        const qreal kappa = 4.0 / 3.0 * std::tan(step / 4);
        qreal t = t1;
        const auto on = [&](qreal a) {
            const qreal ex = rx * std::cos(a), ey = ry * std::sin(a);
            return QPointF(cs * ex - sn * ey + cx, sn * ex + cs * ey + cy);
        };
        // The derivative of `on`: rotated like a point, but without the centre, because it is a
        // direction.
        const auto tangent = [&](qreal a) {
            const qreal ex = -rx * std::sin(a), ey = ry * std::cos(a);
            return QPointF(cs * ex - sn * ey, sn * ex + cs * ey);
        };
        for (int s = 0; s < steps; ++s) {
            const qreal a = t, b = t + step;
            const QPointF p0 = on(a), p3 = on(b);
            // The last piece ends on `to` itself, so rounding leaves no gap before the next
            // command.
            p.cubicTo(p0 + kappa * tangent(a), p3 - kappa * tangent(b), s == steps - 1 ? to : p3);
            t = b;
        }
    }

    QString d_;
    qsizetype i_ = 0;
};

} // namespace

QPainterPath pathFromSvg(const QString &data) { return PathReader(data).read(); }

LineIcon::LineIcon(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void LineIcon::setPath(const QString &p) {
    if (path_ == p) return;
    path_ = p;
    emit changed();
    update();
}

void LineIcon::setColor(const QColor &c) {
    if (color_ == c) return;
    color_ = c;
    emit changed();
    update();
}

void LineIcon::setStroke(qreal s) {
    if (stroke_ == s) return;
    stroke_ = s;
    emit changed();
    update();
}

void LineIcon::setFilled(bool f) {
    if (filled_ == f) return;
    filled_ = f;
    emit changed();
    update();
}

QImage LineIcon::picture(const QString &path, const QColor &color, qreal stroke, int side, bool filled) {
    // A handful of looks in practice; the cache stops growing past a few hundred.
    static QHash<QString, QImage> cache;
    // The colour counts with its alpha. A filled look leaves out the stroke, which has no effect
    // on it, so filled icons that differ in stroke alone share one picture.
    const QString key = path + QLatin1Char('|') + color.name(QColor::HexArgb) + QLatin1Char('|')
                        + (filled ? QStringLiteral("fill") : QString::number(stroke)) + QLatin1Char('|') + QString::number(side);
    const auto it = cache.constFind(key);
    if (it != cache.constEnd()) return *it;
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid to the picture, pen width included: at side 48 a stroke of 2 becomes 4
    // pixels.
    p.scale(side / 24.0, side / 24.0);
    if (filled) {
        p.fillPath(pathFromSvg(path), color);
    } else {
        QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(pathFromSvg(path));
    }
    // The painter lets go of the image before the cache and the caller share it.
    p.end();
    // The whole cache is emptied rather than single looks, so it holds at most 401 pictures; the
    // dropped ones are drawn again when asked for.
    if (cache.size() > 400) cache.clear();
    cache.insert(key, img);
    return img;
}

void LineIcon::paint(QPainter *painter) {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The shorter side in device pixels, at least 1 so that the image is not empty: 24 at a ratio
    // of 1.25 gives 30.
    const int side = qMax(1, qRound(qMin(width(), height()) * dpr));
    const QImage img = picture(path_, color_, stroke_, side, filled_);
    // Dividing by the ratio again puts one picture pixel on one device pixel, which keeps lines
    // sharp. In an item that isn't square the icon sits at the top left.
    painter->drawImage(QRectF(0, 0, side / dpr, side / dpr), img);
}

} // namespace quel
