// Compiled once per instruction set: foreach_target includes this file again for each. All
// attainable sets, so the plain one is always there as the fallback and for the tests.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
    #define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/kernels/SimdKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/contrib/math/math-inl.h>
#include <hwy/highway.h>

#include "dsp/stages/Compressor.h"
#include "dsp/kernels/SimdKernels.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#ifndef SPRAEL_PLAIN_TARGETS
    // The targets without a vector unit, which processors without one and the tests' plain path
    // take: there the cascades run sample by sample, the recursion their block form is held to.
    // Compilers build one or the other (GCC 12 the scalar one, clang 14 the emulated one).
    #define SPRAEL_PLAIN_TARGETS (HWY_SCALAR | HWY_EMU128)
    #define SPRAEL_ON_PLAIN_TARGET ((HWY_TARGET & SPRAEL_PLAIN_TARGETS) != 0)
#endif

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

// A sum in double of term (i) over [0, n), in as many running sums as two vectors hold, added
// together at the end; whole vectors of terms come from vectorTerm (d, i), the rest one by one.
template <class VectorTerm, class Term>
HWY_INLINE double RunningSums (std::size_t n, VectorTerm&& vectorTerm, Term&& term)
{
    const hn::ScalableTag<double> d;
    const std::size_t lanes = hn::Lanes (d);
    auto first = hn::Zero (d), second = hn::Zero (d);
    std::size_t i = 0;
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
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
        const auto v = hn::PromoteTo (d, hn::LoadU (hn::Rebind<float, decltype (d)>(), x + i));
        return hn::MulAdd (v, v, sum);
    };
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
    const hn::CappedTag<float, 16> d;
    const std::size_t lanes = hn::Lanes (d);
    const auto limit = hn::Set (d, threshold);
    for (std::size_t k = 0; k < blocks; ++k)
    {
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
    const auto minima = [&] (const float* source, std::size_t offset, float* target, std::size_t count) {
        std::size_t i = 0;
        for (; i + lanes <= count; i += lanes)
            hn::StoreU (hn::Min (hn::LoadU (d, source + i), hn::LoadU (d, source + i + offset)), d, target + i);
        for (; i < count; ++i)
            target[i] = std::min (source[i], source[i + offset]);
    };
    std::size_t valid = n + length - 1;
    const float* source = x;
    float* buffers[] = { scratch, scratch + valid };
    std::size_t span = 1, which = 0;
    for (; 2 * span <= length; span *= 2, which ^= 1)
    {
        minima (source, span, buffers[which], valid - span);
        valid -= span;
        source = buffers[which];
    }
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

#if ! SPRAEL_ON_PLAIN_TARGET
constexpr std::size_t blockLength = CascadeBlockForm::length;
constexpr std::size_t stateRows = CascadeBlockForm::stateRows;

// At most a block's length of doubles per vector, so a block's outputs fill whole vectors.
using BlockTag = hn::CappedTag<double, blockLength>;
constexpr std::size_t blockLanes = hn::MaxLanes (BlockTag());
constexpr std::size_t blockVectors = blockLength / blockLanes;
using BlockOutputs = hn::Vec<BlockTag>[blockVectors];

// The block's inputs and states are read as broadcasts from memory, which the load units make;
// left to itself the compiler takes them from registers with shuffles, which compete with the
// multiply-adds for the same ports.
HWY_INLINE void BroadcastFromMemory (const void* values)
{
    #if defined(__GNUC__)
    asm volatile(""
                 :
                 : "r"(values)
                 : "memory");
    #else
    (void) values;
    #endif
}

// A column serves every channel from one load: left to itself the compiler loads it again for
// each, and the loads, not the multiply-adds, set the pace.
template <class V>
HWY_INLINE V InRegister (V v)
{
    #if defined(__GNUC__) && HWY_ARCH_X86 && HWY_TARGET <= HWY_SSE4
    asm(""
        : "+v"(v.raw));
    #endif
    return v;
}

// One block of C channels through the cascade of S states that `form` describes: y receives
// each channel's outputs, and with `advance`, s goes from the state before the block to the
// state after it. Each sum is taken as two, of the even and the odd terms, so its chain is half
// as long; the inputs' terms come first as they do not wait for the state.
template <std::size_t S, bool advance, std::size_t C>
HWY_INLINE void CascadeBlock (const CascadeBlockForm& form, const double (&x)[2][blockLength],
                              double (&s)[2][stateRows], BlockOutputs (&y)[C])
{
    const BlockTag d;
    constexpr std::size_t N = blockLanes;
    constexpr std::size_t SV = advance ? (S + N - 1) / N : 0;
    hn::Vec<BlockTag> outputs[2][C][blockVectors], states[2][C][SV > 0 ? SV : 1];
    BroadcastFromMemory (x);
    BroadcastFromMemory (s);
    for (std::size_t half = 0; half < 2; ++half)
        for (std::size_t c = 0; c < C; ++c)
        {
            for (std::size_t v = 0; v < blockVectors; ++v)
                outputs[half][c][v] = hn::Zero (d);
            for (std::size_t v = 0; v < SV; ++v)
                states[half][c][v] = hn::Zero (d);
        }
    const auto addTerms = [&] (const double* outputColumn, const double* stateColumn, auto value, std::size_t half) {
        for (std::size_t v = 0; v < blockVectors; ++v)
        {
            const auto column = InRegister (hn::Load (d, outputColumn + v * N));
            for (std::size_t c = 0; c < C; ++c)
                outputs[half][c][v] = hn::MulAdd (hn::Set (d, value (c)), column, outputs[half][c][v]);
        }
        for (std::size_t v = 0; v < SV; ++v)
        {
            const auto column = InRegister (hn::Load (d, stateColumn + v * N));
            for (std::size_t c = 0; c < C; ++c)
                states[half][c][v] = hn::MulAdd (hn::Set (d, value (c)), column, states[half][c][v]);
        }
    };
    #pragma GCC unroll 8
    for (std::size_t k = 0; k < blockLength; ++k)
        addTerms (
            form.outputFromInput (k), form.stateFromInput (k), [&] (std::size_t c) { return x[c][k]; }, k % 2);
    #pragma GCC unroll 16
    for (std::size_t j = 0; j < S; ++j)
        addTerms (
            form.outputFromState (j), form.stateFromState (j), [&] (std::size_t c) { return s[c][j]; }, j % 2);

    for (std::size_t c = 0; c < C; ++c)
    {
        for (std::size_t v = 0; v < blockVectors; ++v)
            y[c][v] = hn::Add (outputs[0][c][v], outputs[1][c][v]);
        for (std::size_t v = 0; v < SV; ++v)
            hn::Store (hn::Add (states[0][c][v], states[1][c][v]), d, s[c] + v * N);
    }
}

// A block of C channels of floats as doubles, non-finite samples as silence when asked.
template <std::size_t C>
HWY_INLINE void WidenBlock (const float* const (&in)[C], std::size_t at, bool finiteOnly, double (&x)[2][blockLength])
{
    const BlockTag d;
    const hn::Rebind<float, BlockTag> df;
    for (std::size_t c = 0; c < C; ++c)
        for (std::size_t v = 0; v < blockVectors; ++v)
        {
            auto samples = hn::LoadU (df, in[c] + at + v * blockLanes);
            if (finiteOnly)
                samples = hn::IfThenElseZero (hn::IsFinite (samples), samples);
            hn::Store (hn::PromoteTo (d, samples), d, x[c] + v * blockLanes);
        }
}

// C channels through the cascade in blocks counted from the run's reset, so how a stream is cut
// into runs changes no output. A block cut short by the end of a run waits for the next, which
// computes it again whole: its first outputs come out as they did, because an input not there
// yet weighs nothing in them. emit (y, from, m, at) takes block positions [from, from + m) as
// the run's samples [at, at + m).
template <std::size_t S, std::size_t C, class Emit>
void RunBlocks (const float* const (&in)[C], std::size_t n, bool finiteOnly, const CascadeBlockForm& form,
                CascadeBlockRun& run, Emit&& emit)
{
    for (std::size_t at = 0; at < n;)
    {
        const std::size_t from = run.filled;
        const std::size_t m = std::min (blockLength - from, n - at);
        BlockOutputs y[C];
        if (m == blockLength)
        {
            WidenBlock (in, at, finiteOnly, run.inputs);
            CascadeBlock<S, true> (form, run.inputs, run.state, y);
        }
        else
        {
            // The inputs not there yet as silence.
            for (std::size_t c = 0; c < C; ++c)
                for (std::size_t t = from; t < blockLength; ++t)
                {
                    const float sample = t < from + m ? in[c][at + t - from] : 0.0f;
                    run.inputs[c][t] = finiteOnly && ! std::isfinite (sample) ? 0.0 : static_cast<double> (sample);
                }
            if (from + m == blockLength)
                CascadeBlock<S, true> (form, run.inputs, run.state, y);
            else
                CascadeBlock<S, false> (form, run.inputs, run.state, y);
        }
        emit (y, from, m, at);
        run.filled = (from + m) % blockLength;
        at += m;
    }
}

// Stores block positions [from, from + m) of v at out.
template <class D, class T>
HWY_INLINE void StorePart (D d, hn::Vec<D> v, std::size_t from, std::size_t m, std::size_t lane, T* HWY_RESTRICT out)
{
    const std::size_t lanes = hn::MaxLanes (d);
    if (from == 0 && m == blockLength)
    {
        hn::StoreU (v, d, out + lane);
        return;
    }
    HWY_ALIGN T all[blockLength];
    hn::Store (v, d, all);
    for (std::size_t t = std::max (from, lane); t < std::min (from + m, lane + lanes); ++t)
        out[t - from] = all[t - lane];
}

void KWeightRun (const float* HWY_RESTRICT left, const float* HWY_RESTRICT right, std::size_t n,
                 const CascadeBlockForm& form, CascadeBlockRun& run, double* HWY_RESTRICT energies, double monoWeight)
{
    constexpr std::size_t S = 4;
    const BlockTag d;
    if (right == nullptr)
    {
        const float* const in[1] = { left };
        RunBlocks<S> (in, n, true, form, run, [&] (const BlockOutputs (&y)[1], std::size_t from, std::size_t m, std::size_t at) {
            for (std::size_t v = 0; v < blockVectors; ++v)
                StorePart (d, hn::Mul (hn::Set (d, monoWeight), hn::Mul (y[0][v], y[0][v])), from, m, v * blockLanes, energies + at);
        });
        return;
    }
    const float* const in[2] = { left, right };
    RunBlocks<S> (in, n, true, form, run, [&] (const BlockOutputs (&y)[2], std::size_t from, std::size_t m, std::size_t at) {
        for (std::size_t v = 0; v < blockVectors; ++v)
            StorePart (d, hn::MulAdd (y[1][v], y[1][v], hn::Mul (y[0][v], y[0][v])), from, m, v * blockLanes, energies + at);
    });
}

template <std::size_t sections>
void CascadeRun (float* HWY_RESTRICT left, float* HWY_RESTRICT right, std::size_t n, const CascadeBlockForm& form,
                 CascadeBlockRun& run)
{
    const hn::Rebind<float, BlockTag> df;
    float* const out[2] = { left, right };
    const float* const in[2] = { left, right };
    RunBlocks<2 * sections> (in, n, false, form, run, [&] (const BlockOutputs (&y)[2], std::size_t from, std::size_t m, std::size_t at) {
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t v = 0; v < blockVectors; ++v)
                StorePart (df, hn::DemoteTo (df, y[c][v]), from, m, v * blockLanes, out[c] + at);
    });
}

// The run compiled for the given number of sections, one to `sizeof...(less)`.
template <std::size_t... less>
void CascadeRunFor (std::size_t sections, float* HWY_RESTRICT left, float* HWY_RESTRICT right, std::size_t n,
                    const CascadeBlockForm& form, CascadeBlockRun& run, std::index_sequence<less...>)
{
    ((sections == less + 1 ? CascadeRun<less + 1> (left, right, n, form, run) : void()), ...);
}
#endif

void KWeightEnergies (const float* HWY_RESTRICT left, const float* HWY_RESTRICT right, std::size_t n,
                      const CascadeBlockForm& form, CascadeBlockRun& run, double* HWY_RESTRICT energies, double monoWeight)
{
#if SPRAEL_ON_PLAIN_TARGET
    // Sample by sample, from the current state.
    run.catchUp (form, right == nullptr ? 1 : 2);
    const auto finite = [] (float x) {
        return std::isfinite (x) ? static_cast<double> (x) : 0.0;
    };
    for (std::size_t i = 0; i < n; ++i)
    {
        const double z = form.sample (run.state[0], finite (left[i]));
        if (right == nullptr)
            energies[i] = monoWeight * (z * z);
        else
        {
            const double w = form.sample (run.state[1], finite (right[i]));
            energies[i] = z * z + w * w;
        }
    }
#else
    KWeightRun (left, right, n, form, run, energies, monoWeight);
#endif
}

// Sections in transposed direct form II, in order, on two channels.
void CascadeStereo (float* HWY_RESTRICT left, float* HWY_RESTRICT right, std::size_t n, const CascadeBlockForm& form,
                    CascadeBlockRun& run)
{
#if SPRAEL_ON_PLAIN_TARGET
    run.catchUp (form, 2);
    for (std::size_t i = 0; i < n; ++i)
    {
        left[i] = static_cast<float> (form.sample (run.state[0], static_cast<double> (left[i])));
        right[i] = static_cast<float> (form.sample (run.state[1], static_cast<double> (right[i])));
    }
#else
    CascadeRunFor (form.numSections(), left, right, n, form, run, std::make_index_sequence<CascadeBlockForm::maximumSections>());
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
namespace
{
// The library's accessor for the chosen instruction set is a call into the shared library; an
// engine slice makes some fifty kernel calls, which at small host blocks adds up. The object it
// returns stays the same (choosing again, as the tests' plain path does, changes its contents),
// so it is looked up once, on first use (a kernel may run from another file's static object).
hwy::ChosenTarget& chosenTarget() noexcept
{
    static hwy::ChosenTarget& chosen = hwy::GetChosenTarget();
    return chosen;
}
} // namespace

    // HWY_DYNAMIC_DISPATCH with the chosen target looked up once.
    #define SPRAEL_DISPATCH(FUNC_NAME) (*(HWY_DISPATCH_TABLE (FUNC_NAME)[chosenTarget().GetIndex()]))

HWY_EXPORT (LongMidpoints);
HWY_EXPORT (QuarterPoints);
HWY_EXPORT (EighthPoints);
HWY_EXPORT (PeaksOfSixteenths);
HWY_EXPORT (RaisePhasePeaks);
HWY_EXPORT (NaturalLogs);
HWY_EXPORT (Exponentials);
HWY_EXPORT (Saturate);
HWY_EXPORT (KWeightEnergies);
HWY_EXPORT (CascadeStereo);

void cascadeStereo (float* left, float* right, std::size_t n, const CascadeBlockForm& form, CascadeBlockRun& run) noexcept
{
    SPRAEL_DISPATCH (CascadeStereo)
    (left, right, n, form, run);
}

void kWeightEnergies (const float* left, const float* right, std::size_t n, const CascadeBlockForm& form,
                      CascadeBlockRun& run, double* energies, double monoWeight) noexcept
{
    SPRAEL_DISPATCH (KWeightEnergies)
    (left, right, n, form, run, energies, monoWeight);
}
HWY_EXPORT (CopyFinite);
HWY_EXPORT (FullScaleInts);
HWY_EXPORT (SumOfSquares);
HWY_EXPORT (Sum);
HWY_EXPORT (BlocksAbove);
HWY_EXPORT (WindowMinima);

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
HWY_EXPORT (LargestOf);
HWY_EXPORT (LargestFiniteMagnitude);

float largestFiniteMagnitude (const float* x, std::size_t n) noexcept
{
    return SPRAEL_DISPATCH (LargestFiniteMagnitude) (x, n);
}

void copyFinite (const float* in, float* out, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (CopyFinite)
    (in, out, n);
}

void fullScaleInts (const float* in, int* out, std::size_t n) noexcept
{
    SPRAEL_DISPATCH (FullScaleInts)
    (in, out, n);
}

float largestOf (const float* x, std::size_t n) noexcept
{
    return SPRAEL_DISPATCH (LargestOf) (x, n);
}

void saturate (float* x, std::size_t n, float drive) noexcept
{
    SPRAEL_DISPATCH (Saturate)
    (x, n, drive);
}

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

void usePlainPath (bool plain)
{
    hwy::SetSupportedTargetsForTest (plain ? SPRAEL_PLAIN_TARGETS : 0);
}
} // namespace sprael::dsp::simd
#endif
