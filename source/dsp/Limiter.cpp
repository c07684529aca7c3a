/*
 * Allocates and clears the limiter's buffers, then runs blocks through it in two passes. The first
 * pass fills detectorPeaks for the whole run; the second feeds each sample and its peak to the
 * per-sample steps in the header. prepare must come before any processing, since it gives the
 * vectors their sizes.
 */
#include "dsp/Limiter.h"

#include <cmath>

namespace sprael::dsp
{
Limiter::Limiter() = default;

void Limiter::prepare (double sampleRate, int lookaheadSamples, int maxSamples)
{
    // At least 1, because the moving average divides by this length and needs a slot in its ring.
    lookaheadLength = std::max (1, lookaheadSamples);
    // One slot beyond the latency keeps the read slot apart from the one just written: it is the
    // next slot round, the oldest.
    delayLength = latency() + 1;
    // One-pole release: at 48 kHz, 0.08 s is 3840 samples, so each sample closes about 0.026 % of
    // the remaining gap.
    releaseCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.08 * sampleRate)));

    const auto delaySize = static_cast<std::size_t> (delayLength);
    for (auto* line : { &wet0, &wet1, &dry0, &dry1 })
        line->assign (delaySize, 0.0f);

    const auto runSize = static_cast<std::size_t> (std::max (1, maxSamples));
    for (auto& detector : detectors)
        detector.prepare (static_cast<int> (runSize));
    for (auto& check : meterChecks)
        check.prepare (sampleRate, static_cast<int> (runSize));
    detectorPeaks.assign (runSize, 0.0f);
    channelPeaks.assign (runSize, 0.0f);

    // The window leaves up to L entries, a push adds one before old ones are dropped, and one slot
    // stays free so that equal indices mean empty.
    const auto queueSize = static_cast<std::size_t> (lookaheadLength + 2);
    queueValues.assign (queueSize, 0.0f);
    queueTimes.assign (queueSize, 0);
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
        std::fill (line->begin(), line->end(), 0.0f);
    writeIndex = 0;

    // The queue is emptied by its indices; its storage keeps whatever it held.
    queueFront = 0;
    queueBack = 0;

    limiterGain = 1.0f;
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    averageIndex = 0;
    // Must equal the sum of the ring's ones, because nextGain only updates this total by
    // differences.
    averageSum = lookaheadLength;
}

void Limiter::process (float* io0, float* io1, float* wetIo0, float* wetIo1, int numSamples) noexcept
{
    // The detector depends on the wet samples only, so the whole run is evaluated first.
    detectPeaks (wetIo0, wetIo1, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // delayDry must run before limitWet, which advances the write index they share. The
        // temporaries let io1 be io0.
        float d0, d1, w0, w1;
        delayDry (io0[i], io1[i], d0, d1);
        limitWet (wetIo0[i], wetIo1[i], detectorPeaks[static_cast<std::size_t> (i)], w0, w1);
        io0[i] = d0;
        io1[i] = d1;
        wetIo0[i] = w0;
        wetIo1[i] = w1;
    }
}

void Limiter::processWet (float* wetIo0, float* wetIo1, int numSamples) noexcept
{
    detectPeaks (wetIo0, wetIo1, numSamples);
    for (int i = 0; i < numSamples; ++i)
        limitWet (wetIo0[i], wetIo1[i], detectorPeaks[static_cast<std::size_t> (i)], wetIo0[i], wetIo1[i]);
}

void Limiter::detectPeaks (const float* in0, const float* in1, int numSamples) noexcept
{
    // raise keeps the larger of its own reading and what is already there, so the detectors fill
    // the arrays first.
    detectors[0].process (in0, numSamples, detectorPeaks.data());
    detectors[1].process (in1, numSamples, channelPeaks.data());
    meterChecks[0].raise (in0, numSamples, detectorPeaks.data());
    meterChecks[1].raise (in1, numSamples, channelPeaks.data());
    for (std::size_t i = 0; i < static_cast<std::size_t> (numSamples); ++i)
        detectorPeaks[i] = std::max (detectorPeaks[i], channelPeaks[i]);
}
} // namespace sprael::dsp
