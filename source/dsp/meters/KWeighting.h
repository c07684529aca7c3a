#pragma once

#include "dsp/stages/CascadeBlockForm.h"

namespace sprael::dsp
{
/** The K-weighting of BS.1770 (a shelf, then a high-pass) on one or two channels, giving each
    sample's weighted energy: the channels' squares summed, a mono channel counted twice as it
    plays on both speakers. Meters of the same signal share one, so it is filtered once. Never
    allocates. */
class KWeighting
{
public:
    void prepare (double sampleRate, int numChannels);

    /** Silence before the next sample. */
    void reset() noexcept;

    /** Weighs samples of min(prepared, numChannels) channels (non-finite ones as silence);
        energies[i] receives sample i's weighted energy. One channel fed to a stereo weighting
        counts once. */
    void process (const float* const* channels, int numChannels, int numSamples, double* energies) noexcept;

    /** Carries on from where another weighting of the same rate and channels stands. */
    void takeStateFrom (const KWeighting& other) noexcept { run = other.run; }

private:
    CascadeBlockForm blocks; // the shelf, then the high-pass
    CascadeBlockRun run;
    int channelCount = 2;
};
} // namespace sprael::dsp
