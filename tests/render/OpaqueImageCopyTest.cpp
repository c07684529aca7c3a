// Copying an opaque picture into the window (the garden's canvas, a cached control) against the
// framework's own drawImageAt: both draw one picture into copies of one busy image, through the
// same Graphics state, and must agree on every pixel.
#include "render/OpaqueImageCopy.h"

#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <functional>

namespace sprael::render
{
namespace
{
/** A picture with a different colour in every pixel; in ARGB its alpha varies too, so a blend
    where a copy belongs shows. */
juce::Image busyImage (juce::Image::PixelFormat format, int width, int height, int seed)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    juce::Random random (seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (3 * x), static_cast<juce::uint8> (5 * y), static_cast<juce::uint8> (random.nextInt (256))));
    return image;
}

struct Case
{
    const char* name;
    juce::Image::PixelFormat destination;
    std::function<void (juce::Graphics&)> prepare;
};

juce::Image drawn (const Case& c, const juce::Image& picture, bool byFramework)
{
    auto image = busyImage (c.destination, 90, 70, 5);
    juce::Graphics g (image);
    c.prepare (g);
    if (byFramework)
        g.drawImageAt (picture, 0, 0);
    else
        OpaqueImageCopy::draw (g, picture);
    return image;
}

TEST (OpaqueImageCopy, DrawsAsTheFrameworkDrawsTheImageAtTheOrigin)
{
    // Pictures cut from a bigger one, as the canvas hands out its view: RGB, and ARGB with every
    // pixel opaque, as a kept backdrop is.
    const auto bigger = busyImage (juce::Image::RGB, 70, 60, 9);
    const juce::Rectangle<int> cut (7, 4, 50, 41);
    const juce::Image pictures[] = { bigger.getClippedImage (cut), bigger.convertedToFormat (juce::Image::ARGB).getClippedImage (cut) };
    juce::RectangleList<int> scattered;
    scattered.add ({ 3, 2, 20, 9 });
    scattered.add ({ 30, 15, 14, 30 });
    scattered.add ({ 50, 40, 30, 20 });
    juce::Path disc;
    disc.addEllipse (10.3f, 6.1f, 41.0f, 33.4f);

    const Case cases[] = {
        { "whole image", juce::Image::ARGB, [] (juce::Graphics&) {
         } },
        { "offset", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.setOrigin ({ 13, 7 });
         } },
        { "sticking out at the bottom right", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.setOrigin ({ 61, 44 });
         } },
        { "sticking out at the top left", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.setOrigin ({ -9, -12 });
         } },
        { "clipped to a rectangle", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.setOrigin ({ 4, 3 });
             g.reduceClipRegion (5, 6, 21, 17);
         } },
        { "clipped to scattered rectangles", juce::Image::ARGB, [&] (juce::Graphics& g) {
             g.reduceClipRegion (scattered);
             g.setOrigin ({ 2, 9 });
         } },
        { "clipped away", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.reduceClipRegion (60, 50, 0, 0);
         } },
        { "clipped to a disc", juce::Image::ARGB, [&] (juce::Graphics& g) {
             g.reduceClipRegion (disc);
         } },
        { "half opaque", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.setOpacity (0.5f);
         } },
        { "scaled", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.addTransform (juce::AffineTransform::scale (1.5f));
         } },
        { "in a transparency layer", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.setOrigin ({ 5, 5 });
             g.beginTransparencyLayer (0.6f);
         } },
        { "into an RGB image", juce::Image::RGB, [] (juce::Graphics& g) {
             g.setOrigin ({ 13, 7 });
         } },
    };

    for (const auto& picture : pictures)
    {
        for (const auto& c : cases)
        {
            // Layers end, and their pixels land, when the Graphics goes.
            EXPECT_EQ (test::differingPixels (drawn (c, picture, true), drawn (c, picture, false)), 0)
                << c.name << (picture.getFormat() == juce::Image::ARGB ? ", ARGB picture" : ", RGB picture");
        }
    }
}
} // namespace
} // namespace sprael::render
