#pragma once

#include "offline/LoudnessPlot.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <optional>
#include <thread>

namespace sprael::app
{
/** Writes the master of a song with sprael-master's own command, run inside the app on a thread
    of its own: the same passes, the same landing and the same output-set rules, so the file is
    the one sprael-master writes with the same options, byte for byte. */
class Exporter
{
public:
    /** What the user asks for: the song, the file to write and the window's settings. */
    struct Request
    {
        juce::File input;
        juce::File output;
        int seed = 0;
        float waterPercent = 0.0f;
        float sunPercent = 0.0f;
    };

    /** What the command said once it was done. */
    struct Outcome
    {
        int status = 0; // sprael-master's exit status
        juce::String report; // the figures it prints
        juce::String errors; // its one-line refusals, without the program's name
        juce::Image plot; // its plot of the loudness in and out
        juce::File output;
    };

    Exporter() = default;
    ~Exporter();

    /** sprael-master's arguments for the request (the user may run the same by hand). */
    static juce::StringArray arguments (const Request& request);
    /** The command line for the report: sprael-master and the arguments, quoted where needed. */
    static juce::String commandLine (const Request& request);

    /** Starts the export; false while another is under way. */
    bool start (const Request& request, const offline::PlotStyle& plotStyle = {});
    bool busy() const noexcept { return running.load(); }
    double progress() const noexcept { return fraction.load(); }
    const Request& request() const noexcept { return asked; }

    /** Asks the export to stop (it takes back whatever it had begun to write) and waits for it. */
    void stop();

    /** The outcome once the export has ended, once. */
    std::optional<Outcome> take();

private:
    void join();

    Request asked;
    std::thread worker;
    std::atomic<bool> running { false };
    std::atomic<bool> finished { false };
    std::atomic<bool> stopRequested { false };
    std::atomic<double> fraction { 0.0 };
    Outcome outcome;
};
} // namespace sprael::app
