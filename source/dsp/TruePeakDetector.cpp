#include "dsp/TruePeakDetector.h"

#include "dsp/SimdKernels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace sprael::dsp
{
namespace
{
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

/** First half of the taps for the point halfway between the two centre samples of a
    `length`-sample window: a Kaiser-windowed sinc, scaled to sum to 1 so a constant passes
    exactly. */
std::vector<float> kaiserHalfTaps (int length, double beta)
{
    std::vector<double> taps (static_cast<size_t> (length / 2));
    double sum = 0.0;
    for (size_t k = 0; k < taps.size(); ++k)
    {
        const double t = static_cast<double> (k) - (length / 2 - 1) - 0.5;
        const double edge = t / (length / 2.0);
        const double window = besselI0 (beta * std::sqrt (1.0 - edge * edge)) / besselI0 (beta);
        taps[k] = std::sin (std::numbers::pi * t) / (std::numbers::pi * t) * window;
        sum += 2.0 * taps[k];
    }
    std::vector<float> result;
    for (double tap : taps)
        result.push_back (static_cast<float> (tap / sum));
    return result;
}

// Lagrange midpoints, exact for polynomials of degree 5 and 3.
const std::vector<float> lagrange6 { 3.0f / 256.0f, -25.0f / 256.0f, 150.0f / 256.0f };
const std::vector<float> lagrange4 { -1.0f / 16.0f, 9.0f / 16.0f };
} // namespace

//==============================================================================
void TruePeakDetector::Line::prepare (int historyLength, int maxInput)
{
    // The kernels compute whole vectors, past the end of the run.
    constexpr std::size_t alignment = 64 / sizeof (float);
    constexpr std::size_t runsBetweenCopies = 4;
    history = historyLength;
    longestRun = static_cast<size_t> (maxInput);
    values.assign (static_cast<size_t> (history) + runsBetweenCopies * longestRun + simd::padding + alignment, 0.0f);
    const auto runAddress = reinterpret_cast<std::uintptr_t> (values.data() + history) / sizeof (float);
    start = (alignment - runAddress % alignment) % alignment;
    offset = start;
}

void TruePeakDetector::Line::reset() noexcept
{
    std::fill (values.begin(), values.end(), 0.0f);
    offset = start;
}

void TruePeakDetector::Line::keepHistory (int numInput) noexcept
{
    offset += static_cast<size_t> (numInput);
    // Room for the longest run and the kernels' reach past it, or back to the front.
    if (offset + static_cast<size_t> (history) + longestRun + simd::padding > values.size())
    {
        std::copy_n (values.begin() + static_cast<std::ptrdiff_t> (offset), history, values.begin() + static_cast<std::ptrdiff_t> (start));
        offset = start;
    }
}

//==============================================================================
TruePeakDetector::TruePeakDetector()
{
    // Built once per process: the kernels are the same for every instance.
    static const std::vector<float> first = kaiserHalfTaps (128, 9.0);
    static const std::vector<float> firstInFull = [] {
        std::vector<float> taps (first);
        taps.insert (taps.end(), first.rbegin(), first.rend());
        return taps;
    }();
    static const std::vector<float> second = kaiserHalfTaps (12, 6.0);
    firstTaps = firstInFull.data();
    firstLength = static_cast<int> (firstInFull.size());
    secondTaps = second.data();
    prepare (512);
}

// For a run of n samples from time T, each stage computes n new values per phase: the first
// for the times from T - 64 (its window reaches 64 samples ahead), the second from T - 66 (a
// quarter) and T - 67 (three quarters), the third from T - 67 and the last, into the peaks, from
// T - 68. Each line keeps as much history as the stages after it reach back from there.
void TruePeakDetector::prepare (int maxSamples)
{
    const int size = std::max (1, maxSamples);
    input.prepare (firstLength - 1, size);
    half.prepare (5, size);
    quarters[0].prepare (3, size);
    quarters[1].prepare (2, size);
    for (auto& line : eighths)
        line.prepare (2, size);
}

void TruePeakDetector::reset() noexcept
{
    for (auto* line : lines())
        line->reset();
}

std::array<TruePeakDetector::Line*, 8> TruePeakDetector::lines() noexcept
{
    return { &input, &half, &quarters[0], &quarters[1], &eighths[0], &eighths[1], &eighths[2], &eighths[3] };
}

void TruePeakDetector::process (const float* samples, int numSamples, float* peaks) noexcept
{
    std::copy (samples, samples + numSamples, input.run());
    simd::longMidpoints (input.run() - input.history, nullptr, firstTaps, static_cast<size_t> (firstLength), half.run(),
                         nullptr, static_cast<size_t> (numSamples));
    processFromSecondStage (numSamples, peaks);
}

void TruePeakDetector::processPair (TruePeakDetector& a, TruePeakDetector& b, const float* samplesA,
                                    const float* samplesB, int numSamples, float* peaksA, float* peaksB) noexcept
{
    std::copy (samplesA, samplesA + numSamples, a.input.run());
    std::copy (samplesB, samplesB + numSamples, b.input.run());
    simd::longMidpoints (a.input.run() - a.input.history, b.input.run() - b.input.history, a.firstTaps,
                         static_cast<size_t> (a.firstLength), a.half.run(), b.half.run(), static_cast<size_t> (numSamples));
    a.processFromSecondStage (numSamples, peaksA);
    b.processFromSecondStage (numSamples, peaksB);
}

void TruePeakDetector::processFromSecondStage (int numSamples, float* peaks) noexcept
{
    // Each stage's phases as pointers to the values at the first time it computes: the input
    // run starts at T, the halves' at T - 64, the quarters' at T - 66 and T - 67, the eighths'
    // at T - 67.
    const auto n = static_cast<size_t> (numSamples);
    float* x = input.run();
    float* h = half.run();
    float* q1 = quarters[0].run();
    float* q3 = quarters[1].run();

    const float* twoPhases[] = { x - 66, h - 2 };
    float* quarterRuns[] = { q1, q3 };
    simd::quarterPoints (twoPhases, secondTaps, quarterRuns, n);

    const float* fourPhases[] = { x - 67, q1 - 1, h - 3, q3 };
    float* eighthRuns[] = { eighths[0].run(), eighths[1].run(), eighths[2].run(), eighths[3].run() };
    simd::eighthPoints (fourPhases, lagrange6.data(), eighthRuns, n);

    const float* eightPhases[] = { x - 68, eighthRuns[0] - 1, q1 - 2, eighthRuns[1] - 1,
                                   h - 4, eighthRuns[2] - 1, q3 - 1, eighthRuns[3] - 1 };
    simd::peaksOfSixteenths (eightPhases, lagrange4.data(), peaks, n);

    keepHistories (numSamples);
}

void TruePeakDetector::keepHistories (int numSamples) noexcept
{
    for (auto* line : lines())
        line->keepHistory (numSamples);
}
} // namespace sprael::dsp
