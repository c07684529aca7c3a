/*
 * Pins down how the look and feel sizes, places and paints the standard controls: buttons, slider
 * value boxes, labels, tooltips, text editors and popup menus. Some tests install it on a
 * component and render that, others call its methods directly to pass states or sizes that are
 * awkward to reach through a component. The drawing goes onto a plain background, magenta unless a
 * test picks black, so an unpainted pixel is easy to tell from a painted one. Colours are mostly
 * compared with a small tolerance, as blending and antialiasing shift them slightly.
 */
#include "ui/UiTestSupport.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"

namespace sprael::test
{
namespace colours = theme::colours;

class StandardLookTest : public UiTest
{
protected:
    /** The brightest pixel of a rectangle: the full-coverage core of drawn text. */
    static juce::Colour brightest (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Black is the floor, so an empty area yields black. The comparison is strict, so the
        // first of several equally bright pixels is kept.
        juce::Colour best = juce::Colours::black;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getPerceivedBrightness() > best.getPerceivedBrightness())
                    best = image.getPixelAt (x, y);
        return best;
    }
};

TEST_F (StandardLookTest, ButtonFontIsInterSemiBoldScaledWithTheHeightUpTo12_5)
{
    juce::TextButton button ("RESET");
    // The font height is 0.46 of the button height, capped at 12.5: 24 gives 11.04 and 20 gives
    // 9.2, while 32 would give 14.72 and is cut to 12.5.
    const struct
    {
        int height;
        float font;
    } cases[] = { { 24, 11.04f }, { 20, 9.2f }, { 32, 12.5f }, { 40, 12.5f } };
    for (const auto& c : cases)
    {
        const auto font = lookAndFeel.getTextButtonFont (button, c.height);
        EXPECT_NEAR (font.getHeight(), c.font, 1e-4f) << c.height;
        // Comparing pointers proves that the shared typeface is used, not another copy with the
        // same name.
        EXPECT_EQ (font.getTypefacePtr().get(), theme::fonts().interSemiBold.get());
    }
}

TEST_F (StandardLookTest, ButtonCornersFollowTheHeightAndStopAtSix)
{
    // Pixel (1, 1) lies (almost) outside a corner of 6 but well inside a corner of 3 or less.
    const struct
    {
        int height;
        bool cornerPixelIsBackground;
    } cases[] = { { 24, true }, { 60, true }, { 10, false } };
    for (const auto& c : cases)
    {
        // The button has no text, so the pixel in its middle shows the bare surface.
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 80, c.height);
        const auto image = render (button);
        // Magenta has a red of 255 and the button's own colours are far darker, so a red above 200
        // means the rounding left this pixel almost uncovered.
        EXPECT_EQ (image.getPixelAt (1, 1).getRed() > 200, c.cornerPixelIsBackground) << c.height;
        EXPECT_TRUE (near (image.getPixelAt (0, c.height / 2), colours::line)) << c.height;
        EXPECT_TRUE (near (image.getPixelAt (40, c.height / 2), colours::surface)) << c.height;
        button.setLookAndFeel (nullptr);
    }
}

TEST_F (StandardLookTest, OnButtonsShowTheTintWashOutlineAndWhiteTextOffButtonsTheDimText)
{
    const auto blue = juce::Colour (0xff4fa3e0);
    const struct
    {
        bool on, enabled;
        juce::Colour tint, text;
    } cases[] = {
        { false, true, colours::accent, colours::textDim },
        { true, true, colours::accent, juce::Colours::white },
        { true, true, blue, juce::Colours::white },
        { false, false, colours::accent, colours::textMuted },
    };
    for (const auto& c : cases)
    {
        // The straight stems of these letters contain fully covered pixels, so the brightest pixel
        // comes close to the true text colour.
        juce::TextButton button ("HIH");
        button.setLookAndFeel (&lookAndFeel);
        button.setBounds (0, 0, 120, 40);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // With the accent as tint the property is left unset, which exercises the fallback as well
        // as the explicit tint.
        if (c.tint != colours::accent)
            button.getProperties().set ("tint", static_cast<int> (c.tint.getARGB()));

        // Inside, the wash covers the surface; the top row is half fill (the inset edge) under a full outline.
        const auto fill = c.on ? colours::surface.overlaidWith (c.tint.withAlpha (0.2f)) : colours::surface;
        // Built up in painting order. The fill's inset edge covers half of the top row, giving an
        // even mix of magenta and surface. When on, the 0.2 wash at half coverage adds 0.1 of the
        // tint, and the outline then adds 0.75. When off, the line colour replaces the mix
        // entirely.
        auto edge = juce::Colours::magenta.interpolatedWith (colours::surface, 0.5f);
        if (c.on)
            edge = edge.interpolatedWith (c.tint, 0.1f).interpolatedWith (c.tint, 0.75f);
        else
            edge = colours::line;

        const auto image = render (button);
        EXPECT_TRUE (near (image.getPixelAt (10, 20), fill, 2));
        EXPECT_TRUE (near (image.getPixelAt (60, 0), edge, 3));
        // The area keeps clear of the outline, so the text is the brightest thing in it. The wider
        // tolerance allows for antialiased glyph edges.
        EXPECT_TRUE (near (brightest (image, { 40, 10, 40, 20 }), c.text, 12));
        button.setLookAndFeel (nullptr);
    }
}

TEST_F (StandardLookTest, HoverBrightensAndPressDarkensTheButtonSurface)
{
    juce::TextButton button;
    button.setBounds (0, 0, 80, 30);
    // With both flags set the brightening comes first and the darkening works on its result, so
    // the third fill differs from both single effects.
    const struct
    {
        bool highlighted, down;
        juce::Colour fill;
    } cases[] = {
        { false, false, colours::surface },
        { true, false, colours::surface.brighter (0.08f) },
        { true, true, colours::surface.brighter (0.08f).darker (0.1f) },
        { false, true, colours::surface.darker (0.1f) },
    };
    for (const auto& c : cases)
    {
        // Calling the method directly sets the hover and press flags without a mouse. The red
        // argument is a decoy: the expected fills derive from the surface colour, so the passed
        // colour must have no effect.
        const auto image = draw (80, 30, [&] (juce::Graphics& g) { lookAndFeel.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });
        EXPECT_TRUE (near (image.getPixelAt (40, 15), c.fill, 1));
    }
}

TEST_F (StandardLookTest, SliderLayoutPutsAValueBoxUnderTheRotaryArea)
{
    // The box is 20 high and at most 90 wide, centred across the slider: (104 - 90) / 2 = 7. The
    // rotary gets the height less 22, which is the box plus a gap of 2, and stops at 0, as at
    // height 21. At height 15 the box no longer fits and is centred on what there is: (15 - 20) /
    // 2, rounded toward zero, is -2.
    const struct
    {
        int width, height;
        juce::Rectangle<int> box, rotary;
    } cases[] = {
        { 104, 100, { 7, 80, 90, 20 }, { 0, 0, 104, 78 } },
        { 60, 100, { 0, 80, 60, 20 }, { 0, 0, 60, 78 } },
        { 104, 15, { 7, -2, 90, 20 }, { 0, 0, 104, 0 } },
        { 104, 21, { 7, 1, 90, 20 }, { 0, 0, 104, 0 } },
    };
    for (const auto& c : cases)
    {
        juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
        slider.setBounds (0, 0, c.width, c.height);
        const auto layout = lookAndFeel.getSliderLayout (slider);
        EXPECT_EQ (layout.textBoxBounds, c.box) << c.width << " x " << c.height;
        EXPECT_EQ (layout.sliderBounds.getHeight(), c.rotary.getHeight()) << c.width << " x " << c.height;
        // An empty rotary area has no meaningful position, so for the two low sliders the height
        // check above is enough.
        if (! c.rotary.isEmpty())
        {
            EXPECT_EQ (layout.sliderBounds, c.rotary);
        }
    }
}

TEST_F (StandardLookTest, ValueBoxIsAnLcdLabelInSpaceGrotesk)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lookAndFeel);
    // The look and feel hands over a new label and the caller owns it, hence the unique_ptr.
    std::unique_ptr<juce::Label> label (lookAndFeel.createSliderTextBox (slider));

    // This property is what selects the plain label drawing, which the next test switches on and
    // off.
    EXPECT_TRUE (static_cast<bool> (label->getProperties()["lcd"]));
    EXPECT_EQ (label->getFont().getTypefacePtr().get(), theme::fonts().groteskMedium.get());
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 13.0f);
    EXPECT_EQ (label->getJustificationType(), juce::Justification::centred);
    EXPECT_EQ (label->getTooltip(), "Click to type a value");
    EXPECT_EQ (label->findColour (juce::Label::textColourId), colours::text);
    // The label itself paints no background, while the editor colours below apply once the user
    // types into it.
    EXPECT_EQ (label->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (label->findColour (juce::TextEditor::outlineColourId), colours::accent);
    EXPECT_EQ (label->findColour (juce::TextEditor::backgroundColourId), colours::surface);
    slider.setLookAndFeel (nullptr);
}

TEST_F (StandardLookTest, LcdLabelIsPlainCentredTextUntilItIsEdited)
{
    juce::Label label;
    label.setLookAndFeel (&lookAndFeel);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::blue);
    // No justification is set, and JUCE labels are left-aligned by default. Text found in the
    // middle therefore comes from the lcd drawing and not from the label's own setting.
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setText ("III", juce::dontSendNotification);
    label.setBounds (0, 0, 90, 20);
    label.getProperties().set ("lcd", true);

    // Drawn plain: no background, and the text sits in the middle.
    auto image = render (label, juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::black);
    // The text is centred on column 45, so columns 35 to 54 must hold bright pixels and columns 0
    // to 24 must not.
    EXPECT_GT (brightest (image, { 35, 0, 20, 20 }).getPerceivedBrightness(), 0.8f);
    EXPECT_LT (brightest (image, { 0, 0, 25, 20 }).getPerceivedBrightness(), 0.5f);

    // The standard drawing (with its background) returns when the label is not an lcd.
    label.getProperties().set ("lcd", false);
    image = render (label, juce::Colours::black);
    EXPECT_TRUE (near (image.getPixelAt (2, 2), juce::Colours::blue));
    label.setLookAndFeel (nullptr);
}

TEST_F (StandardLookTest, TooltipSizeEstimatesLinesFromTheSingleLineWidth)
{
    // The expected widths are measured with this font, so it has to be the one the tooltip code
    // measures with.
    const auto font = theme::makeFont (theme::fonts().interRegular, 12.5f);
    const juce::String oneWord = "Reset";
    const juce::String long600 = juce::String::repeatedString ("water the garden ", 10);
    const auto w600 = font.getStringWidthFloat (long600);
    // These two limits guarantee that the text needs three lines. A tip is at most 320 wide and
    // has 24 of padding, which leaves 296 per line; more than 592 overflows two lines and up to
    // 888 fits three.
    ASSERT_GT (w600, 592.0f);
    ASSERT_LE (w600, 888.0f);

    const juce::Rectangle<int> parent { 0, 0, 1100, 720 };
    const auto a = lookAndFeel.getTooltipBounds (oneWord, { 100, 100 }, parent);
    // One line of 17 plus 12 of padding. The long text below needs three lines: 3 * 17 + 12 = 63.
    EXPECT_EQ (a.getHeight(), 29);
    EXPECT_EQ (a.getWidth(), static_cast<int> (font.getStringWidthFloat (oneWord)) + 24);

    const auto b = lookAndFeel.getTooltipBounds (long600, { 100, 100 }, parent);
    EXPECT_EQ (b.getHeight(), 63);
    EXPECT_EQ (b.getWidth(), 320);
}

TEST_F (StandardLookTest, TooltipOpensBelowThePointerOnTheSideWithRoomAndStaysInside)
{
    const juce::String tip = "Reset the integrated loudness and the true-peak hold.";
    const juce::Rectangle<int> parent { 0, 0, 1100, 720 };
    // The width depends on the text and not on the pointer, so one measurement serves the
    // right-half cases, where the tip is placed by its right edge.
    const auto width = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, parent).getWidth();

    // The tip sits 18 below the pointer, and either 18 to its right or with its right edge 12 to
    // its left. For a pointer at 710 the top would be 728, so it is pulled up to 720 - 29 = 691,
    // where a single-line tip just fits.
    const struct
    {
        juce::Point<int> pointer;
        juce::Point<int> expected;
    } cases[] = {
        { { 100, 100 }, { 118, 118 } }, // left half: to the right of the pointer
        { { 550, 100 }, { 568, 118 } }, // exactly at the centre counts as left
        { { 900, 300 }, { 900 - width - 12, 318 } }, // right half: to the left
        { { 1090, 710 }, { 1090 - width - 12, 720 - 29 } }, // pushed back inside at the bottom
        { { 5, 100 }, { 23, 118 } },
    };
    for (const auto& c : cases)
    {
        const auto r = lookAndFeel.getTooltipBounds (tip, c.pointer, parent);
        EXPECT_EQ (r.getPosition(), c.expected) << c.pointer.toString();
        EXPECT_TRUE (parent.contains (r)) << r.toString();
    }

    // An area smaller than the tip shrinks it to fit.
    const juce::Rectangle<int> small { 0, 0, 100, 20 };
    // The area is lower than the 29 a single line needs, so the tip takes exactly the whole area.
    EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 10, 10 }, small), small);
}

TEST_F (StandardLookTest, TooltipIsARoundedSurfaceWithBrightenedOutline)
{
    // The short text stays near the left, so the pixel at column 150 shows the bare surface.
    const auto image = draw (200, 29, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, "Reset", 200, 29); });
    // The corner pixel must be exactly the background: the rounding leaves it untouched, so no
    // tolerance is needed.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::magenta);
    EXPECT_TRUE (near (image.getPixelAt (100, 0), colours::line.brighter (0.2f), 2));
    EXPECT_TRUE (near (image.getPixelAt (150, 14), colours::surface));
    EXPECT_GT (brightest (image, { 10, 5, 40, 19 }).getPerceivedBrightness(), 0.8f);
}

TEST_F (StandardLookTest, TextEditorOutlineAndPopupMenuUseThePalette)
{
    juce::TextEditor editor;
    // Same order as in a real editor: the outline goes on last, over the edge of the background.
    auto image = draw (60, 24, [&] (juce::Graphics& g) {
        lookAndFeel.fillTextEditorBackground (g, 60, 24, editor);
        lookAndFeel.drawTextEditorOutline (g, 60, 24, editor);
    });
    EXPECT_TRUE (near (image.getPixelAt (30, 12), colours::surface));
    // The editor is not on screen and so cannot have keyboard focus, which selects the plain line
    // colour over the focused one.
    EXPECT_TRUE (near (image.getPixelAt (30, 0), colours::line, 2)); // not focused

    // The menu has a panel-coloured body and a lighter edge, so one pixel is taken from the middle
    // and one from the first column.
    image = draw (60, 24, [&] (juce::Graphics& g) { lookAndFeel.drawPopupMenuBackground (g, 60, 24); });
    EXPECT_TRUE (near (image.getPixelAt (30, 12), colours::panel));
    EXPECT_TRUE (near (image.getPixelAt (0, 12), colours::surface.brighter (0.1f)));

    const auto menuFont = lookAndFeel.getPopupMenuFont();
    EXPECT_FLOAT_EQ (menuFont.getHeight(), 13.5f);
    EXPECT_EQ (menuFont.getTypefacePtr().get(), theme::fonts().interRegular.get());
}
} // namespace sprael::test
