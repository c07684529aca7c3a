#pragma once

#include "dsp/kernels/Kernels.h"

#include <cstddef>
#include <cstdint>

/** Plain walks over samples: sums, the largest values, blocks above a level, finite copies, the limiter's window minima. */
namespace sprael::dsp::simd
{
/** The sum of x[i]^2 over x[0 .. n), in double. */
double sumOfSquares (const float* x, std::size_t n) noexcept;

/** The sum of x[0 .. n). */
double sum (const double* x, std::size_t n) noexcept;

/** out[k] = 1 where some |x[i]| with i in [16 k, 16 k + 16) exceeds threshold, else 0; for
    k < blocks. */
void blocksAbove (const float* x, std::size_t blocks, float threshold, std::uint8_t* out) noexcept;

/** out[i] = the lowest of x[i .. i + length), for i < n (length >= 1); scratch holds
    2 (n + length - 1) floats. */
void windowMinima (const float* x, std::size_t n, std::size_t length, float* scratch, float* out) noexcept;

/** out[i] = x[i] where finite, else 0. */
void copyFinite (const float* in, float* out, std::size_t n) noexcept;

/** The largest |x[i]| of the finite samples of x[0 .. n); 0 when none. */
float largestFiniteMagnitude (const float* x, std::size_t n) noexcept;

/** The largest of x[0 .. n), n > 0, of finite values. */
float largestOf (const float* x, std::size_t n) noexcept;
} // namespace sprael::dsp::simd
