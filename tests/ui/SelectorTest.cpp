/*
 * Exercises the segmented selector against real parameters: a three-way choice and an on/off
 * switch shown as two segments. The tests act on the parameter or click a segment, then compare
 * the parameter value, the lit segment and the gesture counts, so both directions of the binding
 * are covered. Clicks and changes made on another thread need the message loop to run before the
 * result can be read, whereas changes made on the test's own thread show at once. Layout and
 * drawing are checked by exact bounds and by sampling pixels.
 */
#include "ui/UiTestSupport.h"

#include "ui/Palette.h"
#include "ui/Selector.h"

#include <thread>

namespace sprael::test
{
using namespace sprael::ui;
namespace colours = theme::colours;

class SelectorTest : public UiTest
{
protected:
    // The index must name an existing child that is a TextButton. For anything else the cast
    // yields null and the dereference crashes the test program.
    static juce::TextButton& segment (Selector& selector, int i)
    {
        return *dynamic_cast<juce::TextButton*> (selector.getChildComponent (i));
    }

    // Returns the index of the lit segment, or -1 if none is lit. The scan does not stop at the
    // first hit, so a second lit segment is reported: with 0 and 2 lit, the expectation fails at 2
    // and 2 is returned.
    static int litSegment (Selector& selector)
    {
        int lit = -1;
        for (int i = 0; i < selector.getNumChildComponents(); ++i)
            if (segment (selector, i).getToggleState())
            {
                EXPECT_EQ (lit, -1) << "two segments lit";
                lit = i;
            }
        return lit;
    }

    /** A click as the user makes it: the button posts its click and the message loop runs it. */
    void click (Selector& selector, int i)
    {
        segment (selector, i).triggerClick();
        pumpMessages();
    }

    // Both selectors bind to the base class's processor, which is built before them and destroyed
    // after them, so their parameters outlive the binding.
    Selector seeds { processor.state, "sp_seed", { "STREAMING  -14", "BALANCED  -11", "CLUB  -9" } };
    Selector listen { processor.state, "sp_listen", { "BEFORE", "AFTER" } };
};

TEST_F (SelectorTest, SegmentsAreLaidOutInWholeSlotsWithOnePixelGaps)
{
    // A slot is the length divided by the item count, rounded down, and a segment is its slot less
    // one pixel at either end. 356 / 3 gives slots of 118 and segments of 116 at 1, 119 and 237,
    // with the 2 spare pixels left at the far end. Vertically, 91 / 3 gives slots of 30 and
    // segments of 28.
    const struct
    {
        Selector* selector;
        bool horizontal;
        int width, height;
        std::vector<juce::Rectangle<int>> expected;
    } cases[] = {
        { &seeds, true, 356, 40, { { 1, 0, 116, 40 }, { 119, 0, 116, 40 }, { 237, 0, 116, 40 } } },
        { &listen, true, 210, 34, { { 1, 0, 103, 34 }, { 106, 0, 103, 34 } } },
        { &seeds, false, 100, 91, { { 0, 1, 100, 28 }, { 0, 31, 100, 28 }, { 0, 61, 100, 28 } } },
    };
    for (const auto& c : cases)
    {
        // The direction is in place before the size changes, so a layout done on resize already
        // sees it.
        c.selector->horizontal = c.horizontal;
        c.selector->setBounds (0, 0, c.width, c.height);
        // Stops the test on a wrong count, before segment() could dereference a missing child.
        ASSERT_EQ (c.selector->getNumChildComponents(), static_cast<int> (c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (segment (*c.selector, static_cast<int> (i)).getBounds(), c.expected[i]) << c.width << " x " << c.height;
    }
}

TEST_F (SelectorTest, SegmentsCarryTheirItemsAndAccessibleTitles)
{
    EXPECT_EQ (segment (seeds, 1).getButtonText(), "BALANCED  -11");
    EXPECT_EQ (segment (seeds, 1).getTitle(), "Seed: BALANCED  -11");
    EXPECT_EQ (segment (listen, 0).getTitle(), "Listen: BEFORE");
    EXPECT_TRUE (segment (listen, 0).getWantsKeyboardFocus());
    // A click must not flip the button by itself; the lit state follows the parameter. Otherwise
    // clicking the lit segment would switch it off.
    EXPECT_FALSE (segment (listen, 0).getClickingTogglesState());
}

TEST_F (SelectorTest, LightsTheSegmentOfTheParameterValueFromTheStart)
{
    EXPECT_EQ (litSegment (seeds), 0);
    EXPECT_EQ (litSegment (listen), 1); // Listen defaults to on: AFTER

    // The normalised value 1.0 is the last of three choices, index 2. The new selector has to read
    // it while being built, since no change follows that could light it.
    processor.state.getParameter ("sp_seed")->setValueNotifyingHost (1.0f);
    Selector late (processor.state, "sp_seed", { "A", "B", "C" });
    EXPECT_EQ (litSegment (late), 2);
}

TEST_F (SelectorTest, ClickSetsTheParameterAsOneCompleteGesture)
{
    GestureCounter counter (*processor.state.getParameter ("sp_seed"));
    click (seeds, 2);
    // The plain value of a choice parameter is its index, so the third segment gives 2.
    EXPECT_EQ (processor.plain ("sp_seed"), 2.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (litSegment (seeds), 2);

    GestureCounter listenCounter (*processor.state.getParameter ("sp_listen"));
    click (listen, 0);
    EXPECT_EQ (processor.plain ("sp_listen"), 0.0f);
    EXPECT_EQ (listenCounter.begins, 1);
    EXPECT_EQ (listenCounter.ends, 1);
    EXPECT_EQ (litSegment (listen), 0);
}

TEST_F (SelectorTest, ClickingTheLitSegmentSendsNothing)
{
    // A begin and end pair without a change would still look to a host like the user touching the
    // control, so gestures are counted as well as changes.
    GestureCounter counter (*processor.state.getParameter ("sp_seed"));
    click (seeds, 0);
    EXPECT_EQ (counter.begins, 0);
    EXPECT_EQ (counter.ends, 0);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (litSegment (seeds), 0);
}

TEST_F (SelectorTest, HostAutomationRelightsWithoutAClick)
{
    auto* seed = processor.state.getParameter ("sp_seed");
    // Index 1 in the range 0 to 2 becomes 0.5 normalised. No pump follows, so the relight has to
    // happen within the call.
    seed->setValueNotifyingHost (seed->convertTo0to1 (1.0f));
    EXPECT_EQ (litSegment (seeds), 1);

    // From another thread, the change arrives through the message loop.
    std::thread host ([seed] { seed->setValueNotifyingHost (seed->convertTo0to1 (2.0f)); });
    // Joining first guarantees that the change is already queued when the loop runs.
    host.join();
    pumpMessages();
    EXPECT_EQ (litSegment (seeds), 2);

    auto* listenParameter = processor.state.getParameter ("sp_listen");
    listenParameter->setValueNotifyingHost (0.0f);
    EXPECT_EQ (litSegment (listen), 0);
    listenParameter->setValueNotifyingHost (1.0f);
    EXPECT_EQ (litSegment (listen), 1);
}

TEST_F (SelectorTest, LitAndUnlitSegmentsAreDrawnInTheirStyles)
{
    listen.setLookAndFeel (&lookAndFeel);
    listen.horizontal = true;
    listen.setBounds (0, 0, 210, 34);
    const auto image = render (listen);

    // AFTER (item 1) is lit: accent wash inside and an accent outline; BEFORE has a line outline.
    EXPECT_TRUE (near (image.getPixelAt (20, 17), colours::surface, 2));
    EXPECT_TRUE (near (image.getPixelAt (120, 17), colours::surface.overlaidWith (colours::accent.withAlpha (0.2f)), 2));
    EXPECT_TRUE (near (image.getPixelAt (50, 0), colours::line, 2));
    const auto litEdge = image.getPixelAt (150, 0);
    // Broad limits are enough to recognise the accent: the magenta background fails the blue
    // limit, having a blue of 255.
    EXPECT_GT (litEdge.getRed(), 150);
    EXPECT_LT (litEdge.getBlue(), 100);
    // The 2-pixel seam between the segments stays empty.
    EXPECT_EQ (image.getPixelAt (104, 17), juce::Colours::magenta);
    // The first segment covers columns 1 to 103 and the second starts at 106, which leaves 104 and
    // 105 unpainted.
    EXPECT_EQ (image.getPixelAt (105, 17), juce::Colours::magenta);
    listen.setLookAndFeel (nullptr);
}
} // namespace sprael::test
