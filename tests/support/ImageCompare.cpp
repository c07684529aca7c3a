/*
 * Counts the pixels whose colours differ by walking both images through read-only views. The loop
 * takes its bounds from a, so b must be at least as large.
 */
#include "support/ImageCompare.h"

namespace sprael::test
{
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += pa.getPixelColour (x, y) != pb.getPixelColour (x, y) ? 1 : 0;
    return differing;
}
} // namespace sprael::test
