#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::ui
{
/** A segmented switch bound to one parameter: one text button per item, the one matching the
    parameter's value lit. A click sets the parameter to the segment's index as one host gesture. */
class Selector : public juce::Component
{
public:
    Selector (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::StringArray& items);
    ~Selector() override;

    void resized() override;

    /** true: segments side by side; false: stacked. Set by the owner right after construction. */
    bool horizontal = false;

private:
    void parameterChanged (float value);

    juce::RangedAudioParameter* parameter;
    juce::ParameterAttachment attachment;
    juce::OwnedArray<juce::TextButton> buttons;
    int selectedIndex = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Selector)
};
} // namespace sprael::ui
