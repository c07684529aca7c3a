#include "dsp/LoudnessMeter.h"

#include "dsp/DoublePair.h"
#include "dsp/LoudnessGate.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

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

template <typename Value>
Value lanes (double x) noexcept
{
    if constexpr (std::is_same_v<Value, DoublePair>)
        return DoublePair::both (x);
    else
        return x;
}

double sumOfLanes (double x) noexcept { return x; }
double sumOfLanes (DoublePair x) noexcept { return x.first() + x.second(); }

/** The shelf and the high-pass of the K-weighting in transposed direct form II, on one channel
    (double) or two (DoublePair). Each lane computes exactly what Biquad::processSample does. */
template <typename Value>
struct KFilter
{
    KFilter (const BiquadCoefficients& shelf, const BiquadCoefficients& highPass) noexcept
        : sb0 (lanes<Value> (shelf.b0)), sb1 (lanes<Value> (shelf.b1)), sb2 (lanes<Value> (shelf.b2)),
          sa1 (lanes<Value> (shelf.a1)), sa2 (lanes<Value> (shelf.a2)),
          hb0 (lanes<Value> (highPass.b0)), hb1 (lanes<Value> (highPass.b1)), hb2 (lanes<Value> (highPass.b2)),
          ha1 (lanes<Value> (highPass.a1)), ha2 (lanes<Value> (highPass.a2))
    {
    }

    Value operator() (Value x) noexcept
    {
        const Value y = sb0 * x + s1;
        s1 = (sb1 * x + s2) - sa1 * y;
        s2 = sb2 * x - sa2 * y;
        const Value z = hb0 * y + h1;
        h1 = (hb1 * y + h2) - ha1 * z;
        h2 = hb2 * y - ha2 * z;
        return z;
    }

    template <typename Slots>
    void loadState (const Slots& slots) noexcept
    {
        if constexpr (std::is_same_v<Value, DoublePair>)
        {
            s1 = DoublePair::of (slots[0].shelf.state1(), slots[1].shelf.state1());
            s2 = DoublePair::of (slots[0].shelf.state2(), slots[1].shelf.state2());
            h1 = DoublePair::of (slots[0].highPass.state1(), slots[1].highPass.state1());
            h2 = DoublePair::of (slots[0].highPass.state2(), slots[1].highPass.state2());
        }
        else
        {
            s1 = slots[0].shelf.state1();
            s2 = slots[0].shelf.state2();
            h1 = slots[0].highPass.state1();
            h2 = slots[0].highPass.state2();
        }
    }

    template <typename Slots>
    void storeState (Slots& slots) const noexcept
    {
        if constexpr (std::is_same_v<Value, DoublePair>)
        {
            slots[0].shelf.setState (s1.first(), s2.first());
            slots[1].shelf.setState (s1.second(), s2.second());
            slots[0].highPass.setState (h1.first(), h2.first());
            slots[1].highPass.setState (h1.second(), h2.second());
        }
        else
        {
            slots[0].shelf.setState (s1, s2);
            slots[0].highPass.setState (h1, h2);
        }
    }

    Value sb0, sb1, sb2, sa1, sa2, hb0, hb1, hb2, ha1, ha2;
    Value s1 {}, s2 {}, h1 {}, h2 {};
};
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
    // Both channels share their coefficients and take the same steps, so a stereo run filters
    // them side by side as one pair of doubles.
    using Value = std::conditional_t<numChannels == 2, DoublePair, double>;
    const auto input = [channels] (int i)
    {
        if constexpr (numChannels == 2)
            return DoublePair::of (finiteOrSilence (channels[0][i]), finiteOrSilence (channels[1][i]));
        else
            return finiteOrSilence (channels[0][i]);
    };

    if constexpr (numChannels > 0)
    {
        KFilter<Value> filter (slots[0].shelf.coefficients(), slots[0].highPass.coefficients());
        filter.loadState (slots);
        Value sum = lanes<Value> (0.0);
        for (int i = offset; i < offset + numSamples; ++i)
        {
            const Value z = filter (input (i));
            sum = sum + z * z;
        }
        filter.storeState (slots);
        subBlockSum = subBlockSum + sumOfLanes (sum) * channelWeight;
    }
    subBlockFill += numSamples;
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
    if (LoudnessGate::passesAbsolute (loudness))
    {
        // The histogram's 0.1 LU bins start at the absolute gate.
        const auto bin = static_cast<size_t> (std::clamp (static_cast<int> ((loudness - LoudnessGate::absoluteLufs) * 10.0), 0, binCount - 1));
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

double LoudnessMeter::meanSquareOf (double lufs)
{
    return std::pow (10.0, (lufs + 0.691) / 10.0);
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
    // Each bin is judged by its centre; every block in it passed the absolute gate on entry.
    return LoudnessGate::gatedLoudness ([this] (const auto& visit)
    {
        for (size_t j = 0; j < binEnergy.size(); ++j)
            visit ((static_cast<double> (j) + 0.5) * 0.1 + LoudnessGate::absoluteLufs, binEnergy[j], binCounts[j]);
    });
}
} // namespace sprael::dsp
