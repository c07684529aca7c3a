#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace sprael::gallery
{
/** A stand-in processor with the plug-in's four parameters, so each sample control can show its own value. */
class GalleryProcessor : public juce::AudioProcessor
{
public:
    GalleryProcessor();

    /** Sets a parameter in its own units. */
    void set(const juce::String& id, float value);

    const juce::String getName() const override { return "Gallery"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    juce::AudioProcessorValueTreeState state;
};
} // namespace sprael::gallery
