#pragma once

#include "offline/OfflineMaster.h"
#include "offline/cli/AudioOutput.h"
#include "offline/cli/LossyOutput.h"
#include "offline/cli/PassProgress.h"
#include "offline/cli/PendingFile.h"
#include "offline/delivery/CodecCheck.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace sprael::offline
{
/** What the codec check found of a master: every codec's decoded true peak in its last pass, and
    how far the limiter's ceiling came down for them. */
struct CodecOutcome
{
    struct Reading
    {
        LossyCodec codec;
        double truePeakDb = rules::noReading;
        std::vector<std::uint8_t> bytes; // the file, for a lossy output's codec
        std::vector<float> blockPeaks; // CodecCheck::Reading's
    };
    std::vector<Reading> readings; // empty: no codec was checked
    double ceilingLoweredDb = 0.0;
    int passes = 0; // masters made for the check
    bool held = true; // every codec decodes within the hold of the ceiling
    int dippedBlocks = 0; // CodecDips: blocks of the master dipped for the codecs
    double deepestDipDb = 0.0;
};

/** One input file on its way through sprael-master. */
struct Job
{
    juce::File input;
    juce::Array<juce::File> outputs; // every file of its master, in the order given
    juce::StringArray outputFormats; // what each is written in ("16-bit WAV", "MP3 320 kb/s"), once open
    juce::File plot;
    PassProgress passes; // the master's progress as the bar shows it
    std::atomic<double> progress { 0.0 }; // the bar's, read by the thread that draws it
    std::atomic<double> seconds { 0.0 };
    std::atomic<int> masterings { 0 }; // how many times the file has been mastered so far
    juce::String error;
    MasterResult result;
    double sampleRate = 0.0; // mastered and delivered at
    double inputSampleRate = 0.0;
    std::vector<CodecCheck::Codec> codecs; // checked after each master: the lossy files' own first
    CodecOutcome codecOutcome;
    std::vector<std::unique_ptr<AudioOutput>> audio; // the WAV, AIFF and FLAC files, not yet in place
    std::vector<std::unique_ptr<LossyOutput>> lossy; // the lossy files, not yet in place
    /** The whole master while there are codecs to check: the samples of the first WAV, AIFF or
        FLAC file as it holds them (dithered, on its grid), which is what is encoded again, or the
        float master when there is none. */
    juce::AudioBuffer<float> master;
    /** The float master as mastered, while there are codecs to check: what the codecs' dips
        (CodecDips) are laid on. */
    juce::AudioBuffer<float> undipped;
    std::unique_ptr<PendingFile> plotFile; // the plot, not yet in place
    /** Held by whoever touches the files above while the work goes on; a run that stops sets
        `stopped` under it and takes the files back, and nothing of the job is written after. */
    juce::CriticalSection guard;
    bool stopped = false;
};

/** The album as a whole: its figures and its plot. */
struct Album
{
    MasterResult result;
    juce::String error; // why the album as a whole failed, beyond its songs
    std::unique_ptr<PendingFile> plotFile;
    juce::CriticalSection guard; // as a job's
    bool stopped = false;
};
} // namespace sprael::offline
