// The true-peak detector alone, on one channel of noise, per sample.
#include "dsp/meters/TruePeakDetector.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
// The argument is the block length, 64 or 512 as registered below. The noise covers almost full
// scale: a draw of 0.75 becomes 0.5.
void TruePeakDetect (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    std::vector<float> input (static_cast<size_t> (blockSize)), peaks (input.size());
    juce::Random random (7);
    for (auto& x : input)
        x = random.nextFloat() * 2.0f - 1.0f;

    sprael::dsp::TruePeakDetector detector;
    // Prepared for exactly the block length that each timed call then passes.
    detector.prepare (blockSize);
    for (auto _ : state)
    {
        detector.process (input.data(), blockSize, peaks.data());
        benchmark::DoNotOptimize (peaks.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (TruePeakDetect)->Arg (64)->Arg (512);
