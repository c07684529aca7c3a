#pragma once

#include "offline/OfflineMaster.h"
#include "offline/cli/AudioOutput.h"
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
    std::atomic<double> progress { 0.0 };
    std::atomic<double> seconds { 0.0 };
    juce::String error;
    MasterResult result;
    double sampleRate = 0.0;
    std::unique_ptr<AudioOutput> audio; // the mastered file, not yet in place
    std::unique_ptr<PendingFile> plotFile; // the plot, not yet in place
};

/** The album as a whole: its figures and its plot. */
struct Album
{
    MasterResult result;
    juce::String error; // why the album as a whole failed, beyond its songs
    std::unique_ptr<PendingFile> plotFile;
};
} // namespace sprael::offline
