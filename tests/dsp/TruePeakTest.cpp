#include "dsp/meters/TruePeak.h"
#include "dsp/meters/ShortInterpolatorPeak.h"
#include "dsp/meters/TruePeakDetector.h"
#include "support/HardMaterial.h"
#include "support/ReferenceTruePeak.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using namespace sprael::dsp;
using namespace sprael::test;

namespace
{
constexpr double pi = std::numbers::pi;

/** Whole-signal true peak as the readings see it: fed in runs, then flushed (linear). */
double estimatedPeak (const std::vector<float>& signal)
{
    TruePeak truePeak;
    truePeak.prepare (512);
    double peak = 0.0;
    for (size_t start = 0; start < signal.size(); start += 512)
    {
        const auto n = std::min<size_t> (512, signal.size() - start);
        peak = std::max (peak, static_cast<double> (truePeak.processChannel (0, signal.data() + start, static_cast<int> (n))));
    }
    return std::max (peak, static_cast<double> (truePeak.flush (0)));
}

double referencePeak (const std::vector<float>& signal)
{
    static const ReferenceTruePeak reference;
    return reference.peakOf (signal.data(), static_cast<int> (signal.size()));
}

/** Our reading minus the reference, in dB. */
double errorDb (const std::vector<float>& signal)
{
    return toDb (estimatedPeak (signal)) - toDb (referencePeak (signal));
}

std::vector<float> sine (double cyclesPerSample, double phase, double amplitude, int length = 1500)
{
    std::vector<float> s (static_cast<size_t> (length));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float> (amplitude * std::sin (2.0 * pi * cyclesPerSample * static_cast<double> (i) + phase));
    return s;
}

std::vector<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel, int length)
{
    const auto* p = buffer.getReadPointer (channel);
    return { p, p + std::min (length, buffer.getNumSamples()) };
}

//==============================================================================
// Sines at any phase and level, as fractions of the sample rate (the estimator has no notion of
// the rate itself; the engine test below covers the rates).
struct SineBand
{
    double highest;
    double below; // largest under-read allowed, dB
};

TEST (TruePeakAccuracy, SinesReadWithinTheirBandsToleranceAndNeverMuchAbove)
{
    const double frequencies[] = { 0.005, 0.02, 0.0625, 0.1, 0.166, 0.2, 0.25, 0.3, 0.33, 0.36, 0.38, 0.4, 0.42, 0.45 };
    const double phases[] = { 0.0, 0.37, pi / 4.0, 1.3, 2.9 };
    const double levels[] = { 1e-3, 0.5, 1.0, 4.0 };
    for (double f : frequencies)
    {
        const double allowedBelow = f <= 0.36 ? 0.1 : 0.6;
        for (double phase : phases)
            for (double level : levels)
            {
                const double error = errorDb (sine (f, phase, level));
                EXPECT_GE (error, -allowedBelow) << "f " << f << " fs, phase " << phase << ", level " << level;
                EXPECT_LE (error, 0.05) << "f " << f << " fs, phase " << phase << ", level " << level;
            }
    }
}

struct ShapeCase
{
    const char* name;
    std::function<std::vector<float>()> signal;
};

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const ShapeCase& c, std::ostream* os) { *os << c.name; }

class TruePeakShapes : public ::testing::TestWithParam<ShapeCase>
{
};

TEST_P (TruePeakShapes, ReadWithinATenthOfADecibelOfTheReference)
{
    const double error = errorDb (GetParam().signal());
    EXPECT_GE (error, -0.1);
    EXPECT_LE (error, 0.05);
}

std::vector<float> impulseAt (int position, float value = 1.0f, int length = 300)
{
    std::vector<float> s (static_cast<size_t> (length), 0.0f);
    s[static_cast<size_t> (position)] = value;
    return s;
}

std::vector<float> stepUp()
{
    std::vector<float> s (400, 0.9f);
    std::fill (s.begin(), s.begin() + 150, 0.0f);
    return s;
}

std::vector<float> naiveSquare (double fs, double frequency)
{
    std::vector<float> s (3000);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = std::fmod (static_cast<double> (i) * frequency / fs + 0.3, 1.0) < 0.5 ? 0.8f : -0.8f;
    return s;
}

INSTANTIATE_TEST_SUITE_P (
    Signals, TruePeakShapes,
    ::testing::Values (
        ShapeCase { "Impulse", [] {
                       return impulseAt (120);
                   } },
        ShapeCase { "NegativeImpulse", [] {
                       return impulseAt (120, -0.3f);
                   } },
        ShapeCase { "Doublet", [] {
                       auto s = impulseAt (120);
                       s[121] = -1.0f;
                       return s;
                   } },
        ShapeCase { "StepUp", stepUp }, ShapeCase { "StepAtTheVeryEnd", [] {
                                                       auto s = stepUp();
                                                       std::reverse (s.begin(), s.end());
                                                       return s;
                                                   } },
        ShapeCase { "FullScaleFromTheFirstSample", [] {
                       return std::vector<float> (200, 1.0f);
                   } },
        ShapeCase { "Square997HzAt44k", [] {
                       return naiveSquare (44100.0, 997.0);
                   } },
        ShapeCase { "Square5kHzAt48k", [] {
                       return naiveSquare (48000.0, 5000.0);
                   } },
        ShapeCase { "SawtoothRight", [] {
                       return channelOf (HardMaterial::make ("square", 48000.0, 0.1), 1, 4000);
                   } },
        ShapeCase { "DenseNearNyquistPercussion", [] {
                       return channelOf (HardMaterial::make ("hats", 44100.0, 0.5), 0, 20000);
                   } },
        ShapeCase { "HeavilyClippedMaster", [] {
                       return channelOf (HardMaterial::make ("clipped", 44100.0, 2.0), 0, 20000);
                   } },
        ShapeCase { "MusicProgram", [] {
                       return channelOf (makeMusicProgram (48000.0, 2.0, 9), 0, 40000);
                   } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// The reference skips reading every phase only where its curvature bound shows the skipped
// points cannot beat the peak so far: it must agree with reading them all.
TEST (ReferenceTruePeak, ItsScreenChangesNoReading)
{
    const ReferenceTruePeak reference;
    for (const auto& signal : { channelOf (HardMaterial::make ("hats", 48000.0, 0.1), 0, 4800),
                                channelOf (HardMaterial::make ("clipped", 44100.0, 0.2), 1, 8820),
                                naiveSquare (48000.0, 997.0), impulseAt (120) })
    {
        const auto n = static_cast<int> (signal.size());
        EXPECT_EQ (reference.peakOf (signal.data(), n), reference.bruteForcePeakOf (signal.data(), n));
    }
}

// A file of one sample reads that sample, and so does a file whose loudest point is its last.
TEST (TruePeakAccuracy, ReadsFromTheFirstSampleToTheLast)
{
    const float level = 0.1135f; // -18.9 dBFS
    EXPECT_NEAR (toDb (estimatedPeak ({ level })), toDb (level), 0.01);
    EXPECT_NEAR (toDb (estimatedPeak ({ 0.0f, 0.0f, level })), toDb (level), 0.01);
    EXPECT_NEAR (toDb (estimatedPeak ({ level, 0.0f, 0.0f })), toDb (level), 0.01);

    std::vector<float> ramp (1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.5f * static_cast<float> (i) / 1000.0f;
    EXPECT_NEAR (errorDb (ramp), 0.0, 0.05);
}

// The true-peak test signals of EBU Tech 3341 (cases 15 to 23), read within +0.2 / -0.4 dB.
// 20 to 23 are band-limited pulses of 0 dBTP whose peak falls 0, 1/4, 1/2 and 3/4 of a
// sample after a sample.
std::vector<float> bandLimitedPulse (double offset)
{
    std::vector<float> s (400);
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = static_cast<double> (i) - 200.0 - offset;
        const double x = 0.85 * t; // sinc at 0.425 fs: nothing of it near Nyquist
        const double sinc = std::abs (x) < 1e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
        const double window = std::abs (t) < 100.0 ? 0.5 + 0.5 * std::cos (pi * t / 100.0) : 0.0;
        s[i] = static_cast<float> (sinc * window);
    }
    return s;
}

// A steady tone faded in and out over 200 samples, as test tones are: an abrupt start would
// ring above the tone's own peak.
std::vector<float> tone (double cyclesPerSample, double phase, double amplitude)
{
    auto s = sine (cyclesPerSample, phase, amplitude, 48000);
    for (size_t i = 0; i < 200; ++i)
    {
        const auto fade = static_cast<float> (0.5 - 0.5 * std::cos (pi * static_cast<double> (i) / 200.0));
        s[i] *= fade;
        s[s.size() - 1 - i] *= fade;
    }
    return s;
}

TEST (TruePeakAccuracy, PassesTheTruePeakCasesOfEbuTech3341)
{
    struct Case
    {
        int number;
        std::vector<float> signal;
        double expectedDb;
    };
    const double deg = pi / 180.0;
    const std::vector<Case> cases {
        { 15, tone (0.25, 0.0, 0.5), -6.02 },
        { 16, tone (0.25, 45.0 * deg, 0.5), -6.02 },
        { 17, tone (1.0 / 6.0, 60.0 * deg, 0.5), -6.02 },
        { 18, tone (0.125, 67.5 * deg, 0.5), -6.02 },
        { 19, tone (0.25, 45.0 * deg, 1.41), 2.98 },
        { 20, bandLimitedPulse (0.0), 0.0 },
        { 21, bandLimitedPulse (0.25), 0.0 },
        { 22, bandLimitedPulse (0.5), 0.0 },
        { 23, bandLimitedPulse (0.75), 0.0 },
    };
    for (const auto& c : cases)
    {
        const double reading = toDb (estimatedPeak (c.signal));
        EXPECT_GE (reading, c.expectedDb - 0.4) << "case " << c.number;
        EXPECT_LE (reading, c.expectedDb + 0.2) << "case " << c.number;
        // Far inside the standard's window: within a few hundredths of the exact value.
        EXPECT_NEAR (reading, c.expectedDb, 0.03) << "case " << c.number;
    }
}

//==============================================================================
// The limiter relies on when a sample's points come out: a click at sample k shows at k + delay.
TEST (TruePeakDetector, ASamplesPointsComeOutAfterTheStatedDelay)
{
    TruePeakDetector detector;
    detector.prepare (256);
    const auto click = impulseAt (10, 0.7f, 256);
    std::vector<float> peaks (256);
    detector.process (click.data(), 256, peaks.data());

    const auto loudest = std::max_element (peaks.begin(), peaks.end()) - peaks.begin();
    EXPECT_EQ (loudest, 10 + TruePeakDetector::delay);
    EXPECT_FLOAT_EQ (peaks[static_cast<size_t> (loudest)], 0.7f);
    // Before the interval just ahead of the click only the sinc's side lobes come out (the
    // largest, 0.217, lies 1.43 samples away).
    for (int i = 0; i < 10 + TruePeakDetector::delay - 1; ++i)
        EXPECT_LT (peaks[static_cast<size_t> (i)], 0.22f * 0.7f) << i;
    EXPECT_GT (peaks[static_cast<size_t> (10 + TruePeakDetector::delay - 1)], 0.9f * 0.7f);
}

// Runs of any length give exactly the peaks of one long run: each run carries the history of
// every stage into the next.
TEST (TruePeakDetector, RunsCarryTheirHistoryAcrossCalls)
{
    const int length = 4000;
    const auto signal = channelOf (makeNoise (3, 0.9f, length, 1), 0, length);
    TruePeakDetector whole, pieces;
    whole.prepare (length);
    pieces.prepare (600);
    std::vector<float> expected (length), got (length);
    whole.process (signal.data(), length, expected.data());

    // Shorter and longer than the first stage's history of 127 samples.
    const int runs[] = { 1, 7, 64, 3, 52, 514, 127, 600, 128, 50 };
    size_t start = 0;
    for (size_t r = 0; start < signal.size(); ++r)
    {
        const auto n = std::min (static_cast<size_t> (runs[r % std::size (runs)]), signal.size() - start);
        pieces.process (signal.data() + start, static_cast<int> (n), got.data() + start);
        start += n;
    }
    EXPECT_EQ (got, expected);
}

// Two channels at once must read exactly as each on its own, whatever the runs: the pair shares
// its loads and taps between channels and windows, never the sums.
TEST (TruePeakDetector, APairReadsEachChannelAsAloneInAnyRuns)
{
    const int length = 3000;
    const auto noise = makeNoise (5, 0.9f, length, 2);
    const auto left = channelOf (noise, 0, length), right = channelOf (noise, 1, length);
    TruePeakDetector aloneLeft, aloneRight, pairLeft, pairRight;
    for (auto* detector : { &aloneLeft, &aloneRight, &pairLeft, &pairRight })
        detector->prepare (length);
    std::vector<float> expectedLeft (length), expectedRight (length), gotLeft (length), gotRight (length);
    aloneLeft.process (left.data(), length, expectedLeft.data());
    aloneRight.process (right.data(), length, expectedRight.data());

    // Around the widths the first stage groups its windows in (64 and 128 midpoints here).
    const int runs[] = { 1, 63, 64, 65, 127, 128, 129, 192, 200, 255, 5 };
    size_t start = 0;
    for (size_t r = 0; start < left.size(); ++r)
    {
        const auto n = static_cast<int> (std::min (static_cast<size_t> (runs[r % std::size (runs)]), left.size() - start));
        TruePeakDetector::processPair (pairLeft, pairRight, left.data() + start, right.data() + start, n,
                                       gotLeft.data() + start, gotRight.data() + start);
        start += static_cast<size_t> (n);
    }
    EXPECT_EQ (gotLeft, expectedLeft);
    EXPECT_EQ (gotRight, expectedRight);
}

/** The limiter's short interpolator over the signal in runs, raising peaks from zero. */
std::vector<float> shortInterpolatorPeaks (const std::vector<float>& signal, double sampleRate, int run, float floor)
{
    ShortInterpolatorPeak check;
    check.prepare (sampleRate, run);
    std::vector<float> peaks (signal.size(), 0.0f);
    const auto length = static_cast<int> (signal.size());
    for (int start = 0; start < length; start += run)
        check.raise (signal.data() + start, std::min (run, length - start), peaks.data() + start, floor);
    return peaks;
}

/** Lone clicks of height 1 in silence, one at each position in a group of 16 samples, far
    enough apart that their ringing does not meet; short bursts at the Nyquist frequency, whose
    midpoints stay small beside their samples, placed the same way; then all of it over a quiet
    noise bed. */
std::vector<float> clicks()
{
    std::vector<float> signal (32 * 400, 0.0f);
    for (size_t k = 0; k < 16; ++k)
    {
        signal[200 + 400 * k + k] = (k % 2 == 0) ? 1.0f : -1.0f;
        for (size_t j = 0; j < 4; ++j)
            signal[200 + 400 * (16 + k) + k + j] = (j % 2 == 0) ? 0.9f : -0.9f;
    }
    const auto bed = makeNoise (9, 0.05f, static_cast<int> (signal.size()), 1);
    auto onBed = signal;
    for (size_t i = 0; i < onBed.size(); ++i)
        onBed[i] += bed.getSample (0, static_cast<int> (i));
    signal.insert (signal.end(), onBed.begin(), onBed.end());

    // Loud noise, then silence with one click: where the detector skips the silence, its lines
    // keep the loud values of earlier runs, which a stage starting too late would read.
    const auto loud = makeNoise (13, 0.95f, 16 * 2000, 1);
    for (int k = 0; k < 16; ++k)
    {
        for (int i = 0; i < 1200; ++i)
            signal.push_back (loud.getSample (0, 2000 * k + i));
        for (int i = 0; i < 800; ++i)
            signal.push_back (i == 400 + k ? 1.0f : 0.0f);
    }
    return signal;
}

// A caller heeding only peaks above a floor (the limiter its ceiling, a meter its running
// maximum) lets the detector, and the limiter's short interpolator, leave out the points
// around an interval that cannot reach it. Every peak above the floor must still come out with
// the same bits, and none left out may have exceeded it; the clicks put the largest sample at
// every place an interval's judgement must see.
TEST (TruePeakDetector, PeaksAboveAFloorComeOutAsWithoutIt)
{
    std::vector<std::pair<std::string, std::vector<float>>> materials { { "clicks", clicks() } };
    for (const auto& material : HardMaterial::all (48000.0, 0.25))
        materials.emplace_back (material.name, channelOf (material.audio, 0, material.audio.getNumSamples()));

    const int runs[] = { 1, 17, 64, 333, 512 };
    int leftOut = 0;
    for (const auto& [name, signal] : materials)
    {
        const auto length = static_cast<int> (signal.size());
        TruePeakDetector whole;
        whole.prepare (length);
        std::vector<float> expected (signal.size());
        whole.process (signal.data(), length, expected.data());
        const float largest = *std::max_element (expected.begin(), expected.end());
        // Three phases of 12 taps below 96 kHz, one of 24 from there on.
        const auto expectedShort = shortInterpolatorPeaks (signal, 48000.0, length, 0.0f);
        const auto expectedLong = shortInterpolatorPeaks (signal, 96000.0, length, 0.0f);

        for (const float fraction : { 0.3f, 0.6f, 0.9f, 0.999f })
        {
            const float floor = fraction * largest;
            TruePeakDetector detector;
            detector.prepare (512);
            std::vector<float> got (signal.size());
            for (int start = 0, r = 0; start < length; ++r)
            {
                const int n = std::min (runs[static_cast<size_t> (r) % std::size (runs)], length - start);
                detector.process (signal.data() + start, n, got.data() + start, floor);
                start += n;
            }
            for (size_t i = 0; i < got.size(); ++i)
            {
                // A peak is computed as ever, or left out (0) where it could not exceed the floor.
                if (got[i] == expected[i])
                    continue;
                ASSERT_EQ (got[i], 0.0f) << name << ", floor " << fraction << " of the largest, at " << i;
                ASSERT_LE (expected[i], floor) << name << ", floor " << fraction << " of the largest, at " << i;
                ++leftOut;
            }

            for (const auto& [rate, full] : { std::pair { 48000.0, &expectedShort }, std::pair { 96000.0, &expectedLong } })
            {
                const auto gotShort = shortInterpolatorPeaks (signal, rate, 333, floor);
                for (size_t i = 0; i < got.size(); ++i)
                    if (gotShort[i] != (*full)[i])
                    {
                        ASSERT_EQ (gotShort[i], 0.0f) << name << " (short interpolator at " << rate << " Hz), floor " << fraction << ", at " << i;
                        ASSERT_LE ((*full)[i], floor) << name << " (short interpolator at " << rate << " Hz), floor " << fraction << ", at " << i;
                    }
            }
        }
    }
    EXPECT_GT (leftOut, 0) << "no peak was ever left out";
}

TEST (TruePeakDetector, ConstantSettlesOnItsOwnValueAndResetForgets)
{
    TruePeakDetector detector;
    detector.prepare (400);
    const std::vector<float> half (400, 0.5f);
    std::vector<float> peaks (400);
    detector.process (half.data(), 400, peaks.data());
    // Once every stage holds only 0.5, every point is 0.5 (each midpoint's taps sum to 1).
    EXPECT_NEAR (peaks.back(), 0.5f, 1e-6f);

    detector.reset();
    const std::vector<float> silence (400, 0.0f);
    detector.process (silence.data(), 400, peaks.data());
    EXPECT_EQ (*std::max_element (peaks.begin(), peaks.end()), 0.0f);
}

TEST (TruePeak, ChannelsAreIndependentAndNonFiniteSamplesAreSilence)
{
    TruePeak truePeak;
    truePeak.prepare (200);
    std::vector<float> loud (200, 0.8f), silence (200, 0.0f);
    truePeak.processChannel (1, loud.data(), 200);
    EXPECT_EQ (truePeak.processChannel (0, silence.data(), 200), 0.0f);
    EXPECT_EQ (truePeak.flush (0), 0.0f);

    std::vector<float> broken (200, std::numeric_limits<float>::quiet_NaN());
    broken[100] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (truePeak.processChannel (0, broken.data(), 200), 0.0f);
    EXPECT_EQ (truePeak.flush (0), 0.0f);
}
} // namespace
