// The dashboard of a box site: its live lists, its boxes and their notes. These
// are operations of the site page's record (site_screen.h).
#include "sites/site_screen.h"

#include "core/api.h"
#include "core/store.h"
#include "sites/note_text.h"
#include "ui/blocks.h"
#include "ui/open_page.h"
#include "ui/ui_helpers.h"

#include <QDateTime>

namespace quel {

namespace {

// One live list: its answer, or how it failed. Never throws.
QCoro::Task<LiveOutcome> outcomeOf(QPointer<Api> api, QString path) {
    LiveOutcome out;
    // A missing client counts as a failure without a message, just like an unexpected exception
    // below. An ApiError also brings its message along.
    if (!api) {
        out.failed = true;
        co_return out;
    }
    try {
        QJsonValue value = co_await api->req(QStringLiteral("GET"), path);
        out.value = value;
    } catch (const ApiError &e) {
        out.failed = true;
        out.message = e.message;
    } catch (...) {
        out.failed = true;
    }
    co_return out;
}

// The order matters: answer i is stored in outcomes[i], and applyLive gets that array without the
// paths. Moving an entry here means changing how applyLive reads the array.
const char *const kLivePaths[5] = {"/api/jobs/received", "/api/jobs/placed", "/api/web-services/mine",
                                   "/api/web-services/dashboard", "/api/b2b"};

QString dateAndTime(qint64 ms) { return dayLabel(ms) + QStringLiteral(", ") + clockText(ms); }

} // namespace

QString SiteScreenState::secOf(const SiteItem &item) const { return secOfNote(item); }

// A copy of the nine fields the live-list rules work on. loadLive has applyLive change such a copy
// and writes it back with takeLive, and counts() reads one for the tiles. A field added here has
// to be added to takeLive too, or a change made to it by the rules is lost.
LiveHeld SiteScreenState::live() const {
    LiveHeld h;
    h.received = received_;
    h.placed = placed_;
    h.mine = mine_;
    h.catalogue = catalogue_;
    h.b2bOff = b2bOff_;
    h.liveError = liveError_;
    h.side = side_;
    h.sidePicked = sidePicked_;
    h.section = section_;
    return h;
}

// The reverse of live(). It also writes back the side and the open box, since those travel in the
// same record. It does not redraw, which is left to the caller once all fields are in place.
void SiteScreenState::takeLive(const LiveHeld &h) {
    received_ = h.received;
    placed_ = h.placed;
    mine_ = h.mine;
    catalogue_ = h.catalogue;
    b2bOff_ = h.b2bOff;
    liveError_ = h.liveError;
    side_ = h.side;
    sidePicked_ = h.sidePicked;
    section_ = h.section;
}

// Does nothing while a load is running, on a site that is not a dashboard, or without a store. The
// flag is set before the first await, so a second call made meanwhile returns at once. The page
// can be destroyed during the requests, hence the guarded pointer.
QCoro::Task<void> SiteScreenState::loadLive() {
    if (liveLoading_ || !boxes() || !store_) co_return;
    QPointer<SiteScreenState> self(this);
    liveLoading_ = true;
    emit changed();
    QPointer<Api> api = store_->api;
    // All five are under way before the first is awaited.
    std::vector<QCoro::Task<LiveOutcome>> running;
    running.reserve(5);
    for (const char *p : kLivePaths) running.push_back(outcomeOf(api, QString::fromLatin1(p)));
    std::array<LiveOutcome, 5> outcomes;
    // Awaiting in list order costs no extra time, since the requests already run side by side, and
    // it keeps each answer at its path's index. outcomeOf turns every failure into a value, so no
    // exception can skip the reset of liveLoading_ below.
    for (int i = 0; i < 5; ++i) {
        LiveOutcome o = co_await running[i];
        outcomes[i] = o;
    }
    if (!self) co_return;
    // Cleared before the check for a shown page, so that leaving early does not keep later loads
    // locked out.
    self->liveLoading_ = false;
    if (!self->shown()) co_return;
    // The record is copied after the awaits, not before. A side or box the user picked while the
    // requests ran is therefore part of it and is not overwritten with an older value by takeLive.
    LiveHeld held = self->live();
    applyLive(held, outcomes);
    self->takeLive(held);
    self->redraw();
}

// Only the host is taken from the site's address: the scheme is https whatever the stored address
// says, and the path comes from the box's row. Without an address or a readable host the result is
// empty.
QString SiteScreenState::pageOf(const Sec &row) const {
    if (site_.url.isEmpty()) return {};
    const QString host = siteHost(site_.url);
    if (host.isEmpty()) return {};
    return QStringLiteral("https://") + host + QLatin1String(row.path);
}

QString SiteScreenState::makerSite() const { return store_ && store_->api ? store_->api->settings().siteUrl : QString(); }

QVariantMap SiteScreenState::grid(qreal width) const {
    const GridShape g = gridShape(width);
    return {{QStringLiteral("columns"), g.columns}, {QStringLiteral("tile"), g.tile}, {QStringLiteral("block"), g.block}};
}

// Rebuilt at each read from the current notes and live lists. gridKeys decides which boxes appear
// and in what order. While the B2B state is still unknown, b2bOff() reads as false.
QVariantList SiteScreenState::tiles() const {
    QVariantList out;
    if (!boxes()) return out;
    const BoxCounts c = counts();
    for (const QString &key : gridKeys(c, b2bOff())) {
        const Sec &row = secRow(key);
        out.append(QVariantMap{{QStringLiteral("key"), key},
                               {QStringLiteral("label"), QLatin1String(row.label)},
                               {QStringLiteral("icon"), QLatin1String(row.icon)},
                               {QStringLiteral("colour"), QColor(row.colour)},
                               {QStringLiteral("count"), c.count.value(key)},
                               {QStringLiteral("fresh"), c.fresh.value(key)}});
    }
    return out;
}

// stateTab_ is shared by the boxes, so a tab left over from another box has to be replaced: Orders
// starts at "progress", My services at "all" and the others at "pending". An open responses page
// is closed as well, while opened cards and notes stay open.
void SiteScreenState::openBox(const QString &key) {
    section_ = key;
    responsesOf_.reset();
    stateTab_ = key == QLatin1String("orders")     ? QStringLiteral("progress")
                : key == QLatin1String("services") ? QStringLiteral("all")
                                                   : QStringLiteral("pending");
    redraw();
}

void SiteScreenState::allBoxes() {
    section_.reset();
    redraw();
}

void SiteScreenState::openBoxPage() { openLink(pageOf(secRow(sectionText()))); }

// Writing the value already held changes nothing, so a control that writes its own state back
// causes no redraw.
void SiteScreenState::setLeadsUpdates(bool on) {
    if (leadsUpdates_ == on) return;
    leadsUpdates_ = on;
    redraw();
}

// The returned task is dropped on purpose. A QCoro task starts when it is called and runs on to
// its end without being held.
void SiteScreenState::reloadLive() { runReloadLive(); }

QCoro::Task<void> SiteScreenState::runReloadLive() {
    // A pull while a load runs ends at once, as that load is not waited for.
    if (liveLoading_) co_return;
    QPointer<SiteScreenState> self(this);
    liveRefreshing_ = true;
    emit changed();
    // loadLive redraws with the new lists itself, so afterwards just the refresh sign is left to
    // clear. It also returns at once when it has nothing to load, and the sign then goes out
    // straight away.
    co_await loadLive();
    if (!self) co_return;
    self->liveRefreshing_ = false;
    emit self->changed();
}

void SiteScreenState::toggleNote(const QString &itemId) {
    // remove() returns true when the id was in the set, so a single call both tests and closes;
    // the id is inserted only when it was not there.
    if (!openNotes_.remove(itemId)) openNotes_.insert(itemId);
    redraw();
}

void SiteScreenState::toggleExpanded(const QString &key) {
    if (!expanded_.remove(key)) expanded_.insert(key);
    redraw();
}

void SiteScreenState::viewResponses(const QString &id, const QString &name) {
    responsesOf_ = ServiceRef{id, name};
    redraw();
}

void SiteScreenState::closeResponses() {
    responsesOf_.reset();
    redraw();
}

// Empty both before the list has loaded and when the user has no services; servicesLoaded() tells
// the two apart.
QVariantList SiteScreenState::services() const {
    QVariantList out;
    if (!mine_) return out;
    const QString page = pageOf(secRow(QStringLiteral("services")));
    for (const QJsonObject &s : servicesSorted(*mine_)) {
        const QString id = jsonText(s.value(QLatin1String("id")));
        // The card's key is the id with "s" before it, so id 42 gives "s42". toggleExpanded must
        // be given this key and not the bare id, because expanded_ is searched with it below.
        const QString key = QStringLiteral("s") + id;
        const QJsonValue nameValue = s.value(QLatin1String("name"));
        const QString name = nameValue.isUndefined() || nameValue.isNull() ? QStringLiteral("Service")
                                                                            : cap(jsonText(nameValue));
        const qint64 sent = msOf(s.value(QLatin1String("submittedAt")));
        const qint64 checked = msOf(s.value(QLatin1String("reviewedAt")));
        const QString note = jsTrim(jsonText(s.value(QLatin1String("reviewNote"))));
        const QString description = jsTrim(jsonText(s.value(QLatin1String("description"))));
        const QString status = jsonText(s.value(QLatin1String("status")));
        const QString audience = jsonText(s.value(QLatin1String("audience")));
        QStringList sub;
        const QJsonValue price = s.value(QLatin1String("price"));
        if (!price.isUndefined()) sub << rs(price);
        // A time of zero or less means there is no date, and both the short line and the matching
        // fact are left out.
        if (sent > 0) sub << QStringLiteral("Sent ") + dayLabel(sent);
        QVariantList facts;
        const auto fact = [&facts](const QString &label, const QString &value) {
            facts.append(QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}});
        };
        if (sent > 0) fact(QStringLiteral("Sent on"), dateAndTime(sent));
        if (checked > 0) fact(QStringLiteral("Checked on"), dateAndTime(checked));
        if (!note.isEmpty()) fact(QStringLiteral("Reviewer's note"), note);
        if (audience == QLatin1String("b2b")) fact(QStringLiteral("For"), QStringLiteral("Businesses (B2B)"));
        if (audience == QLatin1String("own")) fact(QStringLiteral("For"), QStringLiteral("Your CRM and website only"));
        const SvcBadge badge = svcBadge(s);
        // The reviewer's note appears in the facts whenever there is one, but the card's own
        // "note" is filled just for the status "changes_requested" and is empty otherwise.
        out.append(QVariantMap{
            {QStringLiteral("key"), key},
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("sub"), sub.join(QStringLiteral("  ·  "))},
            {QStringLiteral("badge"), badge.label},
            {QStringLiteral("badgeColour"), badge.colour},
            {QStringLiteral("note"), status == QLatin1String("changes_requested") ? note : QString()},
            {QStringLiteral("expanded"), expanded_.contains(key)},
            {QStringLiteral("description"), description},
            {QStringLiteral("facts"), facts},
            {QStringLiteral("page"), page},
        });
    }
    return out;
}

// The coroutine gets its own copy of the service. A live reload that replaces the list while the
// question is open therefore cannot change what is being deleted.
void SiteScreenState::deleteService(const QString &id) {
    if (!mine_) return;
    for (const QJsonObject &s : *mine_) {
        if (jsonText(s.value(QLatin1String("id"))) != id) continue;
        runDeleteService(s);
        return;
    }
}

QCoro::Task<void> SiteScreenState::runDeleteService(QJsonObject service) {
    QPointer<SiteScreenState> self(this);
    const bool yes = co_await confirmIt(page_, QStringLiteral("Delete this service?"), deleteServiceText(service),
                                        QStringLiteral("Delete"));
    // The question may stay open for long, so the page, its item and the store are all tested
    // again. self has to be tested before anything is read through it.
    if (!yes || !self || !self->shown() || !self->store_) co_return;
    const QString id = jsonText(service.value(QLatin1String("id")));
    QPointer<Api> api = self->store_->api;
    std::optional<QString> failure;
    try {
        // A missing client is thrown into the general handler, so the user sees the same "Not
        // deleted" text as for a lost connection.
        if (!api) throw std::runtime_error("no client");
        co_await api->req(QStringLiteral("DELETE"), QStringLiteral("/api/web-services/") + seg(id));
    } catch (const ApiError &e) {
        failure = e.message;
    } catch (...) {
        failure = QStringLiteral("Not deleted. Please try again.");
    }
    if (!self || !self->shown()) co_return;
    if (failure) {
        toast(self->page_, *failure);
        co_return;
    }
    // Filters the list held now and not one remembered from before the request, since a live
    // reload may have replaced it meanwhile. Nothing is removed until the service has accepted the
    // deletion.
    if (self->mine_) {
        QList<QJsonObject> kept;
        for (const QJsonObject &s : *self->mine_)
            if (jsonText(s.value(QLatin1String("id"))) != id) kept.append(s);
        self->mine_ = kept;
    }
    self->redraw();
    toast(self->page_, QStringLiteral("Service deleted."));
}

void SiteScreenState::pickSide(const QString &side) {
    // Anything other than "placed" counts as "received", so side_ holds one of these two words.
    // sidePicked_ then goes to the live-list rules along with the side.
    side_ = side == QLatin1String("placed") ? QStringLiteral("placed") : QStringLiteral("received");
    sidePicked_ = true;
    redraw();
}

void SiteScreenState::pickStateTab(const QString &key) {
    stateTab_ = key;
    redraw();
}

void SiteScreenState::setQuery(const QString &q) {
    if (q == query_) return;
    query_ = q;
    redraw();
}

void SiteScreenState::showPlacedOrders() {
    section_ = QStringLiteral("orders");
    responsesOf_.reset();
    stateTab_ = QStringLiteral("progress");
    side_ = QStringLiteral("placed");
    // Drawn before the load starts, so the Orders box opens at once with the lists already held;
    // loadLive redraws when the answers are in.
    redraw();
    loadLive();
}

} // namespace quel
