#include "ui/UiTestSupport.h"

#include "ui/Palette.h"
#include "ui/ParamSlider.h"

// Keyboard focus needs a window on a display, so these tests run only when asked for with
// SPRAEL_FOCUS_TESTS=1, as ctest's ui_focus runs them on a virtual display of their own:
//   SPRAEL_FOCUS_TESTS=1 scripts/with-display.sh build/tests/sprael_tests --gtest_filter='FocusTest*'
// Asked for, a display that is missing or gives no keyboard focus fails them.
namespace sprael::test
{
using namespace sprael::ui;
namespace colours = theme::colours;

class FocusTest : public UiTest
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("SPRAEL_FOCUS_TESTS", {}) != "1")
            GTEST_SKIP() << "set SPRAEL_FOCUS_TESTS=1 and run on a display";
        ASSERT_FALSE (juce::Desktop::getInstance().getDisplays().displays.isEmpty()) << "no display";
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (0, 0, 300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
        window.setLookAndFeel (nullptr);
    }

    /** Adds a sample the way the editor adds its controls: theme changes reach it, then it is laid out. */
    void add (juce::Component& c, juce::Rectangle<int> bounds)
    {
        window.addAndMakeVisible (c);
        window.sendLookAndFeelChange();
        c.setBounds (bounds);
    }

    /** Gives the component keyboard focus; false when the display refuses. */
    bool focus (juce::Component& c)
    {
        c.grabKeyboardFocus();
        pumpMessages (50);
        c.grabKeyboardFocus();
        return c.hasKeyboardFocus (true);
    }

    juce::Component window;
};

TEST_F (FocusTest, FocusedKnobIsRingedByACircleAroundItsTrack)
{
    ParamSlider slider (processor.state, "sp_water");
    add (slider, { 0, 0, 104, 100 });
    const auto unfocused = render (slider);
    ASSERT_TRUE (focus (slider)) << "the display gives no keyboard focus";
    const auto focused = render (slider);

    // Square (13, 0, 78, 78) shrunk by half a pixel: a circle of radius 38.5 around (52, 39).
    const auto ring = juce::Colours::magenta.overlaidWith (colours::focus.withAlpha (0.9f));
    for (const auto& p : { juce::Point<int> { 90, 39 }, juce::Point<int> { 13, 39 }, juce::Point<int> { 52, 0 } })
    {
        EXPECT_EQ (unfocused.getPixelAt (p.x, p.y), juce::Colours::magenta) << p.toString();
        EXPECT_TRUE (near (focused.getPixelAt (p.x, p.y), ring, 4)) << p.toString();
    }
    EXPECT_EQ (focused.getPixelAt (88, 39), unfocused.getPixelAt (88, 39));
}

TEST_F (FocusTest, FocusedButtonGetsTheRingInsideItsOutline)
{
    juce::TextButton button ("RESET");
    button.setWantsKeyboardFocus (true);
    add (button, { 0, 0, 62, 24 });
    const auto unfocused = render (button);
    ASSERT_TRUE (focus (button)) << "the display gives no keyboard focus";
    const auto focused = render (button);

    const auto before = unfocused.getPixelAt (30, 1);
    const auto after = focused.getPixelAt (30, 1);
    EXPECT_GT (after.getBlue(), before.getBlue() + 60);
    EXPECT_EQ (focused.getPixelAt (30, 12), unfocused.getPixelAt (30, 12));
}

TEST_F (FocusTest, ValueBoxEditorIsOutlinedInTheAccentWhileFocused)
{
    ParamSlider slider (processor.state, "sp_water");
    add (slider, { 0, 0, 104, 100 });
    slider.showTextBox();
    pumpMessages (50);

    auto* box = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (focus (*editor)) << "the display gives no keyboard focus";

    const auto image = render (slider);
    // The editor fills the box (7, 80, 90, 20): its top edge is the accent outline.
    EXPECT_TRUE (near (image.getPixelAt (52, 80), colours::accent, 3));
    box->hideEditor (true);
}
} // namespace sprael::test
