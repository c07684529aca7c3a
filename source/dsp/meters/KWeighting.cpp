/*
 * Designs the two K-weighting biquads for a sample rate, builds them into one block-form cascade
 * and runs that over one or two channels to get an energy per sample. prepare sets the
 * coefficients and the channel count, so it comes before process. The filter state lives in run,
 * which process hands to the kernel on each call and reset clears without touching the
 * coefficients.
 */
#include "dsp/meters/KWeighting.h"

#include "dsp/kernels/CascadeKernels.h"

#include <algorithm>
#include <array>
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
    // Dividing by a0 makes the leading denominator coefficient 1. The shelf's gain is then 1 at DC
    // and Vh, about 1.585 or 4 dB, at Nyquist.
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
    // The numerator sums to zero, which blocks DC. It is not divided by a0 as the shelf's is, so
    // the gain at Nyquist is a0, about 1.005 at 48 kHz.
    c.b0 = 1.0;
    c.b1 = -2.0;
    c.b2 = 1.0;
    c.a1 = 2.0 * (K * K - 1.0) / a0;
    c.a2 = (1.0 - K / Q + K * K) / a0;
    return c;
}
} // namespace

void KWeighting::prepare (double sampleRate, int numChannels)
{
    channelCount = std::clamp (numChannels, 1, 2);
    const std::array<BiquadCoefficients, 2> sections { makeKShelf (sampleRate), makeKHighPass (sampleRate) };
    blocks.build (sections.data(), sections.size());
    reset();
}

void KWeighting::reset() noexcept
{
    run = {};
}

void KWeighting::process (const float* const* channels, int numChannels, int numSamples, double* energies) noexcept
{
    const int used = std::min (channelCount, numChannels);
    // A negative count becomes 0 before the conversion, which would otherwise wrap to a huge
    // length.
    const auto n = static_cast<std::size_t> (std::max (numSamples, 0));
    if (used >= 2)
        simd::kWeightEnergies (channels[0], channels[1], n, blocks, run, energies);
    else if (used == 1)
        simd::kWeightEnergies (channels[0], nullptr, n, blocks, run, energies,
                               channelCount == 1 ? 2.0 : 1.0); // a mono signal, or one channel of two
    else
        std::fill (energies, energies + n, 0.0);
}
} // namespace sprael::dsp
