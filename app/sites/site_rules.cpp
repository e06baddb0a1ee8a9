/*
 * Holds the decisions behind the sites list and the site page as free functions that keep no state
 * of their own. Callers pass in what they hold and get back a text, a choice or a changed
 * FeedHeld. The feed functions rely on items being ordered oldest first, both in what is held and
 * in each page, since they read the first item as the oldest.
 */
#include "sites/site_rules.h"

#include "core/json_read.h"
#include "sites/note_text.h"

#include <QRegularExpression>
#include <QUrl>

namespace quel {

namespace {

// siteMarkIndex() yields 0 to 4 as the row here, so reordering the pairs recolours existing sites,
// and another count needs its modulus changed too.
const QRgb kMarkPalette[5][2] = {
    {0xFF00A884, 0xFF34D399}, {0xFF8B5CF6, 0xFFC084FC}, {0xFF0EA5E9, 0xFF38BDF8},
    {0xFFF97316, 0xFFFBBF24}, {0xFFEC4899, 0xFFF472B6},
};

QString oneLine(QString text) {
    // The pair goes first, so a Windows line break becomes one blank and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)}) text.replace(c, QLatin1Char(' '));
    return text;
}

} // namespace

QString siteLineOf(const std::optional<SiteItem> &item) {
    if (!item) return QStringLiteral("Nothing yet");
    QString line;
    if (item->kind == QLatin1String("out")) line += QStringLiteral("You: ");
    if (!item->title.isEmpty() && item->kind == QLatin1String("note")) line += item->title + QStringLiteral(": ");
    line += item->body;
    return oneLine(line);
}

QString siteBadge(qint64 unread) {
    if (unread < 1) return {};
    if (unread >= 100) return QStringLiteral("99+");
    return QString::number(unread);
}

// For "ab" the sum is 97 + 98 = 195, and 195 % 5 picks pair 0.
int siteMarkIndex(const QString &slug) {
    qint64 sum = 0;
    for (const QChar c : slug) sum += c.unicode();
    return int(sum % 5);
}

SiteMarkLook siteMarkOf(const QString &slug, const QString &name) {
    const int i = siteMarkIndex(slug);
    SiteMarkLook look{QColor::fromRgba(kMarkPalette[i][0]), QColor::fromRgba(kMarkPalette[i][1]), QStringLiteral("?")};
    const QString trimmed = jsTrim(name);
    if (!trimmed.isEmpty()) {
        // One whole character: an emoji or a letter beyond the first plane stays whole.
        const qsizetype n = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 && trimmed.at(1).isLowSurrogate() ? 2 : 1;
        look.letter = trimmed.left(n).toUpper();
    }
    return look;
}

QString siteHost(const QString &address) {
    QString text = address.trimmed();
    if (text.isEmpty()) return {};
    // The "://" is required, so "localhost:8080/x" is not taken for an address with the scheme
    // "localhost"; it gets the https prefix and yields "localhost".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!scheme.match(text).hasMatch()) text.prepend(QStringLiteral("https://"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) return {};
    return url.host();
}

qint64 itemNumber(const QString &id) { return json::integerOfText(id).value_or(0); }

void mergeNewest(FeedHeld &held, const QList<SiteItem> &page, bool pageMore, qint64 unreadAtOpen) {
    QSet<QString> had;
    for (const SiteItem &i : held.items) had.insert(i.id);
    QList<SiteItem> items;
    if (page.isEmpty()) {
        items = held.items;
    } else {
        // Ids are compared as numbers, since as text "10" would sort before "9". Holding 5 to 8
        // and receiving 7 to 9 keeps 5 and 6, then takes the page's own copies of 7, 8 and 9; only
        // 9 is marked new.
        const qint64 first = itemNumber(page.first().id);
        for (const SiteItem &i : held.items)
            if (itemNumber(i.id) < first) items.append(i);
        items += page;
    }
    held.items = std::move(items);
    // An empty `had` means nothing was held before this page. Only then is `more` taken, because
    // later it describes the far end of the held list, which the newest page says nothing about.
    if (had.isEmpty()) {
        held.more = pageMore;
        qint64 left = unreadAtOpen;
        for (qsizetype i = page.size() - 1; i >= 0 && left > 0; --i) {
            if (page.at(i).kind != QLatin1String("note")) continue;
            held.newIds.insert(page.at(i).id);
            --left;
        }
    } else {
        for (const SiteItem &i : page)
            if (!had.contains(i.id)) held.newIds.insert(i.id);
    }
}

bool joinOlder(FeedHeld &held, const QString &before, const QList<SiteItem> &page, bool pageMore) {
    if (held.items.isEmpty() || held.items.first().id != before) return false;
    QSet<QString> have;
    for (const SiteItem &i : held.items) have.insert(i.id);
    QList<SiteItem> items;
    for (const SiteItem &i : page) {
        if (have.contains(i.id)) continue;
        // Recording the id here also drops an item that occurs twice within the page itself.
        have.insert(i.id);
        items.append(i);
    }
    held.items = items + held.items;
    held.more = pageMore;
    return true;
}

bool isLiveBox(const std::optional<QString> &section) {
    if (!section) return false;
    for (const char *box : {"orders", "services", "dashboard", "khata", "settings"})
        if (*section == QLatin1String(box)) return true;
    return false;
}

bool liveTickDue(bool shown, bool boxes, const std::optional<QString> &section, bool resumed) {
    return shown && boxes && section && *section != QLatin1String("settings") && resumed;
}

// An open responses page counts only inside a box, so leaving it takes one step and leaving the
// box another.
BackStep backStep(bool boxes, const std::optional<QString> &section, bool responsesOpen) {
    if (!boxes || !section) return BackStep::close;
    return responsesOpen ? BackStep::leaveResponses : BackStep::leaveBox;
}

QString emptyNotesText(const std::optional<QString> &error, bool chat, bool inBox) {
    if (error) return *error;
    if (chat) return QStringLiteral("No messages yet. Say hello!");
    if (inBox) return QStringLiteral("No notifications here yet.");
    return QStringLiteral("No notifications yet.");
}

} // namespace quel
