// Compiled once per instruction set: foreach_target includes this file again for each. All
// attainable sets, so the plain one is always there as the fallback and for the tests.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
    #define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/SimdKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "dsp/Compressor.h"
#include "dsp/SimdKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace sprael::dsp::simd::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Four vectors of midpoints at a time: four independent sums hide the latency of each. `emit`
// receives the four vectors with the index of the first midpoint.
template <typename Emit>
HWY_INLINE void ForEachMidpointVectors (const float* HWY_RESTRICT x, const float* HWY_RESTRICT taps, std::size_t half,
                                        std::size_t n, Emit&& emit)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    const std::size_t span = 2 * half - 1;
    for (std::size_t j = 0; j < n; j += 4 * lanes)
    {
        auto a0 = hn::Zero (d), a1 = hn::Zero (d), a2 = hn::Zero (d), a3 = hn::Zero (d);
        for (std::size_t k = 0; k < half; ++k)
        {
            const auto h = hn::Set (d, taps[k]);
            const float* e = x + j + k;
            const float* l = x + j + span - k;
            a0 = hn::MulAdd (h, hn::Add (hn::LoadU (d, e), hn::LoadU (d, l)), a0);
            a1 = hn::MulAdd (h, hn::Add (hn::LoadU (d, e + lanes), hn::LoadU (d, l + lanes)), a1);
            a2 = hn::MulAdd (h, hn::Add (hn::LoadU (d, e + 2 * lanes), hn::LoadU (d, l + 2 * lanes)), a2);
            a3 = hn::MulAdd (h, hn::Add (hn::LoadU (d, e + 3 * lanes), hn::LoadU (d, l + 3 * lanes)), a3);
        }
        emit (a0, a1, a2, a3, j);
    }
}

// Each vector of midpoints on its own, with the index of its first.
template <typename Emit>
HWY_INLINE void ForEachMidpoints (const float* HWY_RESTRICT x, const float* HWY_RESTRICT taps, std::size_t half,
                                  std::size_t n, Emit&& emit)
{
    const std::size_t lanes = hn::Lanes (hn::ScalableTag<float>());
    ForEachMidpointVectors (x, taps, half, n, [&] (auto a0, auto a1, auto a2, auto a3, std::size_t j) {
        emit (a0, j);
        emit (a1, j + lanes);
        emit (a2, j + 2 * lanes);
        emit (a3, j + 3 * lanes);
    });
}

// The sample before each midpoint is x[j + half - 1], the centre of its window.
void DoubleRate (const float* HWY_RESTRICT x, const float* HWY_RESTRICT taps, std::size_t half,
                 float* HWY_RESTRICT out, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const float* before = x + half - 1;
    ForEachMidpoints (x, taps, half, n, [&] (auto mid, std::size_t j) { hn::StoreInterleaved2 (hn::LoadU (d, before + j), mid, d, out + 2 * j); });
}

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

// One long stage for one channel or two: its windows overlap so much that loading each afresh,
// as DoubleRate does, makes the loads the bottleneck. Here R vectors of midpoints take their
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

        for (std::size_t r = 0; r < R; ++r)
        {
            const std::size_t at = j + r * lanes;
            hn::StoreInterleaved2 (hn::LoadU (d, a + half - 1 + r * lanes), sumA[r], d, outA + 2 * at);
            if (pair)
                hn::StoreInterleaved2 (hn::LoadU (d, b + half - 1 + r * lanes), sumB[r], d, outB + 2 * at);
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

void DoubleRatePair (const float* HWY_RESTRICT xa, const float* HWY_RESTRICT xb, const float* HWY_RESTRICT g,
                     std::size_t length, float* HWY_RESTRICT outA, float* HWY_RESTRICT outB, std::size_t n)
{
    const std::size_t lanes = hn::Lanes (hn::ScalableTag<float>());
    if (length < (longWindows - 1) * lanes)
    {
        // Vectors too long for the windows to overlap this way; DoubleRate takes the first half
        // of the taps.
        DoubleRate (xa, g, length / 2, outA, n);
        if (xb != nullptr)
            DoubleRate (xb, g, length / 2, outB, n);
    }
    else if (xb != nullptr)
        DoubleRateLongRun<true> (xa, xb, g, length, outA, outB, n);
    else
        DoubleRateLongRun<false> (xa, nullptr, g, length, outA, nullptr, n);
}

void DoubleRateMagnitudes (const float* HWY_RESTRICT x, const float* HWY_RESTRICT taps, std::size_t half,
                           float* HWY_RESTRICT out, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const float* before = x + half - 1;
    ForEachMidpoints (x, taps, half, n, [&] (auto mid, std::size_t j) { hn::StoreU (hn::Max (hn::Abs (hn::LoadU (d, before + j)), hn::Abs (mid)), d, out + j); });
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

#if HWY_TARGET != HWY_SCALAR
// Keeps the larger of each neighbouring pair, in place: out[i] = max (x[2i], x[2i + 1]).
// Writes never overtake reads, so x may be out.
void HalvePairs (float* HWY_RESTRICT x, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    for (std::size_t i = 0; 2 * i < n; i += lanes)
    {
        const auto lo = hn::LoadU (d, x + 2 * i);
        const auto hi = hn::LoadU (d, x + 2 * i + lanes);
        hn::StoreU (hn::Max (hn::ConcatOdd (d, hi, lo), hn::ConcatEven (d, hi, lo)), d, x + i);
    }
}
#endif

void PeaksOfEights (float* HWY_RESTRICT x, float* HWY_RESTRICT peaks, std::size_t groups)
{
    const std::size_t n = 8 * groups;
#if HWY_TARGET == HWY_SCALAR
    for (std::size_t i = 0; i < groups; ++i)
        peaks[i] = *std::max_element (x + 8 * i, x + 8 * i + 8);
    (void) n;
#else
    // Three halvings of neighbouring pairs leave each group's largest.
    HalvePairs (x, n);
    HalvePairs (x, n / 2);
    HalvePairs (x, n / 4);
    std::copy (x, x + groups, peaks);
#endif
}

// The last stage's magnitudes folded straight into the peak of every eight, in registers: three
// halvings of neighbouring pairs, as PeaksOfEights does in memory.
void DoubleRatePeaksOfEights (const float* HWY_RESTRICT x, const float* HWY_RESTRICT taps, std::size_t half,
                              float* HWY_RESTRICT peaks, std::size_t groups, float* HWY_RESTRICT scratch)
{
#if HWY_TARGET == HWY_SCALAR
    DoubleRateMagnitudes (x, taps, half, scratch, 8 * groups);
    PeaksOfEights (scratch, peaks, groups);
#else
    (void) scratch;
    const hn::ScalableTag<float> d;
    const hn::Half<decltype (d)> dh;
    const std::size_t lanes = hn::Lanes (d);
    const float* before = x + half - 1;
    const auto magnitudes = [&] (auto mid, std::size_t j) {
        return hn::Max (hn::Abs (hn::LoadU (d, before + j)), hn::Abs (mid));
    };
    const auto halve = [&] (auto hi, auto lo) {
        return hn::Max (hn::ConcatOdd (d, hi, lo), hn::ConcatEven (d, hi, lo));
    };
    HWY_ALIGN float tail[64];
    ForEachMidpointVectors (x, taps, half, 8 * groups, [&] (auto a0, auto a1, auto a2, auto a3, std::size_t j) {
        const auto m0 = magnitudes (a0, j), m1 = magnitudes (a1, j + lanes);
        const auto m2 = magnitudes (a2, j + 2 * lanes), m3 = magnitudes (a3, j + 3 * lanes);
        const auto quads = halve (halve (m3, m2), halve (m1, m0));
        const auto eights = hn::LowerHalf (dh, halve (quads, quads));
        const std::size_t g = j / 8, count = lanes / 2;
        if (g + count <= groups)
            hn::StoreU (eights, dh, peaks + g);
        else
        {
            hn::StoreU (eights, dh, tail);
            std::copy (tail, tail + (groups - g), peaks + g);
        }
    });
#endif
}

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
    for (; i < n; ++i)
        out[i] = std::isfinite (in[i]) ? in[i] : 0.0f;
}

float LargestFiniteMagnitude (const float* HWY_RESTRICT x, std::size_t n)
{
    const hn::ScalableTag<float> d;
    const std::size_t lanes = hn::Lanes (d);
    auto largest = hn::Zero (d);
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        const auto v = hn::LoadU (d, x + i);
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
    auto largest = hn::Set (d, -std::numeric_limits<float>::infinity());
    std::size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        largest = hn::Max (largest, hn::LoadU (d, x + i));
    float result = hn::GetLane (hn::MaxOfLanes (d, largest));
    for (; i < n; ++i)
        result = std::max (result, x[i]);
    return result;
}

// One channel's K-weighting, as the plain path computes it: energies[i] (+)= weight * z * z.
HWY_INLINE void KWeightChannel (const float* HWY_RESTRICT x, std::size_t n, const double* HWY_RESTRICT c,
                                double* HWY_RESTRICT state, std::size_t channel, double weight, bool accumulate,
                                double* HWY_RESTRICT energies)
{
    double s1 = state[channel], s2 = state[2 + channel], h1 = state[4 + channel], h2 = state[6 + channel];
    for (std::size_t i = 0; i < n; ++i)
    {
        const double in = std::isfinite (x[i]) ? static_cast<double> (x[i]) : 0.0;
        const double y = c[0] * in + s1;
        s1 = (c[1] * in + s2) - c[3] * y;
        s2 = c[2] * in - c[4] * y;
        const double z = c[5] * y + h1;
        h1 = (c[6] * y + h2) - c[8] * z;
        h2 = c[7] * y - c[9] * z;
        energies[i] = accumulate ? energies[i] + z * z : weight * (z * z);
    }
    state[channel] = s1, state[2 + channel] = s2, state[4 + channel] = h1, state[6 + channel] = h2;
}

void KWeightEnergies (const float* HWY_RESTRICT left, const float* HWY_RESTRICT right, std::size_t n,
                      const double* HWY_RESTRICT c, double* HWY_RESTRICT state, double* HWY_RESTRICT energies,
                      double monoWeight)
{
    if (right == nullptr)
    {
        KWeightChannel (left, n, c, state, 0, monoWeight, false, energies);
        return;
    }
#if HWY_TARGET == HWY_SCALAR
    KWeightChannel (left, n, c, state, 0, 1.0, false, energies);
    KWeightChannel (right, n, c, state, 1, 1.0, true, energies);
#else
    // Both channels side by side in one pair of doubles; the sum of their squares is off the
    // filters' chain.
    const auto finite = [] (float x) {
        return std::isfinite (x) ? static_cast<double> (x) : 0.0;
    };
    const hn::FixedTag<double, 2> d;
    const auto sb0 = hn::Set (d, c[0]), sb1 = hn::Set (d, c[1]), sb2 = hn::Set (d, c[2]);
    const auto sa1 = hn::Set (d, c[3]), sa2 = hn::Set (d, c[4]);
    const auto hb0 = hn::Set (d, c[5]), hb1 = hn::Set (d, c[6]), hb2 = hn::Set (d, c[7]);
    const auto ha1 = hn::Set (d, c[8]), ha2 = hn::Set (d, c[9]);
    auto s1 = hn::LoadU (d, state), s2 = hn::LoadU (d, state + 2);
    auto h1 = hn::LoadU (d, state + 4), h2 = hn::LoadU (d, state + 6);
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto x = hn::InterleaveLower (d, hn::Set (d, finite (left[i])), hn::Set (d, finite (right[i])));
        const auto y = hn::MulAdd (sb0, x, s1);
        s1 = hn::NegMulAdd (sa1, y, hn::MulAdd (sb1, x, s2));
        s2 = hn::NegMulAdd (sa2, y, hn::Mul (sb2, x));
        const auto z = hn::MulAdd (hb0, y, h1);
        h1 = hn::NegMulAdd (ha1, z, hn::MulAdd (hb1, y, h2));
        h2 = hn::NegMulAdd (ha2, z, hn::Mul (hb2, y));
        energies[i] = hn::GetLane (hn::SumOfLanes (d, hn::Mul (z, z)));
    }
    hn::StoreU (s1, d, state);
    hn::StoreU (s2, d, state + 2);
    hn::StoreU (h1, d, state + 4);
    hn::StoreU (h2, d, state + 6);
#endif
}

// Sections in transposed direct form II, in order, on two channels; coefficients as b0 b1 b2 a1
// a2 per section, states as { z1 L, R, z2 L, R } per section.
void CascadeStereo (float* HWY_RESTRICT left, float* HWY_RESTRICT right, std::size_t n, const double* HWY_RESTRICT c,
                    std::size_t sections, double* HWY_RESTRICT state)
{
    constexpr std::size_t most = 8;
    sections = std::min (sections, most);
#if HWY_TARGET == HWY_SCALAR
    for (std::size_t i = 0; i < n; ++i)
    {
        double x[2] = { static_cast<double> (left[i]), static_cast<double> (right[i]) };
        for (std::size_t k = 0; k < sections; ++k)
        {
            const double* ck = c + 5 * k;
            double* z = state + 4 * k;
            for (std::size_t j = 0; j < 2; ++j)
            {
                const double y = ck[0] * x[j] + z[j];
                z[j] = (ck[1] * x[j] + z[2 + j]) - ck[3] * y;
                z[2 + j] = ck[2] * x[j] - ck[4] * y;
                x[j] = y;
            }
        }
        left[i] = static_cast<float> (x[0]);
        right[i] = static_cast<float> (x[1]);
    }
#else
    // Both channels side by side in one pair of doubles, every section's state in registers.
    const hn::FixedTag<double, 2> d;
    using V = hn::Vec<decltype (d)>;
    V b0[most], b1[most], b2[most], a1[most], a2[most], z1[most], z2[most];
    for (std::size_t k = 0; k < sections; ++k)
    {
        b0[k] = hn::Set (d, c[5 * k]), b1[k] = hn::Set (d, c[5 * k + 1]), b2[k] = hn::Set (d, c[5 * k + 2]);
        a1[k] = hn::Set (d, c[5 * k + 3]), a2[k] = hn::Set (d, c[5 * k + 4]);
        z1[k] = hn::LoadU (d, state + 4 * k), z2[k] = hn::LoadU (d, state + 4 * k + 2);
    }
    HWY_ALIGN double out[2];
    for (std::size_t i = 0; i < n; ++i)
    {
        auto x = hn::InterleaveLower (d, hn::Set (d, static_cast<double> (left[i])), hn::Set (d, static_cast<double> (right[i])));
        for (std::size_t k = 0; k < sections; ++k)
        {
            const auto y = hn::MulAdd (b0[k], x, z1[k]);
            z1[k] = hn::NegMulAdd (a1[k], y, hn::MulAdd (b1[k], x, z2[k]));
            z2[k] = hn::NegMulAdd (a2[k], y, hn::Mul (b2[k], x));
            x = y;
        }
        hn::Store (x, d, out);
        left[i] = static_cast<float> (out[0]);
        right[i] = static_cast<float> (out[1]);
    }
    for (std::size_t k = 0; k < sections; ++k)
    {
        hn::StoreU (z1[k], d, state + 4 * k);
        hn::StoreU (z2[k], d, state + 4 * k + 2);
    }
#endif
}

template <class D, class V>
HWY_INLINE V Saturated (D d, V s, V drive)
{
    const auto limit = hn::Set (d, TanhRational::limit);
    const auto c = hn::Max (hn::Min (hn::Mul (hn::Set (d, 1.4f), s), limit), hn::Neg (limit));
    const auto x2 = hn::Mul (c, c);
    auto p = hn::Set (d, TanhRational::numerator[0]);
    for (size_t k = 1; k < TanhRational::numerator.size(); ++k)
        p = hn::MulAdd (p, x2, hn::Set (d, TanhRational::numerator[k]));
    auto q = hn::Set (d, TanhRational::denominator[0]);
    for (size_t k = 1; k < TanhRational::denominator.size(); ++k)
        q = hn::MulAdd (q, x2, hn::Set (d, TanhRational::denominator[k]));
    const auto tanh = hn::Div (hn::Mul (c, p), q);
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
    std::copy (x + i, x + n, tail);
    hn::Store (Saturated (d, hn::Load (d, tail), amount), d, tail);
    std::copy (tail, tail + (n - i), x + i);
}
} // namespace sprael::dsp::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sprael::dsp::simd
{
HWY_EXPORT (DoubleRate);
HWY_EXPORT (DoubleRateMagnitudes);
HWY_EXPORT (DoubleRatePair);
HWY_EXPORT (RaisePhasePeaks);
HWY_EXPORT (PeaksOfEights);
HWY_EXPORT (DoubleRatePeaksOfEights);
HWY_EXPORT (NaturalLogs);
HWY_EXPORT (Exponentials);
HWY_EXPORT (Saturate);
HWY_EXPORT (KWeightEnergies);
HWY_EXPORT (CascadeStereo);

void cascadeStereo (float* left, float* right, std::size_t n, const double* coefficients, std::size_t sections,
                    double* state) noexcept
{
    HWY_DYNAMIC_DISPATCH (CascadeStereo)
    (left, right, n, coefficients, sections, state);
}

void kWeightEnergies (const float* left, const float* right, std::size_t n, const double* coefficients, double* state,
                      double* energies, double monoWeight) noexcept
{
    HWY_DYNAMIC_DISPATCH (KWeightEnergies)
    (left, right, n, coefficients, state, energies, monoWeight);
}
HWY_EXPORT (CopyFinite);
HWY_EXPORT (LargestOf);
HWY_EXPORT (LargestFiniteMagnitude);

float largestFiniteMagnitude (const float* x, std::size_t n) noexcept
{
    return HWY_DYNAMIC_DISPATCH (LargestFiniteMagnitude) (x, n);
}

void copyFinite (const float* in, float* out, std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (CopyFinite)
    (in, out, n);
}

float largestOf (const float* x, std::size_t n) noexcept
{
    return HWY_DYNAMIC_DISPATCH (LargestOf) (x, n);
}

void saturate (float* x, std::size_t n, float drive) noexcept
{
    HWY_DYNAMIC_DISPATCH (Saturate)
    (x, n, drive);
}

void naturalLogs (const float* x, float* out, std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (NaturalLogs)
    (x, out, n);
}

void exponentials (const float* x, float* out, std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (Exponentials)
    (x, out, n);
}

void doubleRate (const float* x, const float* taps, std::size_t half, float* out, std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (DoubleRate)
    (x, taps, half, out, n);
}

void doubleRatePair (const float* xa, const float* xb, const float* taps, std::size_t length, float* outA, float* outB,
                     std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (DoubleRatePair)
    (xa, xb, taps, length, outA, outB, n);
}

void doubleRateMagnitudes (const float* x, const float* taps, std::size_t half, float* out, std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (DoubleRateMagnitudes)
    (x, taps, half, out, n);
}

void raisePhasePeaks (const float* newest, const float* taps, std::size_t phases, std::size_t numTaps, float* peaks,
                      std::size_t n) noexcept
{
    HWY_DYNAMIC_DISPATCH (RaisePhasePeaks)
    (newest, taps, phases, numTaps, peaks, n);
}

void doubleRatePeaksOfEights (const float* x, const float* taps, std::size_t half, float* peaks, std::size_t groups,
                              float* scratch) noexcept
{
    HWY_DYNAMIC_DISPATCH (DoubleRatePeaksOfEights)
    (x, taps, half, peaks, groups, scratch);
}

void peaksOfEights (float* x, float* peaks, std::size_t groups) noexcept
{
    HWY_DYNAMIC_DISPATCH (PeaksOfEights)
    (x, peaks, groups);
}

void usePlainPath (bool plain)
{
    hwy::SetSupportedTargetsForTest (plain ? HWY_EMU128 | HWY_SCALAR : 0);
}
} // namespace sprael::dsp::simd
#endif
