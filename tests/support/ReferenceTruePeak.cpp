#include "support/ReferenceTruePeak.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sprael::test
{
ReferenceTruePeak::ReferenceTruePeak (int oversampling, int taps, double kaiserBeta)
    : factor (oversampling), length (taps), centre (taps / 2 - 1), coarseStep (std::max (1, oversampling / 8))
{
    // One extra phase (r = factor, the next sample) closes the last coarse span.
    phases.assign (static_cast<size_t> (factor + 1), std::vector<double> (static_cast<size_t> (length)));
    for (int r = 0; r <= factor; ++r)
    {
        auto& h = phases[static_cast<size_t> (r)];
        double sum = 0.0;
        for (int k = 0; k < length; ++k)
        {
            const double t = k - centre - static_cast<double> (r) / factor;
            const double pt = std::numbers::pi * t;
            const double sinc = std::abs (t) < 1e-12 ? 1.0 : std::sin (pt) / pt;
            const double edge = t / (length / 2.0);
            // The standard library's Bessel function: the reference shares no code with the
            // product's kernels.
            const double window = std::abs (edge) >= 1.0 ? 0.0
                                                         : std::cyl_bessel_i (0.0, kaiserBeta * std::sqrt (1.0 - edge * edge))
                                                               / std::cyl_bessel_i (0.0, kaiserBeta);
            h[static_cast<size_t> (k)] = sinc * window;
            sum += h[static_cast<size_t> (k)];
        }
        for (auto& tap : h)
            tap /= sum;
    }

    // Second differences of neighbouring phases bound the curvature of the interpolated curve
    // (generously: twice the largest one found).
    double largest = 0.0;
    for (int r = 1; r < factor; ++r)
    {
        double sum = 0.0;
        for (size_t k = 0; k < static_cast<size_t> (length); ++k)
            sum += std::abs (phases[static_cast<size_t> (r + 1)][k] - 2.0 * phases[static_cast<size_t> (r)][k] + phases[static_cast<size_t> (r - 1)][k]);
        largest = std::max (largest, sum);
    }
    curvatureBound = 2.0 * largest * factor * factor;
}

double ReferenceTruePeak::pointAt (const std::vector<double>& padded, int sample, int phase) const
{
    // padded[sample + k] lines up with tap k; phase == factor is the next sample's phase 0.
    const auto& h = phases[static_cast<size_t> (phase)];
    const double* x = padded.data() + sample;
    double sum = 0.0;
    for (size_t k = 0; k < h.size(); ++k)
        sum += h[k] * x[k];
    return std::abs (sum);
}

double ReferenceTruePeak::peakOf (const float* samples, int numSamples) const
{
    // Silence before and after: every interval from the first sample to the last is covered.
    std::vector<double> padded (static_cast<size_t> (numSamples + 2 * length), 0.0);
    for (int i = 0; i < numSamples; ++i)
        padded[static_cast<size_t> (i + length)] = samples[i];

    // Largest |x| over each tap span, for the curvature bound.
    const double allMax = *std::max_element (padded.begin(), padded.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); });
    const double spanSlack = std::pow (static_cast<double> (coarseStep) / factor, 2.0) / 8.0 * curvatureBound * std::abs (allMax);

    double peak = 0.0;
    // The window padded[start, start + length) interpolates the interval after padded[start + centre].
    for (int start = 0; start + length <= static_cast<int> (padded.size()); ++start)
    {
        double coarse = 0.0;
        for (int r = 0; r <= factor; r += coarseStep)
            coarse = std::max (coarse, pointAt (padded, start, r));
        peak = std::max (peak, coarse);
        if (coarse + spanSlack <= peak)
            continue;
        for (int r = 1; r < factor; ++r)
            if (r % coarseStep != 0)
                peak = std::max (peak, pointAt (padded, start, r));
    }
    return peak;
}

double ReferenceTruePeak::bruteForcePeakOf (const float* samples, int numSamples) const
{
    std::vector<double> padded (static_cast<size_t> (numSamples + 2 * length), 0.0);
    for (int i = 0; i < numSamples; ++i)
        padded[static_cast<size_t> (i + length)] = samples[i];
    double peak = 0.0;
    for (int start = 0; start + length <= static_cast<int> (padded.size()); ++start)
        for (int r = 0; r < factor; ++r)
            peak = std::max (peak, pointAt (padded, start, r));
    return peak;
}

double ReferenceTruePeak::peakOf (const juce::AudioBuffer<float>& buffer, int start, int numSamples) const
{
    double peak = 0.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        peak = std::max (peak, peakOf (buffer.getReadPointer (c, start), numSamples));
    return peak;
}
} // namespace sprael::test
