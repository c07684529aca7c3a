#pragma once

#include "dsp/meters/TruePeakDetector.h"

#include <cstdint>
#include <vector>

namespace sprael::dsp
{
/** Inter-sample peaks as the short interpolator of common loudness meters reads them: a 49-tap
    Hann-windowed sinc at 4x below 96 kHz and at 2x from 96 kHz on (12 or 24 taps per phase). It
    over-reads some dense content near the Nyquist frequency by up to a few tenths of a decibel,
    and the limiter heeds it beside the accurate detector, so masters stay under the ceiling on
    those meters too.

    Its points for a sample interval come out TruePeakDetector::delay samples after the sample,
    in step with the accurate detector. */
class ShortInterpolatorPeak
{
public:
    ShortInterpolatorPeak();

    /** Picks the oversampling for the rate and sizes the work buffer for runs of up to
        maxSamples; then resets. */
    void prepare (double sampleRate, int maxSamples);
    void reset() noexcept;

    /** peaks[i] = the larger of peaks[i] and this interpolator's largest point in the interval
        the accurate detector covers for samples[i]. A caller that heeds only peaks above
        `floor` passes it: where the samples around an interval bound its points to at most
        floor, they are not computed and peaks[i] stays as it was. */
    void raise (const float* samples, int numSamples, float* peaks, float floor = 0.0f) noexcept;

private:
    static constexpr int prototypeTaps = 49;
    // Samples kept: back to 11 before the interval the accurate detector has just covered,
    // as far as the 2x phase reaches.
    static constexpr int history = TruePeakDetector::delay + 11;

    int factor = 4;
    int taps = 12; // per phase
    int centre = 6; // the interval's start is `centre` samples before the newest tap
    std::vector<float> kernel; // the taps of phases 1 .. factor - 1, one phase after another
    float gain = 1.0f; // the largest sum of the magnitudes of a phase's taps
    std::vector<float> line;
    std::vector<std::uint8_t> above; // whether 16 samples exceed what the floor allows
};
} // namespace sprael::dsp
