#include "garden/GardenCanvas.h"

#include "ui/OpaqueImageCopy.h"

#include <algorithm>
#include <cstring>

namespace sprael
{
void GardenCanvas::paint (juce::Graphics& g, juce::Point<int> origin, juce::Point<int> size, juce::Range<int> partlyCoveredRows,
                          const std::function<void (GardenBrush&)>& paintScene)
{
    const auto area = g.getClipBounds().getIntersection ({ size.x, size.y });
    if (area.isEmpty())
        return;
    prepare ({ std::max (0, origin.x), std::max (0, origin.y) }, size);

    {
        const juce::Image::BitmapData pixels (backing, juce::Image::BitmapData::readWrite);
        const auto rows = partlyCoveredRows.getIntersectionWith (area.getVerticalRange());
        clearToBlack (pixels, juce::Rectangle<int> (area.getX(), rows.getStart(), area.getWidth(), rows.getLength()) + viewOrigin);
        juce::Graphics onCanvas (backing);
        onCanvas.setOrigin (viewOrigin);
        onCanvas.reduceClipRegion (area);
        GardenBrush brush (onCanvas, pixels, viewOrigin, area, filler);
        paintScene (brush);
    }
    ui::OpaqueImageCopy::draw (g, view);
}

void GardenCanvas::prepare (juce::Point<int> origin, juce::Point<int> size)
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

void GardenCanvas::clearToBlack (const juce::Image::BitmapData& pixels, juce::Rectangle<int> area)
{
    // The view is opaque, so nothing is painted beneath it; the few pixels the scene covers only
    // partly (along the ground line) blend over opaque black instead of over the last frame.
    const auto rowBytes = static_cast<size_t> (area.getWidth() * pixels.pixelStride);
    for (auto y = area.getY(); y < area.getBottom(); ++y)
        std::memset (pixels.getPixelPointer (area.getX(), y), 0, rowBytes);
}
} // namespace sprael
