#pragma once

#include <optional>

namespace sprael::dsp
{
/** What the processor hands the engine for one block, read from the parameters. */
struct EngineSettings
{
    float waterFraction = 0.0f; // Water as a fraction: 0 = as it is, 1 = at the seed, 1.3 = too much
    int seed = 0; // seed index, clamped where used
    float sun = 0.0f; // Sun / 100: -1 darker .. +1 brighter
    bool listenAfter = true; // true = processed master, false = delayed untouched input
    bool matchBefore = false; // Match: Before at After's loudness

    // Overrides for a render aiming elsewhere; the plug-in leaves both empty.
    std::optional<double> targetLufs; // takes the seed's target's place (Water 100 % lands on it)
    std::optional<float> ceiling; // the limiter's ceiling, linear; empty: Limiter::defaultCeiling
};
} // namespace sprael::dsp
