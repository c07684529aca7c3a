/*
 * Measures K-weighted loudness from a stream of blocks of any size. process cuts the input at 100
 * ms sub-block boundaries, processRun filters each piece and adds up its squares, and
 * completeSubBlock stores the mean square in a ring. Momentary and short-term readings average the
 * newest ring entries on request, while integrated loudness is refreshed as gated blocks enter the
 * histogram. prepare must run first, as it sets the sub-block length and the filter coefficients.
 */
#include "dsp/LoudnessMeter.h"

#include "dsp/LoudnessGate.h"
#include "dsp/SimdKernels.h"

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
namespace
{
// Sample-rate independent form of the K-weighting that reproduces the 48 kHz coefficients.
BiquadCoefficients makeKShelf (double sampleRate)
{
    // The tangent is the bilinear transform's frequency warping. The sample rate enters through K
    // alone, so the other constants hold at every rate.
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
    // These coefficients put a double zero at DC, which removes any constant offset. They are not
    // divided by a0, unlike the shelf's; normalising them would shift every reading.
    c.b0 = 1.0;
    c.b1 = -2.0;
    c.b2 = 1.0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}

double finiteOrSilence (float x) noexcept
{
    // A single NaN or infinity would otherwise stay in the recursive filter state and spoil every
    // later sample.
    return std::isfinite (x) ? static_cast<double> (x) : 0.0;
}

/** The shelf and the high-pass of the K-weighting in transposed direct form II, on one channel,
    as the stereo kernel computes each of its two (simd::kWeightStereo). */
struct KFilter
{
    KFilter (const BiquadCoefficients& shelf, const BiquadCoefficients& highPass) noexcept
        : s (shelf), h (highPass)
    {
    }

    // Each output is formed first, then the first state takes the old second state before that one
    // is overwritten. Swapping those updates would change the filter.
    double operator() (double x) noexcept
    {
        const double y = s.b0 * x + s1;
        s1 = (s.b1 * x + s2) - s.a1 * y;
        s2 = s.b2 * x - s.a2 * y;
        const double z = h.b0 * y + h1;
        h1 = (h.b1 * y + h2) - h.a1 * z;
        h2 = h.b2 * y - h.a2 * z;
        return z;
    }

    BiquadCoefficients s, h;
    double s1 = 0.0, s2 = 0.0, h1 = 0.0, h2 = 0.0;
};
} // namespace

void LoudnessMeter::prepare (double sampleRate, int numChannels)
{
    channelCount = std::clamp (numChannels, 1, 2);
    // A mono channel counts as if it played on both sides, which reads about 3 dB higher than one
    // channel alone.
    channelWeight = channelCount == 1 ? 2.0 : 1.0;
    // A sub-block is 100 ms, or 4410 samples at 44.1 kHz. The minimum of 1 keeps process advancing
    // and the later division valid.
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
    gating.clear();
    integratedLoudness = noReading;
}

// With 4800-sample sub-blocks and 4700 already filled, a 512-sample call runs 100 samples, closes
// the sub-block, then runs the other 412. Readings therefore do not depend on how the host splits
// the audio.
void LoudnessMeter::process (const float* const* channels, int numChannels, int numSamples)
{
    // Channels beyond the prepared count are ignored. With none, time still advances and the
    // sub-block gains no energy.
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

// The caller keeps each run inside the current sub-block, so subBlockFill cannot pass
// subBlockLength here.
template <int numChannels>
void LoudnessMeter::processRun (const float* const* channels, int offset, int numSamples)
{
    if constexpr (numChannels == 2)
    {
        // Both channels share their coefficients and take the same steps: the vector kernel
        // filters them side by side.
        const auto& shelf = slots[0].shelf.coefficients();
        const auto& highPass = slots[0].highPass.coefficients();
        const std::array<double, 10> c { shelf.b0, shelf.b1, shelf.b2, shelf.a1, shelf.a2,
                                         highPass.b0, highPass.b1, highPass.b2, highPass.a1, highPass.a2 };
        // States are laid out as left and right pairs: both first shelf states, both second ones,
        // then the same for the high-pass. The read-back below relies on this order.
        std::array<double, 8> state { slots[0].shelf.state1(), slots[1].shelf.state1(),
                                      slots[0].shelf.state2(), slots[1].shelf.state2(),
                                      slots[0].highPass.state1(), slots[1].highPass.state1(),
                                      slots[0].highPass.state2(), slots[1].highPass.state2() };
        std::array<double, 2> sums {};
        simd::kWeightStereo (channels[0] + offset, channels[1] + offset, static_cast<size_t> (numSamples), c.data(),
                             state.data(), sums.data());
        for (size_t channel = 0; channel < 2; ++channel)
        {
            slots[channel].shelf.setState (state[channel], state[2 + channel]);
            slots[channel].highPass.setState (state[4 + channel], state[6 + channel]);
        }
        subBlockSum = subBlockSum + (sums[0] + sums[1]) * channelWeight;
    }
    else if constexpr (numChannels == 1)
    {
        // The filter works on local copies of the slot's state, which must be written back after
        // the loop so the next run continues without a break.
        KFilter filter (slots[0].shelf.coefficients(), slots[0].highPass.coefficients());
        filter.s1 = slots[0].shelf.state1();
        filter.s2 = slots[0].shelf.state2();
        filter.h1 = slots[0].highPass.state1();
        filter.h2 = slots[0].highPass.state2();
        double sum = 0.0;
        for (int i = offset; i < offset + numSamples; ++i)
        {
            const double z = filter (finiteOrSilence (channels[0][i]));
            sum = sum + z * z;
        }
        slots[0].shelf.setState (filter.s1, filter.s2);
        slots[0].highPass.setState (filter.h1, filter.h2);
        subBlockSum = subBlockSum + sum * channelWeight;
    }
    subBlockFill += numSamples;
}

void LoudnessMeter::completeSubBlock()
{
    // Dividing the sum by the length makes each entry a mean square, so entries can be averaged
    // with equal weight.
    ring[static_cast<size_t> (ringIndex)] = subBlockSum / subBlockLength;
    subBlockSum = 0.0;
    subBlockFill = 0;
    ringIndex = (ringIndex + 1) % ringLength;
    ringFill = std::min (ringFill + 1, ringLength);

    // Four sub-blocks make one 400 ms gating block. After that every new sub-block completes
    // another, so successive blocks overlap by 75 %.
    if (ringFill < 4)
        return;

    const double block = meanOfNewest (4);
    const double loudness = loudnessOf (block);
    if (LoudnessGate::passesAbsolute (loudness))
    {
        gating.add (block, loudness);
        // Recomputed only when a block enters the histogram, so quieter passages leave the last
        // integrated reading standing.
        integratedLoudness = gating.integrated();
    }
}

double LoudnessMeter::meanOfNewest (int count) const
{
    double sum = 0.0;
    // ringIndex is the next slot to write, so k = 1 reads the newest entry. Adding ringLength
    // keeps the index from going negative after a wrap.
    for (int k = 1; k <= count; ++k)
        sum += ring[static_cast<size_t> ((ringIndex - k + ringLength) % ringLength)];
    return sum / count;
}

double LoudnessMeter::loudnessOf (double meanSquare)
{
    // Zero has no logarithm, so digital silence gives noReading. A mean square of 0.1 gives
    // -10.691.
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10 (meanSquare) : noReading;
}

double LoudnessMeter::meanSquareOf (double lufs)
{
    // The inverse of loudnessOf for positive mean squares: -10.691 gives 0.1 again.
    return std::pow (10.0, (lufs + 0.691) / 10.0);
}

double LoudnessMeter::momentary() const
{
    return ringFill <= 3 ? noReading : loudnessOf (meanOfNewest (4));
}

double LoudnessMeter::shortTerm() const
{
    // Waits for a full ring, since entries not yet written are zeros and would pull the average
    // down.
    return ringFill < ringLength ? noReading : loudnessOf (meanOfNewest (ringLength));
}

double LoudnessMeter::integrated() const
{
    return integratedLoudness;
}

} // namespace sprael::dsp
