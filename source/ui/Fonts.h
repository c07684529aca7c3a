#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace sprael::theme
{
/** The five typefaces of the plug-in, parsed once from the font files compiled into the module.
    The framework deletes the holder when it shuts down, before its leak checker counts the glyphs
    the typefaces have cached; a plain static would outlive that count and be reported as a leak. */
struct Fonts : private juce::DeletedAtShutdown
{
    Fonts();
    ~Fonts() override;

    juce::Typeface::Ptr interRegular;
    juce::Typeface::Ptr interMedium;
    juce::Typeface::Ptr interSemiBold;
    juce::Typeface::Ptr groteskMedium;
    juce::Typeface::Ptr groteskBold;

    JUCE_DECLARE_SINGLETON (Fonts, false)
};

/** The process-wide holder, built on the first call (safe against concurrent first calls) and kept
    while the framework runs, so every editor of every instance shares it. */
const Fonts& fonts();

/** A font of the typeface's own name and style at the given height. */
juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height);
} // namespace sprael::theme
