#pragma once

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
/** Stereo-linked compressor with an 8 dB soft knee, working against a reference loudness.
    Its ratio and activity follow the smoothed Water and overdrive. */
class Compressor
{
public:
    void prepare (double sampleRate);

    /** Clears envelope and gain reduction. */
    void reset() noexcept;

    /** Per-slice controls: reference loudness R (LUFS) and the smoothed Water and overdrive. */
    void setControls (double referenceLoudness, float smoothedWater, float smoothedOverdrive) noexcept;

    void processSample (float& s0, float& s1) noexcept
    {
        if (! active)
            return;

        const double peak = std::max (static_cast<double> (s0) * s0, static_cast<double> (s1) * s1);
        envelope = (1.0 - detector) * peak + detector * envelope;
        const double over = 10.0 * std::log10 (envelope + 1e-12) + 3.0 - threshold;
        const double target = staticGainReduction (over, ratio);
        const double coefficient = target > gainReduction ? attack : release;
        gainReduction = (1.0 - coefficient) * target + coefficient * gainReduction;

        const auto g = static_cast<float> (std::pow (10.0, -gainReduction / 20.0));
        s0 *= g;
        s1 *= g;
    }

    /** Ratio for the smoothed Water and overdrive: 1.6 at Water 100 %, 2.6 at 130 %. */
    static double ratioFor (float smoothedWater, float smoothedOverdrive) noexcept;

    /** Static gain reduction in dB for a level `over` dB above the threshold. */
    static double staticGainReduction (double over, double ratio) noexcept
    {
        const double slope = 1.0 - 1.0 / ratio;
        if (over > 4.0)
            return slope * over;
        if (over > -4.0)
            return slope * (over + 4.0) * (over + 4.0) * 0.0625;
        return 0.0;
    }

    double gainReductionDb() const noexcept { return gainReduction; }
    bool isActive() const noexcept { return active; }

private:
    double attack = 0.0;
    double release = 0.0;
    double detector = 0.0;
    double envelope = 0.0;
    double gainReduction = 0.0;
    double threshold = -10.0;
    double ratio = 1.0;
    bool active = false;
};

/** Soft saturation: blends towards tanh(1.4 s) / 1.4 by `drive`; drive 0 is the identity. */
inline float saturate (float s, float drive) noexcept
{
    if (drive == 0.0f)
        return s;
    return s + drive * (std::tanh (1.4f * s) / 1.4f - s);
}
} // namespace sprael::dsp
