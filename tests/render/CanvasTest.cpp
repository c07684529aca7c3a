// The garden painted straight into the window against the garden painted on its canvas and
// copied: one busy window is painted into an ARGB image, where the garden may skip its canvas,
// and into an RGB image, where it never does, under the same offset and clip. Over the garden
// the two must agree on every pixel, and outside the clip both must keep the marking colour.
#include "garden/GardenWindowRig.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace sprael::render
{
namespace
{
using test::GardenWindowRig;

struct Paint
{
    const char* name;
    juce::Point<int> offset; ///< where the window's origin lies in the image
    std::vector<juce::Rectangle<int>> clip; ///< window pixels; none: the whole image
};

constexpr int margin = 20;

juce::Image paintWindow (GardenWindowRig& rig, juce::Image::PixelFormat format, const Paint& p)
{
    auto& window = rig.window();
    juce::Image image (format, window.getWidth() + margin, window.getHeight() + margin, false, juce::SoftwareImageType());
    image.clear (image.getBounds(), juce::Colours::magenta); // where nothing is painted
    juce::Graphics g (image);
    g.setOrigin (p.offset);
    if (! p.clip.empty())
    {
        juce::RectangleList<int> clip;
        for (const auto& r : p.clip)
            clip.add (r);
        g.reduceClipRegion (clip);
    }
    window.paintEntireComponent (g, false);
    return image;
}

TEST (Canvas, PaintsStraightIntoTheWindowWhatItWouldCopy)
{
    GardenWindowRig rig;
    const auto peakOf = [] (int column) {
        return 0.55f + 0.3f * std::sin (0.37f * static_cast<float> (column));
    };
    rig.play (9.0, -14.0f, peakOf);
    rig.pour (60, 8, -14.0f, peakOf);
    const auto garden = rig.garden().getBoundsInParent();

    const Paint paints[] = {
        { "the whole window", {}, {} },
        { "a rectangle across the garden's corner", {}, { garden.withTrimmedLeft (300).withTrimmedBottom (120).translated (0, -30) } },
        { "two rectangles", {}, { garden.withWidth (200), garden.withTrimmedLeft (500).withTrimmedTop (150) } },
        { "shifted", { 7, 5 }, {} },
        { "shifted and clipped", { 13, 3 }, { garden.reduced (100, 60) } },
    };
    for (const auto& p : paints)
    {
        const auto area = garden + p.offset;
        const auto direct = paintWindow (rig, juce::Image::ARGB, p).getClippedImage (area);
        const auto copied = paintWindow (rig, juce::Image::RGB, p).getClippedImage (area);
        EXPECT_EQ (test::differingPixels (direct, copied), 0) << p.name;
    }
}
} // namespace
} // namespace sprael::render
