#pragma once

#include "dsp/kernels/Kernels.h"

#include <cstddef>
#include <cstdint>

/** The compressor's maths: logarithms and exponentials of whole runs, and the saturator. */
namespace sprael::dsp::simd
{
/** Padded. out[i] = ln x[i], for x[i] > 0; within a few units in the last place. */
void naturalLogs (const float* x, float* out, std::size_t n) noexcept;

/** Padded. out[i] = e^x[i]; within a few units in the last place. */
void exponentials (const float* x, float* out, std::size_t n) noexcept;

/** x[i] = saturate (x[i], drive), as the saturator's plain form computes it (Compressor.h). */
void saturate (float* x, std::size_t n, float drive) noexcept;
} // namespace sprael::dsp::simd
