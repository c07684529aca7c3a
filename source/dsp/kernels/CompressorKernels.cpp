// Compiled once per instruction set: foreach_target includes this file again for each. All
// attainable sets, so the plain one is always there as the fallback and for the tests.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
// Must name this very file as the include path finds it, since the header below includes whatever
// stands here; moving the file means changing it too.
#define HWY_TARGET_INCLUDE "dsp/kernels/CompressorKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "dsp/kernels/CompressorKernels.h"
#include "dsp/kernels/KernelDispatch.h"
#include "dsp/stages/Compressor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// Everything up to HWY_AFTER_NAMESPACE is compiled anew for each target, in a namespace of its own
// so the copies do not collide.
HWY_BEFORE_NAMESPACE();
namespace sprael::dsp::simd::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// No loop for a remainder: the last pass takes a whole vector even when fewer values are left,
// which is why both buffers need the padding. With 8 lanes and n = 10, the second pass reads and
// writes 8 to 15.
void NaturalLogs (const float* HWY_RESTRICT x, float* HWY_RESTRICT out, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    for (std::size_t i = 0; i < n; i += lanes)
        hn::StoreU (hn::Log (d, hn::LoadU (d, x + i)), d, out + i);
}

void Exponentials (const float* HWY_RESTRICT x, float* HWY_RESTRICT out, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    for (std::size_t i = 0; i < n; i += lanes)
        hn::StoreU (hn::Exp (d, hn::LoadU (d, x + i)), d, out + i);
}

// Blends s with a soft curve: s + drive * (tanh (1.4 s) / 1.4 - s), so a drive of 0 gives s back
// and 1 the curve alone.
template <class D, class V>
HWY_INLINE V Saturated (D d, V s, V drive)
{
    const auto limit = hn::Set (d, TanhRational::limit);
    // Held to the limit so the rational is not evaluated beyond it; louder input gets the curve's
    // value at the limit.
    const auto c = hn::Max (hn::Min (hn::Mul (hn::Set (d, 1.4f), s), limit), hn::Neg (limit));
    const auto x2 = hn::Mul (c, c);
    // Horner's scheme in x2, so the coefficients stand from the highest power to the lowest.
    auto p = hn::Set (d, TanhRational::numerator[0]);
    for (size_t k = 1; k < TanhRational::numerator.size(); ++k)
        p = hn::MulAdd (p, x2, hn::Set (d, TanhRational::numerator[k]));
    auto q = hn::Set (d, TanhRational::denominator[0]);
    for (size_t k = 1; k < TanhRational::denominator.size(); ++k)
        q = hn::MulAdd (q, x2, hn::Set (d, TanhRational::denominator[k]));
    // p and q hold even powers only; the factor c makes the result odd, so both polarities are
    // shaped alike.
    const auto tanh = hn::Div (hn::Mul (c, p), q);
    // Dividing by 1.4 takes back the gain put in before the curve, so small samples pass nearly
    // unchanged.
    return hn::MulAdd (drive, hn::Sub (hn::Div (tanh, hn::Set (d, 1.4f)), s), s);
}

void Saturate (float* HWY_RESTRICT x, std::size_t n, float drive)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    const auto amount = hn::Set (d, drive);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (Saturated (d, hn::LoadU (d, x + i), amount), d, x + i);
    if (i == n)
        return;
    // The last few samples through the same vector code, so every sample gets the same value
    // wherever a run ends.
    HWY_ALIGN float tail[HWY_MAX_BYTES / sizeof (float)] = {};
    // Lanes past the run's end stay zero from the initialiser.
    std::copy (x + i, x + n, tail);
    hn::Store (Saturated (d, hn::Load (d, tail), amount), d, tail);
    // Only the n - i real samples go back, so unlike the padded kernels this one writes nothing
    // past x + n.
    std::copy (tail, tail + (n - i), x + i);
}
} // namespace sprael::dsp::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sprael::dsp::simd
{
HWY_EXPORT (NaturalLogs);
HWY_EXPORT (Exponentials);
HWY_EXPORT (Saturate);

void naturalLogs (const float* x, float* out, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (NaturalLogs)
    (x, out, n);
}

void exponentials (const float* x, float* out, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (Exponentials)
    (x, out, n);
}

void saturate (float* x, std::size_t n, float drive) noexcept
{
    SPRAEL_DISPATCH (Saturate)
    (x, n, drive);
}
} // namespace sprael::dsp::simd
#endif // HWY_ONCE
