#pragma once

#include "offline/LoudnessPlot.h"
#include "offline/cli/Options.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <ostream>

namespace sprael::offline
{
/** The command line of sprael-master: masters audio files with the plug-in's engine. Its options
    are the rows of cli/OptionTable; the input checks, the output set, the audio writer and the
    reports have files of their own in cli/. */
class MasterCommand
{
public:
    using Options = MasterOptions;

    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;
    static constexpr int exitUsage = 2;

    /** Parses the arguments (without the program name); on failure `error` says why. */
    static std::optional<Options> parse (const juce::StringArray& args, juce::String& error);

    /** Runs the whole command; reports go to `out`, errors and the progress bar to `err`; plots
        are drawn in `plotStyle`. */
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                    const PlotStyle& plotStyle = {});

    /** How a program that runs the command inside itself (the desktop app) follows it: the
        progress the bar would show (0..1, from the thread that runs the command), and a request
        to stop, asked as often. A stop takes back everything of the run, as a signal does, then
        waits for the work under way and returns exitFailed instead of ending the process. */
    struct Watch
    {
        std::function<void (double)> progress;
        std::function<bool()> stopRequested;
    };
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, const Watch& watch,
                    const PlotStyle& plotStyle = {});

private:
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                    const Watch* watch, const PlotStyle& plotStyle);
};
} // namespace sprael::offline
