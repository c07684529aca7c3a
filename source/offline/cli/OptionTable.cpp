/*
 * Turns the command line into a MasterOptions and prints the help, both from one table of option
 * rows. A row holds a flag, the name of its value, its help text and a function that checks the
 * typed value and stores it, returning an error message or an empty string for success.
 * parseCommandLine() looks each argument up in the table, applies the row's function or takes the
 * word as an input file, and ends with crossCheck() for the rules that span several options.
 */
#include "offline/cli/OptionTable.h"

#include "dsp/engine/ProductRules.h"
#include "offline/cli/AudioOutput.h"
#include "offline/delivery/CodecCheck.h"

#include <cmath>

namespace sprael::offline
{
namespace
{
/** A plain decimal: an optional sign, digits and at most one point ("-23", "+.5", "100.").
    The framework's conversion reads the leading number of anything ("1-2" as 1), so the
    shape is checked first. */
bool isPlainNumber (const juce::String& text)
{
    // This strips every leading sign, so the length difference below counts them: "--5" loses two
    // characters and is refused.
    const auto digits = text.trimCharactersAtStart ("+-");
    // With no point both searches give -1 and agree; with two points they differ. The last test
    // refuses text without a digit, such as "" or ".".
    return text.length() - digits.length() <= 1 && digits.containsOnly ("0123456789.")
           && digits.indexOfChar ('.') == digits.lastIndexOfChar ('.') && digits.containsAnyOf ("0123456789");
}

// Both bounds are allowed values. Nothing is clamped: a number outside them gives nullopt, which
// the callers turn into their error message.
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
    // "80%" and "80" mean the same. In "80 %" the space stays behind after the sign is cut, so the
    // shape check refuses it.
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
    // Two decimals are always printed, so there is a point to stop the trimming of zeros: 100 goes
    // from "100.00" to "100." to "100", not to "1".
    return juce::String (value, 2).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// Joins all names but the last with the separator and puts `last` before the final one, as in "a,
// b or c". It needs at least one seed.
juce::String seedNames (const juce::String& separator, const juce::String& last)
{
    juce::StringArray names;
    for (const auto& seed : seeds())
        names.add (juce::String (seed.name).toLowerCase());
    return names.joinIntoString (separator, 0, names.size() - 1) + last + names[names.size() - 1];
}

juce::String seedList()
{
    juce::StringArray described;
    for (const auto& seed : seeds())
        described.add (juce::String (seed.name).toLowerCase() + " (" + plain (seed.targetLufs) + " LUFS)");
    return described.joinIntoString (", ");
}

/** A file named on the command line, relative to where the command runs. */
juce::File fileArgument (const juce::String& value)
{
    // An absolute path is taken as it stands; only a relative one is resolved against the working
    // directory.
    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

// The pointer to member picks the field to fill, so one function serves all options that name a
// single file or folder. Giving such an option twice keeps the later path.
OptionRow fileOption (const char* flag, const char* value, const char* help, juce::File MasterOptions::*member)
{
    return { flag, value, help, [member] (MasterOptions& options, const juce::String& text) {
                options.*member = fileArgument (text);
                return juce::String();
            } };
}

OptionRow outputOption()
{
    return { "-o", "OUT",
             "write the master to OUT (one input only; -o again for more files of the same master; by default IN-mastered beside IN)",
             [] (MasterOptions& options, const juce::String& text) {
                 // Adds to the list where the other file options overwrite, which is what lets -o
                 // be repeated.
                 options.outputs.add (fileArgument (text));
                 return juce::String();
             } };
}

/** "wav, aiff, aifc, flac, mp3, m4a, opus, ogg": the formats a master is written in, by extension. */
juce::String formatNames()
{
    juce::StringArray names;
    for (const auto& extension : AudioOutput::extensions (false))
        names.add (extension.substring (1));
    for (const auto& d : LossyCodec::formats())
        names.add (juce::String (d.extension).substring (1));
    return names.joinIntoString (", ");
}

bool namesAFormat (const juce::String& name)
{
    // The path is only a carrier for the extension and nothing is opened. It puts the name through
    // the same lookup by extension that LossyOutput uses for its target, so "mp3" is tested as
    // "x.mp3".
    const auto file = juce::File ("/x").getChildFile ("x." + name);
    return AudioOutput::extensions().contains (file.getFileExtension().toLowerCase()) || LossyCodec::formatForFile (file).has_value();
}

OptionRow formatsOption()
{
    return { "--formats", "LIST", "write each input in each format listed, named after it (" + formatNames() + ")",
             [] (MasterOptions& options, const juce::String& value) {
                 // Replaces the list of an earlier --formats. Spaces around names are dropped, so
                 // "wav, flac" works, while the empty name in "wav,,flac" is refused below.
                 options.formats = juce::StringArray::fromTokens (value, ",", {});
                 options.formats.trim();
                 for (const auto& name : options.formats)
                     if (name.isEmpty() || ! namesAFormat (name))
                         return "unknown format \"" + name + "\" in --formats (" + formatNames() + ")";
                 return juce::String();
             } };
}

/** A whole number, written plainly ("48000", not "48e3" or "48000.5"). */
std::optional<int> wholeArgument (const juce::String& text, int lowest, int highest)
{
    // Nine digits at most keep the value within an int, as 999999999 is below 2147483647. Signs
    // are refused too, since only digits pass.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > 9)
        return std::nullopt;
    const int value = trimmed.getIntValue();
    return value >= lowest && value <= highest ? std::optional<int> (value) : std::nullopt;
}

OptionRow bitsOption()
{
    return { "--bits", "N", "the word length of WAV, AIFF and FLAC files: 16, 24 or 32f (float; not FLAC) (default the input's)",
             [] (MasterOptions& options, const juce::String& value) {
                 // A bare "32" is refused, so a 32 stored here stands for float samples.
                 const auto text = value.trim().toLowerCase();
                 if (text == "16" || text == "24")
                     options.bits = text.getIntValue();
                 else if (text == "32f")
                     options.bits = 32;
                 else
                     return "--bits takes 16, 24 or 32f, not \"" + value + "\"";
                 return juce::String();
             } };
}

OptionRow ditherOption()
{
    // The default shown in the help is read from a fresh MasterOptions, so it follows the struct
    // when that changes. The seed, ceiling and percentage rows do the same.
    const auto defaultName = juce::String (std::string (Dither::nameOf (MasterOptions().dither)));
    return { "--dither", "MODE", "tpdf or off: the dither of whole-number files under 32 bits (default " + defaultName + ")",
             [] (MasterOptions& options, const juce::String& value) {
                 const auto mode = Dither::modeNamed (value.trim().toStdString());
                 if (! mode)
                     return "--dither takes tpdf or off, not \"" + value + "\"";
                 options.dither = *mode;
                 return juce::String();
             } };
}

OptionRow rateOption()
{
    // The help, the check and the error message share these limits. The lambda holds copies of
    // them because it lives on in the table after this function has returned.
    const auto lowest = static_cast<int> (rules::lowestSampleRate), highest = static_cast<int> (rules::highestSampleRate);
    const auto range = "from " + juce::String (lowest) + " to " + juce::String (highest) + " Hz";
    return { "--rate", "HZ", "master and deliver at this sample rate, " + range + " (default the input's)",
             [range, lowest, highest] (MasterOptions& options, const juce::String& value) {
                 const auto rate = wholeArgument (value, lowest, highest);
                 if (! rate)
                     return "--rate takes a sample rate " + range + ", not \"" + value + "\"";
                 options.sampleRate = static_cast<double> (*rate);
                 return juce::String();
             } };
}

/** "AAC 256 kb/s, Opus 128 kb/s, ...": each codec at the bitrate `kbpsOf` gives it. */
template <typename KbpsOf>
juce::String codecList (KbpsOf kbpsOf)
{
    // `kbpsOf` is called with each format and returns its bitrate: --bitrate passes the codecs'
    // defaults, --codec-safe the platform rates.
    juce::StringArray described;
    for (const auto& d : LossyCodec::formats())
        described.add (LossyCodec (d.format, kbpsOf (d.format)).summary());
    return described.joinIntoString (", ");
}

// The upper bound in kb/s for both --bitrate and the rates in --codec-safe. It only limits what
// can be typed; whether a codec takes the rate is not checked here.
constexpr int highestKbps = 1000;

OptionRow bitrateOption()
{
    return { "--bitrate", "KBPS",
             "the bitrate of MP3, AAC, Opus and Vorbis files (default "
                 + codecList ([] (LossyCodec::Format f) { return LossyCodec::describe (f).defaultKbps; }) + ")",
             [] (MasterOptions& options, const juce::String& value) {
                 // Starts at 1 because LossyOutput reads a bitrate of 0 as "take the codec's
                 // default", so 0 is not accepted as a typed rate.
                 const auto kbps = wholeArgument (value, 1, highestKbps);
                 if (! kbps)
                     return "--bitrate takes a whole number of kb/s, not \"" + value + "\"";
                 options.bitrateKbps = *kbps;
                 return juce::String();
             } };
}

juce::String codecNames()
{
    juce::StringArray names;
    for (const auto& d : LossyCodec::formats())
        names.add (d.name);
    return names.joinIntoString (", ");
}

OptionRow codecSafeOption()
{
    return { "--codec-safe", "LIST",
             "master again under a lower ceiling, and dip the few places still over it, until these codecs decode within it (" + codecNames()
                 + ", each :KBPS if wished; by default " + codecList (CodecCheck::platformKbps) + ")",
             [] (MasterOptions& options, const juce::String& value) {
                 // A later --codec-safe replaces the earlier list instead of adding to it. Within
                 // one list the entries keep their order, duplicates included.
                 options.codecSafe.clear();
                 for (auto entry : juce::StringArray::fromTokens (value, ",", {}))
                 {
                     entry = entry.trim();
                     // Without a colon this gives the whole entry, so "NAME" and "NAME:192" both
                     // yield the name. Lower case makes the lookup indifferent to how it was
                     // typed.
                     const auto name = entry.upToFirstOccurrenceOf (":", false, false).toLowerCase();
                     const auto format = LossyCodec::formatNamed (name.toStdString());
                     if (! format)
                         return "unknown codec \"" + name + "\" in --codec-safe (" + codecNames() + ")";
                     // The platform rate stands unless the entry has a colon. A colon with nothing
                     // after it is an error, as wholeArgument() refuses empty text.
                     int kbps = CodecCheck::platformKbps (*format);
                     if (entry.containsChar (':'))
                     {
                         const auto given = wholeArgument (entry.fromFirstOccurrenceOf (":", false, false), 1, highestKbps);
                         if (! given)
                             return "--codec-safe takes a whole number of kb/s after \"" + name + ":\", not \"" + entry + "\"";
                         kbps = *given;
                     }
                     options.codecSafe.emplace_back (*format, kbps);
                 }
                 return juce::String();
             } };
}

OptionRow switchOption (const char* flag, const char* help, bool MasterOptions::*member)
{
    // The empty value name marks a switch: parseCommandLine() then consumes no further argument
    // and passes an empty string, which is ignored here.
    return { flag, {}, help, [member] (MasterOptions& options, const juce::String&) {
                options.*member = true;
                return juce::String();
            } };
}

OptionRow seedOption()
{
    const MasterOptions defaults;
    return { "--seed", "NAME",
             "the target: " + seedList() + " (default " + juce::String (rules::seedAt (defaults.seed).name).toLowerCase() + ")",
             [] (MasterOptions& options, const juce::String& value) {
                 // The index alone cannot tell a typed default from no --seed at all, so this flag
                 // records it for the conflict with --target in crossCheck().
                 options.seedGiven = true;
                 for (int i = 0; i < static_cast<int> (seeds().size()); ++i)
                     if (value.equalsIgnoreCase (rules::seedAt (i).name))
                     {
                         // Options hold the seed's index in seeds(), not its name, so the order of
                         // that list matters to whoever reads it back.
                         options.seed = i;
                         return juce::String();
                     }
                 return "unknown seed \"" + value + "\" (" + seedNames (", ", " or ") + ")";
             } };
}

OptionRow targetOption()
{
    const auto range = "from " + plain (rules::lowestTargetLufs) + " to " + plain (rules::highestTargetLufs) + " LUFS";
    return { "--target", "LUFS", "aim at any loudness " + range + " instead of a seed's",
             [range] (MasterOptions& options, const juce::String& value) {
                 // The optional serves both as the stored value and as the result of the check: it
                 // is empty after a bad number, and the next line turns that into the message.
                 options.targetLufs = numberArgument (value, rules::lowestTargetLufs, rules::highestTargetLufs);
                 return options.targetLufs ? juce::String() : "--target takes a loudness " + range + ", not \"" + value + "\"";
             } };
}

OptionRow ceilingOption()
{
    const auto range = "from " + plain (rules::lowestCeilingDbtp) + " to " + plain (rules::highestCeilingDbtp) + " dBTP";
    return { "--ceiling", "DBTP", "the limiter's true-peak ceiling, " + range + " (default " + plain (MasterOptions().ceiling()) + ")",
             [range] (MasterOptions& options, const juce::String& value) {
                 // Stored as an optional, so ceiling() can tell a typed value from none.
                 options.ceilingDbtp = numberArgument (value, rules::lowestCeilingDbtp, rules::highestCeilingDbtp);
                 return options.ceilingDbtp ? juce::String() : "--ceiling takes a true peak " + range + ", not \"" + value + "\"";
             } };
}

// `flag` is kept as a bare pointer in the lambda, so it must outlive the table. The string
// literals passed in makeTable() do.
OptionRow percentOption (const char* flag, const char* what, float lowest, float highest, float MasterOptions::*member)
{
    const auto range = "from " + plain (lowest) + " to " + plain (highest);
    return { flag, "PERCENT", juce::String (what) + ", " + range + " (default " + plain (MasterOptions().*member) + ")",
             [flag, range, lowest, highest, member] (MasterOptions& options, const juce::String& value) {
                 const auto parsed = percentArgument (value, lowest, highest);
                 if (! parsed)
                     return juce::String (flag) + " takes a percentage " + range + ", not \"" + value + "\"";
                 options.*member = *parsed;
                 return juce::String();
             } };
}

// The order of the rows is the order of the help. The --help row is there to be listed: it has no
// function to apply, so parseCommandLine() reports the flag as unknown and a caller has to look
// for it before parsing.
std::vector<OptionRow> makeTable()
{
    return {
        outputOption(),
        fileOption ("--out-dir", "DIR", "write every master into DIR under its input's name (DIR is made if missing)", &MasterOptions::outDir),
        formatsOption(),
        seedOption(),
        targetOption(),
        percentOption ("--water", "how far to push: 100 lands on the target, more pushes beyond it", 0.0f, rules::maxWaterPercent,
                       &MasterOptions::waterPercent),
        percentOption ("--sun", "the tone: below 0 darker, above 0 brighter", -100.0f, 100.0f, &MasterOptions::sunPercent),
        ceilingOption(),
        codecSafeOption(),
        rateOption(),
        bitsOption(),
        ditherOption(),
        bitrateOption(),
        fileOption ("--report", "FILE.json", "write the figures of every master as JSON", &MasterOptions::report),
        fileOption ("--plot", "FILE.png", "draw the loudness in and out (one plot per song when there are several)",
                    &MasterOptions::plot),
        switchOption ("--album", "master the inputs as one album: one level for all, the songs keep their relations",
                      &MasterOptions::album),
        switchOption ("--force", "replace outputs that exist, the input itself included", &MasterOptions::force),
        { "--help", {}, "show this help and stop", nullptr },
    };
}

// The match is exact and case-sensitive, so "--target=-14" finds no row. The pointer stays valid,
// as the table is never rebuilt.
const OptionRow* findOption (const juce::String& flag)
{
    for (const auto& row : optionTable())
        if (row.flag == flag)
            return &row;
    return nullptr;
}

/** What the options ask for together, beyond each on its own. */
juce::String crossCheck (MasterOptions& options)
{
    // The engine takes only its target from a seed today; whatever follows the seed rather than
    // its target (so far only the name in the report) takes the one nearest to the target.
    if (options.targetLufs)
        options.seed = rules::nearestSeed (*options.targetLufs);

    // The checks run in a fixed order and the first that fails gives the message, so a command
    // with several conflicts reports one at a time.
    if (options.seedGiven && options.targetLufs)
        return "use either --seed or --target, not both";
    if (options.inputs.isEmpty())
        return "no input files";
    // A default-constructed File means --out-dir was not given. Together with --formats it is
    // allowed.
    if (! options.outputs.isEmpty() && options.outDir != juce::File())
        return "use either -o or --out-dir, not both";
    if (! options.outputs.isEmpty() && ! options.formats.isEmpty())
        return "use either -o or --formats, not both";
    if (! options.outputs.isEmpty() && options.inputs.size() > 1)
        return "-o takes one input; use --out-dir for several";
    return {};
}
} // namespace

const std::vector<OptionRow>& optionTable()
{
    // Built on the first call, not at program start, so the seeds and codecs its texts are made
    // from need not be ready before then.
    static const auto table = makeTable();
    return table;
}

// Returns the options with `error` empty, or nullopt with the message of the first problem met.
// Options and inputs may come in any order, since what depends on several of them waits until all
// are read.
std::optional<MasterOptions> parseCommandLine (const juce::StringArray& args, juce::String& error)
{
    MasterOptions options;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto* row = findOption (arg);
        if (row == nullptr || row->apply == nullptr)
        {
            // A lone "-" passes as a file name. A file whose name begins with a dash can be given
            // with a path, as in "./-song.wav".
            if (arg.startsWith ("-") && arg.length() > 1)
            {
                error = "unknown option " + arg;
                return std::nullopt;
            }
            options.inputs.add (fileArgument (arg));
            continue;
        }
        const bool takesValue = row->value.isNotEmpty();
        // Checked before the value is read below, so the index never runs past the last argument.
        if (takesValue && i + 1 >= args.size())
        {
            error = arg + " needs a value";
            return std::nullopt;
        }
        // The next argument is taken as the value whatever it looks like, which is what lets
        // "--target -14" through despite the dash. The increment also keeps the loop from reading
        // the value again as an input.
        error = row->apply (options, takesValue ? args[++i] : juce::String());
        if (error.isNotEmpty())
            return std::nullopt;
    }
    error = crossCheck (options);
    if (error.isNotEmpty())
        return std::nullopt;
    return options;
}

juce::String usageText()
{
    juce::String text = "usage: sprael-master IN... [OPTION]...\n"
                        "Masters each audio file IN (WAV, AIFF or FLAC) towards a loudness target.\n";
    // Help texts start after 22 characters: the left part is padded to 21 and a space follows. "
    // --report FILE.json" takes 20 and fits; a longer one would not be cut but would push its help
    // to the right.
    constexpr int column = 22;
    for (const auto& row : optionTable())
    {
        const auto left = "  " + row.flag + (row.value.isEmpty() ? juce::String() : " " + row.value);
        text << left.paddedRight (' ', column - 1) << " " << row.help << "\n";
    }
    return text;
}
} // namespace sprael::offline
