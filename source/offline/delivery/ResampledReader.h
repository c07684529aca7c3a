#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

struct soxr;

namespace sprael::offline
{
/** Another reader's audio at another sample rate, converted by libsoxr (very high quality,
    linear phase, in double precision), as floats. Whatever reads it (the offline engine's
    LoadedTrack) works at the new rate without knowing: lengthInSamples is the source's length
    times out / in, rounded, and the output is aligned in time with the input (the resampler's
    own delay is taken out), so sample k here is the source at time k / rate. bitsPerSample is
    the source's (what a default output word length follows); at the source's own rate the
    samples pass unchanged.

    Reads that follow one another are a stream: each converts only what it needs, in blocks, with
    no allocation. A read anywhere else restarts the stream from the start of the source (or runs
    it on to that point), so every sample is the same however the audio was read; that is slow,
    and the engine never does it.

    Not for two threads at once (like any reader). Usage, before mastering:
        juce::String error;
        auto reader = ResampledReader::create (std::move (fileReader), 44100.0, error);
        if (reader == nullptr) -> print error, stop
        LoadedTrack track (*reader); // then master as usual, at 44.1 kHz */
class ResampledReader : public juce::AudioFormatReader
{
public:
    /** Wraps `source` (any rate, any number of channels, a known length) to deliver it at
        `sampleRate`; null, with `error` set to one line, when the resampler refuses the rates. */
    static std::unique_ptr<ResampledReader> create (std::unique_ptr<juce::AudioFormatReader> source, double sampleRate,
                                                    juce::String& error);

    ~ResampledReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    const juce::AudioFormatReader& source() const noexcept { return *input; }

private:
    ResampledReader (std::unique_ptr<juce::AudioFormatReader> source, double sampleRate, soxr* resampler);

    /** Makes converted samples ready in `converted` if the stream has any left; false on a read
        error of the source. */
    bool convertMore();
    void restart();

    std::unique_ptr<juce::AudioFormatReader> input;
    soxr* stream;
    static constexpr int blockLength = 8192; // source samples per conversion step
    juce::AudioBuffer<float> block, converted;
    std::vector<const float*> inPointers; // per channel, into block and converted
    std::vector<float*> outPointers;
    int blockStart = 0, blockEnd = 0; // the source samples of `block` not yet taken by the resampler
    int convertedStart = 0, convertedEnd = 0; // the samples of `converted` not yet delivered
    juce::int64 sourcePosition = 0; // the next source sample to read into the block
    juce::int64 position = 0; // the output sample at converted[convertedStart]
    bool flushed = false; // the resampler has given all it will
};
} // namespace sprael::offline
