/*
 * Builds one button per item and lights the one that matches the parameter. A click only sends its
 * index to the attachment; the change comes back through parameterChanged, so clicks and host
 * automation light the buttons by the same path.
 */
#include "ui/Selector.h"

namespace sprael::ui
{
// The parameter ID must exist in the state, since the pointer is dereferenced at once.
Selector::Selector (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                    const juce::StringArray& items)
    : parameter (state.getParameter (parameterID)),
      attachment (
          *parameter, [this] (float value) { parameterChanged (value); },
          nullptr)
{
    for (int i = 0; i < items.size(); ++i)
    {
        auto* button = buttons.add (new juce::TextButton (items[i]));
        // Only the parameter lights a segment; a click merely asks for the value.
        button->setClickingTogglesState (false);
        button->setWantsKeyboardFocus (true);
        button->setTitle (parameter->getName (64) + ": " + items[i]);
        button->onClick = [this, i] {
            attachment.setValueAsCompleteGesture (static_cast<float> (i));
        };
        addAndMakeVisible (button);
    }
    // Comes after the loop because the callback lights buttons that must already exist.
    attachment.sendInitialUpdate();
}

Selector::~Selector() = default;

void Selector::parameterChanged (float value)
{
    selectedIndex = juce::roundToInt (value);
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == selectedIndex, juce::dontSendNotification);
}

void Selector::resized()
{
    const auto n = std::max (buttons.size(), 1);
    auto area = getLocalBounds();

    if (horizontal)
    {
        // Whole pixels: 100 wide with 3 buttons gives slots of 33 and leaves 1 over.
        const auto slot = getWidth() / n;
        for (auto* button : buttons)
            button->setBounds (area.removeFromLeft (slot).reduced (1, 0));
    }
    else
    {
        const auto slot = getHeight() / n;
        for (auto* button : buttons)
            button->setBounds (area.removeFromTop (slot).reduced (0, 1));
    }
}
} // namespace sprael::ui
