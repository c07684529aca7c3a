#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
struct TargetCase
{
    const char* name;
    double learnedIn;
    double loss;
    int seed;
    float water;
    double target;
    double gain;
};

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const TargetCase& c, std::ostream* os) { *os << c.name; }

class Targeting : public ::testing::TestWithParam<TargetCase>
{
};

// The target is what the editor shows; the desired gain is where the snap after a restored
// state puts the applied gain on the very next slice.
TEST_P (Targeting, TargetAndDesiredGain)
{
    const auto& c = GetParam();
    Engine engine;
    engine.prepare (48000.0, 512, 2);
    engine.setLearnedState (learnedWith (c.learnedIn, c.loss));

    const auto settings = settingsWith (c.water, c.seed);
    EXPECT_NEAR (engine.targetLoudness (settings), c.target, 1e-4);

    runSilence (engine, 512 / 48000.0, 48000.0, settings);
    EXPECT_NEAR (engine.currentGainDb(), c.gain, 1e-4);
}

INSTANTIATE_TEST_SUITE_P (Table, Targeting,
                          ::testing::Values (TargetCase { "StreamingFull", -20.0, 0.0, 0, 1.0f, -14.0, 6.0 },
                                             TargetCase { "StreamingHalf", -20.0, 0.0, 0, 0.5f, -17.0, 3.0 },
                                             TargetCase { "WaterZero", -20.0, 0.0, 0, 0.0f, -20.0, 0.0 },
                                             TargetCase { "WaterZeroWithLoss", -20.0, 2.5, 0, 0.0f, -20.0, 2.5 },
                                             TargetCase { "BalancedWithLoss", -20.0, 1.0, 1, 1.0f, -11.0, 10.0 },
                                             TargetCase { "ClubTooMuch", -20.0, 0.0, 2, 1.3f, -4.5, 15.5 },
                                             TargetCase { "UpperBound", -45.0, 20.0, 2, 1.3f, -4.5, 30.0 },
                                             TargetCase { "LoudTrack", -3.0, 0.0, 0, 1.0f, -14.0, -11.0 },
                                             TargetCase { "LowerBound", 25.0, 0.0, 0, 1.0f, -14.0, -24.0 },
                                             TargetCase { "SeedAboveRangeIsClub", -20.0, 0.0, 7, 1.0f, -9.0, 11.0 },
                                             TargetCase { "NegativeSeedIsStreaming", -20.0, 0.0, -1, 1.0f, -14.0, 6.0 },
                                             TargetCase { "NothingLearned", -200.0, 5.0, 0, 1.0f, -200.0, 0.0 },
                                             TargetCase { "JustBelowPresence", -69.0, 0.0, 0, 1.0f, -200.0, 0.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (GainRamp, TwelveDecibelsTakeThreeSecondsAtAnySampleRate)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        Engine engine;
        engine.prepare (fs, 480, 2);
        engine.setLearnedState (learnedWith (-26.0));
        runSilence (engine, 0.01, fs, settingsWith (0.0f), false, 480);
        ASSERT_EQ (engine.currentGainDb(), 0.0);

        // Streaming at Water 100 % wants +12 dB: 4 dB per second.
        const auto water = settingsWith (1.0f);
        const double slice = 482.0 / fs;
        runSilence (engine, 1.0, fs, water, false, 480);
        EXPECT_NEAR (engine.currentGainDb(), 4.0, 4.0 * slice + 1e-9);
        runSilence (engine, 1.9, fs, water, false, 480);
        EXPECT_LT (engine.currentGainDb(), 12.0);
        EXPECT_GT (engine.currentGainDb(), 11.5);
        runSilence (engine, 0.12, fs, water, false, 480);
        EXPECT_EQ (engine.currentGainDb(), 12.0);

        // Forgetting sends it back down at the same speed.
        engine.forgetLearned();
        runSilence (engine, 1.0, fs, water, false, 480);
        EXPECT_NEAR (engine.currentGainDb(), 8.0, 4.0 * slice + 1e-9);
    }
}

// The applied gain follows the ramp with a 400 ms smoothing: a quiet sine shows it.
TEST (GainRamp, AppliedGainSettlesOnTheRampedGain)
{
    constexpr double fs = 48000.0;
    Engine engine;
    engine.prepare (fs, 512, 2);
    engine.setLearnedState (learnedWith (-26.0));
    runSilence (engine, 0.01, fs, settingsWith (0.0f, 0, 0.0f, false));
    ASSERT_EQ (engine.currentGainDb(), 0.0);

    // Streaming at Water 100 % wants +12 dB; a -40 dBFS sine stays far below the compressor.
    auto sine = makeSine (fs, 1000.0, 0.01f, static_cast<int> (6 * fs));
    runEngine (engine, sine, 512, settingsWith (1.0f), false);

    double tone = 0.0;
    for (std::size_t i = 0; i < ToneChain::numSections; ++i)
        tone += toDb (engine.toneChain().section (0, i).magnitudeAt (1000.0, fs));

    // RMS over the last second (the filters shift the phase, so sample peaks would mislead).
    // The single-precision smoothing may settle up to about 0.01 dB short of its target.
    const auto start = static_cast<int> (5 * fs);
    const double rms = sine.getRMSLevel (0, start, sine.getNumSamples() - start);
    EXPECT_NEAR (toDb (rms * std::sqrt (2.0)), -40.0 + 12.0 + tone, 0.015);
}

TEST (GainRamp, SnapJumpsOnlyWhenTheAdoptedStateHoldsALoudness)
{
    constexpr double fs = 48000.0;
    Engine engine;
    engine.prepare (fs, 512, 2);
    engine.setLearnedState ({});
    runSilence (engine, 0.02, fs, settingsWith (1.0f)); // the snap is spent without effect

    // Learning starts later: the gain then ramps instead of jumping.
    auto sine = makeSine (fs, 997.0, fromDb (-20.0), static_cast<int> (1.0 * fs));
    runEngine (engine, sine, 512, settingsWith (1.0f), true);
    const auto learned = engine.learnedState();
    ASSERT_NEAR (learned.learnedIn, -20.0, 0.05);
    EXPECT_GT (engine.currentGainDb(), 0.5);
    EXPECT_LE (engine.currentGainDb(), 4.0 * 0.61);

    // Adopting a state with a loudness jumps at once, and the smoothed gain with it.
    engine.setLearnedState (learnedWith (-30.0));
    runSilence (engine, 0.01, fs, settingsWith (1.0f));
    EXPECT_NEAR (engine.currentGainDb(), 16.0, 1e-9);
}
} // namespace
