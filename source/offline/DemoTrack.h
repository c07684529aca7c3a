#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace sprael::offline
{
/** A deterministic stereo music-like program: kick, snare and hi-hat at 120 bpm over a chord
    pad and a bass line, in sections of different level. About -20 LUFS integrated, the same
    on every machine for a given seed. Used for the demo and by the tests. */
class DemoTrack
{
public:
    static juce::AudioBuffer<float> generate (double sampleRate, double seconds, std::uint32_t seed = 1);
};
} // namespace sprael::offline
