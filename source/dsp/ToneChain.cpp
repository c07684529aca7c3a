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
    const double A = std::pow (10.0, -1.2 * water / 40.0);
    const double w0 = 1884.9555921538758 / sampleRate;
    const double alpha = std::sin (w0) / 2.0;
    const double a0 = 1.0 + alpha / A;

    BiquadCoefficients c;
    c.b0 = (1.0 + alpha * A) / a0;
    c.b1 = -2.0 * std::cos (w0) / a0;
    c.b2 = (1.0 - alpha * A) / a0;
    c.a1 = -2.0 * std::cos (w0) / a0;
    c.a2 = (1.0 - alpha / A) / a0;
    return c;
}
} // namespace

void ToneChain::reset() noexcept
{
    for (auto& slot : slots)
        for (auto& section : slot)
            section.reset();
    lastWater = -1.0f;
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

    for (auto& slot : slots)
        for (std::size_t i = 0; i < numSections; ++i)
            slot[i].setCoefficients (designs[i]);
    return true;
}
} // namespace sprael::dsp
