#pragma once
// The feed's screens for QML: the Community feed page and its post cards.

namespace quel {

// Registers the feed's types under "Quelmo 1.0" and its pages; safe to call again.
void registerFeedTypes();

} // namespace quel
