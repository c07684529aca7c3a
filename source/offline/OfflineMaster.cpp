#include "offline/OfflineMaster.h"

#include "dsp/Engine.h"

#include <atomic>
#include <future>
#include <thread>
#include <memory>

namespace sprael::offline
{
namespace
{
/** Plays `input` through the engine in host-sized blocks, as a host would, and hands each
    processed block to `take` (with its position in the input). Samples past the input's end
    are silence, so the limiter's lookahead can let the last samples out. */
template <typename Take>
void play (dsp::Engine& engine, const juce::AudioBuffer<float>& input, int totalSamples,
           const dsp::EngineSettings& settings, const std::function<void (double)>& progress,
           double progressStart, Take&& take)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> block (channels, OfflineMaster::blockSize);

    for (int start = 0; start < totalSamples; start += OfflineMaster::blockSize)
    {
        const int n = std::min (OfflineMaster::blockSize, totalSamples - start);
        const int fromInput = juce::jlimit (0, n, input.getNumSamples() - start);
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < channels; ++c)
            if (fromInput > 0)
                block.copyFrom (c, 0, input, c, start, fromInput);

        engine.process (block, settings, true);
        take (block, start);

        if (progress && (start / OfflineMaster::blockSize) % 64 == 0)
            progress (progressStart + 0.5 * static_cast<double> (start) / static_cast<double> (totalSamples));
    }
}
} // namespace

MasterResult OfflineMaster::master (const juce::AudioBuffer<float>& input, double sampleRate,
                                    const dsp::EngineSettings& settings, const std::function<void (double)>& progress,
                                    const OutputConsumer& consumeOutput)
{
    const int channels = input.getNumChannels();
    const int length = input.getNumSamples();
    MasterResult result;

    // The input's figures do not depend on the engine: measure them on another core meanwhile.
    auto inputReport = std::async (std::launch::async, [&input, sampleRate] { return LoudnessReport::measure (input, sampleRate); });

    // Listening pass: a fresh engine hears the whole track.
    auto engine = std::make_unique<dsp::Engine>();
    engine->prepare (sampleRate, blockSize, channels);
    engine->setLearnedState ({});
    play (*engine, input, length, settings, progress, 0.0, [] (const juce::AudioBuffer<float>&, int) {});
    result.learned = engine->learnedState();

    // Mastering pass: the engine starts from what it learned, as after reopening a project; the
    // output drops the first latency samples and plays on past the end by as many.
    engine = std::make_unique<dsp::Engine>();
    engine->prepare (sampleRate, blockSize, channels);
    engine->setLearnedState (result.learned);
    const int latency = engine->latencySamples();
    result.latencySamples = latency;
    result.output.setSize (channels, length);

    // The output is measured (and handed on) on another core as it comes out of the engine.
    std::atomic<int> ready { 0 };
    auto outputReport = std::async (std::launch::async, [&result, &ready, &consumeOutput, sampleRate, channels, length]
    {
        LoudnessReport::Builder builder (sampleRate, channels);
        for (int measured = 0; measured < length;)
        {
            const int available = ready.load (std::memory_order_acquire);
            if (available == measured)
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }
            builder.add (result.output, measured, available - measured);
            if (consumeOutput)
                consumeOutput (result.output, measured, available - measured);
            measured = available;
        }
        return builder.finish();
    });

    play (*engine, input, length + latency, settings, progress, 0.5, [&] (const juce::AudioBuffer<float>& block, int start)
    {
        const int first = std::max (start, latency);
        const int last = start + block.getNumSamples();
        if (first >= last)
            return;
        for (int c = 0; c < channels; ++c)
            result.output.copyFrom (c, first - latency, block, c, first - start, last - first);
        ready.store (last - latency, std::memory_order_release);
    });
    result.gainDb = engine->currentGainDb();

    result.out = outputReport.get();
    result.in = inputReport.get();
    if (progress)
        progress (1.0);
    return result;
}
} // namespace sprael::offline
