#pragma once

#include "ui/ParamSlider.h"

namespace sprael::ui
{
/** A labelled rotary control: an upper-case caption over a parameter slider whose tint and arc
    origin the theme reads from the slider's properties. */
class Knob : public juce::Component
{
public:
    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& caption,
          juce::Colour tint, bool bipolar);
    ~Knob() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    ParamSlider slider;

private:
    juce::String caption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace sprael::ui
