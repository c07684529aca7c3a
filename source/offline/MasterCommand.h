#pragma once

#include "offline/LoudnessPlot.h"
#include "offline/cli/Options.h"

#include <juce_core/juce_core.h>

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
};
} // namespace sprael::offline
