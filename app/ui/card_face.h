#pragma once
// A rounded card with a horizontal gradient, a border and a soft edge below it,
// drawn as one picture that every card of the same size and look shares (one
// texture per window). A list of cards then draws a picture per row instead of
// filling a gradient, a border and a shadow shape for every row on every frame.
#include <QColor>
#include <QImage>
#include <QQuickItem>

namespace quel {

class CardFace : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY changed)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY changed)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
    // The edge below the card: the card's shape moved down by `shadowOffset`, behind it.
    Q_PROPERTY(QColor shadowColor READ shadowColor WRITE setShadowColor NOTIFY changed)
    Q_PROPERTY(qreal shadowOffset READ shadowOffset WRITE setShadowOffset NOTIFY changed)
public:
    explicit CardFace(QQuickItem *parent = nullptr);

    qreal radius() const { return radius_; }
    void setRadius(qreal v);
    QColor startColor() const { return start_; }
    void setStartColor(const QColor &c);
    QColor endColor() const { return end_; }
    void setEndColor(const QColor &c);
    QColor borderColor() const { return border_; }
    void setBorderColor(const QColor &c);
    qreal borderWidth() const { return borderWidth_; }
    void setBorderWidth(qreal v);
    QColor shadowColor() const { return shadow_; }
    void setShadowColor(const QColor &c);
    qreal shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(qreal v);

    // The card's picture at `size` logical pixels and `dpr`, the edge below included.
    QImage picture(QSizeF size, qreal dpr) const;

signals:
    void changed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &now, const QRectF &before) override;

private:
    QString lookKey(QSize pixels) const;
    void changedLook();

    qreal radius_ = 0;
    QColor start_ = Qt::white;
    QColor end_ = Qt::white;
    QColor border_ = Qt::transparent;
    qreal borderWidth_ = 0;
    QColor shadow_ = Qt::transparent;
    qreal shadowOffset_ = 0;
};

} // namespace quel
