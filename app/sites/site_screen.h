#pragma once
// The page of one linked site. Under a header with the site's name and menu it
// shows the site's notes and, for a site with chat, the conversation with the
// website and a composer; a maker-hosted site without chat (a box site) shows the
// dashboard of boxes instead, fed by live lists of the service, with the notes
// sorted into the boxes.
//
// `SiteScreenState` is the page's one state record: every field the page and its
// dashboard keep lives here, in this order, and every change redraws the page
// (the `changed` signal; the notes list follows through its model). The
// dashboard's operations are methods of this class too (site_screen_dashboard.cpp).
#include "core/site.h"
#include "sites/dashboard_rules.h"
#include "sites/row_model.h"
#include "sites/site_rules.h"

#include <QColor>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QTimer>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

// One entry of the notes list as it is drawn, newest first.
struct SiteLineRow {
    QString id;
    QString kind;     // "note", "mine" (my own message), "theirs" (the website's) or "box" (a note in a box)
    QString day;      // the day pill above the entry, "" for none
    QString heading;  // a note's sign and tidied title, "" for none (a box note: its tidied title)
    QString text;     // a note's tidied body, a message's body
    QString url;
    QString time;     // the time of day
    bool fresh = false; // new to the user on this page
    // A note in a box: its sign, short title and second line, and whether it is open.
    QString sign;
    QString shortTitle;
    QString who;
    bool open = false;

    bool operator==(const SiteLineRow &) const = default;
};

// The entries for these items (oldest first), each with its day pill when the
// next older one is of another day.
QList<SiteLineRow> siteLinesOf(const QList<SiteItem> &items, const QSet<QString> &newIds, qint64 nowMs);
// The cards of a box's notes (oldest first in), with the open ones marked.
QList<SiteLineRow> boxLinesOf(const QList<SiteItem> &items, const QSet<QString> &newIds, const QSet<QString> &openNotes,
                              qint64 nowMs);

class SiteLinesModel : public RowListModel<SiteLineRow> {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, KindRole, DayRole, HeadingRole, TextRole, UrlRole, TimeRole, FreshRole,
        SignRole, ShortRole, WhoRole, OpenRole
    };
    using RowListModel::RowListModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

// The service whose responses page is open in the My services box.
struct ServiceRef {
    QString id;
    QString name;
};

class SiteScreenState : public QObject {
    Q_OBJECT
    // Given by the page.
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY sourceChanged)
    Q_PROPERTY(QString siteId READ siteId WRITE setSiteId NOTIFY sourceChanged)
    // What the page shows.
    Q_PROPERTY(SiteLinesModel *model READ model CONSTANT)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString hostLine READ hostLine NOTIFY changed)
    Q_PROPERTY(QColor markFirst READ markFirst NOTIFY changed)
    Q_PROPERTY(QColor markSecond READ markSecond NOTIFY changed)
    Q_PROPERTY(QString markLetter READ markLetter NOTIFY changed)
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool chat READ chat NOTIFY changed)
    Q_PROPERTY(bool boxes READ boxes NOTIFY changed)
    Q_PROPERTY(bool inBox READ inBox NOTIFY changed)
    // The body is the dashboard's (the grid, a box page, the responses page, the leads panel).
    Q_PROPERTY(bool boxArea READ boxArea NOTIFY changed)
    Q_PROPERTY(QString section READ sectionText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingOlder READ loadingOlder NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    // The composer's text.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // The dashboard: the grid's tiles, the open box's bar, the live lists' state.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(QString barLabel READ barLabel NOTIFY changed)
    Q_PROPERTY(QString barIcon READ barIcon NOTIFY changed)
    Q_PROPERTY(QColor barColour READ barColour NOTIFY changed)
    Q_PROPERTY(QString barPage READ barPage NOTIFY changed)
    Q_PROPERTY(bool leadsUpdates READ leadsUpdates WRITE setLeadsUpdates NOTIFY changed)
    Q_PROPERTY(bool liveLoading READ liveLoading NOTIFY changed)
    Q_PROPERTY(bool liveRefreshing READ liveRefreshing NOTIFY changed)
    Q_PROPERTY(QString liveError READ liveErrorText NOTIFY changed)
    Q_PROPERTY(bool b2bOff READ b2bOff NOTIFY changed)
    // My services: loaded yet, and its cards newest first.
    Q_PROPERTY(bool servicesLoaded READ servicesLoaded NOTIFY changed)
    Q_PROPERTY(QVariantList services READ services NOTIFY changed)
    Q_PROPERTY(QString responsesId READ responsesId NOTIFY changed)
    Q_PROPERTY(QString responsesName READ responsesName NOTIFY changed)
    Q_PROPERTY(QString stateTab READ stateTab NOTIFY changed)
    // The Rar Uri box: everything it shows (see khata()).
    Q_PROPERTY(QVariantMap khata READ khata NOTIFY changed)
public:
    explicit SiteScreenState(QObject *parent = nullptr);
    ~SiteScreenState() override;

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    QString siteId() const { return siteId_; }
    void setSiteId(const QString &id);

    SiteLinesModel *model() { return &model_; }
    const Site &site() const { return site_; }
    QString name() const { return site_.name; }
    QString hostLine() const;
    QColor markFirst() const { return siteMarkOf(site_.slug, site_.name).first; }
    QColor markSecond() const { return siteMarkOf(site_.slug, site_.name).second; }
    QString markLetter() const { return siteMarkOf(site_.slug, site_.name).letter; }
    bool muted() const { return site_.muted; }
    bool chat() const { return site_.chat; }
    // A maker-hosted site without chat: the page is a dashboard of boxes.
    bool boxes() const;
    bool inBox() const { return boxes() && section_.has_value(); }
    bool boxArea() const;
    QString sectionText() const { return section_.value_or(QString()); }
    bool loading() const { return loading_; }
    bool loadingOlder() const { return loadingOlder_; }
    bool sending() const { return sending_; }
    QString errorText() const { return error_.value_or(QString()); }
    QString emptyText() const { return emptyNotesText(error_, site_.chat, inBox()); }
    bool refreshing() const { return refreshing_; }
    bool canGoBack() const { return !inBox(); }
    QString text() const { return text_; }
    void setText(const QString &t);

    QVariantList tiles() const;
    QString barLabel() const { return QLatin1String(secRow(sectionText()).label); }
    QString barIcon() const { return QLatin1String(secRow(sectionText()).icon); }
    QColor barColour() const { return QColor(secRow(sectionText()).colour); }
    QString barPage() const { return pageOf(secRow(sectionText())); }
    bool leadsUpdates() const { return leadsUpdates_; }
    void setLeadsUpdates(bool on);
    bool liveLoading() const { return liveLoading_; }
    bool liveRefreshing() const { return liveRefreshing_; }
    QString liveErrorText() const { return liveError_.value_or(QString()); }
    bool b2bOff() const { return b2bOff_.value_or(false); }
    bool servicesLoaded() const { return mine_.has_value(); }
    QVariantList services() const;
    QString responsesId() const { return responsesOf_ ? responsesOf_->id : QString(); }
    QString responsesName() const { return responsesOf_ ? responsesOf_->name : QString(); }
    QString stateTab() const { return stateTab_; }

    // Read by tests and the dashboard.
    const QList<SiteItem> &items() const { return items_; }
    bool more() const { return more_; }
    const QSet<QString> &newIds() const { return newIds_; }
    const std::optional<QString> &section() const { return section_; }
    qint64 unreadAtOpen() const { return unreadAtOpen_; }
    bool resumed() const { return resumed_; }
    LiveHeld live() const;
    const std::optional<QList<QJsonObject>> &mine() const { return mine_; }
    const std::optional<ServiceRef> &responsesOf() const { return responsesOf_; }
    const QSet<QString> &expanded() const { return expanded_; }
    const QSet<QString> &openNotes() const { return openNotes_; }
    QString side() const { return side_; }
    BoxCounts counts() const { return boxCounts(items_, newIds_, live()); }
    // The address of a box's page on the site ("" when the site has none).
    QString pageOf(const Sec &row) const;

    // The page's first frame is drawn: the start (once).
    Q_INVOKABLE void begin(QQuickItem *page);
    // The notes list moved: `offset` from its newest end, `maxOffset` the most it can be.
    Q_INVOKABLE void scrolled(qreal offset, qreal maxOffset);
    // Pulled down: the newest page, with the refresh sign until it is in.
    Q_INVOKABLE void refresh();
    // The header's back button, the Back key and Escape.
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void openMenu(QQuickItem *anchor);
    // A note's tap and its link line.
    Q_INVOKABLE void openLink(const QString &url);
    // A note's long press: its title, body and address on the clipboard.
    Q_INVOKABLE void copyNote(const QString &itemId);
    Q_INVOKABLE void send();

    // Everything the page shows, again (the app came back to the front).
    void fresh();
    QCoro::Task<void> load();
    QCoro::Task<void> loadOlder();
    // A tick of the 20-second timer.
    void tick();

    // ---- the dashboard (site_screen_dashboard.cpp)
    // The live lists of a box site.
    QCoro::Task<void> loadLive();
    // The user's own Rar Uri.
    QCoro::Task<void> loadOwn();
    // The box a note is sorted into.
    QString secOf(const SiteItem &item) const;
    // A tile was tapped: the box opens.
    Q_INVOKABLE void openBox(const QString &key);
    // The box bar's "All boxes" and "Open".
    Q_INVOKABLE void allBoxes();
    Q_INVOKABLE void openBoxPage();
    // A box list pulled down: the live lists again, with the refresh sign until they are in.
    Q_INVOKABLE void reloadLive();
    // A box note's card tapped: open or closed.
    Q_INVOKABLE void toggleNote(const QString &itemId);
    // My services: a card tapped, "View responses", "Delete".
    Q_INVOKABLE void toggleExpanded(const QString &key);
    Q_INVOKABLE void viewResponses(const QString &id, const QString &name);
    Q_INVOKABLE void closeResponses();
    Q_INVOKABLE void deleteService(const QString &id);
    // The grid's columns, tile width and block width for a usable width.
    Q_INVOKABLE QVariantMap grid(qreal width) const;
    // The maker's website address (the home of documents).
    Q_INVOKABLE QString makerSite() const;

    // ---- the Rar Uri box and its due reminders (site_screen_khata.cpp)
    // What the box shows: "ready" (some source is in), "loadingBar", "ownError",
    // "liveError", "refreshing", "side", "switchShown", "tiles" (state, label,
    // count, sum, colour, chosen), "empty" and "emptyMore" (the body's texts when
    // there are no rows) and "rows" (dealRow and ownRow maps, newest first).
    // Building it keeps the box on the pay side when only that side has something.
    QVariantMap khata();
    QVariantMap dealRow(const QJsonObject &order, bool receiving) const;
    QVariantMap ownRow(const QJsonObject &entry) const;
    // The box was built: the ledger's first load, once the frame is drawn.
    Q_INVOKABLE void khataShown();
    Q_INVOKABLE void pickDealSide(const QString &side);
    Q_INVOKABLE void pickKhataState(const QString &state);
    // Pulled down: the live lists and the ledger together.
    Q_INVOKABLE void reloadKhata();
    // The reminders of an order's deal (by the order's id) and of an own entry (by its id).
    Q_INVOKABLE void dueWhatsApp(const QString &orderId);
    Q_INVOKABLE void dueQuelmo(const QString &orderId);
    Q_INVOKABLE void ownWhatsApp(const QString &id);
    Q_INVOKABLE void ownQuelmo(const QString &id);
    Q_INVOKABLE void setAuto(const QString &id, int every);
    Q_INVOKABLE void ilsenaNow(const QString &id);
    void sendWhatsApp(const QString &text, const QString &number);
    QCoro::Task<void> sendQuelmo(QString text);
    // Read by tests.
    QString dealSide() const { return dealSide_; }
    QString ownLoad() const { return ownLoad_; }
    const std::optional<QList<QJsonObject>> &own() const { return own_; }
    const QMap<QString, QJsonObject> &autoSend() const { return autoSend_; }
    const QJsonObject &me() const { return me_; }
    const QSet<QString> &sendingNow() const { return sendingNow_; }
    const std::optional<QList<QJsonObject>> &received() const { return received_; }

    // ---- the Orders box and the catalogue (orders_box.cpp, catalogue_box.cpp)
    // A side button: the side stays the user's choice from then on.
    Q_INVOKABLE void pickSide(const QString &side);
    Q_INVOKABLE void pickStateTab(const QString &key);
    QString query() const { return query_; }
    void setQuery(const QString &q);
    bool pageShown() const { return shown(); }
    // The form assistant's "Open Orders": the Orders box, placed side, Pending, reloaded.
    void showPlacedOrders();

signals:
    void sourceChanged();
    void changed();
    void textChanged();

private:
    // Redraws: the list's rows and every shown value.
    void redraw();
    void storeChanged();
    void appStateChanged(Qt::ApplicationState state);
    bool shown() const { return page_ != nullptr; }
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> runMenu(QPointer<QQuickItem> anchor);
    QCoro::Task<void> runSend();
    // The items the notes list shows, oldest first.
    QList<SiteItem> shownItems() const;
    QCoro::Task<void> runReloadLive();
    QCoro::Task<void> runDeleteService(QJsonObject service);
    void takeLive(const LiveHeld &held);
    bool liveRefreshing_ = false;
    std::optional<QJsonObject> khataOrder(const QString &orderId) const;
    std::optional<QJsonObject> ownEntry(const QString &id) const;
    QCoro::Task<void> runReloadKhata();
    QCoro::Task<void> runSetAuto(QJsonObject entry, int every);
    QCoro::Task<void> runIlsenaNow(QJsonObject entry);
    bool khataRefreshing_ = false;
    // Per party: the automatic-reminder taps made and the newest one applied.
    QHash<QString, qint64> autoTaps_, autoApplied_;

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    QPointer<QQuickItem> page_;
    QString siteId_;
    Site site_; // the site the page was opened with, following the store's record while it has one
    SiteLinesModel model_;
    bool begun_ = false;
    bool resumed_ = false;
    bool refreshing_ = false;
    QMetaObject::Connection storeLink_;

    // ---- the record
    QTimer *timer_ = nullptr;                   // 1: the 20-second refresh of the live lists; made at the start
    QString text_;                              // 2: the composer's text (its selection lives in the field)
    qreal scrollOffset_ = 0;                    // 3: the notes list's position from its newest end,
    qreal scrollMax_ = 0;                       //    and the most it can be
    QList<SiteItem> items_;                     // 4: oldest first
    bool loading_ = true;                       // 5: the first load has not ended
    bool more_ = false;                         // 6
    bool loadingOlder_ = false;                 // 7
    bool sending_ = false;                      // 8
    std::optional<QString> error_;              // 9: only while nothing is loaded
    std::optional<QString> section_;            // 10: the open box; none shows the grid
    std::optional<ServiceRef> responsesOf_;     // 11
    bool leadsUpdates_ = false;                 // 12
    QString stateTab_ = QStringLiteral("pending"); // 13
    std::optional<QList<QJsonObject>> received_;   // 14
    std::optional<QList<QJsonObject>> placed_;     // 15
    std::optional<QList<QJsonObject>> mine_;       // 16
    std::optional<QList<QJsonObject>> catalogue_;  // 17
    std::optional<bool> b2bOff_;                // 18
    QString query_;                             // 19
    bool liveLoading_ = false;                  // 20
    std::optional<QString> liveError_;          // 21
    QString side_ = QStringLiteral("received"); // 22
    bool sidePicked_ = false;                   // 23
    QSet<QString> expanded_;                    // 24
    qint64 unreadAtOpen_ = 0;                   // 25
    QSet<QString> newIds_;                      // 26
    QSet<QString> openNotes_;                   // 27
    QString dealSide_ = QStringLiteral("received"); // 28
    QString ownLoad_;                           // 29: "", "loading", "open" or "none"
    std::optional<QList<QJsonObject>> own_;     // 30
    QMap<QString, QJsonObject> autoSend_;       // 31
    QJsonObject me_;                            // 32
    std::optional<QString> ownError_;           // 33
    bool ownLoading_ = false;                   // 34
    QSet<QString> sendingNow_;                  // 35
};

} // namespace quel
