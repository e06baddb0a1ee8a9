/*
 * Turns the live record of a SiteScreenState into plain variant maps for the QML cards and tiles,
 * and carries taps back by an entry's place in the full catalogue. Nothing of the catalogue is
 * cached: sections() reads it anew and the changed signal, passed on from the screen, tells the
 * view to ask again. The exception is the group dialog, where group() must run first because it
 * stores the entries that tiles() lays out. The location ask and the photo load are coroutines, so
 * they hold QPointers and look again after waiting. The two painters keep their own state and
 * repaint when it changes.
 */
#include "sites/catalogue_box.h"

#include "assistant/window/ilsena_window.h"
#include "core/api.h"
#include "core/json_read.h"
#include "core/store.h"
#include "engine/engine.h"
#include "facilities/geolocation.h"
#include "sites/dashboard_rules.h"
#include "sites/location_ask.h"
#include "sites/note_text.h"
#include "sites/site_screen.h"
#include "ui/blocks.h"
#include "ui/picture_guard.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace quel {

namespace {

// The double remainder keeps a negative number within the five palettes: 7 gives 2, and -1 gives
// -1 + 5 = 4, where a single % would leave -1 and index outside the array.
QVariantMap paletteOf(int i)
{
    const CardPalette &p = kCardPalettes[size_t(((i % 5) + 5) % 5)];
    // fromRgba keeps the alpha byte of the table's values; the QColor constructor for a QRgb would
    // ignore it.
    return {{QStringLiteral("accent"), QColor::fromRgba(p.accent)},
            {QStringLiteral("dark"), QColor::fromRgba(p.dark)},
            {QStringLiteral("tint"), QColor::fromRgba(p.tint)},
            {QStringLiteral("edge"), QColor::fromRgba(p.edge)},
            {QStringLiteral("index"), ((i % 5) + 5) % 5}};
}

// The facts a card head and the dialog's header share.
void putHead(QVariantMap &m, const QJsonObject &e)
{
    // The keys are inserted whether or not the entry has the fact, so the view finds an empty
    // string or false instead of an undefined value.
    const QString provider = providerOf(e);
    m.insert(QStringLiteral("initials"), initials(provider));
    m.insert(QStringLiteral("provider"), provider);
    const auto done = doneChip(e);
    m.insert(QStringLiteral("done"), done ? done->text : QString());
    m.insert(QStringLiteral("doneGreen"), done && done->green);
    m.insert(QStringLiteral("total"), totalChip(e).value_or(QString()));
    m.insert(QStringLiteral("category"), categoryOf(e));
    m.insert(QStringLiteral("act"), actText(e));
    const QJsonValue online = e.value(QLatin1String("online"));
    m.insert(QStringLiteral("online"), online.isBool() && online.toBool());
    m.insert(QStringLiteral("where"), whereText(e));
    m.insert(QStringLiteral("b2b"), isB2b(e));
    m.insert(QStringLiteral("photo"), photoPath(e));
}

QString priceOf(const QJsonObject &e)
{
    // Empty means that the entry has no price at all. A price of 0 is still passed to rs, so it is
    // not taken for a missing one.
    const QJsonValue p = e.value(QLatin1String("price"));
    return p.isUndefined() || p.isNull() ? QString() : rs(p);
}

} // namespace

SiteCatalogueState::SiteCatalogueState(QObject *parent) : QObject(parent) {}

QObject *SiteCatalogueState::screenObject() const { return screen_; }

// An object of another type casts to null and so detaches the state, after which the getters
// answer with their empty values.
void SiteCatalogueState::setScreen(QObject *screen)
{
    auto *s = qobject_cast<SiteScreenState *>(screen);
    if (s == screen_) return;
    // The old link has to go before the new one is made, or the former screen would go on
    // triggering changed here.
    disconnect(link_);
    screen_ = s;
    if (s) link_ = connect(s, &SiteScreenState::changed, this, &SiteCatalogueState::changed);
    emit screenChanged();
    emit changed();
}

QString SiteCatalogueState::query() const { return screen_ ? screen_->query() : QString(); }

void SiteCatalogueState::setQuery(const QString &q)
{
    if (screen_) screen_->setQuery(q);
}

// The optional tells "not fetched yet" from "fetched and empty"; emptyText() and sections() rely
// on that difference.
bool SiteCatalogueState::loaded() const { return screen_ && screen_->live().catalogue.has_value(); }

QString SiteCatalogueState::error() const { return screen_ ? screen_->liveErrorText() : QString(); }

bool SiteCatalogueState::refreshing() const { return screen_ && screen_->liveRefreshing(); }

QList<QJsonObject> SiteCatalogueState::catalogue() const
{
    return screen_ ? screen_->live().catalogue.value_or(QList<QJsonObject>()) : QList<QJsonObject>();
}

QString SiteCatalogueState::emptyText() const
{
    // Before the first load there is no text, so an unfinished fetch does not read as an empty
    // dashboard. Past this line screen_ is set, because loaded() includes that test.
    if (!loaded()) return {};
    if (!catalogueShown(catalogue(), screen_->b2bOff(), query()).isEmpty()) return {};
    return query().trimmed().isEmpty() ? QStringLiteral("No services on the dashboard yet.")
                                       : QStringLiteral("No service matches your search.");
}

// Makes one card from a group that holds at least one entry, which groupsOf() guarantees. The head
// comes from the first entry; the size decides between a service card and a group card.
QVariantMap SiteCatalogueState::cardOf(const CatGroup &g, int index, const QList<QJsonObject> &all) const
{
    const QJsonObject &e = g.first();
    QVariantMap m = paletteOf(index);
    putHead(m, e);
    // The place is counted in the whole catalogue, not in the filtered list, because go() and
    // group() look it up there. indexOf compares by content.
    m.insert(QStringLiteral("entry"), int(all.indexOf(e)));
    m.insert(QStringLiteral("palette"), index % 5);
    if (g.size() == 1) {
        m.insert(QStringLiteral("kind"), QStringLiteral("service"));
        m.insert(QStringLiteral("name"), serviceNameOf(e));
        const QString price = priceOf(e);
        m.insert(QStringLiteral("price"), price.isEmpty() ? QStringLiteral("No advance") : price);
        m.insert(QStringLiteral("hasPrice"), !price.isEmpty());
        m.insert(QStringLiteral("button"), cardButton(e));
        m.insert(QStringLiteral("site"), hasSite(e));
    } else {
        m.insert(QStringLiteral("kind"), QStringLiteral("group"));
        QVariantList rows;
        for (const QJsonObject &r : g) {
            // Here an empty name also becomes "Service", so that a row never shows a price beside
            // a blank.
            const QString name = cap(json::textOf(r.value(QLatin1String("name"))).value_or(QString()));
            rows.append(QVariantMap{{QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Service") : name},
                                    {QStringLiteral("price"), priceOf(r)}});
        }
        m.insert(QStringLiteral("rows"), rows);
        m.insert(QStringLiteral("count"), int(g.size()));
        m.insert(QStringLiteral("button"), QStringLiteral("View %1 services").arg(g.size()));
    }
    return m;
}

// Filters first, then splits by rate, then groups within each part, so a group key used in both
// B2B and B2C gives two separate cards.
QVariantList SiteCatalogueState::sections(qreal width, qreal textScale) const
{
    QVariantList out;
    if (!loaded()) return out;
    const QList<QJsonObject> all = catalogue();
    const QList<QJsonObject> shown = catalogueShown(all, screen_->b2bOff(), query());
    QList<QJsonObject> b2b, b2c;
    for (const QJsonObject &e : shown) (isB2b(e) ? b2b : b2c).append(e);
    const CardGrid grid = cardGrid(width, textScale);
    auto section = [&](const QString &title, bool isB2bSection, const QList<QJsonObject> &entries) {
        QVariantList cards;
        const QList<CatGroup> groups = groupsOf(entries);
        // The card's position restarts at 0 in each section, and with it the run of palettes;
        // `all` goes along unfiltered for the entry numbers.
        for (int i = 0; i < groups.size(); ++i) cards.append(cardOf(groups[i], i, all));
        out.append(QVariantMap{{QStringLiteral("title"), title},
                               {QStringLiteral("b2b"), isB2bSection},
                               {QStringLiteral("columns"), grid.columns},
                               {QStringLiteral("cardWidth"), grid.cardWidth},
                               {QStringLiteral("cardHeight"), grid.cardHeight},
                               {QStringLiteral("cards"), cards}});
    };
    // Without B2B entries no section head shows at all.
    if (!b2b.isEmpty()) section(QStringLiteral("B2B services"), true, b2b);
    // The B2C title depends on the other section: alone it stays untitled, beside B2B entries it
    // gets its own heading.
    if (!b2c.isEmpty()) section(b2b.isEmpty() ? QString() : QStringLiteral("B2C services"), false, b2c);
    return out;
}

void SiteCatalogueState::reload()
{
    if (screen_) screen_->reloadLive();
}

void SiteCatalogueState::built(QQuickItem *box)
{
    if (locationAsked() || !box) return;
    // Set before the wait for a frame, so a second box built meanwhile does not start another ask.
    // It stays set even when ask() ends early.
    locationAsked() = true;
    QPointer<QQuickItem> where(box);
    QPointer<SiteCatalogueState> self(this);
    // After the frame that shows the box.
    auto start = [self, where] {
        if (self && where) self->ask(where);
    };
    if (QQuickWindow *w = box->window()) {
        // Queued: several frames may be swapped before the first call runs, and
        // each would start an ask of its own (two dialogs, one over the other).
        auto once = std::make_shared<QMetaObject::Connection>();
        // Disconnecting does not take back calls that are already queued. The flag is shared by
        // those calls, and std::exchange lets just the first one through.
        auto fired = std::make_shared<bool>(false);
        *once = connect(w, &QQuickWindow::frameSwapped, this, [once, fired, start] {
            QObject::disconnect(*once);
            if (std::exchange(*fired, true)) return;
            // One more turn of the event loop, so the ask does not run inside the handler of the
            // frame signal.
            QTimer::singleShot(0, start);
        }, Qt::QueuedConnection);
        // An idle window may swap no frame by itself; asking for one makes sure that the signal
        // comes.
        w->update();
    } else {
        QTimer::singleShot(0, start);
    }
}

// Fills the hooks that askLocation() runs with. The hooks capture QPointers, since the box, the
// screen or the store may be destroyed while a dialog or a request is pending.
QCoro::Task<void> SiteCatalogueState::ask(QPointer<QQuickItem> box)
{
    Engine *engine = Engine::current();
    Geolocation *geo = engine ? engine->facilities().get<Geolocation>(QStringLiteral("geolocation")) : nullptr;
    QPointer<SiteScreenState> screen = screen_;
    // Without a running engine, its geolocation facility or a screen, the ask ends silently. A
    // missing store does not stop it here; the post hook tests for that when it runs.
    if (!geo || !screen) co_return;
    QPointer<QuelStore> store = qobject_cast<QuelStore *>(screen->storeObject());
    LocationAsk a;
    a.geo = geo;
    a.shown = [screen] { return screen && screen->pageShown(); };
    a.askTurnOn = [box]() -> QCoro::Task<bool> {
        if (!box) co_return false;
        const bool yes = co_await confirmIt(box, kLocationTitle, kLocationText, kLocationTurnOn, kLocationNotNow,
                                            QColor(QStringLiteral("#00A884")));
        co_return yes;
    };
    a.toast = [box](const QString &t) {
        if (box) toast(box, t);
    };
    a.post = [store](QJsonObject body) -> QCoro::Task<void> {
        // The store is checked at the time of posting, because a sign-out can happen while the
        // question is open. The exception reaches whoever awaits the hook.
        if (!store || !store->api) throw std::runtime_error("signed out");
        co_await store->api->req(QStringLiteral("POST"), QStringLiteral("/api/accounts/location"), body);
    };
    a.reload = [screen] {
        if (screen) screen->loadLive();
    };
    co_await askLocation(std::move(a));
}

void SiteCatalogueState::go(int entry, QQuickItem *context, bool fromGroup)
{
    const QList<QJsonObject> all = catalogue();
    // The number comes from a card built earlier and the catalogue may have shrunk since, so it is
    // checked against the present list.
    if (!screen_ || entry < 0 || entry >= all.size()) return;
    // A copy, so that the entry stays valid whatever happens to the list during the calls below.
    const QJsonObject e = all[entry];
    const QString link = svcLink(e, screen_->site().url);
    switch (cardGo(e, link)) {
    case CardGo::form: {
        QuelStore *store = qobject_cast<QuelStore *>(screen_->storeObject());
        if (!store || !context) return;
        QPointer<SiteScreenState> screen = screen_;
        QPointer<SiteCatalogueState> self(this);
        // Runs later, when the form sends the user to the orders. An open group dialog is closed
        // first, and nothing happens once the page is no longer shown.
        auto onOrders = [screen, self, fromGroup] {
            if (fromGroup && self && screen && screen->pageShown()) emit self->closeGroup();
            if (screen && screen->pageShown()) screen->showPlacedOrders();
        };
        auto onSent = [screen] {
            if (screen) screen->loadLive();
        };
        openIlsenaForm(context, store, e, onOrders, onSent);
        return;
    }
    case CardGo::open:
        screen_->openLink(link);
        return;
    case CardGo::nothing:
        return;
    }
}

// Rebuilds the tapped group from the current catalogue and stores it for tiles(). It is const for
// its callers, hence the const_cast on the members it fills.
QVariantMap SiteCatalogueState::group(int firstEntry, int palette) const
{
    auto *self = const_cast<SiteCatalogueState *>(this);
    // Cleared before the checks, so a number out of range leaves tiles() with an empty list and
    // not with the previous group.
    self->group_.clear();
    self->groupEntries_.clear();
    self->groupPalette_ = palette;
    const QList<QJsonObject> all = catalogue();
    if (firstEntry < 0 || firstEntry >= all.size() || !screen_) return {};
    // The group as the card showed it: the entries sharing the first one's key, among those shown.
    const QList<QJsonObject> shown = catalogueShown(all, screen_->b2bOff(), query());
    QList<QJsonObject> section;
    // Keeps to the section of the tapped entry, so entries with the same key but the other rate
    // stay out, just as on the card.
    for (const QJsonObject &e : shown)
        if (isB2b(e) == isB2b(all[firstEntry])) section.append(e);
    for (const CatGroup &g : groupsOf(section)) {
        // A card carries the number of its group's first entry, so only a group that begins with
        // that entry is the one tapped.
        if (g.first() != all[firstEntry]) continue;
        self->group_ = g;
        // Runs parallel to group_: position i here is the catalogue place of group_[i].
        for (const QJsonObject &e : g) self->groupEntries_.append(int(all.indexOf(e)));
    }
    if (group_.isEmpty()) return {};
    QVariantMap m = paletteOf(palette);
    putHead(m, group_.first());
    m.insert(QStringLiteral("providerName"), cap(json::textOf(group_.first().value(QLatin1String("providedBy"))).value_or(QString())));
    m.insert(QStringLiteral("count"), QStringLiteral("%1 services").arg(group_.size()));
    return m;
}

// Works on the entries stored by group(), so a new width lays out the same group again even if the
// search or the record has changed since.
QVariantMap SiteCatalogueState::tiles(qreal width) const
{
    const TileGrid g = tileGrid(width);
    QVariantList list;
    for (int i = 0; i < group_.size(); ++i) {
        const QJsonObject &e = group_[i];
        const TileClass cls = tileClass(e);
        QVariantMap t = paletteOf(tilePalette(cls, i, groupPalette_));
        // The fallback of -1 is a number that go() refuses.
        t.insert(QStringLiteral("entry"), groupEntries_.value(i, -1));
        t.insert(QStringLiteral("number"), i + 1);
        t.insert(QStringLiteral("name"), serviceNameOf(e));
        t.insert(QStringLiteral("description"),
                 tidyNote(json::textOf(e.value(QLatin1String("description"))).value_or(QString())).trimmed());
        const QString price = priceOf(e);
        // A service with its own website shows that in place of its price; without either the pill
        // is empty.
        t.insert(QStringLiteral("pill"), hasSite(e) ? QStringLiteral("Website") : price);
        t.insert(QStringLiteral("cls"), cls == TileClass::certificate ? QStringLiteral("certificate")
                                        : cls == TileClass::identity ? QStringLiteral("identity")
                                                                     : QStringLiteral("plain"));
        list.append(t);
    }
    return {{QStringLiteral("columns"), g.columns},
            {QStringLiteral("tileWidth"), g.tileWidth},
            {QStringLiteral("tileHeight"), g.tileHeight},
            {QStringLiteral("tiles"), list}};
}

// ---- the folded corner

void FoldPainter::setColour(const QColor &c)
{
    // The comparison needs the old colour, so it comes before the assignment. Setting the same
    // colour again emits nothing and paints nothing.
    if (!shouldRepaint(c)) return;
    colour_ = c;
    emit colourChanged();
    update();
}

void FoldPainter::paint(QPainter *painter)
{
    const qreal w = width(), h = height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour_);
    // Both triangles share the diagonal from the top left to the bottom right corner and together
    // cover the whole item.
    painter->drawPolygon(QPolygonF{QPointF(0, 0), QPointF(w, h), QPointF(0, h)});
    painter->setBrush(QColor::fromRgba(0xFFF1F5F9));
    painter->drawPolygon(QPolygonF{QPointF(0, 0), QPointF(w, 0), QPointF(w, h)});
}

// ---- the photo

QImage decodePhoto(const QByteArray &bytes, int width)
{
    // The reader works on this buffer, which therefore has to outlive it. Everything here is
    // local, so the function can run on a worker thread.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Comes before read(), so a refused picture is dropped without its pixels being decoded.
    if (checkPicture(reader, bytes) != PictureCheck::ok) return {};
    // Qt takes this limit in megabytes, hence the division of the byte count.
    reader.setAllocationLimit(int(kMaxFullDecodeBytes / (1024 * 1024)));
    const QSize size = reader.size();
    // Scaling while decoding saves memory, where the format supports it. With width 400, a 1600 x
    // 1200 picture gives 1200 * 400 / 1600 = 300 and is read at 400 x 300; one 300 wide is left as
    // it is.
    if (size.width() > width && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(size.scaled(width, std::max(1, size.height() * width / size.width()), Qt::KeepAspectRatio));
    return reader.read();
}

SitePhoto::SitePhoto(QQuickItem *parent) : QQuickPaintedItem(parent) {}

QObject *SitePhoto::storeObject() const { return store_; }

void SitePhoto::setStore(QObject *store)
{
    auto *s = qobject_cast<QuelStore *>(store);
    if (s == store_) return;
    store_ = s;
    emit sourceChanged();
    fetch();
}

void SitePhoto::setPath(const QString &path)
{
    if (path == path_) return;
    path_ = path;
    emit sourceChanged();
    fetch();
}

// Starts over for a new store or path: the old picture disappears at once, and the load begins
// only when both a signed-in api and a path are there.
void SitePhoto::fetch()
{
    // Raised even when nothing is loaded afterwards, so that a load still under way finds its
    // number outdated and drops its result.
    ++generation_;
    if (!image_.isNull()) {
        image_ = {};
        emit readyChanged();
        update();
    }
    if (store_ && store_->api && !path_.isEmpty()) load(path_);
}

// The path is taken by value because the coroutine outlives the call, and path_ may change during
// the waits.
QCoro::Task<void> SitePhoto::load(QString path)
{
    QPointer<SitePhoto> self(this);
    // Read before the first wait, while it still is the number that fetch() has just set.
    const int generation = generation_;
    QPointer<Api> api = store_->api;
    QByteArray bytes;
    try {
        // From the service itself: the sign-in cookie goes nowhere else.
        bytes = co_await api->bytes(path);
    } catch (...) {
        co_return; // no picture, no message
    }
    // Awaited by name: GCC 12 destroys the temporary future of a co_await twice.
    QFuture<QImage> decoding = QtConcurrent::run([bytes] { return decodePhoto(bytes, 400); });
    const QImage image = co_await decoding;
    // The item may be gone or may have moved on to another picture by now. `self` is tested first,
    // since reading the generation of a destroyed item would be invalid.
    if (!self || self->generation_ != generation || image.isNull()) co_return;
    self->image_ = image;
    emit self->readyChanged();
    self->update();
}

void SitePhoto::paint(QPainter *painter)
{
    if (image_.isNull()) return;
    const QSizeF box = size();
    // Expanding fills the box and lets the longer side overhang evenly: a 400 x 300 picture in a
    // 200 x 200 box becomes about 267 x 200 and starts near x = -33. The item's edges crop the
    // rest.
    const QSizeF scaled = QSizeF(image_.size()).scaled(box, Qt::KeepAspectRatioByExpanding);
    const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                        scaled.height());
    painter->setOpacity(0.12);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, image_);
}

} // namespace quel
