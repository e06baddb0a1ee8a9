#pragma once
// The add-phone page's state and actions: the first number of a new account (the
// gate shows it in needPhone) or a changed number (pushed over the home page).
#include "core/store.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

class AddPhoneScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    // The page item: notices show in its window.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY storeChanged)
    Q_PROPERTY(bool first READ first WRITE setFirst NOTIFY storeChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    // The store held a number when the page was first drawn: the "change" texts.
    Q_PROPERTY(bool change READ change NOTIFY storeChanged)
    Q_PROPERTY(QString title READ title NOTIFY storeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
public:
    using QObject::QObject;

    QObject *storeObject() const { return store_; }
    void setStore(QObject *store);
    QQuickItem *page() const { return page_; }
    void setPage(QQuickItem *page);
    bool first() const { return first_; }
    void setFirst(bool first);
    QString phone() const { return phone_; }
    void setPhone(const QString &phone);
    bool change() const { return change_; }
    QString title() const;
    bool busy() const { return busy_; }
    bool hasError() const { return error_.has_value(); }
    QString error() const { return error_.value_or(QString()); }

    Q_INVOKABLE void save();
    // "Sign out" on a first number.
    Q_INVOKABLE void signOut();

signals:
    void storeChanged();
    void phoneChanged();
    void stateChanged();
    // A changed number was saved: the page closes.
    void closeRequested();

private:
    QCoro::Task<void> saveNow();

    QPointer<QuelStore> store_;
    QPointer<QQuickItem> page_;
    bool first_ = false;
    bool taken_ = false; // number and mode read from the store once
    QString phone_;
    bool change_ = false;
    bool busy_ = false;
    std::optional<QString> error_;
};

} // namespace quel
