#include "EngineTestSupport.h"
#include "dsp/stages/Limiter.h"
#include "support/ReferenceLoudness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
constexpr double fs = 48000.0;
constexpr double programSeconds = 150.0;

struct MasterCase
{
    const char* name;
    int seed;
    float water;
    double targetLufs;
    bool mustHitTarget;
};

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const MasterCase& c, std::ostream* os) { *os << c.name; }

// A user's session: the track is played once while the plug-in listens (Water still at 0),
// the project is saved and reopened (the learned state is adopted), and the track is played
// again with Water up. The output is measured by an independent meter.
// The program and the listening pass are the same for every case, so the suite makes them once
// per process; generating the program takes most of that time.
class EndToEnd : public ::testing::TestWithParam<MasterCase>
{
protected:
    static void SetUpTestSuite()
    {
        program = std::make_unique<juce::AudioBuffer<float>> (makeMusicProgram (fs, programSeconds, 2024));

        // Bring the program to -20 LUFS exactly, whatever the generator's own calibration.
        ReferenceLoudness level (2, fs);
        level.add (*program);
        program->applyGain (fromDb (-20.0 - level.integrated()));
        ReferenceLoudness input (2, fs);
        input.add (*program);
        programLufs = input.integrated();
        std::printf ("[ program  ] %.2f LUFS, sample peak %.2f dBFS\n", programLufs, toDb (peakFrom (*program, 0)));

        Engine listener;
        listener.prepare (fs, 512, 2);
        listener.setLearnedState (listener.learnedState());
        auto pass = *program;
        runEngine (listener, pass, 512, settingsWith (0.0f), true);
        learned = listener.learnedState();
    }

    static void TearDownTestSuite() { program.reset(); }

    static inline std::unique_ptr<juce::AudioBuffer<float>> program;
    static inline double programLufs = 0.0;
    static inline LearnedState learned;
};

TEST_P (EndToEnd, MastersTheProgramTowardsTheSeed)
{
    const auto& c = GetParam();
    ASSERT_NEAR (programLufs, -20.0, 0.01);
    ASSERT_NEAR (learned.learnedIn, programLufs, 0.1);
    ASSERT_NEAR (learned.learnedSeconds, programSeconds, 1.0);

    Engine engine;
    engine.prepare (fs, 512, 2);
    engine.setLearnedState (learned);
    auto output = *program;
    runEngine (engine, output, 512, settingsWith (c.water, c.seed), true);

    ReferenceLoudness measured (2, fs, true);
    measured.add (output);
    const double integrated = measured.integrated();
    const double truePeak = measured.truePeakDb();
    std::printf ("[ master   ] %-14s target %6.2f LUFS: integrated %6.2f LUFS, true peak %5.2f dBTP, learned loss %5.2f dB, gain %5.2f dB\n",
                 c.name, engine.targetLoudness (settingsWith (c.water, c.seed)), integrated, truePeak,
                 engine.learnedState().learnedLoss, engine.currentGainDb());
    RecordProperty ("integratedLufs", std::to_string (integrated));
    RecordProperty ("truePeakDbtp", std::to_string (truePeak));

    if (c.mustHitTarget)
    {
        EXPECT_NEAR (integrated, c.targetLufs, 1.0);
    }
    EXPECT_LE (peakFrom (output, static_cast<int> (0.5 * fs)), Limiter::defaultCeiling);
    EXPECT_NEAR (engine.readings().integratedOut, integrated, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Seeds, EndToEnd,
                          ::testing::Values (MasterCase { "Streaming", 0, 1.0f, -14.0, true },
                                             MasterCase { "Balanced", 1, 1.0f, -11.0, true },
                                             MasterCase { "Club", 2, 1.0f, -9.0, false },
                                             MasterCase { "ClubWater130", 2, 1.3f, -4.5, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
