// The word-length reduction against the plain conversion the writer used alone, per sample, in
// the writer's pieces of 4096.
#include "dsp/kernels/ConversionKernels.h"
#include "offline/delivery/Dither.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
// Both benchmarks use this one length for input, output and item count, so their per-sample
// figures compare directly.
constexpr int piece = 4096;

// The fixed seed gives both benchmarks the same samples. nextFloat() lies in 0 to 1, so a draw of
// 0.75 becomes 0.125 and the whole piece stays within a quarter of full scale.
std::vector<float> noisePiece()
{
    std::vector<float> x (piece);
    juce::Random random (3);
    for (auto& sample : x)
        sample = random.nextFloat() * 0.5f - 0.25f;
    return x;
}

void PlainFullScaleInts (benchmark::State& state)
{
    const auto in = noisePiece();
    std::vector<int> out (piece);
    for (auto _ : state)
    {
        sprael::dsp::simd::fullScaleInts (in.data(), out.data(), piece);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * piece);
}

// The ditherer is built once, before the timed loop, so its construction is not measured.
void TpdfDitherTo16Bits (benchmark::State& state)
{
    const auto in = noisePiece();
    std::vector<int> out (piece);
    sprael::offline::Dither dither (16, sprael::offline::Dither::Mode::tpdf, 1);
    for (auto _ : state)
    {
        dither.process (0, in.data(), out.data(), piece);
        benchmark::DoNotOptimize (out.data());
    }
    state.SetItemsProcessed (state.iterations() * piece);
}
} // namespace

BENCHMARK (PlainFullScaleInts);
BENCHMARK (TpdfDitherTo16Bits);
