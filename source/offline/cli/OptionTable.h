#pragma once

#include "offline/cli/Options.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

namespace sprael::offline
{
/** One option of sprael-master's command line: both the parser and --help read it, so an option
    is added in one place. */
struct OptionRow
{
    juce::String flag; // "--seed"
    juce::String value; // what it takes, as --help names it ("NAME"); empty for a switch
    juce::String help; // one line of --help, with its range and default
    /** Applies the value to the options; returns why it cannot, or nothing. */
    std::function<juce::String (MasterOptions&, const juce::String& value)> apply;
};

/** Every option, in the order --help lists them. */
const std::vector<OptionRow>& optionTable();

/** Reads the arguments (without the program name); on failure `error` says why. */
std::optional<MasterOptions> parseCommandLine (const juce::StringArray& args, juce::String& error);

/** The --help text, made from the table. */
juce::String usageText();
} // namespace sprael::offline
