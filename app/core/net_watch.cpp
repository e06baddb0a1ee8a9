/*
 * Holds the last known network reach and signals when it changes, or when the network under it
 * does. followSystem feeds it from Qt's network information, and each signal goes out through set
 * or moved.
 */
#include "core/net_watch.h"

#include <QNetworkInformation>

namespace quel {

namespace {

NetWatch::Reach reachOf(QNetworkInformation::Reachability r)
{
    switch (r) {
    case QNetworkInformation::Reachability::Disconnected: return NetWatch::Reach::Offline;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site: return NetWatch::Reach::Local;
    case QNetworkInformation::Reachability::Online: return NetWatch::Reach::Online;
    default: return NetWatch::Reach::Unknown;
    }
}

} // namespace

NetWatch::NetWatch(QObject *parent) : QObject(parent) {}

void NetWatch::set(Reach reach)
{
    // Repeats are dropped here, so a change of network at the same reach has to go through
    // moved().
    if (reach == reach_) return;
    reach_ = reach;
    emit changed(reach_);
}

void NetWatch::moved() { emit changed(reach_); }

bool NetWatch::followSystem()
{
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info) return false;
    // Written directly, without changed(): after a true result the caller reads the starting state
    // from reach().
    reach_ = reachOf(info->reachability());
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) { set(reachOf(r)); });
    // Wi-Fi to cable and the like: the same reach over another network.
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { moved(); });
    return true;
}

} // namespace quel
