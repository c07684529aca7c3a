// The files one run writes are one set: checked together before any work, and in place together
// or not at all, the report with them.
#include "offline/MasterCommand.h"
#include "support/MasterCommandRun.h"
#include "support/TestSignals.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace sprael::test
{
namespace
{
class OutputSetTest : public CommandFolderTest
{
protected:
    /** The arguments with every file named taken inside the test's folder, as written
        ("sub/../a.wav" keeps its ".."). */
    juce::StringArray inFolder (const std::vector<juce::String>& args) const
    {
        juce::StringArray absolute;
        for (const auto& arg : args)
        {
            const bool formats = ! absolute.isEmpty() && absolute[absolute.size() - 1] == "--formats";
            absolute.add (arg.startsWith ("-") || formats ? arg : folderPath() + juce::File::getSeparatorString() + arg);
        }
        return absolute;
    }

    /** A message with "{}" standing for the folder. */
    std::string inFolder (const char* message) const { return juce::String (message).replace ("{}", folderPath()).toStdString(); }

    juce::String folderPath() const { return folder.getFile().getFullPathName(); }

    void writeSong (const juce::String& name, double seconds, std::uint32_t seed)
    {
        ASSERT_TRUE (file (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (writeAudioFile (file (name), makeMusicProgram (44100.0, seconds, seed), 44100.0, 24));
    }
};

/** Whether a folder holds a temporary file of the run (hidden, beside its target). */
bool holdsTemporary (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
        if (entry.getFile().getFileName().contains ("_temp"))
            return true;
    return false;
}

/** Runs the command and, once its first master is on its way in `watched`, puts a folder with a
    file in it where `obstacle` is to be written: moving a file there fails. */
CommandRun runWithObstacle (const juce::StringArray& args, const juce::File& watched, const juce::File& obstacle)
{
    std::atomic<bool> finished { false };
    CommandRun run {};
    std::thread command ([&] {
        run = runMasterCommand (args);
        finished = true;
    });
    bool placed = false;
    while (! finished && ! placed)
    {
        if (watched.isDirectory() && holdsTemporary (watched))
            placed = obstacle.getChildFile ("keep").create().wasOk();
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    command.join();
    EXPECT_TRUE (placed) << "the run was over before the obstacle was in place";
    return run;
}
} // namespace

// Every output path of a run (masters, plots, the album's plot, the report), across all its
// inputs, is compared with the others and with the inputs as the file system will see it
// (`..` and linked folders resolved); a clash is one line, before any work and any file.
TEST_F (OutputSetTest, OutputsThatWouldClashAreRefusedBeforeAnyWork)
{
    for (const auto* name : { "x.wav", "x.flac", "y.wav", "a/x.wav", "b/x.wav" })
        writeSong (name, 1.0, 3);
    ASSERT_TRUE (file ("sub").createDirectory());
    ASSERT_TRUE (folder.getFile().createSymbolicLink (file ("linked"), false));
    ASSERT_TRUE (file ("nowhere").createSymbolicLink (file ("dangling.wav"), false)); // a link to nothing
    ASSERT_TRUE (file ("dirout/x.wav").createDirectory()); // a folder where a master would go
    const auto before = filesUnder (folder.getFile());

    const struct
    {
        std::vector<juce::String> args;
        const char* message;
    } cases[] = {
        { { "x.wav", "-o", "a.wav", "--plot", "a.wav" }, "{}/a.wav would be written twice: as the master of x.wav and as the plot of x.wav" },
        { { "x.wav", "--plot", "p.png", "--report", "p.png" }, "{}/p.png would be written twice: as the plot of x.wav and as the report" },
        { { "x.wav", "-o", "r.json", "--report", "r.json" }, "{}/r.json would be written twice: as the master of x.wav and as the report" },
        { { "x.wav", "x.flac", "--out-dir", "out", "--plot", "p.png" },
          "{}/p-x.png would be written twice: as the plot of x.wav and as the plot of x.flac" },
        { { "a/x.wav", "b/x.wav", "--out-dir", "out" },
          "{}/out/x.wav would be written twice: as the master of {}/a/x.wav and as the master of {}/b/x.wav" },
        { { "x.wav", "x.wav", "--out-dir", "out" }, "{}/out/x.wav would be written twice: as the master of {}/x.wav and as the master of {}/x.wav" },
        { { "x.wav", "-o", "sub/../a.wav", "--plot", "a.wav" }, "{}/a.wav would be written twice: as the master of x.wav and as the plot of x.wav" },
        { { "x.wav", "-o", "a.wav", "-o", "sub/../a.wav" }, "{}/a.wav would be written twice: both are the master of x.wav" },
        { { "x.wav", "-o", "a.wav", "-o", "a.mp3", "--plot", "a.mp3" }, "{}/a.mp3 would be written twice: as the master of x.wav and as the plot of x.wav" },
        { { "x.wav", "x.flac", "--out-dir", "out", "--formats", "mp3,opus" },
          "{}/out/x.mp3 would be written twice: as the master of x.wav and as the master of x.flac" },
        { { "x.wav", "-o", "linked/a.wav", "--plot", "a.wav" }, "{}/a.wav would be written twice: as the master of x.wav and as the plot of x.wav" },
        { { "x.wav", "y.wav", "--album", "--out-dir", "out", "--plot", "p.png", "--report", "p-y.png" },
          "{}/p-y.png would be written twice: as the plot of y.wav and as the report" },
        { { "x.wav", "y.wav", "--album", "--out-dir", "out", "--plot", "out/x.wav" },
          "{}/out/x.wav would be written twice: as the master of x.wav and as the album's plot" },
        // Onto an input: never for a plot or a report, for a master only onto its own with --force.
        { { "x.wav", "y.wav", "--album", "--out-dir", "out", "--plot", "y.wav", "--force" }, "{}/y.wav is also an input" },
        { { "x.wav", "-o", "a.wav", "--report", "linked/x.wav", "--force" }, "{}/linked/x.wav is also an input" },
        { { "x.wav", "y.wav", "--out-dir", "linked" }, "{}/linked/x.wav would overwrite its input (add --force to allow)" },
        { { "x.wav", "-o", "sub/../x.wav" }, "{}/x.wav would overwrite its input (add --force to allow)" },
        { { "x.wav", "-o", "dangling.wav" }, "{}/dangling.wav exists (add --force to overwrite)" },
        { { "x.wav", "--out-dir", "dirout", "--force" }, "{}/dirout/x.wav is a folder" },
    };
    for (const auto& c : cases)
    {
        const auto args = inFolder (c.args);
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runMasterCommand (args);
        EXPECT_EQ (run.status, offline::MasterCommand::exitUsage);
        EXPECT_EQ (run.err, "sprael-master: " + inFolder (c.message) + "\n");
        EXPECT_TRUE (run.out.empty()) << run.out;
        EXPECT_EQ (filesUnder (folder.getFile()), before);
    }
}

// The rule: nothing of a failed input or album appears, and the report describes only masters
// that are in place. A master, plot or report that cannot be moved into place at the very end
// (something else has taken its name meanwhile) takes what belongs with it back.
TEST_F (OutputSetTest, TheReportGoesWithWhatItDescribesAndNothingOfAFailureAppears)
{
    writeSong ("one.wav", 120.0, 5);
    writeSong ("two.wav", 120.0, 6);
    ASSERT_TRUE (file ("bad.wav").replaceWithText ("RIFF, but not audio"));
    ASSERT_TRUE (file ("plots").createDirectory());
    const juce::StringArray inputs { "bad.wav", "one.wav", "plots", "two.wav" };

    const struct
    {
        const char* what;
        std::vector<juce::String> args;
        const char* obstacle; // made while the run goes on; null for none
        juce::StringArray left; // beside the inputs and the obstacle
        juce::StringArray reported; // the inputs the report lists; empty: no report
    } cases[] = {
        { "a failed input", { "bad.wav" }, nullptr, {}, {} },
        { "one input of two fails", { "one.wav", "bad.wav" }, nullptr, { "out", "out/one.wav", "plots/p-one.png", "r.json" }, { "one.wav" } },
        { "an album with a song that fails", { "one.wav", "bad.wav", "--album" }, nullptr, {}, {} },
        { "the master cannot be moved", { "one.wav" }, "out/one.wav", {}, {} },
        { "its plot cannot be moved", { "one.wav" }, "plots/p.png", {}, {} },
        { "the report cannot be moved", { "one.wav", "two.wav" }, "r.json", {}, {} },
        { "one master of two cannot be moved", { "one.wav", "two.wav" }, "out/two.wav", { "out/one.wav", "plots/p-one.png", "r.json" }, { "one.wav" } },
        { "its MP3 cannot be moved", { "one.wav", "--formats", "wav,mp3" }, "out/one.mp3", {}, {} },
        { "a song of the album cannot be moved", { "one.wav", "two.wav", "--album" }, "out/two.wav", {}, {} },
        { "the album's report cannot be moved", { "one.wav", "two.wav", "--album" }, "r.json", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto args = c.args;
        for (const auto* option : { "--out-dir", "out", "--plot", "plots/p.png", "--report", "r.json", "--force" })
            args.push_back (option);
        const auto run = c.obstacle == nullptr ? runMasterCommand (inFolder (args))
                                               : runWithObstacle (inFolder (args), file ("out"), file (c.obstacle));
        EXPECT_EQ (run.status, offline::MasterCommand::exitFailed);
        EXPECT_EQ (juce::String (run.err).upToFirstOccurrenceOf (": ", true, false), "sprael-master: ") << run.err;

        auto expected = inputs;
        expected.addArray (c.left);
        if (c.obstacle != nullptr)
        {
            const juce::String obstacle (c.obstacle);
            expected.addIfNotAlreadyThere (obstacle);
            expected.addIfNotAlreadyThere (obstacle + "/keep");
            if (obstacle.contains ("/"))
                expected.addIfNotAlreadyThere (obstacle.upToFirstOccurrenceOf ("/", false, false));
        }
        expected.sort (false);
        EXPECT_EQ (filesUnder (folder.getFile()), expected);

        // The report and the printed figures name what is in place, and only that.
        if (! c.reported.isEmpty())
        {
            const auto report = juce::JSON::parse (file ("r.json"));
            ASSERT_TRUE (report.isArray());
            juce::StringArray listed;
            for (const auto& entry : *report.getArray())
            {
                listed.add (juce::File (entry["input"].toString()).getFileName());
                EXPECT_TRUE (juce::File (entry["output"].toString()).existsAsFile());
            }
            EXPECT_EQ (listed, c.reported);
        }
        for (const auto* song : { "one.wav", "two.wav" })
            EXPECT_EQ (juce::String (run.out).contains (juce::String (song) + " -> "), c.reported.contains (song)) << run.out;

        for (const auto* made : { "out", "r.json", "plots/p.png", "plots/p-one.png", "plots/p-two.png" })
            file (made).deleteRecursively();
    }
}

// --out-dir makes its folder, and those above it, when it is missing; a run that writes nothing
// leaves none of them behind.
TEST_F (OutputSetTest, TheOutputFolderIsMadeWhenMissingAndGoesWhenNothingIsWritten)
{
    writeSong ("song.wav", 2.0, 7);
    ASSERT_TRUE (file ("bad.wav").replaceWithText ("not audio"));

    auto run = runMasterCommand (inFolder ({ "song.wav", "--out-dir", "new/deeper" }));
    ASSERT_EQ (run.status, 0) << run.err;
    EXPECT_EQ (readAudioFile (file ("new/deeper/song.wav")).getNumSamples(), 2 * 44100);

    run = runMasterCommand (inFolder ({ "bad.wav", "--out-dir", "other/deeper" }));
    EXPECT_EQ (run.status, offline::MasterCommand::exitFailed);
    EXPECT_FALSE (file ("other").exists());

    run = runMasterCommand (inFolder ({ "song.wav", "--out-dir", "bad.wav/deeper" }));
    EXPECT_EQ (run.status, offline::MasterCommand::exitFailed);
    EXPECT_EQ (run.err, inFolder ("sprael-master: cannot make the output folder {}/bad.wav/deeper\n"));
}

// A fault in what the command asks of the files is one line; only a malformed command line gets
// the usage after its line.
TEST_F (OutputSetTest, OnlyAMalformedCommandLineGetsTheUsage)
{
    writeSong ("song.wav", 1.0, 8);
    ASSERT_TRUE (file ("taken.wav").replaceWithText ("keep me"));
    const struct
    {
        std::vector<juce::String> args;
        bool usage;
    } cases[] = {
        { { "song.wav", "-o", "missing/out.wav" }, false },
        { { "song.wav", "--out-dir", "taken.wav" }, false },
        { { "song.wav", "-o", "taken.wav" }, false },
        { { "song.wav", "--plot", "missing/p.png" }, false },
        { { "song.wav", "--report", "p.png", "--plot", "p.png" }, false },
        { { "song.wav", "--bogus" }, true },
        { { "song.wav", "--water", "200" }, true },
        { { "song.wav", "-o" }, true },
        { { "song.wav", "other.wav", "-o", "out.wav" }, true },
    };
    for (const auto& c : cases)
    {
        const auto args = inFolder (c.args);
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto run = runMasterCommand (args);
        EXPECT_EQ (run.status, offline::MasterCommand::exitUsage);
        const auto lines = juce::StringArray::fromLines (juce::String (run.err).trimEnd());
        EXPECT_TRUE (lines[0].startsWith ("sprael-master: ")) << run.err;
        EXPECT_EQ (lines.size() > 1, c.usage) << run.err;
        if (c.usage)
        {
            EXPECT_TRUE (lines[1].startsWith ("usage: ")) << run.err;
        }
    }
}
} // namespace sprael::test
