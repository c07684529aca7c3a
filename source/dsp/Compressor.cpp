/*
 * Compresses a stereo run in passes over two scratch arrays instead of sample by sample. The
 * smoothed energy goes into level, is turned into its logarithm in place, and drives the gain
 * reduction, whose negated exponent becomes the gain for both channels. prepare() must come first
 * to size the arrays and set the time constants, and setControls() sets threshold and ratio before
 * the runs they apply to. Envelope and reduction carry over from one run to the next.
 */
#include "dsp/Compressor.h"

#include "dsp/SimdKernels.h"

namespace sprael::dsp
{
void Compressor::prepare (double sampleRate, int maxSamples)
{
    // A run passed to process() must not exceed maxSamples, as nothing there checks the length.
    const auto size = static_cast<std::size_t> (std::max (1, maxSamples)) + simd::padding;
    level.assign (size, 1.0f);
    exponent.assign (size, 0.0f);

    // One-pole coefficients for 30 ms attack, 250 ms release and a 10 ms detector; at 48 kHz the
    // attack is exp(-1 / 1440), about 0.9993.
    attack = std::exp (-1.0 / (0.03 * sampleRate));
    release = std::exp (-1.0 / (0.25 * sampleRate));
    detector = std::exp (-1.0 / (0.01 * sampleRate));
}

void Compressor::reset() noexcept
{
    envelope = 0.0;
    gainReduction = 0.0;
}

void Compressor::setControls (double referenceLoudness, float smoothedWater, float smoothedOverdrive) noexcept
{
    threshold = referenceLoudness + 8.0;
    ratio = ratioFor (smoothedWater, smoothedOverdrive);
    // Below a total of 0.001 the compressor is frozen: envelope and gain reduction hold.
    active = smoothedOverdrive + smoothedWater > 0.001f;
}

void Compressor::process (float* s0, float* s1, int numSamples) noexcept
{
    // While inactive the audio passes unchanged, even if a gain reduction is still held.
    if (! active)
        return;
    const auto n = static_cast<std::size_t> (numSamples);
    followEnvelope (s0, s1, numSamples);
    simd::naturalLogs (level.data(), level.data(), n);
    followGainReduction (numSamples);
    simd::exponentials (exponent.data(), exponent.data(), n);
    for (std::size_t i = 0; i < n; ++i)
    {
        s0[i] *= exponent[i];
        s1[i] *= exponent[i];
    }
}

void Compressor::followEnvelope (const float* s0, const float* s1, int numSamples) noexcept
{
    double e = envelope;
    for (std::size_t i = 0; i < static_cast<std::size_t> (numSamples); ++i)
    {
        // The louder channel's energy sets one gain for both, so the stereo balance does not
        // shift.
        const double peak = std::max (static_cast<double> (s0[i]) * s0[i], static_cast<double> (s1[i]) * s1[i]);
        e = (1.0 - detector) * peak + detector * e;
        // The small offset keeps the logarithm finite in silence, at about -120 dB.
        level[i] = static_cast<float> (e + 1e-12);
    }
    envelope = e;
}

void Compressor::followGainReduction (int numSamples) noexcept
{
    double reduction = gainReduction;
    for (std::size_t i = 0; i < static_cast<std::size_t> (numSamples); ++i)
    {
        // For an envelope of 0.1 and a reference of -20, the level is -10 + 3 = -7 against a
        // threshold of -12, so over is 5. At ratio 2 the target is 2.5 dB, a gain of about 0.75.
        const double over = decibelsPerNeper * level[i] + 3.0 - threshold;
        const double target = staticGainReduction (over, ratio);
        // Both steps are taken and one is kept, so the choice does not wait on the step.
        const double attacked = (1.0 - attack) * target + attack * reduction;
        const double released = (1.0 - release) * target + release * reduction;
        reduction = target > reduction ? attacked : released;
        exponent[i] = static_cast<float> (-reduction * nepersPerDecibel);
    }
    gainReduction = reduction;
}

double Compressor::ratioFor (float smoothedWater, float smoothedOverdrive) noexcept
{
    // With both controls at 0 the ratio is 1, whose slope of 0 gives no reduction at any level.
    return 1.0 + 0.6 * smoothedWater + smoothedOverdrive;
}
} // namespace sprael::dsp
