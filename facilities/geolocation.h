#pragma once
// Where the user is, as the app asks the platform: whether the location service
// is on, its settings, the permission, and one current position. The desktop one
// is QtGeolocation (qt_geolocation.h), on Qt Positioning; a Windows build puts the
// platform's location behind the same calls. Header only, so that headless code
// can hold it.
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace quel {

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    double accuracy = 0; // metres; 0 when the source does not say
    bool mocked = false; // an app fakes the place
};

class Geolocation {
public:
    enum class Permission { denied, deniedForever, granted };
    virtual ~Geolocation() = default;

    // Whether the platform's location service is on.
    virtual QCoro::Task<bool> serviceOn() = 0;
    // Opens the platform's location settings, where it knows them.
    virtual QCoro::Task<void> openSettings() = 0;
    virtual QCoro::Task<Permission> permission() = 0;
    virtual QCoro::Task<Permission> requestPermission() = 0;
    // Asks for one current position with high accuracy; `done` gets it, or nothing
    // when the source failed or nothing came within `limitMs`. `done` runs at most
    // once, on the thread that asked, and never after the facility is gone.
    virtual void position(int limitMs, std::function<void(std::optional<GeoPosition>)> done) = 0;
};

} // namespace quel
