#pragma once

#include "dsp/engine/ProductRules.h"
#include "dsp/meters/KWeighting.h"
#include "dsp/meters/LoudnessHistogram.h"

#include <array>

namespace sprael::dsp
{
/** K-weighted loudness after BS.1770-4 / EBU R128: momentary (400 ms), short-term (3 s) and
    gated integrated loudness. Gating uses a histogram of 0.1 LU bins, so memory stays constant
    however long the track. Used on one thread only; never allocates. */
class LoudnessMeter
{
public:
    static constexpr int ringLength = 30;
    static constexpr double noReading = rules::noReading;

    void prepare (double sampleRate, int numChannels);
    void reset();

    /** Feeds samples of min(prepared, numChannels) channels. Non-finite samples count as silence. */
    void process (const float* const* channels, int numChannels, int numSamples);

    /** Feeds samples already weighed, by a KWeighting that other meters of the same signal
        share; the meter's own weighting is left alone. */
    void addEnergies (const double* energies, int numSamples) noexcept;

    double momentary() const;
    double shortTerm() const;
    double integrated() const;

    /** Number of 400 ms gating blocks that entered the histogram. */
    int gatingBlockCount() const { return gating.blockCount(); }

    /** The gating blocks so far, to gate this programme together with others. */
    const LoudnessHistogram& gatingBlocks() const noexcept { return gating; }

    /** Loudness of a mean square: -0.691 + 10 log10(ms), or no reading for ms <= 0. */
    static double loudnessOf (double meanSquare);

    /** The mean square of a block of this loudness, the inverse of loudnessOf. */
    static double meanSquareOf (double lufs);

private:
    void completeSubBlock();
    double meanOfNewest (int count) const;

    KWeighting weighting;
    std::array<double, 256> weighed {}; // process's samples, weighed a run at a time
    int subBlockLength = 4800;
    int subBlockFill = 0;
    double subBlockSum = 0.0;
    std::array<double, ringLength> ring {};
    int ringIndex = 0;
    int ringFill = 0;
    LoudnessHistogram gating;
    double integratedLoudness = noReading; // follows the histogram, which changes once per sub-block
    // Likewise the windows' readings, which are asked for far more often than they change.
    double momentaryLoudness = noReading;
    double shortTermLoudness = noReading;
};
} // namespace sprael::dsp
