#pragma once
// The local service's own Rar Uri of a shop: the people who owe the user money
// (customers) and the people the user owes (suppliers), each with what was added,
// what was paid and a Clear due date, the user's shop name and UPI ID, and each
// party's automatic reminders (off or daily) with "send one now". A user who keeps
// no ledger here gets 404 from the ledger's paths.
#include "service/sites_feed_video.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

namespace quel::service {

class LocalService;

class Khata : public QObject {
    Q_OBJECT
public:
    explicit Khata(LocalService &service, QObject *parent = nullptr);

    static bool owns(const QByteArray &method, const QString &path);
    ExtraAnswer answer(const ExtraCall &call);

    // ---- seeding
    // The user keeps a ledger from now on: its "me" ({"shop", "upi"}).
    void setShop(const QString &userId, const QJsonObject &me);
    // A party of the user's ledger; `fields` holds "kind" ("customer" or
    // "supplier"), "name", "phone", "added", "cleared", "clearBy", "last"… ("due"
    // is added minus cleared unless given). Gives its id unless `fields` brings one.
    QString addParty(const QString &userId, QJsonObject fields);
    // Takes a party off the user's ledger.
    void removeParty(const QString &userId, const QString &partyId);
    // A party's automatic reminders: 0 off, 1 daily; when the last one went out.
    void setAutoSend(const QString &partyId, int every, qint64 lastMs = 0);

    // ---- what the service holds
    QJsonObject autoSendOf(const QString &partyId) const;
    // The reminders sent at once, by party id, oldest first.
    QStringList sentNow() const { return sentNow_; }
    // The time the service reads as now (epoch ms); tests may set it.
    std::function<qint64()> now;

private:
    QJsonObject *party(const QString &userId, const QString &id);
    QJsonObject settingOf(const QJsonObject &party) const;

    LocalService &service_;
    QHash<QString, QJsonObject> me_;                 // user id -> {"shop", "upi"}
    QHash<QString, QList<QJsonObject>> parties_;     // user id -> parties, in the order added
    QHash<QString, QJsonObject> auto_;               // party id -> {"every", "lastMs"}
    QStringList sentNow_;
    int next_ = 501;
};

} // namespace quel::service
