#include "offline/MasterCommand.h"

#include "offline/AlbumMaster.h"
#include "offline/LoudnessPlot.h"
#include "offline/OfflineMaster.h"
#include "offline/cli/InputCheck.h"
#include "offline/cli/Job.h"
#include "offline/cli/OptionTable.h"
#include "offline/cli/OutputPlan.h"
#include "offline/cli/Reports.h"
#include "offline/cli/StopSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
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
std::unique_ptr<juce::AudioFormatReader> openJob (Job& job)
{
    OpenedInput opened;
    job.error = openInput (job.input, opened);
    if (job.error.isNotEmpty())
        return nullptr;
    auto& reader = *opened.reader;
    job.sampleRate = reader.sampleRate;
    job.seconds = static_cast<double> (reader.lengthInSamples) / reader.sampleRate;

    const juce::ScopedLock lock (job.guard);
    if (job.stopped)
    {
        job.error = "stopped";
        return nullptr;
    }
    job.audio = std::make_unique<AudioOutput> (job.output, opened.format, job.sampleRate, static_cast<int> (reader.numChannels));
    job.error = job.audio->error;
    return job.error.isEmpty() ? std::move (opened.reader) : nullptr;
}

OfflineMaster::OutputConsumer writerOf (Job& job)
{
    return [&job] (const juce::AudioBuffer<float>& mastered, int start, int length, int position) {
        const juce::ScopedLock lock (job.guard);
        if (job.audio != nullptr) // taken back when the run stops
            job.audio->write (mastered, start, length, position);
    };
}

std::function<void (double)> progressOf (Job& job)
{
    return [&job] (double fraction) {
        job.progress = job.passes.update (fraction);
    };
}

/** Completes the job's audio and draws its plot, both under temporary names. */
void finishJob (Job& job, const MasterOptions& options)
{
    const juce::ScopedLock lock (job.guard);
    if (job.stopped)
        return;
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
    const auto reader = openJob (job);
    if (reader == nullptr)
        return;
    job.result = OfflineMaster::master (*reader, options.settings(), progressOf (job), writerOf (job));
    job.result.error = readingFault (*reader, job.result.error);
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
    std::vector<std::unique_ptr<juce::AudioFormatReader>> readers;
    std::vector<AlbumMaster::Song> songs;
    for (auto& job : jobs)
    {
        readers.push_back (openJob (*job));
        if (readers.back() != nullptr)
            songs.push_back ({ readers.back().get(), writerOf (*job), progressOf (*job) });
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
        job.result.error = readingFault (*readers[i], job.result.error);
        if (job.result.error.isEmpty() && mastered.error.isNotEmpty())
            job.result.error = notMastered;
        finishJob (job, options);
    }
    album.result = std::move (mastered.album);
    const juce::ScopedLock lock (album.guard);
    if (options.plot != juce::File() && ! album.stopped)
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

/** Drops every file of the run not yet in place (all of them, while the work goes on); what is
    in place stays. Nothing is written for a job after this. */
void dropPending (std::vector<std::unique_ptr<Job>>& jobs, Album& album)
{
    for (auto& job : jobs)
    {
        const juce::ScopedLock lock (job->guard);
        job->stopped = true;
        job->audio.reset();
        job->plotFile.reset();
    }
    const juce::ScopedLock lock (album.guard);
    album.stopped = true;
    album.plotFile.reset();
}

/** Removes files already moved into place, when what belongs with them could not follow, and
    puts back what they replaced. */
void takeBack (const std::vector<Job*>& committed)
{
    for (auto* job : committed)
        for (auto* file : filesOf (*job))
            file->takeBack();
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

/** One run of the command: its jobs, the album they may make, and what it made itself. */
struct Run
{
    const MasterOptions& options;
    std::ostream& out;
    std::ostream& err;
    bool showProgress;
    std::vector<std::unique_ptr<Job>> jobs;
    Album album;
    juce::File madeFolder; // the highest folder the run made for --out-dir
    const MasterCommand::Watch* watch = nullptr; // a program's own, when it runs the command inside itself
    bool stopped = false; // the watch asked to stop, and everything of the run is taken back
};

/** Makes the --out-dir folder (and those above it) when it is missing. */
juce::String makeOutDir (Run& run)
{
    const auto& folder = run.options.outDir;
    if (folder == juce::File() || folder.isDirectory())
        return {};
    auto highest = folder;
    while (! highest.getParentDirectory().exists() && highest.getParentDirectory() != highest)
        highest = highest.getParentDirectory();
    if (folder.createDirectory().failed())
        return "cannot make the output folder " + folder.getFullPathName();
    run.madeFolder = highest;
    return {};
}

/** A folder the run made and left without a file goes again. */
void removeMadeFolderIfEmpty (const Run& run)
{
    if (run.madeFolder != juce::File() && run.madeFolder.findChildFiles (juce::File::findFiles, true).isEmpty())
        run.madeFolder.deleteRecursively();
}

/** A signal asked the run to stop: everything of it goes, and the process ends without waiting
    for the workers (they write nothing more). */
[[noreturn]] void stopRun (Run& run, int signal)
{
    dropPending (run.jobs, run.album);
    removeMadeFolderIfEmpty (run);
    run.err << "sprael-master: stopped by " << StopSignal::name (signal) << "; nothing was written\n"
            << std::flush;
    StopSignal::endProcess (signal);
}

/** Draws the jobs' progress (when asked) until they are all finished, and stops the run if a
    signal asks for it meanwhile. The bar shows the mean of the jobs' parts, each of which never
    goes back. */
void watchUntilDone (Run& run, Finishing& finishing)
{
    bool drawn = false;
    while (! finishing.done())
    {
        if (const int signal = StopSignal::received())
            stopRun (run, signal);
        if (run.watch != nullptr && run.watch->stopRequested && ! run.stopped && run.watch->stopRequested())
        {
            dropPending (run.jobs, run.album);
            run.stopped = true;
        }
        double done = 0.0, seconds = 0.0;
        for (const auto& job : run.jobs)
        {
            done += job->progress.load();
            seconds += job->seconds;
        }
        if (run.watch != nullptr && run.watch->progress)
            run.watch->progress (done / static_cast<double> (run.jobs.size()));
        // Short files finish before a bar would help.
        if (run.showProgress && seconds > progressThresholdSeconds)
        {
            drawProgress (run.err, done / static_cast<double> (run.jobs.size()));
            drawn = true;
        }
        finishing.waitForRedraw();
    }
    if (drawn)
        run.err << "\r" << std::string (40, ' ') << "\r" << std::flush;
}

/** Masters every job, one per core. */
void runJobs (Run& run)
{
    std::atomic<size_t> next { 0 };
    Finishing finishing (run.jobs.size());
    const auto worker = [&] {
        for (size_t index = next++; index < run.jobs.size(); index = next++)
        {
            masterJob (*run.jobs[index], run.options);
            finishing.finishOne();
        }
    };

    const auto threads = std::min (run.jobs.size(), static_cast<size_t> (std::max (1, juce::SystemStats::getNumCpus())));
    std::vector<std::thread> pool;
    for (size_t i = 0; i < threads; ++i)
        pool.emplace_back (worker);
    watchUntilDone (run, finishing);
    for (auto& thread : pool)
        thread.join();
}

/** Masters the jobs as one album. */
void runAlbum (Run& run)
{
    Finishing finishing (run.jobs.size());
    std::thread worker ([&] {
        masterAlbum (run.jobs, run.options, run.album);
        finishing.finishAll();
    });
    watchUntilDone (run, finishing);
    worker.join();
}

/** Writes the JSON report of the jobs given under its temporary name; empty when there are none
    (a report appears only beside what it describes). Returns the error, if any. */
juce::String writeJobsReport (std::unique_ptr<PendingFile>& report, const std::vector<Job*>& jobs, const MasterOptions& options)
{
    report.reset();
    if (options.report == juce::File() || jobs.empty())
        return {};
    juce::Array<juce::var> entries;
    for (const auto* job : jobs)
        entries.add (jsonReport (*job, options));
    report = std::make_unique<PendingFile> (options.report);
    return writeReport (juce::var (entries), *report);
}

/** Moves each job's files into place, each job on its own, then the report of those that are
    in place. The report is written before anything moves, and again should a job fail to move;
    if it cannot be put in place, the masters it describes are taken back. */
int commitJobs (Run& run)
{
    std::vector<Job*> ready, committed;
    for (const auto& job : run.jobs)
        if (job->error.isEmpty())
            ready.push_back (job.get());
    std::unique_ptr<PendingFile> report;
    if (const auto problem = writeJobsReport (report, ready, run.options); problem.isNotEmpty())
    {
        dropPending (run.jobs, run.album);
        run.err << "sprael-master: " << problem << "; nothing was written\n";
        return MasterCommand::exitFailed;
    }

    int status = MasterCommand::exitOk;
    for (const auto& job : run.jobs)
    {
        if (job->error.isEmpty())
            job->error = commitTogether (filesOf (*job));
        if (job->error.isNotEmpty())
        {
            run.err << "sprael-master: " << job->input.getFullPathName() << ": " << job->error << "\n";
            status = MasterCommand::exitFailed;
        }
        else
            committed.push_back (job.get());
    }

    auto problem = committed.size() < ready.size() ? writeJobsReport (report, committed, run.options) : juce::String();
    if (problem.isEmpty() && report != nullptr && ! report->commit())
        problem = "cannot move the report to " + run.options.report.getFullPathName();
    if (problem.isNotEmpty())
    {
        takeBack (committed);
        committed.clear();
        run.err << "sprael-master: " << problem << "; nothing was written\n";
        status = MasterCommand::exitFailed;
    }
    dropPending (run.jobs, run.album);

    for (const auto* job : committed)
        run.out << textReport (*job, run.options.target(), run.options.ceiling(), true);
    run.out << std::flush;
    return status;
}

/** Moves all the album's files into place (the songs, the plots and then the report), or none of
    them, and reports on the songs and the album. */
int commitAlbum (Run& run)
{
    auto& album = run.album;
    bool failed = album.error.isNotEmpty();
    if (failed)
        run.err << "sprael-master: " << album.error << "\n";
    std::vector<PendingFile*> files;
    juce::Array<juce::var> entries;
    for (const auto& job : run.jobs)
    {
        if (job->error.isNotEmpty())
        {
            if (job->error != notMastered)
                run.err << "sprael-master: " << job->input.getFullPathName() << ": " << job->error << "\n";
            failed = true;
            continue;
        }
        for (auto* file : filesOf (*job))
            files.push_back (file);
        entries.add (jsonReport (*job, run.options));
    }
    if (album.plotFile != nullptr)
        files.push_back (album.plotFile.get());

    std::unique_ptr<PendingFile> report;
    if (! failed && run.options.report != juce::File())
    {
        report = std::make_unique<PendingFile> (run.options.report);
        files.push_back (report.get());
        if (const auto problem = writeReport (albumJson (album, entries, run.options), *report); problem.isNotEmpty())
        {
            run.err << "sprael-master: " << problem << "\n";
            failed = true;
        }
    }
    if (! failed)
        if (const auto problem = commitTogether (files); problem.isNotEmpty())
        {
            run.err << "sprael-master: " << problem << "\n";
            failed = true;
        }
    dropPending (run.jobs, album);
    if (failed)
    {
        run.err << "sprael-master: the album was not written\n";
        return MasterCommand::exitFailed;
    }

    for (const auto& job : run.jobs)
        run.out << textReport (*job, run.options.target(), run.options.ceiling(), false);
    run.out << textReport (albumTitle (run.jobs.size()), album.result, run.options.target(), run.options.ceiling(), true) << std::flush;
    return MasterCommand::exitOk;
}

} // namespace

int MasterCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                        const PlotStyle& plotStyle)
{
    return run (args, out, err, showProgress, nullptr, plotStyle);
}

int MasterCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err, const Watch& watch,
                        const PlotStyle& plotStyle)
{
    return run (args, out, err, false, &watch, plotStyle);
}

int MasterCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                        const Watch* watch, const PlotStyle& plotStyle)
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

    Run run { *options, out, err, showProgress, {}, {}, {}, watch };
    for (const auto& input : options->inputs)
    {
        auto job = std::make_unique<Job>();
        job->input = input;
        job->output = outputFor (*options, input);
        job->plot = plotFor (*options, input);
        run.jobs.push_back (std::move (job));
    }

    // A fault in what the command asks for is one line, without the usage: the line is all it is.
    if (const auto problem = checkOutputs (*options, run.jobs); problem.isNotEmpty())
    {
        err << "sprael-master: " << problem << "\n";
        return exitUsage;
    }
    if (const auto problem = makeOutDir (run); problem.isNotEmpty())
    {
        err << "sprael-master: " << problem << "\n";
        return exitFailed;
    }

    if (options->album)
        runAlbum (run);
    else
        runJobs (run);

    // The outputs move into place only from here on; a signal that comes later waits for them.
    if (const int signal = StopSignal::received())
        stopRun (run, signal);
    if (run.stopped)
    {
        removeMadeFolderIfEmpty (run);
        err << "sprael-master: stopped; nothing was written\n"
            << std::flush;
        return exitFailed;
    }
    const int status = options->album ? commitAlbum (run) : commitJobs (run);
    removeMadeFolderIfEmpty (run);
    return status;
}

std::optional<MasterCommand::Options> MasterCommand::parse (const juce::StringArray& args, juce::String& error)
{
    return parseCommandLine (args, error);
}
} // namespace sprael::offline
