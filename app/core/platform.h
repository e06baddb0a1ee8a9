#pragma once
// Platform flags: this is a computer build. Code that tests them takes the computer's way.

namespace quel {

inline constexpr bool isPhone = false;
inline constexpr bool isComputer = true;

} // namespace quel
