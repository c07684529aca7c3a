#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sprael::theme
{
/** The five typefaces of the plug-in, parsed once from the font files compiled into the module. */
struct Fonts
{
    Fonts();

    juce::Typeface::Ptr interRegular;
    juce::Typeface::Ptr interMedium;
    juce::Typeface::Ptr interSemiBold;
    juce::Typeface::Ptr groteskMedium;
    juce::Typeface::Ptr groteskBold;
};

/** The process-wide holder, built on the first call (safe against concurrent first calls). */
const Fonts& fonts();

/** A font of the typeface's own name and style at the given height. */
juce::Font makeFont(juce::Typeface::Ptr typeface, float height);
} // namespace sprael::theme
