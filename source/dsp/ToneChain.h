#pragma once

#include "dsp/Biquad.h"

#include <array>
#include <cstddef>

namespace sprael::dsp
{
/** The wet path's equaliser: two 22 Hz high-passes (a fourth-order rumble filter), a presence
    dip at 300 Hz that deepens with Water, and low and high shelves tilted by Sun. */
class ToneChain
{
public:
    static constexpr std::size_t highPass1 = 0;
    static constexpr std::size_t highPass2 = 1;
    static constexpr std::size_t presenceDip = 2;
    static constexpr std::size_t lowShelf = 3;
    static constexpr std::size_t highShelf = 4;
    static constexpr std::size_t numSections = 5;

    /** Clears the filter states and forces the next update to recompute. */
    void reset() noexcept;

    /** Recomputes the coefficients when Water or Sun moved by at least 0.002.
        Returns true when it did. Filter states are kept. */
    bool update (double sampleRate, float water, float sun);

    /** One sample of a channel slot (0 or 1) through all five sections. */
    double processSample (std::size_t slot, double x) noexcept
    {
        for (auto& section : slots[slot])
            x = section.processSample (x);
        return x;
    }

    const Biquad& section (std::size_t slot, std::size_t index) const { return slots[slot][index]; }

    /** The 9 kHz shelf, moved below Nyquist at low sample rates so the section stays stable. */
    static double highShelfFrequency (double sampleRate);

private:
    std::array<std::array<Biquad, numSections>, 2> slots {};
    float lastWater = -1.0f;
    float lastSun = -9.0f;
};
} // namespace sprael::dsp
