/*
 * Runs the mastering command inside the test process and supplies the file helpers around it:
 * audio written as input, audio read back, and a listing of what a folder holds. Each run gets its
 * own string streams, while std::cerr, shared by the whole process, is redirected for the length
 * of the call.
 */
#include "support/MasterCommandRun.h"

#include "offline/MasterCommand.h"

#include <iostream>
#include <memory>
#include <sstream>

namespace sprael::test
{
CommandRun runMasterCommand (const juce::StringArray& args, bool showProgress)
{
    std::ostringstream out, err, framework;
    auto* const previous = std::cerr.rdbuf (framework.rdbuf());
    const int status = offline::MasterCommand::run (args, out, err, showProgress);
    // Restored before framework goes out of scope, or std::cerr would keep pointing at a destroyed
    // buffer.
    std::cerr.rdbuf (previous);
    return { status, out.str(), err.str() + framework.str() };
}

bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* format = formats.findFormatForFileExtension (file.getFileExtension());
    // An output stream opened on an existing file starts at its end, so old content has to go
    // first.
    file.deleteFile();
    auto stream = file.createOutputStream();
    if (format == nullptr || stream == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it has been created; until then the unique_ptr closes
    // it on the early returns.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

juce::AudioBuffer<float> readAudioFile (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

juce::StringArray filesUnder (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    // Directory order varies between file systems; the case-sensitive sort makes listings
    // comparable. Subfolders are listed as entries too.
    names.sort (false);
    return names;
}
} // namespace sprael::test
