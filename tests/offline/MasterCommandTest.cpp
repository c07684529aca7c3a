/*
 * Runs the mastering command with lists of arguments and judges it from outside, by exit status,
 * captured stdout and stderr, and the files it leaves. Apart from the help test, a test writes
 * synthesized or deliberately damaged audio into the fixture's temporary folder, runs the command,
 * and reads the results back as audio, JSON or images. Status 0 stands for success, 1 for a file
 * that cannot be read or written, 2 for a command line that is refused before mastering. Two
 * outside yardsticks keep the command honest: a reference loudness meter, and the plug-in's own
 * processor driven block by block. Inputs, and copies of bytes to be compared later, must be taken
 * before the run that could change them.
 */
#include "offline/MasterCommand.h"
#include "dsp/engine/ProductRules.h"
#include "dsp/stages/Limiter.h"
#include "offline/OfflineMaster.h"
#include "offline/cli/OptionTable.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "support/MasterCommandRun.h"
#include "support/ReferenceLoudness.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>

#include <functional>
#include <iostream>
#include <limits>
#include <sstream>

namespace sprael::offline
{
namespace
{
using test::runMasterCommand;
using test::writeAudioFile;

// What a file holds once decoded. The defaults double as the failure value: a file that could not
// be opened comes back with no samples and a rate of 0, so a test that compares its length or rate
// with a real input fails there.
struct ReadBack
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
    int bits = 0;
    juce::String formatName;
};

// Opens the file with whichever of JUCE's basic formats recognises it and decodes it whole into
// memory. It asserts nothing itself, because gtest's ASSERT macros need a function returning void;
// callers notice a failure from the empty result.
ReadBack readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    ReadBack result;
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return result;
    // The buffer has to take the file's size first, since read() fills the samples the buffer
    // already has and does not enlarge it.
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&result.audio, 0, result.audio.getNumSamples(), 0, true, true);
    result.sampleRate = reader->sampleRate;
    result.bits = static_cast<int> (reader->bitsPerSample);
    result.formatName = reader->getFormatName();
    return result;
}

/** Copies the first `fraction` of a file's bytes, as an interrupted copy or download leaves it. */
void cutShort (const juce::File& from, const juce::File& to, double fraction)
{
    // The whole source is in memory before the target is replaced, so both may be the same file;
    // the album test cuts a song short in place this way.
    juce::MemoryBlock bytes;
    from.loadFileAsData (bytes);
    // The cast rounds down to whole bytes, so the cut may fall inside a sample frame, as it may in
    // a copy that was interrupted.
    to.replaceWithData (bytes.getData(), static_cast<size_t> (static_cast<double> (bytes.getSize()) * fraction));
}

/** Rewrites the size of a WAV's data chunk (0 or 0xFFFFFFFF as recorders leave it, or a claim). */
void setWavDataSize (const juce::File& from, const juce::File& to, juce::uint32 size, size_t keepBytes = 0)
{
    juce::MemoryBlock bytes;
    from.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    // The string is built with an explicit length because a WAV header contains zero bytes, which
    // would otherwise end it early. The first match is taken as the chunk's tag; the four bytes
    // after the tag hold the size.
    const auto at = std::string (data, bytes.getSize()).find ("data");
    // A failed ASSERT leaves only this helper, not the test that called it, and it compiles here
    // because the helper returns void.
    ASSERT_NE (at, std::string::npos);
    // WAV stores its sizes with the lowest byte first, so the value is swapped only on a machine
    // that orders bytes the other way.
    const juce::uint32 littleEndian = juce::ByteOrder::swapIfBigEndian (size);
    bytes.copyFrom (&littleEndian, static_cast<int> (at + 4), 4);
    // A keepBytes of 0 keeps the whole file, so only the header lies. A larger value also shortens
    // the file, and the minimum stops it from reading past the bytes loaded.
    to.replaceWithData (bytes.getData(), keepBytes > 0 ? std::min (keepBytes, bytes.getSize()) : bytes.getSize());
}

// Gives each test a folder of its own, since gtest builds a new fixture per test. TemporaryFile
// only picks an unused path, so SetUp has to make the directory, and TearDown removes it with its
// contents whether or not the test passed.
class MasterCommandTest : public ::testing::Test
{
protected:
    // Builds a path without touching the disk, so a test can name a file that must not exist, or
    // one in a folder that is missing, such as nowhere/o8.wav.
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }
    juce::TemporaryFile folder;
    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
};
} // namespace

// Follows one song per file format through the command, and compares the master with its input for
// what must stay (length, channels, rate, depth, format) and with the seed for what must change
// (loudness).
TEST_F (MasterCommandTest, MastersToTheSeedKeepingLengthFormatAndPeakCeiling)
{
    struct Case
    {
        const char* seed;
        double target;
        const char* name;
        double sampleRate;
        int bits;
    };
    // Each row differs from the others in container and in its pairing of rate and bit depth, so a
    // master written with a fixed format, rate or depth would fail at least one of them. The
    // target repeats the seed's loudness as a plain number, so a seed whose target changes is
    // noticed here.
    const Case cases[] = {
        { "streaming", -14.0, "song.wav", 48000.0, 24 },
        { "balanced", -11.0, "song.flac", 44100.0, 16 },
        { "streaming", -14.0, "song.aiff", 96000.0, 24 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto program = test::makeMusicProgram (c.sampleRate, 40.0, 3);
        const auto input = file (c.name);
        ASSERT_TRUE (writeAudioFile (input, program, c.sampleRate, c.bits));
        const auto output = file (juce::String ("out-") + c.name);

        const auto run = runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName(), "--seed", c.seed, "--water", "100" });
        // ASSERT rather than EXPECT: without a successful run there is no output to read, and the
        // checks below would bury the command's own message.
        ASSERT_EQ (run.status, 0) << run.err;
        EXPECT_NE (run.out.find ("integrated loudness"), std::string::npos);

        const auto original = readAudio (input);
        const auto mastered = readAudio (output);
        EXPECT_EQ (mastered.audio.getNumSamples(), original.audio.getNumSamples());
        EXPECT_EQ (mastered.audio.getNumChannels(), original.audio.getNumChannels());
        EXPECT_EQ (mastered.sampleRate, original.sampleRate);
        EXPECT_EQ (mastered.bits, original.bits);
        EXPECT_EQ (mastered.formatName, original.formatName);

        // The third argument switches on true-peak measuring, which truePeakDb() below relies on;
        // the long-file loudness checks leave it out because it costs time.
        test::ReferenceLoudness reference (2, c.sampleRate, true);
        reference.add (mastered.audio);
        EXPECT_NEAR (reference.integrated(), c.target, 1.0);
        // The limiter holds samples at 0.89; inter-sample peaks may rise a little above it.
        EXPECT_LE (test::peakFrom (mastered.audio, 0), 0.8901f);
        EXPECT_LT (reference.truePeakDb(), 0.0);
    }
}

// Proves that the command and the plug-in are the same engine. One processor listens to the track,
// its learned state takes over the loss the command ended with, and a second processor masters
// from that state; the samples must then match exactly, not just closely.
TEST_F (MasterCommandTest, EqualsTheProcessorDrivenBlockByBlock)
{
    constexpr double sampleRate = 48000.0;
    const auto program = test::makeMusicProgram (sampleRate, 12.0, 5);
    const auto input = file ("in.wav"), output = file ("out.wav");
    // At 32 bits the WAV holds floats, so the command reads the very values that the processors
    // get from memory. At 24 bits both the input and the output would be rounded and the exact
    // comparison below would fail.
    ASSERT_TRUE (writeAudioFile (input, program, sampleRate, 32));
    const auto run = runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName(), "--seed", "club", "--water", "80", "--sun", "-30" });
    ASSERT_EQ (run.status, 0) << run.err;
    const auto fromCommand = readAudio (output).audio;

    // The same two passes through the plug-in as a host drives it.
    const auto setParameters = [] (Processor& p) {
        // These must say the same as the command line above: a seed of 2 is the parameter's value
        // for club, and listen at 1 puts the plug-in in After, where the command renders.
        const std::pair<const char*, float> values[] = { { ids::water, 80.0f }, { ids::seed, 2.0f }, { ids::sun, -30.0f }, { ids::listen, 1.0f } };
        // A host hands over parameters scaled to 0 to 1, so the plain values are converted by each
        // parameter's own range first.
        for (const auto& [id, value] : values)
            p.apvts.getParameter (id)->setValueNotifyingHost (p.apvts.getParameter (id)->convertTo0to1 (value));
    };
    juce::MidiBuffer midi;
    Processor listener;
    setParameters (listener);
    listener.prepareToPlay (sampleRate, OfflineMaster::blockSize);
    // Every pass plays the track and the latency's silence after it.
    juce::AudioBuffer<float> listening (2, program.getNumSamples() + listener.getLatencySamples());
    // A new AudioBuffer's samples are not set, so the tail beyond the program must be cleared to
    // be the silence a host would play.
    listening.clear();
    for (int c = 0; c < 2; ++c)
        listening.copyFrom (c, 0, program, c, 0, program.getNumSamples());
    // The block size is the command's own, so that both sides cut the track at the same places;
    // whatever the engine decides once per block then falls on the same samples.
    test::processInBlocks (listening, { OfflineMaster::blockSize }, [&] (juce::AudioBuffer<float>& b) { listener.processBlock (b, midi); });

    // The command may have mastered more than once to land on the aim, each time from what was
    // learned with the loss corrected; the plug-in plays from the state of its last pass.
    auto landed = listener.engine.learnedState();
    {
        // The reader takes over the stream, hence release(); the last argument has the stream
        // deleted if no reader can be made from it.
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (input.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        juce::String parseError;
        // Going through the command's own parser gives the settings the command used, defaults of
        // unnamed options included, instead of a second copy of them kept here.
        const auto options = MasterCommand::parse ({ input.getFullPathName(), "--seed", "club", "--water", "80", "--sun", "-30" }, parseError);
        ASSERT_TRUE (options) << parseError;
        // No receiver for the audio is passed, because only the learned state the passes end with
        // is wanted.
        const auto result = OfflineMaster::master (*reader, options->settings());
        // What was heard of the input must agree already. Only the loss may differ between one
        // listening and the landed master, so only the loss is copied over; a difference here
        // would mean the two listened differently.
        EXPECT_EQ (result.learned.learnedIn, landed.learnedIn);
        landed.learnedLoss = result.learned.learnedLoss;
    }

    Processor master;
    setParameters (master);
    master.prepareToPlay (sampleRate, OfflineMaster::blockSize);
    // The state goes in after prepareToPlay and before the first block, the order the loaded-track
    // test uses with a bare engine. A fresh processor is used, so nothing of the listening pass
    // but this state reaches the master.
    master.engine.setLearnedState (landed);
    master.engine.jumpToListenChoice (master.currentSettings()); // a render starts in After
    const int latency = master.getLatencySamples();
    // The engine's output comes out late by its latency, so the track's last samples appear only
    // while the extra silence is played. Without the added length, the comparison at i + latency
    // would run past the buffer.
    juce::AudioBuffer<float> played (2, program.getNumSamples() + latency);
    played.clear();
    for (int c = 0; c < 2; ++c)
        played.copyFrom (c, 0, program, c, 0, program.getNumSamples());
    test::processInBlocks (played, { OfflineMaster::blockSize }, [&] (juce::AudioBuffer<float>& b) { master.processBlock (b, midi); });

    // The lengths must agree before the loop, which indexes both buffers by the program's length.
    ASSERT_EQ (fromCommand.getNumSamples(), program.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < program.getNumSamples(); ++i)
            ASSERT_EQ (fromCommand.getSample (c, i), played.getSample (c, i + latency)) << "channel " << c << " sample " << i;
}

// Gathers damaged files, unsupported formats and wrong options in one table and runs them in turn
// in the same folder. Each must end with its status and message and leave its output unwritten;
// the checks after the loop then prove that the folder holds what it held before the first run.
TEST_F (MasterCommandTest, RefusesBadInputWithOneLineAndWritesNothing)
{
    const auto good = file ("good.wav");
    ASSERT_TRUE (writeAudioFile (good, test::makeMusicProgram (48000.0, 2.0), 48000.0, 24));
    const auto corrupt = file ("corrupt.wav");
    juce::MemoryBlock noise (4000);
    // A fixed seed gives the same 4000 bytes in each run, so a failure can be repeated.
    juce::Random (1).fillBitsRandomly (noise.getData(), noise.getSize());
    corrupt.replaceWithData (noise.getData(), noise.getSize());
    const auto truncated = file ("truncated.wav");
    {
        juce::MemoryBlock bytes;
        good.loadFileAsData (bytes);
        // Thirty bytes end inside the header: the 12 bytes of the RIFF header and the 24 of a
        // plain format chunk already come to 36.
        truncated.replaceWithData (bytes.getData(), 30);
    }
    const auto empty = file ("empty.wav");
    // A well-formed header over no samples at all, which is a different fault from a file that
    // cannot be read.
    ASSERT_TRUE (writeAudioFile (empty, juce::AudioBuffer<float> (2, 0), 48000.0, 24));
    const auto text = file ("notes.txt");
    text.replaceWithText ("not audio");
    const auto surround = file ("surround.wav");
    ASSERT_TRUE (writeAudioFile (surround, juce::AudioBuffer<float> (6, 4800), 48000.0, 24));
    const auto lowRate = file ("low.wav");
    ASSERT_TRUE (writeAudioFile (lowRate, test::makeMusicProgram (8000.0, 1.0), 8000.0, 16));
    // The header is fine; the fault lies well past the first chunk read, after mastering began.
    const auto notNumbers = file ("nan.wav");
    {
        auto audio = test::makeMusicProgram (48000.0, 4.0);
        // Sample 150000 of 192000 lies 3.125 s in, and on the second channel alone, so a check of
        // just the start or just the first channel would miss it. The file is written at 32 bits
        // because integer samples cannot hold a NaN.
        audio.setSample (1, 150000, std::numeric_limits<float>::quiet_NaN());
        ASSERT_TRUE (writeAudioFile (notNumbers, audio, 48000.0, 32));
    }

    // Cut off mid-data, and a header that claims four hours on a second of audio.
    const auto cutWav = file ("cut.wav"), cutAiff = file ("cut.aiff"), cutFlac = file ("cut.flac"), claims = file ("claims.wav");
    // Two seconds of 24-bit stereo are 576000 bytes of samples. Four tenths of that is 230400
    // bytes, or 0.8 s, but the header takes its share of the bytes kept, so slightly less than 0.8
    // s remains and the message shows 0:00.7.
    cutShort (good, cutWav, 0.4);
    for (const auto& cut : { cutAiff, cutFlac })
    {
        const auto whole = file ("whole" + cut.getFileExtension());
        ASSERT_TRUE (writeAudioFile (whole, test::makeMusicProgram (48000.0, 2.0), 48000.0, 16));
        cutShort (whole, cut, 0.4);
        // The uncut file is only a source for the cut one; left in place it would upset the count
        // of files at the end.
        whole.deleteFile();
    }
    // The claimed 0xfffffff0 bytes make 4294967280 / 6 = 715827880 frames, at 48 kHz about 14913
    // s, which is the 4:08:33.0 the message must show. The value stays just below 0xffffffff,
    // which marks a file of open length that is to be read to its end instead of refused.
    setWavDataSize (good, claims, 0xfffffff0u, 44 + 48000 * 6);

    // An AIFF whose header says 12-bit samples, which the reader cannot take.
    const auto twelveBits = file ("twelve.aiff");
    {
        ASSERT_TRUE (writeAudioFile (twelveBits, test::makeMusicProgram (48000.0, 1.0), 48000.0, 16));
        juce::MemoryBlock bytes;
        ASSERT_TRUE (twelveBits.loadFileAsData (bytes));
        auto* data = static_cast<char*> (bytes.getData());
        size_t at = 0;
        // Stops at the tag or near the end of the file. If the tag is not found, at + 4 has
        // reached the size, so the assertion below fails too and nothing is written out of bounds.
        while (at + 4 < bytes.getSize() && std::memcmp (data + at, "COMM", 4) != 0)
            ++at;
        ASSERT_LT (at + 16, bytes.getSize());
        // Counted from the tag: 4 bytes of tag, 4 of chunk size, 2 of channels and 4 of frames put
        // the two bytes of the sample size at 14 and 15.
        data[at + 14] = 0; // the sample size, big-endian, after the chunk size, channels and frames
        data[at + 15] = 12;
        ASSERT_TRUE (twelveBits.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // What the user already has, and places that cannot be written.
    const auto existing = file ("existing.wav"), existingPlot = file ("existing.png"), existingReport = file ("existing.json");
    for (const auto& f : { existing, existingPlot, existingReport })
        f.replaceWithText ("keep me");
    // Linux lets nobody create files in /proc, not even root, so the write fails there whatever
    // rights the tests run with; a folder made read-only would not stop root.
    const juce::File unwritable ("/proc/sprael-cannot-write-here");

    // One command line and what must come of it. The message is looked for as a part of stderr, so
    // a row may give just the telling words, and an empty File means that the row has no output of
    // its own to look for.
    struct Case
    {
        juce::StringArray args;
        int status;
        const char* message;
        juce::File unwritten;
    };
    // Numbers sit just outside the ranges (131, -31, -4.9, -6.01) or only begin like numbers
    // ("1-2", "-23LUFS"), so that reading a leading number and ignoring the rest does not pass.
    // The FLAC row leaves the tenths open, because FLAC frames vary in size and a share of the
    // bytes is no fixed share of the time. Rows without -o check for good-mastered.wav; output
    // under another name is caught by the count at the end.
    const Case cases[] = {
        { { good.getFullPathName(), "-o", existing.getFullPathName() }, 2, "existing.wav exists (add --force to overwrite)", juce::File() },
        { { good.getFullPathName(), "-o", file ("o13.wav").getFullPathName(), "--plot", existingPlot.getFullPathName() }, 2, "existing.png exists (add --force to overwrite)", file ("o13.wav") },
        { { good.getFullPathName(), "-o", file ("o14.wav").getFullPathName(), "--report", existingReport.getFullPathName() }, 2, "existing.json exists (add --force to overwrite)", file ("o14.wav") },
        { { cutWav.getFullPathName(), "-o", file ("o10.wav").getFullPathName() }, 1, "cut.wav: is truncated: its header promises 0:02.0, the file holds 0:00.7", file ("o10.wav") },
        { { cutAiff.getFullPathName(), "-o", file ("o11.aiff").getFullPathName() }, 1, "is truncated: its header promises 0:02.0, the file holds 0:00.7", file ("o11.aiff") },
        { { cutFlac.getFullPathName(), "-o", file ("o17.flac").getFullPathName() }, 1, "is truncated: its header promises 0:02.0, the file holds 0:00.", file ("o17.flac") },
        { { claims.getFullPathName(), "-o", file ("o12.wav").getFullPathName() }, 1, "is truncated: its header promises 4:08:33.0, the file holds 0:0", file ("o12.wav") },
        { { file ("missing.wav").getFullPathName(), "-o", file ("o1.wav").getFullPathName() }, 1, "no such file", file ("o1.wav") },
        { { corrupt.getFullPathName(), "-o", file ("o2.wav").getFullPathName() }, 1, "not a readable", file ("o2.wav") },
        { { truncated.getFullPathName(), "-o", file ("o3.wav").getFullPathName() }, 1, "truncated.wav", file ("o3.wav") },
        { { empty.getFullPathName(), "-o", file ("o4.wav").getFullPathName() }, 1, "holds no audio", file ("o4.wav") },
        { { text.getFullPathName(), "-o", file ("o5.wav").getFullPathName() }, 1, "not a readable", file ("o5.wav") },
        { { surround.getFullPathName(), "-o", file ("o6.wav").getFullPathName() }, 1, "6 channels", file ("o6.wav") },
        { { lowRate.getFullPathName(), "-o", file ("o7.wav").getFullPathName() }, 1, "outside 44.1 to 192 kHz", file ("o7.wav") },
        { { notNumbers.getFullPathName(), "-o", file ("o9.wav").getFullPathName() }, 1, "not numbers", file ("o9.wav") },
        { { twelveBits.getFullPathName(), "-o", file ("o18.aiff").getFullPathName() }, 1, "has 12-bit samples; only 8, 16, 24 and 32 bits are read", file ("o18.aiff") },
        { { good.getFullPathName(), "-o", file ("nowhere/o8.wav").getFullPathName() }, 2, "output folder does not exist", file ("nowhere/o8.wav") },
        { { good.getFullPathName(), "--out-dir", text.getFullPathName() }, 2, "not a folder: ", juce::File() },
        { { good.getFullPathName(), "-o", good.getFullPathName() }, 2, "would overwrite its input", juce::File() },
        { { good.getFullPathName(), "--seed", "loud" }, 2, "unknown seed", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--water", "131" }, 2, "from 0 to 130", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--sun", "abc" }, 2, "from -100 to 100", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--water", "1-2" }, 2, "from 0 to 130, not \"1-2\"", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--target", "-31" }, 2, "--target takes a loudness from -30 to -5 LUFS, not \"-31\"", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--target", "-4.9" }, 2, "from -30 to -5 LUFS", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--target", "loud" }, 2, "from -30 to -5 LUFS", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--target", "-23LUFS" }, 2, "from -30 to -5 LUFS", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--target", "--23" }, 2, "from -30 to -5 LUFS", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--target", "nan" }, 2, "from -30 to -5 LUFS", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--target" }, 2, "--target needs a value", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--ceiling", "0" }, 2, "--ceiling takes a true peak from -6 to -0.1 dBTP, not \"0\"", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--ceiling", "-6.01" }, 2, "from -6 to -0.1 dBTP", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--ceiling", "-1.2.3" }, 2, "from -6 to -0.1 dBTP", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--ceiling", "" }, 2, "from -6 to -0.1 dBTP", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--seed", "club", "--target", "-16" }, 2, "use either --seed or --target, not both", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--target", "-16", "--seed", "streaming" }, 2, "use either --seed or --target", file ("good-mastered.wav") },
        { { good.getFullPathName(), "--bogus" }, 2, "unknown option", file ("good-mastered.wav") },
        { {}, 2, "no input files", juce::File() },
    };
    // The report or the plot cannot be written: the mastered audio does not appear alone.
    std::vector<Case> unwritableCases;
    // Where there is no /proc, such as on macOS or Windows, these two rows are left out.
    if (unwritable.getParentDirectory().isDirectory())
    {
        // The extension is added so that the place is the one thing wrong with the path.
        unwritableCases.push_back ({ { good.getFullPathName(), "-o", file ("o15.wav").getFullPathName(), "--report", unwritable.getFullPathName() + ".json" },
                                     1,
                                     "cannot write the report",
                                     file ("o15.wav") });
        unwritableCases.push_back ({ { good.getFullPathName(), "-o", file ("o16.wav").getFullPathName(), "--plot", unwritable.getFullPathName() + ".png" },
                                     1,
                                     "cannot write the plot",
                                     file ("o16.wav") });
    }

    // Taken before the first run, to show afterwards that none of the runs changed the input.
    juce::MemoryBlock goodBytes;
    good.loadFileAsData (goodBytes);
    std::vector<Case> all (std::begin (cases), std::end (cases));
    all.insert (all.end(), unwritableCases.begin(), unwritableCases.end());
    for (const auto& c : all)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto run = runMasterCommand (c.args);
        EXPECT_EQ (run.status, c.status);
        EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether stderr begins with the program's name.
        EXPECT_EQ (run.err.rfind ("sprael-master: ", 0), 0u) << run.err;
        // One line for a bad file; a wrong command line also gets the usage.
        if (c.status == 1)
        {
            EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        // The user should read the command's own words, not text that names the library
        // underneath.
        EXPECT_EQ (run.err.find ("JUCE"), std::string::npos) << run.err;
        if (c.unwritten != juce::File())
        {
            EXPECT_FALSE (c.unwritten.exists());
        }
        // A refused run prints nothing to stdout, so a script that reads the results there does
        // not take an error for one.
        EXPECT_TRUE (run.out.empty()) << run.out;
    }

    // Nothing else appeared in the folder (no temporary leftovers), and the input is intact.
    juce::MemoryBlock after;
    good.loadFileAsData (after);
    EXPECT_EQ (after, goodBytes);
    for (const auto& f : { existing, existingPlot, existingReport })
        EXPECT_EQ (f.loadFileAsString(), "keep me");
    // The sixteen are the eight files from good.wav to nan.wav, the three cut ones, claims.wav,
    // twelve.aiff and the three existing ones. A new input file in this test needs the number
    // raised. Hidden files are counted apart below, since a temporary file may have a name that
    // begins with a dot.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 16);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

// A target and a ceiling of one's own reach the master, the console, the JSON report and the
// plot; the seed named is the one nearest to the target.
TEST_F (MasterCommandTest, MastersToItsOwnTargetUnderItsOwnCeiling)
{
    constexpr double fs = 48000.0;
    const auto input = file ("broadcast.wav"), output = file ("broadcast-out.wav");
    const auto report = file ("broadcast.json"), plot = file ("broadcast.png");
    ASSERT_TRUE (writeAudioFile (input, test::makeMusicProgram (fs, 20.0, 4), fs, 24));
    const auto run = runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName(), "--target", "-23", "--ceiling", "-2",
                                         "--report", report.getFullPathName(), "--plot", plot.getFullPathName() });
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.out.find ("LUFS (target -23.0)"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("dBTP (ceiling -2.00)"), std::string::npos) << run.out;
    EXPECT_TRUE (plot.existsAsFile());

    // The report is an array with an entry per input file, even when there is just one.
    const auto json = juce::JSON::parse (report)[0];
    EXPECT_EQ (static_cast<double> (json["targetLufs"]), -23.0);
    EXPECT_TRUE (static_cast<bool> (json["targetGiven"]));
    // The engine keeps its ceiling as a linear float, so the way from decibels and back leaves a
    // rounding error; the target stays a decibel value and can be compared exactly.
    EXPECT_NEAR (static_cast<double> (json["ceilingDbtp"]), -2.0, 1e-6);
    EXPECT_EQ (static_cast<double> (json["aimLufs"]), -23.0);
    // The target of -23 is 9 LU from streaming's -14 and 12 LU from balanced's -11.
    EXPECT_EQ (json["seed"].toString(), "Streaming");

    test::ReferenceLoudness measured (2, fs, true);
    measured.add (readAudio (output).audio);
    EXPECT_NEAR (measured.integrated(), -23.0, 0.1);
    // The ceiling asked for plus the tenth of a decibel that the landing tests allow the limiter
    // as well.
    EXPECT_LE (measured.truePeakDb(), -1.9);
    // Ties the report's own measurement to the reference meter, so the report cannot repeat the
    // aim while the file holds something else.
    EXPECT_NEAR (static_cast<double> (json["out"]["integratedLufs"]), measured.integrated(), 0.05);
}

// The help is made from the option table and the product's constants: it names every option the
// parser takes, every seed, and the ranges and defaults the code holds.
TEST_F (MasterCommandTest, HelpNamesEveryOptionAndItsRange)
{
    const auto run = runMasterCommand ({ "--help" });
    EXPECT_EQ (run.status, 0);
    EXPECT_TRUE (run.err.empty()) << run.err;
    const auto help = juce::String (run.out);
    // Writes a number as the help does. -0.1 becomes "-0.10" and then "-0.1"; -30 becomes
    // "-30.00", then "-30." and "-30". The zeros must be trimmed before the point: the point stops
    // the first trim, which keeps the zero of 30.
    const auto plain = [] (double value) {
        return juce::String (value, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    };

    // Built from the product's constants rather than typed in, so a changed range needs no change
    // here, while help text that still names the old range fails.
    juce::StringArray expected { "from " + plain (rules::lowestTargetLufs) + " to " + plain (rules::highestTargetLufs) + " LUFS",
                                 "from " + plain (rules::lowestCeilingDbtp) + " to " + plain (rules::highestCeilingDbtp) + " dBTP",
                                 "(default " + plain (rules::ceilingDbtpOf (dsp::Limiter::defaultCeiling)) + ")",
                                 "from 0 to " + plain (rules::maxWaterPercent) };
    // Seeds are named in small letters here because that is how the command line takes them, as in
    // "streaming (-14 LUFS)".
    for (const auto& seed : seeds())
        expected.add (juce::String (seed.name).toLowerCase() + " (" + plain (seed.targetLufs) + " LUFS)");
    // The two leading spaces tie the flag to the start of its own row, so a flag mentioned in
    // another option's description is less likely to count.
    for (const auto& row : optionTable())
        expected.add ("  " + row.flag + (row.value.isEmpty() ? juce::String() : " " + row.value));
    for (const auto& text : expected)
        EXPECT_TRUE (help.contains (text)) << text << "\n"
                                           << help;
}

// A seed's target given as a number masters exactly as the seed does.
TEST_F (MasterCommandTest, ASeedsTargetAsANumberMastersAsTheSeed)
{
    constexpr double fs = 44100.0;
    const auto input = file ("song.wav"), bySeed = file ("by-seed.wav"), byTarget = file ("by-target.wav");
    ASSERT_TRUE (writeAudioFile (input, test::makeMusicProgram (fs, 8.0, 6), fs, 24));
    ASSERT_EQ (runMasterCommand ({ input.getFullPathName(), "-o", bySeed.getFullPathName(), "--seed", "balanced", "--water", "90" }).status, 0);
    // The number is the balanced seed's own target, so the two command lines differ in nothing but
    // how they ask for it.
    ASSERT_EQ (runMasterCommand ({ input.getFullPathName(), "-o", byTarget.getFullPathName(), "--target", "-11", "--water", "90" }).status, 0);
    juce::MemoryBlock a, b;
    bySeed.loadFileAsData (a);
    byTarget.loadFileAsData (b);
    // The files are compared whole, headers included, so nothing that depends on the output's name
    // or on how the target was given may be written into them.
    EXPECT_EQ (a, b);
}

// The mastering pass starts settled in After: no fade from the untouched track, the full gain
// from sample 0, for a quiet and a loud tone and for a program that starts loud.
TEST_F (MasterCommandTest, MastersFromTheFirstSample)
{
    constexpr double fs = 48000.0;
    // Mean level of a stretch in decibels, over the channels together. The sum is kept in double
    // because up to 9600 squares per channel are added.
    const auto rmsDb = [] (const juce::AudioBuffer<float>& audio, int start, int length) {
        double sum = 0.0;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = start; i < start + length; ++i)
                sum += static_cast<double> (audio.getSample (c, i)) * audio.getSample (c, i);
        return 10.0 * std::log10 (sum / (audio.getNumChannels() * length));
    };
    auto loudProgram = test::makeMusicProgram (fs, 8.0, 3);
    // The gain may push peaks past full scale; the 32-bit file written below stores floats and
    // keeps them unclipped.
    loudProgram.applyGain (test::fromDb (8.0));
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
    };
    const Case cases[] = {
        { "quiet tone", test::makeSine (fs, 1000.0, test::fromDb (-30.0), static_cast<int> (6 * fs)) },
        { "loud tone", test::makeSine (fs, 1000.0, test::fromDb (-1.0), static_cast<int> (6 * fs)) },
        { "loud program", loudProgram },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto input = file ("start.wav"), output = file ("start-out.wav");
        ASSERT_TRUE (writeAudioFile (input, c.audio, fs, 32));
        // The rows share their file names, so from the second one on the output already exists and
        // would be refused without --force.
        const auto run = runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName(), "--force" });
        ASSERT_EQ (run.status, 0) << run.err;
        const auto mastered = readAudio (output).audio;
        // At 48 kHz this is 480 samples. The later stretch runs from 480 for 9600 samples, that is
        // from 10 to 210 ms.
        const int tenMs = static_cast<int> (0.01 * fs);
        // Taking the input's level over the same stretch away leaves the gain alone, so a program
        // that grows or fades by itself does not disturb the comparison. A fade in from the
        // untouched track would show as a first gain well away from the later one.
        const double firstGain = rmsDb (mastered, 0, tenMs) - rmsDb (c.audio, 0, tenMs);
        const double laterGain = rmsDb (mastered, tenMs, 20 * tenMs) - rmsDb (c.audio, tenMs, 20 * tenMs);
        EXPECT_NEAR (firstGain, laterGain, 0.5);
    }
}

// Recorders leave a WAV's data size at 0 or 0xFFFFFFFF while they record: such a file is read
// to its real end, neither refused nor padded.
TEST_F (MasterCommandTest, ReadsAnOpenLengthWavToItsRealEnd)
{
    const auto complete = file ("complete.wav");
    ASSERT_TRUE (writeAudioFile (complete, test::makeMusicProgram (48000.0, 3.0), 48000.0, 24));
    for (const juce::uint32 size : { 0u, 0xffffffffu })
    {
        SCOPED_TRACE (size);
        const auto open = file ("open.wav"), output = file ("open-out.wav");
        // With no keepBytes the samples stay complete, and only the size field is wrong.
        setWavDataSize (complete, open, size);
        const auto run = runMasterCommand ({ open.getFullPathName(), "-o", output.getFullPathName(), "--force" });
        ASSERT_EQ (run.status, 0) << run.err;
        // Exactly 144000 frames: trusting a size of 0 would give none, and trusting 0xffffffff
        // would refuse the file or pad it with hours of silence.
        EXPECT_EQ (readAudio (output).audio.getNumSamples(), 3 * 48000);
    }
}

// The same command without --force is refused in the table of bad input above. Here the output
// replaces the file it is made from, so the master must come out complete although its source is
// gone afterwards.
TEST_F (MasterCommandTest, OverwritesItsInputOnlyWhenForced)
{
    const auto song = file ("song.wav");
    ASSERT_TRUE (writeAudioFile (song, test::makeMusicProgram (48000.0, 6.0), 48000.0, 24));
    juce::MemoryBlock before;
    song.loadFileAsData (before);

    const auto run = runMasterCommand ({ song.getFullPathName(), "-o", song.getFullPathName(), "--force" });
    ASSERT_EQ (run.status, 0) << run.err;
    juce::MemoryBlock after;
    song.loadFileAsData (after);
    // Different bytes show that the file was replaced, and the length below that it was not cut
    // while it was both read and written.
    EXPECT_NE (after, before);
    EXPECT_EQ (readAudio (song).audio.getNumSamples(), 6 * 48000);
}

// A terminal sees a bar while the work goes on (songs long enough to outlast its first redraw),
// and the line is wiped once every job is done.
TEST_F (MasterCommandTest, DrawsProgressUntilTheLastJobIsDoneThenClearsIt)
{
    // A codec check masters the files again, from their listening on.
    for (const auto& [album, codecSafe] : { std::pair { false, false }, std::pair { true, false }, std::pair { false, true } })
    {
        SCOPED_TRACE (album ? "album" : codecSafe ? "separate files, codec-safe"
                                                  : "separate files");
        // Three rounds: separate files, an album, and separate files with a codec check. Each
        // takes its own output folder, while the two songs are written again under the same names
        // with the same music.
        juce::StringArray args;
        for (int i = 0; i < 2; ++i)
        {
            const auto input = file ("song" + juce::String (i) + ".wav");
            ASSERT_TRUE (writeAudioFile (input, test::makeMusicProgram (44100.0, 90.0, static_cast<std::uint32_t> (i + 7)), 44100.0, 24));
            args.add (input.getFullPathName());
        }
        const auto outDir = file (album ? "album" : codecSafe ? "safe"
                                                              : "songs");
        ASSERT_TRUE (outDir.createDirectory());
        args.addArray ({ "--out-dir", outDir.getFullPathName() });
        if (album)
            args.add ("--album");
        if (codecSafe)
            args.addArray ({ "--seed", "club", "--codec-safe", "opus", "--force" });

        // The second argument turns the progress bar on; the other tests leave it out and find no
        // bar in stderr.
        const auto run = runMasterCommand (args, true);
        ASSERT_EQ (run.status, 0) << run.err;
        EXPECT_EQ (run.err.rfind ("\r[", 0), 0u) << "no bar was drawn";
        // Going back to the line's start, writing 40 blanks and going back again leaves an empty
        // line with the cursor at its left. The width has to match what the command writes.
        const std::string wiped = "\r" + std::string (40, ' ') + "\r";
        // Without this check a shorter text would make the subtraction below wrap around, and
        // substr would throw.
        ASSERT_GE (run.err.size(), wiped.size());
        EXPECT_EQ (run.err.substr (run.err.size() - wiped.size()), wiped);
        EXPECT_EQ (run.err.find ("sprael-master:"), std::string::npos) << run.err;
        // The bar never goes back, however many passes the songs take.
        int shown = 0, full = 0;
        // Each redraw starts with a carriage return, so splitting there gives one piece per
        // drawing; the pieces that do not begin with a bracket, such as the blanks of the wipe,
        // are passed over.
        for (const auto& draw : juce::StringArray::fromTokens (juce::String (run.err), "\r", ""))
            if (draw.startsWith ("["))
            {
                // Reads the digits that follow the bar and ignores whatever comes after them.
                const int percent = draw.fromFirstOccurrenceOf ("] ", false, false).getIntValue();
                EXPECT_GE (percent, shown) << run.err;
                shown = percent;
                full += percent == 100;
            }
        // Full only once the files are done, not at the end of a master the check takes again.
        if (codecSafe)
        {
            // A full bar may be drawn once or, if the work ends between two redraws, not at all.
            // Twice would mean that it was shown full before the files were done.
            EXPECT_LE (full, 1) << run.err;
        }
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE (outDir.getChildFile ("song" + juce::String (i) + ".wav").existsAsFile());
        EXPECT_NE (run.out.find ("song1.wav"), std::string::npos) << run.out;
    }
}

// Several separate files in one run share a single report, with entries in the order of the
// arguments, while each gets a plot and an output of its own.
TEST_F (MasterCommandTest, MastersSeveralFilesAndWritesReportAndPlots)
{
    juce::StringArray args;
    for (int i = 0; i < 3; ++i)
    {
        const auto input = file ("track" + juce::String (i) + ".wav");
        // Length and music differ from song to song (8, 9 and 10 s), so results that were swapped
        // or used twice are not hidden by identical inputs.
        ASSERT_TRUE (writeAudioFile (input, test::makeMusicProgram (44100.0, 8.0 + i, static_cast<std::uint32_t> (i + 1)), 44100.0, 24));
        args.add (input.getFullPathName());
    }
    const auto outDir = file ("mastered");
    ASSERT_TRUE (outDir.createDirectory());
    args.addArray ({ "--out-dir", outDir.getFullPathName(), "--seed", "balanced", "--report", file ("report.json").getFullPathName(),
                     "--plot", file ("plot.png").getFullPathName() });

    const auto run = runMasterCommand (args);
    ASSERT_EQ (run.status, 0) << run.err;

    const auto report = juce::JSON::parse (file ("report.json"));
    ASSERT_TRUE (report.isArray());
    ASSERT_EQ (report.size(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& entry = report[i];
        EXPECT_TRUE (entry["input"].toString().endsWith ("track" + juce::String (i) + ".wav"));
        EXPECT_TRUE (juce::File (entry["output"].toString()).existsAsFile());
        EXPECT_EQ (entry["seed"].toString(), "Balanced");
        // Short files: louder by far, if not yet at the seed (the engine learns its loss over time).
        EXPECT_GT (static_cast<double> (entry["out"]["integratedLufs"]), static_cast<double> (entry["in"]["integratedLufs"]) + 5.0);
        EXPECT_GT (static_cast<double> (entry["gainDb"]), 5.0);
        EXPECT_LE (static_cast<double> (entry["out"]["truePeakDbtp"]), 0.0);

        // With several inputs the name given to --plot serves as a pattern: plot.png becomes
        // plot-track0.png, plot-track1.png and so on.
        const auto plot = file ("plot-track" + juce::String (i) + ".png");
        ASSERT_TRUE (plot.existsAsFile());
        const auto image = juce::ImageFileFormat::loadFrom (plot);
        // This also proves that the file is a readable image, since one that fails to load has a
        // width of 0.
        EXPECT_EQ (image.getWidth(), 1200);
    }
}
} // namespace sprael::offline

namespace sprael::offline
{
namespace
{
/** Three songs of an album, at two rates, one of them mono and one 6 dB quieter. */
juce::StringArray writeAlbum (const std::function<juce::File (const juce::String&)>& file)
{
    juce::StringArray inputs;
    // The rows mix rates, channel counts and containers on purpose, so an album that forces its
    // songs into one common format is found out.
    const struct
    {
        const char* name;
        double rate;
        int channels;
        float gainDb;
    } songs[] = { { "one.wav", 48000.0, 2, 0.0f }, { "two.aiff", 44100.0, 1, 0.0f }, { "ballad.wav", 44100.0, 2, -6.0f } };
    std::uint32_t seed = 3;
    for (const auto& song : songs)
    {
        // The seed moves on with each song, so the three hold different music.
        auto stereo = test::makeMusicProgram (song.rate, 8.0, seed++);
        juce::AudioBuffer<float> audio (song.channels, stereo.getNumSamples());
        // The mono song takes just the first channel of the stereo program.
        for (int c = 0; c < song.channels; ++c)
            audio.copyFrom (c, 0, stereo, c, 0, stereo.getNumSamples());
        audio.applyGain (juce::Decibels::decibelsToGain (song.gainDb));
        writeAudioFile (file (song.name), audio, song.rate, 24);
        inputs.add (file (song.name).getFullPathName());
    }
    return inputs;
}
} // namespace

// The album's songs keep their files' formats, rates and channels, and their level differences;
// the report holds the album and every song, the plots one per song and one for the album.
TEST_F (MasterCommandTest, MastersAnAlbumAsAWhole)
{
    // writeAlbum is a free function and cannot reach the fixture's protected file(), so the lambda
    // lends it the test's folder.
    auto args = writeAlbum ([this] (const juce::String& name) { return file (name); });
    const auto outDir = file ("mastered");
    ASSERT_TRUE (outDir.createDirectory());
    args.addArray ({ "--album", "--out-dir", outDir.getFullPathName(), "--report", file ("album.json").getFullPathName(),
                     "--plot", file ("album.png").getFullPathName() });

    const auto run = runMasterCommand (args);
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_TRUE (juce::String (run.out).contains ("album of 3 songs")) << run.out;

    const auto report = juce::JSON::parse (file ("album.json"));
    const auto& album = report["album"];
    // In album mode the report is an object with "album" and "songs" in place of the plain array
    // that separate files give.
    ASSERT_TRUE (album.isObject());
    EXPECT_EQ (static_cast<int> (album["songs"]), 3);
    // The aim belongs to the album as a whole; its songs may lie above or below it.
    EXPECT_NEAR (static_cast<double> (album["out"]["integratedLufs"]), static_cast<double> (album["aimLufs"]), 0.1);
    ASSERT_EQ (report["songs"].size(), 3);

    const auto& songs = *report["songs"].getArray();
    // How much louder a song became. Equal lifts keep the differences between songs: if one at -20
    // LUFS and one at -26 both rise by 8, they end at -12 and -18, still 6 apart.
    const auto liftOf = [] (const juce::var& song) {
        return static_cast<double> (song["out"]["integratedLufs"]) - static_cast<double> (song["in"]["integratedLufs"]);
    };
    for (const auto& song : songs)
    {
        const juce::File input (song["input"].toString()), output (song["output"].toString());
        const auto in = readAudio (input), out = readAudio (output);
        EXPECT_EQ (out.formatName, in.formatName) << output.getFileName();
        EXPECT_EQ (out.sampleRate, in.sampleRate) << output.getFileName();
        EXPECT_EQ (out.audio.getNumChannels(), in.audio.getNumChannels()) << output.getFileName();
        EXPECT_EQ (out.audio.getNumSamples(), in.audio.getNumSamples()) << output.getFileName();
        // The first song is the yardstick for the rest. Landing each song on the aim by itself
        // would lift the ballad about 6 LU more and fail here.
        EXPECT_NEAR (liftOf (song), liftOf (songs.getFirst()), 1.0) << output.getFileName();
        EXPECT_TRUE (file ("album-" + input.getFileNameWithoutExtension() + ".png").existsAsFile());
    }
    EXPECT_TRUE (file ("album.png").existsAsFile());
}

// One song that cannot be read fails the album, whether its header gives it away (a copy cut
// short) or only its samples do (not numbers, found while listening): nothing is written, and
// only the song at fault is named.
TEST_F (MasterCommandTest, AnAlbumWithAnUnreadableSongWritesNothing)
{
    // Pairs the words expected on stderr with the damage that should bring them up, so both kinds
    // of fault go through the same checks.
    const struct
    {
        const char* fault;
        std::function<void (const juce::File&)> spoil;
    } cases[] = {
        { "is truncated", [] (const juce::File& song) {
             // Half of the bytes are gone while the header still promises the full length, so this
             // fault can be told before listening begins.
             cutShort (song, song, 0.5);
         } },
        { "holds samples that are not numbers", [] (const juce::File& song) {
             auto audio = test::makeMusicProgram (44100.0, 8.0, 9);
             // At 44.1 kHz this is about 4.5 s into an 8 s song, so the header and the first half
             // of the audio look sound.
             audio.setSample (0, 200000, std::numeric_limits<float>::quiet_NaN());
             // The old song is removed first, so that nothing of it is left in the one written in
             // its place.
             song.deleteFile();
             writeAudioFile (song, audio, 44100.0, 32);
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fault);
        auto args = writeAlbum ([this] (const juce::String& name) { return file (name); });
        // Runs after writeAlbum, which would otherwise put an intact song back. The two other
        // songs stay readable, so ballad.wav is the one that has to be named.
        c.spoil (file ("ballad.wav"));
        const auto outDir = file ("mastered");
        // Emptied for each case, so that the count at the end covers this run alone.
        outDir.deleteRecursively();
        ASSERT_TRUE (outDir.createDirectory());
        args.addArray ({ "--album", "--force", "--out-dir", outDir.getFullPathName(), "--report", file ("album.json").getFullPathName() });

        const auto run = runMasterCommand (args);
        EXPECT_EQ (run.status, MasterCommand::exitFailed);
        EXPECT_TRUE (juce::String (run.err).contains ("ballad.wav: " + juce::String (c.fault))) << run.err;
        EXPECT_TRUE (juce::String (run.err).contains ("the album was not written")) << run.err;
        EXPECT_FALSE (juce::String (run.err).contains ("JUCE")) << run.err;
        EXPECT_EQ (juce::StringArray::fromLines (juce::String (run.err).trimEnd()).size(), 2) << run.err; // the fault, and the outcome
        // The songs that could be read must not appear either: an album is written whole or not at
        // all.
        EXPECT_EQ (outDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        // No report either: it would describe masters that do not exist.
        EXPECT_FALSE (file ("album.json").exists());
    }
}
} // namespace sprael::offline
