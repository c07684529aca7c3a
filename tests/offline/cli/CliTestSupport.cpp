/*
 * Puts test audio on disk and reads back bytes and folder listings, so tests can compare what a
 * command left behind.
 */
#include "offline/cli/CliTestSupport.h"

namespace sprael::test::cli
{
void writeWithFramework (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    // A failed assertion returns from this helper alone; the calling test runs on unless it checks
    // for fatal failures.
    ASSERT_TRUE (writeAudioFile (file, audio, rate, bits)) << file.getFullPathName();
}

void convertWithSox (const juce::File& from, const juce::File& to, const juce::StringArray& outputOptions)
{
    juce::StringArray command { "sox", from.getFullPathName() };
    // sox applies format options to the file named after them, so they must precede the output
    // path.
    command.addArray (outputOptions);
    command.add (to.getFullPathName());
    juce::String output;
    ASSERT_EQ (runTool (command, &output), 0) << "sox is needed for this test: " << output;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // An unreadable file yields an empty block, so two missing files would compare equal.
    file.loadFileAsData (bytes);
    return bytes;
}

std::string CliFolderTest::namesInFolder() const
{
    juce::StringArray names;
    for (const auto& entry : folder.getFile().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "*"))
        names.add (entry.getFileName());
    // Dot files may already be in the first search where the platform does not count them as
    // hidden.
    for (const auto& entry : folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (entry.getFileName());
    // Directory order is unspecified; sorting lets before and after listings compare as strings.
    names.sort (false);
    return names.joinIntoString (", ").toStdString();
}
} // namespace sprael::test::cli
