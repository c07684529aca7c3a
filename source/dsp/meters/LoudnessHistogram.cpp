/*
 * Sorts gating blocks into bins by loudness, keeping each bin's summed mean square and block
 * count, from which the gate recomputes integrated loudness at any time. Only the gate's decisions
 * are rounded to a bin, as the energies are summed unrounded. lowest and highest bound the
 * occupied bins and must follow every change to counts, since shiftedBy and integrated look
 * nowhere else.
 */
#include "dsp/meters/LoudnessHistogram.h"

#include "dsp/meters/LoudnessGate.h"

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
void LoudnessHistogram::clear() noexcept
{
    energy.fill (0.0);
    counts.fill (0);
    // Empty is lowest above highest: loops over the range do nothing, and min and max need no
    // special case for a first block or an empty histogram.
    lowest = binCount;
    highest = -1;
}

void LoudnessHistogram::add (double meanSquare, double lufs) noexcept
{
    if (! LoudnessGate::passesAbsolute (lufs))
        return;
    // -23 LUFS lies 47 LU above the gate and lands in bin 470; from 30 LUFS up, blocks share the
    // last bin.
    const int bin = std::clamp (static_cast<int> ((lufs - LoudnessGate::absoluteLufs) * 10.0), 0, binCount - 1);
    energy[static_cast<size_t> (bin)] += meanSquare;
    counts[static_cast<size_t> (bin)] += 1;
    lowest = std::min (lowest, bin);
    highest = std::max (highest, bin);
}

void LoudnessHistogram::add (const LoudnessHistogram& other) noexcept
{
    for (size_t j = 0; j < energy.size(); ++j)
    {
        energy[j] += other.energy[j];
        counts[j] += other.counts[j];
    }
    lowest = std::min (lowest, other.lowest);
    highest = std::max (highest, other.highest);
}

LoudnessHistogram LoudnessHistogram::shiftedBy (double db) const noexcept
{
    LoudnessHistogram shifted;
    const auto bins = static_cast<int> (std::lround (db * 10.0));
    // The energy scales by the exact gain while the bin moves by whole steps: 0.26 dB moves blocks
    // 3 bins and multiplies their energy by about 1.062.
    const double scale = std::pow (10.0, db / 10.0);
    for (int j = std::max (lowest, 0); j <= highest; ++j)
    {
        const int to = j + bins;
        if (counts[static_cast<size_t> (j)] == 0 || to < 0) // under the absolute gate
            continue;
        const int bin = std::min (to, binCount - 1);
        shifted.energy[static_cast<size_t> (bin)] += energy[static_cast<size_t> (j)] * scale;
        shifted.counts[static_cast<size_t> (bin)] += counts[static_cast<size_t> (j)];
        shifted.lowest = std::min (shifted.lowest, bin);
        shifted.highest = std::max (shifted.highest, bin);
    }
    return shifted;
}

double LoudnessHistogram::integrated() const noexcept
{
    // Each bin is judged by its centre; every block in it passed the absolute gate on entry.
    // Only the occupied bins are visited: the meter asks after every block.
    return LoudnessGate::gatedLoudness ([this] (const auto& visit) {
        // Bin 0 is judged at -69.95 LUFS, so the absolute gate keeps it. Empty bins in between add
        // nothing, and an empty histogram visits none, which gives no reading.
        for (int j = lowest; j <= highest; ++j)
            visit ((static_cast<double> (j) + 0.5) * 0.1 + LoudnessGate::absoluteLufs, energy[static_cast<size_t> (j)],
                   counts[static_cast<size_t> (j)]);
    });
}

int LoudnessHistogram::blockCount() const noexcept
{
    int total = 0;
    for (const int count : counts)
        total += count;
    return total;
}
} // namespace sprael::dsp
