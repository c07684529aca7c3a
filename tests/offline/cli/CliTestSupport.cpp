#include "offline/cli/CliTestSupport.h"

namespace sprael::test::cli
{
int runTool (const juce::StringArray& command, juce::String* output)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return -1;
    const auto text = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (120000))
        return -1;
    if (output != nullptr)
        *output = text;
    return static_cast<int> (process.getExitCode());
}

void writeWithFramework (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    ASSERT_TRUE (writeAudioFile (file, audio, rate, bits)) << file.getFullPathName();
}

void convertWithSox (const juce::File& from, const juce::File& to, const juce::StringArray& outputOptions)
{
    juce::StringArray command { "sox", from.getFullPathName() };
    command.addArray (outputOptions);
    command.add (to.getFullPathName());
    juce::String output;
    ASSERT_EQ (runTool (command, &output), 0) << "sox is needed for this test: " << output;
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
        if (line.startsWith ("codec_name="))
            decoded.codec = value;
        else if ((line.startsWith ("bits_per_sample=") || line.startsWith ("bits_per_raw_sample=")) && value.getIntValue() > 0)
            decoded.bits = value.getIntValue();
    }

    const auto wav = file.getSiblingFile (file.getFileName() + "-ffmpeg.wav");
    if (runTool ({ "ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.getFullPathName(), "-c:a", "pcm_f32le", wav.getFullPathName() }) == 0)
    {
        juce::WavAudioFormat format;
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

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

std::string CliFolderTest::namesInFolder() const
{
    juce::StringArray names;
    for (const auto& entry : folder.getFile().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        names.add (entry.getFileName());
    for (const auto& entry : folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (entry.getFileName());
    names.sort (false);
    return names.joinIntoString (", ").toStdString();
}
} // namespace sprael::test::cli
