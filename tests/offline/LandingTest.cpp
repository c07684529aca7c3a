#include "offline/OfflineMaster.h"
#include "support/HardMaterial.h"
#include "support/ReferenceLoudness.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

namespace sprael::offline
{
namespace
{
/** A varied program: the demo track made quiet or loud, dynamic or dense, bright or dark; or
    "release", the demo as sprael-demo writes it, whose last section, where the listening pass
    ends, is louder than its first. */
juce::AudioBuffer<float> program (const std::string& kind, double sampleRate, double seconds)
{
    auto audio = test::makeMusicProgram (sampleRate, seconds, kind == "release" ? 1 : 11);
    if (kind == "quiet")
        audio.applyGain (test::fromDb (-14.0));
    else if (kind == "loud")
        audio.applyGain (test::fromDb (18.0)); // past full scale: a float file holds it
    else if (kind == "dense")
        audio = test::HardMaterial::make ("clipped", sampleRate, seconds);
    else if (kind == "bright")
    {
        const auto hats = test::HardMaterial::make ("hats", sampleRate, seconds);
        for (int c = 0; c < 2; ++c)
            audio.addFrom (c, 0, hats, c, 0, audio.getNumSamples(), 0.5f);
    }
    else if (kind == "dark")
    {
        // Two one-pole low-passes at 1.5 kHz.
        const auto a = static_cast<float> (std::exp (-2.0 * 3.141592653589793 * 1500.0 / sampleRate));
        for (int c = 0; c < 2; ++c)
        {
            float y1 = 0.0f, y2 = 0.0f;
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                y1 = audio.getSample (c, i) * (1.0f - a) + y1 * a;
                y2 = y1 * (1.0f - a) + y2 * a;
                audio.setSample (c, i, y2 * 2.0f);
            }
        }
    }
    return audio;
}

struct LandingCase
{
    const char* kind;
    double sampleRate;
    double seconds;
    int seed;
    float water;
    std::optional<double> targetLufs = {}; // in place of the seed's
    std::optional<double> ceilingDbtp = {};
};

std::string nameOf (const LandingCase& c)
{
    std::ostringstream name;
    name << c.kind << "_" << static_cast<int> (c.sampleRate) << "Hz_" << static_cast<int> (c.seconds) << "s_";
    if (c.targetLufs)
        name << "target" << static_cast<int> (-*c.targetLufs);
    else
        name << "seed" << c.seed;
    name << "_water" << static_cast<int> (c.water * 100.0f);
    if (c.ceilingDbtp)
        name << "_ceiling" << static_cast<int> (-*c.ceilingDbtp);
    return name.str();
}

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const LandingCase& c, std::ostream* os) { *os << nameOf (c); }

class Landing : public ::testing::TestWithParam<LandingCase>
{
};

// The mastered file lands within 0.1 LU of the aim (libebur128 measures it), or the result says
// the aim was out of reach with the gain at its limit and by how much it fell short.
TEST_P (Landing, LandsWithinATenthOfALoudnessUnitOfTheAim)
{
    const auto& c = GetParam();
    const auto audio = program (c.kind, c.sampleRate, c.seconds);

    // Through a WAV in memory, as sprael-master reads it.
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), c.sampleRate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    std::unique_ptr<juce::AudioFormatReader> reader (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));
    ASSERT_NE (reader, nullptr);

    dsp::EngineSettings settings;
    settings.waterFraction = c.water;
    settings.seed = c.seed;
    settings.listenAfter = true;
    settings.targetLufs = c.targetLufs;
    if (c.ceilingDbtp)
        settings.ceiling = static_cast<float> (std::pow (10.0, *c.ceilingDbtp / 20.0));
    juce::AudioBuffer<float> output (2, audio.getNumSamples());
    const auto result = OfflineMaster::master (*reader, settings, {}, [&output] (const juce::AudioBuffer<float>& piece, int start, int n, int position) {
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, position, piece, ch, start, n);
    });
    ASSERT_TRUE (result.error.isEmpty()) << result.error;

    test::ReferenceLoudness measured (2, c.sampleRate, true);
    measured.add (output);
    const double miss = result.aimLufs - measured.integrated();
    std::printf ("[ landing  ] %-48s aim %6.2f LUFS, out %6.2f LUFS, %5.2f dBTP, %d passes%s\n", nameOf (c).c_str(),
                 result.aimLufs, measured.integrated(), measured.truePeakDb(), result.passes,
                 result.shortOfAimLu > 0.0 || result.overAimLu > 0.0 ? ", out of reach" : "");
    // Held at the ceiling asked for, within the tenth of a decibel the limiter promises.
    EXPECT_LE (measured.truePeakDb(), c.ceilingDbtp.value_or (-1.01) + 0.1);
    if (miss < -0.1 || result.overAimLu > 0.0)
    {
        // Too loud even at the lowest gain: said so, with the excess as it is.
        EXPECT_NEAR (result.overAimLu, -miss, 0.05);
        EXPECT_TRUE (result.gainAtLimit);
        EXPECT_EQ (result.shortOfAimLu, 0.0);
    }
    else if (miss > 0.1 || result.shortOfAimLu > 0.0)
    {
        // Out of reach: said so, with the shortfall as it is, after trying all it may (a
        // shortfall under a tenth may be reported too, where the gain is at its limit).
        EXPECT_NEAR (result.shortOfAimLu, miss, 0.05);
        EXPECT_TRUE (result.gainAtLimit || result.passes == OfflineMaster::maximumPasses);
    }
    else
    {
        EXPECT_NEAR (measured.integrated(), result.aimLufs, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Programs, Landing,
    ::testing::Values (LandingCase { "demo", 48000.0, 20.0, 0, 1.0f },
                       LandingCase { "demo", 44100.0, 20.0, 1, 1.0f },
                       LandingCase { "demo", 48000.0, 20.0, 2, 1.0f },
                       LandingCase { "quiet", 48000.0, 20.0, 0, 0.5f },
                       LandingCase { "quiet", 96000.0, 12.0, 2, 1.3f },
                       LandingCase { "dense", 44100.0, 20.0, 1, 1.3f },
                       LandingCase { "dense", 48000.0, 20.0, 0, 0.5f },
                       LandingCase { "bright", 48000.0, 20.0, 2, 1.0f },
                       LandingCase { "dark", 44100.0, 20.0, 1, 1.0f },
                       LandingCase { "dark", 96000.0, 12.0, 0, 1.3f },
                       LandingCase { "demo", 48000.0, 6.0, 1, 0.5f }),
    [] (const auto& testInfo) { return nameOf (testInfo.param); });

// Any loudness asked for in place of a seed's, quieter than the input as well as louder, with
// the default ceiling and with the -2 dBTP some platforms ask for.
INSTANTIATE_TEST_SUITE_P (
    Targets, Landing,
    ::testing::Values (LandingCase { "demo", 48000.0, 20.0, 0, 1.0f, -16.0 },
                       LandingCase { "dense", 44100.0, 20.0, 0, 1.0f, -16.0, -2.0 },
                       LandingCase { "quiet", 96000.0, 12.0, 0, 1.0f, -16.0 },
                       LandingCase { "quiet", 48000.0, 20.0, 0, 1.0f, -19.0 },
                       LandingCase { "bright", 48000.0, 20.0, 0, 1.0f, -19.0, -2.0 },
                       LandingCase { "dark", 44100.0, 20.0, 0, 1.0f, -23.0 },
                       LandingCase { "demo", 96000.0, 12.0, 0, 1.0f, -23.0, -2.0 },
                       LandingCase { "dense", 48000.0, 20.0, 0, 1.0f, -23.0 },
                       LandingCase { "demo", 48000.0, 20.0, 0, 1.0f, -24.0 },
                       LandingCase { "bright", 44100.0, 20.0, 0, 1.0f, -24.0, -2.0 },
                       LandingCase { "dense", 96000.0, 12.0, 0, 1.3f, -24.0 },
                       // Too loud whatever the loss: the start sinks under the gate first.
                       LandingCase { "release", 48000.0, 40.0, 0, 1.0f, -24.0 },
                       LandingCase { "release", 44100.0, 40.0, 0, 1.0f, -30.0, -2.0 },
                       // Over 24 dB above the aim: the lowest gain leaves it too loud.
                       LandingCase { "loud", 48000.0, 12.0, 0, 1.0f, -30.0 }),
    [] (const auto& testInfo) { return nameOf (testInfo.param); });

/** A program played over and over, read as a file would be; the loop is never held whole. */
class LoopReader : public juce::AudioFormatReader
{
public:
    LoopReader (const juce::AudioBuffer<float>& loopedProgram, double rate, int repeats)
        : juce::AudioFormatReader (nullptr, "loop"), program (loopedProgram)
    {
        sampleRate = rate;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        numChannels = static_cast<unsigned> (program.getNumChannels());
        lengthInSamples = static_cast<juce::int64> (program.getNumSamples()) * repeats;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer, juce::int64 startSampleInFile,
                      int numSamples) override
    {
        const int length = program.getNumSamples();
        for (int done = 0; done < numSamples;)
        {
            const auto at = static_cast<int> ((startSampleInFile + done) % length);
            const int n = std::min (numSamples - done, length - at);
            for (int c = 0; c < numDestChannels; ++c)
                if (destChannels[c] != nullptr)
                    std::memcpy (reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done,
                                 program.getReadPointer (std::min (c, program.getNumChannels() - 1), at), sizeof (float) * static_cast<size_t> (n));
            done += n;
        }
        return true;
    }

private:
    const juce::AudioBuffer<float>& program;
};

struct LoopCase
{
    const char* name;
    const char* kind; // as for program()
    double sampleRate;
    double programSeconds;
    int repeats;
    int seed;
    float water;
};

void PrintTo (const LoopCase& c, std::ostream* os) { *os << c.name; }

class LongFile : public ::testing::TestWithParam<LoopCase>
{
};

// The same music sounds alike wherever it comes in a long file: the program's first and last
// repeats (by libebur128) stay within half a loudness unit of each other, while the whole lands
// on the aim. (The ceiling holds as in the cases above: the limiter does not know the file's
// length, and measuring true peaks here would double the time.)
TEST_P (LongFile, MastersItsFirstAndLastRepeatsAlike)
{
    const auto& c = GetParam();
    const auto music = program (c.kind, c.sampleRate, c.programSeconds);
    LoopReader reader (music, c.sampleRate, c.repeats);

    dsp::EngineSettings settings;
    settings.waterFraction = c.water;
    settings.seed = c.seed;
    const int period = music.getNumSamples();
    std::vector<std::unique_ptr<test::ReferenceLoudness>> repeats;
    const auto result = OfflineMaster::master (reader, settings, {}, [&] (const juce::AudioBuffer<float>& piece, int start, int n, int position) {
        if (position == 0) // a pass that masters again starts over
            repeats.clear();
        for (int done = 0; done < n;)
        {
            const auto repeat = static_cast<size_t> ((position + done) / period);
            const int length = std::min (n - done, static_cast<int> (repeat + 1) * period - (position + done));
            if (repeat == repeats.size())
                repeats.push_back (std::make_unique<test::ReferenceLoudness> (2, c.sampleRate));
            repeats[repeat]->add (piece, start + done, length);
            done += length;
        }
    });
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_EQ (repeats.size(), static_cast<size_t> (c.repeats));

    std::vector<const test::ReferenceLoudness*> all;
    for (const auto& repeat : repeats)
        all.push_back (repeat.get());
    const double whole = test::ReferenceLoudness::integratedOf (all);
    const double first = repeats.front()->integrated(), last = repeats.back()->integrated();
    std::printf ("[ long     ] %-14s aim %6.2f LUFS, out %6.2f LUFS, %d passes; first repeat %6.2f, last %6.2f LUFS\n", c.name,
                 result.aimLufs, whole, result.passes, first, last);
    EXPECT_NEAR (first, last, 0.5);
    EXPECT_NEAR (whole, result.aimLufs, 0.1);
}

INSTANTIATE_TEST_SUITE_P (Loops, LongFile,
                          ::testing::Values (LoopCase { "release12min", "release", 44100.0, 180.0, 4, 1, 1.0f },
                                             LoopCase { "dark12min", "dark", 48000.0, 180.0, 4, 2, 1.0f },
                                             LoopCase { "release20min", "release", 44100.0, 240.0, 5, 0, 1.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
} // namespace sprael::offline
