#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::ui
{
/** The rotary slider inside every knob, bound for life to one parameter of the state. Drag, wheel,
    typed values, keyboard steps and double-click to the default all work the same for every parameter. */
class ParamSlider : public juce::Slider
{
public:
    ParamSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID);
    ~ParamSlider() override;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    /** Moves by a fraction of the travel, so steps follow the parameter's skew. */
    void nudge (double delta);

    juce::RangedAudioParameter* parameter;
    juce::AudioProcessorValueTreeState::SliderAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamSlider)
};
} // namespace sprael::ui
