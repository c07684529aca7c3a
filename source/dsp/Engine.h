/*
 * Presents the signal path as one object: prepare records the sample rate, process leaves the
 * buffer untouched and the learned-state calls keep nothing. Readings are exposed as public
 * atomics that start at resting values.
 */
#pragma once

#include "dsp/EngineSettings.h"
#include "dsp/LearnedState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

namespace sprael::dsp
{
/** The whole signal path. PLACEHOLDER: passes audio through until the engine lands. */
class Engine
{
public:
    // One length sizes all three history arrays, so an index into them must stay within 0 to 511.
    static constexpr int historyLength = 512;

    Engine() = default;

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels)
    {
        sampleRate = newSampleRate;
        juce::ignoreUnused (maximumBlockSize, numChannels);
    }
    void reset() {}
    void process (juce::AudioBuffer<float>& buffer, const EngineSettings& settings, bool learn)
    {
        juce::ignoreUnused (buffer, settings, learn);
    }

    LearnedState learnedState() const { return {}; }
    void setLearnedState (const LearnedState& state) { juce::ignoreUnused (state); }
    void forgetLearned() {}
    // The fixed -200 lies below presenceThresholdLufs (-69), so rules::isPresent takes it for no
    // track.
    double targetLoudness (const EngineSettings& settings) const { juce::ignoreUnused (settings); return -200.0; }
    int latencySamples() const { return 75; }

    std::atomic<float> shortTermIn { -200.0f };
    std::atomic<float> shortTermOut { -200.0f };
    std::atomic<float> integratedOut { -200.0f };
    std::atomic<float> truePeakOut { -200.0f };
    std::atomic<float> heardSeconds { 0.0f };
    std::atomic<bool> meterResetRequested { false };
    std::array<float, historyLength> historyInPeak {};
    std::array<float, historyLength> historyOutPeak {};
    std::array<float, historyLength> historyOutMomentary {};
    std::atomic<int> historyIndex { 0 };

private:
    // Holds until prepare stores the real rate.
    double sampleRate = 48000.0;
};
} // namespace sprael::dsp
