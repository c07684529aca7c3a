#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

template <typename Sample>
using TruePeakKernelOf = std::array<std::array<Sample, 8>, 3>;

template <typename Sample>
TruePeakKernelOf<Sample> truePeakKernelAs()
{
    TruePeakKernelOf<Sample> h {};
    const auto& k = truePeakKernel();
    for (size_t p = 0; p < 3; ++p)
        for (size_t t = 0; t < 8; ++t)
            h[p][t] = static_cast<Sample> (k[p][t]);
    return h;
}

/** Window evaluations for a run of samples at once: peaks[i] is the true peak of the window
    line[i] .. line[i + 7], for i in [0, n). Each phase sums its taps in order for every window
    (so the values equal truePeakOfWindow); the loop over windows turns into vector code. */
template <typename Sample>
void truePeaksOfLine (const Sample* line, int n, const TruePeakKernelOf<Sample>& h, Sample* peaks) noexcept
{
    for (size_t i = 0; i < static_cast<size_t> (n); ++i)
    {
        const Sample* s = line + i;
        Sample v1 = h[0][0] * s[0];
        Sample v2 = h[1][0] * s[0];
        Sample v3 = h[2][0] * s[0];
        for (size_t k = 1; k < 8; ++k)
        {
            v1 += h[0][k] * s[k];
            v2 += h[1][k] * s[k];
            v3 += h[2][k] * s[k];
        }
        peaks[i] = std::max (std::max (std::abs (s[3]), std::abs (v1)), std::max (std::abs (v2), std::abs (v3)));
    }
}

/** Running true peak of up to two channels (double precision). Each channel's window carries
    over between calls and starts zero-filled after reset. */
class TruePeak
{
public:
    TruePeak();

    /** Sizes the work buffers for runs of up to maxSamples; then resets. */
    void prepare (int maxSamples);
    void reset() noexcept;

    /** Feeds up to maxSamples samples of a channel (0 or 1; non-finite ones as silence) and
        returns the largest true peak of their windows. */
    double processChannel (int channel, const float* samples, int numSamples) noexcept;

private:
    static constexpr int history = 7;

    TruePeakKernelOf<double> kernel {};
    std::array<std::vector<double>, 2> lines;   // 7 samples of history, then the run
    std::vector<double> peaks;
};
} // namespace sprael::dsp
