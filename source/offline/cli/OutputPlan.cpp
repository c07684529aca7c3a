/*
 * Lists the files a run will write and returns the first reason not to start, or an empty string.
 * The list pairs each file as it was named, used in messages and existence tests, with its
 * resolved place, used to tell whether two paths are one file. Outputs are resolved by folder only
 * and inputs to the end of their links, because writing replaces a link but reading follows it.
 * The checks only look at the disk and change nothing on it.
 */
#include "offline/cli/OutputPlan.h"

#include <filesystem>
#include <system_error>

namespace sprael::offline
{
namespace
{
std::filesystem::path pathOf (const juce::File& file)
{
    // As char8_t the bytes are read as UTF-8 on every platform; plain char would be taken in the
    // native narrow encoding, which on Windows need not be UTF-8.
    return std::filesystem::path (reinterpret_cast<const char8_t*> (file.getFullPathName().toRawUTF8()));
}

juce::File fileOf (const std::filesystem::path& path)
{
    const auto text = path.u8string();
    return juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (text.c_str()), static_cast<int> (text.size())));
}

/** The real path of what exists of `file`, the rest taken as written with `..` resolved. */
juce::File resolved (const juce::File& file)
{
    std::error_code error;
    const auto path = std::filesystem::weakly_canonical (pathOf (file), error);
    // A path that cannot be resolved is compared as it was written instead of stopping the run.
    return error || path.empty() ? file : fileOf (path);
}

/** One file the run will write, and what it is, for the messages. */
struct Planned
{
    juce::File file;
    juce::File place;
    juce::String what;
    const Job* job = nullptr; // whose master it is; null for the rest
};

std::vector<Planned> plan (const MasterOptions& options, const std::vector<std::unique_ptr<Job>>& jobs)
{
    std::vector<Planned> files;
    const auto add = [&files] (const juce::File& file, const juce::String& what, const Job* master) {
        // A default File stands for an option not given, so callers add plots and the report
        // without testing first.
        if (file != juce::File())
            files.push_back ({ file, placeOf (file), what, master });
    };
    for (const auto& job : jobs)
    {
        const auto name = job->input.getFileName();
        for (const auto& output : job->outputs)
            add (output, "the master of " + name, job.get());
        add (job->plot, "the plot of " + name, nullptr);
    }
    if (options.album)
        add (options.plot, "the album's plot", nullptr);
    add (options.report, "the report", nullptr);
    return files;
}

/** FLAC holds no float: --bits 32f asks for what a .flac file cannot be. */
juce::String checkWordLength (const Planned& output, const MasterOptions& options)
{
    if (output.job != nullptr && options.bits == 32 && output.file.hasFileExtension (".flac"))
        return "FLAC holds no float samples: --bits 32f needs a WAV or AIFF output, not " + output.file.getFullPathName();
    return {};
}

juce::String checkFolder (const Planned& output, const MasterOptions& options)
{
    const auto folder = output.file.getParentDirectory();
    if (output.file.isDirectory())
        return output.file.getFullPathName() + " is a folder";
    // With --out-dir a master's folder may still be missing, so only something other than a folder
    // standing in its place is refused.
    if (output.job != nullptr && options.outDir != juce::File())
        return options.outDir.exists() && ! options.outDir.isDirectory() ? "not a folder: " + options.outDir.getFullPathName()
                                                                         : juce::String(); // made when missing
    // A plot or report may go straight into the --out-dir folder before it exists, but not deeper:
    // with --out-dir new, new/r.json passes and new/sub/r.json needs new/sub to be there.
    const bool madeByTheRun = options.outDir != juce::File() && placeOf (folder) == placeOf (options.outDir);
    if (! folder.isDirectory() && ! madeByTheRun)
        return (output.job != nullptr ? "output folder does not exist: " : "folder does not exist: ") + folder.getFullPathName();
    return {};
}

juce::String checkCollisions (const std::vector<Planned>& files)
{
    for (size_t i = 0; i < files.size(); ++i)
        for (size_t j = i + 1; j < files.size(); ++j)
            if (files[i].place == files[j].place)
            {
                auto first = files[i].what, second = files[j].what;
                // Two outputs of one job share one description, as with -o a.wav -o ./a.wav. The
                // null test keeps plots and the report, which all have a null job, out of this
                // branch.
                if (files[i].job != nullptr && files[i].job == files[j].job)
                    return files[j].file.getFullPathName() + " would be written twice: both are " + first;
                if (first == second && files[i].job != nullptr && files[j].job != nullptr)
                {
                    // Inputs of the same name from different folders, such as x/a.wav and y/a.wav,
                    // would read alike, so their full paths tell them apart.
                    first = "the master of " + files[i].job->input.getFullPathName();
                    second = "the master of " + files[j].job->input.getFullPathName();
                }
                return files[j].file.getFullPathName() + " would be written twice: as " + first + " and as " + second;
            }
    return {};
}

juce::String checkInputs (const std::vector<Planned>& files, const std::vector<std::unique_ptr<Job>>& jobs, bool force)
{
    for (const auto& output : files)
        for (const auto& job : jobs)
        {
            if (output.place != realFileOf (job->input))
                continue;
            // Not even --force lets a plot, the report or another input's master replace an input.
            // An input given twice stops here as well when written over itself, since its master
            // matches the other job's input.
            if (output.job != job.get())
                return output.file.getFullPathName() + " is also an input";
            if (! force)
                return output.file.getFullPathName() + " would overwrite its input (add --force to allow)";
        }
    return {};
}
} // namespace

juce::File placeOf (const juce::File& output)
{
    // Only the folder is resolved; resolving the whole path would follow a link at the output's
    // own name and compare the link's target instead.
    return resolved (output.getParentDirectory()).getChildFile (output.getFileName());
}

juce::File realFileOf (const juce::File& input)
{
    return resolved (input);
}

juce::String checkOutputs (const MasterOptions& options, const std::vector<std::unique_ptr<Job>>& jobs)
{
    const auto files = plan (options, jobs);
    for (const auto& output : files)
    {
        if (const auto problem = checkWordLength (output, options); problem.isNotEmpty())
            return problem;
        if (const auto problem = checkFolder (output, options); problem.isNotEmpty())
            return problem;
    }
    // Comes before the test for existing files, which would otherwise answer first with its
    // general message, as an input that is about to be overwritten exists already.
    if (const auto problem = checkInputs (files, jobs, options.force); problem.isNotEmpty())
        return problem;
    if (const auto problem = checkCollisions (files); problem.isNotEmpty())
        return problem;

    // Nothing the user already has is replaced unless asked for, before any work starts.
    if (! options.force)
        for (const auto& output : files)
            if (output.file.exists() || output.file.isSymbolicLink()) // a link to nothing is there too
                return output.file.getFullPathName() + " exists (add --force to overwrite)";
    return {};
}
} // namespace sprael::offline
