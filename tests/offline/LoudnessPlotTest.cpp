#include "offline/LoudnessPlot.h"
#include "dsp/engine/ProductRules.h"
#include "dsp/stages/Limiter.h"
#include "support/ImageCompare.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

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
    const auto atDefault = ceilingRow (LoudnessPlot::render (in, out, -14.0, rules::ceilingDbtpOf (dsp::Limiter::defaultCeiling), "default"));
    const auto atMinus2 = ceilingRow (LoudnessPlot::render (in, out, -14.0, -2.0, "broadcast"));
    const auto atMinus6 = ceilingRow (LoudnessPlot::render (in, out, -14.0, -6.0, "lowest"));
    ASSERT_GT (atDefault, 0);
    EXPECT_GT (atMinus2, atDefault);
    // The panel runs from -24 to 0 dBTP: the step from -2 to -6 is four times that from -1 to -2.
    EXPECT_NEAR (atMinus6 - atMinus2, 4.0 * (atMinus2 - atDefault) / 0.99, 3.0);
}

// Several files mastered side by side each draw their plot. The typefaces load a glyph the first
// time they meet it, so every round's title holds characters no plot has drawn before, and four
// plots meet them at once: they must neither crash nor draw differently.
TEST (LoudnessPlot, RendersSideBySide)
{
    const LoudnessReport in, out;
    for (int round = 0; round < 12; ++round)
    {
        juce::String title;
        for (int k = 0; k < 48; ++k)
            title += juce::String::charToString (static_cast<juce::juce_wchar> (0x0400 + 48 * round + k));
        std::vector<juce::Image> images (4);
        std::vector<std::thread> threads;
        for (auto& image : images)
            threads.emplace_back ([&in, &out, &title, &image] { image = LoudnessPlot::render (in, out, -14.0, -1.0, title); });
        for (auto& thread : threads)
            thread.join();
        for (const auto& image : images)
            EXPECT_EQ (test::differingPixels (image, images.front()), 0) << "round " << round;
    }
}
} // namespace sprael::offline
