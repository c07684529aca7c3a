#include "dsp/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
namespace
{
// Sample-rate independent form of the K-weighting that reproduces the 48 kHz coefficients.
BiquadCoefficients makeKShelf (double sampleRate)
{
    const double K = std::tan (5284.078578647628 / sampleRate);
    const double Vh = std::pow (10.0, 0.19999219269866736);
    const double Vb = std::pow (Vh, 0.4996667741545416);
    const double Q = 0.7071752369554196;
    const double a0 = 1.0 + K / Q + K * K;

    BiquadCoefficients c;
    c.b0 = (Vh + Vb * K / Q + K * K) / a0;
    c.b1 = 2.0 * (K * K - Vh) / a0;
    c.b2 = (Vh - Vb * K / Q + K * K) / a0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}

BiquadCoefficients makeKHighPass (double sampleRate)
{
    const double K = std::tan (119.8061151453059 / sampleRate);
    const double Q = 0.5003270373238773;
    const double a0 = 1.0 + K / Q + K * K;

    BiquadCoefficients c;
    c.b0 = 1.0;
    c.b1 = -2.0;
    c.b2 = 1.0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}

double finiteOrSilence (float x) noexcept
{
    return std::isfinite (x) ? static_cast<double> (x) : 0.0;
}
} // namespace

void LoudnessMeter::prepare (double sampleRate, int numChannels)
{
    channelCount = std::clamp (numChannels, 1, 2);
    channelWeight = channelCount == 1 ? 2.0 : 1.0;
    subBlockLength = std::max (1, static_cast<int> (std::round (0.1 * sampleRate)));

    const auto shelf = makeKShelf (sampleRate);
    const auto highPass = makeKHighPass (sampleRate);
    for (auto& slot : slots)
    {
        slot.shelf.setCoefficients (shelf);
        slot.highPass.setCoefficients (highPass);
    }
    reset();
}

void LoudnessMeter::reset()
{
    for (auto& slot : slots)
    {
        slot.shelf.reset();
        slot.highPass.reset();
    }
    subBlockFill = 0;
    subBlockSum = 0.0;
    ring.fill (0.0);
    ringIndex = 0;
    ringFill = 0;
    binEnergy.fill (0.0);
    binCounts.fill (0);
    integratedLoudness = noReading;
}

void LoudnessMeter::process (const float* const* channels, int numChannels, int numSamples)
{
    const int used = std::min (channelCount, numChannels);
    int offset = 0;
    while (offset < numSamples)
    {
        // Run up to the next sub-block boundary in a tight loop, then close the sub-block.
        const int run = std::min (numSamples - offset, subBlockLength - subBlockFill);
        if (used >= 2)
            processRun<2> (channels, offset, run);
        else if (used == 1)
            processRun<1> (channels, offset, run);
        else
            processRun<0> (channels, offset, run);
        offset += run;
        if (subBlockFill == subBlockLength)
            completeSubBlock();
    }
}

template <int numChannels>
void LoudnessMeter::processRun (const float* const* channels, int offset, int numSamples)
{
    // Coefficients and states in locals for the run; both slots share their coefficients, so
    // every step below is the same for each channel and the pair runs side by side.
    const auto shelf = slots[0].shelf.coefficients();
    const auto highPass = slots[0].highPass.coefficients();
    std::array<double, 2> s1 {}, s2 {}, h1 {}, h2 {};
    for (size_t c = 0; c < 2; ++c)
    {
        s1[c] = slots[c].shelf.state1();
        s2[c] = slots[c].shelf.state2();
        h1[c] = slots[c].highPass.state1();
        h2[c] = slots[c].highPass.state2();
    }

    double sum = subBlockSum;
    for (int i = offset; i < offset + numSamples; ++i)
    {
        std::array<double, 2> x {}, y {}, z {};
        for (size_t c = 0; c < numChannels; ++c)
            x[c] = finiteOrSilence (channels[c][i]);
        for (size_t c = 0; c < numChannels; ++c)
        {
            y[c] = shelf.b0 * x[c] + s1[c];
            s1[c] = shelf.b1 * x[c] - shelf.a1 * y[c] + s2[c];
            s2[c] = shelf.b2 * x[c] - shelf.a2 * y[c];
            z[c] = highPass.b0 * y[c] + h1[c];
            h1[c] = highPass.b1 * y[c] - highPass.a1 * z[c] + h2[c];
            h2[c] = highPass.b2 * y[c] - highPass.a2 * z[c];
        }
        double energy = 0.0;
        for (size_t c = 0; c < numChannels; ++c)
            energy = energy + z[c] * z[c];
        sum = sum + energy * channelWeight;
    }
    subBlockSum = sum;
    subBlockFill += numSamples;

    for (size_t c = 0; c < 2; ++c)
    {
        slots[c].shelf.setState (s1[c], s2[c]);
        slots[c].highPass.setState (h1[c], h2[c]);
    }
}

void LoudnessMeter::completeSubBlock()
{
    ring[static_cast<size_t> (ringIndex)] = subBlockSum / subBlockLength;
    subBlockSum = 0.0;
    subBlockFill = 0;
    ringIndex = (ringIndex + 1) % ringLength;
    ringFill = std::min (ringFill + 1, ringLength);

    if (ringFill < 4)
        return;

    const double block = meanOfNewest (4);
    const double loudness = loudnessOf (block);
    if (loudness > -70.0)
    {
        const auto bin = static_cast<size_t> (std::clamp (static_cast<int> ((loudness + 70.0) * 10.0), 0, binCount - 1));
        binEnergy[bin] += block;
        binCounts[bin] += 1;
        integratedLoudness = computeIntegrated();
    }
}

double LoudnessMeter::meanOfNewest (int count) const
{
    double sum = 0.0;
    for (int k = 1; k <= count; ++k)
        sum += ring[static_cast<size_t> ((ringIndex - k + ringLength) % ringLength)];
    return sum / count;
}

double LoudnessMeter::loudnessOf (double meanSquare)
{
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10 (meanSquare) : noReading;
}

double LoudnessMeter::momentary() const
{
    return ringFill <= 3 ? noReading : loudnessOf (meanOfNewest (4));
}

double LoudnessMeter::shortTerm() const
{
    return ringFill < ringLength ? noReading : loudnessOf (meanOfNewest (ringLength));
}

int LoudnessMeter::gatingBlockCount() const
{
    int total = 0;
    for (const int count : binCounts)
        total += count;
    return total;
}

double LoudnessMeter::integrated() const
{
    return integratedLoudness;
}

double LoudnessMeter::computeIntegrated() const
{
    const int total = gatingBlockCount();
    if (total == 0)
        return noReading;

    double energy = 0.0;
    for (const double e : binEnergy)
        energy += e;

    const double threshold = loudnessOf (energy / total) - 10.0;

    int gatedCount = 0;
    double gatedEnergy = 0.0;
    for (size_t j = 0; j < binEnergy.size(); ++j)
    {
        const double centre = (static_cast<double> (j) + 0.5) * 0.1 - 70.0;
        if (centre > threshold)
        {
            gatedCount += binCounts[j];
            gatedEnergy += binEnergy[j];
        }
    }

    if (gatedCount > 0 && gatedEnergy / gatedCount > 0.0)
        return loudnessOf (gatedEnergy / gatedCount);
    return noReading;
}
} // namespace sprael::dsp
