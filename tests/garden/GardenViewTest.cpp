// What the window hands the garden's model: the engine's history since the last frame, the step
// of its clock and the parameters. The model's own behaviour is tested in GardenModelTest.
#include "garden/GardenTestSupport.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

namespace sprael
{
namespace
{
using test::GardenRig;

constexpr int samplesPerEntry = 1920; // the engine's 40 ms history step at 48 kHz

TEST (GardenViewHistory, TheFirstTickTakesNoOldHistory)
{
    GardenRig rig;
    rig.feedSine (0.3f, 48000);
    rig.tickAfter (GardenRig::tickMs);
    EXPECT_EQ (rig.garden().model().getNewestColumn(), -1);

    rig.feedSine (0.3f, 3 * samplesPerEntry);
    rig.tickAfter (GardenRig::tickMs);
    EXPECT_EQ (rig.garden().model().getNewestColumn(), 2);
    EXPECT_NEAR (rig.garden().model().getOutPeak (2), 0.3f, 0.01f);
}

TEST (GardenViewHistory, ABacklogIsCutToTheStripAndWrapsAtTheEnginesRing)
{
    struct Case
    {
        int entries;
        std::int64_t taken;
    };
    // The engine keeps 512 entries: 600 written between two frames look like 88.
    for (const auto& c : { Case { 300, 200 }, Case { 600, 88 } })
    {
        SCOPED_TRACE (c.entries);
        GardenRig rig;
        rig.tickAfter (GardenRig::tickMs);
        rig.feedSine (0.3f, c.entries * samplesPerEntry);
        rig.tickAfter (GardenRig::tickMs);
        EXPECT_EQ (rig.garden().model().getNewestColumn() + 1, c.taken);
    }
}

TEST (GardenViewClock, StepsAreLimitedAndNeverNegative)
{
    GardenRig rig;
    auto& garden = rig.garden();
    garden.tick (5.0e9);
    EXPECT_NEAR (garden.model().getClockSeconds(), 1.0 / 60.0, 1e-12);
    garden.tick (5.0e9 + 250.0);
    EXPECT_NEAR (garden.model().getClockSeconds(), 1.0 / 60.0 + 0.1, 1e-12);
    garden.tick (5.0e9 + 100.0);
    EXPECT_NEAR (garden.model().getClockSeconds(), 1.0 / 60.0 + 0.1, 1e-12);
    garden.tick (5.0e9 + 120.0);
    EXPECT_NEAR (garden.model().getClockSeconds(), 1.0 / 60.0 + 0.12, 1e-9);
}

TEST (GardenViewSettings, WaterReachesTheModelInPercent)
{
    GardenRig rig;
    rig.setPlain (ids::water, 115.0f);
    rig.idle (6.0);
    EXPECT_NEAR (rig.garden().model().getOverwater(), 0.5f, 1e-3f);
}
} // namespace
} // namespace sprael
