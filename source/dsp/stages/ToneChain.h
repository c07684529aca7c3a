#pragma once

#include "dsp/stages/Biquad.h"
#include "dsp/stages/CascadeBlockForm.h"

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

    /** Passes the signal through unchanged until the first update. */
    ToneChain() noexcept;

    /** Clears the filter states and forces the next update to recompute. */
    void reset() noexcept;

    /** Recomputes the coefficients when Water or Sun moved by at least 0.002.
        Returns true when it did. Filter states are kept. */
    bool update (double sampleRate, float water, float sun);

    /** Runs both channel slots over a run of samples in place (slot 0: ch0, slot 1: ch1). Each
        sample is widened to double, goes through the five sections in order and is narrowed
        back to float. The two slots share their coefficients and advance side by side. */
    void process (float* ch0, float* ch1, int numSamples) noexcept;

    /** A copy of one section of a slot (coefficients, and its state where the block of eight
        samples under way began), for inspection. */
    Biquad section (std::size_t slot, std::size_t index) const;

    /** The 9 kHz shelf, moved below Nyquist at low sample rates so the section stays stable. */
    static double highShelfFrequency (double sampleRate);

private:
    CascadeBlockForm blocks; // the sections, in order
    CascadeBlockRun run;
    float lastWater = -1.0f;
    float lastSun = -9.0f;
};
} // namespace sprael::dsp
