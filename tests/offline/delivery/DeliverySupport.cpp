/*
 * Presents audio in memory as a JUCE reader, and carries buffers to and from WAV files on disk.
 * The reader keeps its own copy of the audio and logs each request, so a test can check how its
 * source was read. The WAV functions work on whole buffers.
 */
#include "DeliverySupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sprael::test
{
BufferReader::BufferReader (const juce::AudioBuffer<float>& audio, double rate)
    : juce::AudioFormatReader (nullptr, "memory"), samples (audio)
{
    sampleRate = rate;
    numChannels = static_cast<unsigned int> (audio.getNumChannels());
    lengthInSamples = audio.getNumSamples();
    bitsPerSample = 32;
    usesFloatingPointData = true;
    readStarts.reserve (1 << 16); // so that noting a read does not allocate
}

bool BufferReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    readStarts.push_back (startSampleInFile);
    // This zeroes what lies past the end and shortens numSamples, so samplesRead counts real
    // samples only: 4 asked for at position 8 of 10 count as 2.
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    samplesRead += numSamples;
    for (int c = 0; c < numDestChannels; ++c)
        if (destChannels[c] != nullptr)
            std::copy_n (samples.getReadPointer (c, static_cast<int> (startSampleInFile)), numSamples,
                         reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer);
    return true;
}

void writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // An output stream opened on an existing file starts at its end, so the old file must go
    // first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
    jassert (writer != nullptr);
    // The writer owns the stream by now; keeping it here as well would delete it twice.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

RatedAudio readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    RatedAudio result;
    // Data that is no WAV gives an empty buffer at rate 0.
    if (reader == nullptr)
        return result;
    result.rate = reader->sampleRate;
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (result.audio.getArrayOfWritePointers(), result.audio.getNumChannels(), 0, result.audio.getNumSamples());
    return result;
}

} // namespace sprael::test
