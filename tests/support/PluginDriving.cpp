/*
 * Drives the plug-in without a host or a hand on the mouse, by setting parameters and building
 * mouse events.
 */
#include "support/PluginDriving.h"

#include "plugin/Processor.h"

namespace sprael::test
{
void setPlain (Processor& processor, const char* id, float plainValue)
{
    // The id must name an existing parameter: the pointer is used as it comes.
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    // One time and one position serve both the event and its mouse-down, so it reads as a single
    // click without a drag.
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}
} // namespace sprael::test
