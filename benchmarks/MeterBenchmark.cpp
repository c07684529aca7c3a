// The loudness meter and the tone chain alone, stereo 48 kHz, per sample: the two recursive
// filters the engine runs most often.
#include "dsp/meters/LoudnessMeter.h"
#include "dsp/stages/ToneChain.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace
{
// Both channels draw in turn from one seeded generator: they differ from each other, but each run
// gets the same noise, within a quarter of full scale.
std::array<std::vector<float>, 2> noiseBlock (int blockSize)
{
    std::array<std::vector<float>, 2> channels;
    juce::Random random (3);
    for (auto& channel : channels)
    {
        channel.resize (static_cast<size_t> (blockSize));
        for (auto& x : channel)
            x = random.nextFloat() * 0.5f - 0.25f;
    }
    return channels;
}

void LoudnessMeterStereo (benchmark::State& state)
{
    constexpr int blockSize = 512;
    auto channels = noiseBlock (blockSize);
    // These pointers hold only as long as the vectors are not resized.
    const float* pointers[] = { channels[0].data(), channels[1].data() };
    sprael::dsp::LoudnessMeter meter;
    meter.prepare (48000.0, 2);
    for (auto _ : state)
    {
        meter.process (pointers, 2, blockSize);
        benchmark::DoNotOptimize (meter.momentary());
    }
    // Counts stereo frames, not single samples: one iteration adds 512 items, not 1024.
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void ToneChainStereo (benchmark::State& state)
{
    constexpr int blockSize = 512;
    auto channels = noiseBlock (blockSize);
    sprael::dsp::ToneChain tone;
    tone.reset();
    tone.update (48000.0, 1.0f, 0.3f);
    for (auto _ : state)
    {
        // The buffers are not refilled between iterations, so whatever this call writes into them
        // is the input of the next one. Refilling them here would add the cost of the copy to the
        // measurement.
        tone.process (channels[0].data(), channels[1].data(), blockSize);
        benchmark::DoNotOptimize (channels[0].data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

BENCHMARK (LoudnessMeterStereo);
BENCHMARK (ToneChainStereo);
