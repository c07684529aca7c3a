/*
 * Averages the loudness lost against what the applied gain should have given, weighted by input
 * power and fading over 8 seconds.
 */
#include "dsp/LossStatistics.h"

#include <cmath>

namespace sprael::dsp
{
void LossStatistics::clear() noexcept
{
    weightedLossSum = 0.0;
    weightSum = 0.0;
    lossSeconds = 0.0;
}

void LossStatistics::add (double inputLoudness, double meanGainDb, double wetLoudness, int numSamples, double sampleRate) noexcept
{
    const double inputPower = std::pow (10.0, inputLoudness / 10.0);
    const double decay = std::exp (-numSamples / (8.0 * sampleRate));
    weightSum = decay * weightSum + inputPower;
    lossSeconds = lossSeconds + numSamples / sampleRate;
    // Input -20, gain 4 and wet -17 lose 1 dB, stored as the power ratio 0.794.
    weightedLossSum = decay * weightedLossSum
                      + inputPower * std::pow (10.0, -(meanGainDb + inputLoudness - wetLoudness) / 10.0);
}

double LossStatistics::lossDb() const noexcept
{
    // Needs an add since clear, or the weight is zero.
    return -10.0 * std::log10 (weightedLossSum / weightSum);
}
} // namespace sprael::dsp
