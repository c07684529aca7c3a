// The word-length reduction: what TPDF dither must do to a quiet tone and to the rounding error,
// judged by a Goertzel measurement and by the error's distribution against the triangular one.
#include "offline/delivery/Dither.h"

#include "dsp/kernels/ConversionKernels.h"
#include "support/AllocationCounter.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using sprael::offline::Dither;

namespace
{
// What the writer keeps of an int: its top `bits` bits (an arithmetic shift), in LSBs.
std::vector<double> asWritten (const std::vector<int>& ints, int bits)
{
    std::vector<double> lsbs;
    for (int v : ints)
        lsbs.push_back (static_cast<double> (v >> (32 - bits)));
    return lsbs;
}

std::vector<int> convert (Dither& dither, int channel, const std::vector<float>& in)
{
    std::vector<int> out (in.size());
    dither.process (channel, in.data(), out.data(), in.size());
    return out;
}

// The amplitude of the component at `frequency` (an exact number of cycles in x).
double goertzelAmplitude (const std::vector<double>& x, double frequency, double rate)
{
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        re += x[i] * std::cos (w * static_cast<double> (i));
        im -= x[i] * std::sin (w * static_cast<double> (i));
    }
    return 2.0 * std::hypot (re, im) / static_cast<double> (x.size());
}

// A -80 dBFS 1 kHz sine as a 24-bit file holds it; four seconds keep the dithered noise in one
// bin some 45 dB under an LSB.
std::vector<float> quietSine (double rate)
{
    std::vector<float> x (static_cast<size_t> (4.0 * rate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double value = 1.0e-4 * std::sin (2.0 * std::numbers::pi * 1000.0 * static_cast<double> (i) / rate);
        x[i] = static_cast<float> (std::round (value * 8388608.0) / 8388608.0);
    }
    return x;
}
} // namespace

// The rate does not change what dither does (it is white); the table shows it at each.
class DitherOnQuietSine : public ::testing::TestWithParam<double>
{
};

TEST_P (DitherOnQuietSine, RemovesTheHarmonicsOfRounding)
{
    const double rate = GetParam();
    const auto sine = quietSine (rate);
    Dither plain (16, Dither::Mode::off, 1), tpdf (16, Dither::Mode::tpdf, 1);
    const auto rounded = asWritten (convert (plain, 0, sine), 16);
    const auto dithered = asWritten (convert (tpdf, 0, sine), 16);

    const double amplitudeLsb = 1.0e-4 * 32768.0;
    EXPECT_NEAR (goertzelAmplitude (dithered, 1000.0, rate), amplitudeLsb, 0.01 * amplitudeLsb);
    for (const double harmonic : { 3000.0, 5000.0 })
    {
        const double withoutDither = goertzelAmplitude (rounded, harmonic, rate);
        const double withDither = goertzelAmplitude (dithered, harmonic, rate);
        EXPECT_GE (20.0 * std::log10 (withoutDither / withDither), 20.0)
            << harmonic << " Hz: " << withoutDither << " LSB rounded, " << withDither << " LSB dithered";
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, DitherOnQuietSine, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0),
                          [] (const auto& test) { return std::to_string (static_cast<int> (test.param)); });

// A constant input `fraction` of an LSB above a grid point: the rounding error must be that of a
// triangular dither of ±1 LSB whatever the fraction (mean 0, variance 1/4 LSB^2), each output
// on the grid, each channel's noise its own.
struct ConstantCase
{
    int bits;
    double wholeLsbs, fraction;
};

class DitherOnConstant : public ::testing::TestWithParam<ConstantCase>
{
};

TEST_P (DitherOnConstant, RoundingErrorIsTriangularDitherAndChannelsAreIndependent)
{
    // By name, not bound: clang 14 takes no structured binding into a lambda.
    const int bits = GetParam().bits;
    const double wholeLsbs = GetParam().wholeLsbs, fraction = GetParam().fraction;
    const double lsb = std::ldexp (1.0, 1 - bits);
    const double value = (wholeLsbs + fraction) * lsb;
    const std::vector<float> in (1 << 17, static_cast<float> (value));
    const double exact = static_cast<double> (in[0]) / lsb; // the float's own value, in LSBs

    Dither dither (bits, Dither::Mode::tpdf, 2);
    const auto left = convert (dither, 0, in), right = convert (dither, 1, in);
    for (const auto* ints : { &left, &right })
        for (int v : *ints)
            ASSERT_EQ (v % (1 << (32 - bits)), 0) << "off the " << bits << "-bit grid";

    const auto errorsOf = [&] (const std::vector<int>& ints) {
        auto lsbs = asWritten (ints, bits);
        for (auto& e : lsbs)
            e -= exact;
        return lsbs;
    };
    const auto a = errorsOf (left), b = errorsOf (right);
    const auto n = static_cast<double> (a.size());
    double meanA = 0.0, meanB = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        meanA += a[i] / n;
        meanB += b[i] / n;
    }
    double varA = 0.0, varB = 0.0, covariance = 0.0, lagged = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        varA += (a[i] - meanA) * (a[i] - meanA) / n;
        varB += (b[i] - meanB) * (b[i] - meanB) / n;
        covariance += (a[i] - meanA) * (b[i] - meanB) / n;
        if (i > 0)
            lagged += (a[i] - meanA) * (a[i - 1] - meanA) / n;
    }
    EXPECT_NEAR (meanA, 0.0, 0.01);
    EXPECT_NEAR (meanB, 0.0, 0.01);
    EXPECT_NEAR (varA, 0.25, 0.01);
    EXPECT_NEAR (varB, 0.25, 0.01);
    EXPECT_NEAR (covariance / std::sqrt (varA * varB), 0.0, 0.02) << "the channels' dither is correlated";
    EXPECT_NEAR (lagged / varA, 0.0, 0.02) << "the dither is not white";

    // Each possible output's share against the triangular distribution's: P(round (x + d) = k).
    const auto triangularBelow = [] (double t) {
        if (t <= -1.0)
            return 0.0;
        if (t >= 1.0)
            return 1.0;
        return t < 0.0 ? (1.0 + t) * (1.0 + t) / 2.0 : 1.0 - (1.0 - t) * (1.0 - t) / 2.0;
    };
    const auto written = asWritten (left, bits);
    const double floorOfExact = std::floor (exact);
    for (int k = -1; k <= 2; ++k)
    {
        const double level = floorOfExact + k;
        double share = 0.0;
        for (double w : written)
            share += w == level ? 1.0 / n : 0.0;
        const double expected = triangularBelow (level + 0.5 - exact) - triangularBelow (level - 0.5 - exact);
        EXPECT_NEAR (share, expected, 0.01) << "output " << k << " LSB from the floor";
    }
}

INSTANTIATE_TEST_SUITE_P (BitsAndFractions, DitherOnConstant,
                          ::testing::Values (ConstantCase { 16, 100.0, 0.0 }, ConstantCase { 16, 100.0, 0.25 },
                                             ConstantCase { 16, -37.0, 0.5 }, ConstantCase { 16, -2.0, 0.875 },
                                             ConstantCase { 24, 5000.0, 0.125 }, ConstantCase { 24, -1.0, 0.75 },
                                             ConstantCase { 8, 3.0, 0.375 }, ConstantCase { 8, -20.0, 0.0 }),
                          [] (const auto& test) {
                              return std::to_string (test.param.bits) + "bits_" + std::to_string (test.index);
                          });

TEST (Dither, DigitalSilenceStaysSilent)
{
    // A tone, a gap of exact zeros, the tone again, and zeros to the end.
    std::vector<float> in (20000, 0.0f);
    for (size_t i = 0; i < 12000; ++i)
        if (i < 4000 || i >= 8000)
            in[i] = 0.1f * static_cast<float> (std::sin (0.05 * static_cast<double> (i)));
    for (int bits : { 8, 16, 24 })
    {
        Dither dither (bits, Dither::Mode::tpdf, 1);
        const auto out = convert (dither, 0, in);
        int nonZeroInTone = 0;
        for (size_t i = 0; i < in.size(); ++i)
        {
            if (in[i] == 0.0f)
                ASSERT_EQ (out[i], 0) << bits << " bits, sample " << i;
            else
                nonZeroInTone += out[i] != 0 ? 1 : 0;
        }
        EXPECT_GT (nonZeroInTone, 4000) << bits << " bits: the tone itself vanished";
    }
}

TEST (Dither, SameBytesHoweverCutAndAfterReset)
{
    const auto in = sprael::test::makeNoise (7, 0.01f, 10000, 2);
    Dither whole (16, Dither::Mode::tpdf, 2);
    std::vector<std::vector<int>> once;
    for (int c = 0; c < 2; ++c)
        once.push_back (convert (whole, c, std::vector<float> (in.getReadPointer (c), in.getReadPointer (c) + 10000)));

    whole.reset();
    for (int c = 0; c < 2; ++c)
    {
        std::vector<int> pieces (10000);
        int done = 0;
        for (int step = 1; done < 10000; step = step * 3 + 1)
        {
            const int n = std::min (step, 10000 - done);
            whole.process (c, in.getReadPointer (c, done), pieces.data() + done, static_cast<size_t> (n));
            done += n;
        }
        EXPECT_EQ (pieces, once[static_cast<size_t> (c)]) << "channel " << c;
    }

    Dither again (16, Dither::Mode::tpdf, 2), otherSeed (16, Dither::Mode::tpdf, 2, Dither::defaultSeed + 1);
    const std::vector<float> left (in.getReadPointer (0), in.getReadPointer (0) + 10000);
    EXPECT_EQ (convert (again, 0, left), once[0]);
    EXPECT_NE (convert (otherSeed, 0, left), once[0]);
}

TEST (Dither, OffAndThirtyTwoBitsAreThePlainConversion)
{
    // Loud and quiet, past full scale, on and off the grid.
    auto in = sprael::test::makeNoise (3, 1.5f, 5000, 1);
    std::vector<float> x (in.getReadPointer (0), in.getReadPointer (0) + 5000);
    x.insert (x.end(), { 1.0f, -1.0f, 0.0f, 1.0e-9f, -3.0e-5f, 0.5f / 32768.0f });
    std::vector<int> plain (x.size());
    sprael::dsp::simd::fullScaleInts (x.data(), plain.data(), x.size());
    for (const auto& [bits, mode] : { std::pair { 16, Dither::Mode::off }, std::pair { 24, Dither::Mode::off },
                                      std::pair { 8, Dither::Mode::off }, std::pair { 32, Dither::Mode::tpdf } })
    {
        Dither dither (bits, mode, 1);
        EXPECT_EQ (convert (dither, 0, x), plain) << bits << " bits, " << Dither::nameOf (mode);
    }
}

TEST (Dither, FullScaleClampsWithoutWrapping)
{
    const std::vector<float> in { 1.0f, -1.0f, 1.2f, -1.2f, 0.99999f, -0.99999f };
    for (int bits : { 8, 16, 24 })
    {
        Dither dither (bits, Dither::Mode::tpdf, 1);
        std::vector<int> out (in.size());
        for (int round = 0; round < 200; ++round)
        {
            dither.process (0, in.data(), out.data(), in.size());
            for (size_t i = 0; i < in.size(); ++i)
            {
                const double written = static_cast<double> (out[i]) / 2147483648.0;
                EXPECT_NEAR (written, std::clamp (static_cast<double> (in[i]), -1.0, 1.0), std::ldexp (2.0, 1 - bits))
                    << bits << " bits, input " << in[i];
            }
        }
    }
}

TEST (Dither, ProcessDoesNotAllocate)
{
    Dither dither (16, Dither::Mode::tpdf, 2);
    std::vector<float> in (4096, 0.25f);
    std::vector<int> out (4096);
    const sprael::test::AllocationCounter counter;
    for (int c = 0; c < 2; ++c)
        dither.process (c, in.data(), out.data(), in.size());
    dither.reset();
    EXPECT_EQ (counter.count(), 0);
}
