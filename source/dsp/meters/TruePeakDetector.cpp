#include "dsp/meters/TruePeakDetector.h"

#include "dsp/kernels/SampleKernels.h"
#include "dsp/kernels/TruePeakKernels.h"
#include "dsp/meters/NeededStretches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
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
    const int half = length / 2;
    std::vector<double> taps (static_cast<size_t> (half));
    double sum = 0.0;
    for (size_t k = 0; k < taps.size(); ++k)
    {
        const double t = static_cast<double> (k) - (half - 1) - 0.5;
        const double edge = t / (length / 2.0);
        const double window = besselI0 (beta * std::sqrt (1.0 - edge * edge)) / besselI0 (beta);
        taps[k] = std::sin (std::numbers::pi * t) / (std::numbers::pi * t) * window;
        sum += 2.0 * taps[k];
    }
    std::vector<float> result;
    result.reserve (taps.size());
    for (double tap : taps)
        result.push_back (static_cast<float> (tap / sum));
    return result;
}

// Lagrange midpoints, exact for polynomials of degree 5 and 3.
const std::vector<float> lagrange6 { 3.0f / 256.0f, -25.0f / 256.0f, 150.0f / 256.0f };
const std::vector<float> lagrange4 { -1.0f / 16.0f, 9.0f / 16.0f };

/** The most the later stages make of a doubled stream no larger than 1 in magnitude: the
    largest, over the 16 points of an interval, of the sum of the magnitudes of the point's
    weights on the doubled stream's points. */
double laterStagesGain (const std::vector<float>& secondHalf)
{
    using Weights = std::map<int, double>;
    const std::vector<const std::vector<float>*> halves { &secondHalf, &lagrange6, &lagrange4 };
    // A point of the stream at 2^level times the input rate, as weights on the doubled stream.
    std::function<Weights (int, int)> weightsOf = [&] (int level, int index) -> Weights {
        if (level == 1)
            return { { index, 1.0 } };
        if (index % 2 == 0)
            return weightsOf (level - 1, index / 2);
        // The midpoint after point `before` of the stream a level down, over its symmetric window.
        const auto& half = *halves[static_cast<size_t> (level - 2)];
        const int width = static_cast<int> (half.size());
        const int before = (index - 1) / 2;
        Weights sum;
        for (int m = 0; m < 2 * width; ++m)
        {
            const double tap = half[static_cast<size_t> (m < width ? m : 2 * width - 1 - m)];
            for (const auto& [point, weight] : weightsOf (level - 1, before - width + 1 + m))
                sum[point] += tap * weight;
        }
        return sum;
    };
    double largest = 0.0;
    constexpr int someInterval = 64; // far enough from 0 that every index stays positive
    for (int p = 0; p < TruePeakDetector::oversampling; ++p)
    {
        double magnitude = 0.0;
        for (const auto& [point, weight] : weightsOf (4, someInterval * 16 + p))
            magnitude += std::abs (weight);
        largest = std::max (largest, magnitude);
    }
    return largest;
}
} // namespace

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
    // With room for the float roundings of the stages' sums.
    static const auto gain = static_cast<float> (laterStagesGain (second) * (1.0 + 1.0e-4));
    laterGain = gain;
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
    half.prepare (halfReach, size);
    quarters[0].prepare (3, size);
    quarters[1].prepare (2, size);
    for (auto& line : eighths)
        line.prepare (2, size);
    const auto blocks = static_cast<size_t> ((size + judgedBlock - 1) / judgedBlock);
    inputAbove.assign (blocks + 2, 0);
    halfAbove.assign (blocks + 1, 0);
}

void TruePeakDetector::reset() noexcept
{
    for (auto* line : lines())
        line->reset();
}

std::array<RunLine*, 8> TruePeakDetector::lines() noexcept
{
    return { &input, &half, &quarters[0], &quarters[1], &eighths[0], &eighths[1], &eighths[2], &eighths[3] };
}

void TruePeakDetector::process (const float* samples, int numSamples, float* peaks, float floor) noexcept
{
    std::copy (samples, samples + numSamples, input.run());
    simd::longMidpoints (input.run() - input.history(), nullptr, firstTaps, static_cast<size_t> (firstLength), half.run(),
                         nullptr, static_cast<size_t> (numSamples));
    processFromSecondStage (numSamples, peaks, floor);
}

void TruePeakDetector::processPair (TruePeakDetector& a, TruePeakDetector& b, const float* samplesA,
                                    const float* samplesB, int numSamples, float* peaksA, float* peaksB, float floor) noexcept
{
    std::copy (samplesA, samplesA + numSamples, a.input.run());
    std::copy (samplesB, samplesB + numSamples, b.input.run());
    simd::longMidpoints (a.input.run() - a.input.history(), b.input.run() - b.input.history(), a.firstTaps,
                         static_cast<size_t> (a.firstLength), a.half.run(), b.half.run(), static_cast<size_t> (numSamples));
    a.processFromSecondStage (numSamples, peaksA, floor);
    b.processFromSecondStage (numSamples, peaksB, floor);
}

// The later stages' points for peaks[i] are sums over the midpoints h[i - 8 .. i] and the input
// x[i - 72 .. i - 63] (through the stages that start 3 and 2 points early); taken 16 peaks at a
// time, the input from 79 before and the midpoints from 16 before cover them. Where nothing there exceeds floor over what the later
// stages can make of a point, the stages are left out.
void TruePeakDetector::processFromSecondStage (int numSamples, float* peaks, float floor) noexcept
{
    if (floor <= 0.0f)
    {
        laterStages (0, numSamples, peaks);
        keepHistories (numSamples);
        return;
    }
    const auto blocks = static_cast<size_t> ((numSamples + judgedBlock - 1) / judgedBlock);
    const float threshold = floor / laterGain;
    simd::blocksAbove (input.run() - inputReach, blocks + 2, threshold, inputAbove.data());
    simd::blocksAbove (half.run() - halfReach, blocks + 1, threshold, halfAbove.data());

    std::fill (peaks, peaks + numSamples, 0.0f); // the peaks left out
    const auto needed = [this] (size_t b) {
        return (inputAbove[b] | inputAbove[b + 1] | inputAbove[b + 2] | halfAbove[b] | halfAbove[b + 1]) != 0;
    };
    const int computedTo = forEachNeededStretch (numSamples, needed, [&] (int first, int last) { laterStages (first, last, peaks); });
    // The end of every line, for the next run to start from.
    if (computedTo < numSamples)
        laterStages (numSamples, numSamples, peaks);
    keepHistories (numSamples);
}

// The fourth stage reads the eighths from 2 points before its own and the quarters from 2 (q1)
// and 1 (q3) before; the third reads the quarters from 1 before. So the third stage starts 2
// points early and the second 3, never before the run: what lies before it is the history, in
// place already (and the history the next run needs is what the lines' last points give).
void TruePeakDetector::laterStages (int first, int last, float* peaks) noexcept
{
    const int second = std::max (0, first - 3), third = std::max (0, first - 2);
    float* x = input.run();
    float* h = half.run();
    float* q1 = quarters[0].run();
    float* q3 = quarters[1].run();

    const float* twoPhases[] = { x - 66 + second, h - 2 + second };
    float* quarterRuns[] = { q1 + second, q3 + second };
    simd::quarterPoints (twoPhases, secondTaps, quarterRuns, static_cast<size_t> (last - second));

    float* e[] = { eighths[0].run(), eighths[1].run(), eighths[2].run(), eighths[3].run() };
    const float* fourPhases[] = { x - 67 + third, q1 - 1 + third, h - 3 + third, q3 + third };
    float* eighthRuns[] = { e[0] + third, e[1] + third, e[2] + third, e[3] + third };
    simd::eighthPoints (fourPhases, lagrange6.data(), eighthRuns, static_cast<size_t> (last - third));

    if (last <= first)
        return;
    const float* eightPhases[] = { x - 68 + first, e[0] - 1 + first, q1 - 2 + first, e[1] - 1 + first,
                                   h - 4 + first, e[2] - 1 + first, q3 - 1 + first, e[3] - 1 + first };
    simd::peaksOfSixteenths (eightPhases, lagrange4.data(), peaks + first, static_cast<size_t> (last - first));
}

void TruePeakDetector::keepHistories (int numSamples) noexcept
{
    for (auto* line : lines())
        line->keepHistory (numSamples);
}
} // namespace sprael::dsp
