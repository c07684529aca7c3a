#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sprael::offline
{
/** An input file opened for mastering, its header checked against what the file holds. */
struct OpenedInput
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioFormat* format = nullptr; // the input's own format, which the master is written in
};

/** Opens the input and checks what its header promises (the samples are read while mastering);
    returns why it cannot be mastered, or nothing. */
juce::String openInput (const juce::File& input, juce::AudioFormatManager& formats, OpenedInput& opened);

/** 4:08:33.0, 10:00.0 or 0:04.0. */
juce::String minutesAndSeconds (double seconds);
} // namespace sprael::offline
