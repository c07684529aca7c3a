#include "dsp/TruePeak.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace sprael::dsp;

namespace
{
TEST (TruePeakKernel, MatchesTheSixDecimalTable)
{
    constexpr std::array<std::array<double, 8>, 3> expected { {
        { -0.002415, 0.024854, -0.120090, 0.885866, 0.259903, -0.057038, 0.009131, -0.000211 },
        { -0.001330, 0.021897, -0.117650, 0.597082, 0.597082, -0.117650, 0.021897, -0.001330 },
        { -0.000211, 0.009131, -0.057038, 0.259903, 0.885866, -0.120090, 0.024854, -0.002415 },
    } };

    const auto& kernel = truePeakKernel();
    for (size_t p = 0; p < 3; ++p)
    {
        double sum = 0.0;
        for (size_t k = 0; k < 8; ++k)
        {
            EXPECT_NEAR (kernel[p][k], expected[p][k], 5e-7) << "phase " << p + 1 << " tap " << k;
            sum += kernel[p][k];
        }
        EXPECT_NEAR (sum, 1.0, 1e-6);
    }
    EXPECT_EQ (&truePeakKernel(), &truePeakKernel());
}

double holdOf (const std::vector<double>& samples)
{
    TruePeak truePeak;
    truePeak.prepare (static_cast<int> (samples.size()));
    truePeak.reset();
    const std::vector<float> f (samples.begin(), samples.end());
    return truePeak.processChannel (0, f.data(), static_cast<int> (f.size()));
}

struct PeakCase
{
    const char* name;
    std::function<std::vector<double>()> signal;
    double expectedDb;
    double tolerance;
};

class TruePeakReading : public ::testing::TestWithParam<PeakCase> {};

TEST_P (TruePeakReading, ReadsTheExpectedLevel)
{
    const auto& c = GetParam();
    EXPECT_NEAR (sprael::test::toDb (holdOf (c.signal())), c.expectedDb, c.tolerance);
}

std::vector<double> quarterRateSine()
{
    std::vector<double> s (400);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = std::sin (std::numbers::pi / 2.0 * static_cast<double> (i) + std::numbers::pi / 4.0);
    return s;
}

std::vector<double> singleSample()
{
    std::vector<double> s (32, 0.0);
    s[12] = 1.0;
    return s;
}

std::vector<double> step (double level)
{
    std::vector<double> s (64, level);
    std::fill (s.begin(), s.begin() + 16, 0.0);
    return s;
}

INSTANTIATE_TEST_SUITE_P (Signals, TruePeakReading,
    ::testing::Values (PeakCase { "QuarterRateSine", quarterRateSine, -0.19, 0.005 },
                       PeakCase { "SingleSample", singleSample, 0.0, 1e-9 },
                       PeakCase { "StepToFullScale", [] { return step (1.0); }, 0.81, 0.01 },
                       PeakCase { "ConstantHalfFromSilence", [] { return step (0.5); }, -5.21, 0.01 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (TruePeak, ConstantSettlesOnItsOwnValueAndChannelsAreIndependent)
{
    TruePeak truePeak;
    truePeak.prepare (16);
    truePeak.reset();
    const std::vector<float> half (16, 0.5f), silence (16, 0.0f);
    truePeak.processChannel (1, half.data(), 16);
    EXPECT_EQ (truePeak.processChannel (0, silence.data(), 16), 0.0);
    // Once the window holds only 0.5, every phase gives 0.5 (within the rounding of float taps).
    EXPECT_NEAR (truePeak.processChannel (1, half.data(), 16), 0.5, 1e-7);
}

// Runs of any length give the same peaks as evaluating every window on its own: each run
// carries the last samples of the one before as the start of its windows.
TEST (TruePeak, RunsCarryTheirWindowsAcrossCalls)
{
    sprael::test::Rng rng (3);
    std::vector<float> signal (1000);
    for (auto& x : signal)
        x = rng.nextBipolar();

    std::vector<double> padded (7, 0.0);
    padded.insert (padded.end(), signal.begin(), signal.end());

    TruePeak truePeak;
    truePeak.prepare (64);
    truePeak.reset();
    const int runs[] = { 1, 7, 64, 3, 8, 50 };
    size_t start = 0;
    for (size_t r = 0; start < signal.size(); ++r)
    {
        const auto n = std::min (static_cast<size_t> (runs[r % std::size (runs)]), signal.size() - start);
        double expected = 0.0;
        for (size_t i = start; i < start + n; ++i)
            expected = std::max (expected, truePeakOfWindow (padded.data() + i));
        ASSERT_EQ (truePeak.processChannel (0, signal.data() + start, static_cast<int> (n)), expected) << start;
        start += n;
    }
}

TEST (TruePeak, SingleAndDoublePrecisionEvaluationsAgree)
{
    sprael::test::Rng rng (7);
    for (int trial = 0; trial < 1000; ++trial)
    {
        std::array<float, 8> f {};
        std::array<double, 8> d {};
        for (size_t k = 0; k < 8; ++k)
        {
            f[k] = rng.nextBipolar();
            d[k] = f[k];
        }
        EXPECT_NEAR (truePeakOfWindow (f.data()), truePeakOfWindow (d.data()), 1e-6);
        EXPECT_GE (truePeakOfWindow (d.data()), std::abs (d[3]));
    }
}
} // namespace
