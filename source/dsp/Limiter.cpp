#include "dsp/Limiter.h"

#include <cmath>

namespace sprael::dsp
{
Limiter::Limiter() : kernel (makeTapMajorKernel<float> (truePeakKernel())) {}

void Limiter::prepare (double sampleRate, int lookaheadSamples)
{
    lookaheadLength = std::max (1, lookaheadSamples);
    delayLength = lookaheadLength + 8;
    releaseCoefficient = static_cast<float> (1.0 - std::exp (-1.0 / (0.08 * sampleRate)));

    const auto delaySize = static_cast<std::size_t> (delayLength);
    for (auto* line : { &wet0, &wet1, &dry0, &dry1 })
        line->assign (delaySize, 0.0f);

    const auto queueSize = static_cast<std::size_t> (lookaheadLength + 2);
    queueValues.assign (queueSize, 0.0f);
    queueTimes.assign (queueSize, 0);
    averageRing.assign (static_cast<std::size_t> (lookaheadLength), 1.0f);
    reset();
}

void Limiter::reset() noexcept
{
    detector0.fill (0.0f);
    detector1.fill (0.0f);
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
} // namespace sprael::dsp
