/*
 * Draws an RGB image at a Graphics' origin by writing its pixels straight into the software
 * renderer's ARGB image, or through the framework where the conditions for that don't hold.
 * copyDirectly() makes its checks before the first pixel is written, so false means nothing has
 * been drawn and draw() can still paint the whole image. copyArea() then copies each clip
 * rectangle row by row.
 */
#include "ui/OpaqueImageCopy.h"

#include "ui/PixelRuns.h"

namespace sprael::ui
{
namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleClip = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;

/** Reaches the renderer's current state, which it keeps to itself. */
struct SoftwareRendererState : juce::LowLevelGraphicsSoftwareRenderer
{
    static SoftwareState& of (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        // Naming the member through the derived type gets past its protected access; the pointer
        // to member still has the base's type, so it applies to a renderer that isn't a
        // SoftwareRendererState.
        return *(renderer.*(&SoftwareRendererState::stack));
    }
};
} // namespace

void OpaqueImageCopy::draw (juce::Graphics& g, const juce::Image& image)
{
    if (! copyDirectly (g, image))
        g.drawImageAt (image, 0, 0);
}

bool OpaqueImageCopy::copyDirectly (juce::Graphics& g, const juce::Image& image)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr || image.getFormat() != juce::Image::RGB)
        return false;
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
    // Rows are read as packed PixelRGB, so a wider pixel spacing would shift the colours.
    if (source.pixelStride != sizeof (juce::PixelRGB))
        return false;

    auto& state = SoftwareRendererState::of (*renderer);
    if (state.image.getFormat() != juce::Image::ARGB || ! state.transform.isOnlyTranslated
        || state.fillType.colour.getAlpha() != 0xff)
        return false;
    if (state.clip == nullptr)
        return true; // clipped away entirely
    // An edge table clip can cover pixels partly, and those the renderer blends.
    const auto* rectangles = dynamic_cast<const RectangleClip*> (state.clip.get());
    if (rectangles == nullptr)
        return false;

    const auto offset = state.transform.offset;
    // Keeps every copied pixel inside both images, whatever the clip holds.
    const auto area = (image.getBounds() + offset).getIntersection (state.image.getBounds());
    for (const auto& r : rectangles->clip)
        copyArea (state.image, source, r.getIntersection (area), offset);
    return true;
}

void OpaqueImageCopy::copyArea (juce::Image& destination, const juce::Image::BitmapData& source, juce::Rectangle<int> area,
                                juce::Point<int> offset)
{
    if (area.isEmpty())
        return;
    const juce::Image::BitmapData pixels (destination, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                          juce::Image::BitmapData::readWrite);
    for (int y = 0; y < area.getHeight(); ++y)
    {
        auto* to = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        // Subtracting the offset leads back to the source: with offset (10, 5), an area at (30,
        // 20) starts reading at source pixel (20, 15).
        const auto* from = reinterpret_cast<const juce::PixelRGB*> (source.getPixelPointer (area.getX() - offset.x, area.getY() + y - offset.y));
        PixelRuns::copyOpaque (to, from, area.getWidth());
    }
}
} // namespace sprael::ui
