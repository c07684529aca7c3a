#pragma once

#include "dsp/engine/Engine.h"
#include "dsp/engine/EngineSettings.h"
#include "dsp/engine/LearnedState.h"
#include "dsp/engine/ProductRules.h"
#include "garden/GardenSource.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace sprael
{
/** The object the host drives: parameters, the engine, and the values shared with the editor. */
class Processor : public juce::AudioProcessor, public GardenSource
{
public:
    Processor();
    ~Processor() override = default;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass: the untouched input delayed by the reported latency (Before). */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    /** Settings for the engine, read from the current parameter values (any thread). */
    dsp::EngineSettings currentSettings() const override;

    /** NEW TRACK: the engine forgets what it learned at its next block. */
    void requestNewTrack();

    /** RESET: the loudness and true-peak readings start afresh at the next block. */
    void requestMeterReset() noexcept { engine.requestMeterReset(); }

    /** What the window shows, from any thread: the meters' readings and the level history. */
    dsp::Engine::Readings readings() const noexcept { return engine.readings(); }
    void copyHistory (dsp::Engine::LevelHistory& into) const noexcept override { engine.copyHistory (into); }
    float waterPercent() const override;
    juce::RangedAudioParameter& waterParameter() const override;
    /** The loudness the master is aimed at for these settings, or rules::noReading before any is learned. */
    double targetLoudness (const dsp::EngineSettings& settings) const { return engine.targetLoudness (settings); }

    juce::AudioProcessorValueTreeState apvts;
    dsp::Engine engine;

    std::atomic<float> peakHold { 0.0f };
    std::atomic<float> displayLearnedIn { static_cast<float> (rules::noReading) };

private:
    void process (juce::AudioBuffer<float>& buffer, bool bypassed);
    static dsp::LearnedState learnedStateFrom (const juce::ValueTree& tree);

    std::atomic<bool> newTrackRequested { false };
    std::atomic<bool> restorePending { false };
    dsp::LearnedState restoredLearned;
    bool restoreOnPrepare = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace sprael
