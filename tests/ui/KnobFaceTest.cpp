/*
 * Draws the theme's knobs, section titles, panels, meter wells, captions and headers into small
 * images and checks chosen pixels against the palette and the expected geometry. The tests share
 * no drawn state: a test renders what it needs through draw() or the fixture's knob() helper,
 * which also returns the centre and track radius used to aim the probes. Magenta is the background
 * that shows where nothing was painted, except in the caption test, which draws on black. Probes
 * on flat colours use near() with a small tolerance, while gradients go through onArc() and
 * isCap(), which accept a range.
 */
#include "ui/UiTestSupport.h"

#include "ui/Drawing.h"
#include "ui/Palette.h"

#if SPRAEL_HAS_RESOURCES
    #include "SpraelResources.h"
#endif

#include <cmath>

namespace sprael::test
{
namespace colours = theme::colours;

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// Rotary angles run clockwise from 12 o'clock, so 2 pi is the top again. The travel covers 1.5 pi,
// from lower left to lower right, and a proportion p lies at 1.25 pi + 1.5 pi * p: 0.5 gives 2 pi,
// straight up.
constexpr float startAngle = 1.25f * pi;
constexpr float endAngle = 2.75f * pi;
const juce::Colour amber { 0xffffbf3a };

/** True when the pixel lies on the value arc's body: between the tint and the tint brightened by 0.35. */
::testing::AssertionResult onArc (juce::Colour pixel, juce::Colour tint)
{
    // A range per channel, because the arc isn't one flat colour. For amber, blue 58 brightens to
    // 109, so 54 to 113 passes with the tolerance of 4.
    const auto top = tint.brighter (0.35f);
    const auto within = [] (int v, int a, int b) {
        return v >= std::min (a, b) - 4 && v <= std::max (a, b) + 4;
    };
    if (within (pixel.getRed(), tint.getRed(), top.getRed()) && within (pixel.getGreen(), tint.getGreen(), top.getGreen())
        && within (pixel.getBlue(), tint.getBlue(), top.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "0x" << pixel.toDisplayString (true) << " is not on the arc of 0x"
                                         << tint.toDisplayString (true);
}

::testing::AssertionResult isCap (juce::Colour pixel)
{
    // The cap's vertical gradient runs from the lifted surface down to the panel colour.
    const auto top = colours::surface.brighter (0.12f);
    // Accepts a shade from anywhere in the gradient, so it tells cap from track or background but
    // not whether the shade fits its height. Green isn't compared.
    if (pixel.getRed() >= colours::panel.getRed() - 2 && pixel.getRed() <= top.getRed() + 2
        && pixel.getBlue() >= colours::panel.getBlue() - 2 && pixel.getBlue() <= top.getBlue() + 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "0x" << pixel.toDisplayString (true) << " is not a cap colour";
}
} // namespace

class KnobFaceTest : public UiTest
{
protected:
    struct Face
    {
        juce::Image image;
        // The centre of the image, and the radius of the track's centre line rather than of its
        // outer edge.
        float cx, cy, radius;

        /** The pixel on the knob's circle of the given radius at a rotary angle. */
        juce::Colour at (float angle, float r) const
        {
            // Angle 0 points up, and y grows downwards, hence the minus before the cosine. Floor
            // picks the pixel containing the point: in a 104 x 78 image, angle 0 at radius 27.5 is
            // (52, 11.5), pixel (52, 11).
            return image.getPixelAt (static_cast<int> (std::floor (cx + r * std::sin (angle))),
                                     static_cast<int> (std::floor (cy - r * std::cos (angle))));
        }
        juce::Colour onTrack (float angle) const { return at (angle, radius); }
    };

    // Renders a knob and works out separately where its track should be, so the probes depend on
    // this arithmetic matching theme::drawKnob. For a shorter side of 78, outer is 37, track 3.33
    // and radius 34.335; for 130 they are 63, 6 and 59; for 26 the track is held at its minimum of
    // 2.5.
    static Face knob (int w, int h, float proportion, bool bipolar, juce::Colour tint = amber, bool hover = false)
    {
        const auto s = static_cast<float> (std::min (w, h));
        const auto outer = (s - 4.0f) / 2.0f;
        const auto track = outer > 60.0f ? 6.0f : juce::jlimit (2.5f, 3.4f, 0.09f * outer);
        Face face { draw (w, h, [=] (juce::Graphics& g) {
                        theme::drawKnob (g, { 0.0f, 0.0f, static_cast<float> (w), static_cast<float> (h) }, proportion,
                                         startAngle, endAngle, tint, hover, bipolar);
                    }),
                    static_cast<float> (w) / 2.0f, static_cast<float> (h) / 2.0f, outer - track / 2.0f - 1.0f };
        return face;
    }
};

TEST_F (KnobFaceTest, EditorKnobHasItsTrackCapAndPointerWhereTheGeometrySays)
{
    // 104 x 78: R = 37, track 3.33 wide at radius 34.3, cap radius 29.0, pointer from 10.1 to 24.6.
    const auto face = knob (104, 78, 0.5f, false);
    // Checks the helper's own numbers, not the drawing: if this fails, the probes below aim at the
    // wrong radius.
    EXPECT_FLOAT_EQ (face.radius, 37.0f - 0.09f * 37.0f / 2.0f - 1.0f);

    EXPECT_TRUE (near (face.onTrack (2.5f * pi), colours::line)); // 3 o'clock: beyond the value
    EXPECT_TRUE (onArc (face.onTrack (1.5f * pi), amber)); // 9 o'clock: inside the value
    // The track's inner edge is at 32.67 and the cap ends at 29.0, so 31.5 is clear of both.
    EXPECT_EQ (face.at (2.5f * pi, 31.5f), juce::Colours::magenta); // gap between track and cap
    EXPECT_TRUE (isCap (face.at (0.0f, 27.5f))); // just inside the cap's edge
    EXPECT_TRUE (isCap (face.at (0.0f, 7.5f))); // below the pointer's inner end
    // The pointer is centred on x = 52, the border between two pixels. At 2.4 wide it spans 50.8
    // to 53.2 and covers columns 51 and 52 completely, while column 49 stays cap.
    for (const auto r : { 12.0f, 17.0f, 23.0f }) // the pointer, straight up at half travel
    {
        EXPECT_TRUE (near (face.image.getPixelAt (51, static_cast<int> (39.0f - r)), colours::text, 2)) << r;
        EXPECT_TRUE (near (face.image.getPixelAt (52, static_cast<int> (39.0f - r)), colours::text, 2)) << r;
    }
    EXPECT_TRUE (isCap (face.image.getPixelAt (49, 22))); // the pointer is 2.4 wide
    EXPECT_TRUE (isCap (face.at (0.0f, 27.0f))); // ends at 24.6 (plus its round cap)

    // The small knob's shadow reaches 1 pixel beside the cap, not 2.
    EXPECT_NE (face.image.getPixelAt (81, 39), juce::Colours::magenta);
    // The cap's right edge is at 52 + 29 = 81, so column 81 is the first pixel beside it and 82
    // the second.
    EXPECT_EQ (face.image.getPixelAt (82, 39), juce::Colours::magenta);
}

TEST_F (KnobFaceTest, LargeKnobHasAWideTrackAWideShadowAndADotInTheTint)
{
    // 130 x 130: R = 63 > 60, track 6 at radius 59, cap radius 49.7, dot 8 wide centred at 37.7.
    const auto idle = knob (130, 130, 0.0f, false);
    EXPECT_FLOAT_EQ (idle.radius, 59.0f);
    EXPECT_TRUE (near (idle.image.getPixelAt (65, 5), colours::line)); // 6 wide: 3 to 9 at the top
    EXPECT_TRUE (near (idle.image.getPixelAt (65, 3), colours::line));
    EXPECT_TRUE (near (idle.image.getPixelAt (65, 8), colours::line));
    EXPECT_EQ (idle.image.getPixelAt (65, 10), juce::Colours::magenta); // between track and cap
    EXPECT_EQ (idle.image.getPixelAt (65, 13), juce::Colours::magenta);
    EXPECT_TRUE (isCap (idle.image.getPixelAt (65, 17))); // cap edge at 15.3

    // The shadow reaches 3 pixels beyond the cap on each side.
    const auto shadow = juce::Colours::magenta.overlaidWith (juce::Colours::black.withAlpha (0.35f));
    // The cap spans 15.3 to 114.7, so the shadow reaches from 12.3 to 117.7. Columns 13 and 116
    // lie wholly inside it, clear of its blurred outer edge.
    EXPECT_TRUE (near (idle.image.getPixelAt (13, 65), shadow, 3));
    EXPECT_TRUE (near (idle.image.getPixelAt (116, 65), shadow, 3));

    const auto face = knob (130, 130, 0.5f, false);
    EXPECT_TRUE (near (face.image.getPixelAt (64, 27), amber, 2)); // the dot, centred at 27.3
    EXPECT_TRUE (near (face.image.getPixelAt (65, 27), amber, 2));
    // Off centre on purpose, to test the dot's size: this pixel's middle is 3.1 from the dot's
    // centre, inside its radius of 4. Row 21 is above the dot's top at 23.3.
    EXPECT_TRUE (near (face.image.getPixelAt (62, 25), amber, 2));
    EXPECT_TRUE (isCap (face.image.getPixelAt (65, 21))); // above the dot: cap
    EXPECT_TRUE (isCap (face.image.getPixelAt (65, 45))); // no pointer line on a large knob
}

TEST_F (KnobFaceTest, ValueArcStartsAtTheMinimumOrAtTheTopCentreWhenBipolar)
{
    const struct
    {
        float proportion;
        bool bipolar;
        // Expected state of the four probes, in the order of the angles array below. At 0.75 the
        // value angle is 2.375 pi, which passes the probe right of the top but not the one at 2.5
        // pi.
        bool leftLit, topLeftLit, topRightLit, rightLit;
    } cases[] = {
        { 0.0f, false, false, false, false, false }, // unipolar at the minimum: track only
        { 0.5f, true, false, false, false, false }, // bipolar in the middle: track only
        { 1.0f, true, false, false, true, true }, // bipolar, full right: from the top to the right
        { 0.0f, true, true, true, false, false }, // bipolar, full left: from the top to the left
        { 0.75f, true, false, false, true, false },
        { 1.0f, false, true, true, true, true },
    };
    for (const auto& c : cases)
    {
        const auto face = knob (104, 78, c.proportion, c.bipolar);
        // The two middle probes stand 0.2 rad to either side of the top, about 7 pixels along the
        // track, so the point where a bipolar arc begins doesn't decide the result.
        const float angles[] = { 1.5f * pi, 2.0f * pi - 0.2f, 2.0f * pi + 0.2f, 2.5f * pi };
        const bool lit[] = { c.leftLit, c.topLeftLit, c.topRightLit, c.rightLit };
        for (size_t i = 0; i < 4; ++i)
        {
            const auto pixel = face.onTrack (angles[i]);
            if (lit[i])
                EXPECT_TRUE (onArc (pixel, amber)) << c.proportion << (c.bipolar ? " bipolar" : "") << " probe " << i;
            else
                EXPECT_TRUE (near (pixel, colours::line)) << c.proportion << (c.bipolar ? " bipolar" : "") << " probe " << i;
        }
    }
}

TEST_F (KnobFaceTest, NoArcMeansNoGlow)
{
    // Just outside the track the glow of a drawn arc tints the background; without an arc it stays clean.
    const auto idle = knob (104, 78, 0.5f, true);
    const auto moved = knob (104, 78, 1.0f, true);
    // The track's outer edge is 1.67 beyond its centre line, so 3 pixels out is past the arc's
    // body and only glow can colour it.
    const auto outside = idle.radius + 3.0f;
    EXPECT_EQ (idle.at (2.5f * pi, outside), juce::Colours::magenta);
    EXPECT_NE (moved.at (2.5f * pi, outside), juce::Colours::magenta);
}

TEST_F (KnobFaceTest, KnobsSmallerThan27PixelsAreArcsOnly)
{
    const auto small = knob (26, 26, 0.5f, false);
    const auto just = knob (27, 27, 0.5f, false);
    // This pixel is just below the centre. At half travel the pointer goes straight up, so in the
    // 27-pixel knob it shows the cap and not the pointer.
    EXPECT_EQ (small.image.getPixelAt (13, 14), juce::Colours::magenta);
    EXPECT_TRUE (isCap (just.image.getPixelAt (13, 14)));
    EXPECT_TRUE (near (small.onTrack (2.5f * pi), colours::line, 6));
}

TEST_F (KnobFaceTest, HoverOnlyLightensTheCap)
{
    const auto plain = knob (104, 78, 0.5f, false, amber, false);
    const auto hover = knob (104, 78, 0.5f, false, amber, true);
    EXPECT_GT (hover.at (2.5f * pi, 20.0f).getPerceivedBrightness(), plain.at (2.5f * pi, 20.0f).getPerceivedBrightness());
    // Exact equality, without a tolerance: track, arc and pointer must not change at all under
    // hover. Pixel (52, 22) is on the pointer, 17 above the centre.
    EXPECT_EQ (hover.onTrack (2.5f * pi), plain.onTrack (2.5f * pi));
    EXPECT_EQ (hover.onTrack (1.5f * pi), plain.onTrack (1.5f * pi));
    EXPECT_EQ (hover.image.getPixelAt (52, 22), plain.image.getPixelAt (52, 22));
}

TEST_F (KnobFaceTest, SectionTitleSitsBetweenTwoRulesOnOneRow)
{
    const auto image = draw (356, 36, [] (juce::Graphics& g) { theme::drawSectionTitle (g, "Seed", { 0.0f, 10.0f, 356.0f, 16.0f }); });
    const auto isRule = [&] (int x, int y) {
        return near (image.getPixelAt (x, y), colours::line, 1);
    };

    // Both rules are on row 18 (10 + 8), crisp: the rows around stay clear.
    int leftEnd = -1, rightStart = -1;
    // Each scan runs towards the centre and keeps its last hit, which gives the inner end of the
    // rule. Without a hit the -1 stays and the assertions below stop the test.
    for (int x = 0; x < 178; ++x)
        if (isRule (x, 18))
            leftEnd = x;
    for (int x = 355; x >= 178; --x)
        if (isRule (x, 18))
            rightStart = x;
    ASSERT_GT (leftEnd, 100);
    ASSERT_GT (rightStart, 178);
    EXPECT_TRUE (isRule (0, 18));
    EXPECT_TRUE (isRule (355, 18));
    EXPECT_EQ (image.getPixelAt (50, 17), juce::Colours::magenta);
    EXPECT_EQ (image.getPixelAt (50, 19), juce::Colours::magenta);
    // Compares the lengths of the rules: a left one ending at 140 has 141 pixels, and so has a
    // right one starting at 215.
    EXPECT_NEAR (leftEnd + 1, 356 - rightStart, 1); // symmetric about the centre

    // Between the rules: 6 pixels of space, 8 of padding, then the capitals.
    int inkLeft = 356, inkRight = -1;
    for (int y = 10; y < 26; ++y)
        for (int x = leftEnd + 1; x < rightStart; ++x)
            if (y != 18 && image.getPixelAt (x, y) != juce::Colours::magenta)
            {
                inkLeft = std::min (inkLeft, x);
                inkRight = std::max (inkRight, x);
            }
    // The nominal distance is 6 + 8 = 14; the bounds leave room for the shape of the outer letters
    // and for the rounding of the rules' ends.
    EXPECT_GE (inkLeft - leftEnd, 12);
    EXPECT_LE (inkLeft - leftEnd, 17);
    EXPECT_GE (rightStart - inkRight, 12);
    EXPECT_LE (rightStart - inkRight, 19);

    // The title is drawn in capitals whatever the case it was given in.
    const auto upper = draw (356, 36, [] (juce::Graphics& g) { theme::drawSectionTitle (g, "SEED", { 0.0f, 10.0f, 356.0f, 16.0f }); });
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 356; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), upper.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (KnobFaceTest, SectionTitleWiderThanItsAreaHasNoRules)
{
    const auto image = draw (60, 36, [] (juce::Graphics& g) { theme::drawSectionTitle (g, "Loudness", { 20.0f, 10.0f, 20.0f, 16.0f }); });
    // Scans the full image width, so a rule drawn outside the 20-pixel area would be found as
    // well.
    for (int x = 0; x < 60; ++x)
        EXPECT_FALSE (near (image.getPixelAt (x, 18), colours::line, 1)) << x;
}

TEST_F (KnobFaceTest, PanelAndMeterWellUseThePaletteAndTheirCorners)
{
    auto image = draw (100, 60, [] (juce::Graphics& g) { theme::drawPanel (g, { 0.0f, 0.0f, 100.0f, 60.0f }, 8.0f); });
    EXPECT_TRUE (near (image.getPixelAt (50, 30), colours::panel));
    EXPECT_TRUE (near (image.getPixelAt (50, 0), colours::line, 2));
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::magenta); // corner 10, not 8
    // This pixel tells the two corner sizes apart. Its nearest point to the corner's centre is (3,
    // 2): 7.8 from (8, 8), so a radius of 8 would touch it, but 10.6 from (10, 10), out of reach
    // of a radius of 10.
    EXPECT_EQ (image.getPixelAt (2, 1), juce::Colours::magenta);

    // Pins the darkened colour to a fixed value. The checks below compute it from the palette and
    // would follow a changed wellTop unnoticed.
    EXPECT_EQ (colours::wellTop.darker (0.35f).getARGB(), 0xff161c22u);
    image = draw (14, 104, [] (juce::Graphics& g) { theme::drawMeterWell (g, { 0.0f, 0.0f, 14.0f, 104.0f }, 3.0f); });
    EXPECT_TRUE (near (image.getPixelAt (7, 0), colours::line, 2));
    EXPECT_TRUE (near (image.getPixelAt (7, 2), colours::wellTop.darker (0.35f), 2));
    EXPECT_TRUE (near (image.getPixelAt (7, 101), colours::wellBottom, 2));
    // Row 52 is halfway down the 104-pixel well, so the gradient must be an even mix of both ends.
    EXPECT_TRUE (near (image.getPixelAt (7, 52), colours::wellTop.darker (0.35f).interpolatedWith (colours::wellBottom, 0.5f), 2));
}

TEST_F (KnobFaceTest, CaptionIsUpperCaseInTheBrightenedMutedColour)
{
    EXPECT_EQ (colours::textMuted.brighter (0.25f).getARGB(), 0xff8b929bu);
    const auto paint = [] (const char* text) {
        return draw (
            104, 15, [text] (juce::Graphics& g) { theme::drawCaption (g, text, { 0.0f, 0.0f, 104.0f, 15.0f }, juce::Justification::centred, 10.5f); },
            juce::Colours::black);
    };
    const auto lower = paint ("water");
    const auto upper = paint ("WATER");
    auto brightest = juce::Colours::black;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 104; ++x)
        {
            ASSERT_EQ (lower.getPixelAt (x, y), upper.getPixelAt (x, y));
            if (lower.getPixelAt (x, y).getPerceivedBrightness() > brightest.getPerceivedBrightness())
                brightest = lower.getPixelAt (x, y);
        }
    EXPECT_TRUE (near (brightest, juce::Colour (0xff8b929b), 10));
}

TEST_F (KnobFaceTest, HeaderWithoutLogoDrawsBandRuleTitleAndTagline)
{
    const auto image = draw (600, 60, [] (juce::Graphics& g) { theme::drawHeader (g, 600, nullptr, "Sprael", "Water your master"); });
    EXPECT_TRUE (near (image.getPixelAt (300, 5), colours::header, 0));
    EXPECT_TRUE (near (image.getPixelAt (300, 55), colours::line, 0));
    EXPECT_EQ (image.getPixelAt (300, 57), juce::Colours::magenta);
    for (int y = 13; y < 43; ++y)
        for (int x = 18; x < 94; ++x)
            ASSERT_TRUE (near (image.getPixelAt (x, y), colours::header, 0)) << x << ", " << y;

    // Looks for a pixel that differs from the header colour. The right and bottom bounds are
    // exclusive, so the last call, ending at 55, stops short of the rule on row 55.
    const auto hasInk = [&] (int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (image.getPixelAt (x, y) != colours::header)
                    return true;
        return false;
    };
    EXPECT_TRUE (hasInk (102, 10, 462, 36)); // title
    EXPECT_TRUE (hasInk (102, 36, 462, 46)); // tagline
    EXPECT_FALSE (hasInk (0, 0, 100, 55)); // nothing where the logo would go
}

#if SPRAEL_HAS_RESOURCES
TEST_F (KnobFaceTest, LogoSitsLeftInTheHeader30PixelsHigh)
{
    const auto logo = juce::Drawable::createFromImageData (SpraelResources::kvllogo_svg, SpraelResources::kvllogo_svgSize);
    // Parsing gives null when the data can't be read as a drawing, and drawHeader accepts null as
    // "no logo", so the test must stop here.
    ASSERT_NE (logo, nullptr);
    const auto image = draw (600, 60, [&] (juce::Graphics& g) { theme::drawHeader (g, 600, logo.get(), "Sprael", ""); });

    // Grows a box around the bright pixels, starting inside out so that the first hit sets all
    // four sides. Only columns below 100 are scanned, to keep the title out. Rows 13 to 42 make
    // the 30 pixels of height.
    int left = 600, right = -1, top = 60, bottom = -1;
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 100; ++x)
            if (image.getPixelAt (x, y).getPerceivedBrightness() > 0.5f)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    EXPECT_EQ (left, 18);
    EXPECT_NEAR (right - left + 1, 62, 1);
    EXPECT_EQ (top, 13);
    EXPECT_EQ (bottom, 42);
}
#endif
} // namespace sprael::test
