#pragma once
// The sign-in gate and the start page. The gate shows exactly one page for the
// store's phase; only a change of phase or start error rebuilds it.
#include "core/store.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace quel {

class GateState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    // "home", "login", "phone" or "start".
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    // The page's identity: a new key means a new page, cross-faded in.
    Q_PROPERTY(QString pageKey READ pageKey NOTIFY pageChanged)
public:
    using QObject::QObject;

    QObject *storeObject() const { return store_; }
    void setStore(QObject *store);
    QString page() const;
    QString pageKey() const;

    // What the start page's key ends with while there is no error.
    static QString noErrorMarker();
    static QString pageKeyFor(Phase phase, const std::optional<QString> &error);

signals:
    void storeChanged();
    void pageChanged();

private:
    void changed();

    QPointer<QuelStore> store_;
    Phase phase_ = Phase::starting;
    std::optional<QString> error_;
};

class StartScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    using QObject::QObject;

    QObject *storeObject() const { return store_; }
    void setStore(QObject *store);
    // The start error the page was made for. The gate makes a new page for every
    // new error, so this one keeps its text while it fades out.
    bool hasError() const { return error_.has_value(); }
    QString error() const { return error_.value_or(QString()); }

    // Starts the sign-in again; its progress reaches the gate through the store.
    Q_INVOKABLE void tryAgain();

signals:
    void storeChanged();
    void errorChanged();

private:
    QPointer<QuelStore> store_;
    std::optional<QString> error_;
};

} // namespace quel
