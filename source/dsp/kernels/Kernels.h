#pragma once

#include <cstddef>

/** What every vector kernel shares. The kernels (TruePeakKernels, CompressorKernels,
    CascadeKernels, SampleKernels, ConversionKernels) are written once and compiled for every
    vector instruction set the processor may have; the best one present is chosen on first use.
    The plain path (no vector unit) computes the same sums and polynomials in the same order, so
    results differ only by the rounding of fused multiply-adds.

    Kernels marked "padded" compute whole vectors: they may write up to `padding` floats past
    the end of their output and read as far past the end of their input. */
namespace sprael::dsp::simd
{
/** Floats a padded kernel may touch past the ends of its buffers. */
inline constexpr std::size_t padding = 256;

/** For tests: true runs every kernel on the plain path, false lets them pick again. */
void usePlainPath (bool plain);
} // namespace sprael::dsp::simd
