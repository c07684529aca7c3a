#include "dsp/Compressor.h"

namespace sprael::dsp
{
void Compressor::prepare (double sampleRate)
{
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

double Compressor::ratioFor (float smoothedWater, float smoothedOverdrive) noexcept
{
    return 1.0 + 0.6 * smoothedWater + smoothedOverdrive;
}
} // namespace sprael::dsp
