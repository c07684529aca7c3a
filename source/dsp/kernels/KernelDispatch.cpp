/*
 * Caches the library's chosen-target object for kernel dispatch and lets tests restrict the choice
 * to the plain targets.
 */
#include "dsp/kernels/KernelDispatch.h"

#include "dsp/kernels/Kernels.h"

namespace sprael::dsp::simd
{
hwy::ChosenTarget& chosenTarget() noexcept
{
    static hwy::ChosenTarget& chosen = hwy::GetChosenTarget();
    return chosen;
}

void usePlainPath (bool plain)
{
    hwy::SetSupportedTargetsForTest (plain ? SPRAEL_PLAIN_TARGETS : 0);
}
} // namespace sprael::dsp::simd
