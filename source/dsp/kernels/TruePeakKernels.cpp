// Compiled once per instruction set: foreach_target includes this file again for each. All
// attainable sets, so the plain one is always there as the fallback and for the tests.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
    #define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/kernels/TruePeakKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/kernels/KernelDispatch.h"
#include "dsp/kernels/TruePeakKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace sprael::dsp::simd::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Accumulators first..last take the loaded vectors x[p] for p in [begin, end), accumulator r with
// tap p - r lanes: each load serves every window that covers it, and with a pair each broadcast
// tap serves both channels.
template <bool pair, std::size_t first, std::size_t last, std::size_t R, class D, class V>
HWY_INLINE void AccumulateWindows (D d, const float* HWY_RESTRICT a, const float* HWY_RESTRICT b,
                                   const float* HWY_RESTRICT g, std::size_t begin, std::size_t end, V (&sumA)[R],
                                   V (&sumB)[R])
{
    const std::size_t lanes = hn::Lanes (d);
    for (std::size_t p = begin; p < end; ++p)
    {
        const auto xa = hn::LoadU (d, a + p);
        const auto xb = pair ? hn::LoadU (d, b + p) : xa;
#pragma GCC unroll 8
        for (std::size_t r = first; r <= last; ++r)
        {
            const auto tap = hn::Set (d, g[p - r * lanes]);
            sumA[r] = hn::MulAdd (tap, xa, sumA[r]);
            if (pair)
                sumB[r] = hn::MulAdd (tap, xb, sumB[r]);
        }
    }
}

// The loads of segment s of a window group: x[lanes s] on while accumulators up to s have begun
// (up to the first window's end for the last segment).
template <bool pair, std::size_t s, std::size_t R, class D, class V>
HWY_INLINE void AccumulateBeginning (D d, const float* HWY_RESTRICT a, const float* HWY_RESTRICT b,
                                     const float* HWY_RESTRICT g, std::size_t length, V (&sumA)[R], V (&sumB)[R])
{
    const std::size_t lanes = hn::Lanes (d);
    AccumulateWindows<pair, 0, s> (d, a, b, g, s * lanes, s + 1 < R ? (s + 1) * lanes : length, sumA, sumB);
}

// Then those from s lanes past the first window's end, while accumulators from s + 1 go on.
template <bool pair, std::size_t s, std::size_t R, class D, class V>
HWY_INLINE void AccumulateEnding (D d, const float* HWY_RESTRICT a, const float* HWY_RESTRICT b,
                                  const float* HWY_RESTRICT g, std::size_t length, V (&sumA)[R], V (&sumB)[R])
{
    const std::size_t lanes = hn::Lanes (d);
    if constexpr (s + 1 < R)
        AccumulateWindows<pair, s + 1, R - 1> (d, a, b, g, length + s * lanes, length + (s + 1) * lanes, sumA, sumB);
}

// In this order every accumulator takes its taps from the first to the last.
template <bool pair, std::size_t R, class D, class V, std::size_t... s>
HWY_INLINE void AccumulateAllWindows (D d, const float* HWY_RESTRICT a, const float* HWY_RESTRICT b,
                                      const float* HWY_RESTRICT g, std::size_t length, V (&sumA)[R], V (&sumB)[R],
                                      std::index_sequence<s...>)
{
    (AccumulateBeginning<pair, s> (d, a, b, g, length, sumA, sumB), ...);
    (AccumulateEnding<pair, s> (d, a, b, g, length, sumA, sumB), ...);
}

// One long stage for one channel or two: its windows overlap so much that loading each afresh
// makes the loads the bottleneck. Here R vectors of midpoints take their
// sums from shared loads, every midpoint summing g[m] x[j + m] in order of m.
template <bool pair, std::size_t R>
void DoubleRateLong (const float* HWY_RESTRICT xa, const float* HWY_RESTRICT xb, const float* HWY_RESTRICT g,
                     std::size_t length, float* HWY_RESTRICT outA, float* HWY_RESTRICT outB, std::size_t from,
                     std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    const std::size_t half = length / 2;
    for (std::size_t j = from; j < n; j += R * lanes)
    {
        hn::Vec<decltype (d)> sumA[R], sumB[R];
        for (std::size_t r = 0; r < R; ++r)
            sumA[r] = sumB[r] = hn::Zero (d);
        const float* a = xa + j;
        const float* b = pair ? xb + j : a;
        AccumulateAllWindows<pair, R> (d, a, b, g, length, sumA, sumB, std::make_index_sequence<R>());

        (void) half;
        for (std::size_t r = 0; r < R; ++r)
        {
            hn::StoreU (sumA[r], d, outA + j + r * lanes);
            if (pair)
                hn::StoreU (sumB[r], d, outB + j + r * lanes);
        }
    }
}

// Eight vectors of sums per channel where the target has 32 vector registers, four where it has 16.
#if HWY_ARCH_X86 && HWY_TARGET > HWY_AVX3
constexpr std::size_t longWindows = 4;
#else
constexpr std::size_t longWindows = 8;
#endif

template <bool pair>
void DoubleRateLongRun (const float* HWY_RESTRICT xa, const float* HWY_RESTRICT xb, const float* HWY_RESTRICT g,
                        std::size_t length, float* HWY_RESTRICT outA, float* HWY_RESTRICT outB, std::size_t n)
{
    // Whole groups of windows, then what is left in groups half as wide, so a short run does not
    // compute twice the midpoints it needs.
    const std::size_t group = longWindows * hn::Lanes (hn::ScalableTag<float>());
    const std::size_t whole = n - n % group;
    DoubleRateLong<pair, longWindows> (xa, xb, g, length, outA, outB, 0, whole);
    DoubleRateLong<pair, longWindows / 2> (xa, xb, g, length, outA, outB, whole, n);
}

void LongMidpoints (const float* HWY_RESTRICT xa, const float* HWY_RESTRICT xb, const float* HWY_RESTRICT g,
                    std::size_t length, float* HWY_RESTRICT outA, float* HWY_RESTRICT outB, std::size_t n)
{
    const std::size_t lanes = hn::Lanes (hn::ScalableTag<float>());
    if (length < (longWindows - 1) * lanes)
    {
        // Vectors too long for the windows to overlap this way: each window on its own, with
        // the taps still in order.
        for (const auto& [x, out] : { std::pair { xa, outA }, std::pair { xb, outB } })
            if (x != nullptr)
                for (std::size_t j = 0; j < n; ++j)
                {
                    float sum = 0.0f;
                    for (std::size_t m = 0; m < length; ++m)
                        sum = std::fma (g[m], x[j + m], sum);
                    out[j] = sum;
                }
    }
    else if (xb != nullptr)
        DoubleRateLongRun<true> (xa, xb, g, length, outA, outB, n);
    else
        DoubleRateLongRun<false> (xa, nullptr, g, length, outA, nullptr, n);
}

// The detector's later stages keep each stream as its phases: phase c of a stream at `rate`
// times the input rate holds the points at t + c / rate for every input time t, so a stage works
// on whole vectors of times with no interleaving. point (phases, m) is the stream's point m
// steps of 1 / rate after time t, with phases[c][i] its phase c at the vector's times.
template <std::size_t rate, class D>
HWY_INLINE hn::Vec<D> PointAt (D d, const float* const* phases, std::size_t i, std::ptrdiff_t m)
{
    const auto r = static_cast<std::ptrdiff_t> (rate);
    const std::ptrdiff_t c = ((m % r) + r) % r;
    return hn::LoadU (d, phases[c] + static_cast<std::ptrdiff_t> (i) + (m - c) / r);
}

// The midpoint after point j: the window of 2 half points around it, its symmetric taps from
// the outermost pair in, summed in that order as the doubling stage always has.
template <std::size_t rate, std::size_t half, class D>
HWY_INLINE hn::Vec<D> MidpointAfter (D d, const float* const* phases, const float* HWY_RESTRICT taps, std::size_t i,
                                     std::ptrdiff_t j)
{
    auto sum = hn::Zero (d);
#pragma GCC unroll 8
    for (std::size_t k = 0; k < half; ++k)
    {
        const auto reach = static_cast<std::ptrdiff_t> (half - 1 - k);
        sum = hn::MulAdd (hn::Set (d, taps[k]), hn::Add (PointAt<rate> (d, phases, i, j - reach), PointAt<rate> (d, phases, i, j + 1 + reach)), sum);
    }
    return sum;
}

// Doubles a stream of `rate` phases: new phase 2c + 1 is the midpoint after point c, those from
// phase firstLate on at the time before, as their windows reach one point further ahead.
template <std::size_t rate, std::size_t half, std::size_t firstLate>
void DoublePhases (const float* const* phases, const float* HWY_RESTRICT taps, float* const* midpoints, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    for (std::size_t i = 0; i < n; i += lanes)
    {
        // All computed before any is stored, so loads the phases share need not be repeated.
        hn::Vec<decltype (d)> mids[rate];
#pragma GCC unroll 8
        for (std::size_t c = 0; c < rate; ++c)
            mids[c] = MidpointAfter<rate, half> (d, phases, taps, i,
                                                 static_cast<std::ptrdiff_t> (c) - (c < firstLate ? 0 : static_cast<std::ptrdiff_t> (rate)));
#pragma GCC unroll 8
        for (std::size_t c = 0; c < rate; ++c)
            hn::StoreU (mids[c], d, midpoints[c] + i);
    }
}

// The detector's second stage (12 taps, the three-quarter points a time later) and third (6).
void QuarterPoints (const float* const* phases, const float* HWY_RESTRICT taps, float* const* midpoints, std::size_t n)
{
    DoublePhases<2, 6, 1> (phases, taps, midpoints, n);
}

void EighthPoints (const float* const* phases, const float* HWY_RESTRICT taps, float* const* midpoints, std::size_t n)
{
    DoublePhases<4, 3, 4> (phases, taps, midpoints, n);
}

// The last doubling of 8 phases folded straight into each time's peak: the largest magnitude
// of its 8 points and the 8 midpoints after them.
template <class D>
HWY_INLINE hn::Vec<D> PeakOfSixteen (D d, const float* const* phases, const float* HWY_RESTRICT taps, std::size_t i)
{
    auto largest = hn::Zero (d);
#pragma GCC unroll 8
    for (std::size_t c = 0; c < 8; ++c)
    {
        const auto point = hn::LoadU (d, phases[c] + i);
        const auto mid = MidpointAfter<8, 2> (d, phases, taps, i, static_cast<std::ptrdiff_t> (c));
        largest = hn::Max (largest, hn::Max (hn::Abs (point), hn::Abs (mid)));
    }
    return largest;
}

void PeaksOfSixteenths (const float* const* phases, const float* HWY_RESTRICT taps, float* HWY_RESTRICT peaks,
                        std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU (PeakOfSixteen (d, phases, taps, i), d, peaks + i);
    if (i == n)
        return;
    HWY_ALIGN float tail[HWY_MAX_BYTES / sizeof (float)];
    hn::Store (PeakOfSixteen (d, phases, taps, i), d, tail);
    std::copy (tail, tail + (n - i), peaks + i);
}

// Every phase's points of `count` vectors from x[i] on, from the same loads: phase f's point sums
// taps[f numTaps + q] * newest[i - q] in order of q; peaks are raised to the
// largest magnitude among them.
template <std::size_t P, std::size_t count, class D>
HWY_INLINE void RaisePhasePeaksAt (D d, const float* HWY_RESTRICT newest, const float* HWY_RESTRICT taps,
                                   std::size_t numTaps, float* HWY_RESTRICT peaks, std::size_t i)
{
    const std::size_t lanes = hn::Lanes (d);
    hn::Vec<D> sums[P][count];
    for (std::size_t f = 0; f < P; ++f)
        for (std::size_t v = 0; v < count; ++v)
            sums[f][v] = hn::Zero (d);
    for (std::size_t q = 0; q < numTaps; ++q)
    {
        hn::Vec<D> x[count];
        for (std::size_t v = 0; v < count; ++v)
            x[v] = hn::LoadU (d, newest + i + v * lanes - q);
        for (std::size_t f = 0; f < P; ++f)
        {
            const auto h = hn::Set (d, taps[f * numTaps + q]);
            for (std::size_t v = 0; v < count; ++v)
                sums[f][v] = hn::MulAdd (h, x[v], sums[f][v]);
        }
    }
    for (std::size_t v = 0; v < count; ++v)
    {
        auto largest = hn::LoadU (d, peaks + i + v * lanes);
        for (std::size_t f = 0; f < P; ++f)
            largest = hn::Max (largest, hn::Abs (sums[f][v]));
        hn::StoreU (largest, d, peaks + i + v * lanes);
    }
}

template <std::size_t P>
void RaisePhasePeaksOf (const float* HWY_RESTRICT newest, const float* HWY_RESTRICT taps, std::size_t numTaps,
                        float* HWY_RESTRICT peaks, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    std::size_t i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes)
        RaisePhasePeaksAt<P, 4> (d, newest, taps, numTaps, peaks, i);
    for (; i + lanes <= n; i += lanes)
        RaisePhasePeaksAt<P, 1> (d, newest, taps, numTaps, peaks, i);
    if (i == n)
        return;
    // The last few through a whole vector of peaks: the points past the end are not kept.
    HWY_ALIGN float tail[HWY_MAX_BYTES / sizeof (float)] = {};
    std::copy (peaks + i, peaks + n, tail);
    RaisePhasePeaksAt<P, 1> (d, newest + i, taps, numTaps, tail, 0);
    std::copy (tail, tail + (n - i), peaks + i);
}

void RaisePhasePeaks (const float* HWY_RESTRICT newest, const float* HWY_RESTRICT taps, std::size_t phases,
                      std::size_t numTaps, float* HWY_RESTRICT peaks, std::size_t n)
{
    switch (phases)
    {
        case 1:
            RaisePhasePeaksOf<1> (newest, taps, numTaps, peaks, n);
            break;
        case 2:
            RaisePhasePeaksOf<2> (newest, taps, numTaps, peaks, n);
            break;
        case 3:
            RaisePhasePeaksOf<3> (newest, taps, numTaps, peaks, n);
            break;
        default:
            for (std::size_t f = 0; f < phases; f += 3)
                RaisePhasePeaks (newest, taps + f * numTaps, std::min<std::size_t> (3, phases - f), numTaps, peaks, n);
    }
}
} // namespace sprael::dsp::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sprael::dsp::simd
{
HWY_EXPORT (LongMidpoints);
HWY_EXPORT (QuarterPoints);
HWY_EXPORT (EighthPoints);
HWY_EXPORT (PeaksOfSixteenths);
HWY_EXPORT (RaisePhasePeaks);

void longMidpoints (const float* xa, const float* xb, const float* taps, std::size_t length, float* outA, float* outB,
                    std::size_t n) noexcept
{
    SPRAEL_DISPATCH (LongMidpoints)
    (xa, xb, taps, length, outA, outB, n);
}

void quarterPoints (const float* const* phases, const float* taps, float* const* midpoints, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (QuarterPoints)
    (phases, taps, midpoints, n);
}

void eighthPoints (const float* const* phases, const float* taps, float* const* midpoints, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (EighthPoints)
    (phases, taps, midpoints, n);
}

void peaksOfSixteenths (const float* const* phases, const float* taps, float* peaks, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (PeaksOfSixteenths)
    (phases, taps, peaks, n);
}

void raisePhasePeaks (const float* newest, const float* taps, std::size_t phases, std::size_t numTaps, float* peaks,
                      std::size_t n) noexcept
{
    SPRAEL_DISPATCH (RaisePhasePeaks)
    (newest, taps, phases, numTaps, peaks, n);
}
} // namespace sprael::dsp::simd
#endif // HWY_ONCE
