#pragma once
// The Orders box of a box site's dashboard: the two sides with how many orders
// wait for the user, the payments due with "Pay now", the state chips and the
// order cards. `SiteOrdersState` builds what the box shows from the site page's
// record (its live order lists, side, state tab and open cards) and hands the
// box's taps back to it; an order's chat opens in the order chat's popup and the
// lists load again when it closes.
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

namespace quel {

class SiteScreenState;

class SiteOrdersState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *screenState READ screenObject WRITE setScreen NOTIFY screenChanged)
    // The shown side's list has loaded; else the spinner or the error.
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    // {receivedButton, shownSide, needsReceived, needsPlaced, dues: [{id, line}],
    //  chips: [{key, label, count, strong, light, dark, on}], errorLine, emptyText}
    Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
    // One map per card, newest first (see cardOf).
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
public:
    explicit SiteOrdersState(QObject *parent = nullptr);

    QObject *screenObject() const;
    void setScreen(QObject *screen);
    bool loaded() const;
    QString error() const;
    bool refreshing() const;
    QVariantMap view() const;
    QVariantList cards() const;

    Q_INVOKABLE void pickSide(const QString &side);
    Q_INVOKABLE void pickTab(const QString &key);
    Q_INVOKABLE void toggle(const QString &key);
    Q_INVOKABLE void reload();
    // The card's chat button and "Pay now": the order chat, then the lists again.
    Q_INVOKABLE void chat(const QString &id, QQuickItem *context);
    // The proof chip of an expanded card.
    Q_INVOKABLE void proof(const QString &id, QQuickItem *context);
    // A document link of an answer.
    Q_INVOKABLE void document(const QString &path, QQuickItem *context);

    // The order with this id on the shown side (or the placed side, for dues).
    std::optional<QJsonObject> orderOf(const QString &id) const;

signals:
    void screenChanged();
    void changed();

private:
    QCoro::Task<void> chatOf(QJsonObject order, QPointer<QQuickItem> context);
    QString shownSide() const;

    QPointer<SiteScreenState> screen_;
    QMetaObject::Connection link_;
};

} // namespace quel
