#include "dsp/TruePeak.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sprael::dsp
{
namespace
{
TruePeakKernel buildKernel()
{
    TruePeakKernel kernel {};
    for (int p = 1; p <= 3; ++p)
    {
        std::array<double, 8> h {};
        double sum = 0.0;
        for (int k = 0; k < 8; ++k)
        {
            const double t = k - 3 - p / 4.0;
            const double pt = std::numbers::pi * t;
            const double sinc = std::abs (t) < 1e-12 ? 1.0 : std::sin (pt) / pt;
            const double window = 0.42 + 0.5 * std::cos (pt / 4.0) + 0.08 * std::cos (pt / 2.0);
            h[static_cast<size_t> (k)] = sinc * window;
            sum += h[static_cast<size_t> (k)];
        }
        for (size_t k = 0; k < 8; ++k)
            kernel[static_cast<size_t> (p - 1)][k] = static_cast<float> (h[k] / sum);
    }
    return kernel;
}

} // namespace

const TruePeakKernel& truePeakKernel()
{
    static const TruePeakKernel kernel = buildKernel();
    return kernel;
}

float truePeakOfWindow (const float* s) noexcept
{
    static const auto kernel = makeTapMajorKernel<float> (truePeakKernel());
    return truePeakOfWindowWith (s, kernel);
}

double truePeakOfWindow (const double* s) noexcept
{
    static const auto wide = makeTapMajorKernel<double> (truePeakKernel());
    return truePeakOfWindowWith (s, wide);
}

TruePeak::TruePeak() : kernel (makeTapMajorKernel<double> (truePeakKernel())) {}

double TruePeak::processChannel (int channel, const float* samples, int numSamples) noexcept
{
    double peak = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        peak = std::max (peak, pushSample (channel, std::isfinite (x) ? static_cast<double> (x) : 0.0));
    }
    return peak;
}

void TruePeak::reset() noexcept
{
    for (auto& w : windows)
        w.fill (0.0);
    indices.fill (0);
}
} // namespace sprael::dsp
