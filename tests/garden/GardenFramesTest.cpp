// The window's frames against reference images painted before the garden's drawing was made
// faster. Drawing the same scene with fewer, larger fills may move a few antialiased edge pixels
// by a shade; anything more is a change of the picture.
//
// SPRAEL_RECORD_GARDEN_FRAMES=1 rewrites the references from the current code instead of
// comparing. A failing comparison leaves the frame and a difference map in the build folder.
#include "garden/GardenWindowRig.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sprael
{
namespace
{
using test::GardenWindowRig;

/** Largest difference of one channel in any pixel, of 255: a step no eye finds on one pixel. */
constexpr int maxChannelDifference = 8;
/** Share of pixels that may differ at all. */
constexpr double maxDifferingShare = 0.005;

struct FrameCase
{
    const char* name;
    int seed;
    float sun;
    float water;
    float momentaryLufs; ///< what the music measures; NaN plays nothing
    bool pour;
    float scale;
};

/** Heights that rise and fall across the strip, so only some plants flower. */
float peakOf (int column)
{
    const auto k = static_cast<float> (column);
    return juce::jlimit (0.05f, 1.0f, 0.5f + 0.25f * std::sin (0.37f * k) + 0.15f * std::sin (1.3f * k + 0.5f));
}

juce::File referenceFolder()
{
    return juce::File (SPRAEL_SOURCE_DIR).getChildFile ("tests/garden/frames");
}

juce::File failureFolder()
{
    return juce::File (SPRAEL_BINARY_DIR).getChildFile ("garden-frames");
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream (image, stream);
}

struct Difference
{
    int worst = 0;
    int differing = 0;
    juce::Image map; ///< white where equal, red by the size of the difference
};

Difference compare (const juce::Image& actual, const juce::Image& expected)
{
    Difference d;
    d.map = juce::Image (juce::Image::RGB, actual.getWidth(), actual.getHeight(), true, juce::SoftwareImageType());
    const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData e (expected, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < actual.getHeight(); ++y)
    {
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto p = a.getPixelColour (x, y);
            const auto q = e.getPixelColour (x, y);
            const auto worst = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                           std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            d.worst = std::max (d.worst, worst);
            d.differing += worst > 0 ? 1 : 0;
            const auto shade = static_cast<juce::uint8> (255 - std::min (255, worst * 16));
            d.map.setPixelAt (x, y, worst > 0 ? juce::Colour (255, shade, shade) : juce::Colours::white);
        }
    }
    return d;
}

juce::Image paintCase (const FrameCase& c)
{
    GardenWindowRig rig;
    rig.setPlain (ids::seed, static_cast<float> (c.seed));
    rig.setPlain (ids::sun, c.sun);
    rig.setPlain (ids::water, c.water);
    if (std::isnan (c.momentaryLufs))
        rig.idle (1.0);
    else
        rig.play (9.0, c.momentaryLufs, peakOf);
    if (c.pour)
        rig.pour (240, 12, c.momentaryLufs, peakOf);
    return rig.render (c.scale);
}

class GardenFrames : public ::testing::TestWithParam<FrameCase>
{
};

TEST_P (GardenFrames, MatchTheReferencePicture)
{
    const auto& c = GetParam();
    const auto frame = paintCase (c);
    const auto reference = referenceFolder().getChildFile (juce::String (c.name) + ".png");

    if (juce::SystemStats::getEnvironmentVariable ("SPRAEL_RECORD_GARDEN_FRAMES", {}).isNotEmpty())
    {
        ASSERT_TRUE (writePng (frame, reference)) << reference.getFullPathName();
        return;
    }

    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    ASSERT_TRUE (expected.isValid()) << "no reference " << reference.getFullPathName();
    ASSERT_EQ (frame.getBounds(), expected.getBounds());

    const auto d = compare (frame, expected.convertedToFormat (juce::Image::ARGB));
    const auto share = static_cast<double> (d.differing) / (frame.getWidth() * frame.getHeight());
    RecordProperty ("worstChannelDifference", d.worst);
    RecordProperty ("differingPixels", d.differing);
    std::cout << c.name << ": worst channel difference " << d.worst << ", " << d.differing << " pixels differ ("
              << 100.0 * share << " %)\n";

    if (d.worst > maxChannelDifference || share > maxDifferingShare)
    {
        writePng (frame, failureFolder().getChildFile (juce::String (c.name) + ".png"));
        writePng (d.map, failureFolder().getChildFile (juce::String (c.name) + "-difference.png"));
    }
    EXPECT_LE (d.worst, maxChannelDifference);
    EXPECT_LE (share, maxDifferingShare);
}

constexpr float silent = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P (
    Garden, GardenFrames,
    ::testing::Values (FrameCase { "Waiting", 0, 0.0f, 0.0f, silent, false, 1.0f },
                       FrameCase { "RipeWhilePouring", 0, 0.0f, 0.0f, -14.0f, true, 1.0f },
                       FrameCase { "RipeWhilePouringEnlarged", 0, 0.0f, 0.0f, -14.0f, true, 1.5f },
                       FrameCase { "TooLoudInBrightSun", 0, 60.0f, 40.0f, -11.0f, false, 1.0f },
                       FrameCase { "DyingOnClub", 2, 0.0f, 100.0f, -3.0f, false, 1.0f },
                       FrameCase { "ThirstyInTheDark", 1, -100.0f, 0.0f, -22.0f, false, 1.0f },
                       FrameCase { "Overwatered", 1, 100.0f, 130.0f, -11.0f, false, 1.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (GardenKeptBackdrop, FollowsTheMoodsOfAGardenAlreadyPainted)
{
    // The same music into two windows; only the first paints before the plants wilt, so a kept
    // sky or hill image that missed the change shows up as a difference between them.
    const auto grow = [] (GardenWindowRig& rig, bool paintWhileRipe) {
        rig.play (9.0, -14.0f, peakOf);
        if (paintWhileRipe)
            rig.render();
        rig.setPlain (ids::sun, -60.0f);
        rig.play (4.0, -6.0f, peakOf);
        return rig.render();
    };
    GardenWindowRig painted, fresh;
    const auto kept = grow (painted, true);
    const auto direct = grow (fresh, false);
    ASSERT_GT (painted.garden().model().getWilt(), 0.9f);
    const auto d = compare (kept, direct);
    EXPECT_EQ (d.worst, 0) << d.differing << " pixels differ";
}

TEST (GardenKeptBackdrop, FollowsTheSunSetting)
{
    // A brighter sun leaves the sky's and hills' colours alone but widens the glow kept with
    // them; only the first window has painted with the old setting.
    GardenWindowRig painted, fresh;
    painted.play (3.0, -14.0f, peakOf);
    fresh.play (3.0, -14.0f, peakOf);
    const auto before = painted.render();
    painted.setPlain (ids::sun, 80.0f);
    fresh.setPlain (ids::sun, 80.0f);
    const auto kept = painted.render();
    ASSERT_GT (compare (before, kept).differing, 0) << "the setting changed nothing";
    const auto d = compare (kept, fresh.render());
    EXPECT_EQ (d.worst, 0) << d.differing << " pixels differ";
}
} // namespace
} // namespace sprael
