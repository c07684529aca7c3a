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
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
    jassert (writer != nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

RatedAudio readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    RatedAudio result;
    if (reader == nullptr)
        return result;
    result.rate = reader->sampleRate;
    result.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (result.audio.getArrayOfWritePointers(), result.audio.getNumChannels(), 0, result.audio.getNumSamples());
    return result;
}

int runTool (const juce::StringArray& command, juce::String* output)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return -1;
    const auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    if (output != nullptr)
        *output = text;
    return static_cast<int> (process.getExitCode());
}

RatedAudio decodeWithFfmpeg (const juce::File& encoded)
{
    const auto wav = encoded.getSiblingFile (encoded.getFileNameWithoutExtension() + "-ffmpeg.wav");
    juce::String output;
    if (runTool ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", encoded.getFullPathName(), "-c:a", "pcm_f32le",
                   wav.getFullPathName() },
                 &output)
        != 0)
        return {};
    auto decoded = readWav (wav);
    wav.deleteFile();
    return decoded;
}

juce::String probeTag (const juce::File& file, const juce::String& tag)
{
    juce::String output;
    runTool ({ "ffprobe", "-v", "error", "-show_entries", "format_tags=" + tag + ":stream_tags=" + tag, "-of",
               "default=noprint_wrappers=1:nokey=1", file.getFullPathName() },
             &output);
    return output.trim().upToFirstOccurrenceOf ("\n", false, false).trim();
}

double goertzelAmplitude (const float* x, int length, double frequency, double rate)
{
    // A Hann window keeps a loud tone elsewhere from leaking into the bin.
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    double re = 0.0, im = 0.0, weights = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double window = 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * i / length);
        re += window * x[i] * std::cos (w * i);
        im -= window * x[i] * std::sin (w * i);
        weights += window;
    }
    return 2.0 * std::hypot (re, im) / weights;
}
} // namespace sprael::test
