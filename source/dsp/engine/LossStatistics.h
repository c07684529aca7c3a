#pragma once

#include "dsp/engine/LastResult.h"

namespace sprael::dsp
{
/** How much loudness the processing chain takes away compared with the pure gain it applies,
    averaged over about the last 8 s of listening with louder passages weighing more. */
class LossStatistics
{
public:
    /** A loss restored with the project stays in force until the statistics have gathered more
        than this many seconds of new evidence. */
    static constexpr double trustedAfterSeconds = 10.0;

    void clear() noexcept;

    /** One listened slice of n samples: input momentary loudness I, mean applied gain Z (dB)
        and momentary loudness J of the processed signal. */
    void add (double inputLoudness, double meanGainDb, double wetLoudness, int numSamples, double sampleRate) noexcept;

    /** -10 log10 of the weighted power ratio: how many dB the chain falls short (unclamped). */
    double lossDb() const noexcept;

    /** Seconds of audio that entered the statistics since the last clearing. */
    double seconds() const noexcept { return lossSeconds; }

private:
    // Their arguments change once per sub-block of the meters, or not at all.
    LastResult powerOfInput, decayOfSlice, lossFactor;
    double weightedLossSum = 0.0;
    double weightSum = 0.0;
    double lossSeconds = 0.0;
};
} // namespace sprael::dsp
