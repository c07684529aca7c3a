// Lossy deliverables, judged by the ffmpeg command-line tool's decode of the written file (its
// length, its loudness by libebur128, its title tag) and by the long-sinc true-peak reference.
#include "offline/delivery/LossyCodec.h"

#include "DeliverySupport.h"
#include "support/ReferenceLoudness.h"
#include "support/ReferenceTruePeak.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using sprael::offline::LossyCodec;
using namespace sprael::test;

namespace
{
// Integrated loudness is gated over 400 ms blocks, so the program has to last several seconds for
// its reading to be steady.
constexpr double programSeconds = 8.0;
// Holds a two-byte and a three-byte UTF-8 sequence, so a tag that passes through a single-byte
// encoding on its way to the file does not compare equal.
const juce::String title = juce::CharPointer_UTF8 ("S\xc3\xa4ngerin \xe2\x80\x93 Take 2");

juce::AudioBuffer<float> program (double rate, int channels)
{
    auto music = makeMusicProgram (rate, programSeconds, 5);
    music.applyGain (1.6f); // louder, nearer a master: sample peaks about 2 dBFS under full scale
    // The content is kept while the channel count changes, so a mono program is the first channel
    // alone, not a mix of both.
    music.setSize (channels, music.getNumSamples(), true);
    return music;
}

// The same master encoded by the ffmpeg command-line tool with the same settings, then decoded.
Decoded encodedByFfmpeg (const juce::AudioBuffer<float>& master, double rate, const LossyCodec& codec)
{
    // Both files are deleted when this function returns, so the decode has to be finished by then.
    const juce::TemporaryFile wav (".wav"), encoded (LossyCodec::describe (codec.format()).extension);
    writeFloatWav (wav.getFile(), master, rate);
    juce::StringArray command { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.getFile().getFullPathName(), "-c:a",
                                LossyCodec::describe (codec.format()).encoder };
    // A codec that reports no bitrate is driven by quality instead, and the tool must be given the
    // same kind of setting or the two encodes could not be compared.
    if (codec.bitrateKbps() > 0)
        command.addArray ({ "-b:a", juce::String (codec.bitrateKbps()) + "k" });
    else
        command.addArray ({ "-q:a", juce::String (LossyCodec::vorbisQuality) });
    command.add (encoded.getFile().getFullPathName());
    // A failed run gives an empty result, which the caller notices by its sample count of 0.
    if (runTool (command) != 0)
        return {};
    return decodeWithFfmpeg (encoded.getFile());
}

juce::String nameOf (LossyCodec::Format format)
{
    return LossyCodec::describe (format).name;
}
} // namespace

struct CodecCase
{
    LossyCodec::Format format;
    int kbps; // 0: the format's default
    double rate;
    int channels;
};

class LossyCodecTable : public ::testing::TestWithParam<CodecCase>
{
};

TEST_P (LossyCodecTable, FileDecodesToTheMastersLengthLoudnessAndTitle)
{
    const auto [format, kbps, rate, channels] = GetParam();
    const LossyCodec codec (format, kbps);
    // An empty string means the settings are accepted; a refusal is a line of text.
    ASSERT_EQ (codec.check (rate, channels), juce::String());
    const auto master = program (rate, channels);

    const juce::TemporaryFile file (LossyCodec::describe (format).extension);
    ASSERT_EQ (codec.writeFile (master, rate, title, file.getFile()), juce::String());
    ASSERT_TRUE (file.getFile().existsAsFile());
    EXPECT_EQ (LossyCodec::formatForFile (file.getFile()), format);

    const auto byFfmpeg = decodeWithFfmpeg (file.getFile());
    ASSERT_GT (byFfmpeg.audio.getNumSamples(), 0) << "ffmpeg cannot decode the file";
    // Opus decodes at 48 kHz whatever the master's rate; the other formats keep the rate they were
    // given.
    EXPECT_EQ (byFfmpeg.rate, format == LossyCodec::Format::opus ? 48000.0 : rate);
    EXPECT_EQ (byFfmpeg.audio.getNumChannels(), channels);
    const double seconds = master.getNumSamples() / rate;
    // Lengths are compared in seconds because the rates can differ: 8 s are 352800 samples at 44.1
    // kHz but 384000 in the Opus decode. The tolerance depends on the format and rate.
    EXPECT_NEAR (byFfmpeg.audio.getNumSamples() / byFfmpeg.rate, seconds, frameSeconds (format, rate));
    // At the defaults the loudness holds; lower bitrates filter the highs away as the codec does
    // for ffmpeg's own encode of the same master.
    const double loudness = ReferenceLoudness::integratedOf (byFfmpeg.audio, byFfmpeg.rate);
    if (kbps == 0)
    {
        EXPECT_NEAR (loudness, ReferenceLoudness::integratedOf (master, rate), 0.2);
    }
    // This second encode goes through the command-line tool alone, so it shares no step with the
    // codec under test and can stand as its reference at every bitrate, including those where the
    // master's own loudness is not expected to survive.
    const auto reference = encodedByFfmpeg (master, rate, codec);
    ASSERT_GT (reference.audio.getNumSamples(), 0) << "ffmpeg cannot encode the master";
    EXPECT_NEAR (loudness, ReferenceLoudness::integratedOf (reference.audio, reference.rate), 0.05);
    EXPECT_EQ (probeTag (file.getFile(), "title"), title);

    // The in-memory round trip is what ffmpeg makes of the file, sample for sample, and its true
    // peak is the long reference's reading of that.
    const auto inMemory = codec.roundTrip (master, rate);
    ASSERT_EQ (inMemory.error, juce::String());
    EXPECT_EQ (inMemory.sampleRate, byFfmpeg.rate);
    // Equal lengths are asserted, not merely expected, because the loop below indexes both buffers
    // by the length of one.
    ASSERT_EQ (inMemory.audio.getNumSamples(), byFfmpeg.audio.getNumSamples());
    double worst = 0.0;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < inMemory.audio.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (static_cast<double> (inMemory.audio.getSample (c, i)) - byFfmpeg.audio.getSample (c, i)));
    // One millionth of full scale is -120 dB, which leaves room for float rounding but not for a
    // shift of even one sample.
    EXPECT_LT (worst, 1.0e-6);
    const auto peak = codec.decodedTruePeakDb (master, rate);
    ASSERT_EQ (peak.error, juce::String());
    EXPECT_NEAR (peak.truePeakDb, toDb (ReferenceTruePeak().peakOf (byFfmpeg.audio)), 0.05);
    // The first comparison ties the reading to the file written here, the second to an independent
    // encode, so an error shared by the file and the round trip still shows.
    EXPECT_NEAR (peak.truePeakDb, toDb (ReferenceTruePeak().peakOf (reference.audio)), 0.05) << "against ffmpeg's own encode";

    // The same master gives the same bytes.
    const auto again = codec.encode (master, rate, title);
    // The title is part of the file, so it must be passed again for the bytes to agree. Anything
    // that changes from run to run, such as a random Ogg stream serial, fails here.
    EXPECT_EQ (again.bytes.size(), static_cast<size_t> (file.getFile().getSize()));
    juce::MemoryBlock written;
    file.getFile().loadFileAsData (written);
    // The size test must stay in front: std::equal takes its length from the first range and would
    // otherwise read past the end of a shorter file.
    EXPECT_TRUE (again.bytes.size() == written.getSize()
                 && std::equal (again.bytes.begin(), again.bytes.end(), static_cast<const std::uint8_t*> (written.getData())));
}

INSTANTIATE_TEST_SUITE_P (
    CodecsBitratesRatesChannels, LossyCodecTable,
    ::testing::Values (CodecCase { LossyCodec::Format::mp3, 0, 44100.0, 2 }, CodecCase { LossyCodec::Format::mp3, 0, 48000.0, 1 },
                       CodecCase { LossyCodec::Format::mp3, 128, 44100.0, 1 }, CodecCase { LossyCodec::Format::mp3, 192, 48000.0, 2 },
                       CodecCase { LossyCodec::Format::aac, 0, 44100.0, 2 }, CodecCase { LossyCodec::Format::aac, 0, 48000.0, 1 },
                       CodecCase { LossyCodec::Format::aac, 0, 96000.0, 2 }, CodecCase { LossyCodec::Format::aac, 128, 44100.0, 1 },
                       CodecCase { LossyCodec::Format::aac, 128, 96000.0, 1 }, CodecCase { LossyCodec::Format::opus, 0, 44100.0, 2 },
                       CodecCase { LossyCodec::Format::opus, 0, 48000.0, 1 }, CodecCase { LossyCodec::Format::opus, 128, 96000.0, 2 },
                       CodecCase { LossyCodec::Format::opus, 64, 44100.0, 1 }, CodecCase { LossyCodec::Format::vorbis, 0, 44100.0, 2 },
                       CodecCase { LossyCodec::Format::vorbis, 0, 48000.0, 1 }, CodecCase { LossyCodec::Format::vorbis, 0, 96000.0, 2 },
                       CodecCase { LossyCodec::Format::vorbis, 192, 44100.0, 2 }, CodecCase { LossyCodec::Format::vorbis, 128, 48000.0, 1 }),
    [] (const auto& test) {
        // Test names may hold only letters, digits and underscores, so the rate is cut to an
        // integer: 128 kb/s mono at 44.1 kHz ends in "_128k_44100_1ch".
        const auto& c = test.param;
        return (nameOf (c.format) + "_" + (c.kbps == 0 ? juce::String ("default") : juce::String (c.kbps) + "k") + "_"
                + juce::String (static_cast<int> (c.rate)) + "_" + juce::String (c.channels) + "ch")
            .toStdString();
    });

struct RefusalCase
{
    LossyCodec::Format format;
    int kbps;
    double rate;
    int channels;
    const char* saying; // a word the line must hold
};

class LossyCodecRefusals : public ::testing::TestWithParam<RefusalCase>
{
};

// The line from check is the yardstick: writing the file and measuring the peak must both refuse
// with exactly that text, so a caller sees one message whichever way it comes in.
TEST_P (LossyCodecRefusals, OneLineAndNothingWritten)
{
    const auto [format, kbps, rate, channels, saying] = GetParam();
    const LossyCodec codec (format, kbps);
    const auto checked = codec.check (rate, channels);
    EXPECT_TRUE (checked.contains (saying)) << checked;
    EXPECT_FALSE (checked.containsAnyOf ("\r\n")) << checked;

    const juce::TemporaryFile file (LossyCodec::describe (format).extension);
    const auto master = program (rate, channels);
    EXPECT_EQ (codec.writeFile (master, rate, title, file.getFile()), checked);
    // TemporaryFile only picks a name and creates nothing, so a file found here could only come
    // from the refused write.
    EXPECT_FALSE (file.getFile().exists());
    EXPECT_EQ (codec.decodedTruePeakDb (master, rate).error, checked);
}

// Several bitrates sit just outside a codec's range, such as 7 and 330 for MP3, which spans 8 to
// 320 kb/s. The Vorbis limits depend on channels and rate, so those cases fix all three values
// together. The index in the test name keeps repeated formats apart.
INSTANTIATE_TEST_SUITE_P (
    Refusals, LossyCodecRefusals,
    ::testing::Values (RefusalCase { LossyCodec::Format::mp3, 0, 96000.0, 2, "MP3 takes 8 to 48 kHz, not 96 kHz" },
                       RefusalCase { LossyCodec::Format::mp3, 7, 44100.0, 2, "not 7" },
                       RefusalCase { LossyCodec::Format::mp3, 330, 48000.0, 1, "not 330" },
                       RefusalCase { LossyCodec::Format::aac, 900, 44100.0, 2, "not 900" },
                       RefusalCase { LossyCodec::Format::opus, 5, 48000.0, 1, "not 5" },
                       RefusalCase { LossyCodec::Format::opus, 600, 44100.0, 2, "not 600" },
                       RefusalCase { LossyCodec::Format::vorbis, 320, 44100.0, 1, "libvorbis refuses 320 kb/s for mono" },
                       RefusalCase { LossyCodec::Format::vorbis, 256, 96000.0, 2, "libvorbis refuses 256 kb/s" },
                       RefusalCase { LossyCodec::Format::aac, 0, 44100.0, 6, "mono or stereo" }),
    [] (const auto& test) { return nameOf (test.param.format).toStdString() + "_" + std::to_string (test.index); });

TEST (LossyCodec, FormatsByNameAndExtension)
{
    for (const auto& d : LossyCodec::formats())
    {
        EXPECT_EQ (LossyCodec::formatNamed (d.name), d.format);
        // The upper-case extension checks that the match ignores case. The path need not exist,
        // since only its name matters.
        EXPECT_EQ (LossyCodec::formatForFile (juce::File ("/x/song" + juce::String (d.extension).toUpperCase())), d.format);
    }
    // An unknown extension or name gives an empty optional, not some default format.
    EXPECT_FALSE (LossyCodec::formatForFile (juce::File ("/x/song.wav")).has_value());
    EXPECT_FALSE (LossyCodec::formatNamed ("wma").has_value());
}

TEST (LossyCodec, MasterOfNoSamplesHasNoPeak)
{
    for (const auto& d : LossyCodec::formats())
    {
        // An empty master is no error: the reading is exactly -200 dB, a finite floor that callers
        // can compare and print, where the logarithm of a zero peak would be minus infinity.
        const auto peak = LossyCodec (d.format).decodedTruePeakDb (juce::AudioBuffer<float> (2, 0), 48000.0);
        EXPECT_EQ (peak.error, juce::String()) << d.name;
        EXPECT_EQ (peak.truePeakDb, -200.0) << d.name;
    }
}
