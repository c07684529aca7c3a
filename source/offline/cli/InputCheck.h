#pragma once

#include "offline/cli/FileFormat.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sprael::offline
{
/** An input file opened for mastering, its header checked against what the file holds. */
struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    FileFormat format; // the input's own, which the master keeps where it can
};

/** Opens the input as what its content is (WAV, AIFF or FLAC, whatever its name) and checks what
    its header promises (the samples are read while mastering); returns why it cannot be mastered,
    or nothing. */
juce::String openInput (const juce::File& input, OpenedInput& opened);

/** Why reading the input stopped short, as its reader knows it (a damaged FLAC frame and where),
    or `otherwise` when it knows no more. */
juce::String readingFault (const juce::AudioFormatReader& reader, const juce::String& otherwise);

/** 4:08:33.0, 10:00.0 or 0:04.0. */
juce::String minutesAndSeconds (double seconds);
} // namespace sprael::offline
