#pragma once

#include "dsp/engine/LastResult.h"
#include "dsp/meters/LoudnessMeter.h"

#include <array>

namespace sprael::dsp
{
/** Match: Before at After's loudness, so a comparison judges tone and dynamics rather than
    level. Before gets one gain and nothing else: the difference between After's short-term
    loudness and the input's, followed slowly, and held down wherever it would lift a sample
    of Before over the limiter's ceiling. Switching Match fades the gain in or out; once the
    fade to off has ended, Before is left untouched, bit for bit.

    Runs on the processing side only, once per slice, after the limiter has delayed the input. */
class BeforeMatch
{
public:
    /** Time constant of the gain following the loudness difference, seconds. */
    static constexpr double followSeconds = 3.0;
    /** A cut made for the ceiling is held while peaks keep coming within `holdRangeDb` of it,
        and for `holdSeconds` after the last one; then it is given back at `releaseDbPerSecond`.
        So the beat of a track does not pump Before. */
    static constexpr double holdSeconds = 2.0;
    static constexpr double holdRangeDb = 1.0;
    static constexpr double releaseDbPerSecond = 1.5;
    /** Time constant of the fade when Match is switched, seconds (as Before/After's). */
    static constexpr double switchSeconds = 0.02;
    /** The range of the followed gain, dB. */
    static constexpr double lowestGainDb = -30.0;
    static constexpr double highestGainDb = 40.0;

    /** One slice of Before: the delayed input, changed in place, and the input that enters the
        delay now, which leaves it next; a cut for the ceiling starts on seeing it. */
    struct Slice
    {
        std::array<float*, 2> before {};
        std::array<const float*, 2> upcoming {};
        int channels = 1;
        int length = 0;
    };

    void prepare (double newSampleRate, int numChannels);

    /** Unity gain, Match faded out, nothing measured. */
    void reset();

    /** Starts the measurement of After afresh, with the engine's other meters. */
    void resetMeter() { afterMeter.reset(); }

    /** Measures After (the limited wet signal) over the slice, from its K-weighted energies. */
    void measureAfter (const double* afterEnergies, int length) noexcept;

    /** Sets the gain for the slice and applies it to Before. `inputShortTerm` is the input's
        short-term loudness; while Before is not heard the gain jumps to the difference. */
    void process (const Slice& slice, double inputShortTerm, bool on, bool beforeHeard);

    /** Puts the switch where asked for at once, without the fade. */
    void jumpTo (bool on) noexcept { amount = on ? 1.0 : 0.0; }

    /** True while the gain may differ from unity (Match on, or its fade not ended). */
    bool isActive() const noexcept { return amount > 0.0 || lastGain != 1.0f; }
    /** Match on and a loudness difference measured. */
    bool isMatching() const noexcept { return amount == 1.0 && differenceKnown; }
    /** The gain on Before at the end of the last slice, dB. */
    double gainDb() const noexcept;
    /** How far the ceiling holds Before under the loudness difference, dB (0 when it does not). */
    double heldDb() const noexcept;

private:
    void updateSwitch (bool on, int length);
    void followDifference (double inputShortTerm, bool jump, int length);
    float updateCeiling (const Slice& slice);
    float endGain() const;
    void applyRamp (const Slice& slice, float start, float end) const;

    double sampleRate = 48000.0;
    LoudnessMeter afterMeter;
    // Per-slice fades whose step depends only on the slice's length.
    LastResult switchStep, followStep, releaseStep;

    double amount = 0.0; // the switch's fade: 0 = unmatched, 1 = matched
    double followedDb = 0.0; // the gain following the loudness difference
    bool differenceKnown = false;
    float ceilingGain = 1.0f; // the highest gain the ceiling allows, released slowly
    double holdLeft = 0.0; // seconds until the cut may be given back
    float lastGain = 1.0f; // the gain at the end of the last slice
};
} // namespace sprael::dsp
