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

/** The window evaluation with a kernel held by the caller, for per-sample loops. */
template <typename Sample>
inline Sample truePeakOfWindowWith (const Sample* s, const std::array<std::array<Sample, 8>, 3>& h) noexcept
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

private:
    std::array<std::array<double, 8>, 3> kernel {};
    std::array<std::array<double, 16>, 2> windows {};
    std::array<int, 2> indices {};
};
} // namespace sprael::dsp
