#include "render/KeptBackdrop.h"

#include "render/OpaqueImageCopy.h"

#include <cmath>

namespace sprael::render
{
void KeptBackdrop::draw (juce::Graphics& g, juce::Point<int> size, juce::int64 key, const Painter& paint)
{
    // Kept pixels would be stretched by a scale.
    if (std::abs (g.getInternalContext().getPhysicalPixelScaleFactor() - 1.0f) >= 1.0e-4f || size.x <= 0 || size.y <= 0)
    {
        paint (g);
        return;
    }

    if (image.isNull() || image.getWidth() != size.x || image.getHeight() != size.y || key != keptKey)
    {
        // ARGB, the window's own format, goes into it as a plain copy of rows. Opaque black
        // beneath keeps every pixel opaque, as the copy needs, whatever the paint blends.
        image = juce::Image (juce::Image::ARGB, size.x, size.y, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colours::black);
        juce::Graphics onImage (image);
        paint (onImage);
        keptKey = key;
    }

    const juce::Graphics::ScopedSaveState saved (g);
    g.setColour (juce::Colours::black); // fully opaque, whatever the caller left
    OpaqueImageCopy::draw (g, image);
}
} // namespace sprael::render
