#include "garden/GardenTestSupport.h"
#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sprael
{
namespace
{
using test::GardenRig;

constexpr double tickSeconds = GardenRig::tickMs / 1000.0;
const double oneOverE = std::exp (-1.0);

double seedTarget (int seed)
{
    static constexpr double targets[] = { -14.0, -11.0, -9.0 };
    return targets[seed];
}

//==============================================================================
struct MoodCase
{
    const char* name;
    int seed;
    double offset; ///< garden loudness minus the seed's target, LU
    float thirst, ripeness, wilt;
};

class GardenMoods : public ::testing::TestWithParam<MoodCase>
{
};

TEST_P (GardenMoods, SettleOnTheTargetsOfTheDistanceToTheSeed)
{
    const auto& c = GetParam();
    GardenRig rig;
    rig.setPlain (ids::seed, static_cast<float> (c.seed));
    rig.playSine (GardenRig::amplitudeFor (seedTarget (c.seed) + c.offset), 16.0);

    auto& garden = rig.garden();
    ASSERT_TRUE (garden.model().getHasSignal());
    EXPECT_NEAR (garden.model().getLoudness(), seedTarget (c.seed) + c.offset, 0.05);
    EXPECT_NEAR (garden.model().getThirst(), c.thirst, 0.02);
    EXPECT_NEAR (garden.model().getRipeness(), c.ripeness, 0.02);
    EXPECT_NEAR (garden.model().getWilt(), c.wilt, 0.02);
}

INSTANTIATE_TEST_SUITE_P (Garden, GardenMoods,
                          ::testing::Values (MoodCase { "AtStreaming", 0, 0.0, 0.0f, 1.0f, 0.0f },
                                             MoodCase { "ThreeAboveBalanced", 1, 3.0, 0.0f, 1.0f / 3.0f, 0.5f },
                                             MoodCase { "SixAndAHalfBelowClub", 2, -6.5, 1.0f, 0.0f, 0.0f },
                                             MoodCase { "FiveAboveStreaming", 0, 5.0, 0.0f, 0.0f, 1.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (GardenMoodSmoothing, MovesSixtyThreePercentOfTheWayInPointEightSeconds)
{
    GardenRig rig;
    rig.playSine (GardenRig::amplitudeFor (-14.0), 16.0);
    auto& garden = rig.garden();
    const auto thirst0 = garden.model().getThirst();
    const auto ripeness0 = garden.model().getRipeness();
    ASSERT_GT (ripeness0, 0.99f);

    // The Club seed puts the same master 5 LU below its target: thirsty, not ripe.
    rig.setPlain (ids::seed, 2.0f);
    const auto d = static_cast<double> (garden.model().getLoudness()) + 9.0;
    const auto thirstTarget = juce::jlimit (0.0, 1.0, (-d - 1.5) / 5.0);
    rig.idle (0.8);

    EXPECT_NEAR (garden.model().getThirst(), thirst0 + (thirstTarget - thirst0) * (1.0 - oneOverE), 1e-3);
    EXPECT_NEAR (garden.model().getRipeness(), ripeness0 * oneOverE, 1e-3);
    EXPECT_NEAR (garden.model().getWilt(), 0.0, 1e-6);
}

TEST (GardenMoodSmoothing, WithoutColumnsThirstGrowsAndNothingBlooms)
{
    GardenRig rig;
    rig.idle (2.0);
    auto& garden = rig.garden();
    EXPECT_FALSE (garden.model().getHasSignal());
    EXPECT_FLOAT_EQ (garden.model().getLoudness(), -200.0f);
    EXPECT_FLOAT_EQ (garden.model().getThirst(), 1.0f);
    EXPECT_FLOAT_EQ (garden.model().getRipeness(), 0.0f);
    EXPECT_FLOAT_EQ (garden.model().getWilt(), 0.0f);
    EXPECT_EQ (garden.model().getNewestColumn(), -1);
}

struct OverwaterCase
{
    float water;
    float target;
};

TEST (GardenOverwater, FollowsWaterAboveOneHundredPercent)
{
    const OverwaterCase cases[] = { { 100.0f, 0.0f }, { 115.0f, 0.5f }, { 130.0f, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.water);
        GardenRig rig;
        rig.setPlain (ids::water, c.water);
        rig.idle (0.5);
        EXPECT_NEAR (rig.garden().model().getOverwater(), c.target * (1.0 - oneOverE), 1e-3);
        rig.idle (6.0);
        EXPECT_NEAR (rig.garden().model().getOverwater(), c.target, 1e-3);
    }
}

//==============================================================================
TEST (GardenSignal, InputWithoutGatedLoudnessIsThirstyAtMinus200)
{
    GardenRig rig;
    rig.playSine (0.0002f, 10.0); // -74 dBFS: heard, but below the -70 LUFS gate
    auto& garden = rig.garden();
    EXPECT_TRUE (garden.model().getHasSignal());
    EXPECT_FLOAT_EQ (garden.model().getLoudness(), -200.0f);
    EXPECT_NEAR (garden.model().getThirst(), 1.0f, 1e-3);
    EXPECT_EQ (garden.statusLevel(), GardenStatus::thirsty);
    EXPECT_EQ (garden.statusLine(), juce::String::fromUTF8 ("Thirsty: -200.0 LUFS  \xc2\xb7  target -14"));
}

TEST (GardenSignal, SilenceIsNoSignal)
{
    GardenRig rig;
    rig.playSine (0.0f, 3.0);
    EXPECT_GT (rig.garden().model().getNewestColumn(), 50);
    EXPECT_FALSE (rig.garden().model().getHasSignal());
    EXPECT_EQ (rig.garden().statusLevel(), GardenStatus::none);
    EXPECT_TRUE (rig.garden().statusLine().isEmpty());
}

TEST (GardenLoudness, GatesTheQuietEndOfTheWindowRelatively)
{
    GardenRig rig;
    rig.playSine (GardenRig::amplitudeFor (-14.0), 8.0);
    rig.playSine (GardenRig::amplitudeFor (-40.0), 3.5);
    // Without the relative gate the window would read about -17 LUFS.
    EXPECT_NEAR (rig.garden().model().getLoudness(), -14.0f, 0.4f);
}

TEST (GardenLoudness, MeasuresOnlyTheLastTwoHundredColumns)
{
    GardenRig rig;
    rig.playSine (GardenRig::amplitudeFor (-12.0), 6.0);
    rig.playSine (GardenRig::amplitudeFor (-30.0), 8.6);
    EXPECT_NEAR (rig.garden().model().getLoudness(), -30.0f, 0.05f);
}

//==============================================================================
TEST (GardenColumns, TheFirstTickTakesNoOldHistory)
{
    GardenRig rig;
    rig.feedSine (0.3f, 48000);
    rig.tickAfter (GardenRig::tickMs);
    EXPECT_EQ (rig.garden().model().getNewestColumn(), -1);

    rig.feedSine (0.3f, 3 * 1920);
    rig.tickAfter (GardenRig::tickMs);
    EXPECT_EQ (rig.garden().model().getNewestColumn(), 2);
    EXPECT_NEAR (rig.garden().model().getOutPeak (2), 0.3f, 0.01f);
    EXPECT_FLOAT_EQ (rig.garden().model().getPlantHeight (0), rig.garden().model().getOutPeak (0) * static_cast<float> (1.0 - std::exp (-tickSeconds / 0.16)));
}

TEST (GardenColumns, ABacklogIsCutToTheNewestTwoHundredAndWrapsAtTheRing)
{
    struct Case
    {
        int entries;
        std::int64_t taken;
    };
    for (const auto& c : { Case { 300, 200 }, Case { 600, 88 } })
    {
        SCOPED_TRACE (c.entries);
        GardenRig rig;
        rig.tickAfter (GardenRig::tickMs);
        rig.feedSine (0.3f, c.entries * 1920);
        rig.tickAfter (GardenRig::tickMs);
        EXPECT_EQ (rig.garden().model().getNewestColumn() + 1, c.taken);
    }
}

TEST (GardenColumns, PeaksAreClampedToFullScale)
{
    GardenRig rig;
    rig.tickAfter (GardenRig::tickMs);
    rig.feedSine (3.0f, 4 * 1920);
    rig.tickAfter (GardenRig::tickMs);
    ASSERT_EQ (rig.garden().model().getNewestColumn(), 3);
    EXPECT_FLOAT_EQ (rig.garden().model().getInPeak (3), 1.0f);
    EXPECT_LE (rig.garden().model().getOutPeak (3), 1.0f);
}

//==============================================================================
TEST (GardenClock, StepsAreLimitedAndNeverNegative)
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

TEST (GardenScroll, GlidesBehindWhilePlayingAndSettlesWhenStopped)
{
    GardenRig rig;
    auto& garden = rig.garden();
    rig.playSine (0.3f, 2.0);

    double lagSum = 0.0;
    int ticks = 0;
    for (; ticks < 120; ++ticks)
    {
        rig.playSine (0.3f, GardenRig::tickMs / 1000.0);
        const auto lag = static_cast<double> (garden.model().getNewestColumn()) - garden.model().getScroll();
        ASSERT_GE (lag, 0.0);
        ASSERT_LE (lag, 6.0);
        lagSum += lag;
    }
    EXPECT_NEAR (lagSum / ticks, 1.0, 0.6);

    rig.idle (1.5);
    EXPECT_NEAR (garden.model().getScroll(), static_cast<double> (garden.model().getNewestColumn()), 1e-3);
}

TEST (GardenScroll, ResumingAfterHalfASecondJumpsBehindTheNewestColumn)
{
    struct Case
    {
        double pause;
        double behindNewest;
    };
    // Five columns arrive in one tick. After a long pause the strip jumps so the first of
    // them sits just behind the right end; after a short one it catches up at full speed.
    const Case cases[] = { { 1.0, 1.0 - 25.0 * tickSeconds }, { 0.4, 5.0 - 1.8 * 25.0 * tickSeconds } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pause);
        GardenRig rig;
        rig.playSine (0.3f, 2.0);
        rig.idle (c.pause);
        rig.feedSine (0.3f, 5 * 1920);
        const auto before = rig.garden().model().getNewestColumn();
        rig.tickAfter (GardenRig::tickMs);
        ASSERT_EQ (rig.garden().model().getNewestColumn(), before + 5);
        EXPECT_NEAR (static_cast<double> (rig.garden().model().getNewestColumn()) - rig.garden().model().getScroll(), c.behindNewest, 1e-9);
    }
}

//==============================================================================
TEST (GardenParticles, NeverMoreThanFiveHundredAndTheOldestGoFirst)
{
    GardenRig rig;
    auto& garden = rig.garden();
    const auto home = garden.getCanHome();
    garden.mouseDown (test::mouseAt (garden, home));
    // Far above the view, drops take seconds to reach the ground, so the pile grows.
    garden.mouseDrag (test::mouseAt (garden, { 500.0f, -20000.0f }));

    bool reachedLimit = false;
    for (int i = 0; i < 900; ++i)
    {
        const auto before = garden.model().getParticles();
        rig.tickAfter (GardenRig::tickMs);
        const auto& after = garden.model().getParticles();
        ASSERT_LE (after.size(), GardenModel::maxParticles);
        if (before.size() == GardenModel::maxParticles)
        {
            reachedLimit = true;
            // Two new drops at the back, the two oldest gone from the front.
            for (int k = 0; k < GardenModel::maxParticles - 2; ++k)
                ASSERT_FLOAT_EQ (after[k].vx, before[k + 2].vx) << k;
        }
    }
    EXPECT_TRUE (reachedLimit);
    garden.mouseUp (test::mouseAt (garden, home));
}

TEST (GardenParticles, ADropIsRemovedInTheTickItPassesTheGround)
{
    GardenRig rig;
    auto& garden = rig.garden();
    const auto groundY = garden.geometry().groundY;
    garden.mouseDown (test::mouseAt (garden, garden.getCanHome()));

    float lowestSeen = -1.0e9f;
    int dropsSeen = 0;
    for (int i = 0; i < 240; ++i)
    {
        if (i == 60)
            garden.mouseUp (test::mouseAt (garden, garden.getCanHome()));
        rig.tickAfter (GardenRig::tickMs);
        for (const auto& p : garden.model().getParticles())
        {
            ASSERT_EQ (p.kind, Particle::Kind::drop);
            ASSERT_LE (p.y, groundY + 4.0f);
            lowestSeen = std::max (lowestSeen, p.y);
        }
        dropsSeen = std::max (dropsSeen, garden.model().getParticles().size());
    }
    EXPECT_GT (dropsSeen, 20);
    // Drops reach the ground before they vanish.
    EXPECT_GT (lowestSeen, groundY);
    EXPECT_TRUE (garden.model().getParticles().isEmpty());
}

TEST (GardenParticles, LeavesFallOnlyWhileThePlantsWilt)
{
    GardenRig rig;
    auto& garden = rig.garden();
    rig.playSine (GardenRig::amplitudeFor (-14.0), 12.0);
    EXPECT_TRUE (garden.model().getParticles().isEmpty());

    rig.playSine (GardenRig::amplitudeFor (-8.0), 14.0);
    ASSERT_GT (garden.model().getWilt(), 0.9f);
    const auto& particles = garden.model().getParticles();
    ASSERT_GT (particles.size(), 10);

    const auto groundY = garden.geometry().groundY;
    for (const auto& p : particles)
    {
        EXPECT_EQ (p.kind, Particle::Kind::leaf);
        EXPECT_GE (p.size, 4.0f);
        EXPECT_LT (p.size, 7.0f);
        // A leaf fades only once it lies on the ground, and is gone within 0.67 s of landing.
        if (p.y <= groundY + 2.0f)
            EXPECT_FLOAT_EQ (p.life, 1.0f);
        else
            EXPECT_LT (p.y, groundY + 2.0f + 25.0f / 1.5f + 1.0f);
    }
}
} // namespace
} // namespace sprael
