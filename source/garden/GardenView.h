#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sprael
{
class Processor;

/** The animated garden. For now a plain area; the editor already drives its tick. */
class GardenView : public juce::Component
{
public:
    explicit GardenView (Processor& processorToShow);
    ~GardenView() override;

    /** Advances the animation to the given time (milliseconds, monotonic). */
    void tick (double nowMs);

    void paint (juce::Graphics& g) override;

private:
    Processor& processor;
    double lastTickMs = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GardenView)
};
} // namespace sprael
