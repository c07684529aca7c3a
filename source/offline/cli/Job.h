#pragma once

#include "offline/OfflineMaster.h"
#include "offline/cli/AudioOutput.h"
#include "offline/cli/PassProgress.h"
#include "offline/cli/PendingFile.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace sprael::offline
{
/** One input file on its way through sprael-master. */
struct Job
{
    juce::File input;
    juce::File output;
    juce::File plot;
    PassProgress passes; // the master's progress as the bar shows it
    std::atomic<double> progress { 0.0 }; // the bar's, read by the thread that draws it
    std::atomic<double> seconds { 0.0 };
    juce::String error;
    MasterResult result;
    double sampleRate = 0.0;
    std::unique_ptr<AudioOutput> audio; // the mastered file, not yet in place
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
