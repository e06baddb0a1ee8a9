/*
 * Draws a rounded card with a left-to-right gradient, a border and an unblurred shadow below,
 * using one texture for equal cards in a window. A changed property or size schedules
 * updatePaintNode, which builds a key from the look and, when it differs, takes the matching
 * texture and gives the old one back. picture() runs only when the window has no texture for that
 * key yet. Each node holding a texture counts as one user until it switches or is destroyed.
 */
#include "ui/card_face.h"

#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <functional>

namespace quel {

namespace {

// The textures of each window by look, with how many cards draw each: a texture
// goes when its last card does (a window resized through many widths keeps only
// the widths in use), and all of a window's with its scene graph.
struct Shared {
    QSGTexture *texture = nullptr;
    int users = 0;
};

// Windows can have render threads of their own, so the table they share needs a lock. It is not
// recursive: make() runs while it is held and must not take or give a texture.
QMutex sharedLock;

QHash<QQuickWindow *, QHash<QString, Shared>> &sharedTextures() {
    static QHash<QQuickWindow *, QHash<QString, Shared>> all;
    return all;
}

QSGTexture *takeTexture(QQuickWindow *window, const QString &key, const std::function<QImage()> &make) {
    QMutexLocker locked(&sharedLock);
    auto &all = sharedTextures();
    if (!all.contains(window)) {
        // Render thread (or the GUI thread with the basic loop): textures die there.
        QObject::connect(window, &QQuickWindow::sceneGraphInvalidated, window, [window] {
            QMutexLocker inner(&sharedLock);
            for (const Shared &s : sharedTextures().value(window)) delete s.texture;
            sharedTextures().remove(window);
        }, Qt::DirectConnection);
    }
    Shared &s = all[window][key];
    if (!s.texture) s.texture = window->createTextureFromImage(make(), QQuickWindow::TextureHasAlphaChannel);
    ++s.users;
    return s.texture;
}

void giveTexture(QQuickWindow *window, const QString &key) {
    QMutexLocker locked(&sharedLock);
    auto all = sharedTextures().find(window);
    // A node destroyed after its scene graph was invalidated finds no entry, because that handler
    // has already deleted the textures.
    if (all == sharedTextures().end()) return;
    auto it = all->find(key);
    if (it == all->end()) return;
    if (--it->users > 0) return;
    delete it->texture;
    // The window's own entry stays even when empty: takeTexture reads it as the sign that the
    // signal is already connected.
    all->erase(it);
}

class CardNode : public QSGSimpleTextureNode {
public:
    ~CardNode() override {
        // Gives the count back however the node ends, whether deleted by updatePaintNode or by the
        // scene graph. An empty key means it holds no texture.
        if (!key.isEmpty()) giveTexture(window, key);
    }
    QQuickWindow *window = nullptr;
    QString key;
};

} // namespace

CardFace::CardFace(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

void CardFace::changedLook() {
    update();
    emit changed();
}

void CardFace::setRadius(qreal v) {
    // The comparison is relative, so starting from 0 any other value counts as a change, however
    // small.
    if (qFuzzyCompare(radius_, v)) return;
    radius_ = v;
    changedLook();
}

void CardFace::setStartColor(const QColor &c) {
    if (start_ == c) return;
    start_ = c;
    changedLook();
}

void CardFace::setEndColor(const QColor &c) {
    if (end_ == c) return;
    end_ = c;
    changedLook();
}

void CardFace::setBorderColor(const QColor &c) {
    if (border_ == c) return;
    border_ = c;
    changedLook();
}

void CardFace::setBorderWidth(qreal v) {
    if (qFuzzyCompare(borderWidth_, v)) return;
    borderWidth_ = v;
    changedLook();
}

void CardFace::setShadowColor(const QColor &c) {
    if (shadow_ == c) return;
    shadow_ = c;
    changedLook();
}

void CardFace::setShadowOffset(qreal v) {
    if (qFuzzyCompare(shadowOffset_, v)) return;
    shadowOffset_ = v;
    changedLook();
}

void CardFace::geometryChange(const QRectF &now, const QRectF &before) {
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size()) update();
}

// Any new property that picture() draws must be added here, or cards differing only in it would
// share one texture.
QString CardFace::lookKey(QSize pixels) const {
    return QStringLiteral("%1x%2 %3 %4 %5 %6 %7 %8 %9")
        .arg(pixels.width())
        .arg(pixels.height())
        .arg(radius_)
        .arg(start_.rgba(), 0, 16)
        .arg(end_.rgba(), 0, 16)
        .arg(border_.rgba(), 0, 16)
        .arg(borderWidth_)
        .arg(shadow_.rgba(), 0, 16)
        .arg(shadowOffset_);
}

QImage CardFace::picture(QSizeF size, qreal dpr) const {
    const qreal below = std::max<qreal>(0, shadowOffset_);
    // A card of 200 x 100 with a shadow offset of 2 at a ratio of 2 needs 400 x 204 pixels.
    // updatePaintNode repeats this sum for the key, so both must change together.
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil((size.height() + below) * dpr)));
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF card(QPointF(0, 0), size);
    // A radius of 30 on a card 40 high becomes 20, giving half-round ends.
    const qreal r = std::min(radius_, std::min(size.width(), size.height()) / 2);
    if (below > 0 && shadow_.alpha() > 0) {
        p.setBrush(shadow_);
        p.drawRoundedRect(card.translated(0, below), r, r);
    }
    QLinearGradient fill(card.topLeft(), card.topRight());
    fill.setColorAt(0, start_);
    fill.setColorAt(1, end_);
    // The border lies inside the card's bounds, as a Rectangle's does.
    const qreal bw = border_.alpha() > 0 ? std::min(borderWidth_, std::min(size.width(), size.height()) / 2) : 0;
    if (bw > 0) {
        p.setBrush(border_);
        p.drawRoundedRect(card, r, r);
    }
    const QRectF inner = card.adjusted(bw, bw, -bw, -bw);
    // Keeps the border evenly wide around the corners: radius 20 and border 2 leave 18 inside. A
    // border wider than the radius gives square inner corners.
    const qreal ri = std::max<qreal>(0, r - bw);
    p.setBrush(fill);
    p.drawRoundedRect(inner, ri, ri);
    return img;
}

QSGNode *CardFace::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<CardNode *>(old);
    QQuickWindow *w = window();
    if (!w || width() <= 0 || height() <= 0) {
        // Deleting the node also returns its texture through the destructor.
        delete node;
        return nullptr;
    }
    if (!node) {
        node = new CardNode;
        node->setFiltering(QSGTexture::Linear);
    }
    const qreal dpr = w->effectiveDevicePixelRatio();
    const QSizeF size(width(), height());
    const qreal below = std::max<qreal>(0, shadowOffset_);
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil((size.height() + below) * dpr)));
    const QString key = lookKey(pixels);
    // With the same key the texture is kept and nothing is drawn again. The window is compared
    // too, since a texture belongs to one window's scene graph.
    if (key != node->key || w != node->window) {
        QSGTexture *texture = takeTexture(w, key, [&] { return picture(size, dpr); });
        if (!node->key.isEmpty()) giveTexture(node->window, node->key);
        node->window = w;
        node->key = key;
        node->setTexture(texture);
    }
    // Uses the rounded-up pixels so that the texture is not squeezed: a width of 100.3 at ratio
    // 1.5 makes 151 pixels, shown about 100.67 wide. The shadow reaches below the item's own
    // height.
    node->setRect(QRectF(0, 0, pixels.width() / dpr, pixels.height() / dpr));
    return node;
}

} // namespace quel
