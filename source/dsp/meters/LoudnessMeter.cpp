/*
 * Turns a stream of samples into momentary, short-term and integrated loudness. Weighted energies
 * are summed into 100 ms sub-blocks, whose mean squares go into a ring of 30; each one completed
 * refreshes the readings from the newest 4 or all 30, and the histogram takes the 4 as a gating
 * block. The getters only return stored values. prepare must come first, as it sets the sub-block
 * length and the filter.
 */
#include "dsp/meters/LoudnessMeter.h"

#include "dsp/kernels/SampleKernels.h"
#include "dsp/meters/LoudnessGate.h"

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
void LoudnessMeter::prepare (double sampleRate, int numChannels)
{
    weighting.prepare (sampleRate, numChannels);
    // 4410 samples at 44.1 kHz. At least 1, because the length is a divisor and addEnergies could
    // not advance with 0.
    subBlockLength = std::max (1, static_cast<int> (std::round (0.1 * sampleRate)));
    reset();
}

void LoudnessMeter::reset()
{
    weighting.reset();
    subBlockFill = 0;
    subBlockSum = 0.0;
    ring.fill (0.0);
    ringIndex = 0;
    ringFill = 0;
    gating.clear();
    integratedLoudness = noReading;
    momentaryLoudness = noReading;
    shortTermLoudness = noReading;
}

void LoudnessMeter::process (const float* const* channels, int numChannels, int numSamples)
{
    const auto most = static_cast<int> (weighed.size());
    std::array<const float*, 2> run {};
    for (int offset = 0; offset < numSamples; offset += most)
    {
        // The weighting writes one energy per sample into weighed, so a piece may not exceed its
        // size; 600 samples go as 256, 256 and 88.
        const int n = std::min (most, numSamples - offset);
        for (int c = 0; c < std::min (numChannels, 2); ++c)
            run[static_cast<size_t> (c)] = channels[c] + offset;
        weighting.process (run.data(), numChannels, n, weighed.data());
        addEnergies (weighed.data(), n);
    }
}

void LoudnessMeter::addEnergies (const double* energies, int numSamples) noexcept
{
    int offset = 0;
    while (offset < numSamples)
    {
        // Sum up to the next sub-block boundary, then close the sub-block.
        const int run = std::min (numSamples - offset, subBlockLength - subBlockFill);
        subBlockSum = subBlockSum + simd::sum (energies + offset, static_cast<std::size_t> (run));
        subBlockFill += run;
        offset += run;
        // Closing at once keeps the fill below the length, so the next run is at least one sample.
        // One call may close several sub-blocks.
        if (subBlockFill == subBlockLength)
            completeSubBlock();
    }
}

void LoudnessMeter::completeSubBlock()
{
    ring[static_cast<size_t> (ringIndex)] = subBlockSum / subBlockLength;
    subBlockSum = 0.0;
    subBlockFill = 0;
    // ringIndex now names the slot to write next, so the newest value sits just before it.
    ringIndex = (ringIndex + 1) % ringLength;
    ringFill = std::min (ringFill + 1, ringLength);

    if (ringFill < 4)
        return;

    // Four sub-blocks make 400 ms, and one is taken every 100 ms, so successive gating blocks
    // overlap by three quarters.
    const double block = meanOfNewest (4);
    const double loudness = loudnessOf (block);
    momentaryLoudness = loudness;
    if (ringFill == ringLength)
        shortTermLoudness = loudnessOf (meanOfNewest (ringLength));
    // A block at or below the gate still updates the momentary reading but leaves the histogram,
    // and so the integrated value, as it was.
    if (LoudnessGate::passesAbsolute (loudness))
    {
        gating.add (block, loudness);
        integratedLoudness = gating.integrated();
    }
}

double LoudnessMeter::meanOfNewest (int count) const
{
    double sum = 0.0;
    // Adding ringLength keeps the index from going negative: with ringIndex 2, k = 3 reads slot
    // 29. count must not exceed ringFill, or cleared slots would lower the mean.
    for (int k = 1; k <= count; ++k)
        sum += ring[static_cast<size_t> ((ringIndex - k + ringLength) % ringLength)];
    return sum / count;
}

double LoudnessMeter::loudnessOf (double meanSquare)
{
    // The test also sends NaN to no reading and keeps zero away from the logarithm.
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10 (meanSquare) : noReading;
}

double LoudnessMeter::meanSquareOf (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

double LoudnessMeter::momentary() const
{
    return momentaryLoudness;
}

double LoudnessMeter::shortTerm() const
{
    return shortTermLoudness;
}

double LoudnessMeter::integrated() const
{
    return integratedLoudness;
}

} // namespace sprael::dsp
