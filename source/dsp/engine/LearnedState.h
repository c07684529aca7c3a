#pragma once

namespace sprael::dsp
{
/** What the engine learned about the track; the project saves these four values. */
struct LearnedState
{
    double learnedIn = -200.0; // integrated loudness of the input, LUFS (-200 = none)
    double learnedPre = -200.0; // follows learnedIn; kept for saved projects
    double learnedLoss = 0.0; // dB of loudness the chain takes away, 0..20
    double learnedSeconds = 0.0; // seconds listened, including restored ones
};
} // namespace sprael::dsp
