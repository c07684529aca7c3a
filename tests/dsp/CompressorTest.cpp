#include "dsp/stages/Compressor.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace sprael::dsp;

namespace
{
struct CurveCase
{
    float water;
    float overdrive;
    double over;
    double expectedDb;
};

TEST (Compressor, StaticCurveWithSoftKnee)
{
    constexpr CurveCase cases[] = {
        { 1.0f, 0.0f, 10.0, 3.75 }, // ratio 1.6
        { 1.0f, 1.0f, 10.0, 6.1538 }, // Water 130 %: ratio 2.6
        { 1.0f, 0.0f, 0.0, 0.375 }, // middle of the knee
        { 1.0f, 0.0f, 4.0, 1.5 }, // top of the knee meets the line
        { 1.0f, 0.0f, -4.0, 0.0 },
        { 1.0f, 0.0f, -20.0, 0.0 },
        { 0.5f, 0.0f, 10.0, 10.0 * (1.0 - 1.0 / 1.3) },
        { 0.0f, 0.0f, 30.0, 0.0 }, // ratio 1: no reduction at any level
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "water " << c.water << " overdrive " << c.overdrive << " over " << c.over);
        EXPECT_NEAR (Compressor::staticGainReduction (c.over, Compressor::ratioFor (c.water, c.overdrive)), c.expectedDb, 1e-4);
    }
}

TEST (Compressor, RatioFollowsWater)
{
    EXPECT_DOUBLE_EQ (Compressor::ratioFor (0.0f, 0.0f), 1.0);
    EXPECT_NEAR (Compressor::ratioFor (0.5f, 0.0f), 1.3, 1e-7);
    EXPECT_NEAR (Compressor::ratioFor (1.0f, 0.0f), 1.6, 1e-7);
    EXPECT_NEAR (Compressor::ratioFor (1.0f, 1.0f), 2.6, 1e-7);
}

// A steady level settles on the static curve, with one gain for both channels.
TEST (Compressor, SteadyLevelSettlesOnTheCurveWithLinkedChannels)
{
    for (const double fs : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (fs);
        Compressor compressor;
        compressor.prepare (fs);
        compressor.reset();
        compressor.setControls (-20.0, 1.0f, 0.0f); // threshold -12

        // over = 20 log10(a) + 3 + 12 = 10 dB
        const auto a = static_cast<float> (std::pow (10.0, -5.0 / 20.0));
        float s0 = 0.0f, s1 = 0.0f;
        for (int i = 0; i < static_cast<int> (2.0 * fs); ++i)
        {
            s0 = a;
            s1 = -0.1f * a;
            compressor.processSample (s0, s1);
        }
        EXPECT_NEAR (compressor.gainReductionDb(), 3.75, 1e-3);
        EXPECT_NEAR (20.0 * std::log10 (s0 / a), -3.75, 1e-3);
        EXPECT_FLOAT_EQ (s1, -0.1f * s0 * (a / a));
    }
}

TEST (Compressor, AttackIsFasterThanRelease)
{
    constexpr double fs = 48000.0;
    Compressor compressor;
    compressor.prepare (fs);
    compressor.reset();
    compressor.setControls (-30.0, 1.0f, 1.0f);

    auto run = [&] (float level, double seconds) {
        for (int i = 0; i < static_cast<int> (seconds * fs); ++i)
        {
            float s0 = level, s1 = level;
            compressor.processSample (s0, s1);
        }
        return compressor.gainReductionDb();
    };

    const double settled = run (0.5f, 1.0);
    ASSERT_GT (settled, 10.0);
    compressor.reset();
    // 30 ms attack (after a 10 ms detector): most of the way within 100 ms.
    EXPECT_GT (run (0.5f, 0.1), 0.8 * settled);
    // 250 ms release: still more than a third left after 200 ms of silence... of a quiet signal.
    const double afterRelease = run (0.001f, 0.2);
    EXPECT_GT (afterRelease, 0.3 * settled);
    EXPECT_LT (afterRelease, 0.6 * settled);
}

TEST (Compressor, FrozenBelowTheActivityThreshold)
{
    Compressor compressor;
    compressor.prepare (48000.0);
    compressor.reset();
    compressor.setControls (-30.0, 1.0f, 0.0f);
    for (int i = 0; i < 4800; ++i)
    {
        float s0 = 0.9f, s1 = 0.9f;
        compressor.processSample (s0, s1);
    }
    const double held = compressor.gainReductionDb();
    ASSERT_GT (held, 1.0);

    compressor.setControls (-30.0, 0.0005f, 0.0004f);
    EXPECT_FALSE (compressor.isActive());
    float s0 = 0.9f, s1 = -0.3f;
    compressor.processSample (s0, s1);
    EXPECT_EQ (s0, 0.9f);
    EXPECT_EQ (s1, -0.3f);
    EXPECT_EQ (compressor.gainReductionDb(), held);
}

// The engine compresses a run at a time, with vector logarithms and exponentials; the sample
// form takes them from the standard library. Runs of awkward lengths over bursts, a decay and
// silence, with the controls changing between runs: every gain within a few float roundings.
TEST (Compressor, RunsFollowTheSampleFormToFloatPrecision)
{
    constexpr double fs = 44100.0;
    constexpr int maxRun = 700;
    Compressor runs, samples;
    for (auto* c : { &runs, &samples })
    {
        c->prepare (fs, maxRun);
        c->reset();
    }

    juce::Random random (5);
    double worst = 0.0;
    int runIndex = 0;
    for (int start = 0; start < static_cast<int> (3.0 * fs); ++runIndex)
    {
        const int n = 1 + (runIndex * 277) % maxRun;
        for (auto* c : { &runs, &samples })
            c->setControls (-24.0 + (runIndex % 5), 1.0f, (runIndex % 3) * 0.5f);

        std::vector<float> a0 (static_cast<size_t> (n)), a1 (a0.size());
        for (size_t i = 0; i < a0.size(); ++i)
        {
            const double t = (start + static_cast<double> (i)) / fs;
            const double burst = std::fmod (t, 0.7) < 0.3 ? 0.9 : 0.02 * std::exp (-t);
            a0[i] = static_cast<float> (burst * (random.nextDouble() * 2.0 - 1.0));
            a1[i] = static_cast<float> (0.5 * burst * std::sin (0.01 * (start + static_cast<double> (i))));
        }
        auto b0 = a0, b1 = a1;
        runs.process (a0.data(), a1.data(), n);
        for (size_t i = 0; i < b0.size(); ++i)
            samples.processSample (b0[i], b1[i]);

        for (size_t i = 0; i < a0.size(); ++i)
            worst = std::max ({ worst, std::abs (static_cast<double> (a0[i]) - b0[i]), std::abs (static_cast<double> (a1[i]) - b1[i]) });
        start += n;
    }
    EXPECT_LT (worst, 1.0e-6); // -120 dB of full scale
    EXPECT_NEAR (runs.gainReductionDb(), samples.gainReductionDb(), 1.0e-4);
}

// The envelope steps four samples at a time, counted from the reset; a host's buffers may end
// anywhere in such a group. However the stream is cut, every sample comes out with the same bits,
// and so does the envelope (a rounding there seldom reaches a float sample).
TEST (Compressor, RunsCutAnywhereGiveTheSameBits)
{
    constexpr double fs = 48000.0;
    constexpr int length = 6000;
    std::vector<float> left (length), right (length);
    juce::Random random (11);
    for (int i = 0; i < length; ++i)
    {
        const double burst = (i / 700) % 2 == 0 ? 0.9 : 0.05;
        left[static_cast<size_t> (i)] = static_cast<float> (burst * (random.nextDouble() * 2.0 - 1.0));
        right[static_cast<size_t> (i)] = static_cast<float> (0.7 * burst * std::sin (0.03 * i));
    }

    const auto compress = [&] (const std::vector<int>& runs) {
        Compressor compressor;
        compressor.prepare (fs, 600);
        compressor.setControls (-26.0, 1.0f, 0.3f);
        auto l = left, r = right;
        for (int start = 0, k = 0; start < length; ++k)
        {
            const int n = std::min (runs[static_cast<size_t> (k) % runs.size()], length - start);
            compressor.process (l.data() + start, r.data() + start, n);
            start += n;
        }
        l.insert (l.end(), r.begin(), r.end());
        return std::make_pair (l, compressor.envelopePower());
    };

    const auto whole = compress ({ 600 });
    for (const auto& runs : std::vector<std::vector<int>> { { 1 }, { 3 }, { 5, 2 }, { 7, 513, 1 }, { 4, 64, 333 } })
    {
        const auto [audio, envelope] = compress (runs);
        EXPECT_EQ (audio, whole.first) << "runs starting with " << runs.front();
        EXPECT_EQ (envelope, whole.second) << "runs starting with " << runs.front();
    }
}

TEST (Saturation, TanhMatchesTheLibraryToFloatPrecision)
{
    // Dense sweep over the whole useful range and far beyond, plus the points where forms of
    // tanh typically go wrong: tiny arguments, the clamp and huge values.
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = static_cast<float> (i) * 1.0e-4f;
        worst = std::max (worst, std::abs (static_cast<double> (tanhOf (x)) - std::tanh (static_cast<double> (x))));
    }
    EXPECT_LT (worst, 4.0e-7); // -128 dB

    for (const float x : { 1.0e-30f, -1.0e-7f, 3.0e-4f, 7.9f, -7.95f, 12.0f, 1.0e30f, -1.0e30f })
    {
        SCOPED_TRACE (x);
        const double exact = std::tanh (static_cast<double> (x));
        EXPECT_NEAR (tanhOf (x), exact, 4.0e-7 * std::abs (exact));
        EXPECT_LE (std::abs (tanhOf (x)), 1.0f);
    }
    EXPECT_EQ (tanhOf (0.0f), 0.0f);
}

TEST (Saturation, DriveBlendsTowardsTanh)
{
    // 1 + 0.35 (tanh(1.4) / 1.4 - 1)
    EXPECT_NEAR (saturate (1.0f, 0.35f), 0.87134, 1e-4);
    EXPECT_NEAR (saturate (-1.0f, 0.35f), -0.87134, 1e-4);
    EXPECT_NEAR (saturate (1.0f, 0.75f), 1.0 + 0.75 * (std::tanh (1.4) / 1.4 - 1.0), 1e-6);
    // Small signals pass almost unchanged; drive 0 is the identity.
    EXPECT_NEAR (saturate (0.01f, 0.75f), 0.01f, 1e-5);
    for (const float s : { -2.0f, -0.5f, 0.0f, 0.123f, 1.5f })
        EXPECT_EQ (saturate (s, 0.0f), s);
}
} // namespace
