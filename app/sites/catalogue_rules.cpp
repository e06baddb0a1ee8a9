/*
 * Reads single catalogue entries as JSON and derives from them the texts, links, colours and sizes
 * that the cards and tiles show. The functions keep no state between calls, so the same entry
 * gives the same answer. A list goes through catalogueShown() and then groupsOf(), both of which
 * keep the catalogue's order. hasSite() and entryId() underlie the link, the button and the tap's
 * action, so a change there moves these together.
 */
#include "sites/catalogue_rules.h"

#include "core/json_read.h"
#include "sites/dashboard_rules.h"
#include "sites/site_rules.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace quel {

// The order matters: tilePalette() picks rows 2 and 3 by number, and other callers count through
// the rows modulo 5.
const std::array<CardPalette, 5> kCardPalettes = {{
    {0xFFE8590C, 0xFF9A3A00, 0xFFFFF0E3, 0xFFF8CFAE},
    {0xFF0E9F6E, 0xFF05674A, 0xFFE2F7EC, 0xFFAEE5CB},
    {0xFF2563EB, 0xFF1A3F9C, 0xFFE7EFFF, 0xFFBFD2FA},
    {0xFFD6257F, 0xFF96124F, 0xFFFDE7F1, 0xFFF5BDD8},
    {0xFF6D3FD6, 0xFF4A22A6, 0xFFEEE8FD, 0xFFD0C0F6},
}};

namespace {

QString textAt(const QJsonObject &o, const char *key)
{
    return json::textOf(o.value(QLatin1String(key))).value_or(QString());
}

// The first character of a text, a whole code point.
QString firstChar(const QString &text)
{
    // A character outside the basic plane takes two UTF-16 units; cutting after one would leave
    // half a character.
    if (text.isEmpty()) return {};
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate()) return text.left(2);
    return text.left(1);
}

// Truncates first because the formatting alone would round: 12.9 gives "12", not "13".
QString wholeText(double n) { return QString::number(std::trunc(n), 'f', 0); }

} // namespace

// Only the exact lower-case string counts; a missing rate or another spelling puts the entry among
// the B2C ones.
bool isB2b(const QJsonObject &entry)
{
    const QJsonValue v = entry.value(QLatin1String("rate"));
    return v.isString() && v.toString() == QLatin1String("b2b");
}

QList<QJsonObject> catalogueShown(const QList<QJsonObject> &catalogue, bool b2bOff, const QString &query)
{
    const QString q = query.trimmed().toLower();
    QList<QJsonObject> out;
    for (const QJsonObject &e : catalogue) {
        if (b2bOff && isB2b(e)) continue;
        if (!q.isEmpty()) {
            // The query is sought as one piece in the joined fields, so its words must stand in
            // the same order: "pan card" finds "PAN Card Service", "card pan" does not. The spaces
            // keep neighbouring fields from running together.
            const QString words = (textAt(e, "name") + QLatin1Char(' ') + textAt(e, "providedBy") + QLatin1Char(' ') +
                                   textAt(e, "location") + QLatin1Char(' ') + textAt(e, "description") + QLatin1Char(' ') +
                                   textAt(e, "category"))
                                      .toLower();
            if (!words.contains(q)) continue;
        }
        out.append(e);
    }
    return out;
}

QList<CatGroup> groupsOf(const QList<QJsonObject> &entries)
{
    QList<CatGroup> out;
    // Maps a key to its group's index in `out`. An index stays right when the list grows, where a
    // reference could dangle.
    QHash<QString, qsizetype> at;
    for (const QJsonObject &e : entries) {
        const QString key = textAt(e, "group");
        // Entries without a key each stand alone. Keys A, none, A, B give the groups [A, A],
        // [none], [B], each placed where its first entry was.
        if (key.isEmpty() || key == QLatin1String("null")) {
            out.append(CatGroup{e});
            continue;
        }
        const auto it = at.constFind(key);
        if (it != at.constEnd()) {
            out[*it].append(e);
        } else {
            at.insert(key, out.size());
            out.append(CatGroup{e});
        }
    }
    return out;
}

CardGrid cardGrid(double width, double textScale)
{
    CardGrid g;
    g.columns = width >= 900 ? 4 : width >= 600 ? 3 : 2;
    // The gaps of 10 come off before dividing: width 620 has 3 columns, (620 - 20) / 3 = 200. The
    // lower bound of 1 covers a width of 0 during layout.
    g.cardWidth = std::max(1, int(std::floor((width - (g.columns - 1) * 10) / g.columns)));
    // Only part of the height follows the text size: scale 1.5 gives 256 + 95 = 351.
    g.cardHeight = 256 + 190 * (textScale - 1);
    return g;
}

// For example h = 70 gives 54 / 31, so 1 row, and h = 78 gives 62 / 31 = 2. Smaller or larger
// heights stay at 1 and 2.
int groupRows(double h) { return std::clamp(int(std::floor((h - 16) / 31)), 1, 2); }

QString actText(const QJsonObject &entry)
{
    const QJsonValue online = entry.value(QLatin1String("online"));
    if (online.isBool() && online.toBool()) return QStringLiteral("Online");
    const QJsonValue ago = entry.value(QLatin1String("activeAgo"));
    if (!ago.isDouble()) return QStringLiteral("Offline");
    // The value is in seconds, and each unit is rounded down from the one before: 5400 s is 90
    // min, then 1 h, then 0 days.
    const double m = std::floor(ago.toDouble() / 60), h = std::floor(m / 60), d = std::floor(h / 24);
    if (m < 1) return QStringLiteral("Active 1 min ago");
    if (m < 60) return QStringLiteral("Active ") + wholeText(m) + QStringLiteral(" min ago");
    if (h < 24) return QStringLiteral("Active ") + wholeText(h) + QStringLiteral(" h ago");
    if (d < 2) return QStringLiteral("Active yesterday");
    if (d < 31) return QStringLiteral("Active ") + wholeText(d) + QStringLiteral(" days ago");
    const double y = std::floor(d / 365.25);
    if (y >= 1) return y == 1 ? QStringLiteral("Active 1 year ago") : QStringLiteral("Active ") + wholeText(y) + QStringLiteral(" years ago");
    // Reached from 31 days on, so the result is at least 1. 365 days are still under one year of
    // 365.25 and read "11 months".
    const double mo = std::floor(d / 30.44);
    return mo > 1 ? QStringLiteral("Active ") + wholeText(mo) + QStringLiteral(" months ago") : QStringLiteral("Active 1 month ago");
}

QString whereText(const QJsonObject &entry)
{
    const QString loc = textAt(entry, "location").trimmed();
    if (loc.isEmpty() || loc == QLatin1String("null")) return {};
    const QJsonValue km = entry.value(QLatin1String("distanceKm"));
    if (!km.isDouble()) return loc;
    // Exactly 0 shows as "<1"; other distances lose their fraction, so 3.7 shows as 3.
    return loc + QStringLiteral("  ·  ") + (km.toDouble() == 0 ? QStringLiteral("<1") : wholeText(km.toDouble())) +
           QStringLiteral(" km");
}

// Takes the first and the last word, so "Blue River Print Shop" gives "BS" and a single word gives
// one letter. Blank text gives "?", so the badge is never empty.
QString initials(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList parts = text.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (parts.isEmpty()) return QStringLiteral("?");
    QString out = firstChar(parts.first());
    if (parts.size() >= 2) out += firstChar(parts.last());
    return out.toUpper();
}

std::optional<DoneChip> doneChip(const QJsonObject &entry)
{
    const QJsonValue v = entry.value(QLatin1String("doneCount"));
    if (!v.isDouble()) return std::nullopt;
    // A count of 0 still makes a chip, just not a green one; only a missing or non-numeric count
    // makes none.
    return DoneChip{QStringLiteral("✓ ") + wholeText(v.toDouble()) + QStringLiteral(" done"), v.toDouble() > 0};
}

std::optional<QString> totalChip(const QJsonObject &entry)
{
    const QJsonValue v = entry.value(QLatin1String("totalCount"));
    if (!v.isDouble()) return std::nullopt;
    return QStringLiteral("Total ") + wholeText(v.toDouble());
}

QString serviceNameOf(const QJsonObject &entry)
{
    const QJsonValue v = entry.value(QLatin1String("name"));
    if (v.isUndefined() || v.isNull()) return QStringLiteral("Service");
    return cap(textAt(entry, "name"));
}

QString providerOf(const QJsonObject &entry) { return cap(textAt(entry, "providedBy").trimmed()); }

QString categoryOf(const QJsonObject &entry)
{
    const QString c = textAt(entry, "category").trimmed();
    return c == QLatin1String("null") ? QString() : c;
}

QString entryId(const QJsonObject &entry) { return textAt(entry, "id"); }

bool hasSite(const QJsonObject &entry)
{
    static const QRegularExpression site(QStringLiteral("^https://[a-z0-9-]+\\."));
    return site.match(textAt(entry, "site")).hasMatch();
}

QString svcLink(const QJsonObject &entry, const QString &siteUrl)
{
    // The id is encoded so that it stays one query value or one path segment.
    const QString id = QString::fromLatin1(QUrl::toPercentEncoding(entryId(entry)));
    if (hasSite(entry)) return textAt(entry, "site") + QStringLiteral("/?s=") + id;
    // An empty link tells cardGo() that there is nothing to open.
    if (siteUrl.isEmpty()) return {};
    return QStringLiteral("https://") + siteHost(siteUrl) + QStringLiteral("/s/") + id;
}

QString cardButton(const QJsonObject &entry)
{
    if (hasSite(entry)) return QStringLiteral("Visit website");
    const QJsonValue info = entry.value(QLatin1String("infoOnly"));
    return info.isBool() && info.toBool() ? QStringLiteral("View details") : QStringLiteral("Open form");
}

// The form comes first and needs an entry with an id, no website and no infoOnly mark. These tests
// mirror those in cardButton(), so the label and the action have to be changed together.
CardGo cardGo(const QJsonObject &entry, const QString &link)
{
    const QJsonValue info = entry.value(QLatin1String("infoOnly"));
    if (!hasSite(entry) && !(info.isBool() && info.toBool()) && !entryId(entry).isEmpty()) return CardGo::form;
    if (!link.isEmpty()) return CardGo::open;
    return CardGo::nothing;
}

QString photoPath(const QJsonObject &entry)
{
    // Anything but this path form gives an empty string, and SitePhoto then requests nothing.
    static const QRegularExpression photo(QStringLiteral("^/api/profile/photo/[a-f0-9]{24}$"));
    const QJsonValue v = entry.value(QLatin1String("photo"));
    return v.isString() && photo.match(v.toString()).hasMatch() ? v.toString() : QString();
}

TileClass tileClass(const QJsonObject &entry)
{
    static const QRegularExpression certificate(
        QStringLiteral("birth|death|marriage|certificate|praman|caste|income|domicile|niwas|jati"));
    // The word boundaries matter for short words: without them "pan" would also match "company".
    static const QRegularExpression identity(
        QStringLiteral("aadhaar|aadhar|\\bpan\\b|\\beid\\b|card|voter|licen|passport|ration"));
    const QString text = (textAt(entry, "name") + QLatin1Char(' ') + textAt(entry, "description")).toLower();
    // Certificates are tested first, so a text that fits both patterns, such as "income
    // certificate card", counts as a certificate.
    if (certificate.match(text).hasMatch()) return TileClass::certificate;
    if (identity.match(text).hasMatch()) return TileClass::identity;
    return TileClass::plain;
}

int tilePalette(TileClass cls, int position, int groupPalette)
{
    if (cls == TileClass::certificate) return 3;
    if (cls == TileClass::identity) return 2;
    // Plain tiles begin with the group's own palette and then count on: position 1 takes 2,
    // position 4 takes 5 % 5 = 0.
    return position == 0 ? groupPalette : (position + 1) % 5;
}

TileGrid tileGrid(double width)
{
    TileGrid g;
    g.columns = width >= 900 ? 4 : width >= 600 ? 3 : 2;
    // The column count goes by the full width, and only then do 28 and the gaps of 12 come off:
    // 628 has 3 columns, (628 - 28 - 24) / 3 = 192.
    g.tileWidth = std::max(1, int(std::floor((width - 28 - (g.columns - 1) * 12) / g.columns)));
    // The floor of 280 holds for narrow tiles: 1.32 * 192 is about 253, so 280 applies, while a
    // tile of 234 gets about 309.
    g.tileHeight = std::max(1.32 * g.tileWidth, 280.0);
    return g;
}

} // namespace quel
