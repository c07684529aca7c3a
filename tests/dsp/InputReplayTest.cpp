#include "EngineTestSupport.h"
#include "dsp/engine/InputAnalysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace sprael::dsp
{
namespace
{
struct ReplayCase
{
    const char* name;
    double sampleRate;
    int channels;
    int maximumBlock; // what the engine is prepared for
    std::vector<int> blocks; // the host's blocks, in turn
    Engine::Use use;
    bool learn;
    bool restored; // starts from a learned state, as a render does
    bool match;
};

/** The readings an InputAnalysis takes of `input` cut as the engine cuts it: the host's blocks,
    each in slices of at most the engine's slice length. */
std::vector<InputReading> recordInput (const juce::AudioBuffer<float>& input, const ReplayCase& c)
{
    const int sliceLength = Engine::sliceLengthFor (c.maximumBlock);
    InputAnalysis analysis;
    analysis.prepare (c.sampleRate, sliceLength, c.channels);
    std::vector<InputReading> readings;
    size_t nextBlock = 0;
    for (int start = 0; start < input.getNumSamples();)
    {
        const int n = std::min (c.blocks[nextBlock], input.getNumSamples() - start);
        nextBlock = (nextBlock + 1) % c.blocks.size();
        for (int offset = 0; offset < n; offset += sliceLength)
        {
            const float* channels[2] = { input.getReadPointer (0, start + offset),
                                         input.getReadPointer (c.channels - 1, start + offset) };
            readings.push_back (analysis.process (channels, c.channels, std::min (sliceLength, n - offset), true));
        }
        start += n;
    }
    return readings;
}

/** Everything an engine gives out over a stream: its output, its readings after each block and
    what it learned. */
struct Run
{
    juce::AudioBuffer<float> output;
    std::vector<Engine::Readings> readings;
    LearnedState learned;
};

Run run (const juce::AudioBuffer<float>& input, const ReplayCase& c, const std::vector<InputReading>* replay)
{
    Engine engine;
    engine.prepare (c.sampleRate, c.maximumBlock, c.channels);
    engine.setUse (c.use);
    engine.setLearnedState (c.restored ? test::learnedWith (-21.0, 3.0, 40.0) : LearnedState {});
    if (replay != nullptr)
        engine.replayInput (replay->data(), replay->size());

    auto settings = test::settingsWith (0.8f, 1, 0.3f);
    settings.matchBefore = c.match;
    engine.jumpToListenChoice (settings);

    Run result { input, {}, {} };
    size_t nextBlock = 0;
    for (int start = 0; start < input.getNumSamples();)
    {
        const int n = std::min (c.blocks[nextBlock], input.getNumSamples() - start);
        nextBlock = (nextBlock + 1) % c.blocks.size();
        juce::AudioBuffer<float> block (result.output.getArrayOfWritePointers(), c.channels, start, n);
        engine.process (block, settings, c.learn);
        result.readings.push_back (engine.readings());
        start += n;
    }
    result.learned = engine.learnedState();
    return result;
}

bool sameReadings (const Engine::Readings& a, const Engine::Readings& b)
{
    return a.shortTermIn == b.shortTermIn && a.shortTermOut == b.shortTermOut && a.integratedOut == b.integratedOut
           && a.truePeakOut == b.truePeakOut && a.heardSeconds == b.heardSeconds && a.beforeMatched == b.beforeMatched
           && a.beforeGainDb == b.beforeGainDb && a.beforeHeldDb == b.beforeHeldDb;
}

class InputReplay : public ::testing::TestWithParam<ReplayCase>
{
};

// A render that replays the input's recorded readings must come out exactly as one that measures
// them: the same output, readings and learned state, bit for bit, however the stream is cut.
TEST_P (InputReplay, GivesTheSameBitsAsMeasuring)
{
    const auto& c = GetParam();
    // Quiet, then music, then a pause and music again: the learning skips the quiet slices.
    const auto music = test::makeMusicProgram (c.sampleRate, 9.0, 5);
    juce::AudioBuffer<float> input (c.channels, music.getNumSamples());
    for (int ch = 0; ch < c.channels; ++ch)
        input.copyFrom (ch, 0, music, ch, 0, music.getNumSamples());
    const int third = input.getNumSamples() / 3;
    input.applyGain (0, third / 2, 1e-4f);
    input.clear (third * 2, third / 3);

    const auto recorded = recordInput (input, c);
    const auto measured = run (input, c, nullptr);
    const auto replayed = run (input, c, &recorded);

    for (int ch = 0; ch < c.channels; ++ch)
        ASSERT_EQ (0, std::memcmp (measured.output.getReadPointer (ch), replayed.output.getReadPointer (ch),
                                   sizeof (float) * static_cast<size_t> (input.getNumSamples())))
            << "channel " << ch;
    ASSERT_EQ (measured.readings.size(), replayed.readings.size());
    for (size_t i = 0; i < measured.readings.size(); ++i)
        ASSERT_TRUE (sameReadings (measured.readings[i], replayed.readings[i])) << "after block " << i;
    EXPECT_EQ (measured.learned.learnedIn, replayed.learned.learnedIn);
    EXPECT_EQ (measured.learned.learnedLoss, replayed.learned.learnedLoss);
    EXPECT_EQ (measured.learned.learnedSeconds, replayed.learned.learnedSeconds);
    EXPECT_GT (measured.learned.learnedSeconds, c.learn ? (c.restored ? 45.0 : 5.0) : 0.0); // it did learn
}

INSTANTIATE_TEST_SUITE_P (Cases, InputReplay,
                          ::testing::Values (ReplayCase { "render48kStereo", 48000.0, 2, 1024, { 1024 }, Engine::Use::mastering, true, true, false },
                                             ReplayCase { "listening44kMono", 44100.0, 1, 1024, { 1024, 300 }, Engine::Use::learning, true, false, false },
                                             ReplayCase { "hostBlocksOverMaximum96k", 96000.0, 2, 256, { 64, 700, 258, 1 }, Engine::Use::monitoring, true, false, true },
                                             ReplayCase { "neverLearning192k", 192000.0, 2, 512, { 512, 97 }, Engine::Use::monitoring, false, true, true }),
                          [] (const auto& param) { return std::string (param.param.name); });
} // namespace
} // namespace sprael::dsp
