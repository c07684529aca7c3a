#pragma once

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

/** Runs a command line tool; its exit code, and its output in `output` when given. */
int runTool (const juce::StringArray& command, juce::String* output = nullptr);

/** What the ffmpeg command-line tool decodes of a file (float, every channel, the rate it gives). */
RatedAudio decodeWithFfmpeg (const juce::File& encoded);

/** A tag of the file's container or first stream, as ffprobe reads it ("" when missing). */
juce::String probeTag (const juce::File& file, const juce::String& tag);

/** The amplitude of the component at `frequency` in x[first, first + length). */
double goertzelAmplitude (const float* x, int length, double frequency, double rate);
} // namespace sprael::test
