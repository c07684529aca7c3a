/*
 * Writes an opaque image straight into the pixels behind a Graphics, one clip rectangle and one
 * row at a time, and falls back to JUCE's own image drawing when the source's pixel layout or the
 * context rules that out.
 */
#include "render/OpaqueImageCopy.h"

#include "render/PixelRuns.h"
#include "render/SoftwareTarget.h"

namespace sprael::render
{
void OpaqueImageCopy::draw (juce::Graphics& g, const juce::Image& image)
{
    if (! copyDirectly (g, image))
        g.drawImageAt (image, 0, 0);
}

bool OpaqueImageCopy::copyDirectly (juce::Graphics& g, const juce::Image& image)
{
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    // The row copy is told only the pixel format, not the stride, so the source pixels must be
    // tightly packed.
    if (! (source.pixelFormat == juce::Image::RGB && source.pixelStride == sizeof (juce::PixelRGB))
        && ! (source.pixelFormat == juce::Image::ARGB && source.pixelStride == sizeof (juce::PixelARGB)))
        return false;
    auto target = SoftwareTarget::of (g);
    if (! target)
        return false;

    // In target pixels: a 100 x 50 image at offset (10, 5) on an 80 x 40 target leaves 70 x 35
    // pixels from (10, 5). This bound keeps both reads and writes inside their images.
    const auto area = (image.getBounds() + target->offset).getIntersection (target->image.getBounds());
    for (const auto& r : target->clip)
        copyArea (target->image, source, r.getIntersection (area), target->offset);
    // Also true when the clip shows none of the image, as there is then nothing left for the
    // fallback to draw.
    return true;
}

void OpaqueImageCopy::copyArea (juce::Image& destination, const juce::Image::BitmapData& source, juce::Rectangle<int> area,
                                juce::Point<int> offset)
{
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData pixels (destination, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::readWrite);
    // Row y counts from the area's top in the target; subtracting the offset leads back to the
    // source's own coordinates.
    for (int y = 0; y < area.getHeight(); ++y)
        PixelRuns::copyOpaqueRow (pixels.getLinePointer (y), pixels.pixelFormat,
                                  source.getPixelPointer (area.getX() - offset.x, area.getY() + y - offset.y),
                                  source.pixelFormat, area.getWidth());
}
} // namespace sprael::render
