#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>
#include <vector>

namespace sprael::test
{
/** Material that is hard on a true-peak limiter and its detector: inter-sample peaks well above
    the samples, dense energy near the Nyquist frequency, sudden onsets. Deterministic, stereo,
    relative to the sample rate (near Nyquist at every rate). */
struct HardMaterial
{
    std::string name;
    juce::AudioBuffer<float> audio;

    /** The whole set: "hats" (dense near-Nyquist percussion over a bass), "square" (aliased
        square and sawtooth waves), "clipped" (the demo program driven 14 dB into a hard clip),
        "quarter" (fs/4 sines whose samples fall at 45 degrees), "bursts" (full-scale noise and
        tone bursts out of silence) and "demo" (the demo program as it is). */
    static std::vector<HardMaterial> all (double sampleRate, double seconds);

    static juce::AudioBuffer<float> make (const std::string& name, double sampleRate, double seconds);
    static const std::vector<std::string>& names();
};
} // namespace sprael::test
