// A kept backdrop against the framework painting the same backdrop straight into the window:
// every frame must match the backdrop as it is now, kept or painted afresh.
#include "render/KeptBackdrop.h"

#include "support/ImageCompare.h"

#include <gtest/gtest.h>

namespace sprael::render
{
namespace
{
/** Opaque ground under translucent shapes, an outline and text, all depending on `shade`. */
void paintBackdrop (juce::Graphics& g, int shade)
{
    g.fillAll (juce::Colour (0xff121519));
    g.setColour (juce::Colour (static_cast<juce::uint8> (40 * shade), 180, 90).withAlpha (0.6f));
    g.fillRoundedRectangle ({ 7.3f, 5.6f, 61.2f, 30.9f }, 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawEllipse ({ 30.2f, 12.7f, 41.0f, 27.5f }, 1.7f);
    g.setFont (13.0f);
    g.setColour (juce::Colours::wheat.withAlpha (0.85f));
    g.drawText ("Seed " + juce::String (shade), juce::Rectangle<int> (4, 40, 80, 16), juce::Justification::centredLeft);
}

juce::Image blank (juce::Point<int> size)
{
    return juce::Image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
}

struct Frame
{
    const char* name;
    juce::Point<int> size;
    int shade; ///< what the backdrop shows, and its key
    float scale;
};

TEST (KeptBackdrop, EveryFrameShowsTheBackdropAsPaintedAfresh)
{
    // One backdrop through a sequence of frames: kept, changed, resized, scaled.
    const Frame frames[] = {
        { "first", { 90, 60 }, 1, 1.0f },
        { "again", { 90, 60 }, 1, 1.0f },
        { "changed", { 90, 60 }, 4, 1.0f },
        { "resized", { 97, 64 }, 4, 1.0f },
        { "scaled", { 97, 64 }, 4, 1.5f },
        { "back at 1:1", { 97, 64 }, 4, 1.0f },
        { "changed back", { 97, 64 }, 1, 1.0f },
    };

    KeptBackdrop backdrop;
    for (const auto& f : frames)
    {
        const auto shown = blank (f.size * 2);
        {
            juce::Graphics g (shown);
            g.addTransform (juce::AffineTransform::scale (f.scale));
            g.reduceClipRegion (0, 0, f.size.x, f.size.y); // as a window clips its own paint
            backdrop.draw (g, f.size, f.shade, [&f] (juce::Graphics& onto) { paintBackdrop (onto, f.shade); });
        }
        const auto afresh = blank (f.size * 2);
        {
            juce::Graphics g (afresh);
            g.addTransform (juce::AffineTransform::scale (f.scale));
            g.reduceClipRegion (0, 0, f.size.x, f.size.y);
            paintBackdrop (g, f.shade);
        }
        EXPECT_EQ (test::differingPixels (shown, afresh), 0) << f.name;
    }
}
} // namespace
} // namespace sprael::render
