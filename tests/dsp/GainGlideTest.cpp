// The gain's glide in closed form against the one-pole recursion it replaces, in which each
// sample closes 1 - r of the distance left. The recursion is taken in double, so that only the
// closed form's own float roundings count, over slices of every length the engine cuts.
#include "dsp/stages/GainGlide.h"
#include "dsp/engine/Engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace sprael::dsp;

namespace
{
struct GlideCase
{
    double sampleRate;
    double fromDb, toDb;
};

std::string nameOf (const GlideCase& c)
{
    const auto tenths = [] (double db) {
        return (db < 0.0 ? "minus" : "") + std::to_string (std::lround (std::abs (db) * 10.0));
    };
    return std::to_string (static_cast<int> (c.sampleRate)) + "Hz_from_" + tenths (c.fromDb) + "_to_" + tenths (c.toDb)
           + "_tenths_dB";
}

void PrintTo (const GlideCase& c, std::ostream* os) { *os << nameOf (c); }

float gainOf (double db) { return static_cast<float> (std::pow (10.0, db / 20.0)); }

double floatStepAt (float x) { return std::nextafter (x, 2.0f * x + 1.0f) - x; }

class GainGlideAgainstRecursion : public ::testing::TestWithParam<GlideCase>
{
};

// Sample by sample within 32 float roundings of the gain and of the distance the slice starts
// from (about 2e-6 of them; an index off by one sample is hundreds), and the slice's sum of gains
// as close. Like the step-by-step form, it settles where one sample's step no longer moves the
// float gain, and then holds: within a float step of the gain divided by 1 - r of the target.
TEST_P (GainGlideAgainstRecursion, FollowsTheOnePoleUntilAStepNoLongerMovesIt)
{
    const auto c = GetParam();
    const int longest = Engine::sliceLengthFor (4096);
    GainGlide glide;
    glide.prepare (c.sampleRate, Engine::gainSmoothingSeconds, longest);
    glide.jumpTo (gainOf (c.fromDb));
    glide.setTarget (gainOf (c.toDb));

    const double r = std::exp (-1.0 / (Engine::gainSmoothingSeconds * c.sampleRate));
    const double target = gainOf (c.toDb);
    double recursion = gainOf (c.fromDb);

    // The right channel at -1/2 of the left, which the same gain keeps exactly.
    const std::vector<float> ones (static_cast<size_t> (longest), 1.0f), halves (ones.size(), -0.5f);
    std::vector<float> left (ones.size()), right (ones.size());
    const int lengths[] = { 1, 17, 64, 333, Engine::sliceLengthFor (512), longest };
    bool settled = false;
    // Forty time constants, far past where a float gain can still move.
    const auto total = static_cast<long> (std::ceil (40.0 * Engine::gainSmoothingSeconds * c.sampleRate));
    long done = 0;
    for (size_t slice = 0; done < total; done += lengths[slice % std::size (lengths)], ++slice)
    {
        const int length = lengths[slice % std::size (lengths)];
        const float from = glide.gain();
        const double sum = glide.apply ({ ones.data(), halves.data() }, { left.data(), right.data() }, length);
        ASSERT_FALSE (settled && glide.gain() != from) << "moved again after settling, " << done << " samples on";
        settled = glide.gain() == from;

        const double bound = 32.0 * 0x1p-24 * (std::abs (from) + std::abs (from - target));
        double recursionSum = 0.0;
        for (size_t i = 0; i < static_cast<size_t> (length); ++i)
        {
            ASSERT_EQ (right[i], -0.5f * left[i]) << "sample " << done + static_cast<long> (i);
            if (settled)
            {
                ASSERT_EQ (left[i], from) << "sample " << done + static_cast<long> (i);
                continue;
            }
            recursion = target + (recursion - target) * r;
            recursionSum += recursion;
            ASSERT_NEAR (left[i], recursion, bound) << "sample " << done + static_cast<long> (i);
        }
        if (! settled)
        {
            ASSERT_NEAR (sum / length, recursionSum / length, bound) << "the mean gain of the slice at " << done;
        }
    }
    ASSERT_TRUE (settled);
    const float held = glide.gain();
    EXPECT_LE (std::abs (held - target) * (1.0 - r), floatStepAt (held)) << "held at " << held << " for " << target;
}

INSTANTIATE_TEST_SUITE_P (RatesAndMoves, GainGlideAgainstRecursion,
                          ::testing::Values (GlideCase { 44100.0, -24.0, 30.0 }, GlideCase { 48000.0, 30.0, -24.0 },
                                             GlideCase { 88200.0, 0.0, 0.1 }, GlideCase { 96000.0, 12.0, 11.9 },
                                             GlideCase { 176400.0, -6.0, 6.0 }, GlideCase { 192000.0, -24.0, 30.0 },
                                             GlideCase { 192000.0, 30.0, 0.0 }, GlideCase { 44100.0, 0.0, -0.1 }),
                          [] (const auto& testInfo) { return nameOf (testInfo.param); });
} // namespace
