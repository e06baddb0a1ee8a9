#pragma once
// The pure rules of the sites list and the site page: a row's preview line, the
// site's mark, the badge, the host of an address, how a page of notes joins what
// the page holds and which of them are new, the refresh timer's gate, the back
// steps, and the texts of an empty notes list.
#include "core/site.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace quel {

// ---- the sites list

// A row's preview of the site's last item: "Nothing yet" without one; "You: "
// before my own; a note's title and ": " before its body; line breaks as blanks.
QString siteLineOf(const std::optional<SiteItem> &item);
// "" below 1, the count up to 99, "99+" from 100.
QString siteBadge(qint64 unread);

// The mark's palette: five pairs, picked by the sum of the slug's UTF-16 units.
struct SiteMarkLook {
    QColor first;  // top left
    QColor second; // bottom right
    QString letter;
};
int siteMarkIndex(const QString &slug);
// The colours by the slug, the first character of the trimmed name upper-cased ("?" for none).
SiteMarkLook siteMarkOf(const QString &slug, const QString &name);

// The host of a web address, as the address's parser reads it: never its user
// part, port, path, query or fragment. An address without a scheme is read as a
// secure one; "" when nothing sensible is there.
QString siteHost(const QString &address);

// ---- the site page's notes

// A feed item's id read as a number; 0 when it is not one.
qint64 itemNumber(const QString &id);

// What the page holds of a site's feed.
struct FeedHeld {
    QList<SiteItem> items; // oldest first
    bool more = false;     // the service has older items than the oldest held
    QSet<QString> newIds;  // the items new to the user on this page
};

// The newest page arrived. Items held that are older than the page's first stay in
// front of it (all of them when the page is empty); the first page that lands marks
// the newest `unreadAtOpen` notes new and takes the page's `more`; later ones mark
// every item they bring that was not held.
void mergeNewest(FeedHeld &held, const QList<SiteItem> &page, bool pageMore, qint64 unreadAtOpen);
// A page older than the item `before` arrived. It joins only while that item is
// still the oldest held (a reload meanwhile may have dropped it: the page would
// then be joined over a gap), and without the items held already. False when the
// page was dropped.
bool joinOlder(FeedHeld &held, const QString &before, const QList<SiteItem> &page, bool pageMore);
// Older pages are fetched one after another on a box site up to this many items.
inline constexpr int kBoxPreload = 160;

// ---- the site page's boxes, refresh and back steps

// The boxes whose page shows live lists of the service, not notes.
bool isLiveBox(const std::optional<QString> &section);
// Whether a tick of the 20-second timer reloads the live lists: the page is shown,
// it is a box site, a box other than Settings is open and the app is in front.
bool liveTickDue(bool shown, bool boxes, const std::optional<QString> &section, bool resumed);

enum class BackStep {
    close,          // the page closes
    leaveResponses, // from a service's responses back to the My services box
    leaveBox,       // from a box back to the grid
};
BackStep backStep(bool boxes, const std::optional<QString> &section, bool responsesOpen);

// The one text of an empty notes list.
QString emptyNotesText(const std::optional<QString> &error, bool chat, bool inBox);
// The failure text of the first load.
inline constexpr const char *kNotesFailed = "These could not be loaded. Pull down to try again.";

} // namespace quel
