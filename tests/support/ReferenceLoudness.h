#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <ebur128.h>

#include <vector>

namespace sprael::test
{
/** An independent loudness reference (libebur128), for checking our meter and our output. */
class ReferenceLoudness
{
public:
    ReferenceLoudness (int numChannels, double sampleRate, bool withTruePeak = false);
    ~ReferenceLoudness();

    ReferenceLoudness (const ReferenceLoudness&) = delete;
    ReferenceLoudness& operator= (const ReferenceLoudness&) = delete;

    /** Adds samples [start, start + length) of the buffer's first numChannels channels. */
    void add (const juce::AudioBuffer<float>& buffer, int start, int length);
    void add (const juce::AudioBuffer<float>& buffer) { add (buffer, 0, buffer.getNumSamples()); }

    double momentary() const;
    double shortTerm() const;
    double integrated() const;

    /** The integrated loudness of a whole buffer, and its largest true peak (dBTP). */
    static double integratedOf (const juce::AudioBuffer<float>& audio, double sampleRate);
    static double truePeakDbOf (const juce::AudioBuffer<float>& audio, double sampleRate);

    /** Integrated loudness of programmes played one after the other, gated over all of them. */
    static double integratedOf (const std::vector<const ReferenceLoudness*>& programmes);

    /** Largest true peak over all channels, dBTP (libebur128's own oversampling). */
    double truePeakDb() const;

private:
    ebur128_state* state = nullptr;
    int channels;
    std::vector<float> interleaved;
};
} // namespace sprael::test
