/*
 * Sets up a rotary slider for one parameter and adds keyboard control. Changes made by key go
 * through setValue with a synchronous notification, so the attachment has passed them to the
 * parameter before keyPressed returns.
 */
#include "ui/ParamSlider.h"

namespace sprael::ui
{
// The ID must name a parameter of `state`, because the pointer is used without a check.
ParamSlider::ParamSlider (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow),
      parameter (state.getParameter (parameterID)),
      attachment (state, parameterID, *this)
{
    setTextBoxIsEditable (true);
    // The parameter keeps its default as 0 to 1, while the slider works in real units. Alt with a
    // single click resets as well.
    setDoubleClickReturnValue (true, static_cast<double> (parameter->convertFrom0to1 (parameter->getDefaultValue())),
                               juce::ModifierKeys::altModifier);
    setWantsKeyboardFocus (true);
    setMouseDragSensitivity (220);
    setScrollWheelEnabled (true);
    setPopupMenuEnabled (false);
    // Sweeps 270 degrees, with the middle of the travel, 2 pi, pointing straight up.
    setRotaryParameters (1.25f * juce::MathConstants<float>::pi, 2.75f * juce::MathConstants<float>::pi, true);

    const auto name = parameter->getName (64);
    setTitle (name);
    setTooltip (name + juce::String::fromUTF8 ("  \xc2\xb7  drag, scroll or type a value  \xc2\xb7  double-click resets"));
}

ParamSlider::~ParamSlider() = default;

bool ParamSlider::keyPressed (const juce::KeyPress& key)
{
    // Shift makes only the arrow steps finer, 0.1 % of the travel and not 1 %.
    const auto step = key.getModifiers().isShiftDown() ? 0.001 : 0.01;
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        nudge (step);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        nudge (-step);
    else if (code == juce::KeyPress::pageUpKey)
        nudge (0.1);
    else if (code == juce::KeyPress::pageDownKey)
        nudge (-0.1);
    else if (code == juce::KeyPress::homeKey)
        setValue (getMinimum(), juce::sendNotificationSync);
    else if (code == juce::KeyPress::endKey)
        setValue (getMaximum(), juce::sendNotificationSync);
    else if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
        setValue (getDoubleClickReturnValue(), juce::sendNotificationSync);
    else if (code == juce::KeyPress::returnKey)
        showTextBox();
    else
        return juce::Slider::keyPressed (key);

    return true;
}

void ParamSlider::nudge (double delta)
{
    // Clamped, so a page step of 0.1 from 0.95 stops at 1.
    const auto p = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()) + delta);
    setValue (proportionOfLengthToValue (p), juce::sendNotificationSync);
}
} // namespace sprael::ui
