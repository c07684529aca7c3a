#include "offline/cli/Reports.h"

#include "dsp/engine/ProductRules.h"
#include "support/MasterCommandRun.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sprael::test
{
namespace
{
double rmsDb (const juce::AudioBuffer<float>& audio)
{
    double sum = 0.0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += static_cast<double> (audio.getSample (c, i)) * audio.getSample (c, i);
    return 10.0 * std::log10 (sum / (audio.getNumChannels() * audio.getNumSamples()));
}

juce::String lineOf (const juce::String& text, const juce::String& start)
{
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.trimStart().startsWith (start))
            return line.trimStart();
    return {};
}

class ReportsTest : public CommandFolderTest
{
};
} // namespace

// The limiter holds the ceiling within a stated tenth of a decibel: a peak above the ceiling but
// inside that says so instead of reading as an over, and the peak and the ceiling are compared as
// they are printed.
TEST_F (ReportsTest, ATruePeakOverTheCeilingSaysWhetherTheHoldKeptIt)
{
    const auto hold = juce::String (rules::ceilingHoldDb, 1);
    const struct
    {
        double peak, ceiling;
        juce::String shown;
    } cases[] = {
        { -1.0122, -1.0122, "-1.01 dBTP (ceiling -1.01)" },
        { -1.006, -1.0122, "-1.01 dBTP (ceiling -1.01)" }, // above, but not as printed
        { -3.5, -1.0122, "-3.50 dBTP (ceiling -1.01)" },
        { -0.99, -1.0122, "-0.99 dBTP (ceiling -1.01, held within " + hold + " dB)" },
        { -0.914, -1.0122, "-0.91 dBTP (ceiling -1.01, held within " + hold + " dB)" },
        { -0.85, -1.0122, "-0.85 dBTP (ceiling -1.01, over it by 0.16 dB)" },
        { -1.95, -2.0, "-1.95 dBTP (ceiling -2.00, held within " + hold + " dB)" },
        { -200.0, -1.0122, "none dBTP (ceiling -1.01)" },
    };
    for (const auto& c : cases)
    {
        offline::MasterResult result;
        result.out.truePeakDb = c.peak;
        result.learned.learnedIn = -20.0;
        const auto text = offline::textReport ("song", result, -14.0, c.ceiling, true);
        EXPECT_EQ (lineOf (text, "true peak out"), "true peak out        " + c.shown) << text;
    }
}

// An input too short for one 400 ms block of loudness (or too quiet to measure) gives the engine
// nothing to aim from: no gain is applied, and the report says so and why while the chain still
// shapes the sound; the figures that do not exist are null in the JSON.
TEST_F (ReportsTest, AnInputTooShortToMeasureGetsNoGainAndSaysWhy)
{
    constexpr double fs = 48000.0;
    const struct
    {
        double seconds;
        bool measured;
    } cases[] = { { 0.3, false }, { 0.39, false }, { 1.0, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        const auto input = file ("short.wav"), output = file ("short-out.wav"), report = file ("short.json");
        auto program = makeMusicProgram (fs, 4.0, 4);
        program.setSize (2, static_cast<int> (c.seconds * fs), true);
        ASSERT_TRUE (writeAudioFile (input, program, fs, 24));
        const auto run = runMasterCommand ({ input.getFullPathName(), "-o", output.getFullPathName(), "--report",
                                             report.getFullPathName(), "--force" });
        ASSERT_EQ (run.status, 0) << run.err;

        const auto json = juce::JSON::parse (report)[0];
        const auto gainLine = lineOf (run.out, "gain applied");
        const auto mastered = readAudioFile (output);
        ASSERT_EQ (mastered.getNumSamples(), program.getNumSamples());
        if (c.measured)
        {
            EXPECT_GT (static_cast<double> (json["gainDb"]), 1.0);
            EXPECT_FALSE (gainLine.contains ("(")) << gainLine;
            EXPECT_FALSE (json["in"]["integratedLufs"].isVoid());
            continue;
        }
        EXPECT_EQ (gainLine, "gain applied         +0.0 dB (too short or too quiet to measure: no gain; the tone, dynamics "
                             "and limiter still worked)");
        EXPECT_NEAR (rmsDb (mastered), rmsDb (program), 1.0); // no gain indeed
        EXPECT_NE (mastered.getSample (0, program.getNumSamples() / 2), program.getSample (0, program.getNumSamples() / 2));
        for (const auto& absent : { json["in"]["integratedLufs"], json["in"]["shortTermMaxLufs"], json["out"]["integratedLufs"],
                                    json["aimLufs"], json["learnedInLufs"] })
            EXPECT_TRUE (absent.isVoid()) << juce::JSON::toString (json);
        const auto written = report.loadFileAsString();
        EXPECT_TRUE (written.contains ("\"integratedLufs\": null")) << written;
        EXPECT_FALSE (written.contains ("-200")) << written;
        EXPECT_LT (static_cast<double> (json["out"]["truePeakDbtp"]), 0.0);
    }
}
} // namespace sprael::test
