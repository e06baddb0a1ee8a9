#pragma once
// The responses page of one of the user's services, inside the My services box:
// the answers people sent through the service's form, as a table with a state
// per row, sorted into state tabs with counts; each row is a card that opens to
// list its answers column by column, files as document links. Read only.
#include "sites/dashboard_rules.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class QuelStore;

class ResponsesPageState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(QString serviceId READ serviceId WRITE setServiceId NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY changed)
    // The chips: {key, label, count, colour}.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
    // The cards of the chosen tab: {rowId, title, time, initial, colour, label, open, lines}.
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QString nothingText READ nothingText NOTIFY changed)
public:
    explicit ResponsesPageState(QObject *parent = nullptr);

    QObject *storeObject() const;
    void setStore(QObject *store);
    QString serviceId() const { return serviceId_; }
    void setServiceId(const QString &id);
    bool loading() const { return loading_; }
    bool refreshing() const { return refreshing_; }
    QString errorText() const { return error_.value_or(QString()); }
    QString tab() const { return tab_; }
    void setTab(const QString &key);
    QVariantList tabs() const;
    QVariantList cards() const;
    bool empty() const { return table_.rows.isEmpty(); }
    QString nothingText() const;
    const Responses &table() const { return table_; }
    const QSet<QString> &openRows() const { return openRows_; }

    // The page is shown: the first load (once).
    Q_INVOKABLE void begin(QQuickItem *page);
    // Pulled down: loaded again, with the refresh sign until it is in.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void toggleRow(const QString &rowId);

    QCoro::Task<void> load();

signals:
    void changed();

private:
    QCoro::Task<void> runReload();

    QPointer<QuelStore> store_;
    QPointer<QQuickItem> page_;
    QString serviceId_;
    bool begun_ = false;
    bool refreshing_ = false;

    Responses table_;
    bool loading_ = true;
    std::optional<QString> error_;
    QString tab_ = QStringLiteral("pending");
    // Open rows by their identity (submitter and time), so a reload that adds a
    // row above keeps the same answers open.
    QSet<QString> openRows_;
    // Answers are numbered as asked; one older than the last applied is dropped.
    quint64 asked_ = 0;
    quint64 applied_ = 0;
};

} // namespace quel
