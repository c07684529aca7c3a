/*
 * Checks the shared foundations of the theme: the embedded typefaces, the fonts made from them,
 * the colour table of the look and feel, the tint lookup and the focus ring. The typefaces live in
 * one holder that look and feel objects and threads have in common, so several tests compare
 * pointers instead of names. Using the plain UI fixture means that JUCE is initialised before any
 * typeface is requested.
 */
#include "ui/UiTestSupport.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <thread>

namespace sprael::test
{
namespace colours = theme::colours;

using ThemeTest = UiTest;

TEST_F (ThemeTest, TypefacesAreTheEmbeddedFamiliesAndWeights)
{
    const auto& f = theme::fonts();
    const struct
    {
        juce::Typeface::Ptr face;
        const char* family;
        const char* style;
    } cases[] = {
        { f.interRegular, "Inter", "Regular" },
        { f.interMedium, "Inter", "Medium" },
        { f.interSemiBold, "Inter", "SemiBold" },
        { f.groteskMedium, "Space Grotesk", "Medium" },
        { f.groteskBold, "Space Grotesk", "Bold" },
    };
    for (const auto& c : cases)
    {
        // Ends the test on a missing face, because the following lines dereference it.
        ASSERT_NE (c.face, nullptr);
        EXPECT_TRUE (c.face->getName().startsWith (c.family)) << c.face->getName();
        // The weight may be reported as the style or as part of the name, so either is accepted.
        EXPECT_TRUE (c.face->getStyle().contains (c.style) || c.face->getName().contains (c.style))
            << c.face->getName() << " / " << c.face->getStyle();
    }
}

TEST_F (ThemeTest, TypefacesAreCreatedOnceForEveryEditorAndThread)
{
    // Remembered so that the last check can show that the face was not replaced along the way.
    const auto* first = theme::fonts().groteskBold.get();

    // Each editor owns a look and feel; building several must not parse the fonts again.
    for (int i = 0; i < 3; ++i)
    {
        // Built and destroyed in every pass, so a look and feel going away must not take the
        // shared faces with it.
        theme::LookAndFeel another;
        EXPECT_EQ (another.getTypefaceForFont (juce::Font (14.0f)).get(), theme::fonts().interRegular.get());
    }

    // The vector has its full size before any thread starts, so each thread writes its own element
    // without a lock and nothing is reallocated.
    std::vector<const theme::Fonts*> seen (4, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &theme::fonts(); });
    // The results may be read only after the joins, which make the threads' writes visible here.
    // The holder already exists by then, so the threads check that they receive that same one and
    // not a copy per thread.
    for (auto& t : threads)
        t.join();

    for (const auto* holder : seen)
        EXPECT_EQ (holder, &theme::fonts());
    EXPECT_EQ (theme::fonts().groteskBold.get(), first);
}

TEST_F (ThemeTest, MakeFontKeepsTheTypefaceAtTheGivenHeightWithoutKerningOrScale)
{
    const auto face = theme::fonts().groteskMedium;
    const auto font = theme::makeFont (face, 13.0f);
    // A font that fell back to a system face could still report the right height, so the identity
    // of the face is checked first.
    EXPECT_EQ (font.getTypefacePtr().get(), face.get());
    EXPECT_EQ (font.getTypefaceName(), face->getName());
    EXPECT_EQ (font.getTypefaceStyle(), face->getStyle());
    EXPECT_FLOAT_EQ (font.getHeight(), 13.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
    EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);

    // The embedded face really draws: a wider string measures wider.
    EXPECT_GT (font.getStringWidthFloat ("WWWW"), font.getStringWidthFloat ("iiii"));
}

TEST_F (ThemeTest, DefaultSansSerifTextIsInterRegular)
{
    // A font made from a height alone names just JUCE's default sans-serif, so the look and feel
    // decides which face it gets.
    const auto face = lookAndFeel.getTypefaceForFont (juce::Font (13.0f));
    EXPECT_EQ (face.get(), theme::fonts().interRegular.get());
}

TEST_F (ThemeTest, TintComesFromThePropertyOrFallsBackToTheAccent)
{
    juce::Component bare, tinted;
    // The property is stored as a signed int, so an opaque colour turns negative: 0xff4fa3e0
    // becomes -11557920. The bits are unchanged, and reading them back as unsigned restores the
    // colour.
    tinted.getProperties().set ("tint", static_cast<int> (juce::Colour (0xff4fa3e0).getARGB()));
    EXPECT_EQ (theme::tintOf (bare), colours::accent);
    EXPECT_EQ (theme::tintOf (tinted), juce::Colour (0xff4fa3e0));
}

TEST_F (ThemeTest, ColourTableMapsTheStandardControlsToThePalette)
{
    // Nearly all colours are written out as ARGB numbers, so a change to the palette fails here
    // instead of being compared with itself. The first byte is the alpha: 0x66 is 102 of 255, a 40
    // percent highlight, and 0x00 means that nothing is painted.
    const struct
    {
        int id;
        juce::uint32 argb;
    } cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff121519 },
        { juce::Label::textColourId, 0xffe9edf0 },
        { juce::Slider::textBoxTextColourId, 0xffe9edf0 },
        { juce::Slider::textBoxOutlineColourId, 0x00000000 },
        { juce::Slider::textBoxBackgroundColourId, 0x00000000 },
        { juce::Slider::textBoxHighlightColourId, 0x6679b8e6 },
        { juce::TextEditor::backgroundColourId, 0xff232830 },
        { juce::TextEditor::highlightColourId, 0x66e0673f },
        { juce::TextEditor::focusedOutlineColourId, 0xffe0673f },
        { juce::CaretComponent::caretColourId, 0xffe0673f },
        { juce::ComboBox::outlineColourId, 0xff2c323a },
        { juce::ComboBox::arrowColourId, 0xffa9b1b9 },
        { juce::PopupMenu::backgroundColourId, 0xff1a1e23 },
        { juce::PopupMenu::headerTextColourId, 0xff6e7782 },
        { juce::PopupMenu::highlightedBackgroundColourId, colours::surface.brighter (0.15f).getARGB() },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::TextButton::textColourOnId, 0xffffffff },
        { juce::TooltipWindow::backgroundColourId, 0xff232830 },
        { juce::TooltipWindow::outlineColourId, 0xff2c323a },
        { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::ScrollBar::thumbColourId, 0xff232830 },
        { juce::AlertWindow::backgroundColourId, 0xff1a1e23 },
        { juce::AlertWindow::outlineColourId, 0xff2c323a },
    };
    // The id is printed in hexadecimal, the form JUCE's headers use, so a failing entry can be
    // looked up.
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << std::hex << c.id;
}

TEST_F (ThemeTest, FocusRingIsDrawnHalfAPixelInside)
{
    // A corner size of 0 keeps the sides straight, and black gives a known base for blending the
    // translucent ring.
    const auto image = draw (
        20, 20, [] (juce::Graphics& g) { theme::drawFocusRing (g, { 0.0f, 0.0f, 20.0f, 20.0f }, 0.0f); },
        juce::Colours::black);
    // The 1.5-pixel line centred on 0.5 fully covers column 0 and leaves column 2 untouched.
    const auto ring = colours::focus.withAlpha (0.9f);
    // The line spans 0.5 - 0.75 to 0.5 + 0.75, that is -0.25 to 1.25. Column 1 is covered by a
    // quarter and is left unchecked.
    EXPECT_TRUE (near (image.getPixelAt (0, 10), juce::Colours::black.overlaidWith (ring), 4));
    EXPECT_TRUE (near (image.getPixelAt (2, 10), juce::Colours::black));
    EXPECT_TRUE (near (image.getPixelAt (10, 10), juce::Colours::black));
}
} // namespace sprael::test
