#pragma once
// The catalogue box of a box site's dashboard and its group dialog.
// `SiteCatalogueState` builds the searchable grid of service and group cards in
// its B2B and B2C sections from the site page's record, runs a card's action (the
// form assistant, or the service's page in the browser), starts the location ask
// once per run, and gives the group dialog its header and tiles. `SitePhoto` is a
// card's background photo, fetched from the service and decoded off the UI thread.
#include "sites/catalogue_rules.h"

#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;
class SiteScreenState;

class SiteCatalogueState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *screenState READ screenObject WRITE setScreen NOTIFY screenChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    // "" while entries show; else the centred text.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
public:
    explicit SiteCatalogueState(QObject *parent = nullptr);

    QObject *screenObject() const;
    void setScreen(QObject *screen);
    QString query() const;
    void setQuery(const QString &q);
    bool loaded() const;
    QString error() const;
    bool refreshing() const;
    QString emptyText() const;

    // The sections for a width and text scale: [{title, b2b, columns, cardWidth,
    // cardHeight, cards: [...]}], B2B first.
    Q_INVOKABLE QVariantList sections(qreal width, qreal textScale) const;
    // The box was built: the location ask starts once per run, after the frame.
    Q_INVOKABLE void built(QQuickItem *box);
    Q_INVOKABLE void reload();
    // A service card's tap (by the entry's place in the catalogue).
    Q_INVOKABLE void go(int entry, QQuickItem *context, bool fromGroup = false);
    // A group card's tap: the group dialog's content for that group.
    Q_INVOKABLE QVariantMap group(int firstEntry, int palette) const;
    // The tiles of the group dialog for its body's width.
    Q_INVOKABLE QVariantMap tiles(qreal width) const;

signals:
    void screenChanged();
    void changed();
    // The Orders road of the form assistant closes an open group dialog.
    void closeGroup();

private:
    QList<QJsonObject> catalogue() const;
    QVariantMap cardOf(const CatGroup &g, int index, const QList<QJsonObject> &all) const;
    QCoro::Task<void> ask(QPointer<QQuickItem> box);

    QPointer<SiteScreenState> screen_;
    QMetaObject::Connection link_;
    // The group the dialog shows, as it was when it opened.
    CatGroup group_;
    QList<int> groupEntries_;
    int groupPalette_ = 0;
};

// A card's background picture: `path` on the service, at 12 % opacity, cropped to fill.
class SitePhoto : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
public:
    explicit SitePhoto(QQuickItem *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    QString path() const { return path_; }
    void setPath(const QString &path);
    bool ready() const { return !image_.isNull(); }
    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void readyChanged();

private:
    void fetch();
    QCoro::Task<void> load(QString path);

    QPointer<QuelStore> store_;
    QString path_;
    QImage image_;
    int generation_ = 0;
};

// The folded corner of a group dialog's tile: the lower left half is the flap in
// `colour`, the upper right half the page behind the cut corner.
class FoldPainter : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY colourChanged)
public:
    explicit FoldPainter(QQuickItem *parent = nullptr) : QQuickPaintedItem(parent) {}
    QColor colour() const { return colour_; }
    void setColour(const QColor &c);
    void paint(QPainter *painter) override;
    // Whether a painter with `previous` colour must paint again.
    bool shouldRepaint(const QColor &previous) const { return previous != colour_; }

signals:
    void colourChanged();

private:
    QColor colour_;
};

// The picture in `bytes` decoded at `width` pixels across (never bigger than it
// is); null when it is not a picture or declares more than the limits allow.
QImage decodePhoto(const QByteArray &bytes, int width);

} // namespace quel
