/*
 * Keeps the state of one site's page: the feed items held, the open box or responses page, and the
 * rows the list view shows. Network answers arrive in coroutines, which merge them into items_,
 * more_ and newIds_ through the feed rules and then call redraw(). redraw() works out the rows
 * afresh from that state and hands them to the model, so code that changes what is shown has to
 * call it. The page may close or be destroyed during a wait, which is why the coroutines hold
 * guarded pointers and test them after each co_await. begin() starts the first load and the timer,
 * and needs the store and site id set beforehand.
 */
#include "sites/site_screen.h"

#include "calls/notify.h"
#include "core/store.h"
#include "sites/note_text.h"
#include "sites/sites_list.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/open_page.h"
#include "ui/ui_helpers.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>

namespace quel {

namespace {

constexpr int kLiveEveryMs = 20000;
// Older notes are fetched once the list is this close to its oldest end.
constexpr qreal kOlderWithin = 300;

} // namespace

// Walks the items backwards, so row 0 is the newest. The day label sits on the oldest item of its
// day: for items of Monday, Monday and Tuesday the rows are Tuesday with a label, Monday without,
// Monday with. When an older Monday item joins later, the label moves to it and the former row is
// updated in place.
QList<SiteLineRow> siteLinesOf(const QList<SiteItem> &items, const QSet<QString> &newIds, qint64 nowMs) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QList<SiteLineRow> rows;
    rows.reserve(items.size());
    QList<QString> days;
    days.reserve(items.size());
    for (const SiteItem &i : items) days.append(dayLabel(i.at, nowMs, zone));
    for (qsizetype k = items.size() - 1; k >= 0; --k) {
        const SiteItem &item = items.at(k);
        SiteLineRow r;
        r.id = item.id;
        if (k == 0 || days.at(k - 1) != days.at(k)) r.day = days.at(k);
        r.url = item.url;
        r.time = clockText(item.at, zone);
        r.fresh = newIds.contains(item.id);
        if (item.kind == QLatin1String("note")) {
            r.kind = QStringLiteral("note");
            // The sign is worked out from the raw title and body, before tidyNote() changes the
            // title for display.
            if (!item.title.isEmpty()) r.heading = noteSign(item.title, item.body) + QStringLiteral("  ") + tidyNote(item.title);
            if (!item.body.isEmpty()) r.text = tidyNote(item.body);
        } else {
            r.kind = item.mine() ? QStringLiteral("mine") : QStringLiteral("theirs");
            r.text = item.body;
        }
        rows.append(r);
    }
    return rows;
}

// Follows the same backward walk and day rule as siteLinesOf(), but keeps sign, short title and
// sender in separate fields and carries the open flag, so toggling a note changes its row and not
// its place.
QList<SiteLineRow> boxLinesOf(const QList<SiteItem> &items, const QSet<QString> &newIds, const QSet<QString> &openNotes,
                              qint64 nowMs) {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QList<SiteLineRow> rows;
    rows.reserve(items.size());
    QList<QString> days;
    days.reserve(items.size());
    for (const SiteItem &i : items) days.append(dayLabel(i.at, nowMs, zone));
    for (qsizetype k = items.size() - 1; k >= 0; --k) {
        const SiteItem &item = items.at(k);
        SiteLineRow r;
        r.id = item.id;
        r.kind = QStringLiteral("box");
        if (k == 0 || days.at(k - 1) != days.at(k)) r.day = days.at(k);
        r.url = item.url;
        r.time = clockText(item.at, zone);
        r.fresh = newIds.contains(item.id);
        r.open = openNotes.contains(item.id);
        r.sign = noteSign(item.title, item.body);
        r.shortTitle = shortOf(item);
        r.who = whoOf(item);
        if (!item.title.isEmpty()) r.heading = tidyNote(item.title);
        if (!item.body.isEmpty()) r.text = tidyNote(item.body);
        rows.append(r);
    }
    return rows;
}

QVariant SiteLinesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const SiteLineRow &r = rows_.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case KindRole: return r.kind;
    case DayRole: return r.day;
    case HeadingRole: return r.heading;
    case TextRole: return r.text;
    case UrlRole: return r.url;
    case TimeRole: return r.time;
    case FreshRole: return r.fresh;
    case SignRole: return r.sign;
    case ShortRole: return r.shortTitle;
    case WhoRole: return r.who;
    case OpenRole: return r.open;
    default: return {};
    }
}

QHash<int, QByteArray> SiteLinesModel::roleNames() const {
    // QML reads the rows by these names, so a role added to data() stays out of its reach until it
    // is named here.
    return {{IdRole, "itemId"},   {KindRole, "kind"}, {DayRole, "day"},   {HeadingRole, "heading"},
            {TextRole, "text"},   {UrlRole, "url"},   {TimeRole, "time"}, {FreshRole, "fresh"},
            {SignRole, "sign"},   {ShortRole, "shortTitle"}, {WhoRole, "who"}, {OpenRole, "open"}};
}

SiteScreenState::SiteScreenState(QObject *parent) : QObject(parent) {}

SiteScreenState::~SiteScreenState() = default;

QObject *SiteScreenState::storeObject() const { return store_; }

void SiteScreenState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    // The old store's signal must be cut before the pointer changes, or the page would go on
    // reacting to both stores. On the first call the handle is empty and this does nothing.
    disconnect(storeLink_);
    store_ = s;
    if (store_) storeLink_ = connect(store_, &QuelStore::changed, this, &SiteScreenState::storeChanged);
    emit sourceChanged();
    storeChanged();
}

QObject *SiteScreenState::navigatorObject() const { return navigator_; }

void SiteScreenState::setNavigator(QObject *navigator) {
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit sourceChanged();
}

void SiteScreenState::setSiteId(const QString &id) {
    if (siteId_ == id) return;
    siteId_ = id;
    // Starts from a blank site that holds just the id, so nothing of the former site's details
    // shows if the store does not list the new one.
    site_ = Site();
    site_.id = id;
    emit sourceChanged();
    storeChanged();
}

// Copies the site out of the store's list. When the id is not found there, the last known copy
// stays, so the page keeps its name and address.
void SiteScreenState::storeChanged() {
    if (store_) {
        for (const Site &s : store_->sites) {
            if (s.id == siteId_) {
                site_ = s;
                break;
            }
        }
    }
    emit changed();
}

QString SiteScreenState::hostLine() const {
    const QString host = site_.url.isEmpty() ? QString() : siteHost(site_.url);
    return host.isEmpty() ? QStringLiteral("Website") : host;
}

bool SiteScreenState::boxes() const {
    return !site_.chat && store_ && store_->isBrovenhal(site_);
}

// Tells whether the dashboard's body takes the place of the notes list. The leads box is the mixed
// case: it shows its panel until leadsUpdates_ is set, then its notes.
bool SiteScreenState::boxArea() const {
    if (!boxes()) return false;
    if (!section_) return true; // the grid
    if (*section_ == QLatin1String("leads") && !leadsUpdates_) return true; // the leads panel
    return isLiveBox(section_);  // a box page or the responses page
}

void SiteScreenState::setText(const QString &t) {
    if (text_ == t) return;
    text_ = t;
    emit textChanged();
}

// The model compares the new rows with the old by id, so calling this often is cheap for the view:
// unchanged rows stay as they are. While boxArea() holds, the items are empty and the model is
// cleared.
void SiteScreenState::redraw() {
    const qint64 now = store_ ? store_->clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
    if (inBox() && !boxArea()) model_.setRows(boxLinesOf(shownItems(), newIds_, openNotes_, now));
    else model_.setRows(siteLinesOf(shownItems(), newIds_, now));
    emit changed();
}

QList<SiteItem> SiteScreenState::shownItems() const {
    if (boxArea()) return {}; // the dashboard's body, not the notes list
    if (!inBox()) return items_;
    if (isLiveBox(section_)) return {};
    QList<SiteItem> notes;
    for (const SiteItem &i : items_)
        if (i.kind == QLatin1String("note") && secOf(i) == *section_) notes.append(i);
    return notes;
}

void SiteScreenState::begin(QQuickItem *page) {
    if (begun_ || !page) return;
    begun_ = true;
    page_ = page;
    // The count is taken before load() runs, because load() ends by calling siteRead();
    // mergeNewest() needs the number from the moment of opening to mark that many notes new.
    unreadAtOpen_ = site_.unread;
    resumed_ = QGuiApplication::applicationState() == Qt::ApplicationActive;
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &SiteScreenState::appStateChanged);
    timer_ = new QTimer(this);
    timer_->setInterval(kLiveEveryMs);
    connect(timer_, &QTimer::timeout, this, &SiteScreenState::tick);
    timer_->start();
    load();
}

void SiteScreenState::appStateChanged(Qt::ApplicationState state) {
    resumed_ = state == Qt::ApplicationActive;
    // The timer's ticks do nothing while the app is behind, so coming to the front loads at once
    // instead of waiting up to 20 seconds for the next tick.
    if (resumed_ && shown()) fresh();
}

void SiteScreenState::tick() {
    if (liveTickDue(shown(), boxes(), section_, resumed_)) loadLive();
}

void SiteScreenState::fresh() {
    load();
    loadLive();
    if (ownLoad_ == QLatin1String("open") && section_ == QStringLiteral("khata")) loadOwn();
}

void SiteScreenState::scrolled(qreal offset, qreal maxOffset) {
    scrollOffset_ = offset;
    scrollMax_ = maxOffset;
    // The list runs from newest to oldest, so the largest offset is the oldest end. With a maximum
    // of 2000, an offset above 1700 asks for more; loadingOlder_ keeps the many scroll events from
    // starting a second request.
    if (more_ && !loadingOlder_ && offset > maxOffset - kOlderWithin) loadOlder();
}

QCoro::Task<void> SiteScreenState::load() {
    QPointer<SiteScreenState> self(this);
    QPointer<QuelStore> store = store_;
    if (!store) co_return;
    // The id is copied before the wait, so siteRead() below names the site that was asked for.
    const QString id = siteId_;
    QuelStore::SiteFeed page;
    bool failed = false;
    try {
        page = co_await store->siteFeed(id);
    } catch (...) {
        failed = true;
    }
    if (!self || !self->shown()) co_return;
    if (failed) {
        // The spinner ends either way; the text only while nothing is held.
        self->loading_ = false;
        // A failed reload leaves the items already held on the page and clears the text; only an
        // empty page shows the failure.
        self->error_ = self->items_.isEmpty() ? std::optional<QString>(QString::fromUtf8(kNotesFailed)) : std::nullopt;
        self->redraw();
        co_return;
    }
    // The merge works on a copy of the three feed fields, which go back together, so the items,
    // the flag and the new ids stay in step.
    FeedHeld held{self->items_, self->more_, self->newIds_};
    mergeNewest(held, page.items, page.more, self->unreadAtOpen_);
    self->items_ = std::move(held.items);
    self->more_ = held.more;
    self->newIds_ = std::move(held.newIds);
    self->loading_ = false;
    self->error_.reset();
    self->redraw();
    if (store) store->siteRead(id);
    clearSitePush(self->site_);
    // On a box site this starts the chain of older pages: each loadOlder() that succeeds starts
    // the next until 160 items are held or the service has no more. Boxes filter the held items,
    // so a box could look empty with only the newest page.
    if (self->boxes() && self->more_ && self->items_.size() < kBoxPreload) self->loadOlder();
    if (self->boxes() && !self->received_) self->loadLive();
}

QCoro::Task<void> SiteScreenState::loadOlder() {
    QPointer<SiteScreenState> self(this);
    QPointer<QuelStore> store = store_;
    if (!store || items_.isEmpty() || loadingOlder_) co_return;
    loadingOlder_ = true;
    // Remembers which item was the oldest when asking. If a reload has changed that by the time
    // the answer comes, joinOlder() refuses the page and the held items stay as they are.
    const QString before = items_.first().id;
    QuelStore::SiteFeed page;
    bool failed = false;
    try {
        page = co_await store->siteFeed(siteId_, before);
    } catch (...) {
        failed = true;
    }
    if (!self) co_return;
    // Cleared before the checks that may return, so a failed request does not block the next
    // scroll from trying again.
    self->loadingOlder_ = false;
    if (!self->shown() || failed) co_return;
    FeedHeld held{self->items_, self->more_, self->newIds_};
    if (joinOlder(held, before, page.items, page.more)) {
        self->items_ = std::move(held.items);
        self->more_ = held.more;
    }
    self->redraw();
    if (self->boxes() && self->more_ && self->items_.size() < kBoxPreload && self->shown()) self->loadOlder();
}

void SiteScreenState::refresh() { runRefresh(); }

QCoro::Task<void> SiteScreenState::runRefresh() {
    QPointer<SiteScreenState> self(this);
    refreshing_ = true;
    emit changed();
    // load() catches a failed request itself, so the refresh sign is taken down on failure as well
    // as on success.
    co_await load();
    if (!self) co_return;
    self->refreshing_ = false;
    emit self->changed();
}

void SiteScreenState::goBack() {
    switch (backStep(boxes(), section_, responsesOf_.has_value())) {
    case BackStep::leaveResponses:
        // The section is left set, so the page falls back to the box it came from, and the next
        // back step leaves that box.
        responsesOf_.reset();
        redraw();
        return;
    case BackStep::leaveBox:
        section_.reset();
        redraw();
        return;
    case BackStep::close:
        if (navigator_ && page_) navigator_->closePage(page_);
        return;
    }
}

void SiteScreenState::openMenu(QQuickItem *anchor) { runMenu(QPointer<QQuickItem>(anchor)); }

QCoro::Task<void> SiteScreenState::runMenu(QPointer<QQuickItem> anchor) {
    QPointer<SiteScreenState> self(this);
    QList<GlassItem> items;
    items << (site_.muted ? GlassItem{QStringLiteral("mute"), QStringLiteral("Unmute"), QStringLiteral("line:bell"), kMenuViolet}
                          : GlassItem{QStringLiteral("mute"), QStringLiteral("Mute"), QStringLiteral("line:belloff"), kMenuViolet});
    if (!site_.url.isEmpty())
        items << GlassItem{QStringLiteral("link"), QStringLiteral("Copy website link"), QStringLiteral("line:link"), kMenuSky};
    items << GlassItem{QStringLiteral("remove"), QStringLiteral("Remove website"), QStringLiteral("line:unlink"), kDanger};
    const std::optional<QString> choice = co_await glassMenu(anchor, items);
    // The menu may stay open for long, so the page and the store are tested again before the
    // choice is acted on.
    if (!choice || !self || !self->shown() || !self->store_) co_return;
    if (*choice == QLatin1String("mute")) {
        // The wanted state is fixed before the request and applied only when no error comes back;
        // a refused change leaves the menu's next label as it was.
        const bool on = !self->site_.muted;
        const std::optional<QString> error = co_await self->store_->siteMute(self->siteId_, on);
        if (!self || !self->shown()) co_return;
        if (error) {
            toast(self->page_, *error);
        } else {
            self->site_.muted = on;
            self->redraw();
        }
    } else if (*choice == QLatin1String("link")) {
        QGuiApplication::clipboard()->setText(self->site_.url);
        toast(self->page_, QStringLiteral("Link copied"));
    } else if (*choice == QLatin1String("remove")) {
        const bool removed = co_await removeSite(self->page_, self->store_, self->site_);
        // Not a back request: an open box does not keep the page.
        if (removed && self && self->shown() && self->navigator_) self->navigator_->closePage(self->page_);
    }
}

void SiteScreenState::openLink(const QString &url) {
    if (url.isEmpty()) return;
    // A path beginning with "/" opens on the site's own address.
    if (!openPage(url, site_.url) && shown()) toast(page_, QStringLiteral("This page could not be opened."));
}

void SiteScreenState::copyNote(const QString &itemId) {
    for (const SiteItem &i : items_) {
        if (i.id != itemId) continue;
        // Joins only the parts that have text, one per line, so a note without a title or link
        // leaves no blank lines in the clipboard.
        QStringList parts;
        for (const QString &p : {i.title, i.body, i.url})
            if (!p.isEmpty()) parts << p;
        QGuiApplication::clipboard()->setText(parts.join(QLatin1Char('\n')));
        if (shown()) toast(page_, QStringLiteral("Copied"));
        return;
    }
}

void SiteScreenState::send() { runSend(); }

QCoro::Task<void> SiteScreenState::runSend() {
    QPointer<SiteScreenState> self(this);
    const QString text = jsTrim(text_);
    if (text.isEmpty() || sending_ || !store_) co_return;
    // Set before the wait, so a second tap during the request returns at the check above and the
    // message is not sent twice.
    sending_ = true;
    redraw();
    const QuelStore::SiteSent sent = co_await store_->siteSend(siteId_, text);
    if (!self || !self->shown()) co_return;
    self->sending_ = false;
    // The text field is emptied only once the service has returned the sent item; after a failure
    // the words stay there for another try. The item is appended because items_ runs oldest first.
    if (sent.item) {
        self->items_.append(*sent.item);
        self->setText(QString());
    }
    self->redraw();
    if (sent.error) toast(self->page_, *sent.error);
}

} // namespace quel
