#include "app/Exporter.h"

#include "dsp/engine/ProductRules.h"
#include "offline/MasterCommand.h"

#include <sstream>

namespace sprael::app
{
namespace
{
juce::String percent (float value) { return juce::String (value, 1); }

/** What sprael-master prints, without its name at the start of each line. */
juce::String withoutProgramName (const std::string& text)
{
    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (text.c_str()));
    lines.removeEmptyStrings();
    for (auto& line : lines)
        line = line.fromFirstOccurrenceOf ("sprael-master: ", false, false);
    return lines.joinIntoString ("\n");
}
} // namespace

Exporter::~Exporter() { stop(); }

juce::StringArray Exporter::arguments (const Request& request)
{
    juce::StringArray args { request.input.getFullPathName(), "-o", request.output.getFullPathName(), "--seed",
                             juce::String (rules::seedAt (request.seed).name).toLowerCase(), "--water", percent (request.waterPercent),
                             "--sun", percent (request.sunPercent) };
    // The user chose to replace the file; the song itself is never replaced.
    if (request.output.existsAsFile() && request.output != request.input)
        args.add ("--force");
    return args;
}

juce::String Exporter::commandLine (const Request& request)
{
    juce::StringArray quoted { "sprael-master" };
    for (const auto& arg : arguments (request))
        quoted.add (arg.containsAnyOf (" '\"\\$`*?[]()&;|<>") ? "'" + arg.replace ("'", "'\\''") + "'" : arg);
    return quoted.joinIntoString (" ");
}

void Exporter::join()
{
    if (worker.joinable())
        worker.join();
}

bool Exporter::start (const Request& request, const offline::PlotStyle& plotStyle)
{
    if (running.load())
        return false;
    join();
    asked = request;
    outcome = {};
    fraction.store (0.0);
    stopRequested.store (false);
    finished.store (false);
    running.store (true);
    worker = std::thread ([this, plotStyle] {
        // The plot is drawn beside the master by the command itself, into a file of our own
        // that goes once it is read. Its name is unique: a name merely free now may be taken
        // by another export before the command writes it, which the command then refuses.
        const auto plotFile = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("kvl-sprael-export-plot-" + juce::Uuid().toString() + ".png");
        auto args = arguments (asked);
        args.addArray ({ "--plot", plotFile.getFullPathName() });

        offline::MasterCommand::Watch watch;
        watch.progress = [this] (double done) {
            fraction.store (done);
        };
        watch.stopRequested = [this] {
            return stopRequested.load();
        };
        std::ostringstream out, err;
        outcome.status = offline::MasterCommand::run (args, out, err, watch, plotStyle);
        outcome.report = juce::String::fromUTF8 (out.str().c_str()).trimEnd();
        outcome.errors = withoutProgramName (err.str());
        outcome.output = asked.output;
        if (plotFile.existsAsFile())
        {
            outcome.plot = juce::ImageFileFormat::loadFrom (plotFile);
            plotFile.deleteFile();
        }
        fraction.store (1.0);
        finished.store (true);
        running.store (false);
    });
    return true;
}

void Exporter::stop()
{
    stopRequested.store (true);
    join();
}

std::optional<Exporter::Outcome> Exporter::take()
{
    if (! finished.exchange (false))
        return std::nullopt;
    join();
    return std::move (outcome);
}
} // namespace sprael::app
