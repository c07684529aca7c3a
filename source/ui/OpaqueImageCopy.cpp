#include "ui/OpaqueImageCopy.h"

#include <cstring>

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
        const auto* from = source.getPixelPointer (area.getX() - offset.x, area.getY() + y - offset.y);
        copyRow (to, from, area.getWidth());
    }
}

void OpaqueImageCopy::copyRow (juce::PixelARGB* to, const juce::uint8* from, int width)
{
    auto x = 0;
#if JUCE_LITTLE_ENDIAN && ! JUCE_ANDROID
    // Here an RGB pixel's three bytes, read as a little-endian number, are the ARGB pixel's
    // colour bits; four pixels are read in two loads instead of twelve.
    for (; x + 4 <= width; x += 4, from += 12)
    {
        juce::uint64 low;
        juce::uint32 high;
        std::memcpy (&low, from, sizeof (low));
        std::memcpy (&high, from + sizeof (low), sizeof (high));
        const auto opaque = 0xff000000u;
        const juce::uint32 quad[4] = { static_cast<juce::uint32> (low & 0xffffff) | opaque,
                                       static_cast<juce::uint32> ((low >> 24) & 0xffffff) | opaque,
                                       static_cast<juce::uint32> (low >> 48) | ((high & 0xff) << 16) | opaque, (high >> 8) | opaque };
        std::memcpy (to + x, quad, sizeof (quad));
    }
#endif
    for (; x < width; ++x, from += 3)
        to[x].set (*reinterpret_cast<const juce::PixelRGB*> (from));
}
} // namespace sprael::ui
