#pragma once
// The login page's state and actions: signing in with an e-mail address or a
// mobile number, or creating an account, by a six-digit code. The page never
// changes the phase itself; the store's new phase makes the gate move on.
#include "core/store.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

// The checks the page runs before it sends anything.
namespace login {
bool isEmail(const QString &s);          // anything e-mail-like
bool isIndianMobile(const QString &s);   // ten digits from 6, behind "91", "+91" or "0"
bool isUsername(const QString &s);       // a-z first, then 2 to 29 of a-z 0-9 . _
bool isGmail(const QString &s);          // …@gmail.com or …@googlemail.com, any case
bool isCode(const QString &s);           // six digits
// The text without blanks, "-", "(", ")" and "."; a leading "+" stays.
QString digitsOf(const QString &s);
// The Gmail service's main mail domain, as the refusal text shows it.
inline const char *kGmailDomain = "gmail.com";
} // namespace login

class LoginScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *store READ storeObject WRITE setStore NOTIFY storeChanged)
    // The five fields, as typed.
    Q_PROPERTY(QString signInId READ signInId WRITE setSignInId NOTIFY fieldsChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString mobile READ mobile WRITE setMobile NOTIFY fieldsChanged)
    Q_PROPERTY(QString gmail READ gmail WRITE setGmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY fieldsChanged)
    // "details" or "code".
    Q_PROPERTY(QString step READ step NOTIFY stateChanged)
    Q_PROPERTY(bool create READ create NOTIFY stateChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasInfo READ hasInfo NOTIFY stateChanged)
    Q_PROPERTY(QString info READ info NOTIFY stateChanged)
    Q_PROPERTY(QString codeTarget READ codeTarget NOTIFY stateChanged)
    // Said when the secure store is closed for this run: the key ring can neither read
    // nor keep this device's key, so a sign-in cannot finish.
    Q_PROPERTY(QString keepNotice READ keepNotice NOTIFY storeChanged)
public:
    enum class Step { details, code };
    using QObject::QObject;

    QObject *storeObject() const { return store_; }
    void setStore(QObject *store);

    QString signInId() const { return signInId_; }
    void setSignInId(const QString &v);
    QString username() const { return username_; }
    void setUsername(const QString &v);
    QString mobile() const { return mobile_; }
    void setMobile(const QString &v);
    QString gmail() const { return gmail_; }
    void setGmail(const QString &v);
    QString code() const { return code_; }
    void setCode(const QString &v);

    QString step() const { return step_ == Step::details ? QStringLiteral("details") : QStringLiteral("code"); }
    // "_Step.details" or "_Step.code".
    Q_INVOKABLE QString stepText() const { return QStringLiteral("_Step.") + step(); }
    bool create() const { return create_; }
    bool busy() const { return busy_; }
    bool hasError() const { return error_.has_value(); }
    QString error() const { return error_.value_or(QString()); }
    bool hasInfo() const { return info_.has_value(); }
    QString info() const { return info_.value_or(QString()); }
    QString codeTarget() const { return codeTarget_; }
    QString keepNotice() const;

    // Sends a code for the details as they stand (also "Send the code again").
    Q_INVOKABLE void send();
    // Checks the typed code.
    Q_INVOKABLE void verify();
    // Sign in <-> create an account.
    Q_INVOKABLE void switchMode();
    // From the code step back to the details.
    Q_INVOKABLE void back();

signals:
    void storeChanged();
    void fieldsChanged();
    void stateChanged();

private:
    QCoro::Task<void> run(bool verifying);
    QCoro::Task<void> sendNow();
    QCoro::Task<void> verifyNow();

    QPointer<QuelStore> store_;
    QString signInId_, username_, mobile_, gmail_, code_;
    Step step_ = Step::details;
    bool create_ = false;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> info_;
    QString codeTarget_;
    bool noteTaken_ = false;
};

} // namespace quel
