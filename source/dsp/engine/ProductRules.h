#pragma once

#include "dsp/engine/EngineSettings.h"
#include "dsp/engine/Seed.h"

#include <algorithm>
#include <cmath>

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

/** The value of every loudness (LUFS) and level (dB) figure that has no reading: no signal yet,
    silence, or nothing measured. */
inline constexpr double noReading = -200.0;

/** Whether a figure holds a reading at all (anything near noReading is none). */
constexpr bool isReading (double value) noexcept { return value > noReading + 1.0; }

/** A loudness at or below this is no track at all: nothing to learn, measure or show. */
inline constexpr double presenceThresholdLufs = -69.0;

constexpr bool isPresent (double loudness) noexcept { return loudness > presenceThresholdLufs; }

/** The seed for a parameter index, clamped to the table. */
inline const Seed& seedAt (int index) noexcept
{
    const auto& list = seeds();
    return list[static_cast<size_t> (std::clamp (index, 0, static_cast<int> (list.size()) - 1))];
}

/** The loudness a render may aim at instead of a seed's target, LUFS: from near-silent
    broadcast levels to louder than any seed. */
inline constexpr double lowestTargetLufs = -30.0;
inline constexpr double highestTargetLufs = -5.0;

/** The ceilings a render may ask for instead of the limiter's default, dBTP. */
inline constexpr double lowestCeilingDbtp = -6.0;
inline constexpr double highestCeilingDbtp = -0.1;

/** The sample rates a render reads and delivers, Hz. */
inline constexpr double lowestSampleRate = 44100.0;
inline constexpr double highestSampleRate = 192000.0;

/** What the limiter promises of a master in After: its true peak stays at or below the ceiling
    within this many dB. */
inline constexpr double ceilingHoldDb = 0.1;

/** The seed whose target lies nearest to a loudness; halfway between two, the quieter. */
inline int nearestSeed (double targetLufs) noexcept
{
    const auto& list = seeds();
    int nearest = 0;
    for (int i = 1; i < static_cast<int> (list.size()); ++i)
        if (std::abs (list[static_cast<size_t> (i)].targetLufs - targetLufs)
            < std::abs (list[static_cast<size_t> (nearest)].targetLufs - targetLufs))
            nearest = i;
    return nearest;
}

/** The loudness Water 100 % lands on: the settings' own target, or else their seed's. */
inline double targetOf (const dsp::EngineSettings& settings) noexcept
{
    return settings.targetLufs.value_or (seedAt (settings.seed).targetLufs);
}

/** A ceiling in dBTP as the limiter takes it, and back. */
inline float ceilingFromDbtp (double dbtp) noexcept { return static_cast<float> (std::pow (10.0, dbtp / 20.0)); }
inline double ceilingDbtpOf (float linear) noexcept { return 20.0 * std::log10 (static_cast<double> (linear)); }
} // namespace sprael::rules
