#include "offline/MasterCommand.h"

#include "offline/AlbumMaster.h"
#include "offline/LoudnessPlot.h"
#include "offline/OfflineMaster.h"
#include "offline/cli/InputCheck.h"
#include "offline/cli/Job.h"
#include "offline/cli/OptionTable.h"
#include "offline/cli/Reports.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace sprael::offline
{
namespace
{
constexpr double progressThresholdSeconds = 5.0;

juce::File outputFor (const MasterOptions& options, const juce::File& input)
{
    if (options.output != juce::File())
        return options.output;
    if (options.outDir != juce::File())
        return options.outDir.getChildFile (input.getFileName());
    return input.getSiblingFile (input.getFileNameWithoutExtension() + "-mastered" + input.getFileExtension());
}

juce::File plotFor (const MasterOptions& options, const juce::File& input)
{
    // An album's own plot takes the name given; each song's plot is named after the song.
    if (options.plot == juce::File() || (options.inputs.size() == 1 && ! options.album))
        return options.plot;
    return options.plot.getSiblingFile (options.plot.getFileNameWithoutExtension() + "-"
                                        + input.getFileNameWithoutExtension() + options.plot.getFileExtension());
}

/** Renders the plot into its temporary file; returns the error, if any. */
juce::String writePlot (const MasterResult& result, const juce::String& title, const MasterOptions& options,
                        PendingFile& pending)
{
    const auto image = LoudnessPlot::render (result.in, result.out, options.target(), options.ceiling(), title, options.plotStyle);
    if (! pending.writeWith ([&image] (juce::OutputStream& stream) { return juce::PNGImageFormat().writeImageToStream (image, stream); }))
        return "cannot write the plot " + pending.target().getFullPathName();
    return {};
}

/** Opens the job's input and starts its output; empty (with job.error) when it cannot be mastered. */
std::unique_ptr<juce::AudioFormatReader> openJob (Job& job, juce::AudioFormatManager& formats)
{
    OpenedInput opened;
    job.error = openInput (job.input, formats, opened);
    if (job.error.isNotEmpty())
        return nullptr;
    auto& reader = *opened.reader;
    job.sampleRate = reader.sampleRate;
    job.seconds = static_cast<double> (reader.lengthInSamples) / reader.sampleRate;

    // 32-bit files are written back as 32-bit float, the framework's only 32-bit form.
    job.audio = std::make_unique<AudioOutput> (job.output, *opened.format, job.sampleRate, static_cast<int> (reader.bitsPerSample),
                                               static_cast<int> (reader.numChannels));
    job.error = job.audio->error;
    return job.error.isEmpty() ? std::move (opened.reader) : nullptr;
}

OfflineMaster::OutputConsumer writerOf (Job& job)
{
    return [&audio = *job.audio] (const juce::AudioBuffer<float>& mastered, int start, int length, int position) {
        audio.write (mastered, start, length, position);
    };
}

/** Completes the job's audio and draws its plot, both under temporary names. */
void finishJob (Job& job, const MasterOptions& options)
{
    job.error = job.result.error;
    if (job.error.isEmpty())
        job.error = job.audio->finish();
    if (job.error.isEmpty() && job.plot != juce::File())
    {
        job.plotFile = std::make_unique<PendingFile> (job.plot);
        job.error = writePlot (job.result, job.input.getFileName(), options, *job.plotFile);
    }
}

void masterJob (Job& job, const MasterOptions& options)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto reader = openJob (job, formats);
    if (reader == nullptr)
        return;
    job.result = OfflineMaster::master (
        *reader, options.settings(), [&job] (double fraction) { job.progress = fraction; }, writerOf (job));
    finishJob (job, options);
}

juce::String albumTitle (size_t songs)
{
    return "album of " + juce::String (songs) + " songs";
}

/** What a song of an album that failed is told when it was not the one at fault. */
const juce::String notMastered = "not mastered: another song of the album cannot be read";

/** Masters the jobs as one album. Every song must open and be read whole: the album's level
    depends on all of them, so one that fails fails them all. */
void masterAlbum (std::vector<std::unique_ptr<Job>>& jobs, const MasterOptions& options, Album& album)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<AlbumMaster::Song> songs;
    for (auto& job : jobs)
    {
        readers.push_back (openJob (*job, formats));
        if (readers.back() != nullptr)
            songs.push_back ({ readers.back().get(), writerOf (*job), [&job = *job] (double fraction) {
                                  job.progress = fraction;
                              } });
    }
    if (songs.size() < jobs.size())
    {
        for (auto& job : jobs)
            if (job->error.isEmpty())
                job->error = notMastered;
        return;
    }

    auto mastered = AlbumMaster::master (songs, options.settings(), juce::SystemStats::getNumCpus());
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& job = *jobs[i];
        job.result = std::move (mastered.songs[i]);
        if (job.result.error.isEmpty() && mastered.error.isNotEmpty())
            job.result.error = notMastered;
        finishJob (job, options);
    }
    album.result = std::move (mastered.album);
    if (options.plot != juce::File())
    {
        album.plotFile = std::make_unique<PendingFile> (options.plot);
        album.error = writePlot (album.result, albumTitle (jobs.size()), options, *album.plotFile);
    }
}

/** A job's finished files. */
std::vector<PendingFile*> filesOf (Job& job)
{
    std::vector<PendingFile*> files { &job.audio->pending };
    if (job.plotFile != nullptr)
        files.push_back (job.plotFile.get());
    return files;
}

/** Drops every job's finished files: none of a job's outputs may appear without the others. */
void discardJobs (std::vector<std::unique_ptr<Job>>& jobs)
{
    for (auto& job : jobs)
    {
        job->audio.reset();
        job->plotFile.reset();
    }
}

void drawProgress (std::ostream& err, double fraction)
{
    constexpr int width = 30;
    const int filled = juce::jlimit (0, width, static_cast<int> (fraction * width));
    err << "\r[" << std::string (static_cast<size_t> (filled), '#') << std::string (static_cast<size_t> (width - filled), '.')
        << "] " << juce::roundToInt (fraction * 100.0) << " %" << std::flush;
}

/** Workers count the jobs they finish here; the progress bar waits on it between redraws and
    wakes as soon as the last is done, rather than at its next tick. */
class Finishing
{
public:
    explicit Finishing (size_t jobCount) : total (jobCount) {}

    void finishOne()
    {
        if (++finished >= total)
            allFinished.signal();
    }
    void finishAll()
    {
        finished = total;
        allFinished.signal();
    }
    bool done() const { return finished.load() >= total; }
    void waitForRedraw() { allFinished.wait (100); }

private:
    const size_t total;
    std::atomic<size_t> finished { 0 };
    juce::WaitableEvent allFinished { true };
};

/** Draws the jobs' progress (when asked) until they are all finished. */
void showProgressUntil (const std::vector<std::unique_ptr<Job>>& jobs, std::ostream& err, bool showProgress, Finishing& finishing)
{
    bool drawn = false;
    while (showProgress && ! finishing.done())
    {
        double done = 0.0, seconds = 0.0;
        for (const auto& job : jobs)
        {
            done += job->progress.load();
            seconds += job->seconds;
        }
        // Short files finish before a bar would help.
        if (seconds > progressThresholdSeconds)
        {
            drawProgress (err, done / static_cast<double> (jobs.size()));
            drawn = true;
        }
        finishing.waitForRedraw();
    }
    if (drawn)
        err << "\r" << std::string (40, ' ') << "\r" << std::flush;
}

/** Masters every job, one per core, drawing a progress bar when asked. */
void runJobs (std::vector<std::unique_ptr<Job>>& jobs, const MasterOptions& options, std::ostream& err,
              bool showProgress)
{
    std::atomic<size_t> next { 0 };
    Finishing finishing (jobs.size());
    const auto worker = [&] {
        for (size_t index = next++; index < jobs.size(); index = next++)
        {
            masterJob (*jobs[index], options);
            finishing.finishOne();
        }
    };

    const auto threads = std::min (jobs.size(), static_cast<size_t> (std::max (1, juce::SystemStats::getNumCpus())));
    std::vector<std::thread> pool;
    for (size_t i = 0; i < threads; ++i)
        pool.emplace_back (worker);
    showProgressUntil (jobs, err, showProgress, finishing);
    for (auto& thread : pool)
        thread.join();
}

/** Masters the jobs as one album, drawing a progress bar when asked. */
void runAlbum (std::vector<std::unique_ptr<Job>>& jobs, const MasterOptions& options, std::ostream& err,
               bool showProgress, Album& album)
{
    Finishing finishing (jobs.size());
    std::thread worker ([&] {
        masterAlbum (jobs, options, album);
        finishing.finishAll();
    });
    showProgressUntil (jobs, err, showProgress, finishing);
    worker.join();
}

juce::String checkOutputs (const MasterOptions& options, const std::vector<std::unique_ptr<Job>>& jobs)
{
    for (const auto& job : jobs)
    {
        if (! job->output.getParentDirectory().isDirectory())
            return "output folder does not exist: " + job->output.getParentDirectory().getFullPathName();
        for (const auto& other : jobs)
            if (other != job && other->input == job->output)
                return job->output.getFullPathName() + " is also an input";
        if (job->output == job->input && ! options.force)
            return job->output.getFullPathName() + " would overwrite its input (add --force to allow)";
        for (const auto& other : jobs)
            if (other != job && other->output == job->output)
                return "two inputs would write " + job->output.getFullPathName();
    }
    for (const auto& extra : { options.report, options.plot })
        if (extra != juce::File() && ! extra.getParentDirectory().isDirectory())
            return "folder does not exist: " + extra.getParentDirectory().getFullPathName();

    // Nothing the user already has is replaced unless asked for, before any work starts.
    if (! options.force)
    {
        std::vector<juce::File> targets { options.report };
        for (const auto& job : jobs)
        {
            targets.push_back (job->output);
            targets.push_back (job->plot);
        }
        for (const auto& target : targets)
            if (target != juce::File() && target.exists())
                return target.getFullPathName() + " exists (add --force to overwrite)";
    }
    return {};
}

/** Moves every job's files into place, each job on its own, and reports on each. */
int commitJobs (std::vector<std::unique_ptr<Job>>& jobs, const MasterOptions& options, std::ostream& out, std::ostream& err)
{
    int status = MasterCommand::exitOk;
    for (const auto& job : jobs)
    {
        if (job->error.isEmpty())
            job->error = commitTogether (filesOf (*job));
        if (job->error.isNotEmpty())
        {
            err << "sprael-master: " << job->input.getFullPathName() << ": " << job->error << "\n";
            status = MasterCommand::exitFailed;
        }
        else
            out << textReport (*job, options.target(), options.ceiling(), true) << std::flush;
    }
    discardJobs (jobs);
    return status;
}

/** Moves all the album's files into place, or none of them, and reports on the songs and the album. */
int commitAlbum (std::vector<std::unique_ptr<Job>>& jobs, Album& album, const MasterOptions& options,
                 std::ostream& out, std::ostream& err)
{
    bool failed = album.error.isNotEmpty();
    if (failed)
        err << "sprael-master: " << album.error << "\n";
    std::vector<PendingFile*> files;
    for (const auto& job : jobs)
    {
        if (job->error.isNotEmpty())
        {
            if (job->error != notMastered)
                err << "sprael-master: " << job->input.getFullPathName() << ": " << job->error << "\n";
            failed = true;
        }
        else
            for (auto* file : filesOf (*job))
                files.push_back (file);
    }
    if (album.plotFile != nullptr)
        files.push_back (album.plotFile.get());
    if (! failed)
        if (const auto problem = commitTogether (files); problem.isNotEmpty())
        {
            err << "sprael-master: " << problem << "\n";
            failed = true;
        }
    discardJobs (jobs);
    album.plotFile.reset();
    if (failed)
    {
        err << "sprael-master: the album was not written\n";
        return MasterCommand::exitFailed;
    }

    for (const auto& job : jobs)
        out << textReport (*job, options.target(), options.ceiling(), false);
    out << textReport (albumTitle (jobs.size()), album.result, options.target(), options.ceiling(), true) << std::flush;
    return MasterCommand::exitOk;
}

} // namespace

int MasterCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                        const PlotStyle& plotStyle)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        out << usageText();
        return exitOk;
    }

    juce::String error;
    auto options = parseCommandLine (args, error);
    if (! options)
    {
        err << "sprael-master: " << error << "\n"
            << usageText();
        return exitUsage;
    }
    options->plotStyle = plotStyle;

    std::vector<std::unique_ptr<Job>> jobs;
    for (const auto& input : options->inputs)
    {
        auto job = std::make_unique<Job>();
        job->input = input;
        job->output = outputFor (*options, input);
        job->plot = plotFor (*options, input);
        jobs.push_back (std::move (job));
    }

    if (const auto problem = checkOutputs (*options, jobs); problem.isNotEmpty())
    {
        err << "sprael-master: " << problem << "\n";
        return exitUsage;
    }

    Album album;
    if (options->album)
        runAlbum (jobs, *options, err, showProgress, album);
    else
        runJobs (jobs, *options, err, showProgress);

    // Each input's audio, plot and report appear together or not at all; an album's songs too.
    juce::Array<juce::var> reports;
    for (const auto& job : jobs)
        reports.add (jsonReport (*job, *options));
    std::unique_ptr<PendingFile> report;
    if (options->report != juce::File())
    {
        report = std::make_unique<PendingFile> (options->report);
        const auto json = options->album ? albumJson (album, reports, *options) : juce::var (reports);
        if (const auto problem = writeReport (json, *report); problem.isNotEmpty())
        {
            discardJobs (jobs);
            err << "sprael-master: " << problem << "; nothing was written\n";
            return exitFailed;
        }
    }

    int status = options->album ? commitAlbum (jobs, album, *options, out, err) : commitJobs (jobs, *options, out, err);

    if (report != nullptr && ! report->commit())
    {
        err << "sprael-master: cannot move the report to " << options->report.getFullPathName() << "\n";
        status = exitFailed;
    }
    return status;
}

std::optional<MasterCommand::Options> MasterCommand::parse (const juce::StringArray& args, juce::String& error)
{
    return parseCommandLine (args, error);
}
} // namespace sprael::offline
