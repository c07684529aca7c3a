#pragma once

#include "support/ExternalTools.h"
#include "support/MasterCommandRun.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <string>

namespace sprael::test::cli
{
using test::Decoded;
using test::decodeWithFfmpeg;
using test::runTool;

/** Writes audio with the framework's writer for the file's extension (WAV, AIFF, FLAC). */
void writeWithFramework (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits);

/** Converts a file with sox ("-b", "32", "-e", "signed-integer" and so on, before the output). */
void convertWithSox (const juce::File& from, const juce::File& to, const juce::StringArray& outputOptions);

juce::MemoryBlock bytesOf (const juce::File& file);

/** A folder of its own for each test, gone afterwards. */
class CliFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { folder.getFile().createDirectory(); }
    void TearDown() override { folder.getFile().deleteRecursively(); }
    juce::File file (const juce::String& name) const { return folder.getFile().getChildFile (name); }
    /** The names in the folder, hidden ones too, sorted and joined ("a.wav, b.wav"). */
    std::string namesInFolder() const;

    juce::TemporaryFile folder;
};
} // namespace sprael::test::cli
