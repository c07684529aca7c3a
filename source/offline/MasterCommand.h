#pragma once

#include "dsp/EngineSettings.h"
#include "offline/LoudnessPlot.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <ostream>

namespace sprael::offline
{
/** The command line of sprael-master: masters audio files with the plug-in's engine. */
class MasterCommand
{
public:
    struct Options
    {
        juce::Array<juce::File> inputs;
        juce::File output; // -o, one input only
        juce::File outDir; // --out-dir
        int seed = 0; // with --target, the seed nearest to it
        std::optional<double> targetLufs; // --target, in place of the seed's
        std::optional<double> ceilingDbtp; // --ceiling; empty: the limiter's default
        float waterPercent = 100.0f;
        float sunPercent = 0.0f;
        juce::File report; // --report FILE.json
        juce::File plot; // --plot FILE.png
        bool force = false;
        bool album = false; // --album: one level for all inputs
        PlotStyle plotStyle; // not an argument: the caller's look for the plots

        dsp::EngineSettings settings() const;
        /** The loudness Water 100 % aims at and the ceiling, as the render uses them. */
        double target() const;
        double ceiling() const;
    };

    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;
    static constexpr int exitUsage = 2;

    /** Parses the arguments (without the program name); on failure `error` says why. */
    static std::optional<Options> parse (const juce::StringArray& args, juce::String& error);

    /** Runs the whole command; reports go to `out`, errors and the progress bar to `err`; plots
        are drawn in `plotStyle`. */
    static int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                    const PlotStyle& plotStyle = {});

    static const char* usage();
};
} // namespace sprael::offline
