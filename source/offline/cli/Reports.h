#pragma once

#include "offline/cli/Job.h"
#include "offline/cli/Options.h"

#include <juce_core/juce_core.h>

namespace sprael::offline
{
/** One song's or the album's figures as text. A song of an album shows its own loudness and
    peaks; how the album came to its aim (`landed`) is the album's. */
juce::String textReport (const juce::String& title, const MasterResult& result, double target, double ceiling, bool landed);
juce::String textReport (const Job& job, double target, double ceiling, bool landed);

/** Every codec's decoded true peak against the ceiling and how far the limiter's ceiling was
    lowered for them; empty when no codec was checked. */
juce::String codecText (const CodecOutcome& outcome, double ceiling);

/** One written master's entry of the JSON report (a report describes only what is in place). */
juce::var jsonReport (const Job& job, const MasterOptions& options);

/** The album's JSON report: the album as a whole, then every song's entry. */
juce::var albumJson (const Album& album, const juce::Array<juce::var>& songs, const MasterOptions& options);

/** Writes the JSON report under its temporary name; returns the error, if any. */
juce::String writeReport (const juce::var& reports, PendingFile& pending);
} // namespace sprael::offline
