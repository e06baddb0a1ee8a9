#pragma once
// The sites list: the maker-hosted sites linked to the account, a card for each
// one that asks to connect ("Not now" / "Allow") and a row for every other one
// that opens the site's page. Its state is worked out from the store on every
// change; only the ask cards' busy flags are its own. Also the pieces the site
// page shares with it: opening a site's page and removing a site.
#include "core/site.h"
#include "sites/row_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>

#include <qcoro/qcorotask.h>

namespace quel {

class Navigator;
class QuelStore;

struct SiteRowData {
    QString id;
    bool ask = false;     // an ask card, not a row
    QString name;
    QColor markFirst;
    QColor markSecond;
    QString markLetter;
    // Rows.
    QString time;
    QString line;
    bool muted = false;
    QString badge;
    bool emphasised = false;
    // Ask cards.
    QString askTitle;     // name + " wants to connect"
    QString host;         // "" without an address
    QString askLine;
    bool busy = false;

    bool operator==(const SiteRowData &) const = default;
};

// The row of a site (or its card when it asks). `now`: epoch ms, for the time.
SiteRowData siteRowOf(const Site &site, bool busy, qint64 now);

class SitesListModel : public RowListModel<SiteRowData> {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, AskRole, NameRole, MarkFirstRole, MarkSecondRole, MarkLetterRole, TimeRole,
        LineRole, MutedRole, BadgeRole, EmphasisedRole, AskTitleRole, HostRole, AskLineRole, BusyRole
    };
    using RowListModel::RowListModel;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class SitesListState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY sourceChanged)
    Q_PROPERTY(QObject *navigator READ navigatorObject WRITE setNavigator NOTIFY sourceChanged)
    Q_PROPERTY(SitesListModel *model READ model CONSTANT)
    // False until the store's sites have loaded: a spinner until then.
    Q_PROPERTY(bool loaded READ loaded NOTIFY shownChanged)
    // Loaded, and no maker-hosted site at all.
    Q_PROPERTY(bool notJoined READ notJoined NOTIFY shownChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    explicit SitesListState(QObject *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    QObject *navigatorObject() const;
    void setNavigator(QObject *navigator);
    SitesListModel *model() { return &model_; }
    bool loaded() const;
    bool notJoined() const { return loaded() && model_.rowCount() == 0; }
    bool refreshing() const { return refreshing_; }

    // A row's tap: the site's page.
    Q_INVOKABLE void open(int row, QQuickItem *context);
    // A row's long press: its menu below the row.
    Q_INVOKABLE void menu(int row, QQuickItem *context);
    // An ask card's "Allow" ("allow") or "Not now" ("deny").
    Q_INVOKABLE void answer(int row, const QString &action, QQuickItem *context);
    // Pulled down: the sites again, forced, with the refresh sign until done.
    Q_INVOKABLE void refresh();
    // The not-joined notice's button.
    Q_INVOKABLE void openSettings(QQuickItem *context);

signals:
    void sourceChanged();
    void shownChanged();
    void refreshingChanged();

private:
    void rebuild();
    const Site *siteAt(int row) const;
    QCoro::Task<void> runAnswer(QPointer<QQuickItem> context, QString siteId, QString action);
    QCoro::Task<void> runMenu(QPointer<QQuickItem> context, Site site);
    QCoro::Task<void> runRefresh();

    QPointer<QuelStore> store_;
    QPointer<Navigator> navigator_;
    SitesListModel model_;
    QSet<QString> busy_; // ask cards whose answer is on its way
    bool refreshing_ = false;
    QMetaObject::Connection storeLink_;
};

// Pushes the site's page on the navigator nearest to `context`; returns at once.
void openSite(QQuickItem *context, Navigator *navigator, const Site &site);
// Asks first; true when the site was removed. A failure is shown on `context`.
QCoro::Task<bool> removeSite(QPointer<QQuickItem> context, QPointer<QuelStore> store, Site site);

// The violet of mute entries and the sky blue of link entries in the sites' menus.
inline const QColor kMenuViolet = QColor::fromRgba(0xFF8B5CF6);
inline const QColor kMenuSky = QColor::fromRgba(0xFF0EA5E9);

} // namespace quel
