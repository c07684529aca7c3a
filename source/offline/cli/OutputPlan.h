#pragma once

#include "offline/cli/Job.h"
#include "offline/cli/Options.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace sprael::offline
{
/** Checks every file a run will write (each input's master and plot, the album's plot, the
    report) before any work starts: each folder is there (the --out-dir folder may be made), no
    two outputs are one file, none is an input (a master may replace its own input with --force)
    and none exists unless --force. Returns the refusal, or nothing. */
juce::String checkOutputs (const MasterOptions& options, const std::vector<std::unique_ptr<Job>>& jobs);

/** Where an output lands as the file system sees it: its folder's real path (`..` and links
    resolved) and its own name, a link of that name being replaced rather than followed. */
juce::File placeOf (const juce::File& output);

/** The file an input is read from: links followed to the end, `..` resolved. */
juce::File realFileOf (const juce::File& input);
} // namespace sprael::offline
