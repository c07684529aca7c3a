#pragma once

#include "dsp/EngineSettings.h"
#include "dsp/LearnedState.h"
#include "offline/LoudnessReport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace sprael::offline
{
/** The outcome of mastering one piece of audio. */
struct MasterResult
{
    juce::AudioBuffer<float> output;   // as long as the input, latency removed
    dsp::LearnedState learned;         // what the listening pass learned
    double gainDb = 0.0;               // the gain the engine applied at the end
    int latencySamples = 0;
    LoudnessReport in;
    LoudnessReport out;
};

/** Masters audio the way a DAW user does: play the whole track once so the engine listens, then
    play it again from a state that holds what it learned (the gain starts at its target). */
class OfflineMaster
{
public:
    /** Block size both passes use; the result depends on it, as a host's would. */
    static constexpr int blockSize = 1024;

    /** Hands on pieces of the output, in order, as soon as they are ready (on another thread). */
    using OutputConsumer = std::function<void (const juce::AudioBuffer<float>& output, int start, int length)>;

    /** progress receives 0..1 over both passes; both callbacks may be empty. */
    static MasterResult master (const juce::AudioBuffer<float>& input, double sampleRate,
                                const dsp::EngineSettings& settings,
                                const std::function<void (double)>& progress = {},
                                const OutputConsumer& consumeOutput = {});
};
} // namespace sprael::offline
