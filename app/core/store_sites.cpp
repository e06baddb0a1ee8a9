// The store's site operations: the linked sites, each site's notes and messages,
// and allowing, denying, muting and removing sites.
#include "core/json_read.h"
#include "core/store.h"

#include <QPointer>

namespace quel {

namespace {

// Only siteId is passed through seg here. rest is added as it is, so callers must encode what they
// put in it, as siteFeed does with before and siteSet with action.
QString sitePath(const QString &siteId, const QString &rest)
{
    return QStringLiteral("/api/cv/sites/") + seg(siteId) + rest;
}

// A task with nothing to wait for, so loadSites can return the same type when no request is
// needed.
QCoro::Task<void> finished() { co_return; }

} // namespace

bool QuelStore::isBrovenhal(const Site &site) const
{
    // The quel:: is needed: without it the name would mean this member, which takes one argument.
    return quel::isBrovenhal(site, api ? api->settings().siteUrl : QString());
}

// Callers share one request. A load under way is joined even with force; without force a list
// younger than kSitesFreshMs is taken as it is; otherwise a new request starts.
SharedTask<void> QuelStore::loadSites(bool force)
{
    // A load begun under another gen throws its answer away, so joining it would leave the caller
    // without a list.
    const bool running = sitesLoad && !sitesLoad->done() && sitesLoadGen == gen;
    if (running) return *sitesLoad;
    // sitesAt is set only after a list was read in full, so a failed load does not count as fresh
    // and the next call asks again.
    if (!force && clock->nowMs() - sitesAt < kSitesFreshMs) return SharedTask<void>(finished());
    sitesLoadGen = gen;
    sitesLoad.emplace(loadSitesNow());
    return *sitesLoad;
}

// Reads into a local list and swaps it in at the end, so one bad entry throws before the list on
// screen is touched. Errors stay inside: a caller that awaits the task sees it end normally and
// must look at the store's state.
QCoro::Task<void> QuelStore::loadSitesNow()
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    try {
        const QJsonValue answer = co_await api->req(QStringLiteral("GET"), QStringLiteral("/api/cv/sites"));
        if (!self || self->gen != run) co_return;
        json::Reader r(answer.toObject());
        const QJsonArray entries = r.list("sites");
        if (!r.ok()) throw BadRecord();
        QList<Site> list;
        for (const QJsonObject &o : json::objectsOf(entries)) {
            const auto site = Site::fromJson(o);
            if (!site) throw BadRecord();
            list.append(*site);
        }
        self->sitesAt = self->clock->nowMs();
        self->sites = std::move(list);
        self->sitesLoaded = true;
        self->notifyListeners();
    } catch (const ApiError &e) {
        if (!self || self->gen != run) co_return;
        if (e.signedOut()) {
            self->signedOut();
        } else if (e.status == 404) {
            // The account has no sites at all: show the empty list, not a spinner.
            self->sitesLoaded = true;
            self->notifyListeners();
        }
    } catch (...) {
        // An unreadable answer leaves the list as it was.
    }
}

// Fetches at most 40 items, older pages by way of before. It changes nothing in the store and does
// not go through ask, so an ApiError or BadRecord reaches the caller. One unreadable item fails
// the whole page.
QCoro::Task<QuelStore::SiteFeed> QuelStore::siteFeed(QString siteId, std::optional<QString> before)
{
    QString path = sitePath(siteId, QStringLiteral("/feed?limit=40"));
    if (before) path += QStringLiteral("&before=") + qv(*before);
    const QJsonValue answer = co_await api->req(QStringLiteral("GET"), path);
    json::Reader r(answer.toObject());
    SiteFeed feed;
    const QJsonArray entries = r.list("items");
    if (!r.ok()) throw BadRecord();
    for (const QJsonObject &o : json::objectsOf(entries)) {
        const auto item = SiteItem::fromJson(o);
        if (!item) throw BadRecord();
        feed.items.append(*item);
    }
    feed.more = r.isTrue("more");
    co_return feed;
}

// ask turns what the operation throws into a text. The result holds an error or an item, not both;
// with neither, the send was accepted but the answer had no item object.
QCoro::Task<QuelStore::SiteSent> QuelStore::siteSend(QString siteId, QString text)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    std::optional<SiteItem> item;
    // item is captured by reference. That holds because this coroutine awaits the operation, so
    // the local is still there when it is written.
    Operation op = [self, client, run, siteId, text, &item]() -> QCoro::Task<void> {
        QJsonObject body;
        body.insert(QStringLiteral("text"), text);
        const QJsonValue answer = co_await client->req(QStringLiteral("POST"), sitePath(siteId, QStringLiteral("/send")), body);
        const QJsonValue got = answer.toObject().value(QLatin1String("item"));
        if (got.isObject()) {
            item = SiteItem::fromJson(got.toObject());
            if (!item) throw BadRecord();
        }
        // Checked after item is filled, so the caller still gets the item when only the store has
        // moved on.
        if (!self || self->gen != run) co_return;
        if (item)
            for (Site &s : self->sites)
                if (s.id == siteId) s.last = item;
        self->notifyListeners();
    };
    const std::optional<QString> error = co_await ask(std::move(op));
    if (error) item.reset();
    co_return SiteSent{error, item};
}

// The count goes to 0 before the service is told, and listeners hear of it only if it was above 0.
// The request is sent in either case. Nothing of the store is used after the await, so no check
// follows it.
QCoro::Task<void> QuelStore::siteRead(QString siteId)
{
    bool changed = false;
    for (Site &s : sites) {
        if (s.id == siteId && s.unread > 0) {
            s.unread = 0;
            changed = true;
        }
    }
    if (changed) notifyListeners();
    try {
        co_await api->req(QStringLiteral("POST"), sitePath(siteId, QStringLiteral("/read")), QJsonObject());
    } catch (...) {
        // Read marks are best effort; the count already shows 0 here.
    }
}

QCoro::Task<std::optional<QString>> QuelStore::siteMute(QString siteId, bool on)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    // The flag changes only after the service has accepted it, so a refused request leaves the
    // site as it was and returns the error text.
    Operation op = [self, client, run, siteId, on]() -> QCoro::Task<void> {
        QJsonObject body;
        body.insert(QStringLiteral("on"), on);
        co_await client->req(QStringLiteral("POST"), sitePath(siteId, QStringLiteral("/mute")), body);
        if (!self || self->gen != run) co_return;
        for (Site &s : self->sites)
            if (s.id == siteId) s.muted = on;
        self->notifyListeners();
    };
    co_return co_await ask(std::move(op));
}

QCoro::Task<std::optional<QString>> QuelStore::siteSet(QString siteId, QString action)
{
    QPointer<QuelStore> self(this);
    const qint64 run = gen;
    Api *client = api;
    Operation op = [self, client, run, siteId, action]() -> QCoro::Task<void> {
        co_await client->req(QStringLiteral("POST"), sitePath(siteId, QLatin1Char('/') + seg(action)), QJsonObject());
        if (!self || self->gen != run) co_return;
        // "allow" keeps the site and turns it on. Every other action takes it out of the list, so
        // an action that should keep the site needs a branch of its own.
        if (action == QLatin1String("allow")) {
            for (Site &s : self->sites)
                if (s.id == siteId) s.state = QStringLiteral("on");
        } else {
            self->sites.removeIf([&](const Site &s) { return s.id == siteId; });
        }
        self->notifyListeners();
        // Forced, because the list may still be fresh enough for loadSites to skip the request. It
        // is not awaited; the local change above shows meanwhile.
        self->loadSites(true);
    };
    co_return co_await ask(std::move(op));
}

} // namespace quel
