/*
 * Holds a dip depth in dB for each block of the master and turns the depths into a smooth gain.
 * deepen() raises them from decoded peak profiles, depthAt() spreads each over the neighbouring
 * blocks and fades between them, and apply() writes the lowered copy. Depths accumulate from round
 * to round, so apply() must be given the undipped master each time, or the earlier dips would
 * count twice.
 */
#include "offline/delivery/CodecDips.h"

#include "dsp/engine/ProductRules.h"

#include <algorithm>
#include <cmath>

namespace sprael::offline
{
namespace
{
/** 0 to 1 along a raised cosine as x goes from 0 to 1. */
double rise (double x)
{
    return 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * std::clamp (x, 0.0, 1.0));
}
} // namespace

double CodecDips::peakBeyondDips (const std::vector<float>& blockPeaks)
{
    if (blockPeaks.empty())
        return rules::noReading;
    auto sorted = blockPeaks;
    // 1000 blocks give left = 5: the five highest peaks are passed over and the sixth is read.
    // Under 200 blocks it is 0 and the highest peak itself is returned.
    const auto left = std::min (sorted.size() - 1, static_cast<size_t> (share * static_cast<double> (sorted.size())));
    std::nth_element (sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t> (left), sorted.end(), std::greater<>());
    return CodecCheck::decibelsOf (sorted[left]);
}

CodecDips::CodecDips (int numSamples)
    : samples (std::max (0, numSamples)), depthDb (static_cast<size_t> ((samples + blockSamples - 1) / blockSamples), 0.0)
{
}

bool CodecDips::deepen (const std::vector<const std::vector<float>*>& profiles, double ceilingDbtp)
{
    bool deeper = false;
    for (size_t b = 0; b < depthDb.size(); ++b)
    {
        // Blocks just under the ceiling too: coded again, they may decode over it.
        double over = 0.0;
        // A profile shorter than the master has no say in the blocks past its end.
        for (const auto* profile : profiles)
            if (b < profile->size())
                over = std::max (over, CodecCheck::decibelsOf ((*profile)[b]) - (ceilingDbtp - nearDb));
        if (over <= 0.0 || depthDb[b] >= deepestDb)
            continue;
        // With a ceiling of -1 dBTP, a peak of -0.5 is 0.6 over the -1.1 aimed at and adds 1.6 dB;
        // a peak of -1.05 adds just 0.05.
        depthDb[b] = std::min (deepestDb, depthDb[b] + over + (over > nearDb ? marginDb : 0.0));
        deeper = true;
    }
    return deeper;
}

double CodecDips::plateau (int block) const
{
    const int last = static_cast<int> (depthDb.size()) - 1;
    // Zero outside the master lets callers ask for the neighbours of the first and last block.
    if (block < 0 || block > last)
        return 0.0;
    double deepestNear = depthDb[static_cast<size_t> (block)];
    if (block > 0)
        deepestNear = std::max (deepestNear, depthDb[static_cast<size_t> (block) - 1]);
    if (block < last)
        deepestNear = std::max (deepestNear, depthDb[static_cast<size_t> (block) + 1]);
    return deepestNear;
}

// Each block holds its plateau; where a neighbour's is deeper, the fade to it lies in this
// block, next to the neighbour, so every plateau is held to its edges.
double CodecDips::depthAt (int sample) const
{
    const int block = sample / blockSamples, within = sample % blockSamples;
    const double own = plateau (block);
    double depth = own;
    // The fade starts at the neighbour's full depth (512 / 512) on the block's first sample; the
    // one below reaches it on the last, and each keeps to its own half of the block.
    if (const double before = plateau (block - 1); before > own && within < fadeSamples)
        depth = std::max (depth, own + (before - own) * rise (static_cast<double> (fadeSamples - within) / fadeSamples));
    if (const double after = plateau (block + 1); after > own && within >= blockSamples - fadeSamples)
        depth = std::max (depth, own + (after - own) * rise (static_cast<double> (within - (blockSamples - fadeSamples) + 1) / fadeSamples));
    return depth;
}

void CodecDips::apply (const juce::AudioBuffer<float>& master, juce::AudioBuffer<float>& dipped) const
{
    const int length = std::min (samples, master.getNumSamples());
    dipped.makeCopyOf (master, true);
    for (int block = 0; block * blockSamples < length; ++block)
    {
        // depthAt() depends on these three plateaus alone, so the copied samples are already
        // right.
        if (plateau (block - 1) == 0.0 && plateau (block) == 0.0 && plateau (block + 1) == 0.0)
            continue;
        const int start = block * blockSamples, end = std::min (length, start + blockSamples);
        for (int i = start; i < end; ++i)
        {
            const auto gain = static_cast<float> (std::pow (10.0, -depthAt (i) / 20.0));
            for (int c = 0; c < dipped.getNumChannels(); ++c)
                dipped.setSample (c, i, master.getSample (c, i) * gain);
        }
    }
}

int CodecDips::count() const
{
    // Neighbours lowered along with a block are not counted.
    return static_cast<int> (std::count_if (depthDb.begin(), depthDb.end(), [] (double d) { return d > 0.0; }));
}

double CodecDips::deepest() const
{
    return depthDb.empty() ? 0.0 : *std::max_element (depthDb.begin(), depthDb.end());
}
} // namespace sprael::offline
