#pragma once
// The demo world's dashboard for the maker's own box site: orders the user
// received from other demo people (with deals in every payment state), the
// user's services in every review state with responses and their files, orders
// the user placed in every status and deal state, and a catalogue of services
// offered to the user with a group of one provider's services.
#include <QString>
#include <QStringList>

namespace quel::service {

class LocalService;

struct DemoDashboard {
    QStringList received; // order ids in which the user is the provider
    QStringList placed;   // order ids in which the user is the customer
    QStringList services; // the user's service ids
};

// `me` is the user; `others` are demo people who order from the user.
DemoDashboard seedDemoDashboard(LocalService &s, const QString &me, const QStringList &others);

} // namespace quel::service
