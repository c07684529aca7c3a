// The app as a listener meets it: a song as the program's argument, Space pressed in its window,
// and what reaches the sound card (a JACK server's dummy driver) recorded and compared with the
// processor's offline render of the same song and settings.
#include "app/AppRig.h"
#include "support/MasterCommandRun.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sprael::test
{
namespace
{
constexpr double rate = 48000.0;
constexpr double songSeconds = 14.0;
constexpr double recordSeconds = 10.0;

TEST_F (CommandFolderTest, TheAppPlaysThroughJackWhatItRendersOffline)
{
    // Loud enough that the limiter works even at the settings a song opens with.
    auto program = makeMusicProgram (rate, songSeconds);
    program.applyGain (0.99f / program.getMagnitude (0, program.getNumSamples()));
    ASSERT_TRUE (writeAudioFile (file ("song.wav"), program, rate, 24));
    const auto song = readAudioFile (file ("song.wav"));

    const auto command = juce::String ("\"") + SPRAEL_WITH_DISPLAY + "\" \"" + SPRAEL_PLAY_UNDER_JACK + "\" \"" + SPRAEL_APP_PATH + "\" \""
                         + SPRAEL_JACK_RECORDER + "\" \"" + file ("song.wav").getFullPathName() + "\" \"" + file ("run").getFullPathName()
                         + "\" " + juce::String (recordSeconds);
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << file ("run/app.log").loadFileAsString();

    const auto summary = juce::StringArray::fromLines (file ("run/recorder.txt").loadFileAsString());
    EXPECT_TRUE (summary.contains ("xruns 0")) << summary.joinIntoString (", ");
    ASSERT_TRUE (summary.contains ("rate 48000"));

    juce::MemoryBlock raw;
    ASSERT_TRUE (file ("run/played.raw").loadFileAsData (raw));
    const auto frames = static_cast<int> (raw.getSize() / (2 * sizeof (float)));
    juce::AudioBuffer<float> played (2, frames);
    const auto* samples = static_cast<const float*> (raw.getData());
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
            played.setSample (c, i, samples[2 * i + c]);

    // Where playing began: the first sound, less the latency the app holds silent at the start.
    int first = 0;
    while (first < frames && std::abs (played.getSample (0, first)) < 1.0e-4f)
        ++first;
    ASSERT_LT (first, frames / 2) << "nothing was played";

    const auto expected = playedAfterListening (song, rate, 0.0f, 0, 0.0f, static_cast<juce::int64> (recordSeconds * rate));
    // Aligned on a stretch after the fade in, then compared over everything recorded from there.
    constexpr int settled = 2048;
    const auto mismatch = [&] (int offset, int length) {
        float largest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = settled; i < settled + length && offset + i < frames && i < expected.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (played.getSample (c, offset + i) - expected.getSample (c, i)));
        return largest;
    };
    int best = -1;
    for (int offset = std::max (0, first - 1024); offset <= first; ++offset)
        if (best < 0 || mismatch (offset, 4800) < mismatch (best, 4800))
            best = offset;
    const auto length = std::min (frames - best, expected.getNumSamples()) - settled;
    ASSERT_GT (length, static_cast<int> (5.0 * rate));
    EXPECT_LE (mismatch (best, length), 1.0e-6f) << "offset " << best << " of " << frames;

    // And that is the master, not the song: the limiter held it under the ceiling.
    EXPECT_LT (played.getMagnitude (best + settled, length), 0.95f);
}
} // namespace
} // namespace sprael::test
