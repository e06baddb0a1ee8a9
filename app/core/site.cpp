#include "core/site.h"

#include "core/json_read.h"

#include <QUrl>

namespace quel {

std::optional<SiteItem> SiteItem::fromJson(const QJsonObject &o)
{
    json::Reader r(o);
    SiteItem s;
    s.id = r.text("id");
    s.kind = r.text("kind", QStringLiteral("note"));
    s.title = r.text("title");
    s.body = r.text("body");
    s.url = r.text("url");
    s.at = r.integer("at");
    if (!r.ok()) return std::nullopt;
    return s;
}

QJsonObject SiteItem::toJson() const
{
    return QJsonObject{{"id", id}, {"kind", kind}, {"title", title}, {"body", body}, {"url", url}, {"at", at}};
}

std::optional<Site> Site::fromJson(const QJsonObject &o)
{
    json::Reader r(o);
    Site s;
    s.id = r.text("id", QStringLiteral("null"));
    s.slug = r.text("slug");
    s.name = r.text("name");
    s.url = r.text("url");
    s.state = r.text("state", QStringLiteral("on"));
    s.chat = r.isTrue("chat");
    s.muted = r.isTrue("muted");
    s.unread = r.integer("unread");
    if (const auto last = r.object("last")) {
        s.last = SiteItem::fromJson(*last);
        if (!s.last) return std::nullopt;
    }
    if (!r.ok()) return std::nullopt;
    return s;
}

namespace {

// The host of an absolute address, in its ASCII form without a final dot;
// empty when the text is not an address with a host.
QString hostOf(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return {};
    QString host = url.host(QUrl::EncodeUnicode).toLower();
    if (host.endsWith(QLatin1Char('.'))) host.chop(1);
    return host;
}

} // namespace

bool isBrovenhal(const Site &site, const QString &makerSite)
{
    if (site.slug.toLower() == QLatin1String(kMakerName).toString().toLower()) return true;
    const QString maker = hostOf(makerSite);
    const QString host = hostOf(site.url);
    if (maker.isEmpty() || host.isEmpty()) return false;
    // A look-alike such as "evil-brovenhal.example" shares the ending but not the
    // dot boundary; "brovenhal.example.evil.com" does not end with it at all.
    return host == maker || host.endsWith(QLatin1Char('.') + maker);
}

std::optional<Site> brovenhalSite(const QList<Site> &sites, const QString &makerSite)
{
    for (const Site &s : sites)
        if (isBrovenhal(s, makerSite)) return s;
    return std::nullopt;
}

} // namespace quel
