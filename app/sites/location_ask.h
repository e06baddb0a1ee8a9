#pragma once
// The location ask of the dashboard's catalogue: once per run it makes sure the
// location service is on and allowed, takes one current position, hands it to
// the service and reloads the live lists, so that the catalogue comes back with
// distances and the nearest services first. It never shows anything on success
// and ends silently on any failure.
#include "facilities/geolocation.h"

#include <QJsonObject>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace quel {

inline const QString kLocationTitle = QStringLiteral("Turn on Location");
inline const QString kLocationText = QStringLiteral(
    "Turn on your phone's Location (GPS): the nearest services come first, and each card shows how far it is.");
inline const QString kLocationNotNow = QStringLiteral("Not now");
inline const QString kLocationTurnOn = QStringLiteral("Turn on");
inline const QString kLocationRefused = QStringLiteral("Location is not allowed, so distances to services are not shown.");
inline const QString kLocationFake =
    QStringLiteral("A fake GPS place is not taken. Turn off the app that changes your location.");
inline constexpr int kLocationLimitMs = 20000;

// Whether the ask has started in this run (one flag for the whole process).
bool &locationAsked();

struct LocationAsk {
    Geolocation *geo = nullptr;
    // The page that asks is still shown.
    std::function<bool()> shown;
    // The "Turn on Location" dialog: true for "Turn on".
    std::function<QCoro::Task<bool>()> askTurnOn;
    std::function<void(const QString &)> toast;
    // POST /api/accounts/location; throws when it fails.
    std::function<QCoro::Task<void>(QJsonObject)> post;
    // The live lists again.
    std::function<void()> reload;
    // Runs `fire` after `ms` (the position's time limit); tests run their own clock.
    std::function<void(int ms, std::function<void()> fire)> after;
};

// The flow; never throws.
QCoro::Task<void> askLocation(LocationAsk ask);

} // namespace quel
