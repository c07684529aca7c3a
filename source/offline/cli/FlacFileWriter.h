#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <FLAC/stream_encoder.h>

#include <vector>

namespace sprael::offline
{
/** Writes FLAC at the depths the framework's writer does not take (it writes 16 and 24 bits),
    such as 8. Takes full-scale ints. */
class FlacFileWriter : public juce::AudioFormatWriter
{
public:
    /** Takes the stream; check isOpen() before writing. */
    FlacFileWriter (juce::OutputStream* destination, double sampleRate, int numChannels, int bitsPerSample);
    ~FlacFileWriter() override;

    bool isOpen() const { return encoder != nullptr; }
    bool write (const int** samples, int numSamples) override;

private:
    FLAC__StreamEncoder* encoder = nullptr;
    std::vector<std::vector<int>> shifted;
    bool failed = false;
};
} // namespace sprael::offline
