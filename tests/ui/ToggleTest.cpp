/*
 * Checks the two-way binding between the toggle button and an on/off parameter: the initial state,
 * clicks that write the parameter, and automation that changes the button. As clicks are
 * asynchronous, they go through a helper that also runs the message loop.
 */
#include "ui/UiTestSupport.h"

#include "ui/Toggle.h"

#include <thread>

namespace sprael::test
{
using namespace sprael::ui;

class ToggleTest : public UiTest
{
protected:
    void click()
    {
        toggle.triggerClick();
        pumpMessages();
    }

    // Bound to the base class's processor, which outlives it.
    Toggle toggle { processor.state, "sp_match", "MATCH" };
};

TEST_F (ToggleTest, StartsFromTheParameterAndNamesIt)
{
    EXPECT_FALSE (toggle.getToggleState());
    EXPECT_EQ (toggle.getButtonText(), "MATCH");
    // The title comes from the parameter's name, the visible text from the constructor.
    EXPECT_EQ (toggle.getTitle(), "Match");
    EXPECT_TRUE (toggle.getWantsKeyboardFocus());

    processor.state.getParameter ("sp_match")->setValueNotifyingHost (1.0f);
    // Built after the change, so it has to read the current value itself.
    Toggle late (processor.state, "sp_match", "MATCH");
    EXPECT_TRUE (late.getToggleState());
}

TEST_F (ToggleTest, EachClickFlipsTheParameterAsOneCompleteGesture)
{
    GestureCounter counter (*processor.state.getParameter ("sp_match"));
    // Three clicks cover both directions and a return to on.
    const float expected[] = { 1.0f, 0.0f, 1.0f };
    int clicks = 0;
    for (const float value : expected)
    {
        click();
        ++clicks;
        EXPECT_EQ (processor.plain ("sp_match"), value) << "click " << clicks;
        EXPECT_EQ (toggle.getToggleState(), value > 0.5f) << "click " << clicks;
        EXPECT_EQ (counter.begins, clicks);
        EXPECT_EQ (counter.ends, clicks);
        EXPECT_EQ (counter.changes, clicks);
    }
}

TEST_F (ToggleTest, HostAutomationRelightsWithoutAClick)
{
    auto* match = processor.state.getParameter ("sp_match");
    match->setValueNotifyingHost (1.0f);
    EXPECT_TRUE (toggle.getToggleState());

    // From another thread, the change arrives through the message loop.
    std::thread host ([match] { match->setValueNotifyingHost (0.0f); });
    // The change must be queued before the loop runs.
    host.join();
    pumpMessages();
    EXPECT_FALSE (toggle.getToggleState());
}
} // namespace sprael::test
