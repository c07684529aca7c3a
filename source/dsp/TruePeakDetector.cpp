#include "dsp/TruePeakDetector.h"

#include <algorithm>
#include <array>
#include <cmath>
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
    line.assign (static_cast<size_t> (length - 1 + maxInput), 0.0f);
    mid.assign (static_cast<size_t> (maxInput), 0.0f);
}

void TruePeakDetector::Stage::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
}

void TruePeakDetector::Stage::computeMidpoints (const float* input, int numInput) noexcept
{
    const auto history = static_cast<size_t> (length - 1);
    const auto n = static_cast<size_t> (numInput);
    std::copy (input, input + n, line.begin() + static_cast<std::ptrdiff_t> (history));

    // Window j is line[j .. j + length): its centre pair is line[j + half - 1], line[j + half].
    // Taps go by four at a time over the whole run, so the loop over j is plain vector code that
    // reads and writes the sums a quarter as often.
    const float* x = line.data();
    float* out = mid.data();
    std::fill (out, out + n, 0.0f);
    const size_t half = halfTaps.size();
    size_t k = 0;
    for (; k + 4 <= half; k += 4)
    {
        const float h0 = halfTaps[k], h1 = halfTaps[k + 1], h2 = halfTaps[k + 2], h3 = halfTaps[k + 3];
        const float* e0 = x + k;
        const float* e1 = e0 + 1;
        const float* e2 = e0 + 2;
        const float* e3 = e0 + 3;
        const float* l0 = x + history - k;
        const float* l1 = l0 - 1;
        const float* l2 = l0 - 2;
        const float* l3 = l0 - 3;
        for (size_t j = 0; j < n; ++j)
            out[j] += h0 * (e0[j] + l0[j]) + h1 * (e1[j] + l1[j]) + h2 * (e2[j] + l2[j]) + h3 * (e3[j] + l3[j]);
    }
    for (; k < half; ++k)
    {
        const float h = halfTaps[k];
        const float* e = x + k;
        const float* l = x + history - k;
        for (size_t j = 0; j < n; ++j)
            out[j] += h * (e[j] + l[j]);
    }
}

void TruePeakDetector::Stage::keepHistory (int numInput) noexcept
{
    const auto n = static_cast<std::ptrdiff_t> (numInput);
    std::copy (line.begin() + n, line.begin() + n + length - 1, line.begin());
}

void TruePeakDetector::Stage::process (const float* input, int numInput, float* output) noexcept
{
    computeMidpoints (input, numInput);
    const float* samples = samplesBeforeMidpoints();
    for (size_t j = 0; j < static_cast<size_t> (numInput); ++j)
    {
        output[2 * j] = samples[j];
        output[2 * j + 1] = mid[j];
    }
    keepHistory (numInput);
}

//==============================================================================
TruePeakDetector::TruePeakDetector()
{
    // Built once per process: the kernels are the same for every instance.
    static const std::vector<float> first = kaiserHalfTaps (128, 9.0);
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
    for (size_t s = 0; s < stages.size(); ++s)
    {
        stages[s].prepare (size);
        size *= 2;
        outputs[s].assign (static_cast<size_t> (size), 0.0f);
    }
}

void TruePeakDetector::reset() noexcept
{
    for (auto& stage : stages)
        stage.reset();
}

void TruePeakDetector::process (const float* samples, int numSamples, float* peaks) noexcept
{
    const float* input = samples;
    int size = numSamples;
    for (size_t s = 0; s + 1 < stages.size(); ++s)
    {
        stages[s].process (input, size, outputs[s].data());
        input = outputs[s].data();
        size *= 2;
    }

    // The last stage's points need not be interleaved: each of its samples and the midpoint
    // after it fold into one magnitude, and every sample's eight of those into its peak.
    auto& last = stages.back();
    last.computeMidpoints (input, size);
    const float* before = last.samplesBeforeMidpoints();
    float* folded = outputs.back().data();
    for (size_t j = 0; j < static_cast<size_t> (size); ++j)
        folded[j] = std::max (std::abs (before[j]), std::abs (last.mid[j]));
    last.keepHistory (size);

    constexpr size_t perSample = oversampling / 2;
    for (size_t i = 0; i < static_cast<size_t> (numSamples); ++i)
    {
        float peak = folded[perSample * i];
        for (size_t r = 1; r < perSample; ++r)
            peak = std::max (peak, folded[perSample * i + r]);
        peaks[i] = peak;
    }
}
} // namespace sprael::dsp
