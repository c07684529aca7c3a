#pragma once

#include "render/PathFiller.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace sprael::render
{
/** What the garden scene paints with. Drawn straight into a window it passes everything to the
    framework's renderer; drawn into the scene's canvas image it fills the small solid shapes
    (stems, roots, leaves, petals, drops) itself with a PathFiller, which writes the same pixels
    for a fraction of the cost, and leaves gradients, images and the large shapes to the renderer.

    The scene sets colours and clips through the brush, so that both ways of filling see them. */
class Brush
{
public:
    /** Paints through the framework's renderer only. */
    explicit Brush (juce::Graphics& target);

    /** Paints into a canvas: `canvas` draws on the image that `pixels` writes to, with its origin
        at `origin` image pixels and its clip inside `area` (view pixels). */
    Brush (juce::Graphics& canvas, const juce::Image::BitmapData& pixels, juce::Point<int> origin,
           juce::Rectangle<int> area, PathFiller& filler);

    Brush (const Brush&) = delete;
    Brush& operator= (const Brush&) = delete;

    juce::Graphics& graphics() noexcept { return g; }

    void setColour (juce::Colour colour);
    void setGradientFill (const juce::ColourGradient& gradient);

    /** Cleared paths to build the next shape, and the centre line of the next stroke, in. They
        keep their storage from one shape to the next, so that a frame's thousands of small
        shapes are built without allocating. */
    juce::Path& newShape();
    juce::Path& newCentreLine();

    /** Fills a shape with the current colour or gradient under a clip of its own bounds. */
    void fill (const juce::Path& shape);

    /** Fills the outline of `centre` (not newShape()) stroked with `type`, as fill() fills it. */
    void fillStroke (const juce::Path& centre, const juce::PathStrokeType& type);

    /** Fills a shape as Graphics::fillPath does, for shapes about as large as the clip. */
    void fillPath (const juce::Path& shape);

    /** The format of opaque images kept between frames: that of the pixels painted into, which
        takes them as a plain copy of their rows. */
    juce::Image::PixelFormat keptFormat() const noexcept { return pixels != nullptr ? pixels->pixelFormat : juce::Image::RGB; }

    /** Draws an opaque image of the canvas' format, or an RGB one onto ARGB pixels, at (x, y); in
        a canvas its rows are copied. */
    void drawImageAt (const juce::Image& image, int x, int y);

    /** Narrows the clip until the matching restoreState(). */
    void saveState();
    bool reduceClipRegion (juce::Rectangle<int> area);
    void restoreState();

private:
    void fillThroughRenderer (const juce::Path& shape);

    juce::Graphics& g;
    juce::Path nextShape;
    juce::Path nextCentreLine;
    const juce::Image::BitmapData* pixels = nullptr;
    PathFiller* filler = nullptr;
    juce::Point<int> origin;
    juce::AffineTransform toPixels;
    juce::Rectangle<int> clip; ///< image pixels
    std::vector<juce::Rectangle<int>> savedClips;
    juce::PixelARGB colour;
    bool solid = true;
};
} // namespace sprael::render
