#include "garden/GardenView.h"

#include "ui/Palette.h"

namespace sprael
{
GardenView::GardenView (Processor& processorToShow) : processor (processorToShow)
{
    setOpaque (true);
}

GardenView::~GardenView() = default;

void GardenView::tick (double nowMs)
{
    lastTickMs = nowMs;
}

void GardenView::paint (juce::Graphics& g)
{
    g.fillAll (theme::colours::panel);
}
} // namespace sprael
