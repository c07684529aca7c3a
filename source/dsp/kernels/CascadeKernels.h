#pragma once

#include "dsp/kernels/Kernels.h"
#include "dsp/stages/CascadeBlockForm.h"

#include <cstddef>
#include <cstdint>

/** Biquads in series over whole runs, in blocks: the K-weighting of the meters and the tone chain. */
namespace sprael::dsp::simd
{
/** The K-weighting (a shelf, then a high-pass, as `form`) of a stereo run, or a mono one when
    right is null, non-finite samples taken as silence; run: where the channels stand, carried
    on. energies[i] receives the sum of the channels' squared weighted samples (a mono run's
    times monoWeight). */
void kWeightEnergies (const float* left, const float* right, std::size_t n, const CascadeBlockForm& form,
                      CascadeBlockRun& run, double* energies, double monoWeight = 1.0) noexcept;

/** The biquads of `form` in series (transposed direct form II, in double) over a stereo run, in
    place; run: where both channels stand, carried on. */
void cascadeStereo (float* left, float* right, std::size_t n, const CascadeBlockForm& form, CascadeBlockRun& run) noexcept;
} // namespace sprael::dsp::simd
