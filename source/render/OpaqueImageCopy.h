#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sprael::render
{
/** Draws an opaque image, RGB or ARGB with alpha 255 in every pixel, at a Graphics' origin, as
    Graphics::drawImageAt (image, 0, 0) draws it. Into an ARGB image of the software renderer at
    a whole-pixel offset, full opacity and a clip of rectangles, the renderer sets every visible
    pixel to the source's colour with alpha 255, one pixel at a time through its generic blend;
    those pixels are written here directly. Any other context is left to drawImageAt. */
class OpaqueImageCopy
{
public:
    static void draw (juce::Graphics& g, const juce::Image& image);

private:
    static bool copyDirectly (juce::Graphics& g, const juce::Image& image);
    static void copyArea (juce::Image& destination, const juce::Image::BitmapData& source, juce::Rectangle<int> area,
                          juce::Point<int> offset);
};
} // namespace sprael::render
