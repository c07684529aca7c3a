#include "offline/cli/StopSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#if ! JUCE_WINDOWS
    #include <signal.h>
#endif

namespace sprael::offline
{
namespace
{
// Written by the handler, read by the run: a lock-free atomic is safe in both.
std::atomic<int> stopRequest { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

extern "C" void noteStopSignal (int signal)
{
    // The first signal names the stop; later ones (Ctrl+C pressed again) change nothing, and must
    // not kill the run before it has taken its temporaries back.
    int none = 0;
    stopRequest.compare_exchange_strong (none, signal);
#if JUCE_WINDOWS
    std::signal (signal, noteStopSignal); // the runtime resets a handler to the default as it calls it
#endif
}

#if JUCE_WINDOWS
constexpr int signalsToNote[] = { SIGINT, SIGTERM, SIGBREAK };

void noteSignal (int signal)
{
    if (std::signal (signal, noteStopSignal) == SIG_IGN)
        std::signal (signal, SIG_IGN);
}
#else
constexpr int signalsToNote[] = { SIGINT, SIGTERM, SIGHUP };

void noteSignal (int signal)
{
    struct sigaction previous
    {
    };
    if (sigaction (signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
        return;
    struct sigaction action
    {
    };
    action.sa_handler = noteStopSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0; // the handler stays for every later signal
    sigaction (signal, &action, nullptr);
}
#endif
} // namespace

void StopSignal::install()
{
    for (const int signal : signalsToNote)
        noteSignal (signal);
}

int StopSignal::received() noexcept
{
    return stopRequest.load();
}

const char* StopSignal::name (int signal) noexcept
{
    switch (signal)
    {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
#if JUCE_WINDOWS
        case SIGBREAK:
            return "SIGBREAK";
#else
        case SIGHUP:
            return "SIGHUP";
#endif
        default:
            return "a signal";
    }
}

void StopSignal::endProcess (int signal)
{
    std::_Exit (exitStatus (signal));
}
} // namespace sprael::offline
