#pragma once

#include "offline/LoudnessReport.h"

#include <juce_graphics/juce_graphics.h>

namespace sprael::offline
{
/** A picture of one mastering run: short-term loudness of input and output against the seed's
    target, and the output's true peak against the limiter's ceiling. */
class LoudnessPlot
{
public:
    static juce::Image render (const LoudnessReport& in, const LoudnessReport& out, double targetLufs,
                               const juce::String& title, int width = 1200, int height = 640);
};
} // namespace sprael::offline
