#include "facilities/qt_geolocation.h"

#include <QGeoPositionInfoSource>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace quel {

QtGeolocation::QtGeolocation(std::function<QGeoPositionInfoSource *(QObject *)> makeSource, QObject *parent)
    : QObject(parent), make_(std::move(makeSource))
{
    if (!make_)
        make_ = [](QObject *owner) { return QGeoPositionInfoSource::createSource(QStringLiteral("geoclue2"), owner); };
}

QtGeolocation::~QtGeolocation() = default;

QGeoPositionInfoSource *QtGeolocation::source()
{
    // Made again at each ask while none exists: the desktop's location service may
    // have been turned on since the last one.
    if (!source_) {
        source_ = make_(this);
        if (source_) source_->setPreferredPositioningMethods(QGeoPositionInfoSource::SatellitePositioningMethods);
    }
    return source_;
}

QCoro::Task<bool> QtGeolocation::serviceOn() { co_return source() != nullptr; }

QCoro::Task<void> QtGeolocation::openSettings()
{
    // The desktop's own settings where they are known; elsewhere nothing opens.
    const QString settings = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!settings.isEmpty()) QProcess::startDetached(settings, {QStringLiteral("location")});
    co_return;
}

QCoro::Task<Geolocation::Permission> QtGeolocation::permission()
{
    co_return source() ? Permission::granted : Permission::denied;
}

QCoro::Task<Geolocation::Permission> QtGeolocation::requestPermission()
{
    co_return source() ? Permission::granted : Permission::denied;
}

void QtGeolocation::position(int limitMs, std::function<void(std::optional<GeoPosition>)> done)
{
    QGeoPositionInfoSource *s = source();
    if (!s) {
        done(std::nullopt);
        return;
    }
    // One answer per ask: the first position, an error or the source's own time-out.
    struct Ask {
        std::function<void(std::optional<GeoPosition>)> done;
        QMetaObject::Connection update, error;
        void finish(std::optional<GeoPosition> p)
        {
            QObject::disconnect(update);
            QObject::disconnect(error);
            if (auto d = std::exchange(done, nullptr)) d(p);
        }
    };
    auto ask = std::make_shared<Ask>();
    ask->done = std::move(done);
    ask->update = connect(s, &QGeoPositionInfoSource::positionUpdated, this, [ask](const QGeoPositionInfo &info) {
        if (!info.isValid() || !info.coordinate().isValid()) return;
        GeoPosition p;
        p.latitude = info.coordinate().latitude();
        p.longitude = info.coordinate().longitude();
        if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
            p.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
        ask->finish(p);
    });
    ask->error = connect(s, &QGeoPositionInfoSource::errorOccurred, this,
                         [ask](QGeoPositionInfoSource::Error) { ask->finish(std::nullopt); });
    s->requestUpdate(limitMs);
}

} // namespace quel
