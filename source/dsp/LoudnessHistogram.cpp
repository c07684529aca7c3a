/*
 * Collects block energies in bins 0.1 LU wide, counted up from the absolute gate, so integrated
 * loudness can be recomputed without keeping every block. Histograms can be merged, or shifted to
 * show the same blocks at another gain.
 */
#include "dsp/LoudnessHistogram.h"

#include "dsp/LoudnessGate.h"

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
void LoudnessHistogram::clear() noexcept
{
    energy.fill (0.0);
    counts.fill (0);
}

void LoudnessHistogram::add (double meanSquare, double lufs) noexcept
{
    if (! LoudnessGate::passesAbsolute (lufs))
        return;
    // A block 12.34 LU above the gate lands in bin 123; anything beyond the top goes into the last
    // bin.
    const auto bin = static_cast<size_t> (std::clamp (static_cast<int> ((lufs - LoudnessGate::absoluteLufs) * 10.0), 0, binCount - 1));
    energy[bin] += meanSquare;
    counts[bin] += 1;
}

void LoudnessHistogram::add (const LoudnessHistogram& other) noexcept
{
    for (size_t j = 0; j < energy.size(); ++j)
    {
        energy[j] += other.energy[j];
        counts[j] += other.counts[j];
    }
}

LoudnessHistogram LoudnessHistogram::shiftedBy (double db) const noexcept
{
    LoudnessHistogram shifted;
    // Bins move by whole tenths while energy scales exactly: 1.26 dB moves 13 bins and multiplies
    // energy by about 1.337.
    const auto bins = static_cast<int> (std::lround (db * 10.0));
    const double scale = std::pow (10.0, db / 10.0);
    for (int j = 0; j < binCount; ++j)
    {
        const int to = j + bins;
        if (counts[static_cast<size_t> (j)] == 0 || to < 0) // under the absolute gate
            continue;
        const auto bin = static_cast<size_t> (std::min (to, binCount - 1));
        shifted.energy[bin] += energy[static_cast<size_t> (j)] * scale;
        shifted.counts[bin] += counts[static_cast<size_t> (j)];
    }
    return shifted;
}

double LoudnessHistogram::integrated() const noexcept
{
    // Each bin is judged by its centre; every block in it passed the absolute gate on entry.
    return LoudnessGate::gatedLoudness ([this] (const auto& visit) {
        // Bin 123 is judged at 12.35 LU above the gate, but contributes its true summed energy.
        for (size_t j = 0; j < energy.size(); ++j)
            visit ((static_cast<double> (j) + 0.5) * 0.1 + LoudnessGate::absoluteLufs, energy[j], counts[j]);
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
