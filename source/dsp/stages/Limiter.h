#pragma once

#include "dsp/meters/ShortInterpolatorPeak.h"
#include "dsp/meters/TruePeakDetector.h"
#include "dsp/stages/RunLine.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace sprael::dsp
{
/** True-peak lookahead limiter with a ceiling (0.89 unless a render sets another), plus the
    dry delay line of the same length that keeps Before aligned with After. Latency: the
    lookahead plus the detector's delay, less one sample.

    The detector reads the true peak of every sample interval of the wet signal, as accurately
    as the output meter does, and no lower than the short interpolator of common loudness
    meters reads it (which over-reads some dense content near Nyquist). The lowest gain needed
    over the lookahead window (sliding minimum) goes through an instant attack with an 80 ms
    release, and a moving average over the lookahead ramps it in before the peak arrives; a
    final clamp catches what is left. */
class Limiter
{
public:
    /** About -1 dBTP: what the plug-in always uses. */
    static constexpr float defaultCeiling = 0.89f;

    Limiter();

    /** The largest true peak let out (linear, above 0). Takes effect from the next run; it
        only stores a number, so it is safe on the audio thread. */
    void setCeiling (float linear) noexcept { ceiling = linear; }
    float currentCeiling() const noexcept { return ceiling; }

    /** Sizes every buffer for the lookahead L and runs of up to maxSamples; then resets. */
    void prepare (double sampleRate, int lookaheadSamples, int maxSamples);
    void reset() noexcept;

    /** Samples from a detector time's arrival to the output of its interval. */
    static constexpr int detectorDelay = TruePeakDetector::delay;

    int lookahead() const noexcept { return lookaheadLength; }
    int latency() const noexcept { return latencyFor (lookaheadLength); }
    static int latencyFor (int lookaheadSamples) noexcept { return std::max (1, lookaheadSamples) + detectorDelay - 1; }

    /** A run of up to maxSamples samples. On entry io holds the untouched input and wet the wet
        samples; on exit io holds the input delayed by the latency (Before) and wet the limited
        wet signal (After). io1 may be io0 (mono). */
    void process (float* io0, float* io1, float* wetIo0, float* wetIo1, int numSamples) noexcept;

    /** The same without Before: wet in, the limited wet signal out. The dry line is left as it
        was, so a limiter keeps to one of the two forms between resets. */
    void processWet (float* wetIo0, float* wetIo1, int numSamples) noexcept;

    /** Samples since reset (64-bit, so hours of playback cannot overflow it). */
    std::int64_t samplesSinceReset() const noexcept { return sampleCounter; }

private:
    void detectPeaks (const float* wet0, const float* wet1, int numSamples) noexcept;
    void slidingMinimum (int numSamples) noexcept;
    void followGain (int numSamples) noexcept;
    void applyGain (float* wetIo0, float* wetIo1, int numSamples) noexcept;
    static void delayRun (RunLine& line, float* io, int numSamples) noexcept;

    int lookaheadLength = 72;
    float releaseCoefficient = 0.0f;
    float ceiling = defaultCeiling;

    // Detector: one per channel, and the peaks of the current run.
    std::array<TruePeakDetector, 2> detectors;
    std::array<ShortInterpolatorPeak, 2> meterChecks;
    std::vector<float> detectorPeaks, channelPeaks;
    std::int64_t sampleCounter = 0;

    // The latency's worth of samples before each run: read `latency` back, a run comes out delayed.
    RunLine wet0, wet1, dry0, dry1;

    // The gain each detector time requires: the last L - 1 of the runs before (1 before the
    // first: nothing to limit), then the run's. Then the lowest over the lookahead ending at
    // each time of the run, and the gain after attack, release and the moving average.
    std::vector<float> required, minimumScratch, runGain;

    float limiterGain = 1.0f;
    std::vector<float> averageRing;
    std::size_t averageIndex = 0;
    double averageSum = 0.0;
};
} // namespace sprael::dsp
