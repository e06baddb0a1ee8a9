#pragma once
// The local service's account paths: sign-in codes (sent, kept with their expiry
// and their allowance of wrong tries, delivered by the onCode hook), checking a
// code into a session, the app phone number, the profile with its photo, the read
// receipts setting and deleting an account.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace quel::service {

class LocalService;

struct AccountAnswer {
    int status = 200;
    QByteArray body;
    QByteArray type = "application/json";
    QList<QByteArray> cookies; // Set-Cookie values
};

class Accounts {
public:
    explicit Accounts(LocalService *service);

    // How long a code works, and how many wrong tries end it.
    static constexpr qint64 kCodeLifetimeMs = 10 * 60 * 1000;
    static constexpr int kWrongTries = 5;

    // Where a fresh code goes: the e-mail address and the code. The program prints
    // it; tests read it from here or through codeFor().
    std::function<void(const QString &email, const QString &code)> onCode;
    // Whether the service runs over TLS (its cookies are then marked Secure).
    bool secureCookies = true;

    // Paths handled here, and whether they need a signed-in session.
    static bool owns(const QString &path);
    static bool needsSession(const QString &path);
    // One request; `userId` is the session's user ("" for the sign-in paths).
    AccountAnswer answer(const QByteArray &method, const QString &path, const QByteArray &body,
                         const QString &userId);
    // A control path (after "/_test"); false when it is not ours.
    bool control(const QString &path, const QJsonObject &body, const QString &queryId, AccountAnswer *out);

    // ---- for tests and seeding
    // The code waiting for an e-mail address or mobile number, "" when none.
    QString codeFor(const QString &id) const;
    // Moves the service's clock on (codes expire by it).
    void advanceClock(qint64 ms) { offsetMs_ += ms; }
    QString usernameOf(const QString &userId) const { return profiles_.value(userId).username; }
    void setUsername(const QString &userId, const QString &username) { profiles_[userId].username = username; }
    bool receiptsOf(const QString &userId) const { return profiles_.value(userId).receipts; }
    // The user's picture path as the profile gives it, "" when there is none.
    QString photoPathOf(const QString &userId) const;
    // The same photo by the path the services catalogue gives ("/api/profile/photo/<id>").
    QString profilePhotoPathOf(const QString &userId) const;
    // Seeds a profile picture (JPEG bytes).
    void setPhotoBytes(const QString &userId, const QByteArray &jpeg);
    QStringList deleteReasons() const { return deleteReasons_; }
    // The e-mail address with most of its first part hidden ("as***@example.com").
    static QString masked(const QString &email);
    // "e:" + lower-cased e-mail, "p:" + ten digits, or "" for anything else.
    static QString idKey(const QString &id);

private:
    struct Pending {
        QString code;
        qint64 expires = 0;
        int wrong = 0;
        QString email;     // where it went
        QString userId;    // an existing account, or ""
        bool create = false;
        QString username;  // create: the new account's details
        QString phone;
    };
    struct Profile {
        QString username;
        QString category;
        QString photoId;
        bool receipts = true;
    };

    qint64 now() const;
    QString freshCode() const;
    AccountAnswer start(const QJsonObject &b);
    AccountAnswer verify(const QJsonObject &b);
    AccountAnswer savePhone(const QString &userId, const QJsonObject &b);
    AccountAnswer profile(const QString &userId) const;
    AccountAnswer setProfile(const QString &userId, const QJsonObject &b);
    AccountAnswer setPhoto(const QString &userId, const QJsonObject &b);
    QString userByUsername(const QString &username) const;
    QString sendCode(const QString &key, Pending p);

    LocalService *service_;
    QHash<QString, Pending> codes_;
    QHash<QString, Profile> profiles_;
    QHash<QString, QByteArray> photos_; // photo id -> JPEG bytes
    QStringList deleteReasons_;
    qint64 offsetMs_ = 0;
};

} // namespace quel::service
