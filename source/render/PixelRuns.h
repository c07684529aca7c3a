#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sprael::render
{
/** Runs of pixels written a vector at a time: one colour blended over a run, and opaque RGB
    pixels copied into ARGB ones. The vector forms are written once with Highway, compiled for
    every instruction set the processor may have, and the best one present is chosen on first
    use. The plain forms are the framework's own pixel operations one pixel at a time; processors
    without a vector unit take them, and the vector forms write the same bytes. */
class PixelRuns
{
public:
    /** Runs of fewer bytes take the plain form: laying the colour out in a vector costs more than
        it saves on a stem's few pixels. */
    static constexpr int shortestVectorRun = 16;

    /** Blends the premultiplied `colour` over `count` pixels, as PixelType::blend (colour) does
        each of them (for an opaque colour, as set() does). */
    template <class PixelType>
    static void blend (PixelType* pixels, int count, juce::PixelARGB colour)
    {
        if (count * static_cast<int> (sizeof (PixelType)) < shortestVectorRun)
            blendPlain (pixels, count, colour);
        else
            blendVectors (pixels, count, colour);
    }

    template <class PixelType>
    static void blendPlain (PixelType* pixels, int count, juce::PixelARGB colour)
    {
        // An opaque colour blends to itself: setting it is the same, and cheaper.
        if (colour.getAlpha() >= 0xff)
            for (auto* end = pixels + count; pixels != end; ++pixels)
                pixels->set (colour);
        else
            for (auto* end = pixels + count; pixels != end; ++pixels)
                pixels->blend (colour);
    }

    /** Sets `count` ARGB pixels to the colours of RGB ones with alpha 255, as PixelARGB::set does. */
    static void copyOpaque (juce::PixelARGB* to, const juce::PixelRGB* from, int count);
    static void copyOpaquePlain (juce::PixelARGB* to, const juce::PixelRGB* from, int count);

    /** Whether copyOpaqueRow takes pixels of `from` into pixels of `to`: RGB or ARGB into the
        same, or RGB into ARGB. */
    static bool copiesOpaque (juce::Image::PixelFormat from, juce::Image::PixelFormat to) noexcept
    {
        return (from == juce::Image::RGB || from == juce::Image::ARGB) && (from == to || to == juce::Image::ARGB);
    }

    /** Copies `count` opaque pixels of a row, as drawing them would set them: bytes as they are
        between images of one format, RGB ones spread into ARGB with alpha 255. */
    static void copyOpaqueRow (juce::uint8* to, juce::Image::PixelFormat toFormat, const juce::uint8* from,
                               juce::Image::PixelFormat fromFormat, int count);

private:
    static void blendVectors (juce::PixelARGB* pixels, int count, juce::PixelARGB colour);
    static void blendVectors (juce::PixelRGB* pixels, int count, juce::PixelARGB colour);
};
} // namespace sprael::render
