#pragma once

#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::test
{
/** A processor with parameters shaped like the plug-in's, for binding controls in tests. */
class UiTestProcessor : public juce::AudioProcessor
{
public:
    UiTestProcessor();

    const juce::String getName() const override { return "UiTest"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    /** The parameter's value in its own units. */
    float plain (const juce::String& id);

    juce::AudioProcessorValueTreeState state;
};

/** Counts what a parameter tells its listeners: gestures and value changes. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p);
    ~GestureCounter() override;

    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

/** Base for tests that draw: the framework is up, the theme exists and images are software-rendered. */
class UiTest : public ::testing::Test
{
protected:
    /** Paints the component (children included) over an opaque background. */
    static juce::Image render (juce::Component& component, juce::Colour background = juce::Colours::magenta);

    /** An image of the given size with a drawing routine applied over an opaque background. */
    static juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                             juce::Colour background = juce::Colours::magenta);

    /** Lets queued messages (async clicks, parameter hand-overs) run. */
    static void pumpMessages (int milliseconds = 20);

    juce::ScopedJuceInitialiser_GUI gui;
    theme::LookAndFeel lookAndFeel;
    UiTestProcessor processor;
};

/** True when every channel of a is within tolerance of b. */
::testing::AssertionResult near (juce::Colour a, juce::Colour b, int tolerance = 3);
} // namespace sprael::test
