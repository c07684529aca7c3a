#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael
{
class Processor;
}

namespace sprael::test
{
/** Sets a parameter of the plug-in in its own units, as a host or a control would. */
void setPlain (Processor& processor, const char* id, float plainValue);

/** A mouse event at `position` on `component`, for driving controls without a display. */
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position);
} // namespace sprael::test
