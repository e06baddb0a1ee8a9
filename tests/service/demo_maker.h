#pragma once
// The demo's side of the maker's platform: leads with real page pictures, the
// platform switch, logins on other devices and the maker's website, payout
// details and CRM plans for the demo accounts.
#include <QStringList>

namespace quel::service {

class LocalService;

// `users`: the demo accounts, the first one the main one. `site`: the address
// that stands in for the maker's website.
void seedDemoMaker(LocalService &service, const QStringList &users, const QString &site);

} // namespace quel::service
