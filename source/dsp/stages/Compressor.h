#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace sprael::dsp
{
/** Stereo-linked compressor with an 8 dB soft knee, working against a reference loudness.
    Its ratio and activity follow the smoothed Water and overdrive. */
class Compressor
{
public:
    /** Time constants for the rate, and work buffers for runs of up to maxSamples. */
    void prepare (double sampleRate, int maxSamples = 512);

    /** Clears envelope and gain reduction. */
    void reset() noexcept;

    /** Per-slice controls: reference loudness R (LUFS) and the smoothed Water and overdrive. */
    void setControls (double referenceLoudness, float smoothedWater, float smoothedOverdrive) noexcept;

    /** One sample of both channels, in place: the plain form of process(). */
    void processSample (float& s0, float& s1) noexcept
    {
        if (! active)
            return;

        const double peak = std::max (static_cast<double> (s0) * s0, static_cast<double> (s1) * s1);
        envelope = (1.0 - detector) * peak + detector * envelope;
        group = { envelope, 0, {} }; // runs start their groups of four here
        // The logarithm and the exponential in single precision: off by less than 1e-6 dB,
        // at a fraction of the double-precision cost, and the gain is a float anyway.
        const double over = decibelsPerNeper * std::log (static_cast<float> (envelope + 1e-12)) + 3.0 - threshold;
        const double target = staticGainReduction (over, ratio);
        const double coefficient = target > gainReduction ? attack : release;
        gainReduction = (1.0 - coefficient) * target + coefficient * gainReduction;

        const float g = std::exp (static_cast<float> (-gainReduction * nepersPerDecibel));
        s0 *= g;
        s1 *= g;
    }

    /** A run of up to maxSamples samples of both channels, in place. The same steps as
        processSample, with the logarithms and exponentials of the whole run taken as vector
        code and the envelope stepping four samples at a time: the gains differ from it by a
        few units in the last place of a float, and do not depend on where runs begin. */
    void process (float* s0, float* s1, int numSamples) noexcept;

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
    /** The detector's mean square, linked across the channels. */
    double envelopePower() const noexcept { return envelope; }
    bool isActive() const noexcept { return active; }

private:
    // 10 log10(x) = (10 / ln 10) ln(x) and 10^(-d / 20) = exp(-d ln(10) / 20): the same values
    // (to the last bit or so) at a fraction of the cost of log10 and pow.
    static constexpr double decibelsPerNeper = 4.342944819032518;
    static constexpr double nepersPerDecibel = 0.11512925464970229;

    /** The envelope over the run, into `level` (as processSample takes its logarithm). */
    void followEnvelope (const float* s0, const float* s1, int numSamples) noexcept;
    /** The gain reduction over the run from the logarithms of the levels, into `exponent`
        (the natural logarithm of each gain). */
    void followGainReduction (int numSamples) noexcept;

    /** The envelope four samples on from `base`: d^4 base + (1 - d) (d^3 p0 + d^2 p1 + d p2 + p3),
        its one step in the chain from group to group. */
    double envelopeAfterGroup (double base, double p0, double p1, double p2, double p3) const noexcept
    {
        return groupDecay * base + ((groupWeights[0] * p0 + groupWeights[1] * p1) + (groupWeights[2] * p2 + groupWeights[3] * p3));
    }

    double attack = 0.0;
    double release = 0.0;
    double detector = 0.0;
    double envelope = 0.0;
    double gainReduction = 0.0;
    double groupDecay = 0.0; // d^4
    std::array<double, 4> groupWeights {}; // (1 - d) d^3 .. (1 - d)

    /** Runs take the envelope in groups of four samples counted from the last reset (or
        processSample), a group cut by a run's end completed by the next: where it began and
        the peaks it has so far. The samples within a group step one by one from its start. */
    struct EnvelopeGroup
    {
        double base = 0.0;
        int filled = 0;
        std::array<double, 3> peaks {};
    };
    EnvelopeGroup group;
    double threshold = -10.0;
    double ratio = 1.0;
    bool active = false;

    // Work buffers for a run, padded for the vector kernels.
    std::vector<float> level, exponent;
};

/** tanh of a float as a rational function of x (odd degree 13 over even degree 6): within
    4e-7 (-128 dB) of the exact value, relative to it near zero; past |x| = limit it is +-1.
    x tanh(x) = x p(x^2) / q(x^2), the coefficients from the highest power down. */
struct TanhRational
{
    static constexpr float limit = 7.90531110763549805f;
    static constexpr std::array<float, 7> numerator { -2.76076847742355e-16f, 2.00018790482477e-13f,
                                                      -8.60467152213735e-11f, 5.12229709037114e-08f,
                                                      1.48572235717979e-05f, 6.37261928875436e-04f,
                                                      4.89352455891786e-03f };
    static constexpr std::array<float, 4> denominator { 1.19825839466702e-06f, 1.18534705686654e-04f,
                                                        2.26843463243900e-03f, 4.89352518554385e-03f };
};

/** The plain form of the saturator's tanh (the engine runs the vector form, simd::saturate). */
inline float tanhOf (float x) noexcept
{
    constexpr float limit = TanhRational::limit;
    float c = x < limit ? x : limit;
    c = c > -limit ? c : -limit;
    const float x2 = c * c;

    float p = TanhRational::numerator[0];
    for (size_t k = 1; k < TanhRational::numerator.size(); ++k)
        p = p * x2 + TanhRational::numerator[k];
    float q = TanhRational::denominator[0];
    for (size_t k = 1; k < TanhRational::denominator.size(); ++k)
        q = q * x2 + TanhRational::denominator[k];
    return c * p / q;
}

/** Soft saturation: blends towards tanh(1.4 s) / 1.4 by `drive`; drive 0 is the identity. */
inline float saturate (float s, float drive) noexcept
{
    // With drive 0 the sum adds a zero to s: no test needed, and none to stop vector code.
    return s + drive * (tanhOf (1.4f * s) / 1.4f - s);
}
} // namespace sprael::dsp
