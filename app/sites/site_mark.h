#pragma once
// A site's circular mark: a diagonal gradient of two colours, a white ring, a
// soft shadow of the first colour and one white letter. The item is larger than
// the circle by a quarter of its diameter on each side, which holds the shadow.
// Each look is painted once and shared, so a list of marks repaints by copying.
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace quel {

class SiteMarkItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor first READ first WRITE setFirst NOTIFY changed)
    Q_PROPERTY(QColor second READ second WRITE setSecond NOTIFY changed)
    Q_PROPERTY(QString letter READ letter WRITE setLetter NOTIFY changed)
public:
    explicit SiteMarkItem(QQuickItem *parent = nullptr);
    QColor first() const { return first_; }
    void setFirst(const QColor &c);
    QColor second() const { return second_; }
    void setSecond(const QColor &c);
    QString letter() const { return letter_; }
    void setLetter(const QString &l);
    void paint(QPainter *painter) override;

    // The shared picture of a mark whose circle is `diameter` device pixels, with a
    // white ring `ring` device pixels wide.
    static QImage picture(const QColor &first, const QColor &second, const QString &letter, int diameter, qreal ring);

signals:
    void changed();

private:
    QColor first_ = QColor(0x00, 0xA8, 0x84);
    QColor second_ = QColor(0x34, 0xD3, 0x99);
    QString letter_ = QStringLiteral("?");
};

} // namespace quel
