#pragma once
// Painted parts of the frosted panel and the page background. Each paints into a
// texture of its own, so they work with every scene-graph backend.
#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>

namespace quel {

// The panel's fill: a diagonal gradient through the tint colours (top left to
// bottom right), a 1-pixel white border at 70 % and rounded corners.
class GlassFill : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QVariantList tint READ tint WRITE setTint NOTIFY changed)
public:
    explicit GlassFill(QQuickItem *parent = nullptr);
    static QList<QColor> defaultTint();
    qreal radius() const { return radius_; }
    void setRadius(qreal r);
    QVariantList tint() const { return tint_; }
    void setTint(const QVariantList &tint);
    void paint(QPainter *painter) override;
signals:
    void changed();

private:
    qreal radius_ = 20;
    QVariantList tint_;
};

// The soft page background: a vertical gradient with four round glows.
class GlowPainter : public QQuickPaintedItem {
    Q_OBJECT
public:
    explicit GlowPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
};

} // namespace quel
