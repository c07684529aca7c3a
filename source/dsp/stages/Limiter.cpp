#include "dsp/stages/Limiter.h"

#include "dsp/kernels/SampleKernels.h"

#include <cmath>

namespace sprael::dsp
{
Limiter::Limiter() = default;

void Limiter::prepare (double sampleRate, int lookaheadSamples, int maxSamples)
{
    lookaheadLength = std::max (1, lookaheadSamples);
    releaseCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.08 * sampleRate)));

    const auto runSize = static_cast<std::size_t> (std::max (1, maxSamples));
    for (auto* line : { &wet0, &wet1, &dry0, &dry1 })
        line->prepare (latency(), static_cast<int> (runSize));

    for (auto& detector : detectors)
        detector.prepare (static_cast<int> (runSize));
    for (auto& check : meterChecks)
        check.prepare (sampleRate, static_cast<int> (runSize));
    detectorPeaks.assign (runSize, 0.0f);
    channelPeaks.assign (runSize, 0.0f);

    const auto windowSize = static_cast<std::size_t> (lookaheadLength - 1) + runSize;
    required.assign (windowSize, 1.0f);
    minimumScratch.assign (2 * windowSize, 1.0f);
    runGain.assign (runSize, 1.0f);
    averageRing.assign (static_cast<std::size_t> (lookaheadLength), 1.0f);
    reset();
}

void Limiter::reset() noexcept
{
    for (auto& detector : detectors)
        detector.reset();
    for (auto& check : meterChecks)
        check.reset();
    sampleCounter = 0;

    for (auto* line : { &wet0, &wet1, &dry0, &dry1 })
        line->reset();

    // Before the first detector time nothing asks for less than unity.
    std::fill (required.begin(), required.end(), 1.0f);
    limiterGain = 1.0f;
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageIndex = 0;
    averageSum = lookaheadLength;
}

// The run goes through in stages, each over the whole run: the detector's peaks and the gain
// they require, the lowest of those over the lookahead, the attack, release and moving average
// (the one stage that must go sample by sample), and the gain applied to the delayed wet
// signal. The gain runs from the start, over the silence that precedes a reset, so the first
// samples after it are limited as fully as any later ones; while the delay fills, its zeros
// come out.
void Limiter::process (float* io0, float* io1, float* wetIo0, float* wetIo1, int numSamples) noexcept
{
    processWet (wetIo0, wetIo1, numSamples);
    delayRun (dry0, io0, numSamples);
    if (io1 != io0)
        delayRun (dry1, io1, numSamples);
}

void Limiter::processWet (float* wetIo0, float* wetIo1, int numSamples) noexcept
{
    detectPeaks (wetIo0, wetIo1, numSamples);
    slidingMinimum (numSamples);
    followGain (numSamples);
    applyGain (wetIo0, wetIo1, numSamples);
    sampleCounter += numSamples;
}

void Limiter::detectPeaks (const float* in0, const float* in1, int numSamples) noexcept
{
    // Peaks at or under the ceiling ask for no gain reduction: the detector may leave them out.
    const float limit = ceiling; // a local: the stores below cannot alias it
    TruePeakDetector::processPair (detectors[0], detectors[1], in0, in1, numSamples, detectorPeaks.data(),
                                   channelPeaks.data(), limit);
    meterChecks[0].raise (in0, numSamples, detectorPeaks.data(), limit);
    meterChecks[1].raise (in1, numSamples, channelPeaks.data(), limit);

    // The detector has just covered the intervals of the samples `detectorDelay` before these.
    float* gains = required.data() + lookaheadLength - 1;
    for (std::size_t i = 0; i < static_cast<std::size_t> (numSamples); ++i)
    {
        const float peak = std::max (detectorPeaks[i], channelPeaks[i]);
        gains[i] = peak > limit ? limit / peak : 1.0f;
    }
}

// The lowest required gain over the L detector times ending at each of the run's; the last
// L - 1 stay for the next run.
void Limiter::slidingMinimum (int numSamples) noexcept
{
    const auto n = static_cast<std::size_t> (numSamples);
    const auto length = static_cast<std::size_t> (lookaheadLength);
    simd::windowMinima (required.data(), n, length, minimumScratch.data(), runGain.data());
    std::copy (required.begin() + static_cast<std::ptrdiff_t> (n), required.begin() + static_cast<std::ptrdiff_t> (n + length - 1),
               required.begin());
}

// Instant attack, release towards the lowest required gain, and the moving average over the
// lookahead that ramps the gain in before the peak arrives.
void Limiter::followGain (int numSamples) noexcept
{
    float gain = limiterGain;
    double sum = averageSum;
    std::size_t index = averageIndex;
    // Locals, so the stores below cannot alias them; the release as keep * gain + take * m, so
    // only one multiply and one add wait on the gain before.
    const float take = releaseCoefficient, keep = 1.0f - releaseCoefficient;
    const double perSample = 1.0 / static_cast<double> (lookaheadLength);
    for (std::size_t i = 0; i < static_cast<std::size_t> (numSamples); ++i)
    {
        const float m = runGain[i];
        gain = gain > m ? m : keep * gain + take * m;

        // The change first, so the running sum takes one addition per sample in its chain.
        sum += static_cast<double> (gain) - averageRing[index];
        averageRing[index] = gain;
        if (++index == averageRing.size())
            index = 0;
        runGain[i] = static_cast<float> (sum * perSample);
    }
    limiterGain = gain;
    averageSum = sum;
    averageIndex = index;
}

void Limiter::applyGain (float* wetIo0, float* wetIo1, int numSamples) noexcept
{
    const auto n = static_cast<std::size_t> (numSamples);
    const bool stereo = wetIo1 != wetIo0;
    std::copy (wetIo0, wetIo0 + n, wet0.run());
    if (stereo)
        std::copy (wetIo1, wetIo1 + n, wet1.run());

    const float limit = ceiling;
    const float* delayed0 = wet0.run() - wet0.history();
    for (std::size_t i = 0; i < n; ++i)
        wetIo0[i] = std::clamp (delayed0[i] * runGain[i], -limit, limit);
    if (stereo)
    {
        const float* delayed1 = wet1.run() - wet1.history();
        for (std::size_t i = 0; i < n; ++i)
            wetIo1[i] = std::clamp (delayed1[i] * runGain[i], -limit, limit);
    }
    wet0.keepHistory (numSamples);
    if (stereo)
        wet1.keepHistory (numSamples);
}

// The run out of the line `latency` samples late, the run kept for the runs after it.
void Limiter::delayRun (RunLine& line, float* io, int numSamples) noexcept
{
    const auto n = static_cast<std::size_t> (numSamples);
    std::copy (io, io + n, line.run());
    const float* delayed = line.run() - line.history();
    std::copy (delayed, delayed + n, io);
    line.keepHistory (numSamples);
}
} // namespace sprael::dsp
