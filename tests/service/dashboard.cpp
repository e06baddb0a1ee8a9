/*
 * Answers a signed-in user's dashboard requests from data seeded in memory, plus the orders and
 * the last posted place read from the service. owns() decides from the method and the raw path
 * whether a request belongs here, and answer() relies on that choice, so the two must change
 * together. Five fixed paths give lists or a switch; the rest name one service of the caller,
 * which is looked up before its responses are read or it is removed. Ids are compared as text,
 * whether the JSON holds a number or a string.
 */
#include "service/dashboard.h"

#include "service/local_service.h"
#include "service/orders.h"

#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quel::service {

namespace {

const QString kReceived = QStringLiteral("/api/jobs/received");
const QString kPlaced = QStringLiteral("/api/jobs/placed");
const QString kMine = QStringLiteral("/api/web-services/mine");
const QString kCatalogue = QStringLiteral("/api/web-services/dashboard");
const QString kB2b = QStringLiteral("/api/b2b");

ExtraAnswer json(int status, const QJsonValue &v) {
    // QJsonDocument takes only an array or an object as its root, so a bare value is wrapped in an
    // array and the brackets are cut off again: true becomes [true], then true.
    const QByteArray body = v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                          : v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    return ExtraAnswer{status, body, "application/json"};
}

ExtraAnswer fail(int status, const QString &error) { return json(status, QJsonObject{{QStringLiteral("error"), error}}); }

QStringList segmentsOf(const QString &path) {
    QStringList out;
    // Splitting comes before decoding, so an encoded slash (%2F) inside an id stays part of that
    // one segment.
    for (const QString &s : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) out.append(QUrl::fromPercentEncoding(s.toUtf8()));
    return out;
}

QString idOf(const QJsonObject &o) {
    const QJsonValue v = o.value(QStringLiteral("id"));
    // The number 301 becomes "301", the form ids have in a path and as hash keys; an object
    // without an id gives "0".
    return v.isString() ? v.toString() : QString::number(v.toInteger());
}

// Great-circle distance in km.
double kmBetween(double lat1, double lng1, double lat2, double lng2) {
    constexpr double r = 6371.0, rad = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * rad, dLng = (lng2 - lng1) * rad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * rad) * std::cos(lat2 * rad) * std::sin(dLng / 2) * std::sin(dLng / 2);
    // Rounding can push the root just above 1 for opposite points, where asin would give NaN,
    // hence the cap. One degree of latitude comes out as about 111.2 km.
    return 2 * r * std::asin(std::min(1.0, std::sqrt(a)));
}

} // namespace

Dashboard::Dashboard(LocalService &service, QObject *parent) : QObject(parent), service_(service) {}

bool Dashboard::owns(const QByteArray &method, const QString &path) {
    if (path == kReceived || path == kPlaced || path == kMine || path == kCatalogue || path == kB2b) return true;
    const QStringList s = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (s.size() < 3 || s[0] != QLatin1String("api") || s[1] != QLatin1String("web-services")) return false;
    // Taken for every method, so that answer() can refuse a wrong one with 405; a bare service
    // path is taken for DELETE alone.
    if (s.size() == 4 && s[3] == QLatin1String("responses")) return true;
    return s.size() == 3 && method == "DELETE";
}

QString Dashboard::addService(const QString &userId, QJsonObject fields) {
    // The counter moves only when it supplies the id: the first such service gets 301 and the next
    // 302, however many brought their own in between.
    if (!fields.contains(QStringLiteral("id"))) fields.insert(QStringLiteral("id"), next_++);
    services_[userId].append(fields);
    return idOf(fields);
}

void Dashboard::setCatalogue(const QString &userId, const QJsonArray &entries) { catalogue_.insert(userId, entries); }

void Dashboard::setPlace(const QString &entryId, double lat, double lng) { places_.insert(entryId, {lat, lng}); }

QJsonArray Dashboard::catalogueFor(const QString &userId) const {
    const QJsonArray all = catalogue_.value(userId);
    const QJsonObject at = service_.locationOf(userId);
    if (at.isEmpty()) return all;
    const double lat = at.value(QStringLiteral("lat")).toDouble(), lng = at.value(QStringLiteral("lng")).toDouble();
    QList<QPair<double, QJsonObject>> placed;
    QJsonArray out;
    for (const QJsonValue &v : all) {
        QJsonObject e = v.toObject();
        const auto place = places_.constFind(idOf(e));
        // Entries without a place are left to the last loop, which appends them unchanged in their
        // seeded order.
        if (place == places_.constEnd()) continue;
        const double km = kmBetween(lat, lng, place->first, place->second);
        // Under one kilometre reads 0; else one decimal.
        e.insert(QStringLiteral("distanceKm"), km < 1 ? 0.0 : std::round(km * 10) / 10);
        // The exact distance is the sort key: entries at 0.4 and 0.7 km both read 0 but still come
        // out in that order.
        placed.append({km, e});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &p : placed) out.append(p.second);
    for (const QJsonValue &v : all)
        if (!places_.contains(idOf(v.toObject()))) out.append(v);
    return out;
}

void Dashboard::setB2b(const QString &userId, const QJsonValue &on) { b2b_.insert(userId, on); }

void Dashboard::setResponses(const QString &serviceId, const QJsonValue &answer) { responses_.insert(serviceId, answer); }

QJsonArray Dashboard::servicesOf(const QString &userId) const {
    QJsonArray out;
    for (const QJsonObject &s : services_.value(userId)) out.append(s);
    return out;
}

QJsonArray Dashboard::ordersAs(const QString &userId, bool provider) const {
    const Orders &orders = service_.orders();
    QJsonArray out;
    for (const QJsonValue &v : orders.ordersOf(userId)) {
        const QString id = QString::number(v.toObject().value(QStringLiteral("id")).toInteger());
        if ((provider ? orders.providerOf(id) : orders.customerOf(id)) == userId) out.append(v);
    }
    return out;
}

ExtraAnswer Dashboard::answer(const ExtraCall &c) {
    const QString &p = c.path;
    // The fixed paths go first, since "/api/web-services/mine" would otherwise be read as a
    // service with the id "mine".
    if (p == kReceived || p == kPlaced || p == kMine || p == kCatalogue || p == kB2b) {
        if (c.method != "GET") return fail(405, QStringLiteral("Not allowed."));
        if (p == kReceived) return json(200, ordersAs(c.userId, true));
        if (p == kPlaced) return json(200, ordersAs(c.userId, false));
        if (p == kMine) return json(200, servicesOf(c.userId));
        if (p == kCatalogue) return json(200, catalogueFor(c.userId));
        return json(200, QJsonObject{{QStringLiteral("on"), b2b_.value(c.userId, true)}});
    }
    const QStringList s = segmentsOf(p);
    const QString id = s.value(2);
    // Only the owner reaches a service's responses or removes it.
    QList<QJsonObject> &mine = services_[c.userId];
    qsizetype at = -1;
    for (qsizetype i = 0; i < mine.size(); ++i)
        if (idOf(mine[i]) == id) at = at < 0 ? i : at;
    // Another user's service gives the same 404 as an id that does not exist. responses_ is keyed
    // by service id alone, so this check is what ties a response table to its owner.
    if (at < 0) return fail(404, QStringLiteral("This service is not there any more."));
    if (s.size() == 4) {
        if (c.method != "GET") return fail(405, QStringLiteral("Not allowed."));
        return json(200, responses_.value(id, QJsonObject{{QStringLiteral("headers"), QJsonArray{}},
                                                          {QStringLiteral("rows"), QJsonArray{}},
                                                          {QStringLiteral("status"), QJsonArray{}}}));
    }
    // Seeded ids may repeat, so each match goes; walking from the back keeps the indices still to
    // be visited valid.
    for (qsizetype i = mine.size() - 1; i >= 0; --i)
        if (idOf(mine[i]) == id) mine.removeAt(i);
    ++deletes_;
    return json(200, QJsonObject{{QStringLiteral("ok"), true}});
}

} // namespace quel::service
