#pragma once

#include "dsp/Seed.h"

#include <algorithm>

/** The rules of the product that the engine, the window and the command line must agree on,
    each in one place. */
namespace sprael::rules
{
/** Water runs from 0 to this many percent: 100 % brings the track to the seed's target, the
    rest is overwatering. */
inline constexpr float maxWaterPercent = 130.0f;

/** Water as the engine takes it (1 = 100 %) from the percent the user sets. */
constexpr float waterFraction (float percent) noexcept { return percent / 100.0f; }

/** How far a Water fraction overwaters: 0 up to 100 %, 1 at 130 %, and on beyond. */
template <typename Value>
constexpr Value overdriveOf (Value water) noexcept
{
    return std::max ((water - Value (1)) / Value (0.3), Value (0));
}

/** A loudness at or below this is no track at all: nothing to learn, measure or show. */
inline constexpr double presenceThresholdLufs = -69.0;

constexpr bool isPresent (double loudness) noexcept { return loudness > presenceThresholdLufs; }

/** The seed for a parameter index, clamped to the table. */
inline const Seed& seedAt (int index) noexcept
{
    const auto& list = seeds();
    return list[static_cast<size_t> (std::clamp (index, 0, static_cast<int> (list.size()) - 1))];
}
} // namespace sprael::rules
