#include "EngineTestSupport.h"
#include "dsp/engine/LossStatistics.h"

#include <gtest/gtest.h>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
constexpr double fs = 48000.0;

TEST (Listening, QuietAudioIsNotListenedTo)
{
    struct Case
    {
        float rmsDb;
        bool learn;
        double expectedSeconds;
    };
    constexpr Case cases[] = { { -61.0f, true, 0.0 }, { -59.0f, true, 2.0 }, { -20.0f, false, 0.0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rmsDb << " dB RMS, learn " << c.learn);
        Engine engine;
        engine.prepare (fs, 500, 2);
        // Sine peak = RMS + 3.01 dB.
        auto sine = makeSine (fs, 1000.0, fromDb (c.rmsDb + 3.0103), static_cast<int> (2 * fs));
        runEngine (engine, sine, 500, settingsWith (1.0f), c.learn);
        EXPECT_NEAR (engine.learnedState().learnedSeconds, c.expectedSeconds, 1e-9);
        EXPECT_NEAR (engine.readings().heardSeconds, c.expectedSeconds, 1e-6);
        EXPECT_EQ (engine.learnedState().learnedIn > -69.0, c.expectedSeconds > 0.0);
    }
}

TEST (Listening, LoudnessIsLearnedWithTheFirstGatingBlock)
{
    Engine engine;
    engine.prepare (fs, 480, 2);
    auto sine = makeSine (fs, 997.0, fromDb (-23.0), static_cast<int> (0.5 * fs));
    int position = 0;
    processInBlocks (sine, { 480 }, [&] (auto& block) {
        engine.process (block, settingsWith (1.0f), true);
        position += block.getNumSamples();
        const auto learned = engine.learnedState();
        // 482-sample slices equal the blocks here; the first gating block completes at 19200.
        EXPECT_EQ (learned.learnedIn > -69.0, position >= 19200) << position;
        EXPECT_EQ (learned.learnedPre, learned.learnedIn);
    });
    EXPECT_NEAR (engine.learnedState().learnedIn, -23.0, 0.01);
}

struct MergeCase
{
    double priorIn;
    double priorSeconds;
    double expected;
};

// A restored state is merged with what is heard after it, weighted by listening time.
TEST (Listening, NewListeningMergesWithTheRestoredLoudness)
{
    constexpr MergeCase cases[] = { { -16.0, 120.0, -13.00 }, { -16.0, 0.0, -10.05 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.priorSeconds);
        Engine engine;
        engine.prepare (fs, 1024, 2);
        engine.setLearnedState ({ c.priorIn, c.priorIn, 0.0, c.priorSeconds });

        auto passage = makeSine (fs, 997.0, fromDb (-10.0), static_cast<int> (60 * fs));
        runEngine (engine, passage, 1024, settingsWith (0.0f), true);

        const auto learned = engine.learnedState();
        EXPECT_NEAR (learned.learnedIn, c.expected, 0.005);
        EXPECT_EQ (learned.learnedPre, learned.learnedIn);
        EXPECT_NEAR (learned.learnedSeconds, c.priorSeconds + 60.0, 1e-6);
        EXPECT_NEAR (engine.readings().heardSeconds, c.priorSeconds + 60.0, 1e-4);
    }
}

TEST (Listening, ForgettingStartsOver)
{
    Engine engine;
    engine.prepare (fs, 512, 2);
    engine.setLearnedState ({ -16.0, -16.0, 4.0, 100.0 });
    engine.forgetLearned();
    const auto learned = engine.learnedState();
    EXPECT_EQ (learned.learnedIn, -200.0);
    EXPECT_EQ (learned.learnedPre, -200.0);
    EXPECT_EQ (learned.learnedLoss, 0.0);
    EXPECT_EQ (learned.learnedSeconds, 0.0);
    EXPECT_EQ (engine.readings().heardSeconds, 0.0f);

    // Nothing of the old prior is merged into new listening.
    auto passage = makeSine (fs, 997.0, fromDb (-10.0), static_cast<int> (2 * fs));
    runEngine (engine, passage, 512, settingsWith (0.0f), true);
    EXPECT_NEAR (engine.learnedState().learnedIn, -10.0, 0.01);
}

//==============================================================================
TEST (LossStatistics, AQuieterChainReadsItsShortfall)
{
    LossStatistics loss;
    loss.clear();
    // Input -20 LUFS raised by +2 dB should read -18; the chain gives -21: 3 dB short.
    for (int i = 0; i < 200; ++i)
        loss.add (-20.0, 2.0, -21.0, 512, fs);
    EXPECT_NEAR (loss.lossDb(), 3.0, 1e-9);
    EXPECT_NEAR (loss.seconds(), 200 * 512 / fs, 1e-9);

    // Changing chains: the 8 s memory forgets the old one.
    for (int i = 0; i < 4000; ++i)
        loss.add (-20.0, 2.0, -19.0, 512, fs);
    EXPECT_NEAR (loss.lossDb(), 1.0, 0.005);
}

TEST (LossStatistics, LouderPassagesWeighMore)
{
    LossStatistics loss;
    loss.clear();
    for (int i = 0; i < 400; ++i)
    {
        loss.add (-10.0, 0.0, -12.0, 512, fs); // loud passage, 2 dB lost
        loss.add (-30.0, 0.0, -36.0, 512, fs); // quiet passage, 6 dB lost
    }
    EXPECT_GT (loss.lossDb(), 2.0);
    EXPECT_LT (loss.lossDb(), 2.1);
}

// In the engine: a chain that adds loudness never counts as a gain.
TEST (Loss, AChainThatAddsLoudnessLeavesTheLossAtZero)
{
    Engine engine;
    engine.prepare (fs, 512, 2);
    // Brighter 100 % lifts the highs of white noise by 4 dB.
    auto noise = makeNoise (21, fromDb (-30.0), static_cast<int> (5 * fs));
    runEngine (engine, noise, 512, settingsWith (1.0f, 0, 1.0f), true);
    EXPECT_GT (engine.learnedState().learnedIn, -69.0);
    EXPECT_EQ (engine.learnedState().learnedLoss, 0.0);
}

// Without a prior the loss moves from the first qualifying slice; a limiter-bound chain
// keeps taking away whatever gain is added, so the loss keeps rising.
TEST (Loss, ALimiterBoundChainKeepsRaisingTheLoss)
{
    Engine engine;
    engine.prepare (fs, 512, 2);
    auto hot = makeSine (fs, 1000.0, 1.6f, static_cast<int> (1 * fs));
    runEngine (engine, hot, 512, settingsWith (0.0f), true);
    const double early = engine.learnedState().learnedLoss;
    EXPECT_GT (early, 4.0); // 20 log10(1.6 / 0.89) = 5.1 dB, minus a little true peak
    EXPECT_LT (early, 7.0);

    auto more = makeSine (fs, 1000.0, 1.6f, static_cast<int> (6 * fs));
    runEngine (engine, more, 512, settingsWith (0.0f), true);
    EXPECT_GT (engine.learnedState().learnedLoss, early + 5.0);
    EXPECT_LE (engine.learnedState().learnedLoss, 20.0);
}

TEST (Loss, ARestoredLossHoldsForTheFirstTenSeconds)
{
    Engine engine;
    engine.prepare (fs, 512, 2);
    engine.setLearnedState ({ -20.0, -20.0, 5.0, 100.0 });

    auto sine = makeSine (fs, 997.0, fromDb (-20.0), static_cast<int> (10.3 * fs));
    runEngine (engine, sine, 512, settingsWith (0.5f), true);
    EXPECT_EQ (engine.learnedState().learnedLoss, 5.0);

    auto more = makeSine (fs, 997.0, fromDb (-20.0), static_cast<int> (1.0 * fs));
    runEngine (engine, more, 512, settingsWith (0.5f), true);
    EXPECT_NE (engine.learnedState().learnedLoss, 5.0);
    EXPECT_GE (engine.learnedState().learnedLoss, 0.0);
}
} // namespace
