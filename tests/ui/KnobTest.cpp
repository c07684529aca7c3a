/*
 * Renders knobs and a bare slider to images and checks layout and colour by sampling pixels. Each
 * test fixes the look and feel and the bounds before rendering, since the expected coordinates
 * hold for those exact sizes. Drawn areas are found by looking for pixels that are not magenta,
 * while arcs are probed at single points worked out from the rotary's centre, radius and angle.
 */
#include "ui/UiTestSupport.h"

#include "ui/Knob.h"
#include "ui/Palette.h"

#include <cmath>

namespace sprael::test
{
using namespace sprael::ui;
namespace colours = theme::colours;

class KnobTest : public UiTest
{
protected:
    // Relies on render() leaving undrawn pixels magenta; an empty area gives false.
    static bool inkIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y) != juce::Colours::magenta)
                    return true;
        return false;
    }
};

TEST_F (KnobTest, CaptionOnTopAndSliderBelowWithTheValueBoxUnderTheRotary)
{
    Knob knob (processor.state, "sp_water", "Water", juce::Colour (0xff4fa3e0), false);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 104, 116);

    EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (0, 16, 104, 100));
    EXPECT_TRUE (knob.slider.isVisible());
    EXPECT_EQ (static_cast<int> (knob.slider.getProperties()["tint"]), static_cast<int> (0xff4fa3e0));
    EXPECT_FALSE (static_cast<bool> (knob.slider.getProperties()["bipolar"]));

    const auto image = render (knob);
    EXPECT_TRUE (inkIn (image, { 0, 0, 104, 15 })); // caption
    EXPECT_FALSE (inkIn (image, { 0, 15, 104, 1 })); // the empty row
    EXPECT_TRUE (inkIn (image, { 7, 96, 90, 20 })); // the value box text

    // The caption is centred over the full width.
    int left = 104, right = -1;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 104; ++x)
            if (image.getPixelAt (x, y) != juce::Colours::magenta)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }
    // Ink from column 30 to 73 would give margins of 30 and 103 - 73 = 30. With no ink both sides
    // are 104, so a missing caption is caught by the ink check above, not here.
    EXPECT_NEAR (left, 103 - right, 2);
}

TEST_F (KnobTest, ShortKnobGivesItsSliderNoHeight)
{
    Knob knob (processor.state, "sp_water", "Water", colours::accent, false);
    knob.setLookAndFeel (&lookAndFeel);
    // The slider starts at row 16, so 12 rows would leave it -4; the height has to stop at 0.
    knob.setBounds (0, 0, 104, 12);
    EXPECT_EQ (knob.slider.getHeight(), 0);
    EXPECT_TRUE (inkIn (render (knob), { 0, 0, 104, 12 }));
}

TEST_F (KnobTest, BipolarKnobDrawsItsArcFromTheTopCentreInItsTint)
{
    const juce::Colour amber { 0xffffbf3a };
    Knob knob (processor.state, "sp_sun", "Sun", amber, true);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setBounds (0, 0, 104, 116);

    // Rotary area (0, 16, 104, 78): centre (52, 55), track radius 34.3.
    const auto probe = [] (const juce::Image& image, float angle) {
        // Angles run clockwise from the top: 2 pi + 0.3 lands in pixel (62, 22), 2 pi - 0.3 in
        // (41, 22).
        return image.getPixelAt (static_cast<int> (std::floor (52.0f + 34.3f * std::sin (angle))),
                                 static_cast<int> (std::floor (55.0f - 34.3f * std::cos (angle))));
    };
    const auto pi = juce::MathConstants<float>::pi;

    auto image = render (knob); // Sun at 0: the middle of the travel
    EXPECT_TRUE (near (probe (image, 2.0f * pi - 0.3f), colours::line));
    EXPECT_TRUE (near (probe (image, 2.0f * pi + 0.3f), colours::line));
    EXPECT_TRUE (near (image.getPixelAt (52, 55 - 17), colours::text, 2)); // pointer straight up

    // 50 is a quarter of the 200-wide range, so the arc runs about 1.18 rad clockwise from the
    // top, past the probe at +0.3 and away from the one at -0.3.
    knob.slider.setValue (50.0, juce::sendNotificationSync);
    image = render (knob);
    EXPECT_TRUE (near (probe (image, 2.0f * pi - 0.3f), colours::line));
    const auto lit = probe (image, 2.0f * pi + 0.3f);
    EXPECT_GT (lit.getRed(), 240);
    EXPECT_LT (lit.getBlue(), 140); // amber, not the accent's or the track's grey

    knob.slider.setValue (-50.0, juce::sendNotificationSync);
    image = render (knob);
    EXPECT_TRUE (near (probe (image, 2.0f * pi + 0.3f), colours::line));
    EXPECT_GT (probe (image, 2.0f * pi - 0.3f).getRed(), 240);
}

TEST_F (KnobTest, BareSliderIsDrawnInTheAccent)
{
    ParamSlider slider (processor.state, "sp_water");
    slider.setLookAndFeel (&lookAndFeel);
    slider.setBounds (0, 0, 104, 100);
    // At the maximum the lit arc fills the whole sweep, so it covers 9 o'clock.
    slider.setValue (130.0, juce::sendNotificationSync);
    const auto image = render (slider);
    // 9 o'clock on the track (centre (52, 39), radius 34.3).
    const auto pixel = image.getPixelAt (17, 39);
    // The fill may lie between the accent and this brighter shade, with 4 levels of slack.
    const auto top = colours::accent.brighter (0.35f);
    EXPECT_GE (pixel.getRed(), colours::accent.getRed() - 4);
    EXPECT_LE (pixel.getBlue(), top.getBlue() + 4);
    EXPECT_GE (pixel.getBlue(), colours::accent.getBlue() - 4);
}
} // namespace sprael::test
