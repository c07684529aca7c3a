#pragma once

#include "offline/LoudnessReport.h"

#include <juce_graphics/juce_graphics.h>

namespace sprael::offline
{
/** The colours and typefaces of the page around the curves. The defaults are a plain dark page
    in the framework's sans-serif; the command line passes the product's own. */
struct PlotStyle
{
    juce::Colour background { 0xff121212 };
    juce::Colour title { 0xffeeeeee };
    juce::Colour legend { 0xffaaaaaa };
    juce::Colour scale { 0xff777777 };
    juce::Colour grid { 0xff333333 };
    juce::Typeface::Ptr regular, medium, semiBold, bold; // empty: the framework's sans-serif
};

/** A picture of one mastering run: short-term loudness of input and output against the
    target, and the output's true peak against the limiter's ceiling. */
class LoudnessPlot
{
public:
    static juce::Image render (const LoudnessReport& in, const LoudnessReport& out, double targetLufs,
                               double ceilingDbtp, const juce::String& title, const PlotStyle& style = {},
                               int width = 1200, int height = 640);
};
} // namespace sprael::offline
