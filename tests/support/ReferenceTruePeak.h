#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace sprael::test
{
/** An independent true-peak reference: a long Kaiser-windowed sinc at a fine oversampling,
    in double precision, with silence before and after the signal. Far slower than the
    product's estimator; used to judge it, the limiter's output and the bench files.

    Every point is computed exactly where it can matter: each sample interval is first read at
    a coarse grid of phases, and only intervals whose coarse peak plus a bound on the curve
    between those phases could beat the largest point so far are read at every phase. */
class ReferenceTruePeak
{
public:
    explicit ReferenceTruePeak (int oversampling = 64, int taps = 128, double kaiserBeta = 10.0);

    /** Largest interpolated magnitude of one channel (linear). */
    double peakOf (const float* samples, int numSamples) const;

    /** Largest over the channels of [start, start + numSamples) of the buffer (linear). */
    double peakOf (const juce::AudioBuffer<float>& buffer, int start, int numSamples) const;
    double peakOf (const juce::AudioBuffer<float>& buffer) const { return peakOf (buffer, 0, buffer.getNumSamples()); }

    /** The same without the coarse screen, every phase of every interval (for checking it). */
    double bruteForcePeakOf (const float* samples, int numSamples) const;

private:
    double pointAt (const std::vector<double>& padded, int sample, int phase) const;

    int factor, length, centre;
    std::vector<std::vector<double>> phases; // phases[r][k]: point r / factor after the centre tap
    int coarseStep;
    double curvatureBound; // bound on |y''| per unit of max |x|, in samples^-2
};
} // namespace sprael::test
