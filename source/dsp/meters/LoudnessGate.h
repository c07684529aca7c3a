#pragma once

#include "dsp/meters/LoudnessMeter.h"

namespace sprael::dsp
{
/** The two gates of integrated loudness after BS.1770-4, for every measure that gates: blocks at
    or below -70 LUFS are left out, then blocks at or below 10 LU under the loudness of the rest.
    The meter gates its histogram of 400 ms blocks with it, the garden the momentary values of the
    columns it shows. */
class LoudnessGate
{
public:
    static constexpr double absoluteLufs = -70.0;
    static constexpr double relativeLu = 10.0;

    static constexpr bool passesAbsolute (double lufs) noexcept { return lufs > absoluteLufs; }

    /** The gated loudness of blocks of equal length, given in groups, or no reading when none
        passes. forEachGroup (visit) calls visit (lufs, meanSquareSum, blockCount) once for every
        group: the loudness the gates judge it by, the sum of its blocks' mean squares and how
        many blocks it holds. It is called twice and must visit the same groups both times. */
    template <typename ForEachGroup>
    static double gatedLoudness (const ForEachGroup& forEachGroup) noexcept
    {
        double energy = 0.0;
        int count = 0;
        forEachGroup ([&energy, &count] (double lufs, double meanSquareSum, int blocks) {
            if (passesAbsolute (lufs))
            {
                energy += meanSquareSum;
                count += blocks;
            } });
        if (count == 0)
            return LoudnessMeter::noReading;

        const double threshold = LoudnessMeter::loudnessOf (energy / count) - relativeLu;
        double gatedEnergy = 0.0;
        int gatedCount = 0;
        forEachGroup ([threshold, &gatedEnergy, &gatedCount] (double lufs, double meanSquareSum, int blocks) {
            if (passesAbsolute (lufs) && lufs > threshold)
            {
                gatedEnergy += meanSquareSum;
                gatedCount += blocks;
            } });

        if (gatedCount > 0 && gatedEnergy / gatedCount > 0.0)
            return LoudnessMeter::loudnessOf (gatedEnergy / gatedCount);
        return LoudnessMeter::noReading;
    }
};
} // namespace sprael::dsp
