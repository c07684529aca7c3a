/*
 * Presents an audio source at another sample rate as an ordinary JUCE reader, converting with soxr
 * while it is read. create() checks the input and builds the soxr stream; readSamples() calls
 * convertMore(), which feeds source blocks into that stream and leaves the output in a buffer for
 * readSamples() to copy from. The stream only runs forwards, so a read that goes back restarts the
 * conversion from the first sample. Reads change the stream, buffers and position, so two threads
 * must not read from one object at once.
 */
#include "offline/delivery/ResampledReader.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace sprael::offline
{
std::unique_ptr<ResampledReader> ResampledReader::create (std::unique_ptr<juce::AudioFormatReader> source,
                                                          double sampleRate, juce::String& error)
{
    // The negated comparisons refuse a NaN rate as well as zero and negative ones.
    if (source == nullptr || source->numChannels == 0 || ! (sampleRate > 0.0) || ! (source->sampleRate > 0.0))
    {
        error = "cannot convert this input's sample rate";
        return nullptr;
    }
    // Split layout: one pointer per channel, which is why convertMore() passes arrays of channel
    // pointers.
    const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const auto quality = soxr_quality_spec (SOXR_VHQ, SOXR_LINEAR_PHASE);
    const auto threads = soxr_runtime_spec (1);
    soxr_error_t failure = nullptr;
    auto* resampler = soxr_create (source->sampleRate, sampleRate, source->numChannels, &failure, &io, &quality, &threads);
    if (resampler == nullptr || failure != nullptr)
    {
        error = "the resampler refuses " + juce::String (source->sampleRate, 0) + " Hz to " + juce::String (sampleRate, 0)
                + " Hz (" + soxr_strerror (failure) + ")";
        soxr_delete (resampler);
        return nullptr;
    }
    return std::unique_ptr<ResampledReader> (new ResampledReader (std::move (source), sampleRate, resampler));
}

// Takes over both the source and the soxr stream. Only the base class, initialised first, can
// still use the source parameter; after the move it is null. From 44.1 to 48 kHz, 1000 input
// samples would need 1089 in converted, plus the spare 64.
ResampledReader::ResampledReader (std::unique_ptr<juce::AudioFormatReader> source, double rate, soxr* resampler)
    : juce::AudioFormatReader (nullptr, source->getFormatName()), input (std::move (source)), stream (resampler),
      block (static_cast<int> (input->numChannels), blockLength),
      // soxr gives at most the ratio's share of the input taken, plus what it held back, per call.
      converted (static_cast<int> (input->numChannels),
                 static_cast<int> (std::ceil (blockLength * std::max (1.0, rate / input->sampleRate))) + 64),
      inPointers (input->numChannels), outPointers (input->numChannels)
{
    sampleRate = rate;
    numChannels = input->numChannels;
    bitsPerSample = input->bitsPerSample;
    usesFloatingPointData = true;
    metadataValues = input->metadataValues;
    // Rounded to the nearest sample: 1000 at 44.1 kHz become 1088 (from 1088.4) at 48 kHz.
    lengthInSamples = static_cast<juce::int64> (std::llround (static_cast<double> (input->lengthInSamples) * rate / input->sampleRate));
}

ResampledReader::~ResampledReader()
{
    soxr_delete (stream);
}

void ResampledReader::restart()
{
    soxr_clear (stream);
    blockStart = blockEnd = convertedStart = convertedEnd = 0;
    sourcePosition = position = 0;
    flushed = false;
}

// Refills converted, overwriting it, so call it only once the previous output is used up. True
// with an empty range means the stream is drained; false means the source or soxr failed.
bool ResampledReader::convertMore()
{
    const auto channels = static_cast<size_t> (numChannels);
    const float** in = inPointers.data();
    float** out = outPointers.data();
    convertedStart = convertedEnd = 0;
    // soxr may take input and give nothing back yet, so this repeats until output appears or the
    // drain ends.
    while (convertedEnd == 0 && ! flushed)
    {
        if (blockStart == blockEnd && sourcePosition < input->lengthInSamples)
        {
            const int n = static_cast<int> (std::min<juce::int64> (blockLength, input->lengthInSamples - sourcePosition));
            if (! input->read (block.getArrayOfWritePointers(), block.getNumChannels(), sourcePosition, n))
                return false;
            sourcePosition += n;
            blockStart = 0;
            blockEnd = n;
        }
        for (size_t c = 0; c < channels; ++c)
        {
            in[c] = block.getReadPointer (static_cast<int> (c), blockStart);
            out[c] = converted.getWritePointer (static_cast<int> (c));
        }
        size_t taken = 0, made = 0;
        // A null input tells soxr that no more is coming; it then hands out what it held back,
        // over several calls if need be, until one makes nothing.
        const bool ended = blockStart == blockEnd; // the whole source has gone in: drain the rest
        const auto failure = soxr_process (stream, ended ? nullptr : static_cast<soxr_in_t> (in), static_cast<size_t> (blockEnd - blockStart),
                                           &taken, static_cast<soxr_out_t> (out), static_cast<size_t> (converted.getNumSamples()), &made);
        if (failure != nullptr)
            return false;
        // Input soxr did not take stays in block and is offered again on the next pass.
        blockStart += static_cast<int> (taken);
        convertedEnd = static_cast<int> (made);
        flushed = ended && made == 0;
    }
    return true;
}

bool ResampledReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                       numSamples, lengthInSamples);
    // With position at 5000, a read at 4000 starts over and discards 4000 converted samples.
    if (startSampleInFile < position)
        restart();
    // On to the first sample asked for (at once for a read that follows the last).
    while (position < startSampleInFile)
    {
        if (convertedStart == convertedEnd && (! convertMore() || convertedEnd == 0))
            break;
        const int skipped = static_cast<int> (std::min<juce::int64> (convertedEnd - convertedStart, startSampleInFile - position));
        convertedStart += skipped;
        position += skipped;
    }

    int done = 0;
    while (done < numSamples)
    {
        if (convertedStart == convertedEnd && ! convertMore())
            return false;
        // The resampler may give a sample or two fewer than the rounded length: silence then.
        const int n = convertedEnd == convertedStart ? numSamples - done
                                                     : std::min (numSamples - done, convertedEnd - convertedStart);
        for (int c = 0; c < numDestChannels; ++c)
        {
            if (destChannels[c] == nullptr)
                continue;
            // The int buffers really hold floats, as usesFloatingPointData announces. Destination
            // channels beyond the source's repeat its last one, so mono fills both sides of a
            // stereo buffer.
            auto* dest = reinterpret_cast<float*> (destChannels[c]) + startOffsetInDestBuffer + done;
            if (convertedEnd == convertedStart)
                std::fill (dest, dest + n, 0.0f);
            else
                std::copy_n (converted.getReadPointer (std::min (c, static_cast<int> (numChannels) - 1), convertedStart), n, dest);
        }
        if (convertedEnd != convertedStart)
            convertedStart += n;
        // Silence counts too, so the next consecutive read still starts at position.
        position += n;
        done += n;
    }
    return true;
}
} // namespace sprael::offline
