#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <string>

namespace sprael::test
{
struct CommandRun
{
    int status;
    std::string out;
    std::string err;
};

/** Runs sprael-master in this process as its main does; whatever the framework itself prints to
    the error stream is caught with the command's own errors. */
CommandRun runMasterCommand (const juce::StringArray& args, bool showProgress = false);

/** Writes audio in the format the file's extension names. */
bool writeAudioFile (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits);

/** A file's audio; empty when it cannot be read. */
juce::AudioBuffer<float> readAudioFile (const juce::File& file);

/** Every file under a folder, hidden ones included, as paths relative to it. */
juce::StringArray filesUnder (const juce::File& folder);

/** A fresh folder for each test, removed after it. */
class CommandFolderTest : public ::testing::Test
{
protected:
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }
    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder;
};
} // namespace sprael::test
