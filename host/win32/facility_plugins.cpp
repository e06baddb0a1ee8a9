/*
 * Registration functions that leave their registrar untouched, so neither offers anything.
 */
#include "facility_plugins.h"

namespace quel {

void RegisterNotBuiltYet(QuelRegistrar *) {}

void RegisterFirebaseCore(QuelRegistrar *) {}

} // namespace quel
