#pragma once
// Opening web addresses in the user's browser.
#include <QString>
#include <QUrl>
#include <functional>

namespace quel {

// The maker's website address that paths beginning with "/" are put after when no
// site is given; set once at start from the settings.
void setMakerSite(const QString &address);
QString makerSite();

// The address as it would be opened: trimmed, a leading "/" put after `site` (or the
// maker's website when `site` is empty); an invalid URL when it is not an https
// address with a host.
QUrl pageAddress(const QString &address, const QString &site = {});

// Opens the address in the external browser; true when the browser was asked to
// open it, false when the address was refused or opening failed.
bool openPage(const QString &address, const QString &site = {});

// What actually hands an address to the desktop; tests put a recorder here.
std::function<bool(const QUrl &)> &urlOpener();

} // namespace quel
