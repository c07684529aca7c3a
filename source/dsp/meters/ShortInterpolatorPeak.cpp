#include "dsp/meters/ShortInterpolatorPeak.h"

#include "dsp/kernels/Kernels.h"
#include "dsp/kernels/SampleKernels.h"
#include "dsp/kernels/TruePeakKernels.h"
#include "dsp/meters/NeededStretches.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sprael::dsp
{
ShortInterpolatorPeak::ShortInterpolatorPeak()
{
    prepare (48000.0, 512);
}

void ShortInterpolatorPeak::prepare (double sampleRate, int maxSamples)
{
    // Tap j of the prototype sits at m = (j - 24) / factor samples from the centre; phase f takes
    // the taps with j = factor q + f, which weigh sample (interval start + centre - q).
    factor = sampleRate < 96000.0 ? 4 : 2;
    taps = (prototypeTaps - 1) / factor;
    centre = (prototypeTaps - 1) / 2 / factor;
    kernel.assign (static_cast<size_t> (factor - 1) * static_cast<size_t> (taps), 0.0f);
    for (int j = 0; j < prototypeTaps - 1; ++j)
    {
        const int f = j % factor;
        if (f == 0)
            continue; // phase 0 is the sample itself
        const double m = (j - (prototypeTaps - 1) / 2.0) / factor;
        const double sinc = std::sin (std::numbers::pi * m) / (std::numbers::pi * m);
        const double hann = 0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * j / (prototypeTaps - 1)));
        kernel[static_cast<size_t> (f - 1) * static_cast<size_t> (taps) + static_cast<size_t> (j / factor)] = static_cast<float> (sinc * hann);
    }
    gain = 0.0f;
    for (int f = 0; f + 1 < factor; ++f)
    {
        float sum = 0.0f;
        for (int q = 0; q < taps; ++q)
            sum += std::abs (kernel[static_cast<size_t> (f) * static_cast<size_t> (taps) + static_cast<size_t> (q)]);
        gain = std::max (gain, sum);
    }
    gain *= 1.0001f; // room for the roundings of the sums
    // The kernel computes whole vectors, past the end of the run.
    line.assign (static_cast<size_t> (history) + static_cast<size_t> (std::max (1, maxSamples)) + simd::padding, 0.0f);
    above.assign (static_cast<size_t> (std::max (1, maxSamples) / judgedBlock) + 3, 0);
}

void ShortInterpolatorPeak::reset() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
}

// A point of interval i weighs the samples from (i - delay + centre) back over `taps`: at most 79
// samples before i, at least 56. Taken 16 at a time, the samples from 79 before cover them.
void ShortInterpolatorPeak::raise (const float* samples, int numSamples, float* peaks, float floor) noexcept
{
    const auto n = static_cast<size_t> (numSamples);
    std::copy (samples, samples + n, line.begin() + history);

    // For samples[i] (at line[history + i]) the interval starts `delay` samples earlier; phase
    // f's point weighs the samples from (start + centre) back.
    const float* newest = line.data() + history - TruePeakDetector::delay + centre;
    const auto phases = static_cast<size_t> (factor - 1);
    const auto width = static_cast<size_t> (taps);
    if (floor <= 0.0f)
        simd::raisePhasePeaks (newest, kernel.data(), phases, width, peaks, n);
    else
    {
        const auto blocks = static_cast<size_t> ((numSamples + judgedBlock - 1) / judgedBlock);
        simd::blocksAbove (line.data(), blocks + 2, floor / gain, above.data());
        const auto needed = [this] (size_t b) {
            return (above[b] | above[b + 1] | above[b + 2]) != 0;
        };
        forEachNeededStretch (numSamples, needed, [&] (int first, int last) {
            const auto at = static_cast<size_t> (first);
            simd::raisePhasePeaks (newest + at, kernel.data(), phases, width, peaks + at, static_cast<size_t> (last - first));
        });
    }

    std::copy (line.begin() + static_cast<std::ptrdiff_t> (n), line.begin() + static_cast<std::ptrdiff_t> (n + history), line.begin());
}
} // namespace sprael::dsp
