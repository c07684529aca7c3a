#pragma once

#include "dsp/stages/RunLine.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sprael::dsp
{
/** Inter-sample ("true") peaks of one channel, by 16x oversampling in four stages that each
    double the rate: a 128-tap Kaiser-windowed sinc (flat to 0.45 of the sample rate, the
    stage that decides the accuracy; long, so that content close to Nyquist reads as a long
    reference reads it), a 12-tap one, then 6- and 4-point Lagrange midpoints,
    which are exact enough once the signal is already oversampled. Each stage keeps the input
    samples and computes the points halfway between them, every midpoint's taps summing to 1.

    Against a long-sinc reference: sines up to 0.45 of the rate read within 0.02 dB below and
    0.01 dB above, at any phase. Costs about 100 multiplications per sample. */
class TruePeakDetector
{
public:
    static constexpr int oversampling = 16;

    /** Samples from a sample's arrival to the output of its interval's points. */
    static constexpr int delay = 68;

    TruePeakDetector();

    /** Sizes the work buffers for runs of up to maxSamples; then resets. */
    void prepare (int maxSamples);

    /** Silence before the next sample. */
    void reset() noexcept;

    /** Feeds up to maxSamples finite samples. peaks[i] is the largest magnitude of the 16 points
        from time t to just before t + 1, where t is the time of the sample that came in `delay`
        samples before samples[i]; so the run's points trail its samples by `delay`.

        A caller that heeds only peaks above `floor` (a limiter's ceiling, a running maximum)
        passes it: where the points around an interval bound its peak to at most floor, the
        later stages are not run there and peaks[i] reads 0. Every other peak is the same, bit
        for bit, as with floor 0, which computes them all. */
    void process (const float* samples, int numSamples, float* peaks, float floor = 0.0f) noexcept;

    /** process() for two channels at once, the same peaks in each: the first stage, the
        costliest, takes both channels' windows together. */
    static void processPair (TruePeakDetector& a, TruePeakDetector& b, const float* samplesA, const float* samplesB,
                             int numSamples, float* peaksA, float* peaksB, float floor = 0.0f) noexcept;

private:
    /** The stages after the first, from the first stage's midpoints onwards, wherever a peak
        may exceed floor. */
    void processFromSecondStage (int numSamples, float* peaks, float floor) noexcept;
    /** The later stages for the peaks [first, last) of the run, each stage starting early
        enough (and never before the run) for the next to find its points. */
    void laterStages (int first, int last, float* peaks) noexcept;
    void keepHistories (int numSamples) noexcept;
    std::array<RunLine*, 8> lines() noexcept;

    // The input, then the points each stage adds between those before, one line per phase:
    // halfway (the first stage), at a quarter and three quarters (the second), at the odd
    // eighths (the third). The last stage's points go straight into the peaks.
    RunLine input, half;
    std::array<RunLine, 2> quarters;
    std::array<RunLine, 4> eighths;
    const float* firstTaps = nullptr; // the first stage's taps in full
    int firstLength = 0;
    const float* secondTaps = nullptr; // the first half of the second stage's
    // Peaks are left out 16 at a time, judged by the input from 79 samples before them and the
    // first stage's midpoints from 16 before.
    static constexpr int inputReach = 79, halfReach = 16;
    float laterGain = 1.0f; // how far the later stages' points can exceed the points they start from
    std::vector<std::uint8_t> inputAbove, halfAbove; // whether 16 points exceed what the floor allows
};
} // namespace sprael::dsp
