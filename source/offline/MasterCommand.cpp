#include "offline/MasterCommand.h"

#include "offline/AlbumMaster.h"
#include "offline/LoudnessPlot.h"
#include "offline/OfflineMaster.h"
#include "offline/cli/CodecCeiling.h"
#include "offline/cli/InputCheck.h"
#include "offline/cli/Job.h"
#include "offline/cli/OptionTable.h"
#include "offline/cli/OutputPlan.h"
#include "offline/cli/Reports.h"
#include "offline/cli/StopSignal.h"
#include "offline/delivery/CodecCheck.h"
#include "offline/delivery/CodecDips.h"
#include "offline/delivery/ResampledReader.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace sprael::offline
{
namespace
{
constexpr double progressThresholdSeconds = 5.0;

/** Every file an input's master is written to: the -o files, or one per --formats extension (the
    input's own without it), in --out-dir under the input's name or beside it as NAME-mastered. */
juce::Array<juce::File> outputsFor (const MasterOptions& options, const juce::File& input)
{
    if (! options.outputs.isEmpty())
        return options.outputs;
    juce::StringArray extensions;
    for (const auto& format : options.formats)
        extensions.add ("." + format);
    if (extensions.isEmpty())
        extensions.add (input.getFileExtension());
    juce::Array<juce::File> files;
    const auto name = input.getFileNameWithoutExtension();
    for (const auto& extension : extensions)
        files.add (options.outDir != juce::File() ? options.outDir.getChildFile (name + extension)
                                                  : input.getSiblingFile (name + "-mastered" + extension));
    return files;
}

bool sameCodec (const LossyCodec& a, const LossyCodec& b)
{
    return a.format() == b.format() && a.bitrateKbps() == b.bitrateKbps() && a.resampling() == b.resampling();
}

/** The codecs checked after each master of the input: those of its lossy files (their files
    kept for writing), then those --codec-safe names that are not among them. */
std::vector<CodecCheck::Codec> codecsFor (const Job& job, const MasterOptions& options)
{
    std::vector<CodecCheck::Codec> codecs;
    const auto add = [&codecs] (const LossyCodec& codec, bool whole) {
        for (const auto& known : codecs)
            if (sameCodec (known.codec, codec))
                return;
        codecs.push_back ({ codec, whole });
    };
    for (const auto& file : job.outputs)
        if (const auto format = LossyCodec::formatForFile (file))
            add (LossyCodec (*format, options.bitrateKbps), true);
    // A platform converts the rate as the ffmpeg tool does, not as our own files are made.
    for (const auto& codec : options.codecSafe)
        add (LossyCodec (codec.format(), codec.bitrateKbps(), LossyCodec::Resampling::asFfmpegTool), false);
    return codecs;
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

/** The reader a job is mastered from (at the delivery rate), and the input file's own reader
    under it, which knows why reading stopped short. */
struct OpenedJob
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    const juce::AudioFormatReader* file = nullptr;
};

/** Starts the job's outputs; returns the error, if any. */
juce::String startOutputs (Job& job, const MasterOptions& options, const FileFormat& inputFormat, int channels, int length)
{
    for (const auto& file : job.outputs)
    {
        if (LossyCodec::formatForFile (file))
        {
            job.lossy.push_back (std::make_unique<LossyOutput> (file, options.bitrateKbps));
            job.outputFormats.add (job.lossy.back()->codec().summary());
            continue;
        }
        job.audio.push_back (std::make_unique<AudioOutput> (file, inputFormat, options.bits, options.dither, job.sampleRate, channels));
        job.outputFormats.add (job.audio.back()->format().describe());
        if (job.audio.back()->error.isNotEmpty())
            return job.audio.back()->error;
    }
    if (! job.codecs.empty())
    {
        job.master.setSize (channels, length);
        job.undipped.setSize (channels, length);
        if (! job.audio.empty())
            job.audio.front()->keepWrittenIn (&job.master);
    }
    return {};
}

/** Opens the job's input (converted to --rate), checks its codecs and starts its outputs; no
    reader (with job.error) when it cannot be mastered. */
OpenedJob openJob (Job& job, const MasterOptions& options)
{
    OpenedInput opened;
    job.error = openInput (job.input, opened);
    if (job.error.isNotEmpty())
        return {};
    OpenedJob result { std::move (opened.reader), nullptr };
    result.file = result.reader.get();
    job.inputSampleRate = result.reader->sampleRate;
    if (options.sampleRate && *options.sampleRate != job.inputSampleRate)
        if ((result.reader = ResampledReader::create (std::move (result.reader), *options.sampleRate, job.error)) == nullptr)
            return {};
    auto& reader = *result.reader;
    job.sampleRate = reader.sampleRate;
    job.seconds = static_cast<double> (reader.lengthInSamples) / reader.sampleRate;
    const int channels = static_cast<int> (reader.numChannels);
    for (const auto& codec : job.codecs)
        if ((job.error = codec.codec.check (job.sampleRate, channels)).isNotEmpty())
            return {};

    const juce::ScopedLock lock (job.guard);
    if (job.stopped)
    {
        job.error = "stopped";
        return {};
    }
    job.error = startOutputs (job, options, opened.format, channels, static_cast<int> (reader.lengthInSamples));
    return job.error.isEmpty() ? std::move (result) : OpenedJob {};
}

OfflineMaster::OutputConsumer writerOf (Job& job)
{
    return [&job] (const juce::AudioBuffer<float>& mastered, int start, int length, int position) {
        const juce::ScopedLock lock (job.guard);
        if (job.stopped) // the files are taken back when the run stops
            return;
        for (auto& audio : job.audio)
            audio->write (mastered, start, length, position);
        // Without a file of its own to take them from, the codecs take the float master.
        const int kept = job.audio.empty() ? std::min (length, job.master.getNumSamples() - position) : 0;
        for (int c = 0; c < job.master.getNumChannels() && kept > 0; ++c)
            job.master.copyFrom (c, position, mastered, c, start, kept);
        const int undipped = std::min (length, job.undipped.getNumSamples() - position);
        for (int c = 0; c < job.undipped.getNumChannels() && undipped > 0; ++c)
            job.undipped.copyFrom (c, position, mastered, c, start, undipped);
    };
}

/** The bar's part of the job. A codec check may master the file again, so the bar is full only
    when the job is (finishJob), and another master's listening counts with its passes. */
std::function<void (double)> progressOf (Job& job)
{
    return [&job] (double fraction) {
        if (fraction >= 1.0 || (job.masterings > 1 && fraction < 0.5))
            return;
        job.progress = job.passes.update (fraction);
    };
}

/** Measures what the codecs make of the jobs' masters (one job, or an album's songs, which share
    their codecs) into each job's codec outcome; false when a codec fails (the job's error then). */
bool readCodecs (const std::vector<Job*>& jobs, double ceilingDbtp)
{
    const auto& codecs = jobs.front()->codecs;
    std::vector<CodecCheck::Master> masters;
    masters.reserve (jobs.size());
    for (const auto* job : jobs)
        masters.push_back ({ &job->master, job->sampleRate, job->input.getFileNameWithoutExtension() });
    auto readings = CodecCheck::measure (masters, codecs, juce::SystemStats::getNumCpus());

    bool failed = false;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        auto& outcome = jobs[i]->codecOutcome;
        outcome.readings.clear();
        outcome.held = true;
        for (size_t c = 0; c < codecs.size(); ++c)
        {
            auto& reading = readings[i][c];
            if (reading.error.isNotEmpty() && jobs[i]->error.isEmpty())
                jobs[i]->error = reading.error;
            failed = failed || reading.error.isNotEmpty();
            outcome.held = outcome.held && reading.error.isEmpty() && reading.truePeakDb <= ceilingDbtp + rules::ceilingHoldDb + 1.0e-9;
            outcome.readings.push_back ({ codecs[c].codec, reading.truePeakDb, std::move (reading.bytes), std::move (reading.blockPeaks) });
        }
    }
    return ! failed;
}

/** Each codec's decoded true peak beyond the blocks left to dips (CodecDips::peakBeyondDips),
    the highest over the jobs. */
std::vector<double> peaksBeyondDips (const std::vector<Job*>& jobs)
{
    std::vector<double> highest (jobs.front()->codecs.size(), rules::noReading);
    for (const auto* job : jobs)
        for (size_t c = 0; c < job->codecOutcome.readings.size(); ++c)
            highest[c] = std::max (highest[c], CodecDips::peakBeyondDips (job->codecOutcome.readings[c].blockPeaks));
    return highest;
}

/** Reads the codecs of the jobs' masters; true when the ceiling asks for another master, for the
    peaks beyond those left to dips, over all the songs of an album, which share their ceiling. */
bool checkCodecs (const std::vector<Job*>& jobs, CodecCeiling& ceiling)
{
    if (jobs.empty() || jobs.front()->codecs.empty())
        return false;
    const bool read = readCodecs (jobs, ceiling.ceilingDbtp());
    const double lowered = ceiling.loweredDb();
    const bool again = read && ceiling.masterAgain (peaksBeyondDips (jobs));
    for (auto* job : jobs)
    {
        job->codecOutcome.ceilingLoweredDb = lowered;
        job->codecOutcome.passes = ceiling.passes();
        job->codecOutcome.dippedBlocks = 0;
        job->codecOutcome.deepestDipDb = 0.0;
    }
    return again;
}

/** Writes the job's files again from `audio` (its master, dipped), which the codecs then check. */
void writeAgain (Job& job, const juce::AudioBuffer<float>& audio)
{
    const juce::ScopedLock lock (job.guard);
    if (job.stopped)
        return;
    if (job.audio.empty())
    {
        job.master.makeCopyOf (audio, true);
        return;
    }
    constexpr int chunk = 1 << 16;
    for (int position = 0; position < audio.getNumSamples(); position += chunk)
        for (auto& output : job.audio)
            output->write (audio, position, std::min (chunk, audio.getNumSamples() - position), position);
}

/** The output's figures, measured again on the master as written. */
void measureOutputAgain (MasterResult& result, const juce::AudioBuffer<float>& written)
{
    LoudnessReport::Builder builder (result.sampleRate, written.getNumChannels());
    builder.add (written, 0, written.getNumSamples());
    result.out = builder.finish();
    result.shortOfAimLu = result.overAimLu = 0.0;
    OfflineMaster::noteWhatIsOutOfReach (result);
}

/** Masters the job again with its aim raised by `aimRiseLu` (to make up the loudness its dips
    cost); false when that master fails. */
using Remaster = std::function<bool (double aimRiseLu)>;

/** Writes the job's files again from its master under the dips, and measures what they hold. */
void layDips (Job& job, const CodecDips& dips)
{
    juce::AudioBuffer<float> dipped;
    dips.apply (job.undipped, dipped);
    writeAgain (job, dipped);
    measureOutputAgain (job.result, job.master);
}

/** Where the codecs still decode over the ceiling, at the few places the ceiling left to them,
    dips the master's gain there (CodecDips), writes its files again and codes them again, round
    by round, until every codec holds, no dip goes deeper or the rounds are spent. The dips cost
    the loudness of their moments: where a round leaves the master short of its aim, it is
    mastered again with the target raised by as much (`remaster`, at most maximumRaises times)
    and the dips laid on it where they were, before it is coded. True when the master was
    dipped (its figures then measured on it as written). */
bool dipCodecPeaks (Job& job, CodecDips& dips, double ceilingDbtp, const Remaster& remaster = {})
{
    constexpr int maximumRaises = 2;
    auto& outcome = job.codecOutcome;
    if (job.codecs.empty() || outcome.held || job.error.isNotEmpty() || job.result.error.isNotEmpty())
        return false;
    double raised = 0.0;
    int raises = 0;
    for (int round = 0; round < CodecDips::maximumRounds && ! outcome.held && job.error.isEmpty(); ++round)
    {
        if (const juce::ScopedLock lock (job.guard); job.stopped)
            return false; // its files are taken back: no round more is of use
        std::vector<const std::vector<float>*> profiles;
        profiles.reserve (outcome.readings.size());
        for (const auto& reading : outcome.readings)
            profiles.push_back (&reading.blockPeaks);
        if (! dips.deepen (profiles, ceilingDbtp))
            break;
        layDips (job, dips);
        if (job.result.shortOfAimLu > 0.0 && remaster && raises < maximumRaises)
        {
            raised += job.result.shortOfAimLu;
            ++raises;
            if (! remaster (raised))
                break;
            layDips (job, dips);
        }
        if (! readCodecs ({ &job }, ceilingDbtp))
            break;
    }
    outcome.dippedBlocks = dips.count();
    outcome.deepestDipDb = dips.deepest();
    return ! dips.empty() && job.error.isEmpty();
}

/** The bytes the check encoded for a lossy file's codec. */
const std::vector<std::uint8_t>& encodedFor (const Job& job, const LossyCodec& codec)
{
    static const std::vector<std::uint8_t> none;
    for (const auto& reading : job.codecOutcome.readings)
        if (sameCodec (reading.codec, codec))
            return reading.bytes;
    return none;
}

/** Completes the job's files and draws its plot, all under temporary names. */
void finishJob (Job& job, const MasterOptions& options)
{
    const juce::ScopedLock lock (job.guard);
    if (job.stopped)
        return;
    if (job.error.isEmpty())
        job.error = job.result.error;
    for (auto& audio : job.audio)
        if (job.error.isEmpty())
            job.error = audio->finish();
    for (auto& lossy : job.lossy)
        if (job.error.isEmpty())
            job.error = lossy->write (encodedFor (job, lossy->codec()));
    if (job.error.isEmpty() && job.plot != juce::File())
    {
        job.plotFile = std::make_unique<PendingFile> (job.plot);
        job.error = writePlot (job.result, job.input.getFileName(), options, *job.plotFile);
    }
    job.master = {};
    job.undipped = {};
    for (auto& reading : job.codecOutcome.readings)
    {
        reading.bytes = {};
        reading.blockPeaks = {};
    }
    job.progress = job.passes.update (1.0);
}

/** How far the target moves for the aim to rise by one LU: Water moves the aim by its share of a
    target's move. 0 where Water moves no aim. */
double targetPerAimLu (const MasterOptions& options)
{
    const double water = std::min (1.0, static_cast<double> (options.settings().waterFraction));
    return water > 0.01 ? 1.0 / water : 0.0;
}

/** The settings of a master under the ceiling the codec check asks of the limiter (the options'
    own on the first), its aim raised by `aimRiseLu` (what the dips cost). */
dsp::EngineSettings settingsUnder (const MasterOptions& options, const CodecCeiling& ceiling, double aimRiseLu = 0.0)
{
    auto settings = options.settings();
    if (ceiling.passes() > 0)
        settings.ceiling = rules::ceilingFromDbtp (ceiling.limiterCeilingDbtp());
    if (aimRiseLu > 0.0)
        settings.targetLufs = rules::targetOf (settings) + aimRiseLu * targetPerAimLu (options);
    return settings;
}

void masterJob (Job& job, const MasterOptions& options)
{
    const auto opened = openJob (job, options);
    if (opened.reader == nullptr)
        return;
    CodecCeiling ceiling (options.ceiling());
    const auto masterUnder = [&] (double aimRiseLu) {
        ++job.masterings;
        const double aim = job.result.aimLufs;
        job.result = OfflineMaster::master (*opened.reader, settingsUnder (options, ceiling, aimRiseLu), progressOf (job), writerOf (job));
        job.result.error = readingFault (*opened.file, job.result.error);
        if (aimRiseLu > 0.0)
        {
            // The report keeps the aim asked for: the raise only makes up for the dips.
            job.result.aimLufs = aim;
            job.result.shortOfAimLu = job.result.overAimLu = 0.0;
            OfflineMaster::noteWhatIsOutOfReach (job.result);
        }
        return job.result.error.isEmpty();
    };
    while (masterUnder (0.0) && checkCodecs ({ &job }, ceiling))
        ;
    const Remaster remaster = [&] (double shortfall) {
        return targetPerAimLu (options) > 0.0 && masterUnder (shortfall);
    };
    CodecDips dips (job.undipped.getNumSamples());
    dipCodecPeaks (job, dips, options.ceiling(), remaster);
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
    std::vector<OpenedJob> opened;
    std::vector<AlbumMaster::Song> songs;
    std::vector<Job*> all;
    for (auto& job : jobs)
    {
        all.push_back (job.get());
        opened.push_back (openJob (*job, options));
        if (opened.back().reader != nullptr)
            songs.push_back ({ opened.back().reader.get(), writerOf (*job), progressOf (*job) });
    }
    if (songs.size() < jobs.size())
    {
        for (auto& job : jobs)
            if (job->error.isEmpty())
                job->error = notMastered;
        return;
    }

    // One ceiling for the album: where a song's codecs ask for a lower one, every song is
    // mastered again under it, and the album lands again.
    CodecCeiling ceiling (options.ceiling());
    AlbumResult mastered;
    bool again = true;
    while (again)
    {
        for (auto* job : all)
            ++job->masterings;
        mastered = AlbumMaster::master (songs, settingsUnder (options, ceiling), juce::SystemStats::getNumCpus());
        bool failed = mastered.error.isNotEmpty();
        for (size_t i = 0; i < jobs.size(); ++i)
            failed = failed || readingFault (*opened[i].file, mastered.songs[i].error).isNotEmpty();
        again = ! failed && checkCodecs (all, ceiling);
    }
    // The songs' figures; a raise of the album's aim moved every song's place by `raisedBy`,
    // which their reports do not count.
    const auto takeSongs = [&] (AlbumResult& from, double raisedBy) {
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            auto& result = jobs[i]->result;
            result = std::move (from.songs[i]);
            result.error = readingFault (*opened[i].file, result.error);
            if (result.error.isEmpty() && from.error.isNotEmpty())
                result.error = notMastered;
            if (raisedBy != 0.0 && rules::isPresent (result.aimLufs))
            {
                result.aimLufs -= raisedBy;
                result.shortOfAimLu = result.overAimLu = 0.0;
                OfflineMaster::noteWhatIsOutOfReach (result);
            }
        }
    };
    const auto albumOutAgain = [&] {
        std::vector<const LoudnessReport*> outs;
        outs.reserve (jobs.size());
        for (const auto& job : jobs)
            outs.push_back (&job->result.out);
        album.result.out = LoudnessReport::ofAlbum (outs);
        album.result.shortOfAimLu = album.result.overAimLu = 0.0;
        OfflineMaster::noteWhatIsOutOfReach (album.result);
    };
    takeSongs (mastered, 0.0);
    album.result = std::move (mastered.album);

    // Each song's dips. Where they cost the album its aim, the album is mastered once more with
    // the target raised by as much (Water's share of it moves the aim), the dips laid on it where
    // they were, and deepened where the codecs still ask.
    std::vector<CodecDips> dips;
    dips.reserve (jobs.size());
    bool dipped = false;
    for (auto& job : jobs)
    {
        dips.emplace_back (job->undipped.getNumSamples());
        dipped = dipCodecPeaks (*job, dips.back(), options.ceiling()) || dipped;
    }
    if (dipped)
        albumOutAgain();
    if (dipped && album.result.shortOfAimLu > 0.0 && targetPerAimLu (options) > 0.0)
    {
        const double aim = album.result.aimLufs;
        for (auto* job : all)
            ++job->masterings;
        auto raised = AlbumMaster::master (songs, settingsUnder (options, ceiling, album.result.shortOfAimLu),
                                           juce::SystemStats::getNumCpus());
        takeSongs (raised, rules::isPresent (raised.album.aimLufs) ? raised.album.aimLufs - aim : 0.0);
        album.result = std::move (raised.album);
        album.result.aimLufs = aim;
        bool failed = false;
        for (const auto& job : jobs)
            failed = failed || job->result.error.isNotEmpty();
        if (! failed)
        {
            for (size_t i = 0; i < jobs.size(); ++i)
                layDips (*jobs[i], dips[i]);
            if (readCodecs (all, options.ceiling()))
                for (size_t i = 0; i < jobs.size(); ++i)
                    dipCodecPeaks (*jobs[i], dips[i], options.ceiling());
        }
        albumOutAgain();
    }
    for (auto& job : jobs)
        finishJob (*job, options);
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
    std::vector<PendingFile*> files;
    for (auto& audio : job.audio)
        files.push_back (&audio->pending);
    for (auto& lossy : job.lossy)
        files.push_back (&lossy->pending);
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
        job->audio.clear();
        job->lossy.clear();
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
        << "] " << static_cast<int> (fraction * 100.0) << " %" << std::flush; // 100 only when done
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
            job->error = commitTogether (filesOf (*job), run.options.force);
        if (job->error.isNotEmpty())
        {
            run.err << "sprael-master: " << job->input.getFullPathName() << ": " << job->error << "\n";
            status = MasterCommand::exitFailed;
        }
        else
            committed.push_back (job.get());
    }

    auto problem = committed.size() < ready.size() ? writeJobsReport (report, committed, run.options) : juce::String();
    if (problem.isEmpty() && report != nullptr && ! report->commit (run.options.force))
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
        if (const auto problem = commitTogether (files, run.options.force); problem.isNotEmpty())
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
        job->outputs = outputsFor (*options, input);
        job->plot = plotFor (*options, input);
        job->codecs = codecsFor (*job, *options);
        run.jobs.push_back (std::move (job));
    }

    // A fault in what the command asks for is one line, without the usage: the line is all it is.
    if (const auto problem = checkOutputs (*options, run.jobs); problem.isNotEmpty())
    {
        err << "sprael-master: " << problem << "\n";
        return exitUsage;
    }
    // A codec this system's FFmpeg lacks fails every input alike: nothing starts.
    for (const auto& job : run.jobs)
        for (const auto& codec : job->codecs)
            if (const auto missing = codec.codec.availability(); missing.isNotEmpty())
            {
                err << "sprael-master: " << missing << "\n";
                return exitFailed;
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
