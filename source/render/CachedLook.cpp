#include "render/CachedLook.h"

#include "render/OpaqueImageCopy.h"

#include <cmath>

namespace sprael::render
{
CachedLook::CachedLook (juce::Component& component, Backdrop paintBeneath)
    : owner (component), backdrop (std::move (paintBeneath))
{
}

void CachedLook::keep (juce::Component& component, Backdrop paintBeneath)
{
    component.setCachedComponentImage (new CachedLook (component, std::move (paintBeneath)));
}

void CachedLook::paint (juce::Graphics& g)
{
    const auto unitScale = std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) < 1.0e-4f;
    if (! unitScale || owner.getAlpha() < 1.0f)
    {
        owner.paintEntireComponent (g, false);
        return;
    }

    const auto bounds = owner.getLocalBounds();
    // Where the control lies in the window: a move puts it over another part of its parent's look.
    const auto origin = owner.getTopLevelComponent()->getLocalPoint (&owner, juce::Point<int>());
    if (image.isNull() || view.getBounds() != bounds || imageOrigin != origin || imagePosition != owner.getPosition())
        makeImage (bounds, origin);
    repaintStaleParts (bounds);

    // The parent's paint may have left a translucent colour behind, which would fade the image.
    g.setColour (juce::Colours::black);
    OpaqueImageCopy::draw (g, view);
}

void CachedLook::makeImage (juce::Rectangle<int> bounds, juce::Point<int> origin)
{
    // The image keeps the window's pixel grid, so that every coordinate rounds as it does when
    // the control paints into the window; only the rows it covers are ever touched. It has one
    // column more than the control, as the renderer clamps shapes to the clip's right edge a
    // 256th short of it, which would shade the last column of a clip the control's width.
    imageOrigin = { std::max (0, origin.x), std::max (0, origin.y) };
    image = juce::Image (juce::Image::RGB, imageOrigin.x + bounds.getWidth() + 1, imageOrigin.y + std::max (1, bounds.getHeight()), false,
                         juce::SoftwareImageType());
    view = image.getClippedImage (bounds + imageOrigin);
    imagePosition = owner.getPosition();
    validArea.clear();
}

void CachedLook::repaintStaleParts (juce::Rectangle<int> bounds)
{
    if (validArea.containsRectangle (bounds))
        return;

    juce::Graphics onImage (image);
    onImage.setOrigin (imageOrigin);
    auto stale = juce::RectangleList<int> (bounds.withWidth (bounds.getWidth() + 1));
    stale.subtract (validArea);
    onImage.reduceClipRegion (stale);
    {
        const juce::Graphics::ScopedSaveState beneath (onImage);
        onImage.setOrigin (-imagePosition);
        backdrop (onImage);
    }
    // The parent clips a child to its bounds, and so the control's own shapes to them.
    onImage.reduceClipRegion (bounds);
    owner.paintEntireComponent (onImage, false);
    validArea = bounds;
}

bool CachedLook::invalidateAll()
{
    validArea.clear();
    return true;
}

bool CachedLook::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void CachedLook::releaseResources()
{
    image = {};
    validArea.clear();
}
} // namespace sprael::render
