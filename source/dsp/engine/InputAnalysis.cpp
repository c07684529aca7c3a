/*
 * Turns each slice of clean input into one weighted energy per sample and feeds these to two
 * loudness meters: one takes every slice, the other only audible slices while learning. prepare
 * must come first, as it sizes the energy buffer that process fills and both meters read.
 */
#include "dsp/engine/InputAnalysis.h"

#include "dsp/kernels/SampleKernels.h"

#include <algorithm>

namespace sprael::dsp
{
void InputAnalysis::prepare (double sampleRate, int maximumSliceLength, int numChannels)
{
    channelCount = std::clamp (numChannels, 1, 2);
    weighting.prepare (sampleRate, channelCount);
    for (auto* meter : { &inputMeter, &learningMeter })
        meter->prepare (sampleRate, channelCount);
    // Holds one energy per sample, so process must not be given a longer slice than this.
    energies.assign (static_cast<size_t> (std::max (1, maximumSliceLength)), 0.0);
}

void InputAnalysis::resetWeighting() noexcept
{
    weighting.reset();
}

void InputAnalysis::resetInputMeter()
{
    inputMeter.reset();
}

void InputAnalysis::forget()
{
    weighting.reset();
    inputMeter.reset();
    learningMeter.reset();
}

InputReading InputAnalysis::process (const float* const* clean, int numChannels, int length, bool learn) noexcept
{
    const int channels = std::min (numChannels, channelCount);
    weighting.process (clean, channels, length, energies.data());
    inputMeter.addEnergies (energies.data(), length);

    // Near-silence teaches nothing: a track's quiet start or end must not pull the loudness down.
    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
        sum += simd::sumOfSquares (clean[c], static_cast<std::size_t> (length));
    const double meanSquare = sum / (channels * length);

    InputReading reading;
    reading.length = length;
    // Taken from the unweighted samples: a constant 0.002 gives 4e-6 and is audible, 0.0005 gives
    // 2.5e-7 and is not.
    reading.audible = meanSquare > 1e-6;
    if (learn && reading.audible)
        learningMeter.addEnergies (energies.data(), length);
    reading.shortTerm = inputMeter.shortTerm();
    reading.learningMomentary = learningMeter.momentary();
    reading.learningIntegrated = learningMeter.integrated();
    return reading;
}
} // namespace sprael::dsp
