#pragma once

#include <juce_core/juce_core.h>

/** sprael-snapshot OUT.png --app SONG [--state playing|paused|exporting] [--seconds S] [--water PERCENT]
    [--seed INDEX] [--sun PERCENT]: the app's window with the song opened, after S seconds of
    playing (then paused, or with an export of the master a third of its way). */
int appSnapshot (const juce::StringArray& args);
