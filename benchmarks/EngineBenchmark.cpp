#include "dsp/engine/Engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

using sprael::dsp::Engine;
using sprael::dsp::EngineSettings;

namespace
{
constexpr double defaultRate = 48000.0;

/** Ten seconds of a busy stereo signal: a chord, a pulsing bass and noise bursts, hot enough
    that the compressor and the limiter both work. */
juce::AudioBuffer<float> makeProgram (double sampleRate)
{
    const int n = static_cast<int> (10 * sampleRate);
    juce::AudioBuffer<float> buffer (2, n);
    juce::Random random (1);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const double pulse = std::exp (-std::fmod (t, 0.5) / 0.1);
        const double tone = 0.2 * std::sin (2 * std::numbers::pi * 220.0 * t) + 0.15 * std::sin (2 * std::numbers::pi * 330.0 * t)
                            + 0.5 * pulse * std::sin (2 * std::numbers::pi * 55.0 * t);
        const double noise = 0.3 * pulse * (random.nextDouble() * 2.0 - 1.0);
        buffer.setSample (0, i, static_cast<float> (tone + noise));
        buffer.setSample (1, i, static_cast<float> (0.9 * tone - noise));
    }
    return buffer;
}

EngineSettings mastering()
{
    EngineSettings settings;
    settings.waterFraction = 1.0f;
    settings.seed = 1;
    settings.sun = 0.3f;
    settings.listenAfter = true;
    return settings;
}

void prepareEngine (Engine& engine, int blockSize, double sampleRate = defaultRate, int channels = 2)
{
    engine.prepare (sampleRate, blockSize, channels);
    engine.setLearnedState ({ -16.0, -16.0, 1.0, 60.0 });
}

void reportRealTime (benchmark::State& state, int blockSize, double sampleRate = defaultRate)
{
    const double audioSeconds = static_cast<double> (state.iterations()) * blockSize / sampleRate;
    state.counters["x_realtime"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * blockSize);
}

// The full chain on music-like audio, listening and learning as in the plug-in. Arguments:
// block size, sample rate, channels.
void EngineProcess (benchmark::State& state)
{
    const auto blockSize = static_cast<int> (state.range (0));
    const auto sampleRate = static_cast<double> (state.range (1));
    const auto channels = static_cast<int> (state.range (2));
    // Made per run, not kept in a static: the framework counts its buffers left at exit as leaks.
    const auto program = makeProgram (sampleRate);
    Engine engine;
    prepareEngine (engine, blockSize, sampleRate, channels);
    juce::AudioBuffer<float> block (channels, blockSize);
    const auto settings = mastering();
    juce::ScopedNoDenormals noDenormals;

    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > program.getNumSamples())
            position = 0;
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, program, c, position, blockSize);
        engine.process (block, settings, true);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }
    reportRealTime (state, blockSize, sampleRate);
}

// A loud hit that decays into 200 s of digital silence, so that every filter, meter and
// envelope state runs down through the denormal range to zero (the compressor's gain
// reduction, with its 250 ms release, is the slowest: about 180 s). Argument: whether the
// processor's denormal guard (juce::ScopedNoDenormals) is in place.
void EngineDecayingTail (benchmark::State& state)
{
    constexpr int blockSize = 512;
    constexpr int silentBlocks = static_cast<int> (200 * defaultRate / blockSize);
    const bool guarded = state.range (0) != 0;
    juce::AudioBuffer<float> block (2, blockSize);
    const auto settings = mastering();

    std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
    if (guarded)
        noDenormals = std::make_unique<juce::ScopedNoDenormals>();

    for (auto _ : state)
    {
        state.PauseTiming();
        Engine engine;
        prepareEngine (engine, blockSize);
        state.ResumeTiming();

        for (int i = 0; i < blockSize; ++i)
        {
            const auto x = static_cast<float> (4.0 * std::exp (-i / 100.0) * std::sin (0.05 * i));
            block.setSample (0, i, x);
            block.setSample (1, i, -x);
        }
        engine.process (block, settings, true);

        for (int b = 0; b < silentBlocks; ++b)
        {
            block.clear();
            engine.process (block, settings, true);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    reportRealTime (state, blockSize * (silentBlocks + 1));
}
} // namespace

BENCHMARK (EngineProcess)
    ->ArgNames ({ "block", "rate", "channels" })
    ->Args ({ 64, 48000, 2 })
    ->Args ({ 512, 48000, 2 })
    ->Args ({ 4096, 48000, 2 })
    ->Args ({ 512, 44100, 2 })
    ->Args ({ 512, 96000, 2 })
    ->Args ({ 512, 192000, 2 })
    ->Args ({ 512, 48000, 1 })
    ->MinTime (1.0);
BENCHMARK (EngineDecayingTail)->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);

BENCHMARK_MAIN();
