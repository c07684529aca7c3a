#include "render/Brush.h"

#include "render/PixelRuns.h"

#include <cmath>

namespace sprael::render
{
namespace
{
bool isUnitScale (juce::Graphics& g)
{
    return std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f;
}
} // namespace

Brush::Brush (juce::Graphics& target) : g (target)
{
}

Brush::Brush (juce::Graphics& canvas, const juce::Image::BitmapData& canvasPixels, juce::Point<int> canvasOrigin,
              juce::Rectangle<int> area, PathFiller& pathFiller)
    : g (canvas),
      pixels (&canvasPixels),
      filler (&pathFiller),
      origin (canvasOrigin),
      toPixels (juce::AffineTransform::translation (static_cast<float> (canvasOrigin.x), static_cast<float> (canvasOrigin.y))),
      clip ((area + canvasOrigin).getIntersection ({ canvasPixels.width, canvasPixels.height }))
{
    jassert (isUnitScale (canvas));
}

void Brush::setColour (juce::Colour newColour)
{
    g.setColour (newColour);
    colour = newColour.getPixelARGB();
    solid = true;
}

void Brush::setGradientFill (const juce::ColourGradient& gradient)
{
    g.setGradientFill (gradient);
    solid = false;
}

juce::Path& Brush::newShape()
{
    nextShape.clear();
    return nextShape;
}

juce::Path& Brush::newCentreLine()
{
    nextCentreLine.clear();
    return nextCentreLine;
}

void Brush::fillStroke (const juce::Path& centre, const juce::PathStrokeType& type)
{
    jassert (&centre != &nextShape);
    type.createStrokedPath (nextShape, centre, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fill (nextShape);
}

void Brush::fill (const juce::Path& outline)
{
    if (filler == nullptr || ! solid)
    {
        fillThroughRenderer (outline);
        return;
    }
    // The renderer would clamp the shape's edges to the same whole-pixel box.
    const auto area = (outline.getBounds().getSmallestIntegerContainer() + origin).getIntersection (clip);
    filler->fill (*pixels, area, outline, toPixels, colour);
}

void Brush::fillPath (const juce::Path& shape)
{
    if (filler == nullptr || ! solid)
        g.fillPath (shape);
    else
        filler->fill (*pixels, clip, shape, toPixels, colour);
}

void Brush::fillThroughRenderer (const juce::Path& shape)
{
    // The software renderer sizes a path's edge table to the current clip, so without a clip of
    // the shape's own bounds every dot, leaf and drop would cost as much as a shape the height of
    // the garden. The pixels are the same either way. At 1:1 the whole pixels around the bounds
    // hold every touched pixel; in a scaled window one more pixel keeps the clip's own soft edge
    // away from the shape.
    const auto area = shape.getBounds().expanded (isUnitScale (g) ? 0.0f : 1.0f).getSmallestIntegerContainer();
    const juce::Graphics::ScopedSaveState saved (g);
    if (g.reduceClipRegion (area))
        g.fillPath (shape);
}

void Brush::drawImageAt (const juce::Image& image, int x, int y)
{
    // Onto the window's ARGB pixels an RGB image is set opaque, as the renderer draws it.
    if (pixels == nullptr || ! render::PixelRuns::copiesOpaque (image.getFormat(), pixels->pixelFormat))
    {
        g.drawImageAt (image, x, y);
        return;
    }

    const auto target = juce::Rectangle<int> (x, y, image.getWidth(), image.getHeight()) + origin;
    const auto area = target.getIntersection (clip);
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    for (auto row = area.getY(); row < area.getBottom(); ++row)
        render::PixelRuns::copyOpaqueRow (pixels->getPixelPointer (area.getX(), row), pixels->pixelFormat,
                                          source.getPixelPointer (area.getX() - target.getX(), row - target.getY()),
                                          source.pixelFormat, area.getWidth());
}

void Brush::saveState()
{
    g.saveState();
    savedClips.push_back (clip);
}

bool Brush::reduceClipRegion (juce::Rectangle<int> area)
{
    clip = clip.getIntersection (area + origin);
    return g.reduceClipRegion (area);
}

void Brush::restoreState()
{
    g.restoreState();
    clip = savedClips.back();
    savedClips.pop_back();
}
} // namespace sprael::render
