// Compiled once per instruction set: foreach_target includes this file again for each. All
// attainable sets, so the plain one is always there as the fallback and for the tests.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
    #define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "dsp/kernels/CascadeKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "dsp/kernels/CascadeKernels.h"
#include "dsp/kernels/KernelDispatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

HWY_BEFORE_NAMESPACE();
namespace sprael::dsp::simd::HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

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
} // namespace sprael::dsp::simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sprael::dsp::simd
{
HWY_EXPORT (KWeightEnergies);
HWY_EXPORT (CascadeStereo);

void kWeightEnergies (const float* left, const float* right, std::size_t n, const CascadeBlockForm& form,
                      CascadeBlockRun& run, double* energies, double monoWeight) noexcept
{
    SPRAEL_DISPATCH (KWeightEnergies)
    (left, right, n, form, run, energies, monoWeight);
}

void cascadeStereo (float* left, float* right, std::size_t n, const CascadeBlockForm& form, CascadeBlockRun& run) noexcept
{
    SPRAEL_DISPATCH (CascadeStereo)
    (left, right, n, form, run);
}
} // namespace sprael::dsp::simd
#endif // HWY_ONCE
