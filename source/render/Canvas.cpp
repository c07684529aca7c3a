#include "render/Canvas.h"

#include "render/OpaqueImageCopy.h"
#include "render/SoftwareTarget.h"

#include <algorithm>
#include <cstring>

namespace sprael::render
{
void Canvas::paint (juce::Graphics& g, juce::Point<int> origin, juce::Point<int> size, juce::Range<int> partlyCoveredRows,
                    const std::function<void (Brush&)>& paintScene)
{
    const auto area = g.getClipBounds().getIntersection ({ size.x, size.y });
    if (area.isEmpty())
        return;
    if (auto target = render::SoftwareTarget::of (g); target && paintsDirectlyInto (*target, origin))
        paintDirectly (g, *target, area, partlyCoveredRows, paintScene);
    else
        paintOnCanvas (g, origin, size, area, partlyCoveredRows, paintScene);
}

bool Canvas::paintsDirectlyInto (const render::SoftwareTarget& target, juce::Point<int> origin)
{
    // The window's pixels are the canvas' own where its grid is the canvas' grid, so every
    // coordinate is rounded alike, and where one rectangle clips, as the filler clips.
    return target.offset == canvasOriginFor (origin) && target.clip.getNumRectangles() == 1;
}

void Canvas::paintDirectly (juce::Graphics& g, render::SoftwareTarget& target, juce::Rectangle<int> area,
                            juce::Range<int> partlyCoveredRows, const std::function<void (Brush&)>& paintScene)
{
    const juce::Image::BitmapData pixels (target.image, juce::Image::BitmapData::readWrite);
    clearToBlack (pixels, rowsToClear (area, partlyCoveredRows) + target.offset);
    // The scene's colours and clips stay with this frame of the garden.
    const juce::Graphics::ScopedSaveState saved (g);
    Brush brush (g, pixels, target.offset, area, filler);
    paintScene (brush);
}

void Canvas::paintOnCanvas (juce::Graphics& g, juce::Point<int> origin, juce::Point<int> size, juce::Rectangle<int> area,
                            juce::Range<int> partlyCoveredRows, const std::function<void (Brush&)>& paintScene)
{
    prepare (canvasOriginFor (origin), size);
    {
        const juce::Image::BitmapData pixels (backing, juce::Image::BitmapData::readWrite);
        clearToBlack (pixels, rowsToClear (area, partlyCoveredRows) + viewOrigin);
        juce::Graphics onCanvas (backing);
        onCanvas.setOrigin (viewOrigin);
        onCanvas.reduceClipRegion (area);
        Brush brush (onCanvas, pixels, viewOrigin, area, filler);
        paintScene (brush);
    }
    render::OpaqueImageCopy::draw (g, view);
}

juce::Point<int> Canvas::canvasOriginFor (juce::Point<int> origin)
{
    return { std::max (0, origin.x), std::max (0, origin.y) };
}

juce::Rectangle<int> Canvas::rowsToClear (juce::Rectangle<int> area, juce::Range<int> partlyCoveredRows)
{
    const auto rows = partlyCoveredRows.getIntersectionWith (area.getVerticalRange());
    return { area.getX(), rows.getStart(), area.getWidth(), rows.getLength() };
}

void Canvas::prepare (juce::Point<int> origin, juce::Point<int> size)
{
    if (backing.isValid() && origin == viewOrigin && size == viewSize)
        return;
    // Opaque pixels: blending onto them gives the colours it gives in an ARGB image, and the
    // window takes them in a copy rather than a blend.
    backing = juce::Image (juce::Image::RGB, origin.x + size.x, origin.y + size.y, false, juce::SoftwareImageType());
    view = backing.getClippedImage ({ origin.x, origin.y, size.x, size.y });
    viewOrigin = origin;
    viewSize = size;
}

void Canvas::clearToBlack (const juce::Image::BitmapData& pixels, juce::Rectangle<int> area)
{
    // The view is opaque, so nothing is painted beneath it; the few pixels the scene covers only
    // partly (along the ground line) blend over opaque black instead of over the last frame.
    const auto width = static_cast<size_t> (area.getWidth());
    for (auto y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* row = pixels.getPixelPointer (area.getX(), y);
        if (pixels.pixelFormat == juce::Image::ARGB)
            std::fill_n (reinterpret_cast<juce::PixelARGB*> (row), width, juce::PixelARGB (0xff, 0, 0, 0));
        else
            std::memset (row, 0, width * static_cast<size_t> (pixels.pixelStride));
    }
}
} // namespace sprael::render
