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
        const double over = decibelsPerNeper * std::log (envelope + 1e-12) + 3.0 - threshold;
        const double target = staticGainReduction (over, ratio);
        const double coefficient = target > gainReduction ? attack : release;
        gainReduction = (1.0 - coefficient) * target + coefficient * gainReduction;

        const auto g = static_cast<float> (std::exp (-gainReduction * nepersPerDecibel));
        s0 *= g;
        s1 *= g;
    }

    /** A run of samples of both channels, in place. */
    void process (float* s0, float* s1, int numSamples) noexcept
    {
        if (! active)
            return;
        for (int i = 0; i < numSamples; ++i)
            processSample (s0[i], s1[i]);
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
    // 10 log10(x) = (10 / ln 10) ln(x) and 10^(-d / 20) = exp(-d ln(10) / 20): the same values
    // (to the last bit or so) at a fraction of the cost of log10 and pow.
    static constexpr double decibelsPerNeper = 4.342944819032518;
    static constexpr double nepersPerDecibel = 0.11512925464970229;

    double attack = 0.0;
    double release = 0.0;
    double detector = 0.0;
    double envelope = 0.0;
    double gainReduction = 0.0;
    double threshold = -10.0;
    double ratio = 1.0;
    bool active = false;
};

/** tanh of a float, evaluated in double through exp (about twice as fast as the library's
    tanhf). Rounded to float it is the correctly rounded tanh in practically every case; tiny
    arguments, where exp(2x) - 1 would cancel, take the series instead. */
inline float tanhOf (float x) noexcept
{
    const auto v = static_cast<double> (x);
    if (std::abs (v) < 1.0e-3)
        return static_cast<float> (v - v * v * v / 3.0 + 2.0 * v * v * v * v * v / 15.0);
    if (std::abs (v) > 20.0)
        return v > 0.0 ? 1.0f : -1.0f;
    const double e = std::exp (2.0 * v);
    return static_cast<float> ((e - 1.0) / (e + 1.0));
}

/** Soft saturation: blends towards tanh(1.4 s) / 1.4 by `drive`; drive 0 is the identity. */
inline float saturate (float s, float drive) noexcept
{
    if (drive == 0.0f)
        return s;
    return s + drive * (tanhOf (1.4f * s) / 1.4f - s);
}
} // namespace sprael::dsp
