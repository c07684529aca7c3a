#pragma once

#include "dsp/ShortInterpolatorPeak.h"
#include "dsp/TruePeakDetector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace sprael::dsp
{
/** True-peak lookahead limiter with a 0.89 ceiling, plus the dry delay line of the same length
    that keeps Before aligned with After. Latency: the lookahead plus the detector's delay,
    less one sample.

    The detector reads the true peak of every sample interval of the wet signal, as accurately
    as the output meter does, and no lower than the short interpolator of common loudness
    meters reads it (which over-reads some dense content near Nyquist). The lowest gain needed
    over the lookahead window (sliding minimum) goes through an instant attack with an 80 ms
    release, and a moving average over the lookahead ramps it in before the peak arrives; a
    final clamp catches what is left. */
class Limiter
{
public:
    static constexpr float ceiling = 0.89f;

    Limiter();

    /** Sizes every buffer for the lookahead L and runs of up to maxSamples; then resets. */
    void prepare (double sampleRate, int lookaheadSamples, int maxSamples);
    void reset() noexcept;

    /** Samples from a detector time's arrival to the output of its interval. */
    static constexpr int detectorDelay = TruePeakDetector::delay;

    int lookahead() const noexcept { return lookaheadLength; }
    int latency() const noexcept { return lookaheadLength + detectorDelay - 1; }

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

    /** Before: the input goes into the dry line, the sample `latency` ago comes out. */
    void delayDry (float x0, float x1, float& d0, float& d1) noexcept
    {
        const auto readIndex = delayedIndex();
        dry0[writeIndex] = x0;
        dry1[writeIndex] = x1;
        d0 = dry0[readIndex];
        d1 = dry1[readIndex];
    }

    /** After: the wet sample goes in, the delayed one comes out limited. */
    void limitWet (float y0, float y1, float peak, float& w0, float& w1) noexcept
    {
        const auto readIndex = delayedIndex();
        wet0[writeIndex] = y0;
        wet1[writeIndex] = y1;

        // The detector has just covered the interval of the sample `detectorDelay` ago.
        const std::int64_t time = sampleCounter++ - detectorDelay;
        pushRequiredGain (peak > ceiling ? ceiling / peak : 1.0f, time);

        // The gain runs from the start, over the silence that precedes a reset, so the first
        // samples after it are limited as fully as any later ones; while the delay fills, its
        // zeros come out.
        const float g = nextGain();
        w0 = std::clamp (wet0[readIndex] * g, -ceiling, ceiling);
        w1 = std::clamp (wet1[readIndex] * g, -ceiling, ceiling);

        if (++writeIndex == static_cast<std::size_t> (delayLength))
            writeIndex = 0;
    }

    std::size_t delayedIndex() const noexcept
    {
        const auto size = static_cast<std::size_t> (delayLength);
        const auto readIndex = writeIndex + size - static_cast<std::size_t> (latency());
        return readIndex >= size ? readIndex - size : readIndex;
    }

    // Sliding minimum over the last L detector times (a monotonic queue).
    void pushRequiredGain (float q, std::int64_t time) noexcept
    {
        while (queueFront != queueBack && queueValues[previous (queueBack)] >= q)
            queueBack = previous (queueBack);

        queueValues[queueBack] = q;
        queueTimes[queueBack] = time;
        queueBack = next (queueBack);

        const std::int64_t oldestTime = time - lookaheadLength + 1;
        while (queueTimes[queueFront] < oldestTime)
            queueFront = next (queueFront);
    }

    float nextGain() noexcept
    {
        const float m = queueValues[queueFront];
        if (limiterGain > m)
            limiterGain = m;
        else
            limiterGain = limiterGain + (m - limiterGain) * releaseCoefficient;

        averageSum = averageSum + limiterGain - averageRing[averageIndex];
        averageRing[averageIndex] = limiterGain;
        if (++averageIndex == averageRing.size())
            averageIndex = 0;
        return static_cast<float> (averageSum / lookaheadLength);
    }

    std::size_t next (std::size_t i) const noexcept { return i + 1 == queueValues.size() ? 0 : i + 1; }
    std::size_t previous (std::size_t i) const noexcept { return i == 0 ? queueValues.size() - 1 : i - 1; }

    int lookaheadLength = 72;
    int delayLength = 80;
    float releaseCoefficient = 0.0f;

    // Detector: one per channel, and the peaks of the current run.
    std::array<TruePeakDetector, 2> detectors;
    std::array<ShortInterpolatorPeak, 2> meterChecks;
    std::vector<float> detectorPeaks, channelPeaks;
    std::int64_t sampleCounter = 0;

    std::vector<float> wet0, wet1, dry0, dry1;
    std::size_t writeIndex = 0; // the wet and dry lines always advance together

    std::vector<float> queueValues;
    std::vector<std::int64_t> queueTimes;
    std::size_t queueFront = 0;
    std::size_t queueBack = 0;

    float limiterGain = 1.0f;
    std::vector<float> averageRing;
    std::size_t averageIndex = 0;
    double averageSum = 0.0;
};
} // namespace sprael::dsp
