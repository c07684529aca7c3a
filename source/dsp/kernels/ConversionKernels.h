#pragma once

#include "dsp/kernels/Kernels.h"

#include <cstddef>
#include <cstdint>

/** Floats into the whole numbers audio files hold. */
namespace sprael::dsp::simd
{
/** out[i] = in[i] as audio file writers take floats into whole numbers: in[i] * (2^31 - 1)
    rounded half to even, the lowest and highest int at and past -1 and +1 (finite input). */
void fullScaleInts (const float* in, int* out, std::size_t n) noexcept;
} // namespace sprael::dsp::simd
