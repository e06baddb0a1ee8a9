#pragma once
// The local service's dashboard lists of a box site: the orders a user received
// and placed (from the orders the service holds), the user's services in every
// review state, the services catalogue offered to the user, the business-orders
// switch, and each service's responses (a table with a state per row). A service
// of the user can be deleted. Failures come from the service's fault injection.
#include "service/sites_feed_video.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

namespace quel::service {

class LocalService;

class Dashboard : public QObject {
    Q_OBJECT
public:
    explicit Dashboard(LocalService &service, QObject *parent = nullptr);

    static bool owns(const QByteArray &method, const QString &path);
    ExtraAnswer answer(const ExtraCall &call);

    // ---- seeding
    // A service the user offers; `fields` holds its "name", "status", "price",
    // "submittedAt"… Gives its id (numeric, as the service's are) unless `fields`
    // brings one.
    QString addService(const QString &userId, QJsonObject fields);
    // The services catalogue the user is offered, as the service answers it.
    void setCatalogue(const QString &userId, const QJsonArray &entries);
    // Where a catalogue service is (by its id as text): with the user's last
    // posted place the catalogue gives each placed service its "distanceKm" and
    // lists the placed services nearest first, the others after them.
    void setPlace(const QString &entryId, double lat, double lng);
    // Whether business orders are on for the user (on at first). The answer's
    // "on" can be given as any JSON value.
    void setB2b(const QString &userId, const QJsonValue &on);
    // A service's responses: the whole answer ({"headers", "rows", "status"}, or any value).
    void setResponses(const QString &serviceId, const QJsonValue &answer);

    // ---- what the service holds
    QJsonArray servicesOf(const QString &userId) const;
    QJsonArray catalogueOf(const QString &userId) const { return catalogue_.value(userId); }
    int deletes() const { return deletes_; }

private:
    QJsonArray ordersAs(const QString &userId, bool provider) const;
    QJsonArray catalogueFor(const QString &userId) const;

    LocalService &service_;
    QHash<QString, QList<QJsonObject>> services_; // user id -> services, in the order added
    QHash<QString, QJsonArray> catalogue_;
    QHash<QString, QPair<double, double>> places_; // entry id -> lat, lng
    QHash<QString, QJsonValue> b2b_;
    QHash<QString, QJsonValue> responses_;
    int next_ = 301;
    int deletes_ = 0;
};

} // namespace quel::service
