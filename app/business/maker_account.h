#pragma once
// How the account works with the maker's platform: `BrovenhalSettingsState`
// (the section at the top of Settings: the allow switch, the website link),
// `LoginDevicesState` (where the app or the maker's website is logged in, with
// log out) and `PayoutSettingsState` (the UPI ID or bank account that earnings
// and deal payments go to). Each asks the service for its own data when shown;
// nothing is stored on the device.
#include "core/store.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QTimeZone>
#include <QVariantList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

// The maker's website domain: the host of its address.
QString makerDomain();
// The switch row's title and subtitle for the account state.
QString makerSwitchTitle(bool on);
QString makerSwitchSubtitle(bool on, bool fresh, const QString &domain);
// The address "Open Brovenhal website" opens: the account's "url" when it has
// one, else the maker's website, followed by "/account.html".
QString makerAccountPage(const QJsonObject &account, const QString &site);

// "globe", "desktop" or "phone".
QString loginIconOf(const QJsonObject &entry);
// The entries of a logins answer that belong to the app (or to the website).
QList<QJsonObject> loginsOf(const QJsonValue &answer, bool app);
// "This device", or "Active " and when it was last used.
QString loginSubtitle(const QJsonObject &entry, qint64 nowMs, const QTimeZone &zone);

inline const QString kMakerLoadFailed = QStringLiteral("This could not be loaded.");
inline const QString kMakerNotSaved = QStringLiteral("It could not be saved. Please try again.");
inline const QString kMakerNotDone = QStringLiteral("It could not be done. Please try again.");
inline const QString kMakerSiteFailed = QStringLiteral("The website could not be opened.");

class BrovenhalSettingsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(bool fresh READ fresh NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString footer READ footer CONSTANT)
public:
    explicit BrovenhalSettingsState(QObject *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    bool loaded() const { return map_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    bool busy() const { return busy_; }
    bool on() const;
    bool fresh() const;
    QString title() const { return makerSwitchTitle(on()); }
    QString subtitle() const { return makerSwitchSubtitle(on(), fresh(), makerDomain()); }
    QString footer() const;

    Q_INVOKABLE void begin();
    Q_INVOKABLE void load();
    // The switch moved: asks, then turns the platform on or off.
    Q_INVOKABLE void set(QQuickItem *page, bool value);
    Q_INVOKABLE void openSite(QQuickItem *page);

signals:
    void changed();

private:
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runSet(QPointer<QQuickItem> page, bool value);

    QPointer<QuelStore> store_;
    std::optional<QJsonObject> map_;
    std::optional<QString> error_;
    bool busy_ = false;
    bool begun_ = false;
};

class LoginDevicesState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(bool app READ app WRITE setApp NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    // {what, icon, here, subtitle} per entry.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
public:
    explicit LoginDevicesState(QObject *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    bool app() const { return app_; }
    void setApp(bool app);
    QString heading() const;
    bool loaded() const { return entries_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    QString emptyText() const;
    QVariantList rows() const;
    QList<QJsonObject> entries() const { return entries_.value_or(QList<QJsonObject>()); }

    Q_INVOKABLE void begin();
    Q_INVOKABLE void load();
    // Asks, then logs entry i out.
    Q_INVOKABLE void logOut(QQuickItem *page, int index);

    std::function<qint64()> now;

signals:
    void changed();

private:
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runLogOut(QPointer<QQuickItem> page, QJsonObject entry);

    QPointer<QuelStore> store_;
    bool app_ = true;
    std::optional<QList<QJsonObject>> entries_;
    std::optional<QString> error_;
    int started_ = 0;
    int applied_ = 0;
    bool begun_ = false;
    bool active_ = true;
};

class PayoutSettingsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool hasDetails READ hasDetails NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool detailsBank READ detailsBank NOTIFY changed)
    Q_PROPERTY(QString method READ method WRITE setMethod NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString upi READ upi WRITE setUpi NOTIFY fieldsChanged)
    Q_PROPERTY(QString accountName READ accountName WRITE setAccountName NOTIFY fieldsChanged)
    Q_PROPERTY(QString accountNumber READ accountNumber WRITE setAccountNumber NOTIFY fieldsChanged)
    Q_PROPERTY(QString ifsc READ ifsc WRITE setIfsc NOTIFY fieldsChanged)
public:
    explicit PayoutSettingsState(QObject *parent = nullptr);
    QObject *storeObject() const;
    void setStore(QObject *store);
    bool loaded() const { return loaded_; }
    bool busy() const { return busy_; }
    bool editing() const { return editing_; }
    bool hasDetails() const { return payout_.has_value(); }
    QString summary() const;
    bool detailsBank() const;
    QString method() const { return method_; }
    void setMethod(const QString &method);
    QString error() const { return error_.value_or(QString()); }
    QString upi() const { return upi_; }
    void setUpi(const QString &t);
    QString accountName() const { return accountName_; }
    void setAccountName(const QString &t);
    QString accountNumber() const { return accountNumber_; }
    void setAccountNumber(const QString &t);
    QString ifsc() const { return ifsc_; }
    void setIfsc(const QString &t);
    // What Save sends.
    QJsonObject body() const;

    Q_INVOKABLE void begin();
    Q_INVOKABLE void load();
    Q_INVOKABLE void change();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void save(QQuickItem *page);
    Q_INVOKABLE void remove(QQuickItem *page);

signals:
    void changed();
    void fieldsChanged();

private:
    QCoro::Task<void> runLoad();
    QCoro::Task<void> runSave(QPointer<QQuickItem> page);
    QCoro::Task<void> runRemove(QPointer<QQuickItem> page);
    void fill(const std::optional<QJsonObject> &payout);

    QPointer<QuelStore> store_;
    std::optional<QJsonObject> payout_;
    bool loaded_ = false;
    bool busy_ = false;
    bool editing_ = false;
    QString method_ = QStringLiteral("upi");
    std::optional<QString> error_;
    QString upi_, accountName_, accountNumber_, ifsc_;
    int started_ = 0;
    int applied_ = 0;
    bool begun_ = false;
    bool active_ = true;
};

} // namespace quel
