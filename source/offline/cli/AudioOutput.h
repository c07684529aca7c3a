#pragma once

#include "offline/cli/FileFormat.h"
#include "offline/cli/PendingFile.h"
#include "offline/delivery/Dither.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace sprael::offline
{
/** Writes the mastered audio while it is being produced, under a temporary name; a pass that
    masters again starts the file over. Whole-number samples under 32 bits are dithered as asked
    (Dither), the dither starting over with the file. */
class AudioOutput
{
public:
    /** The master of an input in `input`'s format goes to `target` in format(); `bits` (16, 24,
        or 32 for float) takes the input's word length's place when given. */
    AudioOutput (const juce::File& target, const FileFormat& input, std::optional<int> bits, Dither::Mode dither,
                 double sampleRate, int numChannels);

    /** The extensions that name a container of ours (".wav", ".wave", ".aif", ".aiff", ".aifc",
        ".flac"), in lower case; or only the first of each container's (".wav", ".aiff", ".aifc",
        ".flac"), as messages name them. */
    static juce::StringArray extensions (bool withOtherSpellings = true);

    /** What a master is written in: the container the target's extension names (the input's when
        it names none of ours), with the input's samples (or `bits`) wherever the container holds
        them. AIFF holds float only as AIFF-C. FLAC holds no float, and past 24 bits it leaves the
        subset that decoders play (FFmpeg 5 decodes nothing of 32-bit FLAC): 24 bits take their
        place for an input's samples (float asked for by `bits` is refused before, by the plan). */
    static FileFormat formatFor (const juce::File& target, const FileFormat& input, std::optional<int> bits = {});

    /** Takes `length` samples of `audio` from `start`, the master's samples from `position`. */
    void write (const juce::AudioBuffer<float>& audio, int start, int length, int position);

    /** Copies every sample written into `written` too, as the file holds it (on its grid, as
        floats), at its place in the master; `written` is sized for the whole master. */
    void keepWrittenIn (juce::AudioBuffer<float>* written) { kept = written; }

    /** Completes the file under its temporary name and checks that all of it reached the disk;
        returns the error, if any. */
    juce::String finish();

    const FileFormat& format() const { return fileFormat; }

    juce::String error;
    PendingFile pending;

private:
    bool writeSamples (const juce::AudioBuffer<float>& audio, int start, int length, int position);
    void keep (const juce::AudioBuffer<float>& audio, int start, int length, int position);
    void keep (size_t channel, const int* samples, int length, int position);
    void open();
    std::unique_ptr<juce::AudioFormatWriter> createWriter (std::unique_ptr<juce::OutputStream>& stream) const;

    FileFormat fileFormat;
    double sampleRate;
    int channels;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    static constexpr int piece = 4096;
    std::array<std::vector<int>, 2> ints { std::vector<int> (piece), std::vector<int> (piece) }; // mono or stereo
    Dither dither;
    juce::AudioBuffer<float>* kept = nullptr;
    juce::int64 samplesWritten = 0;
};
} // namespace sprael::offline
