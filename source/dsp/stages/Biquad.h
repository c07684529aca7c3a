#pragma once

namespace sprael::dsp
{
/** Coefficients of a second-order section with a0 normalised to 1. */
struct BiquadCoefficients
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

/** Second-order section in transposed direct form II, double precision throughout.
    Constructed as an identity section. */
class Biquad
{
public:
    void setCoefficients (const BiquadCoefficients& newCoefficients) noexcept { c = newCoefficients; }
    const BiquadCoefficients& coefficients() const noexcept { return c; }

    void reset() noexcept { z1 = z2 = 0.0; }
    void setState (double newZ1, double newZ2) noexcept
    {
        z1 = newZ1;
        z2 = newZ2;
    }
    double state1() const noexcept { return z1; }
    double state2() const noexcept { return z2; }

    double processSample (double x) noexcept
    {
        // The state terms that do not wait for y are summed first: the next sample then waits
        // for one multiply and one subtraction after y, not two additions.
        const double y = c.b0 * x + z1;
        z1 = (c.b1 * x + z2) - c.a1 * y;
        z2 = c.b2 * x - c.a2 * y;
        return y;
    }

    /** Complex response magnitude at a frequency, for checking designs. */
    double magnitudeAt (double frequency, double sampleRate) const noexcept;

private:
    BiquadCoefficients c;
    double z1 = 0.0;
    double z2 = 0.0;
};

/** The usual bilinear high-pass. */
BiquadCoefficients makeHighPass (double sampleRate, double frequency, double q);

/** Low or high shelf with a shelf slope of 1. */
BiquadCoefficients makeShelf (double sampleRate, double frequency, double gainDb, bool high);

/** Peaking section with the bandwidth set by q. */
BiquadCoefficients makePeak (double sampleRate, double frequency, double q, double gainDb);
} // namespace sprael::dsp
