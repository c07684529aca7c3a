#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sprael::ui
{
/** Runs of pixels written a vector at a time: opaque RGB pixels copied into ARGB ones. The
    vector forms are written once with Highway, compiled for every instruction set the processor
    may have, and the best one present is chosen on first use. The plain forms are the
    framework's own pixel operations one pixel at a time; processors without a vector unit take
    them, and the vector forms write the same bytes. */
class PixelRuns
{
public:
    /** Sets `count` ARGB pixels to the colours of RGB ones with alpha 255, as PixelARGB::set does. */
    static void copyOpaque (juce::PixelARGB* to, const juce::PixelRGB* from, int count);
    static void copyOpaquePlain (juce::PixelARGB* to, const juce::PixelRGB* from, int count);
};
} // namespace sprael::ui
