#pragma once

#include "offline/cli/FileFormat.h"
#include "offline/cli/PendingFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <vector>

namespace sprael::offline
{
/** Writes the mastered audio while it is being produced, under a temporary name; a pass that
    masters again starts the file over. */
class AudioOutput
{
public:
    /** The master of an input in `input`'s format goes to `target` in format(). */
    AudioOutput (const juce::File& target, const FileFormat& input, double sampleRate, int numChannels);

    /** What a master is written in: the container the target's extension names (the input's when
        it names none of ours), with the input's samples wherever the container holds them. AIFF
        holds float only as AIFF-C. FLAC holds no float, and past 24 bits it leaves the subset
        that decoders play (FFmpeg 5 decodes nothing of 32-bit FLAC): 24 bits take their place. */
    static FileFormat formatFor (const juce::File& target, const FileFormat& input);

    /** Takes `length` samples of `audio` from `start`, the master's samples from `position`. */
    void write (const juce::AudioBuffer<float>& audio, int start, int length, int position);

    /** Completes the file under its temporary name and checks that all of it reached the disk;
        returns the error, if any. */
    juce::String finish();

    const FileFormat& format() const { return fileFormat; }

    juce::String error;
    PendingFile pending;

private:
    bool writeSamples (const juce::AudioBuffer<float>& audio, int start, int length);
    void open();
    std::unique_ptr<juce::AudioFormatWriter> createWriter (std::unique_ptr<juce::OutputStream>& stream) const;

    FileFormat fileFormat;
    double sampleRate;
    int channels;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    static constexpr int piece = 4096;
    std::array<std::vector<int>, 2> ints { std::vector<int> (piece), std::vector<int> (piece) }; // mono or stereo
    juce::int64 samplesWritten = 0;
};
} // namespace sprael::offline
