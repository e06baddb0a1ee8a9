#pragma once
// The pure rules of a box site's dashboard: the box table, the small shared
// routines (capitalising, the money form, dates, the status pill's fill), which
// box a note belongs in, the live lists as they are applied, the counts of the
// boxes, the grid's arithmetic, the box notes' short titles and second lines, the
// service cards of My services and the table of a service's responses.
#include "core/site.h"

#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace quel {

// ---- the box table

struct Sec {
    const char *key;
    const char *label;
    const char *path; // the box's page on the site's website
    const char *icon;
    QRgb colour;
};
extern const std::array<Sec, 7> kSecs;
// The row of a key; the Dashboard row for any other.
const Sec &secRow(const QString &key);

// ---- shared routines

// The first character upper-cased, the rest as it is.
QString cap(const QString &text);
// The dashboard's money form: "" for none (Undefined or Null); else "₹" and the
// number, whole without decimals, otherwise with exactly two. A text is read as a
// number, grouped numerals ("12,000", "12,34,567.50") included; any other text
// counts as 0.
QString rs(const QJsonValue &value);
// The number a money value stands for (0 when none or not a number).
double moneyOf(const QJsonValue &value);
// An ISO 8601 date or date-time as epoch milliseconds (a time without a zone is
// local); 0 for none and for a text that is not one.
qint64 msOf(const QJsonValue &value);
// The fill behind a status pill's text: its colour at 12 %.
QColor badgeFill(const QColor &colour);

// ---- notes and boxes

// The box a note belongs in ("settings" never).
QString secOfNote(const SiteItem &note);
// A service's review state: "done", "progress" or "pending".
QString svcState(const QJsonObject &service);
// The records (JSON objects) of a list, in order; none for anything but a list.
QList<QJsonObject> maps(const QJsonValue &value);

// The live lists as the page holds them.
struct LiveHeld {
    std::optional<QList<QJsonObject>> received, placed, mine, catalogue;
    std::optional<bool> b2bOff;
    std::optional<QString> liveError;
    QString side = QStringLiteral("received");
    bool sidePicked = false;
    std::optional<QString> section;
};
// One list's outcome: the decoded answer, or the failure's text to show (an
// ApiError's message, else none).
struct LiveOutcome {
    bool failed = false;
    QJsonValue value;
    std::optional<QString> message;
};
// The five outcomes (received, placed, mine, dashboard, b2b) applied in one go.
void applyLive(LiveHeld &held, const std::array<LiveOutcome, 5> &outcomes);
inline constexpr const char *kLiveFailed = "Could not load. Pull down to try again.";

// Each box's count and count of new notes.
struct BoxCounts {
    QHash<QString, int> count;
    QHash<QString, int> fresh;
};
BoxCounts boxCounts(const QList<SiteItem> &items, const QSet<QString> &newIds, const LiveHeld &live);
// The boxes the grid shows, in table order.
QStringList gridKeys(const BoxCounts &counts, bool b2bOff);

// The grid for a usable width: columns and tile width (never below one column of 1).
struct GridShape {
    int columns = 3;
    double tile = 1;
    double block = 1; // the width the tiles take, centred
};
GridShape gridShape(double width);

// ---- box notes

// A note's short title on its card.
QString shortOf(const SiteItem &note);
// A note's second line: who and how much (or which order), "" for nothing.
QString whoOf(const SiteItem &note);

// ---- My services

struct SvcBadge {
    QString label;
    QColor colour;
};
SvcBadge svcBadge(const QJsonObject &service);
// A JSON value as text: a text as it is, a number as digits ("" when missing).
QString jsonText(const QJsonValue &id);
// The delete dialog's words for a service.
QString deleteServiceText(const QJsonObject &service);
// The services newest first by "submittedAt"; those without that time last.
QList<QJsonObject> servicesSorted(const QList<QJsonObject> &services);

// ---- a service's responses

struct Responses {
    QStringList headers;
    QList<QStringList> rows;
    QList<std::optional<QString>> status; // one per row
};
Responses parseResponses(const QJsonValue &answer);
// A row's state key: its state text, or "none".
QString responseKey(const Responses &r, qsizetype row);
// The cell under a column title ("" when there is none).
QString responseCol(const Responses &r, const QStringList &row, const QString &title);
// The number of rows per state key.
QHash<QString, int> responseCounts(const Responses &r);
// The tab a fresh answer opens on: the first of the five with rows, else "pending".
QString firstTab(const QHash<QString, int> &counts);
// The tabs the strip shows.
QStringList responseTabs(const QHash<QString, int> &counts);
struct TabLook {
    QString label;
    QColor colour;
};
TabLook responseTab(const QString &key);
// How a cell's value is shown: "doc" (a document link to `path`), "file" ("📎 File
// attached") or "text" (the trimmed cell). `site` is the maker's website address.
QString cellKind(const QString &cell, const QString &site, QString *path = nullptr);
// A row's identity that outlasts a reload: its submitter and its time.
QString responseRowId(const Responses &r, qsizetype row);

} // namespace quel
