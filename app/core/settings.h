#pragma once
#include <QString>

namespace quel {

// Deployment settings: data/settings.json beside the program, overridden by
// QUELMO_BASE_URL, QUELMO_SITE_URL and QUELMO_CA_FILE.
struct Settings {
    QString baseUrl;   // the service's base address, no trailing slash
    QString siteUrl;   // the maker's website address
    QString caFile;    // an extra trusted CA certificate (PEM), or empty

    static Settings load(const QString &dataDir);
};

} // namespace quel
