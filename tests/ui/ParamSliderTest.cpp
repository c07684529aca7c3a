/*
 * Drives two sliders bound to processor parameters through key presses, hand-built mouse events
 * and typed text, then reads the parameter back to see what arrived. The first and last tests look
 * the other way, at what the slider takes from its parameter. Slider values are set with
 * synchronous notification, so the parameter can be read on the next line; messages are pumped
 * where a host change or a menu could arrive later. Sun runs from -100 to 100 and water from 0 to
 * 130.
 */
#include "ui/UiTestSupport.h"

#include "ui/ParamSlider.h"

namespace sprael::test
{
using namespace sprael::ui;
namespace
{
// Describes a click in place: the press position and time equal the current ones and the drag flag
// is false. The point (50, 40) lies inside the 104 x 100 sliders, on the rotary rather than the
// value box below it.
juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::Point<float> pos { 50.0f, 40.0f };
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &target, &target, now, pos,
             now, clicks, false };
}
} // namespace

class ParamSliderTest : public UiTest
{
protected:
    ParamSliderTest()
    {
        sun.setLookAndFeel (&lookAndFeel);
        water.setLookAndFeel (&lookAndFeel);
        sun.setBounds (0, 0, 104, 100);
        water.setBounds (0, 0, 104, 100);
    }

    void setSun (float value) { sun.setValue (value, juce::sendNotificationSync); }

    // As members of the derived fixture, the sliders are destroyed before anything UiTest itself
    // holds, so they detach while the processor and the look and feel still exist.
    ParamSlider sun { processor.state, "sp_sun" };
    ParamSlider water { processor.state, "sp_water" };
};

TEST_F (ParamSliderTest, TakesTheParameterRangeSweepAndTooltip)
{
    EXPECT_DOUBLE_EQ (water.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (water.getMaximum(), 130.0);
    EXPECT_NEAR (water.getInterval(), 0.1, 1e-6);
    EXPECT_EQ (water.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (water.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (water.isTextBoxEditable());
    EXPECT_EQ (water.getMouseDragSensitivity(), 220);
    EXPECT_TRUE (water.getWantsKeyboardFocus());

    const auto rotary = water.getRotaryParameters();
    // The sweep is 1.25 pi to 2.75 pi, three quarters of a turn with its middle at 2 pi, straight
    // up.
    EXPECT_NEAR (rotary.startAngleRadians, 3.926991f, 1e-5f);
    EXPECT_NEAR (rotary.endAngleRadians, 8.639380f, 1e-5f);
    EXPECT_TRUE (rotary.stopAtEnd);

    EXPECT_EQ (water.getTitle(), "Water");
    EXPECT_EQ (water.getTooltip(),
               juce::String::fromUTF8 ("Water  \xc2\xb7  drag, scroll or type a value  \xc2\xb7  double-click resets"));

    // The value box shows the parameter's own text.
    processor.state.getParameter ("sp_water")->setValueNotifyingHost (0.5f);
    // The 0.5 set above is a normalised position, not a value between 0 and 130. No messages are
    // pumped, so the slider must have followed already.
    EXPECT_EQ (water.getTextFromValue (water.getValue()), processor.state.getParameter ("sp_water")->getCurrentValueAsText());
}

TEST_F (ParamSliderTest, KeyboardStepsAreFractionsOfTheTravel)
{
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // start and expected are in the parameter's own units, mods holds raw modifier flags. Steps
    // that would leave the range stop at its end: 90 plus a page of 20 gives 100, not 110.
    const struct
    {
        float start;
        int key;
        int mods;
        float expected;
    } cases[] = {
        // Sun spans 200: a step is 2, a fine step 0.2, a page 20.
        { 0.0f, juce::KeyPress::upKey, 0, 2.0f },
        { 0.0f, juce::KeyPress::rightKey, 0, 2.0f },
        { 0.0f, juce::KeyPress::downKey, 0, -2.0f },
        { 0.0f, juce::KeyPress::leftKey, 0, -2.0f },
        { 0.0f, juce::KeyPress::upKey, shift, 0.2f },
        { 0.0f, juce::KeyPress::downKey, shift, -0.2f },
        { 0.0f, juce::KeyPress::leftKey, shift, -0.2f },
        { 0.0f, juce::KeyPress::upKey, ctrl, 2.0f },
        { 10.0f, juce::KeyPress::pageUpKey, 0, 30.0f },
        { 10.0f, juce::KeyPress::pageDownKey, 0, -10.0f },
        { 90.0f, juce::KeyPress::pageUpKey, 0, 100.0f }, // 95 % of the travel ends at 100 %
        { -95.0f, juce::KeyPress::pageDownKey, 0, -100.0f },
        { 100.0f, juce::KeyPress::upKey, 0, 100.0f },
        { -100.0f, juce::KeyPress::downKey, shift, -100.0f },
        { 37.0f, juce::KeyPress::homeKey, 0, -100.0f },
        { 37.0f, juce::KeyPress::endKey, 0, 100.0f },
        { 37.0f, juce::KeyPress::deleteKey, 0, 0.0f },
        { -37.0f, juce::KeyPress::backspaceKey, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        setSun (c.start);
        // A wrong start would make the expected step meaningless, so this ends the test instead of
        // carrying on.
        ASSERT_NEAR (processor.plain ("sp_sun"), c.start, 1e-3f);
        // The key counts as handled even when the value is already at its limit and cannot move.
        EXPECT_TRUE (sun.keyPressed (juce::KeyPress (c.key, juce::ModifierKeys (c.mods), 0)));
        // Set synchronously: the parameter already holds the new value.
        EXPECT_NEAR (processor.plain ("sp_sun"), c.expected, 1e-3f) << "key " << c.key << " mods " << c.mods << " from " << c.start;
    }
}

TEST_F (ParamSliderTest, DeleteReturnsToTheDefaultLikeADoubleClick)
{
    water.setValue (80.0, juce::sendNotificationSync);
    EXPECT_TRUE (water.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    const auto afterDelete = processor.plain ("sp_water");

    water.setValue (80.0, juce::sendNotificationSync);
    water.mouseDoubleClick (mouseEvent (water, {}, 2));
    EXPECT_FLOAT_EQ (processor.plain ("sp_water"), afterDelete);
    // The comparison above shows that both ways agree; this one pins the shared result to 0, so
    // two resets that both did nothing would fail.
    EXPECT_FLOAT_EQ (afterDelete, 0.0f);

    // A single click with Alt does the same.
    water.setValue (80.0, juce::sendNotificationSync);
    water.mouseDown (mouseEvent (water, juce::ModifierKeys::altModifier | juce::ModifierKeys::leftButtonModifier));
    water.mouseUp (mouseEvent (water, juce::ModifierKeys::altModifier));
    EXPECT_FLOAT_EQ (processor.plain ("sp_water"), 0.0f);
}

TEST_F (ParamSliderTest, OtherKeysGoToTheSlider)
{
    setSun (12.0f);
    // Returning false lets the key travel on to the parent components.
    EXPECT_FALSE (sun.keyPressed (juce::KeyPress ('a')));
    EXPECT_NEAR (processor.plain ("sp_sun"), 12.0f, 1e-3f);
}

TEST_F (ParamSliderTest, ReturnOpensTheValueBoxAndATypedValueSetsTheParameter)
{
    // Expects the value box to be the slider's first child; the cast gives null if another kind of
    // component sits there.
    auto* box = dynamic_cast<juce::Label*> (water.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->isBeingEdited());

    EXPECT_TRUE (water.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (box->isBeingEdited());

    auto* editor = box->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText ("42", true);
    // False means the edit is not discarded, so closing the editor commits the typed 42.
    box->hideEditor (false);
    EXPECT_FALSE (box->isBeingEdited());
    EXPECT_NEAR (processor.plain ("sp_water"), 42.0f, 1e-3f);
}

TEST_F (ParamSliderTest, WheelChangesTheValueAsOneGesture)
{
    auto& parameter = *processor.state.getParameter ("sp_sun");
    GestureCounter counter (parameter);
    setSun (0.0f);
    // Only the change count is cleared. The single begin and end expected below therefore also
    // require that setSun opened no gesture.
    counter.changes = 0;

    // The braces zero the other fields, leaving a purely vertical, non-inertial movement.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 0.25f;
    sun.mouseWheelMove (mouseEvent (sun, {}), wheel);
    EXPECT_GT (processor.plain ("sp_sun"), 0.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_GE (counter.changes, 1);
}

TEST_F (ParamSliderTest, RightClickShowsNoMenuAndLeavesTheValue)
{
    // 12 is away from the default of 0, so an accidental reset would show.
    setSun (12.0f);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    sun.mouseDown (mouseEvent (sun, right));
    sun.mouseUp (mouseEvent (sun, {}));
    pumpMessages();
    // The call returns true if a menu was open. Pumping first gives one that opens asynchronously
    // time to appear.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_NEAR (processor.plain ("sp_sun"), 12.0f, 1e-3f);
}

TEST_F (ParamSliderTest, HostChangesReachTheSlider)
{
    processor.state.getParameter ("sp_water")->setValueNotifyingHost (1.0f);
    pumpMessages();
    // Normalised 1.0 is the top of water's range, 130.
    EXPECT_DOUBLE_EQ (water.getValue(), 130.0);
}
} // namespace sprael::test
