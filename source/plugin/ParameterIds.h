#pragma once

namespace sprael::ids
{
// Parameter IDs: stored in hosts' automation and in saved projects, so never rename them.
inline constexpr const char* water = "sp_water";
inline constexpr const char* seed = "sp_seed";
inline constexpr const char* sun = "sp_sun";
inline constexpr const char* listen = "sp_listen";
inline constexpr const char* match = "sp_match";

// The parameter state's type: the root tag of the saved XML.
inline constexpr const char* stateType = "KVLSprael";
} // namespace sprael::ids
