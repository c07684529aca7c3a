#include "offline/MasterCommand.h"

#include "dsp/Engine.h"
#include "dsp/ProductRules.h"
#include "dsp/SimdKernels.h"
#include "offline/AlbumMaster.h"
#include "offline/LoudnessPlot.h"
#include "offline/OfflineMaster.h"

#include <FLAC/stream_decoder.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace sprael::offline
{
namespace
{
constexpr double lowestRate = 44100.0;
constexpr double highestRate = 192000.0;
constexpr double progressThresholdSeconds = 5.0;

/** One input file on its way through the command. */
struct Job
{
    juce::File input;
    juce::File output;
    juce::File plot;
    std::atomic<double> progress { 0.0 };
    std::atomic<double> seconds { 0.0 };
    juce::String error;
    MasterResult result;
    double sampleRate = 0.0;
    std::unique_ptr<class AudioOutput> audio; // the mastered file, not yet in place
    std::unique_ptr<class PendingFile> plotFile; // the plot, not yet in place
};

juce::File outputFor (const MasterCommand::Options& options, const juce::File& input)
{
    if (options.output != juce::File())
        return options.output;
    if (options.outDir != juce::File())
        return options.outDir.getChildFile (input.getFileName());
    return input.getSiblingFile (input.getFileNameWithoutExtension() + "-mastered" + input.getFileExtension());
}

juce::File plotFor (const MasterCommand::Options& options, const juce::File& input)
{
    // An album's own plot takes the name given; each song's plot is named after the song.
    if (options.plot == juce::File() || (options.inputs.size() == 1 && ! options.album))
        return options.plot;
    return options.plot.getSiblingFile (options.plot.getFileNameWithoutExtension() + "-"
                                        + input.getFileNameWithoutExtension() + options.plot.getFileExtension());
}

/** A plain decimal: an optional sign, digits and at most one point ("-23", "+.5", "100.").
    The framework's conversion reads the leading number of anything ("1-2" as 1), so the
    shape is checked first. */
bool isPlainNumber (const juce::String& text)
{
    const auto digits = text.trimCharactersAtStart ("+-");
    return text.length() - digits.length() <= 1 && digits.containsOnly ("0123456789.")
           && digits.indexOfChar ('.') == digits.lastIndexOfChar ('.') && digits.containsAnyOf ("0123456789");
}

std::optional<double> numberArgument (const juce::String& text, double lowest, double highest)
{
    const auto trimmed = text.trim();
    if (! isPlainNumber (trimmed))
        return std::nullopt;
    const auto value = trimmed.getDoubleValue();
    if (! std::isfinite (value) || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

std::optional<float> percentArgument (const juce::String& text, float lowest, float highest)
{
    const auto trimmed = text.trim().trimCharactersAtEnd ("%");
    if (! isPlainNumber (trimmed))
        return std::nullopt;
    const auto value = trimmed.getFloatValue();
    if (! std::isfinite (value) || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

/** -6, -0.1 or -1.01: the bounds of the options as the user would type them. */
juce::String plain (double value)
{
    return juce::String (value, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

/** 4:08:33.0, 10:00.0 or 0:04.0. */
juce::String minutesAndSeconds (double seconds)
{
    const auto tenths = static_cast<juce::int64> (std::floor (seconds * 10.0));
    const auto minutes = tenths / 600;
    const auto secondsText = juce::String ((tenths % 600) / 10).paddedLeft ('0', 2) + "." + juce::String (tenths % 10);
    if (minutes < 60)
        return juce::String (minutes) + ":" + secondsText;
    return juce::String (minutes / 60) + ":" + juce::String (minutes % 60).paddedLeft ('0', 2) + ":" + secondsText;
}

/** The frames an uncompressed WAV or AIFF really holds, from where its data starts and how long
    the file is: the header may promise more (a copy cut short) or leave the length open (0 or
    0xFFFFFFFF bytes, as recorders write while recording). Empty for other formats. */
std::optional<juce::int64> framesHeld (juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels * reader.bitsPerSample / 8);
    if (reader.input == nullptr || bytesPerFrame <= 0 || ! (name.startsWith ("WAV") || name.startsWith ("AIFF")))
        return std::nullopt;

    // Reading the first frame leaves the stream just after it, which places the data's start.
    const auto promised = reader.lengthInSamples;
    reader.lengthInSamples = std::max<juce::int64> (promised, 1);
    juce::AudioBuffer<float> frame (static_cast<int> (reader.numChannels), 1);
    reader.read (&frame, 0, 1, 0, true, true);
    reader.lengthInSamples = promised;
    auto& stream = *reader.input;
    auto dataStart = stream.getPosition() - bytesPerFrame;

    // At the file's end that frame may not have been there at all: then the data's chunk header
    // ("data" and its size, or "SSND", its size, offset and block size) ends right here.
    if (stream.getPosition() == stream.getTotalLength())
    {
        const auto end = stream.getPosition();
        const auto headerAt = [&stream] (juce::int64 at, const char* id) {
            char bytes[4] {};
            return at >= 0 && stream.setPosition (at) && stream.read (bytes, 4) == 4 && std::memcmp (bytes, id, 4) == 0;
        };
        if (headerAt (end - 8, "data") || headerAt (end - 16, "SSND"))
            dataStart = end;
    }
    return std::max<juce::int64> (0, (stream.getTotalLength() - dataStart) / bytesPerFrame);
}

/** Whether a FLAC file's frames reach the given sample: the decoder seeks there (a search over
    the file's frames, no decoding pass). */
bool flacReaches (const juce::File& file, juce::int64 sample)
{
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return true; // cannot tell: trust the header
    const auto ignoreFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto ignoreError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
    };
    bool reached = false;
    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), ignoreFrame, nullptr, ignoreError, nullptr)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        reached = FLAC__stream_decoder_seek_absolute (decoder, static_cast<FLAC__uint64> (sample)) != 0;
    FLAC__stream_decoder_delete (decoder);
    return reached;
}

/** The frames a FLAC file really holds, when it holds fewer than its header promises (a search
    for the last sample its frames reach); empty when it holds them all. */
std::optional<juce::int64> flacFramesHeld (juce::AudioFormatReader& reader, const juce::File& file)
{
    if (! reader.getFormatName().startsWith ("FLAC") || reader.lengthInSamples <= 0
        || flacReaches (file, reader.lengthInSamples - 1))
        return std::nullopt;
    juce::int64 reached = 0, missing = reader.lengthInSamples - 1; // sample `reached` is there, `missing` is not
    if (! flacReaches (file, 0))
        return 0;
    while (missing - reached > 1)
    {
        const auto middle = reached + (missing - reached) / 2;
        (flacReaches (file, middle) ? reached : missing) = middle;
    }
    return reached + 1;
}

/** Makes the reader's length the audio the file really holds, or says why it cannot be trusted. */
juce::String checkLength (juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto truncated = [&reader] (juce::int64 held) {
        return "is truncated: its header promises " + minutesAndSeconds (static_cast<double> (reader.lengthInSamples) / reader.sampleRate)
               + ", the file holds " + minutesAndSeconds (static_cast<double> (held) / reader.sampleRate);
    };
    if (const auto flacHeld = flacFramesHeld (reader, file))
        return truncated (*flacHeld);

    const auto held = framesHeld (reader);
    if (! held)
        return {};
    const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels * reader.bitsPerSample / 8);
    const bool openLength = reader.lengthInSamples == 0 || reader.lengthInSamples == 0xffffffffLL / bytesPerFrame;
    if (openLength)
        reader.lengthInSamples = *held;
    else if (*held < reader.lengthInSamples)
        return truncated (*held);
    return {};
}

/** Opens the input and checks what its header promises; the samples are read while mastering. */
juce::String openInput (Job& job, juce::AudioFormatManager& formats, std::unique_ptr<juce::AudioFormatReader>& reader,
                        juce::AudioFormat*& format)
{
    if (! job.input.existsAsFile())
        return "no such file";

    reader.reset (formats.createReaderFor (job.input));
    if (reader == nullptr)
        return "not a readable WAV, AIFF or FLAC file";
    format = formats.findFormatForFileExtension (job.input.getFileExtension());
    if (format == nullptr)
        return "unsupported file type";
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "has " + juce::String (reader->numChannels) + " channels; only mono and stereo are supported";
    if (reader->sampleRate < lowestRate || reader->sampleRate > highestRate)
        return "sample rate " + juce::String (reader->sampleRate) + " Hz is outside 44.1 to 192 kHz";
    // The WAV and AIFF readers take whole bytes only; another depth would be read as noise
    // (and make the framework complain on the terminal).
    const auto bits = reader->bitsPerSample;
    if (! reader->getFormatName().startsWith ("FLAC") && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "has " + juce::String (bits) + "-bit samples; only 8, 16, 24 and 32 bits are read";
    if (const auto problem = checkLength (*reader, job.input); problem.isNotEmpty())
        return problem;
    if (reader->lengthInSamples <= 0)
        return "holds no audio";
    if (reader->lengthInSamples > std::numeric_limits<int>::max() - 65536)
        return "is too long";

    job.sampleRate = reader->sampleRate;
    job.seconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
    return {};
}

/** A file written beside its target under a hidden temporary name, moved into place only by
    commit(): an interrupted or failed run never leaves a half-written file under the final name,
    and a temporary file that is not committed goes away with this object. */
class PendingFile
{
public:
    explicit PendingFile (const juce::File& target) : temporary (target, juce::TemporaryFile::useHiddenFile) {}

    const juce::File& file() const { return temporary.getFile(); }
    const juce::File& target() const { return temporary.getTargetFile(); }

    /** Writes the temporary file in one go; false if it cannot be opened or written whole. */
    template <typename Write>
    bool writeWith (Write&& write)
    {
        juce::FileOutputStream stream (file());
        if (! stream.openedOk() || ! write (stream))
            return false;
        stream.flush();
        return stream.getStatus().wasOk();
    }

    /** Moves the finished file into place (checked first: the framework asserts on a missing one). */
    bool commit() { return temporary.getFile().existsAsFile() && temporary.overwriteTargetFileWithTemporary(); }

private:
    juce::TemporaryFile temporary;
};

/** Writes the mastered audio while it is being produced; a pass that masters again starts the
    file over. */
class AudioOutput
{
public:
    AudioOutput (const Job& job, juce::AudioFormat& formatToWrite, int bitsPerSample, int numChannels)
        : pending (job.output), format (formatToWrite), sampleRate (job.sampleRate), channels (numChannels),
          bits (formatToWrite.getPossibleBitDepths().contains (bitsPerSample) ? bitsPerSample : 24)
    {
        open();
    }

    void write (const juce::AudioBuffer<float>& audio, int start, int length, int position)
    {
        if (position == 0 && written > 0)
            open();
        if (writer != nullptr && error.isEmpty() && ! writeSamples (audio, start, length))
            error = "writing failed (disk full?)";
        written += length;
    }

    /** Completes the file under its temporary name; returns the error, if any. */
    juce::String finish()
    {
        writer.reset();
        return error;
    }

    juce::String error;
    PendingFile pending;

private:
    // Whole-number formats take the samples as full-scale ints, converted here as the framework's
    // writer converts them, a vector at a time and into a buffer kept from piece to piece.
    bool writeSamples (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        if (writer->isFloatingPoint())
            return writer->writeFromAudioSampleBuffer (audio, start, length);
        std::array<const int*, 3> pointers {}; // null-terminated, as the writer reads them
        for (int done = 0; done < length; done += piece)
        {
            const int n = std::min (piece, length - done);
            for (size_t c = 0; c < static_cast<size_t> (channels); ++c)
            {
                dsp::simd::fullScaleInts (audio.getReadPointer (static_cast<int> (c), start + done), ints[c].data(), static_cast<size_t> (n));
                pointers[c] = ints[c].data();
            }
            if (! writer->write (pointers.data(), n))
                return false;
        }
        return true;
    }

    void open()
    {
        writer.reset();
        written = 0;
        pending.file().deleteFile();
        auto stream = pending.file().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write in " + pending.target().getParentDirectory().getFullPathName();
            return;
        }
        writer.reset (format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), bits, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write this format at " + juce::String (bits) + " bits";
            return;
        }
        stream.release(); // the writer owns it now
    }

    juce::AudioFormat& format;
    double sampleRate;
    int channels, bits;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    static constexpr int piece = 4096;
    std::array<std::vector<int>, 2> ints { std::vector<int> (piece), std::vector<int> (piece) }; // mono or stereo
    juce::int64 written = 0;
};

/** Renders the plot into its temporary file; returns the error, if any. */
juce::String writePlot (const MasterResult& result, const juce::String& title, const MasterCommand::Options& options,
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
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr;
    job.error = openInput (job, formats, reader, format);
    if (job.error.isNotEmpty())
        return nullptr;

    // 32-bit files are written back as 32-bit float, the framework's only 32-bit form.
    job.audio = std::make_unique<AudioOutput> (job, *format, static_cast<int> (reader->bitsPerSample), static_cast<int> (reader->numChannels));
    job.error = job.audio->error;
    return job.error.isEmpty() ? std::move (reader) : nullptr;
}

OfflineMaster::OutputConsumer writerOf (Job& job)
{
    return [&audio = *job.audio] (const juce::AudioBuffer<float>& mastered, int start, int length, int position) {
        audio.write (mastered, start, length, position);
    };
}

/** Completes the job's audio and draws its plot, both under temporary names. */
void finishJob (Job& job, const MasterCommand::Options& options)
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

void masterJob (Job& job, const MasterCommand::Options& options)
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

/** The album as a whole: its figures and its plot. */
struct Album
{
    MasterResult result;
    juce::String error; // why the album as a whole failed, beyond its songs
    std::unique_ptr<PendingFile> plotFile;
};

/** Masters the jobs as one album. Every song must open and be read whole: the album's level
    depends on all of them, so one that fails fails them all. */
void masterAlbum (std::vector<std::unique_ptr<Job>>& jobs, const MasterCommand::Options& options, Album& album)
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

/** Moves files into place together: if one cannot be moved, the others are taken back. */
juce::String commitTogether (const std::vector<PendingFile*>& files)
{
    for (size_t i = 0; i < files.size(); ++i)
        if (! files[i]->commit())
        {
            for (size_t done = 0; done < i; ++done)
                files[done]->target().deleteFile();
            return "cannot move the result to " + files[i]->target().getFullPathName();
        }
    return {};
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

juce::String number (double value, int decimals = 1)
{
    return value <= -199.0 ? juce::String ("none") : juce::String (value, decimals);
}

juce::String signedNumber (double value)
{
    return (value >= 0.0 ? "+" : "") + juce::String (value, 1);
}

/** The aim and how the output came to it: passes taken, or how far short it fell. */
juce::String landingText (const MasterResult& r)
{
    if (! rules::isPresent (r.aimLufs))
        return {};
    juce::String text;
    text << "  aim                  " << number (r.aimLufs) << " LUFS, " << r.passes << " mastering pass"
         << (r.passes == 1 ? "" : "es") << "\n";
    if (r.shortOfAimLu > 0.0)
        text << "  short of the aim by  " << juce::String (r.shortOfAimLu, 2) << " LU: "
             << (r.gainAtLimit ? "the gain is at its limit (" + juce::String (dsp::Engine::maximumGainDb, 0) + " dB)"
                               : juce::String ("the limiter holds the master back"))
             << "\n";
    if (r.overAimLu > 0.0)
        text << "  over the aim by      " << juce::String (r.overAimLu, 2) << " LU: "
             << (r.gainAtLimit ? "the gain is at its limit (" + juce::String (dsp::Engine::minimumGainDb, 0) + " dB)"
                               : juce::String ("it would not come down further"))
             << "\n";
    return text;
}

/** Where a song of an album belongs (as far from the album's loudness as its mix put it), and
    how far it stayed from there. */
juce::String placeText (const MasterResult& r)
{
    if (! rules::isPresent (r.aimLufs))
        return {};
    juce::String text;
    text << "  place in the album   " << number (r.aimLufs) << " LUFS\n";
    if (r.shortOfAimLu > 0.0)
        text << "  under its place by   " << juce::String (r.shortOfAimLu, 2) << " LU: "
             << (r.gainAtLimit ? "the gain is at its limit" : "held back, pushed as hard as a loud song may be") << "\n";
    if (r.overAimLu > 0.0)
        text << "  over its place by    " << juce::String (r.overAimLu, 2) << " LU: the gain is at its limit\n";
    return text;
}

/** One song's or the album's figures. A song of an album shows its own loudness and peaks; how
    the album came to its aim is the album's. */
juce::String textReport (const juce::String& title, const MasterResult& r, double target, double ceiling, bool landed)
{
    juce::String text;
    text << title << "\n"
         << "  integrated loudness  " << number (r.in.integrated) << " LUFS -> " << number (r.out.integrated)
         << " LUFS (target " << number (target) << ")\n"
         << "  loudness range       " << number (r.in.loudnessRange) << " LU -> " << number (r.out.loudnessRange) << " LU\n"
         << "  short-term maximum   " << number (r.in.shortTermMax) << " LUFS -> " << number (r.out.shortTermMax) << " LUFS\n"
         << "  true peak out        " << number (r.out.truePeakDb, 2) << " dBTP (ceiling " << juce::String (ceiling, 2) << ")\n"
         << "  gain applied         " << signedNumber (r.gainDb) << " dB\n";
    if (landed)
        text << landingText (r) << "  learned loss         " << juce::String (r.learned.learnedLoss, 1) << " dB\n";
    else
        text << placeText (r);
    return text;
}

juce::String textReport (const Job& job, double target, double ceiling, bool landed)
{
    return textReport (job.input.getFileName() + " -> " + job.output.getFullPathName(), job.result, target, ceiling, landed);
}

juce::var loudnessJson (const LoudnessReport& report)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("integratedLufs", report.integrated);
    object->setProperty ("loudnessRangeLu", report.loudnessRange);
    object->setProperty ("shortTermMaxLufs", report.shortTermMax);
    object->setProperty ("truePeakDbtp", report.truePeakDb);
    return juce::var (object);
}

/** The settings and figures of one song's or the album's master. */
void addResultJson (juce::DynamicObject& object, const MasterResult& result, const MasterCommand::Options& options)
{
    object.setProperty ("seed", rules::seedAt (options.seed).name);
    object.setProperty ("targetLufs", options.target());
    object.setProperty ("targetGiven", options.targetLufs.has_value());
    object.setProperty ("ceilingDbtp", options.ceiling());
    object.setProperty ("waterPercent", options.waterPercent);
    object.setProperty ("sunPercent", options.sunPercent);
    object.setProperty ("in", loudnessJson (result.in));
    object.setProperty ("out", loudnessJson (result.out));
    object.setProperty ("gainDb", result.gainDb);
    object.setProperty ("aimLufs", result.aimLufs);
    object.setProperty ("masteringPasses", result.passes);
    object.setProperty ("shortOfAimLu", result.shortOfAimLu);
    object.setProperty ("overAimLu", result.overAimLu);
    object.setProperty ("learnedLossDb", result.learned.learnedLoss);
    object.setProperty ("learnedInLufs", result.learned.learnedIn);
}

juce::var jsonReport (const Job& job, const MasterCommand::Options& options)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("input", job.input.getFullPathName());
    if (job.error.isNotEmpty())
    {
        object->setProperty ("error", job.error);
        return juce::var (object);
    }
    object->setProperty ("output", job.output.getFullPathName());
    addResultJson (*object, job.result, options);
    object->setProperty ("sampleRate", job.sampleRate);
    object->setProperty ("seconds", job.seconds.load());
    return juce::var (object);
}

/** The album's report: the album as a whole, then every song. */
juce::var albumJson (const Album& album, const juce::Array<juce::var>& songs, const MasterCommand::Options& options)
{
    auto* whole = new juce::DynamicObject();
    whole->setProperty ("songs", songs.size());
    double seconds = 0.0;
    for (const auto& song : songs)
        seconds += static_cast<double> (song.getProperty ("seconds", 0.0));
    whole->setProperty ("seconds", seconds);
    addResultJson (*whole, album.result, options);
    if (album.error.isNotEmpty())
        whole->setProperty ("error", album.error);
    auto* object = new juce::DynamicObject();
    object->setProperty ("album", juce::var (whole));
    object->setProperty ("songs", juce::var (songs));
    return juce::var (object);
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
void runJobs (std::vector<std::unique_ptr<Job>>& jobs, const MasterCommand::Options& options, std::ostream& err,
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
void runAlbum (std::vector<std::unique_ptr<Job>>& jobs, const MasterCommand::Options& options, std::ostream& err,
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

juce::String checkOutputs (const MasterCommand::Options& options, const std::vector<std::unique_ptr<Job>>& jobs)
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
int commitJobs (std::vector<std::unique_ptr<Job>>& jobs, const MasterCommand::Options& options, std::ostream& out, std::ostream& err)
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
int commitAlbum (std::vector<std::unique_ptr<Job>>& jobs, Album& album, const MasterCommand::Options& options,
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

/** Writes the JSON report under its temporary name; returns the error, if any. */
juce::String writeReport (const juce::var& reports, PendingFile& pending)
{
    const auto json = juce::JSON::toString (reports, false) + "\n";
    if (! pending.writeWith ([&json] (juce::OutputStream& stream) { return stream.writeText (json, false, false, nullptr); }))
        return "cannot write the report " + pending.target().getFullPathName();
    return {};
}
} // namespace

dsp::EngineSettings MasterCommand::Options::settings() const
{
    dsp::EngineSettings settings;
    settings.waterFraction = rules::waterFraction (waterPercent);
    settings.seed = seed;
    settings.sun = sunPercent / 100.0f;
    settings.listenAfter = true;
    settings.targetLufs = targetLufs;
    if (ceilingDbtp)
        settings.ceiling = rules::ceilingFromDbtp (*ceilingDbtp);
    return settings;
}

double MasterCommand::Options::target() const
{
    return rules::targetOf (settings());
}

double MasterCommand::Options::ceiling() const
{
    return ceilingDbtp.value_or (rules::ceilingDbtpOf (dsp::Limiter::defaultCeiling));
}

const char* MasterCommand::usage()
{
    return "usage: sprael-master IN... [-o OUT|--out-dir DIR] [--seed streaming|balanced|club | --target LUFS]\n"
           "                     [--water PERCENT] [--sun PERCENT] [--ceiling DBTP] [--report FILE.json] [--plot FILE.png]\n"
           "                     [--album] [--force] [--help]\n"
           "  --target LUFS   aim at any loudness from -30 to -5 LUFS instead of a seed's\n"
           "  --ceiling DBTP  the limiter's true-peak ceiling, from -6 to -0.1 dBTP (default -1.01)\n"
           "  --album         master the inputs as one album: one level for all, the songs keep their relations\n";
}

std::optional<MasterCommand::Options> MasterCommand::parse (const juce::StringArray& args, juce::String& error)
{
    Options options;
    bool seedGiven = false;
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool takesValue = arg == "-o" || arg == "--out-dir" || arg == "--seed" || arg == "--water"
                                || arg == "--sun" || arg == "--report" || arg == "--plot" || arg == "--target"
                                || arg == "--ceiling";
        if (takesValue && i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return std::nullopt;
        }
        const auto value = takesValue ? args[++i] : juce::String();

        if (arg == "-o")
            options.output = cwd.getChildFile (value);
        else if (arg == "--out-dir")
            options.outDir = cwd.getChildFile (value);
        else if (arg == "--report")
            options.report = cwd.getChildFile (value);
        else if (arg == "--plot")
            options.plot = cwd.getChildFile (value);
        else if (arg == "--force")
            options.force = true;
        else if (arg == "--album")
            options.album = true;
        else if (arg == "--seed")
        {
            const auto names = juce::StringArray { "streaming", "balanced", "club" };
            options.seed = names.indexOf (value.toLowerCase());
            seedGiven = true;
            if (options.seed < 0)
            {
                error = "unknown seed \"" + value + "\" (streaming, balanced or club)";
                return std::nullopt;
            }
        }
        else if (arg == "--target")
        {
            options.targetLufs = numberArgument (value, rules::lowestTargetLufs, rules::highestTargetLufs);
            if (! options.targetLufs)
            {
                error = "--target takes a loudness from " + plain (rules::lowestTargetLufs) + " to "
                        + plain (rules::highestTargetLufs) + " LUFS, not \"" + value + "\"";
                return std::nullopt;
            }
        }
        else if (arg == "--ceiling")
        {
            options.ceilingDbtp = numberArgument (value, rules::lowestCeilingDbtp, rules::highestCeilingDbtp);
            if (! options.ceilingDbtp)
            {
                error = "--ceiling takes a true peak from " + plain (rules::lowestCeilingDbtp) + " to "
                        + plain (rules::highestCeilingDbtp) + " dBTP, not \"" + value + "\"";
                return std::nullopt;
            }
        }
        else if (arg == "--water" || arg == "--sun")
        {
            const bool water = arg == "--water";
            const auto parsed = water ? percentArgument (value, 0.0f, rules::maxWaterPercent) : percentArgument (value, -100.0f, 100.0f);
            if (! parsed)
            {
                error = arg + " takes a percentage " + (water ? "from 0 to " + juce::String (static_cast<int> (rules::maxWaterPercent)) : juce::String ("from -100 to 100")) + ", not \"" + value + "\"";
                return std::nullopt;
            }
            (water ? options.waterPercent : options.sunPercent) = *parsed;
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        else
            options.inputs.add (cwd.getChildFile (arg));
    }

    // The engine takes only its target from a seed today; whatever follows the seed rather than
    // its target (so far only the name in the report) takes the one nearest to the target.
    if (options.targetLufs)
        options.seed = rules::nearestSeed (*options.targetLufs);

    if (seedGiven && options.targetLufs)
        error = "use either --seed or --target, not both";
    else if (options.inputs.isEmpty())
        error = "no input files";
    else if (options.output != juce::File() && options.outDir != juce::File())
        error = "use either -o or --out-dir, not both";
    else if (options.output != juce::File() && options.inputs.size() > 1)
        error = "-o takes one input; use --out-dir for several";
    else if (options.outDir != juce::File() && ! options.outDir.isDirectory())
        error = "output folder does not exist: " + options.outDir.getFullPathName();
    if (error.isNotEmpty())
        return std::nullopt;
    return options;
}

int MasterCommand::run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress,
                        const PlotStyle& plotStyle)
{
    if (args.contains ("--help") || args.contains ("-h"))
    {
        out << usage();
        return exitOk;
    }

    juce::String error;
    auto options = parse (args, error);
    if (! options)
    {
        err << "sprael-master: " << error << "\n"
            << usage();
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
} // namespace sprael::offline
