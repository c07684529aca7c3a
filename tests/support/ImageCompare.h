#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sprael::test
{
/** How many pixels differ in colour (alpha included) between two pictures of one size. */
int differingPixels (const juce::Image& a, const juce::Image& b);
} // namespace sprael::test
