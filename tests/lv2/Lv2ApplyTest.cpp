// lv2apply, the plainest LV2 host (no features, control ports only), masters a file with the
// built bundle: the control values given on its command line reach the plug-in.
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "support/ReferenceLoudness.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace sprael
{
namespace
{
constexpr double sampleRate = 48000.0;

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

struct Applied
{
    int status = -1;
    juce::String output; // what lv2apply printed
    juce::AudioBuffer<float> audio;
};

class Lv2Apply : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (folder.createDirectory());
        writeFloatWav (folder.getChildFile ("in.wav"), input);
    }
    void TearDown() override { folder.deleteRecursively(); }

    Applied apply (const std::vector<std::pair<const char*, float>>& controls)
    {
        const auto out = folder.getChildFile ("out.wav");
        out.deleteFile();
        juce::StringArray command { "env", "LV2_PATH=" + juce::File (SPRAEL_LV2_BUNDLE).getParentDirectory().getFullPathName() };
        if (juce::String (SPRAEL_LV2APPLY_PRELOAD).isNotEmpty())
            command.addArray ({ "LD_PRELOAD=" SPRAEL_LV2APPLY_PRELOAD, "ASAN_OPTIONS=detect_leaks=0" }); // lv2apply's own leaks are not ours
        command.addArray ({ SPRAEL_LV2APPLY, "-i", folder.getChildFile ("in.wav").getFullPathName(), "-o", out.getFullPathName() });
        for (const auto& [symbol, value] : controls)
            command.addArray ({ "-c", symbol, juce::String (value) });
        command.add (JucePlugin_LV2URI);

        Applied applied;
        juce::ChildProcess child;
        if (! child.start (command))
            return applied;
        applied.output = child.readAllProcessOutput();
        applied.status = child.waitForProcessToFinish (120000) ? static_cast<int> (child.getExitCode()) : -1;
        applied.audio = readWav (out);
        return applied;
    }

    static double loudnessOfTheLastSeconds (const juce::AudioBuffer<float>& audio, double seconds)
    {
        test::ReferenceLoudness reference (2, sampleRate);
        const int length = static_cast<int> (seconds * sampleRate);
        reference.add (audio, audio.getNumSamples() - length, length);
        return reference.integrated();
    }

    // Named at random: ctest runs the cases in processes of their own at the same time.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("sprael-lv2apply-" + juce::String::toHexString (juce::Random().nextInt64()));
    juce::AudioBuffer<float> input = program();

    // 20 s of stereo noise at about -30 dBFS whose level swells and falls once a second.
    static juce::AudioBuffer<float> program()
    {
        juce::Random random (3);
        juce::AudioBuffer<float> audio (2, static_cast<int> (20.0 * sampleRate));
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto swell = 0.6f + 0.4f * std::sin (juce::MathConstants<float>::twoPi * static_cast<float> (i / sampleRate));
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, 0.05f * swell * (random.nextFloat() * 2.0f - 1.0f));
        }
        return audio;
    }
};
} // namespace

TEST_F (Lv2Apply, PlaysTheInputUntouchedOnBefore)
{
    const int latency = Processor().getLatencySamples();
    ASSERT_GT (latency, 0);
    const auto applied = apply ({ { ids::listen, 0.0f }, { ids::water, 100.0f } });
    ASSERT_EQ (applied.status, 0) << applied.output;
    EXPECT_TRUE (applied.output.isEmpty()) << applied.output;
    ASSERT_EQ (applied.audio.getNumSamples(), input.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (applied.audio.getSample (c, i), i < latency ? 0.0f : input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
}

// Water and Seed given on the command line steer the master: the louder seed lands louder, and
// the master is well above the input.
TEST_F (Lv2Apply, MastersTowardsTheSeedGivenOnTheCommandLine)
{
    const auto streaming = apply ({ { ids::water, 100.0f }, { ids::seed, 0.0f } });
    const auto club = apply ({ { ids::water, 100.0f }, { ids::seed, 2.0f } });
    ASSERT_EQ (streaming.status, 0) << streaming.output;
    ASSERT_EQ (club.status, 0) << club.output;
    // lv2apply can end well with nothing written, when the plug-in would not load.
    ASSERT_EQ (streaming.audio.getNumSamples(), input.getNumSamples()) << streaming.output;
    ASSERT_EQ (club.audio.getNumSamples(), input.getNumSamples()) << club.output;

    const double in = loudnessOfTheLastSeconds (input, 6.0);
    const double streamingOut = loudnessOfTheLastSeconds (streaming.audio, 6.0);
    const double clubOut = loudnessOfTheLastSeconds (club.audio, 6.0);
    EXPECT_GT (streamingOut, in + 3.0) << "input " << in;
    EXPECT_GT (clubOut, streamingOut + 2.0);
}
} // namespace sprael
