#include "dsp/Limiter.h"

#include <cmath>

namespace sprael::dsp
{
Limiter::Limiter() : kernel (truePeakKernelAs<float>()) {}

void Limiter::prepare (double sampleRate, int lookaheadSamples, int maxSamples)
{
    lookaheadLength = std::max (1, lookaheadSamples);
    delayLength = lookaheadLength + 8;
    releaseCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.08 * sampleRate)));

    const auto delaySize = static_cast<std::size_t> (delayLength);
    for (auto* line : { &wet0, &wet1, &dry0, &dry1 })
        line->assign (delaySize, 0.0f);

    const auto runSize = static_cast<std::size_t> (std::max (1, maxSamples));
    for (auto& line : detectorLines)
        line.assign (runSize + detectorHistory, 0.0f);
    detectorPeaks.assign (runSize, 0.0f);
    channelPeaks.assign (runSize, 0.0f);

    const auto queueSize = static_cast<std::size_t> (lookaheadLength + 2);
    queueValues.assign (queueSize, 0.0f);
    queueTimes.assign (queueSize, 0);
    averageRing.assign (static_cast<std::size_t> (lookaheadLength), 1.0f);
    reset();
}

void Limiter::reset() noexcept
{
    for (auto& line : detectorLines)
        std::fill (line.begin(), line.begin() + detectorHistory, 0.0f);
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
    averageSum = lookaheadLength;
}

void Limiter::process (float* io0, float* io1, float* wetIo0, float* wetIo1, int numSamples) noexcept
{
    // The detector depends on the wet samples only, so the whole run is evaluated first.
    detectPeaks (wetIo0, wetIo1, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        float d0, d1, w0, w1;
        processSample (io0[i], io1[i], wetIo0[i], wetIo1[i], detectorPeaks[static_cast<std::size_t> (i)], d0, d1, w0, w1);
        io0[i] = d0;
        io1[i] = d1;
        wetIo0[i] = w0;
        wetIo1[i] = w1;
    }
}

void Limiter::detectPeaks (const float* in0, const float* in1, int numSamples) noexcept
{
    const auto n = static_cast<std::size_t> (numSamples);
    const float* inputs[2] = { in0, in1 };
    for (std::size_t c = 0; c < 2; ++c)
    {
        auto& line = detectorLines[c];
        std::copy (inputs[c], inputs[c] + n, line.begin() + detectorHistory);
        truePeaksOfLine (line.data(), numSamples, kernel, c == 0 ? detectorPeaks.data() : channelPeaks.data());
        std::copy (line.begin() + static_cast<std::ptrdiff_t> (n),
                   line.begin() + static_cast<std::ptrdiff_t> (n + detectorHistory), line.begin());
    }
    for (std::size_t i = 0; i < n; ++i)
        detectorPeaks[i] = std::max (detectorPeaks[i], channelPeaks[i]);
}
} // namespace sprael::dsp
