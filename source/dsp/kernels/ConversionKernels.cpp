// Compiled once per instruction set: foreach_target includes this file again for each. All
// attainable sets, so the plain one is always there as the fallback and for the tests.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/kernels/ConversionKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/kernels/ConversionKernels.h"
#include "dsp/kernels/KernelDispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace sprael::dsp::simd::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// As audio file writers take float samples: x * (2^31 - 1) rounded half to even, and full scale
// at and past +-1.
int FullScaleInt (float x)
{
    constexpr double largest = 2147483647.0;
    if (x <= -1.0f)
        return std::numeric_limits<int>::min();
    if (x >= 1.0f)
        return std::numeric_limits<int>::max();
    return static_cast<int> (std::nearbyint (largest * static_cast<double> (x)));
}

void FullScaleInts (const float* HWY_RESTRICT in, int* HWY_RESTRICT out, std::size_t n)
{
    const hn::ScalableTag<double> dd;
    const hn::Rebind<float, decltype (dd)> df;
    const hn::Rebind<int32_t, decltype (dd)> di;
    const std::size_t lanes = hn::Lanes (dd);
    const auto scale = hn::Set (dd, 2147483647.0);
    const auto lowest = hn::Set (dd, -2147483648.0);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto x = hn::PromoteTo (dd, hn::LoadU (df, in + i));
        auto v = hn::Min (hn::Round (hn::Mul (x, scale)), scale);
        v = hn::IfThenElse (hn::Le (x, hn::Set (dd, -1.0)), lowest, v);
        // Whole numbers within the int's range: the demotion is exact.
        hn::StoreU (hn::DemoteTo (di, v), di, reinterpret_cast<int32_t*> (out) + i);
    }
    for (; i < n; ++i)
        out[i] = FullScaleInt (in[i]);
}
} // namespace sprael::dsp::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sprael::dsp::simd
{
HWY_EXPORT (FullScaleInts);

void fullScaleInts (const float* in, int* out, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (FullScaleInts)
    (in, out, n);
}
} // namespace sprael::dsp::simd
#endif // HWY_ONCE
