// A signal to the real sprael-master, in a process of its own as a shell starts it, at the moments
// of a long master that hold files of the run: nothing is left in any folder it writes to, and it
// exits with 128 + the signal.
#include "offline/cli/StopSignal.h"
#include "support/MasterCommandRun.h"
#include "support/TestSignals.h"

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS
    #include <chrono>
    #include <fcntl.h>
    #include <functional>
    #include <signal.h>
    #include <spawn.h>
    #include <string>
    #include <sys/wait.h>
    #include <thread>
    #include <vector>

extern char** environ;

namespace sprael::test
{
namespace
{
/** sprael-master started as a shell starts it: the stop signals at their defaults, none blocked. */
class MasterProcess
{
public:
    MasterProcess (const juce::StringArray& args, const juce::File& errors)
    {
        std::vector<std::string> words { SPRAEL_MASTER_PATH };
        for (const auto& arg : args)
            words.push_back (arg.toStdString());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back (word.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init (&files);
        posix_spawn_file_actions_addopen (&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&files, 2, errors.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        sigset_t defaults, none;
        sigemptyset (&defaults);
        for (const int signal : { SIGINT, SIGTERM, SIGHUP })
            sigaddset (&defaults, signal);
        sigemptyset (&none);
        posix_spawnattr_setsigdefault (&attributes, &defaults);
        posix_spawnattr_setsigmask (&attributes, &none);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        running = posix_spawn (&pid, SPRAEL_MASTER_PATH, &files, &attributes, argv.data(), environ) == 0;
        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&files);
    }

    ~MasterProcess()
    {
        if (running)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return running; }

    /** Whether it is still at work (without waiting). */
    bool atWork()
    {
        if (running && waitpid (pid, &status, WNOHANG) == pid)
            running = false;
        return running;
    }

    void pause() { kill (pid, SIGSTOP); }
    void send (int signal) { kill (pid, signal); }

    /** Sends the signal to the paused process and lets it go on to take it. */
    void signalAndResume (int signal)
    {
        kill (pid, signal);
        kill (pid, SIGCONT);
    }

    /** Waits for the end: the exit status, or -1 when a signal ended it without an exit. */
    int finish()
    {
        if (running)
            waitpid (pid, &status, 0);
        running = false;
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

private:
    pid_t pid = 0;
    int status = 0;
    bool running = false;
};

/** The sizes of the run's temporary files (hidden, beside their targets) in a folder. */
std::vector<juce::int64> temporariesIn (const juce::File& folder)
{
    std::vector<juce::int64> sizes;
    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".*", juce::File::findFiles))
            if (entry.getFile().getFileName().contains ("_temp"))
                sizes.push_back (entry.getFileSize());
    return sizes;
}

using Moment = std::function<bool (const std::vector<juce::int64>& temporaries)>;

/** Listening: the masters' files are open, all still empty. */
Moment listening (size_t songs)
{
    return [songs] (const std::vector<juce::int64>& sizes) {
        return sizes.size() == songs && std::all_of (sizes.begin(), sizes.end(), [] (juce::int64 size) { return size == 0; });
    };
}

/** Mastering: a master has been written out for a while. */
bool mastering (const std::vector<juce::int64>& sizes)
{
    return std::any_of (sizes.begin(), sizes.end(), [] (juce::int64 size) { return size > (4 << 20); });
}

class StopSignalTest : public CommandFolderTest
{
protected:
    /** Five minutes of stereo: a program of 30 s written ten times over. */
    void writeLongSong (const juce::File& song, std::uint32_t seed)
    {
        constexpr double fs = 44100.0;
        const auto program = makeMusicProgram (fs, 30.0, seed);
        auto stream = song.createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (stream.get(), fs, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (program, 0, program.getNumSamples()));
    }
};
} // namespace

TEST_F (StopSignalTest, ASignalAtAnyMomentLeavesNothingAndExitsWith128PlusIt)
{
    const auto in = file ("in"), out = file ("out"), plots = file ("plots"), reports = file ("reports");
    for (const auto& made : { in, plots, reports })
        ASSERT_TRUE (made.createDirectory());
    writeLongSong (in.getChildFile ("one.wav"), 11);
    writeLongSong (in.getChildFile ("two.wav"), 12);
    const auto inputs = filesUnder (in);

    const struct
    {
        const char* name;
        bool album;
        Moment moment;
        bool twice = false; // the signal again while the run is stopping, as a second Ctrl+C
    } moments[] = {
        { "listening", false, listening (1) },
        { "mastering", false, mastering },
        { "listening to an album", true, listening (2) },
        { "mastering an album", true, mastering },
        { "mastering, signalled twice", false, mastering, true },
        { "mastering an album, signalled twice", true, mastering, true },
    };
    for (const auto& moment : moments)
        for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        {
            SCOPED_TRACE (juce::String (moment.name) + ", " + offline::StopSignal::name (signal));
            juce::StringArray args { in.getChildFile ("one.wav").getFullPathName() };
            if (moment.album)
                args.addArray ({ in.getChildFile ("two.wav").getFullPathName(), "--album" });
            args.addArray ({ "--out-dir", out.getChildFile ("masters").getFullPathName(), "--plot",
                             plots.getChildFile ("p.png").getFullPathName(), "--report",
                             reports.getChildFile ("r.json").getFullPathName() });
            const auto errors = file ("errors.txt");
            MasterProcess master (args, errors);
            ASSERT_TRUE (master.started());

            bool caught = false;
            while (! caught && master.atWork())
            {
                if (moment.moment (temporariesIn (out.getChildFile ("masters"))))
                {
                    master.pause();
                    // Paused where it was seen, or a moment later than it was looked for.
                    caught = moment.moment (temporariesIn (out.getChildFile ("masters")));
                    if (caught)
                    {
                        master.signalAndResume (signal);
                        if (moment.twice)
                        {
                            std::this_thread::sleep_for (std::chrono::milliseconds (5));
                            master.send (signal);
                        }
                    }
                    else
                        master.signalAndResume (SIGCONT);
                }
                else
                    std::this_thread::sleep_for (std::chrono::microseconds (500));
            }
            ASSERT_TRUE (caught) << "the run passed the moment unseen";
            EXPECT_EQ (master.finish(), offline::StopSignal::exitStatus (signal));
            EXPECT_EQ (errors.loadFileAsString(),
                       "sprael-master: stopped by " + juce::String (offline::StopSignal::name (signal)) + "; nothing was written\n");
            EXPECT_FALSE (out.exists()) << filesUnder (out).joinIntoString (", "); // the run made it, and took it back
            EXPECT_TRUE (filesUnder (plots).isEmpty()) << filesUnder (plots).joinIntoString (", ");
            EXPECT_TRUE (filesUnder (reports).isEmpty()) << filesUnder (reports).joinIntoString (", ");
            EXPECT_EQ (filesUnder (in), inputs);
            out.deleteRecursively();
        }
}
} // namespace sprael::test
#endif
