#pragma once

#include "dsp/kernels/Kernels.h"

#include <cstddef>
#include <cstdint>

/** The inner loops of the true-peak detectors: the doubling stages and the phase peaks. */
namespace sprael::dsp::simd
{
/** Padded. The midpoints of a doubling stage with a long window, of two channels at once (or of xa
    alone when xb is null) through the same taps, given here in full (`length` of them,
    symmetric): out[j] = the sum over m < length of taps[m] * x[j + m], in order of m. */
void longMidpoints (const float* xa, const float* xb, const float* taps, std::size_t length, float* outA, float* outB,
                    std::size_t n) noexcept;

/** The detector's later stages, on a stream kept as its phases: phases[c][i] is the stream's
    point c / rate after time i, for `rate` phases (any i the windows reach, before 0 too). Each
    midpoint sums its window's symmetric taps, whose first half is `taps`, from the outermost
    pair in.

    Padded. rate 2, 12 taps: midpoints[0][i] is the point halfway after phase 0 at time i, and
    midpoints[1][i] the one after phase 1 at time i - 1, whose window reaches a point further. */
void quarterPoints (const float* const* phases, const float* taps, float* const* midpoints, std::size_t n) noexcept;

/** Padded. rate 4, 6 taps: midpoints[c][i] is the point halfway after phase c at time i. */
void eighthPoints (const float* const* phases, const float* taps, float* const* midpoints, std::size_t n) noexcept;

/** Reads past the ends like a padded kernel, writes only peaks[0 .. n). Rate 8, 4 taps:
    peaks[i] = the largest magnitude of the 8 points of time i and the 8 midpoints after them. */
void peaksOfSixteenths (const float* const* phases, const float* taps, float* peaks, std::size_t n) noexcept;

/** Reads past the ends like a padded kernel, writes only peaks[0 .. n). For each of `phases`
    phases, whose taps follow one another in taps (numTaps each), the point for every i: the sum
    over q < numTaps of the phase's taps[q] * newest[i - q], in order of q; peaks[i] is raised to
    the largest magnitude among them. */
void raisePhasePeaks (const float* newest, const float* taps, std::size_t phases, std::size_t numTaps, float* peaks,
                      std::size_t n) noexcept;
} // namespace sprael::dsp::simd
