/*
 * Keeps two sums that decay alike, input power and input power times the chain's loss ratio;
 * lossDb turns their quotient into decibels.
 */
#include "dsp/engine/LossStatistics.h"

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
    const auto power = [] (double decibels) {
        return std::pow (10.0, decibels / 10.0);
    };
    const double inputPower = powerOfInput.of (inputLoudness, power);
    const double decay = decayOfSlice.of (-numSamples / (8.0 * sampleRate), [] (double x) { return std::exp (x); });
    weightSum = decay * weightSum + inputPower;
    lossSeconds = lossSeconds + numSamples / sampleRate;
    // Input -20, gain +6, processed -16: 2 dB fell short, so the factor is 10^-0.2, about 0.63.
    weightedLossSum = decay * weightedLossSum
                      + inputPower * lossFactor.of (-(meanGainDb + inputLoudness - wetLoudness), power);
}

double LossStatistics::lossDb() const noexcept
{
    // Needs an add since the last clear, or this is 0/0.
    return -10.0 * std::log10 (weightedLossSum / weightSum);
}
} // namespace sprael::dsp
