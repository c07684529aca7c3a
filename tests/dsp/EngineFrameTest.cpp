#include "EngineTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
void expectNoReadings (const Engine& engine)
{
    EXPECT_EQ (engine.readings().shortTermIn, -200.0f);
    EXPECT_EQ (engine.readings().shortTermOut, -200.0f);
    EXPECT_EQ (engine.readings().integratedOut, -200.0f);
    EXPECT_EQ (engine.readings().truePeakOut, -200.0f);
}

void expectSameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}

// The lookahead (1.5 ms, at least 8 samples) plus the true-peak detector's 68 samples, less one.
TEST (EngineFrame, LatencyIsLookaheadPlusTheDetectorDelay)
{
    const std::pair<double, int> cases[] = { { 44100.0, 133 }, { 48000.0, 139 }, { 88200.0, 199 }, { 96000.0, 211 }, { 176400.0, 332 }, { 192000.0, 355 }, { 4000.0, 75 } };
    for (const auto& [fs, latency] : cases)
    {
        Engine engine;
        engine.prepare (fs, 512, 2);
        EXPECT_EQ (engine.latencySamples(), latency) << fs;
    }
}

TEST (EngineFrame, NoReadingsBeforeAudioAndEmptyBlocksChangeNothing)
{
    Engine engine, twin;
    for (auto* e : { &engine, &twin })
    {
        e->prepare (48000.0, 512, 2);
        e->setLearnedState (learnedWith (-20.0));
    }
    expectNoReadings (engine);
    EXPECT_EQ (engine.readings().heardSeconds, 60.0f);

    // Empty blocks: no samples, or no channels. The snap must not be spent by them either.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 256);
    const auto settings = settingsWith (1.3f, 2);
    engine.process (noSamples, settings, true);
    engine.process (noChannels, settings, true);
    expectNoReadings (engine);
    EXPECT_EQ (historyOf (engine).newest, 0);
    EXPECT_EQ (engine.currentGainDb(), 0.0);

    auto a = makeMusicProgram (48000.0, 1.0);
    auto b = a;
    runEngine (engine, a, 512, settings, true);
    runEngine (twin, b, 512, settings, true);
    expectSameAudio (a, b);
    EXPECT_EQ (engine.learnedState().learnedIn, twin.learnedState().learnedIn);
}

// A block longer than prepared is cut into slices; with steady controls the result is the
// same as the same audio in prepared-size blocks, sample for sample.
TEST (EngineFrame, LongBlocksGiveTheSameOutputAsPreparedSizeBlocks)
{
    constexpr double fs = 48000.0;
    Engine big, small;
    for (auto* e : { &big, &small })
    {
        e->prepare (fs, 512, 2);
        e->setLearnedState (learnedWith (-20.0, 1.5));
    }
    EXPECT_EQ (big.sliceLength(), 514);

    // Water 100 %: after the snap the smoothed Water sits exactly on 1 and the overdrive on 0.
    const auto settings = settingsWith (1.0f, 1, 0.4f);
    auto a = makeMusicProgram (fs, 6.0, 3);
    a.applyGain (4.0f); // hot enough for the compressor and the limiter to work
    auto b = a;

    // The first block settles the controls the same way in both.
    processInBlocks (a, { 512, 4096 }, [&] (auto& block) { big.process (block, settings, false); });
    processInBlocks (b, { 512 }, [&] (auto& block) { small.process (block, settings, false); });

    expectSameAudio (a, b);
    EXPECT_EQ (big.readings().shortTermIn, small.readings().shortTermIn);
    EXPECT_EQ (big.readings().shortTermOut, small.readings().shortTermOut);
    EXPECT_EQ (big.readings().integratedOut, small.readings().integratedOut);
    EXPECT_EQ (big.readings().truePeakOut, small.readings().truePeakOut);
    EXPECT_GT (big.readings().integratedOut, -20.0f);
}

struct ChannelCase
{
    int prepared;
    int inBuffer;
};

TEST (EngineFrame, ChannelsBeyondThePreparedCountPassUntouchedAndUndelayed)
{
    constexpr ChannelCase cases[] = { { 1, 2 }, { 2, 3 }, { 1, 4 }, { 0, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.prepared << " prepared, " << c.inBuffer << " in buffer");
        Engine engine;
        engine.prepare (48000.0, 512, c.prepared);
        const auto input = makeNoise (5, 0.7f, 4000, c.inBuffer);
        auto buffer = input;
        runEngine (engine, buffer, 512, settingsWith (1.0f), true);

        const int processed = std::max (1, c.prepared);
        for (int ch = processed; ch < c.inBuffer; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
        EXPECT_NE (buffer.getSample (0, 1000), input.getSample (0, 1000));
    }
}

TEST (EngineFrame, MonoBufferIsMeasuredAsOneChannel)
{
    constexpr double fs = 48000.0;
    Engine engine;
    engine.prepare (fs, 512, 2);
    auto buffer = makeSine (fs, 997.0, 1.0f, static_cast<int> (3.5 * fs), 1);
    runEngine (engine, buffer, 512, settingsWith (0.0f), false);
    // A stereo-prepared engine weighs a single channel 1.0: a full-scale sine reads -3.01.
    EXPECT_NEAR (engine.readings().shortTermIn, -3.01f, 0.01f);
    EXPECT_NEAR (engine.readings().shortTermOut, -3.01f, 0.01f);
}

TEST (EngineFrame, NoAllocationWhileProcessing)
{
    constexpr double fs = 48000.0;
    Engine engine;
    engine.prepare (fs, 512, 2);
    engine.setLearnedState (learnedWith (-22.0));
    auto program = makeMusicProgram (fs, 12.0, 9);
    program.applyGain (3.0f);
    const int sizes[] = { 1, 17, 64, 300, 511, 512, 4096, 2, 1000 };

    AllocationCounter allocations;
    int offset = 0;
    for (int block = 0; offset < program.getNumSamples(); ++block)
    {
        const int n = std::min (sizes[static_cast<size_t> (block) % std::size (sizes)], program.getNumSamples() - offset);
        juce::AudioBuffer<float> view (program.getArrayOfWritePointers(), 2, offset, n);
        auto settings = settingsWith (static_cast<float> (block % 14) * 0.1f, block % 3,
                                      static_cast<float> (block % 5) * 0.4f - 1.0f, block % 7 != 0);
        settings.matchBefore = block % 11 < 8;
        // A render's own target and ceiling, changing between blocks.
        if (block % 4 == 1)
        {
            settings.targetLufs = -30.0 + block % 26;
            settings.ceiling = fromDb (-0.1 - block % 6);
        }
        if (block % 50 == 10)
            engine.requestMeterReset();
        if (block % 200 == 100)
            engine.forgetLearned();
        if (block % 200 == 150)
            engine.setLearnedState (learnedWith (-18.0, 2.0));
        engine.process (view, settings, true);
        offset += n;
    }
    EXPECT_EQ (allocations.count(), 0);
    EXPECT_GT (engine.learnedState().learnedIn, -69.0);
}

TEST (EngineFrame, ResetButtonClearsMetersButKeepsWhatWasLearned)
{
    constexpr double fs = 48000.0;
    Engine engine;
    engine.prepare (fs, 512, 2);
    auto program = makeMusicProgram (fs, 5.0);
    runEngine (engine, program, 512, settingsWith (1.0f), true);
    const auto learned = engine.learnedState();
    const float heard = engine.readings().heardSeconds;
    ASSERT_GT (learned.learnedIn, -69.0);
    ASSERT_GT (engine.readings().shortTermOut, -69.0f);
    ASSERT_GT (engine.readings().truePeakOut, -30.0f);

    // Let the delay line and the filter tails run out first, so the output is silent when the
    // request is taken.
    runSilence (engine, 1.0, fs, settingsWith (1.0f), true);
    juce::AudioBuffer<float> silence (2, 512);
    engine.requestMeterReset();
    silence.clear();
    engine.process (silence, settingsWith (1.0f), true);

    EXPECT_FALSE (engine.meterResetPending());
    expectNoReadings (engine);
    EXPECT_EQ (engine.learnedState().learnedIn, learned.learnedIn);
    EXPECT_EQ (engine.readings().heardSeconds, heard);

    // Short-term readings need 3 s of audio again.
    auto more = makeMusicProgram (fs, 2.9, 2);
    runEngine (engine, more, 512, settingsWith (1.0f), false);
    EXPECT_EQ (engine.readings().shortTermIn, -200.0f);
    EXPECT_GT (engine.readings().truePeakOut, -30.0f);
}

TEST (EngineFrame, PrepareKeepsTheLearnedLoudnessButRestartsTheMeters)
{
    Engine engine;
    engine.prepare (48000.0, 512, 2);
    auto program = makeMusicProgram (48000.0, 4.0);
    runEngine (engine, program, 512, settingsWith (1.0f), true);
    const auto learned = engine.learnedState();
    ASSERT_GT (learned.learnedIn, -69.0);

    // What the processor does on a new sample rate.
    const auto kept = engine.learnedState();
    engine.prepare (44100.0, 256, 2);
    engine.setLearnedState (kept);
    EXPECT_EQ (engine.learnedState().learnedIn, learned.learnedIn);
    EXPECT_EQ (engine.latencySamples(), 133);

    auto next = makeMusicProgram (44100.0, 1.0);
    runEngine (engine, next, 256, settingsWith (1.0f), true);
    EXPECT_EQ (engine.readings().shortTermIn, -200.0f);
    EXPECT_EQ (engine.readings().shortTermOut, -200.0f);
    EXPECT_GT (engine.readings().integratedOut, -69.0f); // 1 s gives gating blocks, but 3 s are needed for short-term
}

TEST (EngineFrame, HistoryWritesOneEntryPer40MillisecondsAfterTheEntries)
{
    constexpr double fs = 48000.0;
    Engine engine;
    engine.prepare (fs, 512, 2);
    ASSERT_EQ (engine.historyStep(), 1920);

    // 0.25 s at 0.5, then 0.25 s at 0.1 (Before, so the output is the input delayed).
    auto loud = makeSine (fs, 1000.0, 0.5f, 12000);
    auto quiet = makeSine (fs, 1000.0, 0.1f, 12000);
    auto buffer = concatenate ({ &loud, &quiet });
    runEngine (engine, buffer, 700, settingsWith (0.0f), false);

    // 24000 samples = 12 steps + 960; the first entry went to index 1.
    EXPECT_EQ (historyOf (engine).newest, 12);
    EXPECT_EQ (historyOf (engine).inPeak[0], 0.0f);
    EXPECT_NEAR (historyOf (engine).inPeak[1], 0.5f, 1e-3f);
    EXPECT_NEAR (historyOf (engine).inPeak[12], 0.1f, 1e-3f);
    EXPECT_NEAR (historyOf (engine).outPeak[6], 0.5f, 1e-3f);
    EXPECT_NEAR (historyOf (engine).outPeak[12], 0.1f, 1e-3f);
    EXPECT_EQ (historyOf (engine).outMomentary[1], -200.0f);
    EXPECT_GT (historyOf (engine).outMomentary[12], -30.0f);

    // The ring wraps after 512 entries.
    runSilence (engine, 521 * 0.04, fs, settingsWith (0.0f));
    EXPECT_EQ (historyOf (engine).newest, (12 + 521) % 512);
}

// Every entry holds the largest input and output magnitudes of its 40 ms, whatever the blocks and
// whether Listen is fading or settled on Before or After; a NaN in the input reads as silence.
TEST (EngineFrame, HistoryEntriesHoldTheLargestMagnitudesOfTheirSamples)
{
    constexpr double fs = 48000.0;
    struct Case
    {
        int blockSize;
        bool after;
        bool startSettled;
    };
    for (const auto& c : { Case { 64, true, true }, Case { 700, true, false }, Case { 4096, false, true }, Case { 333, false, false } })
    {
        Engine engine;
        engine.prepare (fs, c.blockSize, 2);
        engine.setLearnedState (learnedWith (-20.0, 1.0));
        const auto settings = settingsWith (1.0f, 1, 0.0f, c.after);
        if (c.startSettled)
            engine.jumpToListenChoice (settings);

        auto input = makeMusicProgram (fs, 1.0, 5);
        input.applyGain (4.0f);
        input.setSample (1, 3000, std::numeric_limits<float>::quiet_NaN());
        auto output = input;
        runEngine (engine, output, c.blockSize, settings, false);

        const int step = engine.historyStep();
        const int entries = input.getNumSamples() / step;
        const auto history = historyOf (engine);
        ASSERT_EQ (history.newest, entries) << c.blockSize;
        const auto peakOf = [] (const juce::AudioBuffer<float>& audio, int start, int n) {
            float peak = 0.0f;
            for (int ch = 0; ch < audio.getNumChannels(); ++ch)
                for (int i = start; i < start + n; ++i)
                    if (std::isfinite (audio.getSample (ch, i)))
                        peak = std::max (peak, std::abs (audio.getSample (ch, i)));
            return peak;
        };
        for (int k = 0; k < entries; ++k)
        {
            const auto slot = static_cast<size_t> (k + 1);
            EXPECT_EQ (history.inPeak[slot], peakOf (input, k * step, step)) << c.blockSize << " entry " << k;
            EXPECT_EQ (history.outPeak[slot], peakOf (output, k * step, step)) << c.blockSize << " entry " << k;
        }
    }
}
} // namespace
