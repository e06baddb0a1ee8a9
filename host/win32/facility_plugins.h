#pragma once
// The facility plug-ins of the Windows build, in the order the main window
// registers them. Each offers itself through the registrar of its name.
#include "engine/engine_c.h"
#include "host/core/host_core.h"

#include <array>
#include <string_view>

namespace quel {

struct FacilityPlugin {
    std::string_view name;
    void (*registerWith)(QuelRegistrar *registrar);
};

// Windows implementations of the facilities are not built yet: until one is, its
// slot asks for its registrar and offers nothing, so the app finds it missing.
void RegisterNotBuiltYet(QuelRegistrar *registrar);
// The desktop build sends the Firebase core plug-in nothing; its slot is kept, empty.
void RegisterFirebaseCore(QuelRegistrar *registrar);

inline constexpr std::array<FacilityPlugin, 10> kFacilityPlugins = {{
    {host::kFacilityOrder[0], RegisterNotBuiltYet},
    {host::kFacilityOrder[1], RegisterNotBuiltYet},
    {host::kFacilityOrder[2], RegisterFirebaseCore},
    {host::kFacilityOrder[3], RegisterNotBuiltYet},
    {host::kFacilityOrder[4], RegisterNotBuiltYet},
    {host::kFacilityOrder[5], RegisterNotBuiltYet},
    {host::kFacilityOrder[6], RegisterNotBuiltYet},
    {host::kFacilityOrder[7], RegisterNotBuiltYet},
    {host::kFacilityOrder[8], RegisterNotBuiltYet},
    {host::kFacilityOrder[9], RegisterNotBuiltYet},
}};

} // namespace quel
