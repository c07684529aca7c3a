/*
 * Turns the figures of finished masters into the text shown to the user and into a JSON tree that
 * can be written to disk. The text side builds labelled lines from small formatting helpers, and a
 * song's report ends with its codec lines. On the JSON side, each job becomes one entry, and the
 * album report wraps those entries with figures of its own. Both sides test a figure for existence
 * before printing it where it may be missing: the text then says "none" and the JSON holds null.
 * Only writeReport() touches a file, and it leaves the commit to its caller.
 */
#include "offline/cli/Reports.h"

#include "dsp/engine/Engine.h"
#include "dsp/engine/ProductRules.h"

namespace sprael::offline
{
namespace
{
/** A value that does not exist: no loudness, no peak, no aim. */
bool isNone (double value)
{
    return ! rules::isReading (value);
}

juce::String number (double value, int decimals = 1)
{
    return isNone (value) ? juce::String ("none") : juce::String (value, decimals);
}

juce::String signedNumber (double value)
{
    // A negative number brings its own sign, so only zero and above need one added: 2.5 gives
    // "+2.5" and 0 gives "+0.0".
    return (value >= 0.0 ? "+" : "") + juce::String (value, 1);
}

/** A figure for the JSON report: null where it does not exist. */
juce::var jsonNumber (double value)
{
    return isNone (value) ? juce::var() : juce::var (value);
}

/** The true peak against the ceiling, both as printed: a peak over the ceiling within the
    limiter's stated hold says so, rather than reading as an over. */
juce::String truePeakText (double peak, double ceiling)
{
    const auto shownPeak = number (peak, 2), shownCeiling = juce::String (ceiling, 2);
    juce::String text = shownPeak + " dBTP (ceiling " + shownCeiling;
    // Compares the rounded figures, so the remark cannot contradict what is printed: a peak of
    // -0.996 against a ceiling of -1.0 shows as -1.00 on both sides and counts as not over. A
    // missing peak prints as "none", which has no number to read back, so it is given 0 here.
    const double over = isNone (peak) ? 0.0 : shownPeak.getDoubleValue() - shownCeiling.getDoubleValue();
    // The small margins absorb the rounding error of the subtraction: equal figures draw no
    // remark, and a peak over by exactly the hold still counts as held.
    if (over > 1.0e-9)
        text << (over <= rules::ceilingHoldDb + 1.0e-9 ? ", held within " + juce::String (rules::ceilingHoldDb, 1) + " dB"
                                                       : ", over it by " + juce::String (over, 2) + " dB");
    return text + ")";
}

/** The gain, and why there is none where the engine had no loudness to aim from. */
juce::String gainText (const MasterResult& r)
{
    auto text = signedNumber (r.gainDb) + " dB";
    if (! rules::isPresent (r.learned.learnedIn))
        text << " (too short or too quiet to measure: no gain; the tone, dynamics and limiter still worked)";
    return text;
}

/** The aim and how the output came to it: passes taken, or how far short it fell. */
juce::String landingText (const MasterResult& r)
{
    // Without an aim there is nothing to land on; the caller still adds its learned loss line
    // after this empty text.
    if (! rules::isPresent (r.aimLufs))
        return {};
    juce::String text;
    text << "  aim                  " << number (r.aimLufs) << " LUFS, " << r.passes << " mastering pass"
         << (r.passes == 1 ? "" : "es") << "\n";
    // One flag serves both directions: a master short of its aim can only have met the maximum
    // gain, one over it the minimum, so each branch names its own limit. A shortfall or excess of
    // 0 prints no line.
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

juce::var loudnessJson (const LoudnessReport& report)
{
    // DynamicObject is reference-counted: the var made from it on return takes ownership, so
    // nothing here deletes it. The other JSON builders rely on the same.
    auto* object = new juce::DynamicObject();
    object->setProperty ("integratedLufs", jsonNumber (report.integrated));
    object->setProperty ("loudnessRangeLu", report.loudnessRange);
    object->setProperty ("shortTermMaxLufs", jsonNumber (report.shortTermMax));
    object->setProperty ("truePeakDbtp", jsonNumber (report.truePeakDb));
    return juce::var (object);
}

/** The settings and figures of one song's or the album's master. */
void addResultJson (juce::DynamicObject& object, const MasterResult& result, const MasterOptions& options)
{
    object.setProperty ("seed", rules::seedAt (options.seed).name);
    object.setProperty ("targetLufs", options.target());
    // The target above is written whether or not one was set, so this tells a reader which of the
    // two it was.
    object.setProperty ("targetGiven", options.targetLufs.has_value());
    object.setProperty ("ceilingDbtp", options.ceiling());
    object.setProperty ("waterPercent", options.waterPercent);
    object.setProperty ("sunPercent", options.sunPercent);
    object.setProperty ("in", loudnessJson (result.in));
    object.setProperty ("out", loudnessJson (result.out));
    object.setProperty ("gainDb", result.gainDb);
    object.setProperty ("aimLufs", jsonNumber (result.aimLufs));
    object.setProperty ("masteringPasses", result.passes);
    object.setProperty ("shortOfAimLu", result.shortOfAimLu);
    object.setProperty ("overAimLu", result.overAimLu);
    object.setProperty ("learnedLossDb", result.learned.learnedLoss);
    object.setProperty ("learnedInLufs", jsonNumber (result.learned.learnedIn));
}

/** What the codec check found: every codec's decoded true peak, the ceiling's lowering and the dips. */
void addCodecJson (juce::DynamicObject& object, const CodecOutcome& outcome)
{
    juce::Array<juce::var> codecs;
    for (const auto& reading : outcome.readings)
    {
        auto* codec = new juce::DynamicObject();
        codec->setProperty ("codec", LossyCodec::describe (reading.codec.format()).name);
        // A bitrate of 0 stands for a codec set by quality: 192 is written as the number, while 0
        // gives null here and adds the quality entry below.
        codec->setProperty ("bitrateKbps", reading.codec.bitrateKbps() > 0 ? juce::var (reading.codec.bitrateKbps()) : juce::var());
        if (reading.codec.bitrateKbps() == 0)
            codec->setProperty ("quality", LossyCodec::vorbisQuality);
        codec->setProperty ("truePeakDbtp", jsonNumber (reading.truePeakDb));
        codecs.add (juce::var (codec));
    }
    // Written even when no codec was checked, so a reader finds an empty list rather than a
    // missing key.
    object.setProperty ("codecs", codecs);
    object.setProperty ("ceilingLoweredDb", outcome.ceilingLoweredDb);
    object.setProperty ("codecPasses", outcome.passes);
    object.setProperty ("codecDipBlocks", outcome.dippedBlocks);
    object.setProperty ("codecDipDeepestDb", outcome.deepestDipDb);
    object.setProperty ("codecsHeld", outcome.held);
}
} // namespace

juce::String textReport (const juce::String& title, const MasterResult& r, double target, double ceiling, bool landed)
{
    juce::String text;
    // Each label is padded to 23 columns, which lines up the figures; the helpers' lines and
    // codecText() keep to the same width. Every line ends in a newline, so further text can simply
    // be appended.
    text << title << "\n"
         << "  integrated loudness  " << number (r.in.integrated) << " LUFS -> " << number (r.out.integrated)
         << " LUFS (target " << number (target) << ")\n"
         << "  loudness range       " << number (r.in.loudnessRange) << " LU -> " << number (r.out.loudnessRange) << " LU\n"
         << "  short-term maximum   " << number (r.in.shortTermMax) << " LUFS -> " << number (r.out.shortTermMax) << " LUFS\n"
         << "  true peak out        " << truePeakText (r.out.truePeakDb, ceiling) << "\n"
         << "  gain applied         " << gainText (r) << "\n";
    if (landed)
        text << landingText (r) << "  learned loss         " << juce::String (r.learned.learnedLoss, 1) << " dB\n";
    else
        text << placeText (r);
    return text;
}

juce::String textReport (const Job& job, double target, double ceiling, bool landed)
{
    juce::StringArray outputs;
    for (const auto& output : job.outputs)
        outputs.add (output.getFullPathName());
    // The title gives the input by name but each output by its full path, as in "song.wav ->
    // /out/song.wav, /out/song.flac". The codec lines are empty if none were checked, so they are
    // added without a test.
    return textReport (job.input.getFileName() + " -> " + outputs.joinIntoString (", "), job.result, target, ceiling, landed)
           + codecText (job.codecOutcome, ceiling);
}

juce::String codecText (const CodecOutcome& outcome, double ceiling)
{
    if (outcome.readings.empty())
        return {};
    juce::String text;
    // Padding only fills up to the column: a longer summary is kept whole and pushes its figure to
    // the right.
    for (const auto& reading : outcome.readings)
        text << ("  " + reading.codec.summary()).paddedRight (' ', 23) << truePeakText (reading.truePeakDb, ceiling) << " decoded\n";
    text << "  ceiling for codecs   ";
    // The ceiling passed in is the one asked for, and the lowered one is worked out from it: -1.0
    // lowered by 0.3 reads "lowered by 0.30 dB to -1.30 dBTP".
    if (outcome.ceilingLoweredDb > 0.0)
        text << "lowered by " << juce::String (outcome.ceilingLoweredDb, 2) << " dB to " << juce::String (ceiling - outcome.ceilingLoweredDb, 2)
             << " dBTP, " << outcome.passes << " masters";
    else
        text << "held at the first master";
    // This line opens with its newline instead of closing with one, so that the "not held" remark
    // below can follow on whichever line came last. The return adds the single closing newline.
    if (outcome.dippedBlocks > 0)
        text << "\n  dips for codecs      " << outcome.dippedBlocks << " blocks of " << CodecCheck::blockSamples
             << " samples, at most " << juce::String (outcome.deepestDipDb, 2) << " dB";
    if (! outcome.held)
        text << "; not held within " << juce::String (rules::ceilingHoldDb, 1) << " dB after " << outcome.passes << " masters";
    return text + "\n";
}

juce::var jsonReport (const Job& job, const MasterOptions& options)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("input", job.input.getFullPathName());
    // Holds the first output alone, or an empty string if there is none; "outputs" below lists
    // them all.
    object->setProperty ("output", job.outputs.isEmpty() ? juce::String() : job.outputs[0].getFullPathName());
    juce::Array<juce::var> outputs;
    for (int i = 0; i < job.outputs.size(); ++i)
    {
        auto* output = new juce::DynamicObject();
        output->setProperty ("file", job.outputs[i].getFullPathName());
        // Paths and formats are matched by index, so the job's two lists must stay in the same
        // order.
        output->setProperty ("format", job.outputFormats[i]);
        outputs.add (juce::var (output));
    }
    object->setProperty ("outputs", outputs);
    addResultJson (*object, job.result, options);
    addCodecJson (*object, job.codecOutcome);
    object->setProperty ("sampleRate", job.sampleRate);
    object->setProperty ("inputSampleRate", job.inputSampleRate);
    object->setProperty ("seconds", job.seconds.load());
    return juce::var (object);
}

juce::var albumJson (const Album& album, const juce::Array<juce::var>& songs, const MasterOptions& options)
{
    auto* whole = new juce::DynamicObject();
    whole->setProperty ("songs", songs.size());
    double seconds = 0.0;
    // Adds up the lengths from the finished entries, so the key must stay the one jsonReport()
    // writes; an entry without it counts as 0. Songs of 200.5 and 180 seconds give 380.5.
    for (const auto& song : songs)
        seconds += static_cast<double> (song.getProperty ("seconds", 0.0));
    whole->setProperty ("seconds", seconds);
    addResultJson (*whole, album.result, options);
    auto* object = new juce::DynamicObject();
    // "songs" occurs at two levels: inside "album" it is the count, beside it the list of entries.
    // Codec findings are given per song, not for the album.
    object->setProperty ("album", juce::var (whole));
    object->setProperty ("songs", juce::var (songs));
    return juce::var (object);
}

juce::String writeReport (const juce::var& reports, PendingFile& pending)
{
    const auto json = juce::JSON::toString (reports, false) + "\n";
    // The two false flags ask for UTF-8 without a byte order mark, and the null line ending keeps
    // each "\n" as it is. The error names the target, since the temporary name would mean nothing
    // to the user.
    if (! pending.writeWith ([&json] (juce::OutputStream& stream) { return stream.writeText (json, false, false, nullptr); }))
        return "cannot write the report " + pending.target().getFullPathName();
    return {};
}
} // namespace sprael::offline
