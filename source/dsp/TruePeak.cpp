#include "dsp/TruePeak.h"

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

template <typename Sample>
Sample evaluateWindow (const Sample* s, const TruePeakKernelOf<Sample>& h) noexcept
{
    Sample peak = std::abs (s[3]);
    for (size_t p = 0; p < 3; ++p)
    {
        Sample v = 0;
        for (size_t k = 0; k < 8; ++k)
            v += h[p][k] * s[k];
        peak = std::max (peak, std::abs (v));
    }
    return peak;
}
} // namespace

const TruePeakKernel& truePeakKernel()
{
    static const TruePeakKernel kernel = buildKernel();
    return kernel;
}

float truePeakOfWindow (const float* s) noexcept
{
    return evaluateWindow (s, truePeakKernel());
}

double truePeakOfWindow (const double* s) noexcept
{
    static const auto wide = truePeakKernelAs<double>();
    return evaluateWindow (s, wide);
}

//==============================================================================
TruePeak::TruePeak() : kernel (truePeakKernelAs<double>())
{
    prepare (512);
}

void TruePeak::prepare (int maxSamples)
{
    const auto size = static_cast<size_t> (std::max (1, maxSamples));
    for (auto& line : lines)
        line.assign (size + history, 0.0);
    peaks.assign (size, 0.0);
}

void TruePeak::reset() noexcept
{
    for (auto& line : lines)
        std::fill (line.begin(), line.begin() + history, 0.0);
}

double TruePeak::processChannel (int channel, const float* samples, int numSamples) noexcept
{
    if (numSamples < 1)
        return 0.0;

    auto& line = lines[static_cast<size_t> (channel)];
    const auto n = static_cast<size_t> (numSamples);
    for (size_t i = 0; i < n; ++i)
        line[history + i] = std::isfinite (samples[i]) ? static_cast<double> (samples[i]) : 0.0;

    truePeaksOfLine (line.data(), numSamples, kernel, peaks.data());
    const double peak = *std::max_element (peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t> (n));

    // Keep the newest seven samples as the history of the next run.
    std::copy (line.begin() + static_cast<std::ptrdiff_t> (n), line.begin() + static_cast<std::ptrdiff_t> (n + history), line.begin());
    return peak;
}
} // namespace sprael::dsp
