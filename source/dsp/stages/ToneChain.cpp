/*
 * Turns Water and Sun into five filter sections and runs stereo audio through them. update()
 * rebuilds the shared coefficients and process() advances the state in run, so the two have to
 * take turns.
 */
#include "dsp/stages/ToneChain.h"

#include "dsp/kernels/CascadeKernels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sprael::dsp
{
namespace
{
// Peaking section at 300 Hz, Q 1, whose depth follows Water.
BiquadCoefficients makePresenceDip (double sampleRate, float water)
{
    return makePeak (sampleRate, 300.0, 1.0, -1.2 * water);
}
} // namespace

ToneChain::ToneChain() noexcept
{
    const std::array<BiquadCoefficients, numSections> unchanged {};
    blocks.build (unchanged.data(), unchanged.size());
}

void ToneChain::reset() noexcept
{
    run = {};
    // Lies at least 1 below a Water of 0 or more, so the next update() gets past its 0.002 test.
    lastWater = -1.0f;
}

Biquad ToneChain::section (std::size_t slot, std::size_t index) const
{
    Biquad b;
    b.setCoefficients (blocks.section (index));
    b.setState (run.state[slot][2 * index], run.state[slot][2 * index + 1]);
    return b;
}

void ToneChain::process (float* ch0, float* ch1, int numSamples) noexcept
{
    simd::cascadeStereo (ch0, ch1, static_cast<std::size_t> (std::max (numSamples, 0)), blocks, run);
}

double ToneChain::highShelfFrequency (double sampleRate)
{
    return std::min (9000.0, 0.45 * sampleRate);
}

bool ToneChain::update (double sampleRate, float water, float sun)
{
    if (std::abs (water - lastWater) < 0.002 && std::abs (sun - lastSun) < 0.002)
        return false;

    lastWater = water;
    lastSun = sun;

    std::array<BiquadCoefficients, numSections> designs;
    designs[highPass1] = makeHighPass (sampleRate, 22.0, 0.707);
    designs[highPass2] = designs[highPass1];
    designs[presenceDip] = makePresenceDip (sampleRate, water);
    // With Water 1 and Sun 1 the shelf gains are -0.5 low and 4 high; with Sun -1 they are 2.5 and
    // -1.
    designs[lowShelf] = makeShelf (sampleRate, 90.0, (1.0 - 1.5 * sun) * water, false);
    designs[highShelf] = makeShelf (sampleRate, highShelfFrequency (sampleRate), (1.5 + 2.5 * sun) * water, true);

    // Works with the old coefficients still in blocks, so it has to come before build() replaces
    // them.
    run.catchUp (blocks, 2);
    blocks.build (designs.data(), designs.size());
    return true;
}
} // namespace sprael::dsp
