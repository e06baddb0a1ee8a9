#pragma once
// The desktop's location through Qt Positioning: by default the geoclue2 plugin,
// which asks the desktop's location service over the system bus. Qt 6.4 has no
// permission interface, so the permission reads as granted whenever a source
// exists, and no source here reports a faked place. Tests hand in a source of
// their own (an NMEA source replaying a recording).
#include "facilities/geolocation.h"

#include <QObject>
#include <QPointer>
#include <functional>

class QGeoPositionInfoSource;

namespace quel {

class QtGeolocation final : public QObject, public Geolocation {
    Q_OBJECT
public:
    // `makeSource` makes the position source (parented to the given object); none
    // given: the geoclue2 plugin's. A source that cannot be made means the
    // location service is off; it is tried again at the next ask.
    explicit QtGeolocation(std::function<QGeoPositionInfoSource *(QObject *)> makeSource = {}, QObject *parent = nullptr);
    ~QtGeolocation() override;

    QCoro::Task<bool> serviceOn() override;
    QCoro::Task<void> openSettings() override;
    QCoro::Task<Permission> permission() override;
    QCoro::Task<Permission> requestPermission() override;
    void position(int limitMs, std::function<void(std::optional<GeoPosition>)> done) override;

private:
    QGeoPositionInfoSource *source();

    std::function<QGeoPositionInfoSource *(QObject *)> make_;
    QPointer<QGeoPositionInfoSource> source_;
};

} // namespace quel
