#pragma once

#include "support/ExternalTools.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <vector>

namespace sprael::test
{
/** A reader over audio in memory, which notes where each read starts. */
class BufferReader : public juce::AudioFormatReader
{
public:
    BufferReader (const juce::AudioBuffer<float>& audio, double rate);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    std::vector<juce::int64> readStarts;
    juce::int64 samplesRead = 0;

private:
    juce::AudioBuffer<float> samples;
};

/** Audio with its rate, as read from a file. */
struct RatedAudio
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
};

/** Writes 32-bit float WAV. */
void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate);

/** Reads a WAV file whole. */
RatedAudio readWav (const juce::File& file);

} // namespace sprael::test
