#include "EngineTestSupport.h"
#include "dsp/stages/Limiter.h"
#include "offline/DemoTrack.h"
#include "support/HardMaterial.h"
#include "support/ReferenceLoudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
constexpr double fs = 48000.0;

EngineSettings matched (EngineSettings settings, bool listenAfter)
{
    settings.listenAfter = listenAfter;
    settings.matchBefore = true;
    return settings;
}

/** Plays the input through a fresh engine that knows the track's loudness, as after a first
    listening pass; `settingsAt` gives the settings for the block starting at a sample. */
juce::AudioBuffer<float> render (Engine& engine, const juce::AudioBuffer<float>& input,
                                 const std::function<EngineSettings (int)>& settingsAt, std::initializer_list<int> blockSizes = { 512 })
{
    ReferenceLoudness reference (2, fs);
    reference.add (input);
    engine.prepare (fs, 1024, 2);
    engine.setLearnedState (learnedWith (reference.integrated()));

    auto output = input;
    int position = 0;
    processInBlocks (output, blockSizes, [&] (juce::AudioBuffer<float>& block) {
        engine.process (block, settingsAt (position), false);
        position += block.getNumSamples();
    });
    return output;
}

/** libebur128's short-term loudness of the audio at the end of each whole second from `from`. */
std::vector<double> shortTermEachSecond (const juce::AudioBuffer<float>& audio, double from)
{
    ReferenceLoudness reference (2, fs);
    std::vector<double> readings;
    const int second = static_cast<int> (fs);
    for (int start = 0; start + second <= audio.getNumSamples(); start += second)
    {
        reference.add (audio, start, second);
        if (start + second >= from * fs)
            readings.push_back (reference.shortTerm());
    }
    return readings;
}

/** The least-squares gain from the input, `latency` samples earlier, to Before over a stretch, dB. */
double gainOver (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& before, int latency, int start, int length)
{
    double cross = 0.0, power = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < start + length; ++i)
        {
            const double x = input.getSample (c, i - latency);
            cross += x * before.getSample (c, i);
            power += x * x;
        }
    return power > 1e-9 ? 20.0 * std::log10 (cross / power) : 0.0;
}

//==============================================================================
struct MatchCase
{
    const char* name;
    std::function<juce::AudioBuffer<float>()> material;
    EngineSettings settings;
    double afterMinusInput; // roughly how far After sits from the track, dB
};

void PrintTo (const MatchCase& c, std::ostream* os) { *os << c.name; }

// Material with room under the ceiling for After's loudness: a matched Before fits there.
MatchCase matchCases[] = {
    { "LoudDenseMixTurnedDownForStreaming", [] { return HardMaterial::make ("clipped", fs, 40.0); },
      settingsWith (1.0f, 0), -5.0 },
    { "DenseMixRaisedForClub", [] { auto a = HardMaterial::make ("clipped", fs, 40.0); a.applyGain (fromDb (-14.0)); return a; },
      settingsWith (1.0f, 2, 0.3f), 10.5 },
    { "QuietDemoWateredALittle", [] { auto a = sprael::offline::DemoTrack::generate (fs, 40.0, 3); a.applyGain (fromDb (-8.0)); return a; },
      settingsWith (0.35f, 1, -0.5f), 4.0 },
};

class MatchedBefore : public ::testing::TestWithParam<MatchCase>
{
protected:
    static constexpr double settledFrom = 15.0;

    void SetUp() override
    {
        const auto& c = GetParam();
        input = c.material();
        Engine afterEngine, beforeEngine;
        after = render (afterEngine, input, [&] (int) { return matched (c.settings, true); });
        before = render (beforeEngine, input, [&] (int) { return matched (c.settings, false); });
        latency = beforeEngine.latencySamples();
    }

    juce::AudioBuffer<float> input, after, before;
    int latency = 0;
};

TEST_P (MatchedBefore, SitsWithinOneLuOfAfterOnceSettled)
{
    const auto afterLoudness = shortTermEachSecond (after, settledFrom);
    const auto beforeLoudness = shortTermEachSecond (before, settledFrom);
    const auto inputLoudness = shortTermEachSecond (input, settledFrom);
    ASSERT_EQ (afterLoudness.size(), beforeLoudness.size());
    ASSERT_GT (afterLoudness.size(), 20u);

    double largest = 0.0, apart = 0.0;
    for (size_t k = 0; k < afterLoudness.size(); ++k)
    {
        largest = std::max (largest, std::abs (beforeLoudness[k] - afterLoudness[k]));
        apart += (afterLoudness[k] - inputLoudness[k]) / static_cast<double> (afterLoudness.size());
    }
    EXPECT_LT (largest, 1.0);
    // The case is worth its name only if After is far from the track.
    EXPECT_NEAR (apart, GetParam().afterMinusInput, 2.5);
}

// From the start, while the difference is first measured and followed. (A track hotter than
// the ceiling is cut at once by its first peaks, in the first tens of milliseconds.)
TEST_P (MatchedBefore, GainMovesByLessThanATenthOfADecibelPerBlock)
{
    const int block = 512;
    const int from = static_cast<int> (0.25 * fs);
    double previous = gainOver (input, before, latency, from, block);
    double largestStep = 0.0;
    for (int start = from + block; start + block <= before.getNumSamples(); start += block)
    {
        const double gain = gainOver (input, before, latency, start, block);
        largestStep = std::max (largestStep, std::abs (gain - previous));
        previous = gain;
    }
    EXPECT_LT (largestStep, 0.1);
}

// One gain over each stretch, whatever the frequency or level of the samples in it: no EQ,
// compression or saturation on Before.
TEST_P (MatchedBefore, IsTheInputTimesOneGainOverEachTwentyMilliseconds)
{
    const int window = static_cast<int> (0.02 * fs);
    int windows = 0;
    for (int start = static_cast<int> (settledFrom * fs); start + window <= before.getNumSamples(); start += 7 * window)
    {
        float lowest = 1e9f, highest = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + window; ++i)
            {
                const float x = input.getSample (c, i - latency);
                if (std::abs (x) < 1e-3f)
                    continue;
                const float ratio = before.getSample (c, i) / x;
                lowest = std::min (lowest, ratio);
                highest = std::max (highest, ratio);
            }
        ASSERT_GT (lowest, 0.0f) << "at " << start;
        ASSERT_LT (toDb (highest / lowest), 0.01) << "at " << start;
        ++windows;
    }
    EXPECT_GT (windows, 100);
    EXPECT_GT (std::abs (gainOver (input, before, latency, static_cast<int> (settledFrom * fs), static_cast<int> (fs))), 2.0);
}

INSTANTIATE_TEST_SUITE_P (Material, MatchedBefore, ::testing::ValuesIn (matchCases),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

//==============================================================================
struct CeilingCase
{
    const char* name;
    std::string material;
    double levelDb;
    EngineSettings settings;
};

void PrintTo (const CeilingCase& c, std::ostream* os) { *os << c.name; }

class MatchedBeforeCeiling : public ::testing::TestWithParam<CeilingCase>
{
};

// Quiet tracks with sharp transients mastered up by 20 dB and more: a Before as loud as After
// would clip, so its gain is held down instead. Blocks of odd sizes put transients anywhere in
// a slice; Match is switched off and on again along the way.
TEST_P (MatchedBeforeCeiling, NeverExceedsTheCeiling)
{
    const auto& c = GetParam();
    auto input = HardMaterial::make (c.material, fs, 30.0);
    input.applyGain (fromDb (c.levelDb));
    const int switchOff = static_cast<int> (12.0 * fs), switchOn = static_cast<int> (13.0 * fs);
    Engine engine;
    const auto before = render (engine, input, [&] (int at) {
        auto settings = matched (c.settings, false);
        settings.matchBefore = at < switchOff || at >= switchOn;
        return settings; },
                                { 512, 100, 37, 1024, 3 });

    const float peak = peakFrom (before, 0);
    EXPECT_LE (peak, Limiter::defaultCeiling);
    // Raised by many decibels, as far as the ceiling allows, and the window is told so.
    EXPECT_GT (toDb (peak / peakFrom (input, 0)), 10.0);
    EXPECT_TRUE (engine.readings().beforeMatched);
}

INSTANTIATE_TEST_SUITE_P (Material, MatchedBeforeCeiling,
                          ::testing::Values (CeilingCase { "QuietDemoToClubOverwatered", "demo", -20.0, settingsWith (1.3f, 2) },
                                             CeilingCase { "QuietBurstsToClub", "bursts", -26.0, settingsWith (1.0f, 2, 0.5f) },
                                             CeilingCase { "QuietHatsToBalanced", "hats", -24.0, settingsWith (1.0f, 1) },
                                             CeilingCase { "QuietSquareToStreaming", "square", -30.0, settingsWith (1.0f, 0) }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The window says how far the ceiling holds Before under After: by libebur128, that is how far
// Before's short-term loudness falls short of After's.
TEST (Match, TellsHowFarTheCeilingHoldsBeforeUnderAfter)
{
    auto input = sprael::offline::DemoTrack::generate (fs, 30.0, 4);
    input.applyGain (fromDb (-16.0));
    const auto settings = settingsWith (1.0f, 1);
    Engine afterEngine, beforeEngine;
    const auto after = render (afterEngine, input, [&] (int) { return matched (settings, true); });
    const auto before = render (beforeEngine, input, [&] (int) { return matched (settings, false); });

    const auto readings = beforeEngine.readings();
    const double shortfall = shortTermEachSecond (after, 30.0).back() - shortTermEachSecond (before, 30.0).back();
    EXPECT_TRUE (readings.beforeMatched);
    EXPECT_GT (readings.beforeHeldDb, 3.0f);
    EXPECT_NEAR (readings.beforeHeldDb, shortfall, 1.0);
}

// Held down by the ceiling on a track with a beat, the gain keeps still: every drum hit does not
// cut it anew after a little of it was given back.
TEST (Match, HeldByTheCeilingTheGainDoesNotPumpWithTheBeat)
{
    auto input = sprael::offline::DemoTrack::generate (fs, 40.0, 6);
    input.applyGain (fromDb (-14.0));
    Engine engine;
    const auto before = render (engine, input, [] (int) { return matched (settingsWith (1.0f, 2), false); });
    ASSERT_GT (engine.readings().beforeHeldDb, 3.0f);

    const int block = 512;
    const int latency = engine.latencySamples();
    int cuts = 0;
    double previous = gainOver (input, before, latency, static_cast<int> (15.0 * fs), block);
    for (int start = static_cast<int> (15.0 * fs) + block; start + block <= before.getNumSamples(); start += block)
    {
        const double gain = gainOver (input, before, latency, start, block);
        cuts += gain < previous - 0.05 ? 1 : 0;
        previous = gain;
    }
    // Cuts come only where the track reaches a new loudest hit (its last sections rise); without
    // the hold every beat would cut, about fifty times here.
    EXPECT_LE (cuts, 20);
}

//==============================================================================
// Match only ever touches Before: After is the same, bit for bit, with Match on or off.
TEST (Match, LeavesAfterUntouched)
{
    const auto input = makeMusicProgram (fs, 8.0, 5);
    Engine plainEngine, matchEngine;
    const auto plain = render (plainEngine, input, [] (int) { return settingsWith (1.0f, 2); });
    const auto withMatch = render (matchEngine, input, [] (int) { return matched (settingsWith (1.0f, 2), true); });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (withMatch.getSample (c, i), plain.getSample (c, i)) << "channel " << c << " sample " << i;
}

// Switched while Before plays, the gain fades like Before/After does (20 ms), no jump.
TEST (Match, SwitchingFadesTheGainInAndOut)
{
    const auto input = sprael::offline::DemoTrack::generate (fs, 14.0, 2);
    const int switchOn = static_cast<int> (8.0 * fs), switchOff = static_cast<int> (11.0 * fs);
    Engine engine;
    const auto before = render (engine, input, [&] (int at) {
        auto settings = settingsWith (0.4f, 0, 0.0f, false);
        settings.matchBefore = at >= switchOn && at < switchOff;
        return settings; },
                                { 64 });
    const int latency = engine.latencySamples();
    const auto gainAt = [&] (double seconds) {
        return gainOver (input, before, latency, static_cast<int> (seconds * fs), 64);
    };

    const double full = gainAt (10.5);
    ASSERT_GT (std::abs (full), 1.0);
    EXPECT_NEAR (gainAt (8.0), 0.0, 0.15 * std::abs (full));
    EXPECT_NEAR (gainAt (8.02), full * (1.0 - std::exp (-1.0)), 0.2 * std::abs (full));
    EXPECT_NEAR (gainAt (8.25), full, 0.05);
    EXPECT_NEAR (gainAt (11.02), full * std::exp (-1.0), 0.2 * std::abs (full));
}
} // namespace
