#pragma once

#include <array>

namespace sprael::dsp
{
/** The 400 ms gating blocks of integrated loudness, kept in 0.1 LU bins from the absolute gate
    up, so memory stays constant however long the programme. Histograms of several programmes add
    up to the gating of all of them played together: a block is 400 ms at any sample rate, so
    programmes at different rates combine by energy and duration. */
class LoudnessHistogram
{
public:
    static constexpr int binCount = 1000;

    void clear() noexcept;

    /** A block of this mean square (K-weighted, channels summed) and the loudness it reads. */
    void add (double meanSquare, double lufs) noexcept;

    /** Adds the other programme's blocks to these. */
    void add (const LoudnessHistogram& other) noexcept;

    /** The blocks as they would read `db` louder (to the nearest 0.1 LU): what the programme
        would give with that much more gain, where gain alone changes it. */
    LoudnessHistogram shiftedBy (double db) const noexcept;

    /** Gated integrated loudness of every block added, or no reading. */
    double integrated() const noexcept;

    int blockCount() const noexcept;

private:
    std::array<double, binCount> energy {};
    std::array<int, binCount> counts {};
    int lowest = binCount, highest = -1; // the bins that hold blocks lie between these
};
} // namespace sprael::dsp
