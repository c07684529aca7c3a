#pragma once

// For the kernels' own files only: how a kernel call finds the chosen instruction set.

#include <hwy/highway.h>

// The targets without a vector unit, which processors without one and the tests' plain path
// take: there the cascades run sample by sample, the recursion their block form is held to.
// Compilers build one or the other (GCC 12 the scalar one, clang 14 the emulated one).
#define SPRAEL_PLAIN_TARGETS (HWY_SCALAR | HWY_EMU128)
#define SPRAEL_ON_PLAIN_TARGET ((HWY_TARGET & SPRAEL_PLAIN_TARGETS) != 0)

namespace sprael::dsp::simd
{
/** The library's accessor for the chosen instruction set is a call into the shared library; an
    engine slice makes some fifty kernel calls, which at small host blocks adds up. The object it
    returns stays the same (choosing again, as the tests' plain path does, changes its contents),
    so it is looked up once, on first use (a kernel may run from another file's static object). */
hwy::ChosenTarget& chosenTarget() noexcept;
} // namespace sprael::dsp::simd

// HWY_DYNAMIC_DISPATCH with the chosen target looked up once.
#define SPRAEL_DISPATCH(FUNC_NAME) (*(HWY_DISPATCH_TABLE (FUNC_NAME)[::sprael::dsp::simd::chosenTarget().GetIndex()]))
