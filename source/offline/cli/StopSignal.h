#pragma once

namespace sprael::offline
{
/** The request to stop that reaches a run from outside: SIGINT, SIGTERM or SIGHUP (Ctrl+C,
    Ctrl+Break or the console closing on Windows). The handler only notes the signal; the run
    polls it, takes its output set back and ends the process with the conventional status. */
class StopSignal
{
public:
    /** Starts noting the signals, except those the process was told to ignore (as under
        nohup). Later signals change nothing: the first names the stop, and the run still takes
        its temporaries back (SIGKILL, which no program can catch, is the way to end it at once). */
    static void install();

    /** The signal that asked the run to stop, or 0. */
    static int received() noexcept;

    /** Its name for a message ("SIGTERM"). */
    static const char* name (int signal) noexcept;

    /** 128 + the signal, as shells report a process ended by it. */
    static int exitStatus (int signal) noexcept { return 128 + signal; }

    /** Ends the process at once with exitStatus(): the workers are mid-pass and are not waited
        for, so everything of the run must already have been taken back. */
    [[noreturn]] static void endProcess (int signal);
};
} // namespace sprael::offline
