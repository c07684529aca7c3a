#include "dsp/ToneChain.h"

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
    lastWater = -1.0f;
}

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
    // The states live in locals for the run; every line below does the same for both slots.
    std::array<BiquadCoefficients, numSections> c;
    std::array<std::array<double, 2>, numSections> z1, z2;
    for (std::size_t k = 0; k < numSections; ++k)
    {
        c[k] = sections[k].c;
        z1[k] = sections[k].z1;
        z2[k] = sections[k].z2;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        std::array<double, 2> x { static_cast<double> (ch0[i]), static_cast<double> (ch1[i]) };
        for (std::size_t k = 0; k < numSections; ++k)
        {
            std::array<double, 2> y;
            for (std::size_t j = 0; j < 2; ++j)
            {
                y[j] = c[k].b0 * x[j] + z1[k][j];
                z1[k][j] = (c[k].b1 * x[j] + z2[k][j]) - c[k].a1 * y[j];
                z2[k][j] = c[k].b2 * x[j] - c[k].a2 * y[j];
            }
            x = y;
        }
        ch0[i] = static_cast<float> (x[0]);
        ch1[i] = static_cast<float> (x[1]);
    }

    for (std::size_t k = 0; k < numSections; ++k)
    {
        sections[k].z1 = z1[k];
        sections[k].z2 = z2[k];
    }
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
    designs[lowShelf] = makeShelf (sampleRate, 90.0, (1.0 - 1.5 * sun) * water, false);
    designs[highShelf] = makeShelf (sampleRate, highShelfFrequency (sampleRate), (1.5 + 2.5 * sun) * water, true);

    for (std::size_t i = 0; i < numSections; ++i)
        sections[i].c = designs[i];
    return true;
}
} // namespace sprael::dsp
