#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <functional>

namespace sprael::test
{
/** Small deterministic random source (xorshift), the same on every machine. */
class Rng
{
public:
    explicit Rng (std::uint32_t seed) : state (seed == 0 ? 0x9e3779b9u : seed) {}

    std::uint32_t nextInt()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }

    /** Uniform in [-1, 1). */
    float nextBipolar() { return static_cast<float> (nextInt() >> 8) / 8388608.0f - 1.0f; }

private:
    std::uint32_t state;
};

/** A sine of the given peak amplitude in every channel. */
juce::AudioBuffer<float> makeSine (double sampleRate, double frequency, float amplitude,
                                   int numSamples, int numChannels = 2);

/** Uniform white noise of the given peak amplitude, independent per channel. */
juce::AudioBuffer<float> makeNoise (std::uint32_t seed, float amplitude, int numSamples, int numChannels = 2);

/** Joins buffers end to end (all must have the same channel count). */
juce::AudioBuffer<float> concatenate (std::initializer_list<const juce::AudioBuffer<float>*> parts);

/** A stereo music-like program: kick, snare and hi-hat transients at 120 bpm over a sustained
    chord pad and a bass line, with quieter and louder sections. Deterministic for a seed;
    about -20 LUFS integrated (sample peaks around -2 dBFS). */
juce::AudioBuffer<float> makeMusicProgram (double sampleRate, double seconds, std::uint32_t seed = 1);

/** Feeds `buffer` to `process` in consecutive blocks whose sizes cycle through `blockSizes`
    (the audio is processed in place, block views alias the buffer). */
void processInBlocks (juce::AudioBuffer<float>& buffer, std::initializer_list<int> blockSizes,
                      const std::function<void (juce::AudioBuffer<float>&)>& process);

/** Largest absolute sample of the given channels from `startSample` on. */
float peakFrom (const juce::AudioBuffer<float>& buffer, int startSample);

/** Level conversions. */
/** The amplitude of the component at `frequency` in x[0, length), Hann-windowed so that a loud
    tone elsewhere does not leak into it. */
double goertzelAmplitude (const float* x, int length, double frequency, double rate);

inline double toDb (double linear) { return linear > 0.0 ? 20.0 * std::log10 (linear) : -200.0; }
inline float fromDb (double db) { return static_cast<float> (std::pow (10.0, db / 20.0)); }
} // namespace sprael::test
