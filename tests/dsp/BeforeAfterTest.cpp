#include "EngineTestSupport.h"
#include "dsp/stages/Limiter.h"
#include "support/ReferenceLoudness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
constexpr double sampleRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

/** The output must equal the input delayed by exactly `latency` samples, bit for bit. */
void expectDelayedInput (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output,
                         int latency, int from, int channels)
{
    // Starting no earlier than latency keeps the input index from going negative. A failed ASSERT
    // leaves only this helper, so the calling test carries on.
    for (int c = 0; c < channels; ++c)
        for (int i = std::max (from, latency); i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
}

// One way of hearing Before: Listen set to Before, or Listen on After with next to no water.
// inputGain is a linear factor, so 16 is about 24 dB.
struct BeforeCase
{
    const char* name;
    float water;
    bool listenAfter;
    float inputGain;
};

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const BeforeCase& c, std::ostream* os) { *os << c.name; }

class BeforePath : public ::testing::TestWithParam<BeforeCase>
{
};

TEST_P (BeforePath, IsTheInputDelayedBitForBit)
{
    const auto& c = GetParam();
    for (const double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        Engine engine;
        engine.prepare (fs, 512, 2);
        engine.setLearnedState (learnedWith (-20.0, 3.0));

        auto input = makeMusicProgram (fs, 2.0, 4);
        input.applyGain (c.inputGain);
        // Processing overwrites its buffer, so the input stays apart for the comparison.
        auto output = input;
        processInBlocks (output, { 512, 100, 37, 1024 }, [&] (auto& block) { engine.process (block, settingsWith (c.water, 2, -0.5f, c.listenAfter), true); });

        // Until the delay has filled there is no input to pass on, so these samples must be
        // exactly zero.
        const int latency = engine.latencySamples();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (output.getSample (ch, i), 0.0f);
        expectDelayedInput (input, output, latency, 0, 2);
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, BeforePath,
                          ::testing::Values (BeforeCase { "ListenBefore", 1.0f, false, 1.0f },
                                             BeforeCase { "ListenBeforeHot", 1.3f, false, 16.0f },
                                             BeforeCase { "WaterZero", 0.0f, true, 1.0f },
                                             BeforeCase { "WaterAtThreshold", 0.0005f, true, 4.0f }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The fade lands exactly on After, and then the limiter's ceiling holds for any input level.
TEST (BeforeAfter, FadeReachesAfterExactlyAndTheCeilingHolds)
{
    for (const double fs : sampleRates)
    {
        SCOPED_TRACE (fs);
        Engine engine;
        engine.prepare (fs, 512, 2);
        engine.setLearnedState (learnedWith (-20.0));

        // +24 dBFS: the music raised by 24 dB and full-scale noise raised by 24 dB.
        auto music = makeMusicProgram (fs, 1.5, 6);
        music.applyGain (fromDb (24.0 + 5.0));
        // Half a second of noise follows the 1.5 s of music, so the ceiling is tested on both
        // kinds of signal.
        auto noise = makeNoise (8, fromDb (24.0), static_cast<int> (0.5 * fs));
        auto buffer = concatenate ({ &music, &noise });

        const auto after = settingsWith (1.0f, 0);
        // Stays -1 until the mix equals 1.0 exactly; a fade that only came close would fail the
        // ASSERT_GT below. The count is taken at block ends, so at 44.1 kHz the latest one within
        // the 22050 samples allowed is 45 blocks of 480, or 21600.
        int samplesToExactlyOne = -1;
        int processed = 0;
        processInBlocks (buffer, { 480 }, [&] (auto& block) {
            engine.process (block, after, false);
            processed += block.getNumSamples();
            if (samplesToExactlyOne < 0 && engine.mixPosition() == 1.0)
                samplesToExactlyOne = processed;
        });

        ASSERT_GT (samplesToExactlyOne, 0);
        EXPECT_LE (samplesToExactlyOne, static_cast<int> (0.5 * fs));
        // Measured only after the half second allowed for the fade, while the loud delayed input
        // may still be mixed in.
        EXPECT_LE (peakFrom (buffer, static_cast<int> (0.5 * fs)), Limiter::defaultCeiling);
        // The lower bound keeps a silent or far too quiet output from passing.
        EXPECT_GT (peakFrom (buffer, static_cast<int> (0.5 * fs)), 0.88f);
    }
}

TEST (BeforeAfter, FadeBackToBeforeEndsOnTheDelayedInputBitForBit)
{
    for (const double fs : sampleRates)
    {
        SCOPED_TRACE (fs);
        Engine engine;
        engine.prepare (fs, 512, 2);
        engine.setLearnedState (learnedWith (-20.0));

        auto input = makeMusicProgram (fs, 2.0, 2);
        input.applyGain (8.0f);
        auto output = input;
        const int half = input.getNumSamples() / 2;
        int position = 0;
        bool reachedZero = false;
        processInBlocks (output, { 512 }, [&] (auto& block) {
            // Chosen at the block's start, so the switch falls on the first block boundary at or
            // after half. At 44.1 kHz half is 44100, the block from 44032 still plays After, and
            // Before begins at 44544.
            const bool after = position < half;
            engine.process (block, settingsWith (1.0f, 1, 0.0f, after), false);
            position += block.getNumSamples();
            if (position < half)
            {
                // During the first half second the fade up from Before still lets through the
                // input raised eightfold, so 100 is only a loose bound there.
                EXPECT_LE (peakFrom (block, 0), position > 0.5 * fs ? Limiter::defaultCeiling : 100.0f);
            }
            // The position is now the block's end, so the mix must be exactly 0.0 at some block
            // end within half a second of half.
            if (! after && position - half <= 0.5 * fs)
                reachedZero = reachedZero || engine.mixPosition() == 0.0;
        });
        EXPECT_TRUE (reachedZero);
        expectDelayedInput (input, output, engine.latencySamples(), half + static_cast<int> (0.5 * fs), 2);
    }
}

// The output meter reads what leaves the plug-in, whether Listen rests on After, fades to
// Before or comes back: its integrated and short-term loudness agree with libebur128's on the
// output itself.
TEST (BeforeAfter, OutputReadingsFollowTheOutputThroughListenSwitches)
{
    for (const double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        Engine engine;
        engine.prepare (fs, 512, 2);
        engine.setLearnedState (learnedWith (-20.0));
        engine.jumpToListenChoice (settingsWith (1.0f, 1));

        auto output = makeMusicProgram (fs, 12.0, 4);
        output.applyGain (2.0f);
        const int length = output.getNumSamples();
        int position = 0;
        // The last switch leaves 4 s of After, longer than the 3 s window of short-term loudness,
        // so that reading covers After alone while the integrated one spans both switches.
        processInBlocks (output, { 512, 300 }, [&] (auto& block) {
            // After for 4 s, Before for 4 s, After again.
            const bool after = position < length / 3 || position >= 2 * length / 3;
            engine.process (block, settingsWith (1.0f, 1, 0.0f, after), false);
            position += block.getNumSamples();
        });

        ReferenceLoudness reference (2, fs);
        reference.add (output);
        EXPECT_NEAR (engine.readings().integratedOut, reference.integrated(), 0.02);
        EXPECT_NEAR (engine.readings().shortTermOut, reference.shortTerm(), 0.05);
    }
}

// Match off is today's Before again, bit for bit, once its fade has ended.
TEST (BeforeAfter, MatchSwitchedOffEndsOnTheDelayedInputBitForBit)
{
    for (const double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        Engine engine;
        engine.prepare (fs, 512, 2);
        engine.setLearnedState (learnedWith (-20.0));

        const auto input = makeMusicProgram (fs, 6.0, 3);
        auto output = input;
        // Match gets 4.5 s to raise Before, and 1.5 s remain for its fade and the comparison.
        const int switchOff = static_cast<int> (4.5 * fs);
        int position = 0;
        processInBlocks (output, { 512, 100, 37 }, [&] (auto& block) {
            auto settings = settingsWith (1.0f, 2, 0.0f, false);
            settings.matchBefore = position < switchOff;
            engine.process (block, settings, false);
            position += block.getNumSamples();
        });

        const int latency = engine.latencySamples();
        // Looks at one sample 0.1 s before the switch. Without this check a Match that did nothing
        // would pass, as the output would equal the delayed input throughout.
        const int check = switchOff - static_cast<int> (0.1 * fs);
        ASSERT_GT (std::abs (output.getSample (0, check)), 1.5f * std::abs (input.getSample (0, check - latency)))
            << "Match raised Before towards the louder After";
        expectDelayedInput (input, output, latency, switchOff + static_cast<int> (0.25 * fs), 2);
    }
}

TEST (BeforeAfter, TheFadeIsGradualAndTwentyMillisecondsLong)
{
    constexpr double fs = 48000.0;
    Engine engine;
    engine.prepare (fs, 64, 2);
    // Silence will do, since only the mix position is read. This run makes sure that the fade
    // starts from exactly 0.
    runSilence (engine, 0.01, fs, settingsWith (1.0f, 0, 0.0f, false), false, 64);
    ASSERT_EQ (engine.mixPosition(), 0.0);

    // One time constant after switching, the mix is 1 - 1/e.
    runSilence (engine, 960.0 / fs, fs, settingsWith (1.0f), false, 64);
    // 960 samples are 20 ms at 48 kHz and exactly 15 blocks of 64, so the reading falls on a block
    // end; the expected value is about 0.632.
    EXPECT_NEAR (engine.mixPosition(), 1.0 - std::exp (-1.0), 1e-3);
}

/** The figure the README gives users for when Listen's and Bypass's switch has ended, in ms. */
double readmeSwitchEndMs()
{
    // Any line break or indent may fall inside the sentence.
    const auto readme = juce::File (SPRAEL_SOURCE_DIR).getChildFile ("README.md").loadFileAsString();
    const auto text = juce::StringArray::fromTokens (readme, true).joinIntoString (" ");
    const juce::String phrase = "exactly the other signal ";
    const int at = text.indexOf (phrase);
    if (at < 0 || ! text.substring (at + phrase.length()).fromFirstOccurrenceOf (" ", false, false).startsWith ("ms after"))
        return -1.0;
    return text.substring (at + phrase.length()).getDoubleValue();
}

// Users read in the README when the output has become exactly the other signal (Before bit for
// bit, or After alone); that is when the engine's fade ends, in both directions and at any rate.
TEST (BeforeAfter, TheSwitchEndsWhenTheReadmeSays)
{
    const auto stated = readmeSwitchEndMs();
    ASSERT_GT (stated, 0.0) << "the README says \"exactly the other signal N ms after\" the switch";
    for (const double fs : sampleRates)
    {
        SCOPED_TRACE (fs);
        Engine engine;
        engine.prepare (fs, 512, 2);
        engine.jumpToListenChoice (settingsWith (1.0f, 0, 0.0f, false));
        juce::AudioBuffer<float> millisecond (2, static_cast<int> (fs / 1000.0));
        for (const bool after : { true, false })
        {
            const double end = after ? 1.0 : 0.0;
            int samples = 0;
            while (engine.mixPosition() != end && samples < static_cast<int> (fs))
            {
                millisecond.clear();
                engine.process (millisecond, settingsWith (1.0f, 0, 0.0f, after), false);
                samples += millisecond.getNumSamples();
            }
            EXPECT_NEAR (1000.0 * samples / fs, stated, 2.0) << (after ? "to After" : "to Before");
        }
    }
}

//==============================================================================
// The limiter on its own: a click in a quiet bed.
TEST (Limiter, ClickIsMetByADipThatStartsLookaheadEarlyAndReleasesSlowly)
{
    for (const double fs : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        // Gives 72 samples at 48 kHz and 288 at 192 kHz, so the latency below is 139 and 355.
        const int L = std::max (8, static_cast<int> (std::round (0.0015 * fs)));
        constexpr float bed = 0.01f;
        const int click = 2000;
        // Half a second after the click leaves room for the last reading, 400 ms after it.
        const int total = click + static_cast<int> (0.5 * fs);
        const int latency = L + 67; // the lookahead, then the detector's 68 samples less one
        // The extra latency samples push the output for time total - 1 out of the delay.
        const int run = total + latency;

        std::vector<float> dry0 (static_cast<size_t> (run), bed), wet0 (dry0.size(), bed);
        dry0[static_cast<size_t> (click)] = wet0[static_cast<size_t> (click)] = 1.0f;
        std::vector<float> dry1 (dry0.size()), wet1 (dry0.size());
        // The right channel mirrors the left, so one gain shared by both channels must keep the
        // outputs exact negatives of each other.
        for (size_t i = 0; i < dry0.size(); ++i)
            dry1[i] = wet1[i] = -dry0[i];
        const auto input = dry0;

        Limiter limiter;
        limiter.prepare (fs, L, run);
        EXPECT_EQ (limiter.latency(), latency);
        limiter.process (dry0.data(), dry1.data(), wet0.data(), wet1.data(), run);

        // Output time t leaves at step t + latency.
        const auto at = [&] (int t) {
            return static_cast<size_t> (t + latency);
        };
        // The gain applied at time t. The input is 0.01 or 1.0 and never zero, so the division is
        // always defined.
        const auto g = [&] (int t) {
            return wet0[at (t)] / input[static_cast<size_t> (t)];
        };
        for (int t = 0; t < total; ++t)
        {
            // The dry signal is only delayed, never turned down.
            ASSERT_EQ (dry0[at (t)], input[static_cast<size_t> (t)]);
            ASSERT_EQ (wet1[at (t)], -wet0[at (t)]);
        }
        // The curve already passes the ceiling in the sample interval before the click (a
        // sixteenth of a sample before it, it stands at 0.99), so the dip starts one sample
        // before the click's own lookahead.
        EXPECT_EQ (g (click - L - 1), 1.0f);
        EXPECT_LT (g (click - L), 1.0f);
        // The gain must fall at each step from the start of the dip to the click, with no plateau.
        for (int t = click - L; t < click; ++t)
            ASSERT_LT (g (t + 1), g (t));
        // The click is 1.0, so the gain that brings it to the ceiling is the ceiling itself.
        EXPECT_NEAR (g (click), Limiter::defaultCeiling, 1e-6f);
        EXPECT_GT (g (click + L), g (click));
        // 80 ms release: well on the way back after 160 ms, near unity after 400 ms.
        const int ms = static_cast<int> (fs / 1000.0);
        EXPECT_GT (g (click + 160 * ms), 0.97f);
        // The upper bound fails a release that has already finished by 160 ms.
        EXPECT_LT (g (click + 160 * ms), 0.995f);
        EXPECT_GT (g (click + 400 * ms), 0.999f);
    }
}

TEST (Limiter, SilentWhileItsDelayFillsAfterResetAndRunsMayBeAnyLength)
{
    Limiter limiter;
    limiter.prepare (48000.0, 72, 64);
    std::vector<float> io0 (300, 0.5f), io1 (300, 0.25f), w0 (300, 0.5f), w1 (300, 0.25f);
    // The lengths go 1, 14, 27, 40, 53, 16 and so on, and stay at 62 or less, within the 64 given
    // to prepare. After 295 samples the next would be 31, so it is cut to the 5 that remain.
    for (size_t start = 0, r = 1; start < io0.size(); start += r, r = r % 50 + 13)
    {
        const auto n = static_cast<int> (std::min (r, io0.size() - start));
        limiter.process (io0.data() + start, io1.data() + start, w0.data() + start, w1.data() + start, n);
    }
    for (size_t n = 0; n < 300; ++n)
    {
        // The delay is 72 + 67 = 139 samples. The levels are steady and low enough to need no gain
        // change, so they must return exactly, and their different values would show up swapped
        // channels.
        const bool filling = n < 72 + 67;
        ASSERT_EQ (w0[n], filling ? 0.0f : 0.5f) << n;
        ASSERT_EQ (w1[n], filling ? 0.0f : 0.25f) << n;
        ASSERT_EQ (io0[n], filling ? 0.0f : 0.5f) << n;
        ASSERT_EQ (io1[n], filling ? 0.0f : 0.25f) << n;
    }
    // Counts samples over all the runs, not the number of calls.
    EXPECT_EQ (limiter.samplesSinceReset(), 300);
    limiter.reset();
    EXPECT_EQ (limiter.samplesSinceReset(), 0);
}
} // namespace
