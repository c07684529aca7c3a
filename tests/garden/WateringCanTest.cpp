/*
 * Drives the watering can of a headless garden view with synthetic mouse events and simulated
 * time, then checks what reaches the water parameter. A press inside the hit area grabs the can, a
 * drag carries it, and a later tick decides whether it pours, so a test must tick before it can
 * expect water or an opened gesture. Release ends a running pour at once, without a tick. Gesture
 * begins and ends are counted on the parameter itself, because a host needs them paired.
 */
#include "garden/GardenTestSupport.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sprael
{
namespace
{
using test::GardenRig;
using test::GestureCounter;
using test::mouseAt;

class WateringCanTest : public ::testing::Test
{
protected:
    GardenView& garden() { return rig.garden(); }
    // getParameter returns null for an unknown id, so the dereference relies on ids::water being
    // registered with the processor.
    juce::AudioProcessorParameter& water() { return *rig.processor.apvts.getParameter (ids::water); }

    void press (juce::Point<float> p) { garden().mouseDown (mouseAt (garden(), p)); }
    void drag (juce::Point<float> p) { garden().mouseDrag (mouseAt (garden(), p)); }
    // Lets go at the can's current position, so a test can release without knowing where its last
    // drag or the drift left the can.
    void release() { garden().mouseUp (mouseAt (garden(), garden().getCanPos())); }
    void tick (double ms = GardenRig::tickMs) { rig.tickAfter (ms); }

    // The test framework builds a new fixture, and so a new rig, for each test. A GestureCounter
    // local to a test body is destroyed before the rig, so the parameter it counts on outlives it.
    GardenRig rig;
};

TEST_F (WateringCanTest, RestsAtItsHomeOnceSized)
{
    EXPECT_EQ (garden().getCanHome(), juce::Point<float> (96.0f, 104.0f));
    EXPECT_EQ (garden().getCanPos(), garden().getCanHome());
    EXPECT_FALSE (garden().isDragging());
}

TEST_F (WateringCanTest, LeftAndTopEdgesOfTheHitAreaCatchRightAndBottomDoNot)
{
    // The can rests at (96, 104): its hit area is x 49 .. 159, y 56 .. 140.
    struct Case
    {
        float x, y;
        bool catches;
    };
    // Relative to the can's position the area spans -47 to +63 across and -48 to +36 down. It is
    // half open: 96 + 63 = 159 already misses while 158.9 still catches.
    const Case cases[] = { { 49.0f, 100.0f, true }, { 100.0f, 56.0f, true }, { 158.9f, 139.9f, true }, { 159.0f, 100.0f, false }, { 100.0f, 140.0f, false }, { 48.9f, 100.0f, false }, { 100.0f, 55.9f, false } };
    GestureCounter gestures (water());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        // The cursor follows the move and the grab follows the press; both have to agree on the
        // same edges.
        garden().mouseMove (mouseAt (garden(), { c.x, c.y }));
        EXPECT_EQ (garden().getMouseCursor() == juce::MouseCursor::DraggingHandCursor, c.catches);
        press ({ c.x, c.y });
        EXPECT_EQ (garden().isDragging(), c.catches);
        release();
        EXPECT_FALSE (garden().isDragging());
    }
    // No tick ran while the can was held, so even the three catching presses open no gesture.
    EXPECT_EQ (gestures.begins, 0);
}

TEST_F (WateringCanTest, APressOutsideMovesNothingAndItsReleaseStillClears)
{
    GestureCounter gestures (water());
    const auto home = garden().getCanPos();
    press ({ 600.0f, 200.0f });
    // This point lies within the pour zone, so a can wrongly carried along would start pouring at
    // the tick below.
    drag ({ 300.0f, 150.0f });
    tick();
    EXPECT_EQ (garden().getCanPos(), home);
    EXPECT_FALSE (garden().isPouring());
    garden().mouseUp (mouseAt (garden(), { 300.0f, 150.0f }));
    EXPECT_FALSE (garden().isDragging());
    EXPECT_FALSE (garden().isPouring());
    EXPECT_EQ (gestures.begins, 0);
    EXPECT_EQ (gestures.ends, 0);
    EXPECT_FLOAT_EQ (rig.plain (ids::water), 0.0f);
}

TEST_F (WateringCanTest, TheRestingCanPoursAtTheNextTick)
{
    GestureCounter gestures (water());
    // Grabs the can off its centre, at (101, 101), which is still well inside the hit area.
    press (garden().getCanHome() + juce::Point<float> (5.0f, -3.0f));
    EXPECT_TRUE (garden().isDragging());
    EXPECT_FALSE (garden().isPouring());
    EXPECT_EQ (gestures.begins, 0);

    tick();
    EXPECT_TRUE (garden().isPouring());
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 0);
    EXPECT_GT (rig.plain (ids::water), 0.0f);
    // The can turns towards its pouring tilt with a time constant of 0.14 s.
    EXPECT_NEAR (garden().getTilt(), 0.55f * (1.0f - std::exp (-GardenRig::tickMs / 140.0)), 1e-5);
}

TEST_F (WateringCanTest, WaterRisesFifteenPercentASecondUpToExactlyOneThirty)
{
    press (garden().getCanHome());
    for (int i = 0; i < 60; ++i)
        tick();
    // Sixty ticks make about one second, hence 15 %.
    EXPECT_NEAR (rig.plain (ids::water), 15.0f, 0.1f);
    // Every value the host sees lies on the parameter's 0.1 grid.
    const auto tenths = rig.plain (ids::water) * 10.0f;
    EXPECT_NEAR (tenths, std::round (tenths), 1e-3f);

    // Ten more seconds would add 150 %, far past the limit, so the value must stop at 130 instead
    // of overshooting or wrapping.
    for (int i = 0; i < 600; ++i)
        tick();
    EXPECT_FLOAT_EQ (rig.plain (ids::water), 130.0f);
    EXPECT_TRUE (garden().isPouring()); // a full can still pours
    release();
}

TEST (WateringCanRate, DoesNotDependOnTheFrameRate)
{
    // The 0.1 grid of the parameter must not bend the rate: a frame's 0.25 % would otherwise
    // always round up to 0.3 % at 60 Hz, and 0.125 % down to 0.1 % at 120 Hz.
    for (const double hz : { 30.0, 50.0, 60.0, 120.0, 144.0 })
    {
        SCOPED_TRACE (hz);
        GardenRig rig;
        auto& garden = rig.garden();
        garden.mouseDown (mouseAt (garden, garden.getCanHome()));
        rig.tickAfter (1000.0 / hz); // the gesture begins and the first raise happens
        // Sampling after the first tick leaves exactly four seconds of raises to measure, whatever
        // that first tick contributed.
        const auto start = rig.plain (ids::water);
        for (int i = 0; i < juce::roundToInt (4.0 * hz); ++i)
            rig.tickAfter (1000.0 / hz);
        // 4 s at 15 % a second is 60 %, well below the 130 % cap. Rounding each frame by itself
        // would give 240 * 0.3 = 72 % at 60 Hz and 480 * 0.1 = 48 % at 120 Hz.
        EXPECT_NEAR (rig.plain (ids::water) - start, 60.0f, 0.1f);
        garden.mouseUp (mouseAt (garden, garden.getCanPos()));
    }
}

TEST_F (WateringCanTest, OneGesturePerStayInThePourZoneAndOneEndOnRelease)
{
    GestureCounter gestures (water());
    press (garden().getCanHome());
    tick();
    tick();
    EXPECT_EQ (gestures.begins, 1);

    drag ({ 500.0f, 400.0f }); // down among the plants: no pouring
    tick();
    EXPECT_FALSE (garden().isPouring());
    EXPECT_EQ (gestures.ends, 1);
    const auto heldWater = rig.plain (ids::water);
    tick();
    EXPECT_FLOAT_EQ (rig.plain (ids::water), heldWater);

    // Back in the zone under the same mouse press: the pour resumes as a second gesture, not as a
    // continuation of the first.
    drag ({ 500.0f, 200.0f });
    tick();
    tick();
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 1);

    release();
    EXPECT_EQ (gestures.ends, 2);
    // A second release with nothing held must not send another end, which would leave the host
    // with an unmatched one.
    release();
    tick();
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
}

TEST_F (WateringCanTest, PoursOnlyInsideTheZoneAboveThePlants)
{
    // With the editor's garden the can pours for 40 < x < 1012 and y < 289.6.
    struct Case
    {
        float x, y;
        bool pours;
    };
    const Case cases[] = { { 40.0f, 200.0f, false }, { 40.5f, 200.0f, true }, { 1011.5f, 200.0f, true }, { 1012.0f, 200.0f, false }, { 500.0f, 289.5f, true }, { 500.0f, 289.6f, false }, { 500.0f, -400.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        // Pressing exactly on the can's position makes each drag point the can's new position, so
        // the limits are tested without a grab offset.
        press (garden().getCanPos());
        drag ({ c.x, c.y });
        tick();
        EXPECT_EQ (garden().isPouring(), c.pours);
        release();
        // About two seconds of drift bring the can close to its home before the next case.
        for (int i = 0; i < 120; ++i)
            tick();
    }
}

TEST_F (WateringCanTest, EmitsTwoDropsPerFrameAndTenPerTenthOfASecond)
{
    struct Case
    {
        double ms;
        int drops;
    };
    press (garden().getCanHome());
    tick();
    // The 250 ms case expects no more drops than the 100 ms one: a long stall counts as a 0.1 s
    // step and does not release a burst.
    for (const auto& c : { Case { GardenRig::tickMs, 2 }, Case { 100.0, 10 }, Case { 250.0, 10 } })
    {
        SCOPED_TRACE (c.ms);
        const auto before = garden().model().getParticles().size();
        tick (c.ms);
        EXPECT_EQ (garden().model().getParticles().size() - before, c.drops);
    }

    // Fresh drops leave the spout within 3 px of its tip, heading down and to the right.
    const auto tilt = garden().getTilt();
    const auto can = garden().getCanPos();
    // Rotates the spout's offset (61, -25) by the tilt, with y pointing down. Upright, the tip is
    // at (+61, -25); at the full tilt of 0.55 it is at about (+65.1, +10.6).
    const juce::Point<float> tip (can.x + 61.0f * std::cos (tilt) + 25.0f * std::sin (tilt),
                                  can.y + 61.0f * std::sin (tilt) - 25.0f * std::cos (tilt));
    // The newest drop has moved for one 0.1 s step since it left the spout.
    const auto& newest = garden().model().getParticles().getReference (garden().model().getParticles().size() - 1);
    // Takes back the 90 px/s that gravity added during the step, to recover the launch speed.
    const auto vy0 = newest.vy - 900.0f * 0.1f;
    const auto speed = std::hypot (newest.vx, vy0);
    EXPECT_GE (speed, 70.0f);
    EXPECT_LT (speed, 110.0f);
    EXPECT_GT (newest.vx, 0.0f);
    EXPECT_GT (vy0, 0.0f);
    EXPECT_LE (std::abs (newest.x - newest.vx * 0.1f - tip.x), 3.01f);
    // Uses the velocity after gravity, not vy0, because the step updates the velocity first and
    // then moves the drop with it.
    EXPECT_LE (std::abs (newest.y - newest.vy * 0.1f - tip.y), 3.01f);
    release();
}

TEST_F (WateringCanTest, ResizingWhileHeldMovesOnlyTheRestingPlace)
{
    press (garden().getCanHome());
    drag ({ 400.0f, 500.0f });
    garden().setBounds (0, 0, 800, 600);
    EXPECT_EQ (garden().getCanPos(), juce::Point<float> (400.0f, 500.0f));
    EXPECT_EQ (garden().getCanHome(), juce::Point<float> (96.0f, 104.0f));

    release();
    garden().setBounds (0, 0, 1072, 470);
    // No tick ran since the release, so it is the resize that puts a can nobody holds straight at
    // its home.
    EXPECT_EQ (garden().getCanPos(), garden().getCanHome());
}

TEST_F (WateringCanTest, DriftsHomeAfterRelease)
{
    press (garden().getCanHome());
    drag ({ 596.0f, 104.0f });
    release();
    // Nine equal ticks add up to 150 ms, one time constant of the drift, which leaves 500 / e =
    // 183.9 px to go and the can at x = 279.9.
    for (int i = 0; i < 9; ++i)
        tick (1000.0 * 0.15 / 9.0);
    // 63 % of the way back after one time constant.
    EXPECT_NEAR (garden().getCanPos().x, 96.0f + 500.0f * std::exp (-1.0f), 0.05f);
    // Another second leaves about 0.23 px of that distance.
    for (int i = 0; i < 60; ++i)
        tick();
    EXPECT_NEAR (garden().getCanPos().x, 96.0f, 0.5f);
    EXPECT_NEAR (garden().getTilt(), 0.0f, 0.01f);
}

TEST_F (WateringCanTest, ClosingTheViewMidPourEndsTheGesture)
{
    GestureCounter gestures (water());
    press (garden().getCanHome());
    tick();
    ASSERT_TRUE (garden().isPouring());
    ASSERT_EQ (gestures.begins, 1);

    // Destroys the view while the processor lives on, so garden() must not be used afterwards.
    // Without an end here the host would keep the parameter marked as being touched.
    rig.view.reset();
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (WateringCanTest, ClosingTheViewWhileHeldOutsideTheZoneEndsNothingMore)
{
    GestureCounter gestures (water());
    press (garden().getCanHome());
    tick();
    drag ({ 500.0f, 400.0f });
    tick();
    ASSERT_EQ (gestures.ends, 1);
    // The can is still held, but its gesture ended on leaving the zone; the destructor has to go
    // by the open gesture, not by the drag.
    rig.view.reset();
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}
} // namespace
} // namespace sprael
