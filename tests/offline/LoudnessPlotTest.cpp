#include "offline/LoudnessPlot.h"

#include <gtest/gtest.h>

namespace sprael::offline
{
namespace
{
/** The row of the true-peak panel (the lower third) where most pixels take the ceiling's red. */
int ceilingRow (const juce::Image& image)
{
    int best = -1, bestCount = 0;
    for (int y = image.getHeight() * 2 / 3; y < image.getHeight(); ++y)
    {
        int count = 0;
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt (x, y);
            count += pixel.getRed() > 200 && pixel.getGreen() < 130 && pixel.getBlue() < 150 ? 1 : 0;
        }
        if (count > bestCount)
        {
            best = y;
            bestCount = count;
        }
    }
    return best;
}
} // namespace

// The dashed ceiling line sits where the render's ceiling is, not at the default's.
TEST (LoudnessPlot, DrawsTheCeilingItIsGiven)
{
    const LoudnessReport in, out;
    const auto atDefault = ceilingRow (LoudnessPlot::render (in, out, -14.0, -1.01, "default"));
    const auto atMinus2 = ceilingRow (LoudnessPlot::render (in, out, -14.0, -2.0, "broadcast"));
    const auto atMinus6 = ceilingRow (LoudnessPlot::render (in, out, -14.0, -6.0, "lowest"));
    ASSERT_GT (atDefault, 0);
    EXPECT_GT (atMinus2, atDefault);
    // The panel runs from -24 to 0 dBTP: the step from -2 to -6 is four times that from -1 to -2.
    EXPECT_NEAR (atMinus6 - atMinus2, 4.0 * (atMinus2 - atDefault) / 0.99, 3.0);
}
} // namespace sprael::offline
