#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace sprael::render
{
/** The ARGB image a Graphics of the framework's software renderer paints into, where its pixels
    may be written directly: at a whole-pixel offset, at full opacity and clipped to whole
    rectangles, the renderer sets each pixel it draws from that pixel and the paint alone. */
class SoftwareTarget
{
public:
    /** Where g paints, or nothing when it paints some other way: another renderer or pixel
        format, a transform beyond a whole-pixel offset, less than full opacity, or a clip whose
        edges cover pixels partly. */
    static std::optional<SoftwareTarget> of (juce::Graphics& g);

    juce::Image image;
    juce::Point<int> offset; ///< where g's origin lies in the image
    juce::RectangleList<int> clip; ///< image pixels; empty when g is clipped away entirely
};
} // namespace sprael::render
