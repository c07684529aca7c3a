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
void TruePeakDetector::Stage::prepare (int maxInput)
{
    // The kernels compute whole vectors, past the end of the run.
    constexpr std::size_t alignment = 64 / sizeof (float);
    line.assign (static_cast<size_t> (length - 1 + maxInput) + simd::padding + alignment, 0.0f);
    const auto runAddress = reinterpret_cast<std::uintptr_t> (line.data() + length - 1) / sizeof (float);
    start = (alignment - runAddress % alignment) % alignment;
}

void TruePeakDetector::Stage::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
}

void TruePeakDetector::Stage::keepHistory (int numInput) noexcept
{
    const auto n = static_cast<std::ptrdiff_t> (numInput);
    std::copy (begin() + n, begin() + n + length - 1, begin());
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
    firstTaps = firstInFull.data();
    static const std::vector<float> second = kaiserHalfTaps (12, 6.0);
    const std::vector<float>* taps[] = { &first, &second, &lagrange6, &lagrange4 };
    for (size_t s = 0; s < stages.size(); ++s)
    {
        stages[s].halfTaps = *taps[s];
        stages[s].length = static_cast<int> (2 * taps[s]->size());
    }
    prepare (512);
}

void TruePeakDetector::prepare (int maxSamples)
{
    int size = std::max (1, maxSamples);
    for (auto& stage : stages)
    {
        stage.prepare (size);
        size *= 2;
    }
    // The last stage's input is half the final rate: one magnitude per point pair.
    folded.assign (static_cast<size_t> (size / 2) + simd::padding, 0.0f);
}

void TruePeakDetector::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}

void TruePeakDetector::process (const float* samples, int numSamples, float* peaks) noexcept
{
    auto& first = stages.front();
    std::copy (samples, samples + numSamples, first.run());
    simd::doubleRatePair (first.begin(), nullptr, firstTaps, static_cast<size_t> (first.length), stages[1].run(),
                          nullptr, static_cast<size_t> (numSamples));
    first.keepHistory (numSamples);
    processFromSecondStage (numSamples, peaks);
}

void TruePeakDetector::processPair (TruePeakDetector& a, TruePeakDetector& b, const float* samplesA,
                                    const float* samplesB, int numSamples, float* peaksA, float* peaksB) noexcept
{
    auto &firstA = a.stages.front(), &firstB = b.stages.front();
    std::copy (samplesA, samplesA + numSamples, firstA.run());
    std::copy (samplesB, samplesB + numSamples, firstB.run());
    simd::doubleRatePair (firstA.begin(), firstB.begin(), a.firstTaps, static_cast<size_t> (firstA.length),
                          a.stages[1].run(), b.stages[1].run(), static_cast<size_t> (numSamples));
    firstA.keepHistory (numSamples);
    firstB.keepHistory (numSamples);
    a.processFromSecondStage (numSamples, peaksA);
    b.processFromSecondStage (numSamples, peaksB);
}

void TruePeakDetector::processFromSecondStage (int numSamples, float* peaks) noexcept
{
    // Each stage writes its doubled-rate stream straight into the next stage's line. Window j
    // of a line is line[j .. j + length): its midpoint lies between line[j + half - 1] and
    // line[j + half].
    int size = 2 * numSamples;
    for (size_t s = 1; s + 1 < stages.size(); ++s)
    {
        auto& stage = stages[s];
        simd::doubleRate (stage.begin(), stage.halfTaps.data(), stage.halfTaps.size(), stages[s + 1].run(), static_cast<size_t> (size));
        stage.keepHistory (size);
        size *= 2;
    }

    // The last stage's points need not be interleaved: each sample and the midpoint after it
    // fold into one magnitude, and every eight of those into the peak of one input sample.
    static_assert (oversampling / 2 == 8);
    auto& last = stages.back();
    simd::doubleRatePeaksOfEights (last.begin(), last.halfTaps.data(), last.halfTaps.size(), peaks,
                                   static_cast<size_t> (numSamples), folded.data());
    last.keepHistory (size);
}
} // namespace sprael::dsp
