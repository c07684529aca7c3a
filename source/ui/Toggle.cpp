#include "ui/Toggle.h"

namespace sprael::ui
{
Toggle::Toggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, const juce::String& buttonText)
    : juce::TextButton (buttonText),
      attachment (
          *state.getParameter (parameterID),
          [this] (float value) { setToggleState (value > 0.5f, juce::dontSendNotification); },
          nullptr)
{
    // Only the parameter lights the button; a click merely asks for the other value.
    setClickingTogglesState (false);
    setWantsKeyboardFocus (true);
    setTitle (state.getParameter (parameterID)->getName (64));
    onClick = [this] {
        attachment.setValueAsCompleteGesture (getToggleState() ? 0.0f : 1.0f);
    };
    attachment.sendInitialUpdate();
}

Toggle::~Toggle() = default;
} // namespace sprael::ui
