#include "offline/OfflineMaster.h"

#include "dsp/Engine.h"

#include <future>
#include <memory>

namespace sprael::offline
{
namespace
{
/** Runs `audio` through the engine in host-sized blocks, in place. */
void play (dsp::Engine& engine, juce::AudioBuffer<float>& audio, const dsp::EngineSettings& settings,
           const std::function<void (double)>& progress, double progressStart)
{
    juce::ScopedNoDenormals noDenormals;
    const int total = audio.getNumSamples();
    for (int start = 0; start < total; start += OfflineMaster::blockSize)
    {
        const int n = std::min (OfflineMaster::blockSize, total - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
        engine.process (block, settings, true);
        if (progress && (start / OfflineMaster::blockSize) % 64 == 0)
            progress (progressStart + 0.5 * static_cast<double> (start) / static_cast<double> (total));
    }
}
} // namespace

MasterResult OfflineMaster::master (const juce::AudioBuffer<float>& input, double sampleRate,
                                    const dsp::EngineSettings& settings, const std::function<void (double)>& progress)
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
    juce::AudioBuffer<float> listening (input);
    play (*engine, listening, settings, progress, 0.0);
    result.learned = engine->learnedState();

    // Mastering pass: the engine starts from what it learned, as after reopening a project,
    // and plays on past the end so the limiter's lookahead lets the last samples out.
    engine = std::make_unique<dsp::Engine>();
    engine->prepare (sampleRate, blockSize, channels);
    engine->setLearnedState (result.learned);
    result.latencySamples = engine->latencySamples();

    juce::AudioBuffer<float> mastered (channels, length + result.latencySamples);
    mastered.clear();
    for (int c = 0; c < channels; ++c)
        mastered.copyFrom (c, 0, input, c, 0, length);
    play (*engine, mastered, settings, progress, 0.5);
    result.gainDb = engine->currentGainDb();

    result.output.setSize (channels, length);
    for (int c = 0; c < channels; ++c)
        result.output.copyFrom (c, 0, mastered, c, result.latencySamples, length);

    result.out = LoudnessReport::measure (result.output, sampleRate);
    result.in = inputReport.get();
    if (progress)
        progress (1.0);
    return result;
}
} // namespace sprael::offline
