/*
 * Checks the tone chain by asking each section for its magnitude at chosen frequencies and
 * comparing the decibels with a table of expected gains, then by filtering real sines and
 * measuring their level. The helpers read slot 0, so the sine test covers the second slot by
 * comparing the two outputs. A chain has to be updated with a sample rate, water and sun before
 * its response means anything, and the value update returns tells whether coefficients were
 * recomputed. The last test reaches the chain through the engine, which smooths and limits water
 * first.
 */
#include "dsp/stages/ToneChain.h"
#include "dsp/engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

using namespace sprael::dsp;

namespace
{
double db (double gain) { return 20.0 * std::log10 (gain); }

double sectionDb (const ToneChain& tone, std::size_t index, double frequency, double fs)
{
    return db (tone.section (0, index).magnitudeAt (frequency, fs));
}

double chainDb (const ToneChain& tone, double frequency, double fs)
{
    // The sections run in series, so their gains multiply and their decibels add.
    double total = 0.0;
    for (std::size_t i = 0; i < ToneChain::numSections; ++i)
        total += sectionDb (tone, i, frequency, fs);
    return total;
}

struct Corner
{
    float water;
    float sun;
    double lowDb;
    double dipDb;
    double highDb;
};

// The rows fit low = water * (1 - 1.5 * sun), dip = -1.2 * water and high = water * (1.5 + 2.5 *
// sun). With water 1 and sun -1 that gives 2.5, -1.2 and -1.0. Water scales everything, so sun
// alone changes nothing at water 0.
constexpr Corner corners[] = {
    { 0.0f, 0.0f, 0.0, 0.0, 0.0 },
    { 0.0f, 1.0f, 0.0, 0.0, 0.0 },
    { 1.0f, 0.0f, 1.0, -1.2, 1.5 },
    { 1.0f, -1.0f, 2.5, -1.2, -1.0 },
    { 1.0f, 1.0f, -0.5, -1.2, 4.0 },
    { 0.5f, 0.0f, 0.5, -0.6, 0.75 },
};

TEST (ToneChain, ShelvesReachTheirGainsAtThePlateausAndTheDipAt300Hz)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const auto& c : corners)
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " water " << c.water << " sun " << c.sun);
            ToneChain tone;
            ASSERT_TRUE (tone.update (fs, c.water, c.sun));

            // Exact plateaus of the designs: DC and Nyquist.
            EXPECT_NEAR (sectionDb (tone, ToneChain::lowShelf, 0.0, fs), c.lowDb, 1e-9);
            EXPECT_NEAR (sectionDb (tone, ToneChain::highShelf, fs / 2.0, fs), c.highDb, 1e-9);
            EXPECT_NEAR (sectionDb (tone, ToneChain::presenceDip, 300.0, fs), c.dipDb, 1e-9);

            // Audible band edges: 20 Hz and 20 kHz are close to the plateaus.
            EXPECT_NEAR (sectionDb (tone, ToneChain::lowShelf, 20.0, fs), c.lowDb, 0.1);
            // At these rates 20 kHz lies near Nyquist, where the plateau is exact; at 96 kHz
            // Nyquist is already 48 kHz.
            if (fs <= 48000.0)
            {
                EXPECT_NEAR (sectionDb (tone, ToneChain::highShelf, 20000.0, fs), c.highDb, 0.1);
            }

            // The shelves leave the mids alone, the dip leaves the extremes alone.
            EXPECT_NEAR (sectionDb (tone, ToneChain::lowShelf, 3000.0, fs), 0.0, 0.05);
            EXPECT_NEAR (sectionDb (tone, ToneChain::highShelf, 300.0, fs), 0.0, 0.05);
            EXPECT_NEAR (sectionDb (tone, ToneChain::presenceDip, 0.0, fs), 0.0, 1e-9);
        }
}

TEST (ToneChain, RumbleFilterIsFourthOrderAt22HzAndAlwaysPresent)
{
    constexpr double fs = 48000.0;
    ToneChain tone;
    // Water 0 flattens both shelves and the dip, leaving the rumble filter alone in the chain's
    // sum.
    tone.update (fs, 0.0f, 0.0f);
    // Two identical Butterworth-like sections: about -6 dB at 22 Hz, 24 dB/octave below.
    EXPECT_NEAR (chainDb (tone, 22.0, fs), 2.0 * db (std::sqrt (0.5)), 0.05);
    // 5.5 Hz is two octaves below 22 Hz, so the slope gives about -48 dB.
    EXPECT_LT (chainDb (tone, 5.5, fs), -45.0);
    EXPECT_NEAR (chainDb (tone, 1000.0, fs), 0.0, 0.01);
}

// Running audio through the chain gives the designed response on both slots.
TEST (ToneChain, ProcessedSinesFollowTheDesignedResponse)
{
    constexpr double fs = 48000.0;
    for (const double frequency : { 60.0, 300.0, 1000.0, 12000.0 })
    {
        SCOPED_TRACE (frequency);
        ToneChain tone;
        tone.update (fs, 1.0f, -0.6f);
        const int n = 48000;
        std::vector<float> left (static_cast<size_t> (n)), right (static_cast<size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            left[static_cast<size_t> (i)] = static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * frequency * i / fs));
            // The mirrored right channel must stay the exact negative of the left, which fails if
            // the slots mix their histories or differ in coefficients.
            right[static_cast<size_t> (i)] = -left[static_cast<size_t> (i)];
        }
        // Filter state has to carry over between these 500-sample runs, or each boundary would
        // disturb the sine.
        for (int start = 0; start < n; start += 500)
            tone.process (left.data() + start, right.data() + start, std::min (500, n - start));

        double sum = 0.0;
        // The first half second lets the filters settle. The remaining 24000 samples hold whole
        // cycles of every tested frequency, 30 of them at 60 Hz, so no partial cycle skews the
        // RMS.
        for (int i = n / 2; i < n; ++i)
        {
            sum += static_cast<double> (left[static_cast<size_t> (i)]) * left[static_cast<size_t> (i)];
            ASSERT_EQ (right[static_cast<size_t> (i)], -left[static_cast<size_t> (i)]);
        }
        const double rmsDb = db (std::sqrt (sum / (n / 2)) / (0.5 / std::sqrt (2.0)));
        EXPECT_NEAR (rmsDb, chainDb (tone, frequency, fs), 0.01);
    }
}

TEST (ToneChain, SmallMovesKeepTheCoefficientsAndResetForcesARecompute)
{
    constexpr double fs = 48000.0;
    ToneChain tone;
    EXPECT_TRUE (tone.update (fs, 0.5f, 0.0f));
    const double before = sectionDb (tone, ToneChain::presenceDip, 300.0, fs);
    EXPECT_FALSE (tone.update (fs, 0.5019f, 0.0019f));
    EXPECT_EQ (sectionDb (tone, ToneChain::presenceDip, 300.0, fs), before);
    // The move is measured from the last computed water, 0.5, not from the refused 0.5019: 0.0021
    // triggers a recompute, whereas 0.0002 would not.
    EXPECT_TRUE (tone.update (fs, 0.5021f, 0.0f));
    EXPECT_TRUE (tone.update (fs, 0.5021f, 0.0021f));
    EXPECT_FALSE (tone.update (fs, 0.5021f, 0.0021f));
    tone.reset();
    EXPECT_TRUE (tone.update (fs, 0.5021f, 0.0021f));
}

TEST (ToneChain, StaysStableBelowTwentyKilohertzSampleRate)
{
    for (const double fs : { 8000.0, 11025.0, 16000.0, 18000.0, 20000.0 })
    {
        SCOPED_TRACE (fs);
        ToneChain tone;
        tone.update (fs, 1.0f, 1.0f);
        EXPECT_LT (ToneChain::highShelfFrequency (fs), fs / 2.0);
        for (std::size_t i = 0; i < ToneChain::numSections; ++i)
        {
            const auto k = tone.section (0, i).coefficients();
            // Both poles inside the unit circle (stability triangle of a second-order section).
            EXPECT_LT (std::abs (k.a2), 1.0) << "section " << i;
            EXPECT_LT (std::abs (k.a1), 1.0 + k.a2) << "section " << i;
        }
        EXPECT_NEAR (sectionDb (tone, ToneChain::highShelf, fs / 2.0, fs), 4.0, 1e-9);
    }
    // The corner stays at 9 kHz until the rate gets too low for it; 7200 is 0.45 * 16000, below
    // the 8000 Hz Nyquist.
    EXPECT_EQ (ToneChain::highShelfFrequency (44100.0), 9000.0);
    EXPECT_EQ (ToneChain::highShelfFrequency (16000.0), 7200.0);
}

TEST (ToneChain, EngineFeedsTheSmoothedWaterAndNeverDeepensPastOne)
{
    constexpr double fs = 48000.0;
    Engine engine;
    engine.prepare (fs, 512, 2);
    juce::AudioBuffer<float> block (2, 512);

    EngineSettings settings;
    settings.waterFraction = 1.3f;
    settings.sun = 5.0f; // clamped to +1
    // 400 blocks of 512 samples last about 4.3 s, time for the smoothing to settle.
    for (int i = 0; i < 400; ++i)
    {
        block.clear();
        engine.process (block, settings, false);
    }
    // The smoothed Water approaches 1 and the coefficients follow it to within 0.002.
    const auto& tone = engine.toneChain();
    // The tolerances cover a water shortfall of 0.002: 1.2 * 0.002 = 0.0024 dB here, 0.008 for the
    // high shelf and 0.001 for the low one. Unlimited water of 1.3 would read -1.56 dB.
    EXPECT_NEAR (sectionDb (tone, ToneChain::presenceDip, 300.0, fs), -1.2, 0.003);
    EXPECT_NEAR (sectionDb (tone, ToneChain::highShelf, fs / 2.0, fs), 4.0, 0.01);
    EXPECT_NEAR (sectionDb (tone, ToneChain::lowShelf, 0.0, fs), -0.5, 0.002);
}
} // namespace
