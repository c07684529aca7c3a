#include "offline/cli/AudioOutput.h"
#include "offline/cli/CliTestSupport.h"
#include "offline/cli/PcmFileWriter.h"
#include "offline/cli/PendingFile.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#if JUCE_LINUX
    #include <unistd.h>
#endif

namespace sprael::offline
{
namespace
{
using Container = FileFormat::Container;
namespace cli = test::cli;
using cli::CliFolderTest;
using cli::writeWithFramework;

constexpr double rate = 48000.0;

float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return std::numeric_limits<float>::infinity();
    float largest = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return largest;
}

/** The largest error a whole-number depth adds (the writer truncates: up to one step). */
float stepOf (int bits, bool floating)
{
    return floating ? 0.0f : std::ldexp (1.0f, 1 - bits);
}

/** A disk with room for `room` bytes of one file: what lies beyond is lost. As a file stream's
    buffered bytes do, the loss may go unreported (`silent`), or each write that loses bytes says
    so. */
class FullDisk : public juce::OutputStream
{
public:
    FullDisk (const juce::File& file, juce::int64 roomInBytes, bool lossIsSilent)
        : stream (file), room (roomInBytes), silent (lossIsSilent)
    {
    }

    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override
    {
        const auto fits = std::clamp<juce::int64> (room - position, 0, static_cast<juce::int64> (numBytes));
        if (fits > 0 && stream.setPosition (position))
            stream.write (data, static_cast<size_t> (fits));
        position += static_cast<juce::int64> (numBytes);
        return silent || fits == static_cast<juce::int64> (numBytes);
    }

private:
    juce::FileOutputStream stream;
    juce::int64 position = 0, room;
    bool silent;
};

/** Writes every temporary file whose name ends in `extension` to a FullDisk while it lives. */
class DiskFullOf
{
public:
    DiskFullOf (const juce::String& extension, juce::int64 room, bool silent)
    {
        PendingFile::openStreamsWith ([=] (const juce::File& file) -> std::unique_ptr<juce::OutputStream> {
            if (file.hasFileExtension (extension))
                return std::make_unique<FullDisk> (file, room, silent);
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            return stream->openedOk() ? std::move (stream) : nullptr;
        });
    }
    ~DiskFullOf() { PendingFile::openStreamsWith ({}); }
};
class AudioOutputTest : public CliFolderTest
{
};
} // namespace

// Our writer lays its headers out as the framework's: where both write a form, the same bytes.
// Odd lengths of mono 8- and 24-bit audio take the pad byte.
TEST (PcmFileWriterTest, WritesTheFrameworksBytesWhereBothWrite)
{
    struct Case
    {
        FileFormat format;
        int channels;
        int frames;
    };
    const Case cases[] = {
        { { Container::wav, 8, false }, 1, 4801 },
        { { Container::wav, 16, false }, 2, 4800 },
        { { Container::wav, 24, false }, 1, 4801 },
        { { Container::wav, 24, false }, 2, 4800 },
        { { Container::wav, 32, true }, 2, 4801 },
        { { Container::aiff, 8, false }, 1, 4801 },
        { { Container::aiff, 16, false }, 2, 4800 },
        { { Container::aiff, 24, false }, 1, 4801 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.format.describe() + ", " + juce::String (c.channels) + " channels, " + juce::String (c.frames) + " frames");
        const auto audio = test::makeNoise (7, 0.7f, c.frames, c.channels);
        // The writers own their streams; these write into blocks that outlive them.
        juce::MemoryBlock theirs, ours;
        {
            std::unique_ptr<juce::AudioFormat> format;
            if (c.format.container == Container::wav)
                format = std::make_unique<juce::WavAudioFormat>();
            else
                format = std::make_unique<juce::AiffAudioFormat>();
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (new juce::MemoryOutputStream (theirs, false), rate,
                                                                                      static_cast<unsigned int> (c.channels), c.format.bits, {}, 0));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, c.frames));
            PcmFileWriter ourWriter (new juce::MemoryOutputStream (ours, false), c.format, rate, c.channels);
            ASSERT_TRUE (ourWriter.writeFromAudioSampleBuffer (audio, 0, c.frames));
        }
        EXPECT_GT (theirs.getSize(), static_cast<size_t> (c.frames));
        EXPECT_EQ (ours, theirs);
    }
}

// The output's name picks its container, the input's content (not its name) its samples: each
// input, made by sox, is mastered to several names; FFmpeg reads what each output holds, and the
// outputs of one input agree within the coarser of their depths (the framework's writers
// among them vouch for ours). The 32-bit inputs' masters also agree with the master of the float
// source itself.
TEST_F (AudioOutputTest, WritesTheContainerItsNameAsksWithTheInputsSamples)
{
    struct Target
    {
        const char* name; // "" for the default name beside the input
        const char* codec; // as FFmpeg names it
        int bits;
        bool floating;
    };
    struct Group
    {
        const char* input;
        juce::StringArray soxOptions; // how sox makes it from the float source
        bool fullPrecision; // 32-bit: its master is the float source's, within float roundings
        std::vector<Target> targets;
    };
    const Group groups[] = {
        { "int32.wav", { "-b", "32", "-e", "signed-integer" }, true, { { "o.wav", "pcm_s32le", 32, false }, { "o.aiff", "pcm_s32be", 32, false }, { "o.flac", "flac", 24, false } } },
        { "float.aifc", { "-b", "32", "-e", "floating-point" }, true, { { "o.aif", "pcm_f32be", 32, true }, { "o.aifc", "pcm_f32be", 32, true }, { "o.wav", "pcm_f32le", 32, true }, { "o.flac", "flac", 24, false } } },
        { "int16.aifc", { "-b", "16" }, false, { { "", "pcm_s16be", 16, false }, { "o.aiff", "pcm_s16be", 16, false }, { "o.wav", "pcm_s16le", 16, false }, { "o.flac", "flac", 16, false } } },
        { "int24.flac", { "-b", "24" }, false, { { "o.wav", "pcm_s24le", 24, false }, { "o.aiff", "pcm_s24be", 24, false }, { "o.aifc", "pcm_s24be", 24, false }, { "out", "flac", 24, false } } },
        { "int8.wav", { "-b", "8" }, false, { { "o.wav", "pcm_u8", 8, false }, { "o.aiff", "pcm_s8", 8, false }, { "o.flac", "flac", 8, false } } },
        { "int8.flac", { "-b", "8" }, false, { { "", "flac", 8, false }, { "o.wav", "pcm_u8", 8, false } } },
    };

    const auto source = file ("source.wav");
    writeWithFramework (source, test::makeMusicProgram (rate, 2.0), rate, 32);
    const auto sourceMaster = file ("source-master.wav");
    ASSERT_EQ (test::runMasterCommand ({ source.getFullPathName(), "-o", sourceMaster.getFullPathName() }).status, 0);
    const auto reference = cli::decodeWithFfmpeg (sourceMaster);
    ASSERT_EQ (reference.codec, "pcm_f32le") << "ffmpeg is needed for this test";

    for (const auto& group : groups)
    {
        const auto input = file (group.input);
        cli::convertWithSox (source, input, group.soxOptions);
        std::optional<cli::Decoded> finest;
        float finestStep = 0.0f;
        for (const auto& target : group.targets)
        {
            const auto output = juce::String (target.name).isEmpty()
                                    ? input.getSiblingFile (input.getFileNameWithoutExtension() + "-mastered" + input.getFileExtension())
                                    : file (juce::String (group.input).replaceCharacter ('.', '_') + "-" + target.name);
            SCOPED_TRACE (juce::String (group.input) + " -> " + output.getFileName());
            juce::StringArray args { input.getFullPathName() };
            if (juce::String (target.name).isNotEmpty())
                args.addArray ({ "-o", output.getFullPathName() });
            const auto run = test::runMasterCommand (args);
            ASSERT_EQ (run.status, 0) << run.err;

            const auto decoded = cli::decodeWithFfmpeg (output);
            EXPECT_EQ (decoded.codec, target.codec);
            EXPECT_EQ (decoded.bits, target.bits);
            EXPECT_EQ (decoded.audio.getNumSamples(), reference.audio.getNumSamples());
            const auto step = stepOf (target.bits, target.floating);
            if (! finest)
            {
                finest = decoded;
                finestStep = step;
            }
            else
            {
                EXPECT_LE (largestDifference (decoded.audio, finest->audio), std::max (step, finestStep) + 1.0e-7f);
            }
            if (group.fullPrecision)
            {
                EXPECT_LE (largestDifference (decoded.audio, reference.audio), step + 1.0e-5f);
            }
        }
    }
}

// A disk that fills at any point of the writing, the very last buffered byte included, in every
// writer (the framework's and ours, for each container): the run fails with one line naming the
// output, and nothing is left behind, under the final name or the temporary one.
TEST_F (AudioOutputTest, AFullDiskAtAnyPointFailsTheRunAndLeavesNothing)
{
    struct Case
    {
        const char* input;
        juce::StringArray soxOptions;
        const char* output;
    };
    const Case cases[] = {
        { "wav24.wav", { "-b", "24" }, "o.wav" },
        { "wav32.wav", { "-b", "32", "-e", "signed-integer" }, "o.wav" },
        { "aiff16.aiff", { "-b", "16" }, "o.aiff" },
        { "aifcfloat.aifc", { "-b", "32", "-e", "floating-point" }, "o.aifc" },
        { "flac24.flac", { "-b", "24" }, "o.flac" },
        { "flac8.flac", { "-b", "8" }, "o.flac" },
    };
    const auto source = file ("source.wav");
    writeWithFramework (source, test::makeMusicProgram (rate, 1.5), rate, 32);

    for (const auto& c : cases)
    {
        const auto input = file (c.input), output = file (c.output);
        cli::convertWithSox (source, input, c.soxOptions);
        ASSERT_EQ (test::runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName() }).status, 0);
        const auto size = output.getSize();
        ASSERT_GT (size, 20000);
        ASSERT_TRUE (output.deleteFile());
        const auto before = namesInFolder();

        for (const auto room : { juce::int64 { 0 }, juce::int64 { 40 }, size / 2, size - 16384, size - 100, size - 1 })
            for (const bool silent : { false, true })
            {
                SCOPED_TRACE (juce::String (c.input) + ": room for " + juce::String (room) + " of " + juce::String (size) + " bytes, "
                              + (silent ? "lost silently" : "each write failing"));
                const DiskFullOf disk (output.getFileExtension(), room, silent);
                const auto run = test::runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName() });
                EXPECT_EQ (run.status, 1);
                EXPECT_EQ (run.err, "sprael-master: " + input.getFullPathName().toStdString() + ": cannot write "
                                        + output.getFullPathName().toStdString() + " (disk full?)\n");
                EXPECT_EQ (namesInFolder(), before);
                output.deleteFile(); // so that a case that fails leaves the next its own
            }
    }
}

// The plot and the report go through the same check: one that does not reach the disk whole
// fails the run, and the audio does not appear without it.
TEST_F (AudioOutputTest, APlotOrReportCutShortByAFullDiskTakesTheAudioWithIt)
{
    const auto input = file ("song.wav");
    writeWithFramework (input, test::makeMusicProgram (rate, 1.5), rate, 24);
    const auto output = file ("o.wav"), plot = file ("o.png"), report = file ("o.json");
    const juce::StringArray args { input.getFullPathName(), "-o", output.getFullPathName(), "--plot", plot.getFullPathName(),
                                   "--report", report.getFullPathName() };
    ASSERT_EQ (test::runMasterCommand (args).status, 0);
    for (const auto& extra : { plot, report })
    {
        const auto size = extra.getSize();
        for (const auto& f : { output, plot, report })
            ASSERT_TRUE (f.deleteFile());
        const auto before = namesInFolder();
        for (const bool silent : { false, true })
        {
            SCOPED_TRACE (extra.getFileName() + (silent ? ", lost silently" : ", each write failing"));
            const DiskFullOf disk (extra.getFileExtension(), size - 1, silent);
            const auto run = test::runMasterCommand (args);
            EXPECT_EQ (run.status, 1);
            EXPECT_NE (run.err.find ("cannot write the"), std::string::npos) << run.err;
            EXPECT_NE (run.err.find (extra.getFullPathName().toStdString()), std::string::npos) << run.err;
            EXPECT_EQ (namesInFolder(), before);
        }
        ASSERT_EQ (test::runMasterCommand (args).status, 0);
    }
}

// A real full disk: a small tmpfs, filled so that the master lacks its last page or a few.
TEST_F (AudioOutputTest, AFullTmpfsFailsTheRunAndLeavesNothing)
{
#if JUCE_LINUX
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root; the injected full disk above covers the same checks";
    const auto disk = file ("disk");
    ASSERT_TRUE (disk.createDirectory());
    juce::String why;
    if (cli::runTool ({ "mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", disk.getFullPathName() }, &why) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << why << "); the injected full disk above covers the same checks";
    struct Unmount
    {
        juce::File at;
        ~Unmount() { cli::runTool ({ "umount", at.getFullPathName() }); }
    } unmount { disk };

    constexpr juce::int64 page = 4096, pages = 1024; // the tmpfs's size, in the pages it allocates
    const auto source = file ("song.wav");
    writeWithFramework (source, test::makeMusicProgram (rate, 4.0), rate, 24);
    for (const auto* extension : { ".wav", ".aiff", ".flac" })
    {
        const auto input = file (juce::String ("song") + extension);
        if (input != source)
            cli::convertWithSox (source, input, {});
        const auto output = disk.getChildFile (juce::String ("out") + extension);
        ASSERT_EQ (test::runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName() }).status, 0);
        const auto needed = (output.getSize() + page - 1) / page;
        ASSERT_TRUE (output.deleteFile());
        for (const juce::int64 short_ : { 1, 2, 5 })
        {
            SCOPED_TRACE (juce::String (extension) + ": " + juce::String (short_) + " pages short");
            const auto filler = disk.getChildFile ("filler");
            juce::MemoryBlock zeros (static_cast<size_t> ((pages - needed + short_) * page), true);
            ASSERT_TRUE (filler.replaceWithData (zeros.getData(), zeros.getSize()));
            const auto run = test::runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName() });
            EXPECT_EQ (run.status, 1);
            EXPECT_NE (run.err.find ("(disk full?)"), std::string::npos) << run.err;
            EXPECT_EQ (disk.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // the filler alone
            filler.deleteFile();
        }
    }
#else
    GTEST_SKIP() << "a tmpfs is Linux's; the injected full disk above covers the same checks";
#endif
}
} // namespace sprael::offline
