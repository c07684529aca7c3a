// The codecs' dips: which blocks they take, how deep, how they fade, and what the ceiling is left
// to hold beyond them.
#include "offline/delivery/CodecDips.h"

#include "dsp/engine/ProductRules.h"

#include <gtest/gtest.h>

#include <cmath>

using sprael::offline::CodecDips;
namespace rules = sprael::rules;

namespace
{
constexpr int block = CodecDips::blockSamples;

float linear (double db)
{
    return static_cast<float> (std::pow (10.0, db / 20.0));
}
} // namespace

// The peak beyond the dips leaves out the share of the highest blocks, and no more; a profile too
// short for any share is read whole.
TEST (CodecDips, TheCeilingHoldsWhatLiesBeyondTheDipsShare)
{
    std::vector<float> profile (2000, linear (-3.0));
    const auto share = static_cast<size_t> (CodecDips::share * 2000.0);
    for (size_t i = 0; i < share; ++i)
        profile[100 + 7 * i] = linear (2.0); // bursts, more than the dips may take by one below
    profile[1500] = linear (-1.5);
    EXPECT_NEAR (CodecDips::peakBeyondDips (profile), -1.5, 1e-6);
    profile[1501] = linear (1.0);
    EXPECT_NEAR (CodecDips::peakBeyondDips (profile), 1.0, 1e-6) << "one burst more than the share";
    EXPECT_NEAR (CodecDips::peakBeyondDips ({ linear (-4.0), linear (0.5), linear (-2.0) }), 0.5, 1e-6);
    EXPECT_EQ (CodecDips::peakBeyondDips ({}), rules::noReading);
}

// A block over the ceiling is dipped with its neighbours to nearDb under it, and by the margin more;
// one just under it to nearDb under it; the rest of the master is untouched, to the bit. The gain
// fades in and out over fadeSamples, never above one, and the dips deepen on each round up to
// deepestDb.
TEST (CodecDips, DipWhereTheCodecsStandOverTheCeiling)
{
    constexpr double ceiling = -1.0;
    constexpr int blocks = 20;
    juce::AudioBuffer<float> master (2, blocks * block - 300); // a short last block
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < master.getNumSamples(); ++i)
            master.setSample (c, i, (c == 0 ? 0.5f : -0.25f) * std::sin (0.01f * static_cast<float> (i)));
    std::vector<float> aac (blocks, linear (-6.0)), opus (blocks, linear (-6.0));
    aac[10] = linear (ceiling + 1.5);
    opus[4] = linear (ceiling - 0.04);
    opus[19] = linear (ceiling + 0.5);

    CodecDips dips (master.getNumSamples());
    EXPECT_FALSE (dips.deepen ({ &aac }, ceiling + 2.0)) << "nothing over a higher ceiling";
    ASSERT_TRUE (dips.deepen ({ &aac, &opus }, ceiling));
    const double burst = 1.5 + CodecDips::nearDb + CodecDips::marginDb, near = CodecDips::nearDb - 0.04,
                 end = 0.5 + CodecDips::nearDb + CodecDips::marginDb;
    EXPECT_EQ (dips.count(), 3);
    EXPECT_NEAR (dips.deepest(), burst, 1e-5);

    const struct
    {
        int sample;
        double depth;
    } expected[] = {
        { 9 * block, burst },
        { 10 * block + 17, burst },
        { 12 * block - 1, burst }, // the block and its neighbours
        { 8 * block - CodecDips::fadeSamples - 1, 0.0 },
        { 12 * block + CodecDips::fadeSamples, 0.0 }, // past the fades
        { 3 * block, near },
        { 5 * block + 100, near },
        { 7 * block, 0.0 },
        { 18 * block, end },
        { master.getNumSamples() - 1, end },
        { 0, 0.0 },
        { 15 * block, 0.0 },
    };
    for (const auto& point : expected)
        EXPECT_NEAR (dips.depthAt (point.sample), point.depth, 1e-5) << "at " << point.sample;

    juce::AudioBuffer<float> dipped;
    dips.apply (master, dipped);
    ASSERT_EQ (dipped.getNumSamples(), master.getNumSamples());
    double steepest = 0.0;
    for (int i = 0; i < master.getNumSamples(); ++i)
    {
        const double depth = dips.depthAt (i);
        if (i > 0)
            steepest = std::max (steepest, std::abs (depth - dips.depthAt (i - 1)));
        for (int c = 0; c < 2; ++c)
        {
            const float in = master.getSample (c, i), out = dipped.getSample (c, i);
            if (depth == 0.0)
                ASSERT_EQ (out, in) << "untouched at " << i;
            else
                ASSERT_NEAR (out, in * linear (-depth), 1e-6f) << "at " << i;
            ASSERT_LE (std::abs (out), std::abs (in));
        }
    }
    // A raised cosine over fadeSamples moves at most pi/2 of the depth per fadeSamples.
    EXPECT_LE (steepest, burst * juce::MathConstants<double>::halfPi / CodecDips::fadeSamples * 1.01);

    // The same burst again deepens its dip, up to deepestDb; then nothing goes deeper.
    int rounds = 1;
    while (dips.deepen ({ &aac }, ceiling))
        ++rounds;
    EXPECT_EQ (dips.deepest(), CodecDips::deepestDb);
    EXPECT_EQ (rounds, static_cast<int> (std::ceil (CodecDips::deepestDb / burst)));
    EXPECT_NEAR (dips.depthAt (4 * block), near, 1e-5) << "the others stay as they were";
}
