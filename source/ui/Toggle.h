#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael::ui
{
/** A text button bound to an on/off parameter: lit while the parameter is on. A click flips
    the parameter as one host gesture. */
class Toggle : public juce::TextButton
{
public:
    Toggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& buttonText);
    ~Toggle() override;

private:
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Toggle)
};
} // namespace sprael::ui
