#pragma once

#include "offline/cli/FileFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace sprael::offline
{
/** Writes uncompressed WAV or AIFF in the sample forms the framework's writers do not have:
    32-bit whole numbers (theirs write WAV's as float and AIFF's not at all) and AIFF-C, plain or
    32-bit float. The headers are laid out as theirs, so where both can write a form the files
    are the same, byte for byte. Takes samples as full-scale ints, or floats for a float format.
    WAV turns RF64 past 4 GB; AIFF stops there, as the format must. */
class PcmFileWriter : public juce::AudioFormatWriter
{
public:
    /** Takes the stream; `format` is WAV, AIFF or AIFF-C. */
    PcmFileWriter (juce::OutputStream* destination, const FileFormat& format, double sampleRate, int numChannels);
    ~PcmFileWriter() override;

    bool write (const int** samples, int numSamples) override;

private:
    void writeHeader();
    void writeWavHeader();
    void writeAiffHeader();
    size_t bytesPerFrame() const { return numChannels * bitsPerSample / 8; }

    FileFormat format;
    juce::MemoryBlock block;
    juce::uint64 frames = 0, bytesWritten = 0;
    juce::int64 headerPosition = 0;
    bool failed = false;
};
} // namespace sprael::offline
