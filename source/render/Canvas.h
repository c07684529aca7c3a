#pragma once

#include "render/Brush.h"
#include "render/PathFiller.h"
#include "render/SoftwareTarget.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace sprael::render
{
/** An image the garden paints a frame into before it goes to the window in one copy, so that
    the scene's many small shapes can be filled straight into its pixels.

    It keeps the window's pixel grid: a view whose (0, 0) lies at `origin` of the image it is
    painted on lands at `origin` of the canvas too, so every coordinate is rounded exactly as it
    would be when painting into the window. Where the window is itself such an image, an ARGB
    one of the software renderer with the view at `origin` and a clip of one rectangle, the
    frame is painted straight into it: the same pixels, without the canvas or the copy. */
class Canvas
{
public:
    /** Lets paintScene paint the part of a view of `size` that g's clip shows, with a brush on
        the canvas, and draws that part into g. g must paint at 1:1.

        paintScene must cover every pixel with opaque paint except in `partlyCoveredRows` (view
        rows), which are cleared to black first; the other rows keep the last frame until painted. */
    void paint (juce::Graphics& g, juce::Point<int> origin, juce::Point<int> size, juce::Range<int> partlyCoveredRows,
                const std::function<void (Brush&)>& paintScene);

private:
    static bool paintsDirectlyInto (const render::SoftwareTarget& target, juce::Point<int> origin);
    void paintDirectly (juce::Graphics& g, render::SoftwareTarget& target, juce::Rectangle<int> area, juce::Range<int> partlyCoveredRows,
                        const std::function<void (Brush&)>& paintScene);
    void paintOnCanvas (juce::Graphics& g, juce::Point<int> origin, juce::Point<int> size, juce::Rectangle<int> area,
                        juce::Range<int> partlyCoveredRows, const std::function<void (Brush&)>& paintScene);
    void prepare (juce::Point<int> origin, juce::Point<int> size);
    static juce::Point<int> canvasOriginFor (juce::Point<int> origin);
    static juce::Rectangle<int> rowsToClear (juce::Rectangle<int> area, juce::Range<int> partlyCoveredRows);
    static void clearToBlack (const juce::Image::BitmapData& pixels, juce::Rectangle<int> area);

    juce::Image backing; ///< RGB, origin + size
    juce::Image view; ///< the part of `backing` the view covers
    juce::Point<int> viewOrigin;
    juce::Point<int> viewSize;
    PathFiller filler;
};
} // namespace sprael::render
