/*
 * Designs a five-section stereo equaliser from Water and Sun and runs two channels through it.
 * update() writes the coefficients that process() reads, so it must come before the first block.
 * Filter memory belongs to each section and channel, and process() stores it back so that
 * consecutive blocks join without a break.
 */
#include "dsp/ToneChain.h"

#include "dsp/SimdKernels.h"

#include <algorithm>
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

void ToneChain::reset() noexcept
{
    for (auto& section : sections)
    {
        section.z1 = {};
        section.z2 = {};
    }
    // One changed value is enough, as update() skips only when both parameters are still: Water 0
    // then differs by 1.
    lastWater = -1.0f;
}

// Returns a snapshot, so filtering with it leaves the chain's own state alone.
Biquad ToneChain::section (std::size_t slot, std::size_t index) const
{
    const auto& s = sections[index];
    Biquad b;
    b.setCoefficients (s.c);
    b.setState (s.z1[slot], s.z2[slot]);
    return b;
}

void ToneChain::process (float* ch0, float* ch1, int numSamples) noexcept
{
    std::array<double, 5 * numSections> c;
    std::array<double, 4 * numSections> state;
    for (std::size_t k = 0; k < numSections; ++k)
    {
        const auto& section = sections[k];
        std::copy_n (std::array<double, 5> { section.c.b0, section.c.b1, section.c.b2, section.c.a1, section.c.a2 }.begin(), 5, c.begin() + static_cast<std::ptrdiff_t> (5 * k));
        // Both z1 values come before both z2 values, and the write-back below relies on this
        // order: state[7] is section 1, slot 1, z2.
        std::copy_n (std::array<double, 4> { section.z1[0], section.z1[1], section.z2[0], section.z2[1] }.begin(), 4, state.begin() + static_cast<std::ptrdiff_t> (4 * k));
    }
    // A negative count would turn into a huge size_t, hence the clamp first.
    simd::cascadeStereo (ch0, ch1, static_cast<std::size_t> (std::max (numSamples, 0)), c.data(), numSections, state.data());
    for (std::size_t k = 0; k < numSections; ++k)
    {
        sections[k].z1 = { state[4 * k], state[4 * k + 1] };
        sections[k].z2 = { state[4 * k + 2], state[4 * k + 3] };
    }
}

double ToneChain::highShelfFrequency (double sampleRate)
{
    // The second limit takes over below 20 kHz: a 16 kHz rate gives 7200 Hz.
    return std::min (9000.0, 0.45 * sampleRate);
}

bool ToneChain::update (double sampleRate, float water, float sun)
{
    if (std::abs (water - lastWater) < 0.002 && std::abs (sun - lastSun) < 0.002)
        return false;

    // Stored only on a redesign, so slow drift adds up: steps of 0.0015 trigger on the second.
    lastWater = water;
    lastSun = sun;

    std::array<BiquadCoefficients, numSections> designs;
    designs[highPass1] = makeHighPass (sampleRate, 22.0, 0.707);
    designs[highPass2] = designs[highPass1];
    designs[presenceDip] = makePresenceDip (sampleRate, water);
    // At Water 1, raising Sun from 0 to 1 moves this gain from 1 to -0.5 and the high shelf's from
    // 1.5 to 4.
    designs[lowShelf] = makeShelf (sampleRate, 90.0, (1.0 - 1.5 * sun) * water, false);
    designs[highShelf] = makeShelf (sampleRate, highShelfFrequency (sampleRate), (1.5 + 2.5 * sun) * water, true);

    for (std::size_t i = 0; i < numSections; ++i)
        sections[i].c = designs[i];
    return true;
}
} // namespace sprael::dsp
