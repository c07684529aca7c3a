#include "dsp/ShortInterpolatorPeak.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sprael::dsp
{
ShortInterpolatorPeak::ShortInterpolatorPeak()
{
    // Tap j of the 49-tap prototype sits at m = j - 24 quarter samples from the centre; phase f
    // takes the taps with j = 4 q + f, which weigh sample (interval start + 6 - q).
    constexpr int length = phases * taps + 1;
    for (int j = 0; j < length; ++j)
    {
        const int f = j % phases;
        if (f == 0)
            continue;  // phase 0 is the sample itself
        const double m = (j - (length - 1) / 2.0) / phases;
        const double sinc = std::sin (std::numbers::pi * m) / (std::numbers::pi * m);
        const double hann = 0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * j / (length - 1)));
        kernel[static_cast<size_t> (f - 1)][static_cast<size_t> (j / phases)] = static_cast<float> (sinc * hann);
    }
    prepare (512);
}

void ShortInterpolatorPeak::prepare (int maxSamples)
{
    line.assign (static_cast<size_t> (history + std::max (1, maxSamples)), 0.0f);
}

void ShortInterpolatorPeak::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
}

void ShortInterpolatorPeak::raise (const float* samples, int numSamples, float* peaks) noexcept
{
    const auto n = static_cast<size_t> (numSamples);
    std::copy (samples, samples + n, line.begin() + history);

    // For samples[i] (at line[history + i]) the interval starts `delay` samples earlier; its
    // phase f point weighs line[start + 6 - q] for q = 0 .. 11.
    constexpr size_t back = static_cast<size_t> (TruePeakDetector::delay);
    for (size_t i = 0; i < n; ++i)
    {
        const float* x = line.data() + history + i - back + 6;  // x[-q] = sample start + 6 - q
        float peak = peaks[i];
        for (const auto& h : kernel)
        {
            float v = 0.0f;
            for (size_t q = 0; q < taps; ++q)
                v += h[q] * *(x - q);
            peak = std::max (peak, std::abs (v));
        }
        peaks[i] = peak;
    }

    std::copy (line.begin() + static_cast<std::ptrdiff_t> (n), line.begin() + static_cast<std::ptrdiff_t> (n + history), line.begin());
}
} // namespace sprael::dsp
