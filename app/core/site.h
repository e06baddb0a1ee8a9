#pragma once
// Sites linked to the account: websites on the maker's platform that send the
// user notes and, when they have a website chat, messages.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace quel {

// One note or message of a site.
struct SiteItem {
    QString id;
    QString kind = QStringLiteral("note");
    QString title;
    QString body;
    QString url;
    qint64 at = 0; // epoch ms

    // A message the user sent to the site.
    bool mine() const { return kind == QLatin1String("out"); }

    // Nothing when a member has a type the record cannot take.
    static std::optional<SiteItem> fromJson(const QJsonObject &o);
    QJsonObject toJson() const;
};

struct Site {
    QString id;
    QString slug;
    QString name;
    QString url;
    QString state = QStringLiteral("on");
    bool chat = false;
    bool muted = false;
    qint64 unread = 0;
    std::optional<SiteItem> last;

    // The site asks to connect and waits for allow or deny.
    bool asked() const { return state == QLatin1String("asked"); }

    static std::optional<Site> fromJson(const QJsonObject &o);
};

// The maker's own name, as a site's slug spells it.
inline constexpr char kMakerName[] = "Brovenhal";

// Whether the site is hosted by the maker: its slug is the maker's name, or its
// address's host is the maker's website host or a subdomain of it. `makerSite` is
// the maker's website address (a setting).
bool isBrovenhal(const Site &site, const QString &makerSite);
// The first maker-hosted site of the list, in list order.
std::optional<Site> brovenhalSite(const QList<Site> &sites, const QString &makerSite);

} // namespace quel
