/*
 * Turns the store's sites into list rows and carries out what the user does to a row. Data flows
 * one way: the store's change signal leads to rebuild(), which makes the rows afresh for the
 * model. Actions go back from a row number through siteAt() to a site, and then mostly into a
 * coroutine that calls the store. Those coroutines hold QPointers, because the page, the store or
 * the item can be gone when a wait ends.
 */
#include "sites/sites_list.h"

#include "core/store.h"
#include "sites/site_rules.h"
#include "ui/blocks.h"
#include "ui/navigator.h"
#include "ui/ui_helpers.h"

#include <QDateTime>

namespace quel {

// A card returns early, so its time, line and badge keep their defaults, and a row leaves the card
// fields empty. `busy` reaches cards only.
SiteRowData siteRowOf(const Site &site, bool busy, qint64 now) {
    SiteRowData r;
    r.id = site.id;
    r.ask = site.asked();
    r.name = site.name;
    const SiteMarkLook look = siteMarkOf(site.slug, site.name);
    r.markFirst = look.first;
    r.markSecond = look.second;
    r.markLetter = look.letter;
    if (r.ask) {
        r.askTitle = site.name + QStringLiteral(" wants to connect");
        r.host = site.url.isEmpty() ? QString() : siteHost(site.url);
        r.askLine = site.chat ? QStringLiteral("It can send you notifications and chat with you here.")
                              : QStringLiteral("It can send you notifications here.");
        r.busy = busy;
        return r;
    }
    r.time = site.last ? rowTime(site.last->at, now, QTimeZone::systemTimeZone()) : QString();
    r.line = siteLineOf(site.last);
    r.muted = site.muted;
    r.badge = siteBadge(site.unread);
    r.emphasised = site.unread > 0;
    return r;
}

// A bad index or an unknown role gives an invalid QVariant, which QML sees as undefined.
QVariant SitesListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size()) return {};
    const SiteRowData &r = rows_.at(index.row());
    switch (role) {
    case IdRole: return r.id;
    case AskRole: return r.ask;
    case NameRole: return r.name;
    case MarkFirstRole: return r.markFirst;
    case MarkSecondRole: return r.markSecond;
    case MarkLetterRole: return r.markLetter;
    case TimeRole: return r.time;
    case LineRole: return r.line;
    case MutedRole: return r.muted;
    case BadgeRole: return r.badge;
    case EmphasisedRole: return r.emphasised;
    case AskTitleRole: return r.askTitle;
    case HostRole: return r.host;
    case AskLineRole: return r.askLine;
    case BusyRole: return r.busy;
    default: return {};
    }
}

// Delegates bind to these names, so renaming one here breaks them without a compile error.
QHash<int, QByteArray> SitesListModel::roleNames() const {
    return {{IdRole, "siteId"},       {AskRole, "ask"},           {NameRole, "name"},
            {MarkFirstRole, "markFirst"}, {MarkSecondRole, "markSecond"}, {MarkLetterRole, "markLetter"},
            {TimeRole, "time"},       {LineRole, "line"},         {MutedRole, "muted"},
            {BadgeRole, "badge"},     {EmphasisedRole, "emphasised"}, {AskTitleRole, "askTitle"},
            {HostRole, "host"},       {AskLineRole, "askLine"},   {BusyRole, "busy"}};
}

SitesListState::SitesListState(QObject *parent) : QObject(parent) {}

QObject *SitesListState::storeObject() const { return store_; }

// An object of another type casts to null and empties the list. The old link is cut first, so that
// a replaced store no longer triggers rebuilds; the rebuild at the end shows what the new store
// already holds without waiting for its next change.
void SitesListState::setStore(QObject *store) {
    auto *s = qobject_cast<QuelStore *>(store);
    if (store_ == s) return;
    disconnect(storeLink_);
    store_ = s;
    if (store_) storeLink_ = connect(store_, &QuelStore::changed, this, &SitesListState::rebuild);
    emit sourceChanged();
    rebuild();
}

QObject *SitesListState::navigatorObject() const { return navigator_; }

void SitesListState::setNavigator(QObject *navigator) {
    navigator_ = qobject_cast<Navigator *>(navigator);
    emit sourceChanged();
}

bool SitesListState::loaded() const { return store_ && store_->sitesLoaded; }

// Cards come before rows, each group in the store's order: a row A, a card B and a row C are
// listed as B, A, C. A model row is therefore no index into the store's sites. The signal goes out
// after the rows are set, because notJoined reads the model's count.
void SitesListState::rebuild() {
    QList<SiteRowData> cards;
    QList<SiteRowData> rows;
    if (store_) {
        const qint64 now = store_->clock->nowMs();
        for (const Site &s : store_->sites) {
            if (!store_->isBrovenhal(s)) continue; // other sites are never listed
            (s.asked() ? cards : rows).append(siteRowOf(s, busy_.contains(s.id), now));
        }
    }
    model_.setRows(cards + rows);
    emit shownChanged();
}

// Goes from row to id to site, since the two orders differ. The pointer leads into the store's own
// list, so use it at once or copy the site; don't keep it across a co_await.
const Site *SitesListState::siteAt(int row) const {
    if (!store_ || row < 0 || row >= model_.rows().size()) return nullptr;
    const QString id = model_.rows().at(row).id;
    for (const Site &s : store_->sites)
        if (s.id == id) return &s;
    return nullptr;
}

void SitesListState::open(int row, QQuickItem *context) {
    const Site *site = siteAt(row);
    if (site && !site->asked()) openSite(context, navigator_, *site);
}

void SitesListState::menu(int row, QQuickItem *context) {
    if (const Site *site = siteAt(row)) runMenu(QPointer<QQuickItem>(context), *site);
}

// Takes the site by value, as the store's list may change while the menu is open. Mute thus does
// what its label said: a site shown as muted offers "Unmute" and sends false.
QCoro::Task<void> SitesListState::runMenu(QPointer<QQuickItem> context, Site site) {
    QPointer<SitesListState> self(this);
    QPointer<QuelStore> store = store_;
    const QList<GlassItem> items{
        site.muted ? GlassItem{QStringLiteral("mute"), QStringLiteral("Unmute"), QStringLiteral("line:bell"), kMenuViolet}
                   : GlassItem{QStringLiteral("mute"), QStringLiteral("Mute"), QStringLiteral("line:belloff"), kMenuViolet},
        GlassItem{QStringLiteral("remove"), QStringLiteral("Remove website"), QStringLiteral("line:unlink"), kDanger}};
    const std::optional<QString> choice = co_await glassMenu(context, items);
    if (!choice || !self || !store || !context) co_return;
    if (*choice == QLatin1String("mute")) {
        const std::optional<QString> error = co_await store->siteMute(site.id, !site.muted);
        if (error && context) toast(context, *error);
    } else if (*choice == QLatin1String("remove")) {
        co_await removeSite(context, store, site);
    }
}

// A card whose answer is still on its way ignores further taps, so one request runs for each site
// at a time.
void SitesListState::answer(int row, const QString &action, QQuickItem *context) {
    const Site *site = siteAt(row);
    if (!site || !site->asked() || busy_.contains(site->id)) return;
    if (action != QLatin1String("allow") && action != QLatin1String("deny")) return;
    runAnswer(QPointer<QQuickItem>(context), site->id, action);
}

QCoro::Task<void> SitesListState::runAnswer(QPointer<QQuickItem> context, QString siteId, QString action) {
    QPointer<SitesListState> self(this);
    QPointer<QuelStore> store = store_;
    if (!store) co_return;
    // The busy flag is set before the rebuild so that the card shows it. It is cleared after
    // success and failure alike, which lets a failed answer be tried again.
    busy_.insert(siteId);
    rebuild();
    const std::optional<QString> error = co_await store->siteSet(siteId, action);
    if (!self) co_return;
    self->busy_.remove(siteId);
    self->rebuild();
    if (error && context) toast(context, *error);
}

void SitesListState::refresh() { runRefresh(); }

// A second pull during a load ends at once. Rows aren't rebuilt here; they follow the store's
// change signal.
QCoro::Task<void> SitesListState::runRefresh() {
    QPointer<SitesListState> self(this);
    if (!store_ || refreshing_) co_return;
    refreshing_ = true;
    emit refreshingChanged();
    const SharedTask<void> load = store_->loadSites(true);
    co_await load;
    if (!self) co_return;
    self->refreshing_ = false;
    emit self->refreshingChanged();
}

void SitesListState::openSettings(QQuickItem *context) {
    if (!navigator_) return;
    navigator_->pushNear(context, QUrl(QStringLiteral("qrc:/quel/qml/QuelSettingsScreen.qml")),
                         {{QStringLiteral("store"), QVariant::fromValue<QObject *>(store_.data())}});
}

void openSite(QQuickItem *context, Navigator *navigator, const Site &site) {
    if (navigator) navigator->showSite(site.id, context);
}

// False also covers a refusal, a failed call and an item or store that went away during the
// question; nothing is sent in that last case. If the item goes later, the result still counts but
// an error isn't shown.
QCoro::Task<bool> removeSite(QPointer<QQuickItem> context, QPointer<QuelStore> store, Site site) {
    const bool yes = co_await confirmIt(context, QStringLiteral("Remove ") + site.name + QStringLiteral("?"),
                                        site.name + QStringLiteral(" will not send you notifications or messages on Quelmo any more."),
                                        QStringLiteral("Remove"));
    if (!yes || !context || !store) co_return false;
    const std::optional<QString> error = co_await store->siteSet(site.id, QStringLiteral("remove"));
    if (error && context) toast(context, *error);
    co_return !error;
}

} // namespace quel
