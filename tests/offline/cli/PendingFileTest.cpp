// Files moved into place together: when one cannot follow, the others go back, and a file one of
// them replaced (--force) is the user's again, as it was.
#include "offline/cli/PendingFile.h"

#include <gtest/gtest.h>

namespace sprael::offline
{
namespace
{
// A directory of its own for one test, at the unused path a juce::TemporaryFile picks, removed
// with all its contents when the test's scope ends.
struct Folder
{
    // Must be declared before root, which is initialised from it.
    juce::TemporaryFile scratch;
    juce::File root = scratch.getFile();
    Folder() { root.createDirectory(); }
    ~Folder() { root.deleteRecursively(); }
    juce::File operator[] (const char* name) const { return root.getChildFile (name); }
};

// Fills the pending file without committing it, so the target keeps its old content until
// commitTogether runs.
bool writePending (PendingFile& pending, const juce::String& text)
{
    // No UTF-16, no byte order mark and line endings untouched, so the text read back later
    // compares equal.
    return pending.writeWith ([&text] (juce::OutputStream& stream) { return stream.writeText (text, false, false, nullptr); });
}

// Counts the entries directly in the folder whose names begin with a dot; the visible targets, the
// blocking directory included, do not count.
int hiddenFiles (const juce::File& folder)
{
    return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*");
}
} // namespace

TEST (PendingFile, ASetThatCannotAllMoveLeavesWhatTheUserHad)
{
    struct Case
    {
        const char* name;
        bool audioExisted; // a master already there, replaced with --force
        bool plotExisted;
    };
    // The second case needs both ways back in one run: song.wav returns to its old text, while
    // song.png, which was not there, must be gone again.
    for (const auto& c : { Case { "nothing there before", false, false }, Case { "the master there before", true, false },
                           Case { "both there before", true, true } })
    {
        SCOPED_TRACE (c.name);
        Folder folder;
        const auto audio = folder["song.wav"], plot = folder["song.png"], blocked = folder["song.json"];
        if (c.audioExisted)
        {
            ASSERT_TRUE (audio.replaceWithText ("the user's master"));
        }
        if (c.plotExisted)
        {
            ASSERT_TRUE (plot.replaceWithText ("the user's plot"));
        }
        ASSERT_TRUE (blocked.createDirectory()); // the last file of the set cannot be moved there
        {
            // The inner scope destroys the pending files before the checks below, so these see the
            // folder after both the commit and the destructors.
            PendingFile newAudio (audio), newPlot (plot), report (blocked);
            ASSERT_TRUE (writePending (newAudio, "new master"));
            ASSERT_TRUE (writePending (newPlot, "new plot"));
            ASSERT_TRUE (writePending (report, "new report"));
            // Replacing is allowed here, so the failure comes from the directory in the way, and
            // the message has to name that target.
            EXPECT_TRUE (commitTogether ({ &newAudio, &newPlot, &report }, true).contains (blocked.getFullPathName()));
        }
        EXPECT_EQ (audio.existsAsFile(), c.audioExisted);
        EXPECT_EQ (plot.existsAsFile(), c.plotExisted);
        if (c.audioExisted)
        {
            EXPECT_EQ (audio.loadFileAsString(), "the user's master");
        }
        if (c.plotExisted)
        {
            EXPECT_EQ (plot.loadFileAsString(), "the user's plot");
        }
        EXPECT_EQ (hiddenFiles (folder.root), 0);
    }
}

TEST (PendingFile, ASetThatMovesReplacesForGoodAndLeavesNothingAside)
{
    Folder folder;
    const auto audio = folder["song.wav"];
    ASSERT_TRUE (audio.replaceWithText ("the user's master"));
    {
        PendingFile newAudio (audio);
        ASSERT_TRUE (writePending (newAudio, "new master"));
        // An empty string means that the whole set moved.
        EXPECT_TRUE (commitTogether ({ &newAudio }, true).isEmpty());
    }
    EXPECT_EQ (audio.loadFileAsString(), "new master");
    // The replaced master must not survive under a hidden name either.
    EXPECT_EQ (hiddenFiles (folder.root), 0);
}

// Without --force, a file that appeared at a target while the run worked (another run's master)
// is not replaced, and the set goes back whole.
TEST (PendingFile, WithoutForceAFileThatAppearedIsLeftAlone)
{
    // A link to nothing is a case of its own because File::exists() follows links and returns
    // false for it, though the name is taken.
    for (const bool dangling : { false, true })
    {
        SCOPED_TRACE (dangling ? "a link to nothing appeared" : "a file appeared");
        Folder folder;
        const auto audio = folder["song.wav"], plot = folder["song.png"];
        {
            // Both targets are still free here; the other file appears only after the new content
            // is written, just before the commit.
            PendingFile newAudio (audio), newPlot (plot);
            ASSERT_TRUE (writePending (newAudio, "new master"));
            ASSERT_TRUE (writePending (newPlot, "new plot"));
            if (dangling)
            {
                ASSERT_TRUE (folder["nowhere"].createSymbolicLink (plot, true));
            }
            else
            {
                ASSERT_TRUE (plot.replaceWithText ("another run's plot"));
            }
            EXPECT_TRUE (commitTogether ({ &newAudio, &newPlot }, false).contains ("appeared while this run worked"));
        }
        // The audio's own target was free, yet it must not stay there without its plot.
        EXPECT_FALSE (audio.exists());
        if (dangling)
        {
            // Asks about the link itself, as there is no content behind it to compare.
            EXPECT_TRUE (plot.isSymbolicLink());
        }
        else
        {
            EXPECT_EQ (plot.loadFileAsString(), "another run's plot");
        }
        EXPECT_EQ (hiddenFiles (folder.root), 0);
    }
}
} // namespace sprael::offline
