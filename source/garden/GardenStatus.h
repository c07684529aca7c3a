#pragma once

#include <cstdint>

namespace sprael
{
/** The garden's verdict on the master, from its moods; `none` until it hears something. */
enum class GardenStatus : std::int32_t
{
    none = 0,
    thirsty = 1,
    ripe = 2,
    tooLoud = 3,
    wayTooLoud = 4
};
} // namespace sprael
