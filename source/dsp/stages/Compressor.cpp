#include "dsp/stages/Compressor.h"

#include "dsp/kernels/CompressorKernels.h"
#include "dsp/kernels/Kernels.h"

namespace sprael::dsp
{
void Compressor::prepare (double sampleRate, int maxSamples)
{
    const auto size = static_cast<std::size_t> (std::max (1, maxSamples)) + simd::padding;
    level.assign (size, 1.0f);
    exponent.assign (size, 0.0f);

    attack = std::exp (-1.0 / (0.03 * sampleRate));
    release = std::exp (-1.0 / (0.25 * sampleRate));
    detector = std::exp (-1.0 / (0.01 * sampleRate));
    groupDecay = detector * detector * detector * detector;
    groupWeights = { (1.0 - detector) * detector * detector * detector, (1.0 - detector) * detector * detector,
                     (1.0 - detector) * detector, 1.0 - detector };
}

void Compressor::reset() noexcept
{
    envelope = 0.0;
    gainReduction = 0.0;
    group = {};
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

// Within a group each sample steps from the one before, as processSample does; from group to
// group the envelope takes one step of four, so the chain of dependent steps is a quarter as
// long. A group's samples are the same whichever run they arrive in.
void Compressor::followEnvelope (const float* s0, const float* s1, int numSamples) noexcept
{
    const double keep = detector, take = 1.0 - detector;
    const auto peakAt = [s0, s1] (std::size_t i) {
        return std::max (static_cast<double> (s0[i]) * s0[i], static_cast<double> (s1[i]) * s1[i]);
    };
    const auto n = static_cast<std::size_t> (numSamples);
    double e = envelope;
    std::size_t i = 0;
    // One sample at a time until a group begins, and for the last samples of the run.
    const auto step = [&] {
        const double peak = peakAt (i);
        if (group.filled < 3)
        {
            group.peaks[static_cast<std::size_t> (group.filled++)] = peak;
            e = take * peak + keep * e;
        }
        else
        {
            e = group.base = envelopeAfterGroup (group.base, group.peaks[0], group.peaks[1], group.peaks[2], peak);
            group.filled = 0;
        }
        level[i] = static_cast<float> (e + 1e-12);
        ++i;
    };
    while (i < n && group.filled != 0)
        step();
    double base = group.base;
    const std::size_t groupsFrom = i;
    for (; i + 4 <= n; i += 4)
    {
        const double p0 = peakAt (i), p1 = peakAt (i + 1), p2 = peakAt (i + 2), p3 = peakAt (i + 3);
        const double e0 = take * p0 + keep * base;
        const double e1 = take * p1 + keep * e0;
        const double e2 = take * p2 + keep * e1;
        base = envelopeAfterGroup (base, p0, p1, p2, p3);
        level[i] = static_cast<float> (e0 + 1e-12);
        level[i + 1] = static_cast<float> (e1 + 1e-12);
        level[i + 2] = static_cast<float> (e2 + 1e-12);
        level[i + 3] = static_cast<float> (base + 1e-12);
    }
    group.base = base;
    if (i != groupsFrom)
        e = base;
    while (i < n)
        step();
    envelope = e;
}

void Compressor::followGainReduction (int numSamples) noexcept
{
    double reduction = gainReduction;
    for (std::size_t i = 0; i < static_cast<std::size_t> (numSamples); ++i)
    {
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
    return 1.0 + 0.6 * smoothedWater + smoothedOverdrive;
}
} // namespace sprael::dsp
