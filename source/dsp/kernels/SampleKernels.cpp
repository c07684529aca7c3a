// Compiled once per instruction set: foreach_target includes this file again for each. All
// attainable sets, so the plain one is always there as the fallback and for the tests.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
#define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/kernels/SampleKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/kernels/KernelDispatch.h"
#include "dsp/kernels/SampleKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

// From here to HWY_AFTER_NAMESPACE the code is built once per target; the wrappers under HWY_ONCE
// are built a single time and pick among the results.
HWY_BEFORE_NAMESPACE();
namespace sprael::dsp::simd::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// A sum in double of term (i) over [0, n), in as many running sums as two vectors hold, added
// together at the end; whole vectors of terms come from vectorTerm (d, i), the rest one by one.
template <class VectorTerm, class Term>
HWY_INLINE double RunningSums (std::size_t n, VectorTerm&& vectorTerm, Term&& term)
{
    const hn::ScalableTag<double> d;
    const std::size_t lanes = hn::Lanes (d);
    // Two independent sums, so an addition need not wait for the one just before it. The grouping
    // of terms follows the lane count, so the last bits may differ between instruction sets.
    auto first = hn::Zero (d), second = hn::Zero (d);
    std::size_t i = 0;
    // With 4 lanes and n = 10, one pass takes terms 0 to 7, and the loop after it adds 8 and 9.
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        // The callback receives the running sum and returns it updated, which lets it fuse its
        // multiply with the addition.
        first = vectorTerm (d, i, first);
        second = vectorTerm (d, i + lanes, second);
    }
    double sum = hn::GetLane (hn::SumOfLanes (d, hn::Add (first, second)));
    for (; i < n; ++i)
        sum += term (i);
    return sum;
}

double SumOfSquares (const float* HWY_RESTRICT x, std::size_t n)
{
    const auto squares = [x] (auto d, std::size_t i, auto sum) {
        // Loads as many floats as the vector has doubles and widens them before squaring, so the
        // squares do not suffer float rounding or overflow.
        const auto v = hn::PromoteTo (d, hn::LoadU (hn::Rebind<float, decltype (d)>(), x + i));
        return hn::MulAdd (v, v, sum);
    };
    // The cast widens the first factor, which makes the whole product double, as in the vector
    // path.
    return RunningSums (n, squares, [x] (std::size_t i) { return static_cast<double> (x[i]) * x[i]; });
}

double Sum (const double* HWY_RESTRICT x, std::size_t n)
{
    const auto values = [x] (auto d, std::size_t i, auto sum) {
        return hn::Add (sum, hn::LoadU (d, x + i));
    };
    return RunningSums (n, values, [x] (std::size_t i) { return x[i]; });
}

// Compares rather than finds the largest, which would take a reduction across the lanes.
void BlocksAbove (const float* HWY_RESTRICT x, std::size_t blocks, float threshold, std::uint8_t* HWY_RESTRICT out)
{
    // Capped at 16 lanes so a load never reaches into the next block; narrower vectors take
    // several loads, such as 0 and 8 with 8 lanes.
    const hn::CappedTag<float, 16> d;
    const std::size_t lanes = hn::Lanes (d);
    const auto limit = hn::Set (d, threshold);
    for (std::size_t k = 0; k < blocks; ++k)
    {
        // Strictly above: a sample equal to the threshold does not count. A NaN compares false and
        // does not count either, while an infinity exceeds any finite threshold.
        auto above = hn::Lt (limit, hn::Abs (hn::LoadU (d, x + 16 * k)));
        for (std::size_t i = lanes; i < 16; i += lanes)
            above = hn::Or (above, hn::Lt (limit, hn::Abs (hn::LoadU (d, x + 16 * k + i))));
        out[k] = hn::AllFalse (d, above) ? 0 : 1;
    }
}

// Minima over windows of 1, 2, 4, ... values, each pass from the one before, then two
// overlapping windows of the largest power of two that fits cover the length.
void WindowMinima (const float* HWY_RESTRICT x, std::size_t n, std::size_t length, float* HWY_RESTRICT scratch,
                   float* HWY_RESTRICT out)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    // target[i] becomes the lower of source[i] and source[i + offset], so source must hold count +
    // offset values.
    const auto minima = [&] (const float* source, std::size_t offset, float* target, std::size_t count) {
        std::size_t i = 0;
        for (; i + lanes <= count; i += lanes)
            hn::StoreU (hn::Min (hn::LoadU (d, source + i), hn::LoadU (d, source + i + offset)), d, target + i);
        for (; i < count; ++i)
            target[i] = std::min (source[i], source[i + offset]);
    };
    // The last window starts at n - 1 and ends at n + length - 2, so this many inputs are read.
    std::size_t valid = n + length - 1;
    const float* source = x;
    // The passes alternate between the two halves of scratch, so none writes over the values it is
    // still reading.
    float* buffers[] = { scratch, scratch + valid };
    std::size_t span = 1, which = 0;
    // On entry source[i] is the minimum of span values from x[i]. For length = 6 and n = 10, valid
    // goes 15, 14, 12 as the span grows 1, 2, 4; then 8 would exceed 6 and the loop stops.
    for (; 2 * span <= length; span *= 2, which ^= 1)
    {
        // The last span entries have no partner that far ahead, so each pass yields that many
        // fewer.
        minima (source, span, buffers[which], valid - span);
        valid -= span;
        source = buffers[which];
    }
    // For length = 6 the span is 4 and the offset 2: values i to i + 3 and i + 2 to i + 5 together
    // cover the window, and the overlap does not alter a minimum. When length is a power of two
    // the offset is 0 and this simply copies, as it does from x itself for length 1.
    minima (source, length - span, out, n);
}

void CopyFinite (const float* HWY_RESTRICT in, float* HWY_RESTRICT out, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto x = hn::LoadU (d, in + i);
        hn::StoreU (hn::IfThenElseZero (hn::IsFinite (x), x), d, out + i);
    }
    // The remainder goes one by one, so nothing past n is read or written and no padding is
    // needed.
    for (; i < n; ++i)
        out[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
}

float LargestFiniteMagnitude (const float* HWY_RESTRICT x, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    // Starting from zero gives 0 for an empty run or one without finite samples.
    auto largest = hn::Zero (d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto v = hn::LoadU (d, x + i);
        // Non-finite lanes become zero before the maximum, as an infinity let in would stay the
        // largest to the end.
        largest = hn::Max (largest, hn::IfThenElseZero (hn::IsFinite (v), hn::Abs (v)));
    }
    float result = hn::GetLane (hn::MaxOfLanes (d, largest));
    for (; i < n; ++i)
        if (std::isfinite (x[i]))
            result = std::max (result, std::abs (x[i]));
    return result;
}

float LargestOf (const float* HWY_RESTRICT x, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    // Not zero, so a run of negative values still yields its own largest. An empty run would
    // return this minus infinity.
    auto largest = hn::Set (d, -std::numeric_limits<float>::infinity());
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        largest = hn::Max (largest, hn::LoadU (d, x + i));
    float result = hn::GetLane (hn::MaxOfLanes (d, largest));
    for (; i < n; ++i)
        result = std::max (result, x[i]);
    return result;
}
} // namespace sprael::dsp::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sprael::dsp::simd
{
// Each export builds the table of per-target versions that SPRAEL_DISPATCH indexes, so it has to
// come before the wrapper using it.
HWY_EXPORT (SumOfSquares);
HWY_EXPORT (Sum);
HWY_EXPORT (BlocksAbove);
HWY_EXPORT (WindowMinima);
HWY_EXPORT (CopyFinite);
HWY_EXPORT (LargestFiniteMagnitude);
HWY_EXPORT (LargestOf);

double sumOfSquares (const float* x, std::size_t n) noexcept
{
    return SPRAEL_DISPATCH (SumOfSquares) (x, n);
}

double sum (const double* x, std::size_t n) noexcept
{
    return SPRAEL_DISPATCH (Sum) (x, n);
}

void blocksAbove (const float* x, std::size_t blocks, float threshold, std::uint8_t* out) noexcept
{
    SPRAEL_DISPATCH (BlocksAbove)
    (x, blocks, threshold, out);
}

void windowMinima (const float* x, std::size_t n, std::size_t length, float* scratch, float* out) noexcept
{
    SPRAEL_DISPATCH (WindowMinima)
    (x, n, length, scratch, out);
}

void copyFinite (const float* in, float* out, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (CopyFinite)
    (in, out, n);
}

float largestFiniteMagnitude (const float* x, std::size_t n) noexcept
{
    return SPRAEL_DISPATCH (LargestFiniteMagnitude) (x, n);
}

float largestOf (const float* x, std::size_t n) noexcept
{
    return SPRAEL_DISPATCH (LargestOf) (x, n);
}
} // namespace sprael::dsp::simd
#endif // HWY_ONCE
