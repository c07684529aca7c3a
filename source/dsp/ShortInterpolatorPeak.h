#pragma once

#include "dsp/TruePeakDetector.h"

#include <array>
#include <vector>

namespace sprael::dsp
{
/** Inter-sample peaks as the short interpolator of common loudness meters reads them: 4x, with a
    49-tap Hann-windowed sinc (12 taps per phase). It over-reads some dense content near the
    Nyquist frequency by up to a few tenths of a decibel, and the limiter heeds it beside the
    accurate detector, so masters stay under the ceiling on those meters too.

    Its points for a sample interval come out TruePeakDetector::delay samples after the sample,
    in step with the accurate detector. */
class ShortInterpolatorPeak
{
public:
    ShortInterpolatorPeak();

    /** Sizes the work buffer for runs of up to maxSamples; then resets. */
    void prepare (int maxSamples);
    void reset() noexcept;

    /** peaks[i] = the larger of peaks[i] and this interpolator's largest point in the interval
        the accurate detector covers for samples[i]. */
    void raise (const float* samples, int numSamples, float* peaks) noexcept;

private:
    static constexpr int phases = 4;
    static constexpr int taps = 12;     // per phase
    // Samples kept: back to five before the interval the accurate detector has just covered.
    static constexpr int history = TruePeakDetector::delay + 5;

    std::array<std::array<float, taps>, phases - 1> kernel {};  // phases 1..3
    std::vector<float> line;
};
} // namespace sprael::dsp
