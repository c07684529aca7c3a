/*
 * Runs command-line tools as child processes and turns what they print or write into values a test
 * can compare. Both decodeWithFfmpeg and probeTag go through runTool: the first probes the stream,
 * then decodes it to a temporary WAV and reads that back; the second keeps one printed line.
 * frameSeconds stands apart as plain arithmetic.
 */
#include "support/ExternalTools.h"

#include <memory>

namespace sprael::test
{
int runTool (const juce::StringArray& command, juce::String* output)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return -1;
    // Drained before the wait, since a child whose output pipe fills up would block on writing and
    // never exit.
    const auto text = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (120000))
        return -1;
    if (output != nullptr)
        *output = text;
    return static_cast<int> (process.getExitCode());
}

Decoded decodeWithFfmpeg (const juce::File& file)
{
    Decoded decoded;
    juce::String probe;
    if (runTool ({ "ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                   "stream=codec_name,bits_per_sample,bits_per_raw_sample", "-of", "default=noprint_wrappers=1", file.getFullPathName() },
                 &probe)
        != 0)
        return decoded;
    for (const auto& line : juce::StringArray::fromLines (probe))
    {
        const auto value = line.fromFirstOccurrenceOf ("=", false, false);
        // A 24-bit FLAC prints bits_per_sample=0 and bits_per_raw_sample=24: the zero is skipped,
        // as is a non-numeric value, so bits ends at 24.
        if (line.startsWith ("codec_name="))
            decoded.codec = value;
        else if ((line.startsWith ("bits_per_sample=") || line.startsWith ("bits_per_raw_sample=")) && value.getIntValue() > 0)
            decoded.bits = value.getIntValue();
    }

    // The whole file name is kept, so a.mp3 and a.flac decode to different siblings. Float samples
    // keep peaks above full scale.
    const auto wav = file.getSiblingFile (file.getFileName() + "-ffmpeg.wav");
    if (runTool ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.getFullPathName(), "-c:a", "pcm_f32le", wav.getFullPathName() }) == 0)
    {
        juce::WavAudioFormat format;
        // The reader's scope ends with this if, so the WAV is closed before it is deleted.
        if (std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true)); reader != nullptr)
        {
            decoded.rate = reader->sampleRate;
            decoded.audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
            reader->read (&decoded.audio, 0, decoded.audio.getNumSamples(), 0, true, true);
        }
    }
    wav.deleteFile();
    return decoded;
}

juce::String probeTag (const juce::File& file, const juce::String& tag)
{
    juce::String output;
    runTool ({ "ffprobe", "-v", "error", "-show_entries", "format_tags=" + tag + ":stream_tags=" + tag, "-of",
               "default=noprint_wrappers=1:nokey=1", file.getFullPathName() },
             &output);
    // Container and stream may both print the tag; the first line wins.
    return output.trim().upToFirstOccurrenceOf ("\n", false, false).trim();
}

double frameSeconds (offline::LossyCodec::Format format, double rate)
{
    switch (format)
    {
        case offline::LossyCodec::Format::mp3:
            return 1152.0 / rate;
        case offline::LossyCodec::Format::aac:
            return 1024.0 / rate;
        case offline::LossyCodec::Format::opus:
            // Opus decodes at 48 kHz whatever the rate passed in, so this is a constant 20 ms.
            return 960.0 / 48000.0;
        case offline::LossyCodec::Format::vorbis:
            return 2048.0 / rate;
    }
    return 0.0;
}
} // namespace sprael::test
