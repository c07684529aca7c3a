#pragma once

#include "offline/cli/PendingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <vector>

namespace sprael::offline
{
/** Writes the mastered audio while it is being produced, under a temporary name; a pass that
    masters again starts the file over. */
class AudioOutput
{
public:
    AudioOutput (const juce::File& target, juce::AudioFormat& formatToWrite, double sampleRate, int bitsPerSample, int numChannels);

    /** Takes `length` samples of `audio` from `start`, the master's samples from `position`. */
    void write (const juce::AudioBuffer<float>& audio, int start, int length, int position);

    /** Completes the file under its temporary name; returns the error, if any. */
    juce::String finish();

    juce::String error;
    PendingFile pending;

private:
    bool writeSamples (const juce::AudioBuffer<float>& audio, int start, int length);
    void open();

    juce::AudioFormat& format;
    double sampleRate;
    int channels, bits;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    static constexpr int piece = 4096;
    std::array<std::vector<int>, 2> ints { std::vector<int> (piece), std::vector<int> (piece) }; // mono or stereo
    juce::int64 written = 0;
};
} // namespace sprael::offline
