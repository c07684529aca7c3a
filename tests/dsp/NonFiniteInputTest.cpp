#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
constexpr double fs = 48000.0;
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct Burst
{
    int channel;
    int start;
    int length;
    float value;
};

// NaN and infinity bursts of various lengths on either or both channels.
constexpr Burst bursts[] = {
    { 0, 48000, 1, nan },
    { 1, 60000, 1, inf },
    { 0, 70000, 480, -inf },
    { 1, 70100, 700, nan },
    { 0, 96000, 4800, inf },
    { 1, 96000, 4800, -inf },
};

juce::AudioBuffer<float> withBursts (const juce::AudioBuffer<float>& program, bool silenceInstead)
{
    auto result = program;
    for (const auto& b : bursts)
        for (int i = b.start; i < b.start + b.length; ++i)
            result.setSample (b.channel, i, silenceInstead ? 0.0f : b.value);
    return result;
}

struct Readings
{
    float in, out, integrated, truePeak, heard;
    LearnedState learned;
};

Readings readingsOf (const Engine& e)
{
    return { e.readings().shortTermIn, e.readings().shortTermOut, e.readings().integratedOut, e.readings().truePeakOut,
             e.readings().heardSeconds, e.learnedState() };
}

bool allFinite (const Readings& r)
{
    return std::isfinite (r.in) && std::isfinite (r.out) && std::isfinite (r.integrated) && std::isfinite (r.truePeak)
           && std::isfinite (r.heard) && std::isfinite (r.learned.learnedIn) && std::isfinite (r.learned.learnedLoss)
           && std::isfinite (r.learned.learnedSeconds);
}

// Non-finite samples are silence for everything but Before: an engine fed the bursts and an
// engine fed silence in their place produce the same After output and the same readings.
TEST (NonFiniteInput, IsSilenceForTheWetPathMetersAndLearning)
{
    for (const float water : { 1.0f, 1.3f })
    {
        SCOPED_TRACE (water);
        const auto program = makeMusicProgram (fs, 4.0, 12);
        auto poisoned = withBursts (program, false);
        auto silenced = withBursts (program, true);

        Engine a, b;
        for (auto* e : { &a, &b })
        {
            e->prepare (fs, 512, 2);
            e->setLearnedState (learnedWith (-24.0, 1.0, 5.0));
        }

        const auto settings = settingsWith (water, 2, 0.3f);
        int offset = 0;
        processInBlocks (poisoned, { 512 }, [&] (auto& block) {
            juce::AudioBuffer<float> twin (silenced.getArrayOfWritePointers(), 2, offset, block.getNumSamples());
            a.process (block, settings, true);
            b.process (twin, settings, true);
            offset += block.getNumSamples();

            const auto ra = readingsOf (a);
            const auto rb = readingsOf (b);
            ASSERT_TRUE (allFinite (ra)) << "at " << offset;
            ASSERT_EQ (ra.in, rb.in);
            ASSERT_EQ (ra.out, rb.out);
            ASSERT_EQ (ra.integrated, rb.integrated);
            ASSERT_EQ (ra.truePeak, rb.truePeak);
            ASSERT_EQ (ra.learned.learnedIn, rb.learned.learnedIn);
            ASSERT_EQ (ra.learned.learnedLoss, rb.learned.learnedLoss);
        });

        // Settled After: identical output, finite everywhere, under the ceiling.
        for (int c = 0; c < 2; ++c)
            for (int i = static_cast<int> (0.5 * fs); i < poisoned.getNumSamples(); ++i)
                ASSERT_EQ (poisoned.getSample (c, i), silenced.getSample (c, i)) << c << " " << i;
        const auto history = historyOf (a);
        for (size_t h = 0; h < Engine::historyLength; ++h)
            ASSERT_TRUE (std::isfinite (history.inPeak[h]) && std::isfinite (history.outPeak[h]));
    }
}

// Before passes the input as it came, non-finite samples included; the readings stay finite
// and the wet path stays healthy for a later switch to After.
TEST (NonFiniteInput, BeforePassesItThroughAndAfterRecoversAtOnce)
{
    const auto program = makeMusicProgram (fs, 4.0, 13);
    const auto input = withBursts (program, false);
    auto output = input;

    Engine engine;
    engine.prepare (fs, 512, 2);
    engine.setLearnedState (learnedWith (-24.0));
    int position = 0;
    const int switchToAfter = 200 * 512; // just after the last burst has left the delay line
    processInBlocks (output, { 512 }, [&] (auto& block) {
        engine.process (block, settingsWith (1.0f, 0, 0.0f, position >= switchToAfter), true);
        position += block.getNumSamples();
        ASSERT_TRUE (allFinite (readingsOf (engine))) << position;
    });

    const int latency = engine.latencySamples();
    for (const auto& b : bursts)
        for (int i = b.start; i < b.start + b.length; ++i)
        {
            const float out = output.getSample (b.channel, i + latency);
            if (std::isnan (b.value))
                ASSERT_TRUE (std::isnan (out));
            else
                ASSERT_EQ (out, b.value);
        }

    // A few milliseconds after finite input returns (and the fade to After), the output is
    // finite, under the ceiling, and carries the music.
    const int from = switchToAfter + static_cast<int> (0.3 * fs);
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (c, i)));
    EXPECT_LE (peakFrom (output, from), Limiter::defaultCeiling);
    EXPECT_GT (output.getRMSLevel (0, from, output.getNumSamples() - from), 0.01f);
}

TEST (NonFiniteInput, AfterOutputIsFiniteAndNormalWithinMillisecondsOfABurst)
{
    const auto program = makeMusicProgram (fs, 3.0, 14);
    auto output = withBursts (program, false);

    Engine engine;
    engine.prepare (fs, 256, 2);
    engine.setLearnedState (learnedWith (-24.0));
    runEngine (engine, output, 256, settingsWith (1.0f), true);

    // After is the wet path alone once the fade has settled: finite from the first sample on.
    for (int c = 0; c < 2; ++c)
        for (int i = static_cast<int> (0.3 * fs); i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << c << " " << i;

    // 5 ms after the longest burst ends, there is sound again.
    const int back = 96000 + 4800 + engine.latencySamples() + 240;
    EXPECT_GT (output.getRMSLevel (0, back, 2400), 0.01f);
}
} // namespace
