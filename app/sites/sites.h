#pragma once
// The sites' screens for QML: the sites list and the site page.

namespace quel {

// Registers the sites' types under "Quelmo 1.0" and their pages; safe to call again.
void registerSiteTypes();

} // namespace quel
