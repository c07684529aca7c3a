#include "offline/LoadedTrack.h"
#include "dsp/EngineTestSupport.h"
#include "dsp/engine/Engine.h"
#include "offline/OfflineMaster.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace sprael::offline
{
namespace
{
struct TrackCase
{
    const char* name;
    double sampleRate;
    int channels;
    int samples; // seldom a whole number of blocks
};

/** Plays the input through `engine` as a host plays a track and the silence after it: blocks of
    the passes' size, the input padded with zeros; returns everything the engine put out. */
juce::AudioBuffer<float> playAsAHost (dsp::Engine& engine, const juce::AudioBuffer<float>& input, const dsp::EngineSettings& settings)
{
    juce::AudioBuffer<float> played (input.getNumChannels(), input.getNumSamples() + engine.latencySamples());
    played.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        played.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    test::processInBlocks (played, { LoadedTrack::blockSize }, [&] (juce::AudioBuffer<float>& block) { engine.process (block, settings, true); });
    return played;
}

class LoadedTrackPasses : public ::testing::TestWithParam<TrackCase>
{
};

// The passes take what they hear of the input from one recording made while the file is read.
// They must hear exactly what an engine that measures the input itself hears when a host plays
// the track and the latency's silence after it: the same learned state, the same output bits.
TEST_P (LoadedTrackPasses, HearTheInputAsAnEngineThatMeasuresIt)
{
    const auto& c = GetParam();
    const auto music = test::makeMusicProgram (c.sampleRate, static_cast<double> (c.samples) / c.sampleRate + 1.0, 7);
    juce::AudioBuffer<float> input (c.channels, c.samples);
    for (int ch = 0; ch < c.channels; ++ch)
        input.copyFrom (ch, 0, music, ch, 0, c.samples);
    input.applyGain (0, c.samples / 4, 1e-4f); // a quiet start the learning skips

    juce::MemoryBlock wav;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
            new juce::MemoryOutputStream (wav, false), c.sampleRate, static_cast<unsigned> (c.channels), 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (input, 0, c.samples);
    }
    std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (wav, false), true));
    ASSERT_NE (reader, nullptr);

    auto settings = test::settingsWith (0.9f, 2);
    LoadedTrack track (*reader);
    const auto learned = track.listen (settings, {});
    ASSERT_TRUE (learned.has_value());
    ASSERT_TRUE (track.finishReading().first.isEmpty());

    dsp::Engine listener;
    listener.prepare (c.sampleRate, LoadedTrack::blockSize, c.channels);
    listener.setUse (dsp::Engine::Use::learning);
    listener.setLearnedState ({});
    playAsAHost (listener, input, settings);
    const auto expectedState = listener.learnedState();
    EXPECT_EQ (expectedState.learnedIn, learned->learnedIn);
    EXPECT_EQ (expectedState.learnedLoss, learned->learnedLoss);
    EXPECT_EQ (expectedState.learnedSeconds, learned->learnedSeconds);
    EXPECT_GT (learned->learnedSeconds, 0.5 * c.samples / c.sampleRate);

    juce::AudioBuffer<float> output (c.channels, c.samples);
    output.clear();
    MasterResult result;
    track.master (
        settings, *learned, true, {}, [&] (const juce::AudioBuffer<float>& piece, int start, int n, int position) {
            for (int ch = 0; ch < c.channels; ++ch)
                output.copyFrom (ch, position, piece, ch, start, n);
        },
        result);

    dsp::Engine master;
    master.prepare (c.sampleRate, LoadedTrack::blockSize, c.channels);
    master.setUse (dsp::Engine::Use::mastering);
    master.setLearnedState (*learned);
    master.jumpToListenChoice (settings);
    const auto played = playAsAHost (master, input, settings);
    const int latency = master.latencySamples();
    for (int ch = 0; ch < c.channels; ++ch)
        ASSERT_EQ (0, std::memcmp (played.getReadPointer (ch, latency), output.getReadPointer (ch), sizeof (float) * static_cast<size_t> (c.samples)))
            << "channel " << ch;
    EXPECT_EQ (master.currentGainDb(), result.gainDb);
}

INSTANTIATE_TEST_SUITE_P (Cases, LoadedTrackPasses,
                          ::testing::Values (TrackCase { "stereo48k", 48000.0, 2, 48000 * 6 + 517 },
                                             TrackCase { "silenceIntoAFurtherBlock", 48000.0, 2, 1024 * 281 + 1000 },
                                             TrackCase { "mono44k", 44100.0, 1, 44100 * 5 + 1000 },
                                             TrackCase { "stereo96kWholeBlocks", 96000.0, 2, 1024 * 500 },
                                             TrackCase { "shorterThanTheLatency", 48000.0, 2, 100 }),
                          [] (const auto& param) { return std::string (param.param.name); });
} // namespace
} // namespace sprael::offline
