// What sprael-master delivers beyond the master's own file: the word length and its dither, the
// delivery rate, lossy files and the codec-safe ceiling, judged by FFmpeg's command-line tools
// (the decoder a listener's player stands for, and the encoder a platform stands for) and by
// libebur128.
#include "dsp/engine/ProductRules.h"
#include "dsp/kernels/ConversionKernels.h"
#include "offline/MasterCommand.h"
#include "offline/OfflineMaster.h"
#include "offline/cli/CliTestSupport.h"
#include "offline/cli/CodecCeiling.h"
#include "offline/delivery/CodecCheck.h"
#include "offline/delivery/LossyCodec.h"
#include "support/MasterCommandRun.h"
#include "support/ReferenceLoudness.h"
#include "support/ReferenceTruePeak.h"
#include "support/TestSignals.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace sprael::test::cli
{
namespace
{
using offline::LossyCodec;

class DeliveryTest : public CliFolderTest
{
protected:
    /** Runs sprael-master with every file named taken inside the folder. */
    CommandRun master (const std::vector<juce::String>& args) const
    {
        static const juce::StringArray valuesThatAreNoFiles { "--seed", "--target", "--water", "--sun", "--ceiling", "--codec-safe",
                                                              "--rate", "--bits", "--dither", "--bitrate", "--formats" };
        juce::StringArray absolute;
        for (const auto& arg : args)
        {
            const bool value = ! absolute.isEmpty() && valuesThatAreNoFiles.contains (absolute[absolute.size() - 1]);
            absolute.add (value || arg.startsWith ("-") ? arg : file (arg).getFullPathName());
        }
        return runMasterCommand (absolute);
    }

    /** The first entry of a JSON report (or the album's songs' entries). */
    juce::var report (const juce::String& name) const { return juce::JSON::parse (file (name)); }
};

juce::AudioBuffer<float> loudProgram (double rate, double seconds, std::uint32_t seed, int channels)
{
    auto music = makeMusicProgram (rate, seconds, seed);
    music.applyGain (1.6f); // nearer a finished mix: about -19 LUFS
    music.setSize (channels, music.getNumSamples(), true);
    return music;
}

/** Encodes a WAV master with the ffmpeg tool as a platform would, and decodes it again. */
Decoded reencodedByFfmpeg (const juce::File& wav, const juce::StringArray& encoder)
{
    const auto encoded = wav.getSiblingFile (wav.getFileNameWithoutExtension() + "-again." + encoder[0]);
    juce::StringArray command { "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", wav.getFullPathName() };
    for (int i = 1; i < encoder.size(); ++i)
        command.add (encoder[i]);
    command.add (encoded.getFullPathName());
    if (runTool (command) != 0)
        return {};
    auto decoded = decodeWithFfmpeg (encoded);
    encoded.deleteFile();
    return decoded;
}

/** The report's reading of a codec, or none. */
juce::var codecReading (const juce::var& entry, const char* codec)
{
    if (const auto* codecs = entry["codecs"].getArray())
        for (const auto& reading : *codecs)
            if (reading["codec"].toString() == codec)
                return reading;
    return {};
}

struct LossyCase
{
    const char* extension;
    int kbps; // 0: the codec's default
    double inputRate;
    double rate; // --rate; 0: none
    int channels;
};

class LossyFiles : public DeliveryTest, public ::testing::WithParamInterface<LossyCase>
{
};
} // namespace

// A lossy file beside the WAV master, from the same master: FFmpeg decodes it to the master's
// length (within one codec frame: the encoder's delay and padding are in the container), within
// 0.2 LU of the aim, with the input's name as its title; the report's decoded true peak is that of
// the file as FFmpeg decodes it, by the long reference.
TEST_P (LossyFiles, DecodeToTheMastersLengthAndTheAim)
{
    const auto [extension, kbps, inputRate, rate, channels] = GetParam();
    const auto format = *LossyCodec::formatForFile (juce::File ("/x/a" + juce::String (extension)));
    writeWithFramework (file ("Song Title.wav"), loudProgram (inputRate, 8.0, 7, channels), inputRate, 24);
    std::vector<juce::String> args { "Song Title.wav", "-o", "out.wav", "-o", juce::String ("out") + extension, "--report", "r.json" };
    if (kbps > 0)
        args.insert (args.end(), { "--bitrate", juce::String (kbps) });
    if (rate > 0.0)
        args.insert (args.end(), { "--rate", juce::String (static_cast<int> (rate)) });
    const auto run = master (args);
    ASSERT_EQ (run.status, 0) << run.err;

    const auto wav = decodeWithFfmpeg (file ("out.wav"));
    const double deliveredRate = rate > 0.0 ? rate : inputRate;
    ASSERT_EQ (wav.rate, deliveredRate);
    const auto lossyFile = file (juce::String ("out") + extension);
    const auto lossy = decodeWithFfmpeg (lossyFile);
    ASSERT_GT (lossy.audio.getNumSamples(), 0) << "ffmpeg cannot decode " << lossyFile.getFullPathName();
    EXPECT_EQ (lossy.rate, format == LossyCodec::Format::opus ? 48000.0 : deliveredRate);
    EXPECT_EQ (lossy.audio.getNumChannels(), channels);
    EXPECT_NEAR (lossy.audio.getNumSamples() / lossy.rate, wav.audio.getNumSamples() / wav.rate, frameSeconds (format, deliveredRate));

    const auto entry = report ("r.json")[0];
    EXPECT_NEAR (ReferenceLoudness::integratedOf (lossy.audio, lossy.rate), static_cast<double> (entry["aimLufs"]), 0.2);
    EXPECT_EQ (probeTag (lossyFile, "title"), "Song Title");
    const auto reading = codecReading (entry, LossyCodec::describe (format).name);
    ASSERT_TRUE (reading.isObject()) << juce::JSON::toString (entry);
    EXPECT_NEAR (static_cast<double> (reading["truePeakDbtp"]), toDb (ReferenceTruePeak().peakOf (lossy.audio)), 0.05);
    EXPECT_LE (static_cast<double> (reading["truePeakDbtp"]), static_cast<double> (entry["ceilingDbtp"]) + rules::ceilingHoldDb);
}

INSTANTIATE_TEST_SUITE_P (CodecsBitratesRatesChannels, LossyFiles,
                          ::testing::Values (LossyCase { ".mp3", 0, 44100.0, 0.0, 2 }, LossyCase { ".mp3", 256, 48000.0, 0.0, 1 },
                                             LossyCase { ".mp3", 0, 96000.0, 48000.0, 2 }, LossyCase { ".m4a", 0, 48000.0, 0.0, 2 },
                                             LossyCase { ".m4a", 160, 44100.0, 0.0, 1 }, LossyCase { ".m4a", 0, 96000.0, 0.0, 2 },
                                             LossyCase { ".opus", 0, 44100.0, 0.0, 2 }, LossyCase { ".opus", 96, 48000.0, 0.0, 1 },
                                             LossyCase { ".opus", 0, 48000.0, 88200.0, 2 }, LossyCase { ".ogg", 0, 48000.0, 0.0, 2 },
                                             LossyCase { ".ogg", 192, 44100.0, 0.0, 1 }, LossyCase { ".ogg", 0, 96000.0, 44100.0, 1 }),
                          [] (const auto& test) {
                              const auto& c = test.param;
                              return (juce::String (c.extension).substring (1) + "_"
                                      + (c.kbps == 0 ? juce::String ("default") : juce::String (c.kbps) + "k") + "_"
                                      + juce::String (static_cast<int> (c.inputRate))
                                      + (c.rate > 0.0 ? "_to_" + juce::String (static_cast<int> (c.rate)) : juce::String()) + "_"
                                      + juce::String (c.channels) + "ch")
                                  .toStdString();
                          });

// A -80 dBFS 1 kHz sine in a 24-bit file written as 16 bits: the dither takes the harmonics the
// rounding makes (3rd and 5th) at least 20 dB down; --dither off is the plain rounding of the float
// master, sample for sample, as the writer made it before.
TEST_F (DeliveryTest, DitherTakesTheHarmonicsOfRoundingAwayAndOffIsThePlainRounding)
{
    constexpr double rate = 44100.0;
    auto sine = makeSine (rate, 1000.0, 1.0e-4f, static_cast<int> (4.0 * rate), 1);
    writeWithFramework (file ("quiet.wav"), sine, rate, 24);
    for (const auto& args : { std::vector<juce::String> { "quiet.wav", "-o", "float.wav", "--bits", "32f" },
                              std::vector<juce::String> { "quiet.wav", "-o", "dithered.wav", "--bits", "16" },
                              std::vector<juce::String> { "quiet.wav", "-o", "rounded.wav", "--bits", "16", "--dither", "off" } })
    {
        const auto run = master (args);
        ASSERT_EQ (run.status, 0) << run.err;
    }
    const auto floating = decodeWithFfmpeg (file ("float.wav"));
    const auto dithered = decodeWithFfmpeg (file ("dithered.wav"));
    const auto rounded = decodeWithFfmpeg (file ("rounded.wav"));
    ASSERT_EQ (dithered.bits, 16);
    ASSERT_EQ (rounded.bits, 16);
    const int n = floating.audio.getNumSamples();
    ASSERT_EQ (dithered.audio.getNumSamples(), n);
    ASSERT_EQ (rounded.audio.getNumSamples(), n);

    std::vector<int> plain (static_cast<size_t> (n));
    dsp::simd::fullScaleInts (floating.audio.getReadPointer (0), plain.data(), plain.size());
    int differing = 0;
    for (int i = 0; i < n; ++i)
        differing += (plain[static_cast<size_t> (i)] >> 16) != static_cast<int> (std::lround (rounded.audio.getSample (0, i) * 32768.0f));
    EXPECT_EQ (differing, 0) << "--dither off is not the plain rounding";

    // The master keeps the tone (too quiet to get any gain), and the dither keeps it too.
    const auto level = [rate] (const Decoded& d, double frequency) {
        return toDb (goertzelAmplitude (d.audio.getReadPointer (0), d.audio.getNumSamples(), frequency, rate));
    };
    EXPECT_NEAR (level (floating, 1000.0), -80.0, 1.0);
    EXPECT_NEAR (level (dithered, 1000.0), level (floating, 1000.0), 0.1);
    for (const double harmonic : { 3000.0, 5000.0 })
        EXPECT_GE (level (rounded, harmonic) - level (dithered, harmonic), 20.0) << harmonic << " Hz";
}

// Digital silence stays silent: wherever the float master is zero (a gap between two passages), the
// dithered 16- and 24-bit files are zero too, and a silent input gives a silent file.
TEST_F (DeliveryTest, DigitalSilenceStaysSilent)
{
    constexpr double rate = 48000.0;
    const auto music = loudProgram (rate, 3.0, 3, 2);
    juce::AudioBuffer<float> silent (2, static_cast<int> (3.0 * rate));
    silent.clear();
    writeWithFramework (file ("gap.wav"), concatenate ({ &music, &silent, &music }), rate, 24);
    writeWithFramework (file ("silence.wav"), silent, rate, 24);
    for (const auto& args : { std::vector<juce::String> { "gap.wav", "-o", "float.wav", "--bits", "32f" },
                              std::vector<juce::String> { "gap.wav", "-o", "24.wav", "--bits", "24" },
                              std::vector<juce::String> { "gap.wav", "-o", "16.wav", "--bits", "16" },
                              std::vector<juce::String> { "silence.wav", "-o", "silent.wav", "--bits", "16" } })
    {
        const auto run = master (args);
        ASSERT_EQ (run.status, 0) << run.err;
    }
    const auto floating = decodeWithFfmpeg (file ("float.wav")).audio;
    int zeros = 0;
    for (const auto* name : { "24.wav", "16.wav" })
    {
        const auto dithered = decodeWithFfmpeg (file (name)).audio;
        ASSERT_EQ (dithered.getNumSamples(), floating.getNumSamples()) << name;
        zeros = 0;
        int broken = 0, dithering = 0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < floating.getNumSamples(); ++i)
            {
                const bool zero = floating.getSample (c, i) == 0.0f;
                zeros += zero;
                broken += zero && dithered.getSample (c, i) != 0.0f;
                dithering += ! zero && dithered.getSample (c, i) != floating.getSample (c, i);
            }
        EXPECT_EQ (broken, 0) << name << ": dither in digital silence";
        EXPECT_GT (dithering, 0) << name;
    }
    EXPECT_GT (zeros, static_cast<int> (2 * rate)) << "the gap should hold digital silence in the master";
    const auto quiet = decodeWithFfmpeg (file ("silent.wav")).audio;
    EXPECT_EQ (quiet.getNumSamples(), silent.getNumSamples());
    EXPECT_EQ (quiet.getMagnitude (0, quiet.getNumSamples()), 0.0f);
}

// The same command gives the same bytes: dithered WAV, lossy files and the codec check's masters.
TEST_F (DeliveryTest, TheSameCommandGivesTheSameBytes)
{
    writeWithFramework (file ("song.wav"), loudProgram (44100.0, 6.0, 4, 2), 44100.0, 24);
    for (const auto* folderName : { "one", "two" })
    {
        ASSERT_TRUE (file (folderName).createDirectory());
        const juce::String f (folderName);
        const auto run = master ({ "song.wav", "-o", f + "/song.wav", "-o", f + "/song.mp3", "-o", f + "/song.m4a", "-o",
                                   f + "/song.ogg", "--bits", "16", "--seed", "club", "--codec-safe", "opus" });
        ASSERT_EQ (run.status, 0) << run.err;
    }
    for (const auto* name : { "song.wav", "song.mp3", "song.m4a", "song.ogg" })
    {
        const auto one = bytesOf (file ("one").getChildFile (name));
        EXPECT_GT (one.getSize(), 1000u) << name;
        EXPECT_EQ (one, bytesOf (file ("two").getChildFile (name))) << name;
    }
}

// A 96 kHz file delivered at 44.1 kHz is mastered there: a 44.1 kHz file, its true peak within the
// ceiling's hold and its loudness on the aim by libebur128. An album of songs at two rates comes
// out at the one asked for.
TEST_F (DeliveryTest, TheDeliveryRateIsWhereTheMasterIsMade)
{
    const auto program = loudProgram (96000.0, 12.0, 5, 2);
    writeWithFramework (file ("hi.wav"), program, 96000.0, 24);
    auto run = master ({ "hi.wav", "-o", "cd.wav", "--rate", "44100", "--seed", "club", "--report", "r.json" });
    ASSERT_EQ (run.status, 0) << run.err;
    const auto cd = decodeWithFfmpeg (file ("cd.wav"));
    EXPECT_EQ (cd.rate, 44100.0);
    EXPECT_EQ (cd.audio.getNumSamples(), static_cast<int> (std::llround (program.getNumSamples() * 44100.0 / 96000.0)));
    EXPECT_LE (ReferenceLoudness::truePeakDbOf (cd.audio, cd.rate), -0.91);
    const auto entry = report ("r.json")[0];
    EXPECT_NEAR (ReferenceLoudness::integratedOf (cd.audio, cd.rate), static_cast<double> (entry["aimLufs"]), 0.1);
    EXPECT_EQ (static_cast<double> (entry["sampleRate"]), 44100.0);
    EXPECT_EQ (static_cast<double> (entry["inputSampleRate"]), 96000.0);

    writeWithFramework (file ("a.wav"), loudProgram (44100.0, 6.0, 1, 2), 44100.0, 24);
    writeWithFramework (file ("b.flac"), loudProgram (96000.0, 5.0, 2, 1), 96000.0, 24);
    run = master ({ "a.wav", "b.flac", "--album", "--rate", "48000", "--out-dir", "album", "--formats", "wav,opus" });
    ASSERT_EQ (run.status, 0) << run.err;
    for (const auto& [name, seconds, channels] : { std::tuple { "a.wav", 6.0, 2 }, std::tuple { "b.wav", 5.0, 1 } })
    {
        const auto song = decodeWithFfmpeg (file ("album").getChildFile (name));
        EXPECT_EQ (song.rate, 48000.0) << name;
        EXPECT_EQ (song.audio.getNumSamples(), static_cast<int> (seconds * 48000.0)) << name;
        EXPECT_EQ (song.audio.getNumChannels(), channels) << name;
    }
    EXPECT_TRUE (file ("album/a.opus").existsAsFile());
    EXPECT_TRUE (file ("album/b.opus").existsAsFile());
}

// Loud material with --codec-safe aac,opus, at Club and Streaming: the WAV master, encoded again by
// the ffmpeg tool as a platform would (AAC 256 kb/s, libopus 128 kb/s) and decoded, holds the
// ceiling's hold by libebur128 and stays on the aim; the report gives every codec's decoded true
// peak (that of the tool's encoding, by the long reference), the lowering and the dips, and its
// figures are those of the master written, dips and all, whose cost of loudness the landing makes
// up. Under a ceiling the limiter cannot reach the aim under, the report says how far short it
// stays. An album holds the ceiling for every song, under one ceiling.
TEST_F (DeliveryTest, TheCodecSafeCeilingHoldsThroughThePlatformsEncoders)
{
    constexpr double rate = 44100.0;
    const struct
    {
        std::uint32_t seed;
        const char* target;
        const char* ceiling;
        bool onTheAim; // the aim stays within reach under the lowered ceiling
    } materials[] = { { 6, "club", "-1.01", true },
                      { 8, "club", "-1.01", true },
                      { 5, "club", "-1.01", true },
                      { 5, "streaming", "-1.01", true },
                      { 5, "club", "-3", false } };
    for (const auto& material : materials)
    {
        SCOPED_TRACE ("material " + std::to_string (material.seed) + " at " + material.target + " under " + material.ceiling);
        writeWithFramework (file ("loud.wav"), loudProgram (rate, 10.0, material.seed, 2), rate, 24);
        const auto run = master ({ "loud.wav", "-o", "safe.wav", "--seed", material.target, "--codec-safe", "aac,opus", "--report", "r.json",
                                   "--ceiling", material.ceiling, "--force" });
        ASSERT_EQ (run.status, 0) << run.err;
        const auto entry = report ("r.json")[0];
        const double aim = entry["aimLufs"], ceiling = entry["ceilingDbtp"];
        const auto safe = decodeWithFfmpeg (file ("safe.wav"));
        const double loudness = ReferenceLoudness::integratedOf (safe.audio, rate);
        EXPECT_NEAR (static_cast<double> (entry["out"]["integratedLufs"]), loudness, 0.01) << "the report measures what is written";
        if (material.onTheAim)
        {
            EXPECT_NEAR (loudness, aim, 0.1);
        }
        else
        {
            EXPECT_LT (loudness, aim - 0.1);
            EXPECT_NEAR (static_cast<double> (entry["shortOfAimLu"]), aim - loudness, 0.1) << run.out;
        }
        EXPECT_TRUE (static_cast<bool> (entry["codecsHeld"]));
        const int dipped = entry["codecDipBlocks"];
        EXPECT_TRUE (static_cast<double> (entry["ceilingLoweredDb"]) > 0.0 || dipped > 0) << "this material decodes over the ceiling at first";
        EXPECT_EQ (dipped > 0, run.out.find ("dips for codecs") != std::string::npos) << run.out;

        const struct
        {
            const char* codec;
            int kbps;
            juce::StringArray encoder;
        } platforms[] = { { "aac", 256, { "m4a", "-c:a", "aac", "-b:a", "256k" } },
                          { "opus", 128, { "opus", "-c:a", "libopus", "-b:a", "128k" } } };
        for (const auto& platform : platforms)
        {
            SCOPED_TRACE (platform.codec);
            const auto decoded = reencodedByFfmpeg (file ("safe.wav"), platform.encoder);
            ASSERT_GT (decoded.audio.getNumSamples(), 0) << "ffmpeg is needed for this test";
            EXPECT_LE (ReferenceLoudness::truePeakDbOf (decoded.audio, decoded.rate), ceiling + rules::ceilingHoldDb);
            EXPECT_NEAR (ReferenceLoudness::integratedOf (decoded.audio, decoded.rate), loudness, 0.1);
            const auto reading = codecReading (entry, platform.codec);
            ASSERT_TRUE (reading.isObject()) << juce::JSON::toString (entry);
            EXPECT_EQ (static_cast<int> (reading["bitrateKbps"]), platform.kbps);
            EXPECT_NEAR (static_cast<double> (reading["truePeakDbtp"]), toDb (ReferenceTruePeak().peakOf (decoded.audio)), 0.05);
        }
    }

    writeWithFramework (file ("one.wav"), loudProgram (rate, 8.0, 2, 2), rate, 24);
    writeWithFramework (file ("two.wav"), loudProgram (rate, 6.0, 4, 2), rate, 24);
    const auto album = master ({ "one.wav", "two.wav", "--album", "--out-dir", "album", "--seed", "club", "--codec-safe", "opus:96",
                                 "--report", "album.json" });
    ASSERT_EQ (album.status, 0) << album.err;
    for (const auto* song : { "one.wav", "two.wav" })
    {
        const auto decoded = reencodedByFfmpeg (file ("album").getChildFile (song), { "opus", "-c:a", "libopus", "-b:a", "96k" });
        EXPECT_LE (ReferenceLoudness::truePeakDbOf (decoded.audio, decoded.rate), -0.91) << song;
    }
    // The album's figures are those of its songs as written: where it stays short of its aim (the
    // limiter holds these loud songs back under the lowered ceiling), the report says by as much.
    const auto albumReport = report ("album.json");
    const double albumAim = albumReport["album"]["aimLufs"], albumOut = albumReport["album"]["out"]["integratedLufs"];
    const double albumShort = albumAim - albumOut > offline::OfflineMaster::landingTolerance ? albumAim - albumOut : 0.0;
    EXPECT_NEAR (static_cast<double> (albumReport["album"]["shortOfAimLu"]), albumShort, 0.01) << album.out;
    const auto songs = albumReport["songs"];
    ASSERT_EQ (songs.size(), 2);
    EXPECT_EQ (static_cast<double> (songs[0]["ceilingLoweredDb"]), static_cast<double> (songs[1]["ceilingLoweredDb"]))
        << "an album has one ceiling";
}

// Every new refusal is one line, before any work, and nothing is written.
TEST_F (DeliveryTest, NewRefusalsAreOneLineAndWriteNothing)
{
    writeWithFramework (file ("song.wav"), loudProgram (48000.0, 2.0, 1, 2), 48000.0, 24);
    writeWithFramework (file ("hi.wav"), loudProgram (96000.0, 2.0, 1, 2), 96000.0, 24);
    writeWithFramework (file ("mono.wav"), loudProgram (44100.0, 2.0, 1, 1), 44100.0, 24);
    const auto before = namesInFolder();
    constexpr int usage = offline::MasterCommand::exitUsage, failed = offline::MasterCommand::exitFailed;
    const struct
    {
        std::vector<juce::String> args;
        int status;
        const char* saying;
        bool malformed = false; // the command line itself: its line, then the usage
    } cases[] = {
        { { "song.wav", "--formats", "wav,wma" }, usage, "unknown format \"wma\" in --formats", true },
        { { "song.wav", "--codec-safe", "aac,wma" }, usage, "unknown codec \"wma\" in --codec-safe", true },
        { { "song.wav", "--codec-safe", "aac:fast" }, usage, "after \"aac:\"", true },
        { { "song.wav", "--rate", "22050" }, usage, "--rate takes a sample rate from 44100 to 192000 Hz", true },
        { { "song.wav", "--rate", "48k" }, usage, "--rate takes", true },
        { { "song.wav", "--rate", "384000" }, usage, "--rate takes", true },
        { { "song.wav", "--bits", "20" }, usage, "--bits takes 16, 24 or 32f", true },
        { { "song.wav", "--dither", "shaped" }, usage, "--dither takes tpdf or off", true },
        { { "song.wav", "--bitrate", "-5" }, usage, "--bitrate takes", true },
        { { "song.wav", "-o", "a.wav", "--formats", "mp3" }, usage, "use either -o or --formats", true },
        { { "song.wav", "-o", "a.flac", "--bits", "32f" }, usage, "FLAC holds no float samples" },
        { { "song.wav", "-o", "a.wav", "-o", "a.mp3", "--bitrate", "330" }, failed, "not 330" },
        { { "song.wav", "-o", "a.opus", "--bitrate", "600" }, failed, "libopus takes 6 to 512 kb/s" },
        { { "song.wav", "--out-dir", "out", "--formats", "m4a", "--bitrate", "900" }, failed, "not 900" },
        { { "hi.wav", "-o", "a.mp3" }, failed, "MP3 takes 8 to 48 kHz, not 96 kHz" },
        { { "hi.wav", "-o", "a.wav", "--codec-safe", "mp3" }, failed, "MP3 takes 8 to 48 kHz" },
        { { "mono.wav", "-o", "a.ogg", "--bitrate", "320" }, failed, "libvorbis refuses 320 kb/s for mono" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::StringArray (c.args.data(), static_cast<int> (c.args.size())).joinIntoString (" "));
        const auto run = master (c.args);
        EXPECT_EQ (run.status, c.status);
        const auto lines = juce::StringArray::fromLines (juce::String (run.err).trimEnd());
        EXPECT_TRUE (lines[0].startsWith ("sprael-master: ")) << run.err;
        EXPECT_TRUE (lines[0].contains (c.saying)) << run.err;
        EXPECT_EQ (lines.size() > 1, c.malformed) << run.err;
        EXPECT_TRUE (run.out.empty()) << run.out;
        EXPECT_EQ (namesInFolder(), before);
    }
}

// The ceiling's search: lowered by the largest overshoot over the ceiling, at most maximumPasses
// masters, never under the lowest ceiling; a pass within the hold of the ceiling holds it.
TEST (CodecCeilingTest, LowersByTheLargestOvershootWithinBounds)
{
    const double ceiling = -1.0;
    offline::CodecCeiling held (ceiling);
    EXPECT_FALSE (held.masterAgain ({ ceiling + rules::ceilingHoldDb - 0.01, -3.0 }));
    EXPECT_TRUE (held.held());
    EXPECT_EQ (held.loweredDb(), 0.0);
    EXPECT_EQ (held.passes(), 1);

    offline::CodecCeiling search (ceiling);
    ASSERT_TRUE (search.masterAgain ({ 0.5, -2.0 }));
    EXPECT_NEAR (search.limiterCeilingDbtp(), -2.5, 1e-9);
    ASSERT_TRUE (search.masterAgain ({ -0.6, -0.5 })); // the second codec's overshoot is the larger
    EXPECT_NEAR (search.limiterCeilingDbtp(), -3.0, 1e-9);
    ASSERT_TRUE (search.masterAgain ({ -0.85, -2.0 }));
    EXPECT_NEAR (search.loweredDb(), 2.15, 1e-9);
    EXPECT_FALSE (search.masterAgain ({ -0.8, -2.0 })); // the last master
    EXPECT_FALSE (search.held());
    EXPECT_EQ (search.passes(), offline::CodecCeiling::maximumPasses);

    offline::CodecCeiling floor (ceiling);
    ASSERT_TRUE (floor.masterAgain ({ 9.0 }));
    EXPECT_EQ (floor.limiterCeilingDbtp(), rules::lowestCeilingDbtp);
    EXPECT_FALSE (floor.masterAgain ({ 2.0 }));
    EXPECT_FALSE (floor.held());
}
} // namespace sprael::test::cli
