/*
 * Checks what the garden tells the user: the status line, the hint cards and the painted gauge and
 * signpost. The table tests call GardenReadouts with plain numbers, while the others drive a
 * GardenRig, setting parameters and playing sines before reading the view or painting it into an
 * image. Pixel expectations are mostly blended from a picture of the same garden painted without
 * water, so the background need not be known. Coordinates are pixels of the view at the rig's
 * default size, except where a test resizes it.
 */
#include "garden/GardenReadouts.h"
#include "garden/GardenTestSupport.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace sprael
{
namespace
{
using test::GardenRig;
using test::mouseAt;

// Besides being the expected texts, these three decide which position the hint test checks for a
// card.
const juce::String pressPlay { "Press play in your DAW: the plants drink while the music plays." };
const juce::String warning { "Too much water! The master is louder than the seed. Turn Water down to 100 %." };
const juce::String grabTheCan { "Grab the watering can and pour it over your track." };

// The middle dot and the tick mark are written as UTF-8 bytes, and a juce::String made straight
// from a char pointer expects plain ASCII.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

//==============================================================================
TEST (GardenStatusTable, FirstMatchingConditionWins)
{
    struct Case
    {
        bool hasSignal;
        float wilt, ripeness;
        GardenStatus status;
        juce::uint32 colour;
    };
    // Rows come in pairs around each limit, and each limit is exclusive: wilt must exceed 0.6 or
    // 0.15, ripeness 0.5. Wilt is asked before ripeness, so 0.16 with a ripeness of 0.9 is still
    // too loud, and a missing signal overrides both. The colour for no status is fully
    // transparent.
    const Case cases[] = {
        { false, 0.9f, 0.9f, GardenStatus::none, 0x00000000 },
        { true, 0.61f, 0.0f, GardenStatus::wayTooLoud, 0xffc0392b },
        { true, 0.6f, 0.9f, GardenStatus::tooLoud, 0xffc77a1e },
        { true, 0.16f, 0.9f, GardenStatus::tooLoud, 0xffc77a1e },
        { true, 0.15f, 0.9f, GardenStatus::ripe, 0xff2e8a47 },
        { true, 0.0f, 0.51f, GardenStatus::ripe, 0xff2e8a47 },
        { true, 0.0f, 0.5f, GardenStatus::thirsty, 0xff8a7a1e },
        { true, 0.1f, 0.0f, GardenStatus::thirsty, 0xff8a7a1e },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.wilt) + " / " + juce::String (c.ripeness));
        const auto status = GardenReadouts::statusFor (c.hasSignal, c.wilt, c.ripeness);
        EXPECT_EQ (status, c.status);
        EXPECT_EQ (GardenReadouts::statusColour (status).getARGB(), c.colour);
    }
}

TEST (GardenStatusTable, LinesNameTheStateTheReadingAndTheTarget)
{
    struct Case
    {
        GardenStatus status;
        float loudness;
        double target;
        const char* text;
    };
    // Readings are rounded to one decimal, so -13.96 shows as -14.0 with its zero kept, and
    // targets appear as whole numbers. Without a status the line is empty whatever the reading.
    const Case cases[] = {
        { GardenStatus::tooLoud, -8.27f, -11.0, "Too loud: -8.3 LUFS  \xc2\xb7  target -11, the plants wilt" },
        { GardenStatus::wayTooLoud, -4.04f, -9.0, "Way too loud: -4.0 LUFS  \xc2\xb7  target -9, the plants die" },
        { GardenStatus::ripe, -13.96f, -14.0, "Ripe \xe2\x9c\x93  -14.0 LUFS  \xc2\xb7  target -14" },
        { GardenStatus::thirsty, -200.0f, -14.0, "Thirsty: -200.0 LUFS  \xc2\xb7  target -14" },
        { GardenStatus::thirsty, -21.56f, -14.0, "Thirsty: -21.6 LUFS  \xc2\xb7  target -14" },
        { GardenStatus::none, -14.0f, -14.0, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (GardenReadouts::statusLine (c.status, c.loudness, c.target), utf8 (c.text));
}

TEST (GardenStatusTable, TheViewReadsTheSeedOfTheSettings)
{
    GardenRig rig;
    rig.setPlain (ids::seed, 1.0f);
    // Seed 1 aims at -11, so this music is 2.73 LU too loud. The expected wilt of 0.365 lies
    // between the limits 0.15 and 0.6, which makes it too loud but not way too loud.
    rig.playSine (GardenRig::amplitudeFor (-8.27), 16.0);
    auto& garden = rig.garden();
    EXPECT_NEAR (garden.model().getWilt(), 0.365f, 0.03f);
    EXPECT_EQ (garden.statusLevel(), GardenStatus::tooLoud);
    // Only the whole number is compared, because the loudness is measured from real audio and its
    // decimal may move.
    EXPECT_TRUE (garden.statusLine().startsWith ("Too loud: -8."));
    EXPECT_TRUE (garden.statusLine().endsWith (utf8 (" LUFS  \xc2\xb7  target -11, the plants wilt")));
}

//==============================================================================
struct HintScenario
{
    const char* name;
    // Empty is not the same as quiet music: no audio is processed at all.
    std::optional<double> loudness; ///< music at this loudness for 16 s, or none
    double pause; ///< seconds without music afterwards
    float water;
    bool holdCan;
    std::vector<juce::String> texts;
};

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const HintScenario& c, std::ostream* os) { *os << c.name; }

class GardenHints : public ::testing::TestWithParam<HintScenario>
{
};

// Runs each case in a fixed order: music, pause, grabbing the can, then the water setting. The
// cards are read without another tick after that.
TEST_P (GardenHints, ShowTheCardsTheStateCallsFor)
{
    const auto& s = GetParam();
    GardenRig rig;
    if (s.loudness)
        rig.playSine (GardenRig::amplitudeFor (*s.loudness), 16.0);
    rig.idle (s.pause);
    auto& garden = rig.garden();
    if (s.holdCan)
    {
        // The press must land on the can, so it asks the view where the can is.
        garden.mouseDown (mouseAt (garden, garden.getCanPos()));
        // One more tick lets the garden notice the held can. While music is playing that tick must
        // carry music too, or the case would turn into one where it has just stopped; after a
        // pause it must stay silent.
        if (s.loudness && s.pause < 0.01)
            rig.playSine (GardenRig::amplitudeFor (*s.loudness), GardenRig::tickMs / 1000.0);
        else
            rig.tickAfter (GardenRig::tickMs);
    }
    // Set after the last tick, so nothing earlier in the case, such as the pouring, can change the
    // percentage the cards are asked about.
    rig.setPlain (ids::water, s.water);

    const auto cards = GardenReadouts::hintCards (garden, rig.plain (ids::water));
    // The loop below indexes the expected texts by card, so a different count has to end the test
    // here.
    ASSERT_EQ (static_cast<size_t> (cards.size()), s.texts.size());
    for (int i = 0; i < cards.size(); ++i)
    {
        const auto& card = cards.getReference (i);
        EXPECT_EQ (card.text, s.texts[static_cast<size_t> (i)]);
        // Only the card about too much water is flagged as a warning.
        EXPECT_EQ (card.warning, card.text == warning);
        if (card.text == pressPlay)
        {
            // Centred across the view of 1072 px: 371 + 330 / 2 = 536. The warning card, wider by
            // 50, starts 25 further left to share that centre.
            EXPECT_EQ (card.area, juce::Rectangle<float> (371.0f, 56.0f, 330.0f, 48.0f));
        }
        if (card.text == warning)
        {
            EXPECT_EQ (card.area, juce::Rectangle<float> (346.0f, 56.0f, 380.0f, 48.0f));
        }
        if (card.text == grabTheCan)
        {
            // This card is tied to the can, 70 px right of and 34 px below its position, and not
            // to the view.
            EXPECT_EQ (card.area, juce::Rectangle<float> (garden.getCanPos().x + 70.0f, garden.getCanPos().y + 34.0f, 250.0f, 46.0f));
        }
    }
    garden.mouseUp (mouseAt (garden, garden.getCanPos()));
}

// The cards are compared in order, the warning before the can hint. 0.4 and 0.5 % of water lie on
// either side of the limit below which the garden counts as dry. In the last case the plants still
// suffer, but with the music stopped the call to press play replaces the warning.
INSTANTIATE_TEST_SUITE_P (
    Garden, GardenHints,
    ::testing::Values (HintScenario { "NothingHeard", std::nullopt, 0.0, 0.0f, false, {} },
                       HintScenario { "PouringWithoutMusic", std::nullopt, 0.0, 0.0f, true, { pressPlay } },
                       HintScenario { "RipeAndDry", -14.0, 0.0, 0.0f, false, { grabTheCan } },
                       HintScenario { "RipeWithADropOfWater", -14.0, 0.0, 0.4f, false, { grabTheCan } },
                       HintScenario { "RipeAndWatered", -14.0, 0.0, 0.5f, false, {} },
                       HintScenario { "PouringWithMusic", -14.0, 0.0, 0.0f, true, {} },
                       HintScenario { "WayTooLoud", -8.0, 0.0, 0.0f, false, { warning, grabTheCan } },
                       HintScenario { "WayTooLoudWhilePouring", -8.0, 0.0, 0.0f, true, { warning } },
                       HintScenario { "WayTooLoudPouringAfterTheMusicStopped", -8.0, 0.5, 0.0f, true, { pressPlay } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
/** The painted garden of a rig, with helpers to probe its pixels. */
class GardenPixels : public ::testing::Test
{
protected:
    juce::Colour at (const juce::Image& image, float x, float y) const
    {
        return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
    }

    // Compares red, green and blue one by one and ignores alpha. The default tolerance absorbs
    // rounding from blending.
    static bool near (juce::Colour a, juce::Colour b, int tolerance = 4)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // No tick or audio comes between setting and painting, so two pictures from one test differ
    // only by the water.
    juce::Image paintWithWater (float percent)
    {
        rig.setPlain (ids::water, percent);
        return test::paintGarden (rig.garden());
    }

    GardenRig rig;
};

TEST_F (GardenPixels, CoversEveryPixel)
{
    // The silent garden has to come first, as the same rig goes on to play the music.
    for (const bool withMusic : { false, true })
    {
        if (withMusic)
            rig.playSine (GardenRig::amplitudeFor (-14.0), 9.0);
        const auto image = test::paintGarden (rig.garden());
        for (int y = 0; y < image.getHeight(); y += 3)
            for (int x = 0; x < image.getWidth(); x += 3)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << x << ", " << y;
    }
}

TEST_F (GardenPixels, TheKeptSkyAndSoilFollowTheSunAndTheSize)
{
    auto& garden = rig.garden();
    // Painted only to fill the kept images at the old sun and size; the picture itself is not
    // needed.
    test::paintGarden (garden);
    rig.setPlain (ids::sun, -100.0f);
    garden.setBounds (0, 0, 800, 400);
    const auto kept = test::paintGarden (garden);

    // Shares the processor and therefore the settings, but has nothing kept from an earlier paint.
    // Matching colours show that the first view renewed its images.
    GardenView fresh (rig.processor);
    fresh.setBounds (0, 0, 800, 400);
    const auto direct = test::paintGarden (fresh);
    for (const auto& p : { juce::Point<int> (10, 5), juce::Point<int> (300, 150), juce::Point<int> (10, 268),
                           juce::Point<int> (400, 300), juce::Point<int> (790, 395) })
        EXPECT_EQ (kept.getPixelAt (p.x, p.y).getARGB(), direct.getPixelAt (p.x, p.y).getARGB()) << p.toString();
}

TEST_F (GardenPixels, TheGaugeTubeFillsToTheHundredMark)
{
    // The tube is 253.6 px high and holds 130 %, so 100 % reaches 253.6 / 1.3 = 195.1 px up from y
    // 299.6, which is y 104.5.
    const auto empty = paintWithWater (0.0f);
    const auto full = paintWithWater (130.0f);
    const juce::Colour deep (0xff2f6fb8);

    // Tube x 1006 .. 1034, y 46 .. 299.6: full of the deeper blue inside, untouched outside.
    const auto water = [&] (float x, float y) {
        // Water is painted at 90 % opacity, so the empty tube shines through and has to be part of
        // the expected colour.
        return at (empty, x, y).overlaidWith (deep.withAlpha (0.9f));
    };
    // Points 2 to 3 px inside each edge of the tube; the next group lies 3 px outside, clear of
    // the antialiased rim.
    for (const auto& p : { juce::Point<float> (1008.0f, 200.0f), juce::Point<float> (1032.0f, 200.0f),
                           juce::Point<float> (1020.0f, 49.0f), juce::Point<float> (1020.0f, 297.0f) })
        EXPECT_TRUE (near (at (full, p.x, p.y), water (p.x, p.y))) << p.toString();
    for (const auto& p : { juce::Point<float> (1003.0f, 200.0f), juce::Point<float> (1037.0f, 200.0f),
                           juce::Point<float> (1020.0f, 43.0f), juce::Point<float> (1020.0f, 302.0f) })
        EXPECT_TRUE (near (at (full, p.x, p.y), at (empty, p.x, p.y), 1)) << p.toString();

    // At 100 % the water reaches the mark at y 104.5 and no further.
    const auto hundred = paintWithWater (100.0f);
    // At 100 % the water still has its lighter shade, unlike the 130 % above.
    const auto normal = juce::Colour (0xff4fa3e0);
    EXPECT_TRUE (near (at (hundred, 1020.0f, 108.0f), empty.getPixelAt (1020, 108).overlaidWith (normal.withAlpha (0.9f))));
    EXPECT_TRUE (near (at (hundred, 1020.0f, 101.0f), at (empty, 1020.0f, 101.0f), 1));
    // x 1002 is left of the tube, so this finds the mark's line where no water can colour it. It
    // must be clearly darker than the background 4 px below.
    const auto mark = at (hundred, 1002.0f, 104.0f);
    EXPECT_LT (mark.getBrightness(), at (hundred, 1002.0f, 108.0f).getBrightness() - 0.2f);
    EXPECT_TRUE (near (at (hundred, 1002.0f, 108.0f), at (empty, 1002.0f, 108.0f), 1));
}

TEST_F (GardenPixels, AboveOneHundredPointFivePercentTheWaterTurnsDeeperBlue)
{
    struct Case
    {
        float water;
        juce::uint32 colour;
    };
    // One empty picture serves both cases, since only the water differs. The probe at y 200 lies
    // well under the surface at either level.
    const auto empty = paintWithWater (0.0f);
    for (const auto& c : { Case { 100.5f, 0xff4fa3e0 }, Case { 100.6f, 0xff2f6fb8 } })
    {
        SCOPED_TRACE (c.water);
        const auto image = paintWithWater (c.water);
        EXPECT_TRUE (near (at (image, 1020.0f, 200.0f),
                           empty.getPixelAt (1020, 200).overlaidWith (juce::Colour (c.colour).withAlpha (0.9f))));
    }
}

TEST_F (GardenPixels, TheSignpostStandsWhereThePlantsWillGrow)
{
    // The card spans x 336 .. 736 and y 179.6 .. 299.6 and only shows without signal.
    const juce::Colour card (0xfff7e6c4);
    // The frame and post are thin or lie on an edge where colours mix, hence the wide tolerance of
    // 40 below.
    const juce::Colour wood (0xff8a5a35);
    const auto waiting = test::paintGarden (rig.garden());
    // Four points 6 to 9 px inside the card, one near each side. The group after next lies about 6
    // px outside and must not show its colour.
    for (const auto& p : { juce::Point<float> (345.0f, 250.0f), juce::Point<float> (727.0f, 250.0f),
                           juce::Point<float> (536.0f, 186.0f), juce::Point<float> (400.0f, 293.0f) })
        EXPECT_TRUE (near (at (waiting, p.x, p.y), card)) << p.toString();
    for (const auto& p : { juce::Point<float> (336.0f, 250.0f), juce::Point<float> (736.0f, 250.0f),
                           juce::Point<float> (536.0f, 180.0f), juce::Point<float> (536.0f, 310.0f) })
        EXPECT_TRUE (near (at (waiting, p.x, p.y), wood, 40)) << p.toString();
    for (const auto& p : { juce::Point<float> (330.0f, 250.0f), juce::Point<float> (742.0f, 250.0f),
                           juce::Point<float> (536.0f, 174.0f), juce::Point<float> (400.0f, 305.0f) })
        EXPECT_FALSE (near (at (waiting, p.x, p.y), card, 12)) << p.toString();

    rig.playSine (GardenRig::amplitudeFor (-14.0), 1.0);
    // Without a signal the sign would rightly still stand, and the last check would fail for the
    // wrong reason.
    ASSERT_TRUE (rig.garden().model().getHasSignal());
    const auto growing = test::paintGarden (rig.garden());
    EXPECT_FALSE (near (at (growing, 345.0f, 250.0f), card, 12));
}
} // namespace
} // namespace sprael
