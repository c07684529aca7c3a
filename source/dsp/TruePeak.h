#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace sprael::dsp
{
/** 4x oversampling interpolator: phases 1..3 (a quarter, half and three quarters of a sample
    after s3), eight taps each, every phase summing to 1. */
using TruePeakKernel = std::array<std::array<float, 8>, 3>;

/** The process-wide kernel, built once on first use. */
const TruePeakKernel& truePeakKernel();

/** Peak of s[3] and the three interpolated points between s[3] and s[4], for eight consecutive
    samples s[0] (oldest) .. s[7] (newest). The single-precision form serves the limiter. */
float truePeakOfWindow (const float* s) noexcept;

/** The same in double precision (kernel widened to double), for the output true-peak reading. */
double truePeakOfWindow (const double* s) noexcept;

/** The kernel laid out tap by tap, with the three phases side by side (and a zero fourth), so
    that one window evaluation runs as eight short vector steps. Each phase still sums its taps
    in order, so the results are those of the phase-by-phase form. */
template <typename Sample>
using TapMajorKernel = std::array<std::array<Sample, 4>, 8>;

template <typename Sample>
TapMajorKernel<Sample> makeTapMajorKernel (const TruePeakKernel& kernel)
{
    TapMajorKernel<Sample> t {};
    for (size_t k = 0; k < 8; ++k)
        for (size_t p = 0; p < 3; ++p)
            t[k][p] = static_cast<Sample> (kernel[p][k]);
    return t;
}

/** The window evaluation with a kernel held by the caller, for per-sample loops. */
template <typename Sample>
inline Sample truePeakOfWindowWith (const Sample* s, const TapMajorKernel<Sample>& h) noexcept
{
    std::array<Sample, 4> v {};
    for (size_t k = 0; k < 8; ++k)
        for (size_t p = 0; p < 4; ++p)
            v[p] += h[k][p] * s[k];

    Sample peak = std::abs (s[3]);
    for (size_t p = 0; p < 3; ++p)
        peak = std::max (peak, std::abs (v[p]));
    return peak;
}

/** Running true peak of up to two channels: an eight-sample window per channel that carries
    over between calls and starts zero-filled after reset. */
class TruePeak
{
public:
    TruePeak();

    void reset() noexcept;

    /** Feeds one sample of a channel (0 or 1) and returns the true peak of its window. */
    double pushSample (int channel, double x) noexcept
    {
        auto& w = windows[static_cast<size_t> (channel)];
        const auto index = static_cast<size_t> (indices[static_cast<size_t> (channel)]);
        // Each sample is stored twice, so the window oldest..newest is always contiguous.
        w[index] = x;
        w[index + 8] = x;
        const auto next = (index + 1) & 7u;
        indices[static_cast<size_t> (channel)] = static_cast<int> (next);
        return truePeakOfWindowWith (w.data() + next, kernel);
    }

    /** Feeds samples of a channel (non-finite ones as silence); returns their largest true peak. */
    double processChannel (int channel, const float* samples, int numSamples) noexcept;

private:
    TapMajorKernel<double> kernel {};
    std::array<std::array<double, 16>, 2> windows {};
    std::array<int, 2> indices {};
};
} // namespace sprael::dsp
