/*
 * Generates repeatable test signals, joins them, feeds them through a processing callback in
 * uneven blocks and measures the outcome. The generators return new buffers, whereas
 * processInBlocks changes the caller's buffer in place. Peak and single-frequency amplitude are
 * the two measurements.
 */
#include "support/TestSignals.h"

#include "offline/DemoTrack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace sprael::test
{
juce::AudioBuffer<float> makeSine (double sampleRate, double frequency, float amplitude, int numSamples, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    const double step = 2.0 * std::numbers::pi * frequency / sampleRate;
    for (int i = 0; i < numSamples; ++i)
    {
        // The phase comes from the index rather than a running sum, so rounding does not build up
        // over long signals. At 48000 Hz a 1000 Hz sine peaks at i = 12.
        const auto value = static_cast<float> (amplitude * std::sin (step * i));
        for (int c = 0; c < numChannels; ++c)
            buffer.setSample (c, i, value);
    }
    return buffer;
}

juce::AudioBuffer<float> makeNoise (std::uint32_t seed, float amplitude, int numSamples, int numChannels)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    Rng rng (seed);
    // Channels are filled one after the other from one generator, so they differ from each other,
    // and channel 0 stays the same however many follow.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * rng.nextBipolar());
    return buffer;
}

juce::AudioBuffer<float> concatenate (std::initializer_list<const juce::AudioBuffer<float>*> parts)
{
    int total = 0;
    int channels = 0;
    for (const auto* part : parts)
    {
        total += part->getNumSamples();
        // The last part sets the channel count, so every part must have at least that many
        // channels. An empty list gives an empty buffer.
        channels = part->getNumChannels();
    }

    juce::AudioBuffer<float> result (channels, total);
    int offset = 0;
    for (const auto* part : parts)
    {
        for (int c = 0; c < channels; ++c)
            result.copyFrom (c, offset, *part, c, 0, part->getNumSamples());
        offset += part->getNumSamples();
    }
    return result;
}

juce::AudioBuffer<float> makeMusicProgram (double sampleRate, double seconds, std::uint32_t seed)
{
    return offline::DemoTrack::generate (sampleRate, seconds, seed);
}

// Cycles through blockSizes, which must be non-empty and hold positive sizes. With 1000 samples
// and sizes 256 and 100, the blocks are 256, 100, 256, 100, 256 and a final 32.
void processInBlocks (juce::AudioBuffer<float>& buffer, std::initializer_list<int> blockSizes,
                      const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    const std::vector<int> sizes (blockSizes);
    size_t next = 0;
    int offset = 0;
    while (offset < buffer.getNumSamples())
    {
        const int n = std::min (sizes[next], buffer.getNumSamples() - offset);
        next = (next + 1) % sizes.size();
        // The view refers to the buffer's own memory, so whatever process writes lands in the
        // original.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, n);
        process (view);
        offset += n;
    }
}

// A start at or past the end gives 0.
float peakFrom (const juce::AudioBuffer<float>& buffer, int startSample)
{
    float peak = 0.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = startSample; i < buffer.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (buffer.getSample (c, i)));
    return peak;
}
// Correlates the signal with a cosine and a sine under a Hann window, which reduces leakage from
// other frequencies.
double goertzelAmplitude (const float* x, int length, double frequency, double rate)
{
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    double re = 0.0, im = 0.0, weights = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / length);
        re += window * x[i] * std::cos (w * i);
        im -= window * x[i] * std::sin (w * i);
        weights += window;
    }
    // A sine of amplitude A correlates to A / 2 times the summed weights, hence the 2 and the
    // division. This holds for frequencies well clear of zero and half the rate.
    return 2.0 * std::hypot (re, im) / weights;
}
} // namespace sprael::test
