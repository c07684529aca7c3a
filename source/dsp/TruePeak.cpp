#include "dsp/TruePeak.h"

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

std::array<std::array<double, 8>, 3> widen (const TruePeakKernel& k)
{
    std::array<std::array<double, 8>, 3> w {};
    for (size_t p = 0; p < 3; ++p)
        for (size_t t = 0; t < 8; ++t)
            w[p][t] = static_cast<double> (k[p][t]);
    return w;
}
} // namespace

const TruePeakKernel& truePeakKernel()
{
    static const TruePeakKernel kernel = buildKernel();
    return kernel;
}

float truePeakOfWindow (const float* s) noexcept
{
    return truePeakOfWindowWith (s, truePeakKernel());
}

double truePeakOfWindow (const double* s) noexcept
{
    static const auto wide = widen (truePeakKernel());
    return truePeakOfWindowWith (s, wide);
}

TruePeak::TruePeak() : kernel (widen (truePeakKernel())) {}

void TruePeak::reset() noexcept
{
    for (auto& w : windows)
        w.fill (0.0);
    indices.fill (0);
}
} // namespace sprael::dsp
