#pragma once

#include "dsp/stages/CascadeBlockForm.h"

#include <cstddef>
#include <cstdint>

/** The inner loops of the true-peak detectors and the compressor, written once and compiled for every vector
    instruction set the processor may have; the best one present is chosen on first use. The
    plain path (no vector unit) computes the same sums and polynomials in the same order, so
    results differ only by the rounding of fused multiply-adds.

    Kernels marked "padded" compute whole vectors: they may write up to `padding` floats past
    the end of their output and read as far past the end of their input. */
namespace sprael::dsp::simd
{
/** Floats a padded kernel may touch past the ends of its buffers. */
inline constexpr std::size_t padding = 256;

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

/** Padded. out[i] = ln x[i], for x[i] > 0; within a few units in the last place. */
void naturalLogs (const float* x, float* out, std::size_t n) noexcept;

/** Padded. out[i] = e^x[i]; within a few units in the last place. */
void exponentials (const float* x, float* out, std::size_t n) noexcept;

/** x[i] = saturate (x[i], drive), as the saturator's plain form computes it (Compressor.h). */
void saturate (float* x, std::size_t n, float drive) noexcept;

/** out[i] = x[i] where finite, else 0. */
void copyFinite (const float* in, float* out, std::size_t n) noexcept;

/** out[i] = in[i] as audio file writers take floats into whole numbers: in[i] * (2^31 - 1)
    rounded half to even, the lowest and highest int at and past -1 and +1 (finite input). */
void fullScaleInts (const float* in, int* out, std::size_t n) noexcept;

/** out[k] = 1 where some |x[i]| with i in [16 k, 16 k + 16) exceeds threshold, else 0; for
    k < blocks. */
void blocksAbove (const float* x, std::size_t blocks, float threshold, std::uint8_t* out) noexcept;

/** out[i] = the lowest of x[i .. i + length), for i < n (length >= 1); scratch holds
    2 (n + length - 1) floats. */
void windowMinima (const float* x, std::size_t n, std::size_t length, float* scratch, float* out) noexcept;

/** The sum of x[i]^2 over x[0 .. n), in double. */
double sumOfSquares (const float* x, std::size_t n) noexcept;

/** The sum of x[0 .. n). */
double sum (const double* x, std::size_t n) noexcept;

/** The largest of x[0 .. n), n > 0, of finite values. */
float largestOf (const float* x, std::size_t n) noexcept;

/** The K-weighting (a shelf, then a high-pass, as `form`) of a stereo run, or a mono one when
    right is null, non-finite samples taken as silence; run: where the channels stand, carried
    on. energies[i] receives the sum of the channels' squared weighted samples (a mono run's
    times monoWeight). */
void kWeightEnergies (const float* left, const float* right, std::size_t n, const CascadeBlockForm& form,
                      CascadeBlockRun& run, double* energies, double monoWeight = 1.0) noexcept;

/** The biquads of `form` in series (transposed direct form II, in double) over a stereo run, in
    place; run: where both channels stand, carried on. */
void cascadeStereo (float* left, float* right, std::size_t n, const CascadeBlockForm& form, CascadeBlockRun& run) noexcept;

/** The largest |x[i]| of the finite samples of x[0 .. n); 0 when none. */
float largestFiniteMagnitude (const float* x, std::size_t n) noexcept;

/** For tests: true runs every kernel on the plain path, false lets them pick again. */
void usePlainPath (bool plain);
} // namespace sprael::dsp::simd
