#pragma once
// The rules of the dashboard's catalogue and its group dialog over the service's
// catalogue entries: which entries show (B2B switch, search), how they group, the
// grid's columns and card sizes, the card's facts (activity, place, initials,
// counts), the links and what a card's tap does, where a background photo comes
// from, and the group dialog's keyword classes, palettes and tile sizes. Every
// key is optional and read defensively.
#include <QJsonObject>
#include <QList>
#include <QRgb>
#include <QString>
#include <array>
#include <optional>

namespace quel {

struct CardPalette {
    QRgb accent, dark, tint, edge;
};
// The five card palettes; a card takes (index mod 5).
extern const std::array<CardPalette, 5> kCardPalettes;

using CatGroup = QList<QJsonObject>;

bool isB2b(const QJsonObject &entry);
// The entries the box shows, in the service's order: B2B ones left out while
// receiving business orders is off, then those whose words hold the trimmed,
// lower-cased query.
QList<QJsonObject> catalogueShown(const QList<QJsonObject> &catalogue, bool b2bOff, const QString &query);
// Entries sharing a group key (not empty, not "null") join the group of the first
// of them; every other entry is a group of its own. Groups stand in the order of
// their first entries.
QList<CatGroup> groupsOf(const QList<QJsonObject> &entries);

struct CardGrid {
    int columns = 2;
    int cardWidth = 1;
    double cardHeight = 256;
};
// The grid for a width (cards 10 apart) at a text scale (1 at normal size).
CardGrid cardGrid(double width, double textScale);
// The rows a group card's box of height `h` shows (1 or 2).
int groupRows(double h);

// "Online", "Offline" or how long ago the provider was active.
QString actText(const QJsonObject &entry);
// The place, and its distance when known; "" for no place.
QString whereText(const QJsonObject &entry);
// The first letters of the first and the last word, upper-cased; "?" for none.
QString initials(const QString &text);
// "✓ n done" and whether it is green; none when the count is not a number.
struct DoneChip {
    QString text;
    bool green = false;
};
std::optional<DoneChip> doneChip(const QJsonObject &entry);
// "Total n"; none when the count is not a number.
std::optional<QString> totalChip(const QJsonObject &entry);
// The service's name on a card: capitalised, "Service" when absent.
QString serviceNameOf(const QJsonObject &entry);
// The provider on a card head: capitalised and trimmed ("" when absent).
QString providerOf(const QJsonObject &entry);
// The category line, "" when empty or "null".
QString categoryOf(const QJsonObject &entry);
// The entry's id as text.
QString entryId(const QJsonObject &entry);

// The entry has its own website (an https address with a host).
bool hasSite(const QJsonObject &entry);
// Where the entry's page is: its own site, else the page site's "/s/" page, else "".
QString svcLink(const QJsonObject &entry, const QString &siteUrl);
// The card's button text: "Visit website", "View details" or "Open form".
QString cardButton(const QJsonObject &entry);

enum class CardGo {
    form,    // the form assistant for the entry
    open,    // the link in the browser
    nothing, // no link
};
CardGo cardGo(const QJsonObject &entry, const QString &link);

// The server path of the entry's background photo ("" for none). It is fetched
// from the service's own address, so the sign-in cookie never goes elsewhere.
QString photoPath(const QJsonObject &entry);

// ---- the group dialog

enum class TileClass { certificate, identity, plain };
TileClass tileClass(const QJsonObject &entry);
// The palette index of the tile at `position` of a group whose card had `groupPalette`.
int tilePalette(TileClass cls, int position, int groupPalette);

struct TileGrid {
    int columns = 2;
    int tileWidth = 1;
    double tileHeight = 280;
};
TileGrid tileGrid(double width);

} // namespace quel
