/*
 * Feeds GardenModel hand-made history columns, tick by tick, and checks moods, loudness, columns,
 * scrolling and particles without any audio or window. ModelRig holds the model next to the
 * settings a tick takes: water, the seed's target and the pour. play() makes columns and idle()
 * makes none, and both go through step(), which hands the current settings to the model, so a test
 * changes a setting by assigning it between calls. Expected values are worked out from time
 * constants and gates written in the tests, so retuning the model means changing them here too.
 */
#include "garden/GardenModel.h"
#include "garden/GardenReadouts.h"
#include "garden/WateringCan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sprael
{
namespace
{
// At 25 columns a second, one tick is worth 25 / 60 = 0.417 of a column.
constexpr double tickSeconds = 1.0 / 60.0;
// The share of a gap that exponential smoothing leaves after one time constant, about 0.368; the
// other 0.632 has been covered.
const double oneOverE = std::exp (-1.0);

/** A garden of the editor's size fed as the window feeds it: a 60 Hz clock, and history entries
    at the engine's 25 a second (one every 40 ms). */
class ModelRig
{
public:
    ModelRig() { garden.setSize (1072.0f, 470.0f); }

    /** Music for about `seconds`: every column peaks at `peak` and measures `lufs`. */
    void play (double seconds, double lufs, float peak = 0.3f)
    {
        // The in and out peaks of a column are the same here, so tests that need them to differ
        // build their columns themselves.
        for (int i = 0; i < ticksIn (seconds); ++i)
        {
            // The carry gathers 0.417 a tick: 0.417, 0.833, then 1.25, which yields one column and
            // leaves 0.25. Most ticks therefore bring no column, as in the real window.
            std::vector<GardenModel::Column> fresh;
            for (columnCarry += 25.0 * tickSeconds; columnCarry >= 1.0; columnCarry -= 1.0)
                fresh.push_back ({ peak, peak, static_cast<float> (lufs) });
            step (tickSeconds, fresh);
        }
    }

    /** The host stopped: the clock runs, no columns arrive. */
    void idle (double seconds)
    {
        for (int i = 0; i < ticksIn (seconds); ++i)
            step (tickSeconds);
    }

    // An empty span means time passes without new history. A longer span arrives as one burst
    // within a single tick.
    void step (double seconds, std::span<const GardenModel::Column> fresh = {})
    {
        garden.tick (seconds, fresh, waterPercent, seedTargetLufs, pour);
    }

    GardenModel garden;
    double seedTargetLufs = -14.0;
    float waterPercent = 0.0f;
    GardenModel::Pour pour;

private:
    // Rounds because a quotient such as 0.8 / (1 / 60) may land just under 48, and truncating it
    // would lose a tick.
    static int ticksIn (double seconds) { return static_cast<int> (std::lround (seconds / tickSeconds)); }

    // The part of a column still owed. It outlives play(), so repeated calls of one tick each
    // still average 25 columns a second.
    double columnCarry = 0.0;
};

std::vector<GardenModel::Column> columnsAt (int count, float lufs, float peak = 0.3f)
{
    return std::vector<GardenModel::Column> (static_cast<size_t> (count), { peak, peak, lufs });
}

//==============================================================================
struct MoodCase
{
    const char* name;
    double target; ///< the seed's target, LUFS
    // Positive when the music is louder than the seed asks for, so -6.5 on a target of -9 plays at
    // -15.5 LUFS.
    double offset; ///< garden loudness minus the target, LU
    float thirst, ripeness, wilt;
};

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const MoodCase& c, std::ostream* os) { *os << c.name; }

class GardenMoods : public ::testing::TestWithParam<MoodCase>
{
};

TEST_P (GardenMoods, SettleOnTheTargetsOfTheDistanceToTheSeed)
{
    const auto& c = GetParam();
    ModelRig rig;
    rig.seedTargetLufs = c.target;
    // 16 s bring 400 columns, twice the 200 the loudness is measured over, and last twenty mood
    // time constants of 0.8 s, so nothing of the starting mood is left within the tolerances.
    rig.play (16.0, c.target + c.offset);

    const auto& garden = rig.garden;
    ASSERT_TRUE (garden.getHasSignal());
    EXPECT_NEAR (garden.getLoudness(), c.target + c.offset, 1e-4);
    EXPECT_NEAR (garden.getThirst(), c.thirst, 0.02);
    EXPECT_NEAR (garden.getRipeness(), c.ripeness, 0.02);
    EXPECT_NEAR (garden.getWilt(), c.wilt, 0.02);
}

// Thirst follows (-offset - 1.5) / 5 clamped to 0 .. 1, so -6.5 gives exactly 1. The 3 LU row sits
// on the slopes of ripeness and wilt, where a shifted curve shows, and the 5 LU row lies where
// both have reached their ends.
INSTANTIATE_TEST_SUITE_P (Garden, GardenMoods,
                          ::testing::Values (MoodCase { "OnTarget", -14.0, 0.0, 0.0f, 1.0f, 0.0f },
                                             MoodCase { "ThreeAbove", -11.0, 3.0, 0.0f, 1.0f / 3.0f, 0.5f },
                                             MoodCase { "SixAndAHalfBelow", -9.0, -6.5, 1.0f, 0.0f, 0.0f },
                                             MoodCase { "FiveAbove", -14.0, 5.0, 0.0f, 0.0f, 1.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (GardenMoodSmoothing, MovesSixtyThreePercentOfTheWayInPointEightSeconds)
{
    ModelRig rig;
    rig.play (16.0, -14.0);
    const auto& garden = rig.garden;
    const auto thirst0 = garden.getThirst();
    const auto ripeness0 = garden.getRipeness();
    // The decay checked below needs a start near 1; from a low start it would prove little.
    ASSERT_GT (ripeness0, 0.99f);

    // A seed aiming at -9 puts the same master 5 LU below its target: thirsty, not ripe.
    rig.seedTargetLufs = -9.0;
    // The distance is -14 + 9 = -5, so the thirst target is (5 - 1.5) / 5 = 0.7. After one time
    // constant thirst should stand near 0.632 * 0.7 = 0.44 and ripeness near 0.37.
    const auto d = static_cast<double> (garden.getLoudness()) + 9.0;
    const auto thirstTarget = std::clamp ((-d - 1.5) / 5.0, 0.0, 1.0);
    // Idling adds no columns, so the measured loudness stays put and only the changed seed moves
    // the moods. The 48 ticks must compose to one exact exponential to meet the 1e-3 tolerance.
    rig.idle (0.8);

    EXPECT_NEAR (garden.getThirst(), thirst0 + (thirstTarget - thirst0) * (1.0 - oneOverE), 1e-3);
    EXPECT_NEAR (garden.getRipeness(), ripeness0 * oneOverE, 1e-3);
    EXPECT_NEAR (garden.getWilt(), 0.0, 1e-6);
}

TEST (GardenMoodSmoothing, WithoutColumnsThirstGrowsAndNothingBlooms)
{
    ModelRig rig;
    rig.idle (2.0);
    const auto& garden = rig.garden;
    EXPECT_FALSE (garden.getHasSignal());
    // -200 is the reading when no column could be measured.
    EXPECT_FLOAT_EQ (garden.getLoudness(), -200.0f);
    // An exact 1 leaves no room for a climb from 0: with a time constant of 0.8 s that would only
    // have reached 0.92 after 2 s.
    EXPECT_FLOAT_EQ (garden.getThirst(), 1.0f);
    EXPECT_FLOAT_EQ (garden.getRipeness(), 0.0f);
    EXPECT_FLOAT_EQ (garden.getWilt(), 0.0f);
    // Columns are numbered from 0, so -1 means none yet, and the newest number plus one is the
    // count taken so far.
    EXPECT_EQ (garden.getNewestColumn(), -1);
}

TEST (GardenOverwater, FollowsWaterAboveOneHundredPercent)
{
    struct Case
    {
        float waterPercent;
        float target;
    };
    // The target is (water - 100) / 30 clamped to 0 .. 1: 115 % gives 0.5 and 130 % gives 1.
    for (const auto& c : { Case { 100.0f, 0.0f }, Case { 115.0f, 0.5f }, Case { 130.0f, 1.0f } })
    {
        SCOPED_TRACE (c.waterPercent);
        ModelRig rig;
        rig.waterPercent = c.waterPercent;
        // Overwater has a time constant of 0.5 s, so this is exactly one of them, starting from 0.
        rig.idle (0.5);
        EXPECT_NEAR (rig.garden.getOverwater(), c.target * (1.0 - oneOverE), 1e-3);
        rig.idle (6.0);
        EXPECT_NEAR (rig.garden.getOverwater(), c.target, 1e-3);
    }
}

//==============================================================================
TEST (GardenSignal, InputAboveTheFloorIsHeardAndOnlyLoudnessAboveTheGateIsMeasured)
{
    struct Case
    {
        const char* name;
        float peak;
        float lufs;
        bool heard;
        float loudness;
        GardenStatus status;
    };
    // Peak and loudness are judged apart. A peak of 0.0002 is heard although -74 LUFS is not
    // measured, while a peak of 0.0001 is not heard although its -14 LUFS is. Both limits are
    // exclusive: -70 itself is not measured and -69.9 is.
    const Case cases[] = {
        { "heard below the absolute gate", 0.0002f, -74.0f, true, -200.0f, GardenStatus::thirsty },
        { "at the absolute gate", 0.3f, -70.0f, true, -200.0f, GardenStatus::thirsty },
        { "just above the gate", 0.3f, -69.9f, true, -69.9f, GardenStatus::thirsty },
        { "loud but at the noise floor", 0.0001f, -14.0f, false, -14.0f, GardenStatus::none },
        { "silence", 0.0f, -200.0f, false, -200.0f, GardenStatus::none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ModelRig rig;
        rig.play (10.0, c.lufs, c.peak);
        const auto& garden = rig.garden;
        // 10 s bring about 250 columns, more than the 200 measured, so each result comes from a
        // full window.
        EXPECT_GT (garden.getNewestColumn(), 200);
        EXPECT_EQ (garden.getHasSignal(), c.heard);
        EXPECT_NEAR (garden.getLoudness(), c.loudness, 1e-4);
        EXPECT_EQ (GardenReadouts::statusFor (garden.getHasSignal(), garden.getWilt(), garden.getRipeness()), c.status);
    }
}

TEST (GardenLoudness, GatesTheQuietEndOfTheWindowRelatively)
{
    // Loudness averages power, not decibels: 112 of 200 columns carry 0.56 of the power, and 10
    // log10 (0.56) is -2.5 LU. The quiet columns add next to nothing themselves, so only leaving
    // them out of the count restores -14.
    ModelRig rig;
    rig.play (8.0, -14.0);
    rig.play (3.5, -40.0);
    // 112 columns at -14 and 88 at -40: without the relative gate the window would read -16.5.
    EXPECT_NEAR (rig.garden.getLoudness(), -14.0f, 1e-4f);
}

TEST (GardenLoudness, MeasuresExactlyTheShownTwoHundredColumns)
{
    struct Case
    {
        int quietColumns;
        float loudness;
    };
    // 50 columns at -12, then quiet ones at -30: one loud column left among 200 reads 1.2 LU louder.
    for (const auto& c : { Case { 200, -30.0f }, Case { 199, -28.83f } })
    {
        SCOPED_TRACE (c.quietColumns);
        ModelRig rig;
        rig.step (tickSeconds, columnsAt (50, -12.0f));
        rig.step (tickSeconds, columnsAt (c.quietColumns, -30.0f));
        EXPECT_NEAR (rig.garden.getLoudness(), c.loudness, 0.01f);
    }
}

//==============================================================================
TEST (GardenColumns, NewColumnsStartFlatAndGrowTowardsTheirPeak)
{
    ModelRig rig;
    const std::vector<GardenModel::Column> fresh { { 0.1f, 0.1f, -20.0f }, { 0.2f, 0.2f, -20.0f }, { 0.3f, 0.3f, -20.0f } };
    rig.step (tickSeconds, fresh);
    const auto& garden = rig.garden;
    // All three columns of the burst are taken in one tick, in order, so the last entry is column
    // 2.
    ASSERT_EQ (garden.getNewestColumn(), 2);
    EXPECT_FLOAT_EQ (garden.getOutPeak (2), 0.3f);
    // Plants grow with a time constant of 0.16 s and already in the tick that brings them: one
    // tick covers 1 - exp (-0.104) = 9.9 % of the way, a height of 0.0099 for the peak of 0.1.
    EXPECT_FLOAT_EQ (garden.getPlantHeight (0), 0.1f * static_cast<float> (1.0 - std::exp (-tickSeconds / 0.16)));
}

TEST (GardenColumns, ABacklogKeepsTheNewestTwoHundredAcrossTheRing)
{
    struct Case
    {
        int entriesPerTick;
        int ticks;
    };
    // 300 at once: the oldest 100 would scroll through unseen. 6 x 200 pass the end of the ring.
    for (const auto& c : { Case { 300, 1 }, Case { 200, 6 } })
    {
        SCOPED_TRACE (c.entriesPerTick);
        ModelRig rig;
        std::vector<GardenModel::Column> fresh (static_cast<size_t> (c.entriesPerTick));
        int taken = 0;
        for (int t = 0; t < c.ticks; ++t)
        {
            for (int k = 0; k < c.entriesPerTick; ++k)
            {
                // Dividing by 1000 keeps peaks below 1, where clamping would hide a mix-up. The
                // pattern repeats only after 997 entries, so no two of the 200 columns compared
                // share a value.
                const auto peak = static_cast<float> ((t * c.entriesPerTick + k) % 997) / 1000.0f;
                fresh[static_cast<size_t> (k)] = { peak, peak, -20.0f };
            }
            rig.step (tickSeconds, fresh);
            // A tick takes 200 entries at most, and those it drops get no column number: a burst
            // of 300 ends at column 199.
            taken += std::min (c.entriesPerTick, 200);
        }
        const auto& garden = rig.garden;
        ASSERT_EQ (garden.getNewestColumn() + 1, taken);
        // The newest column holds the last entry, and the 200 before it the entries before that.
        const auto lastEntry = c.ticks * c.entriesPerTick - 1;
        // For the burst of 300 this walks from entry 299, peak 0.299, back to entry 100, peak
        // 0.100.
        for (int back = 0; back < 200; ++back)
        {
            const auto expected = static_cast<float> ((lastEntry - back) % 997) / 1000.0f;
            ASSERT_FLOAT_EQ (garden.getInPeak (garden.getNewestColumn() - back), expected) << back;
        }
    }
}

TEST (GardenColumns, PeaksAreClampedToFullScale)
{
    ModelRig rig;
    // The first entry exceeds 1 on both sides; the second shows that values up to 1 pass
    // unchanged.
    const std::vector<GardenModel::Column> fresh { { 3.0f, 1.5f, -5.0f }, { 0.999f, 1.0f, -5.0f } };
    rig.step (tickSeconds, fresh);
    EXPECT_FLOAT_EQ (rig.garden.getInPeak (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.garden.getOutPeak (0), 1.0f);
    EXPECT_FLOAT_EQ (rig.garden.getInPeak (1), 0.999f);
}

//==============================================================================
TEST (GardenScroll, GlidesBehindWhilePlayingAndSettlesWhenStopped)
{
    ModelRig rig;
    const auto& garden = rig.garden;
    rig.play (2.0, -14.0);

    // The scroll moves smoothly while columns come in whole steps, so the lag swings from tick to
    // tick. Each tick is held to 0 .. 6 and the mean over 2 s to about one column.
    double lagSum = 0.0;
    int ticks = 0;
    for (; ticks < 120; ++ticks)
    {
        rig.play (tickSeconds, -14.0);
        const auto lag = static_cast<double> (garden.getNewestColumn()) - garden.getScroll();
        ASSERT_GE (lag, 0.0);
        ASSERT_LE (lag, 6.0);
        lagSum += lag;
    }
    EXPECT_NEAR (lagSum / ticks, 1.0, 0.6);

    rig.idle (1.5);
    EXPECT_NEAR (garden.getScroll(), static_cast<double> (garden.getNewestColumn()), 1e-3);
}

TEST (GardenScroll, ResumingAfterHalfASecondJumpsBehindTheNewestColumn)
{
    struct Case
    {
        double pause;
        // After a long pause the strip starts one column behind and glides 0.417 in the same tick,
        // leaving 0.583. After a short one it starts from the old newest column, 5 behind, and
        // moves at 1.8 times the normal speed, 0.75 a tick, leaving 4.25.
        double behindNewest;
    };
    // Five columns arrive in one tick. After a long pause the strip jumps so the first of
    // them sits just behind the right end; after a short one it catches up at full speed.
    const Case cases[] = { { 1.0, 1.0 - 25.0 * tickSeconds }, { 0.4, 5.0 - 1.8 * 25.0 * tickSeconds } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pause);
        ModelRig rig;
        rig.play (2.0, -14.0);
        rig.idle (c.pause);
        const auto before = rig.garden.getNewestColumn();
        rig.step (tickSeconds, columnsAt (5, -14.0f));
        ASSERT_EQ (rig.garden.getNewestColumn(), before + 5);
        EXPECT_NEAR (static_cast<double> (rig.garden.getNewestColumn()) - rig.garden.getScroll(), c.behindNewest, 1e-9);
    }
}

//==============================================================================
/** The can at canPos, pouring at its full tilt. */
GardenModel::Pour pouringFrom (juce::Point<float> canPos)
{
    return { true, WateringCan::spoutTip (canPos, WateringCan::pourTilt), WateringCan::pourTilt };
}

TEST (GardenParticles, NeverMoreThanFiveHundredAndTheOldestGoFirst)
{
    ModelRig rig;
    const auto& garden = rig.garden;
    // Far above the view, drops take seconds to reach the ground, so the pile grows.
    rig.pour = pouringFrom ({ 500.0f, -20000.0f });

    bool reachedLimit = false;
    for (int i = 0; i < 900; ++i)
    {
        // A copy, since the step changes the model's own list.
        const auto before = garden.getParticles();
        rig.step (tickSeconds);
        const auto& after = garden.getParticles();
        ASSERT_LE (after.size(), GardenModel::maxParticles);
        // A full list is where the pour's two new drops must push out two old ones. The horizontal
        // speed serves as a drop's mark, so entry k afterwards must be the former entry k + 2.
        if (before.size() == GardenModel::maxParticles)
        {
            reachedLimit = true;
            // Two new drops at the back, the two oldest gone from the front.
            for (int k = 0; k < GardenModel::maxParticles - 2; ++k)
                ASSERT_FLOAT_EQ (after[k].vx, before[k + 2].vx) << k;
        }
    }
    // Without this the order check above could pass by never running.
    EXPECT_TRUE (reachedLimit);
}

TEST (GardenParticles, ADropIsRemovedInTheTickItPassesTheGround)
{
    ModelRig rig;
    const auto& garden = rig.garden;
    const auto groundY = garden.geometry().groundY;
    rig.pour = pouringFrom (WateringCan::home());

    float lowestSeen = -1.0e9f;
    int dropsSeen = 0;
    for (int i = 0; i < 240; ++i)
    {
        // Pours for one second, then leaves three for the last drops to land, so the list must be
        // empty at the end.
        if (i == 60)
            rig.pour = {};
        rig.step (tickSeconds);
        for (const auto& p : garden.getParticles())
        {
            ASSERT_EQ (p.kind, Particle::Kind::drop);
            ASSERT_LE (p.y, groundY + 4.0f);
            // y grows downwards, so the largest value is the lowest point.
            lowestSeen = std::max (lowestSeen, p.y);
        }
        dropsSeen = std::max (dropsSeen, garden.getParticles().size());
    }
    EXPECT_GT (dropsSeen, 20);
    // Drops reach the ground before they vanish.
    EXPECT_GT (lowestSeen, groundY);
    EXPECT_TRUE (garden.getParticles().isEmpty());
}

TEST (GardenParticles, LeavesFallOnlyWhileThePlantsWilt)
{
    ModelRig rig;
    const auto& garden = rig.garden;
    rig.play (12.0, -14.0);
    EXPECT_TRUE (garden.getParticles().isEmpty());

    // 6 LU above the target, past the 5 LU at which wilt is full. After 8 s the louder music fills
    // the whole measured window, and the remaining 6 s let the wilt settle and leaves gather.
    rig.play (14.0, -8.0);
    ASSERT_GT (garden.getWilt(), 0.9f);
    const auto& particles = garden.getParticles();
    ASSERT_GT (particles.size(), 10);

    const auto groundY = garden.geometry().groundY;
    // The bound on y comes from a fade of 1.5 a second: a landed leaf has 1 / 1.5 s left, in which
    // 25 px a second carries it 16.7 px, plus 1 px of slack.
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
