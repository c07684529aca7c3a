/*
 * Turns design parameters into second-order section coefficients and measures the response of a
 * finished section. Each design function converts its frequency to an angle per sample, then
 * divides the coefficients by its own a0, the form Biquad::processSample expects. No running state
 * is touched here.
 */
#include "dsp/stages/Biquad.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace sprael::dsp
{
double Biquad::magnitudeAt (double frequency, double sampleRate) const noexcept
{
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    // One sample of delay is a turn by -w on the unit circle: at a quarter of the sample rate w is
    // pi / 2 and z1inv is -i.
    const std::complex<double> z1inv = std::polar (1.0, -w);
    const std::complex<double> z2inv = z1inv * z1inv;
    const auto numerator = c.b0 + c.b1 * z1inv + c.b2 * z2inv;
    const auto denominator = 1.0 + c.a1 * z1inv + c.a2 * z2inv;
    return std::abs (numerator / denominator);
}

BiquadCoefficients makeHighPass (double sampleRate, double frequency, double q)
{
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double cosW0 = std::cos (w0);
    // Keep the frequency between 0 and half the sample rate: just above that the sine is negative,
    // a2 exceeds 1 and the section is unstable.
    const double alpha = std::sin (w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;

    BiquadCoefficients c;
    c.b0 = (1.0 + cosW0) / 2.0 / a0;
    // b1 is -2 b0, so the three feedforward terms cancel for a constant input.
    c.b1 = -(1.0 + cosW0) / a0;
    c.b2 = c.b0;
    c.a1 = -2.0 * cosW0 / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}

BiquadCoefficients makeShelf (double sampleRate, double frequency, double gainDb, bool high)
{
    // The square root of the linear gain, as the shelf's far end reaches A * A: 12 dB gives A near
    // 2 and a gain near 4.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double alpha = std::sin (w0) / 2.0 * std::sqrt (2.0);
    const double beta = 2.0 * std::sqrt (A) * alpha;
    const double c = std::cos (w0);

    BiquadCoefficients k;
    if (high)
    {
        const double a0 = (A + 1.0) - (A - 1.0) * c + beta;
        k.b0 = A * ((A + 1.0) + (A - 1.0) * c + beta) / a0;
        k.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
        k.b2 = A * ((A + 1.0) + (A - 1.0) * c - beta) / a0;
        k.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
        k.a2 = ((A + 1.0) - (A - 1.0) * c - beta) / a0;
    }
    else
    {
        const double a0 = (A + 1.0) + (A - 1.0) * c + beta;
        k.b0 = A * ((A + 1.0) - (A - 1.0) * c + beta) / a0;
        k.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
        k.b2 = A * ((A + 1.0) - (A - 1.0) * c - beta) / a0;
        k.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
        k.a2 = ((A + 1.0) + (A - 1.0) * c - beta) / a0;
    }
    return k;
}

BiquadCoefficients makePeak (double sampleRate, double frequency, double q, double gainDb)
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double alpha = std::sin (w0) / (2.0 * q);
    // Dividing by A here and multiplying in b0 and b2 makes the gain A * A at the centre; at 0 dB
    // both sides match and the section passes its input unchanged.
    const double a0 = 1.0 + alpha / A;

    BiquadCoefficients c;
    c.b0 = (1.0 + alpha * A) / a0;
    c.b1 = -2.0 * std::cos (w0) / a0;
    c.b2 = (1.0 - alpha * A) / a0;
    c.a1 = -2.0 * std::cos (w0) / a0;
    c.a2 = (1.0 - alpha / A) / a0;
    return c;
}
} // namespace sprael::dsp
