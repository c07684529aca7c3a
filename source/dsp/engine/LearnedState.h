#pragma once

#include "dsp/engine/ProductRules.h"

namespace sprael::dsp
{
/** What the engine learned about the track; the project saves these four values. */
struct LearnedState
{
    /** The loss the engine learns and a project restores, dB: the chain never adds loudness, and
        takes away at most this much. */
    static constexpr double lowestLoss = 0.0;
    static constexpr double highestLoss = 20.0;

    double learnedIn = rules::noReading; // integrated loudness of the input, LUFS
    double learnedPre = rules::noReading; // follows learnedIn; kept for saved projects
    double learnedLoss = 0.0; // dB of loudness the chain takes away, lowestLoss..highestLoss
    double learnedSeconds = 0.0; // seconds listened, including restored ones
};
} // namespace sprael::dsp
