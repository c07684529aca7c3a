#include "offline/cli/AudioOutput.h"

#include "dsp/kernels/ConversionKernels.h"

namespace sprael::offline
{
AudioOutput::AudioOutput (const juce::File& target, juce::AudioFormat& formatToWrite, double rate, int bitsPerSample, int numChannels)
    : pending (target), format (formatToWrite), sampleRate (rate), channels (numChannels),
      bits (formatToWrite.getPossibleBitDepths().contains (bitsPerSample) ? bitsPerSample : 24)
{
    open();
}

void AudioOutput::write (const juce::AudioBuffer<float>& audio, int start, int length, int position)
{
    if (position == 0 && written > 0)
        open();
    if (writer != nullptr && error.isEmpty() && ! writeSamples (audio, start, length))
        error = "writing failed (disk full?)";
    written += length;
}

juce::String AudioOutput::finish()
{
    writer.reset();
    return error;
}

// Whole-number formats take the samples as full-scale ints, converted here as the framework's
// writer converts them, a vector at a time and into a buffer kept from piece to piece.
bool AudioOutput::writeSamples (const juce::AudioBuffer<float>& audio, int start, int length)
{
    if (writer->isFloatingPoint())
        return writer->writeFromAudioSampleBuffer (audio, start, length);
    std::array<const int*, 3> pointers {}; // null-terminated, as the writer reads them
    for (int done = 0; done < length; done += piece)
    {
        const int n = std::min (piece, length - done);
        for (size_t c = 0; c < static_cast<size_t> (channels); ++c)
        {
            dsp::simd::fullScaleInts (audio.getReadPointer (static_cast<int> (c), start + done), ints[c].data(), static_cast<size_t> (n));
            pointers[c] = ints[c].data();
        }
        if (! writer->write (pointers.data(), n))
            return false;
    }
    return true;
}

void AudioOutput::open()
{
    writer.reset();
    written = 0;
    pending.file().deleteFile();
    auto stream = pending.file().createOutputStream();
    if (stream == nullptr)
    {
        error = "cannot write in " + pending.target().getParentDirectory().getFullPathName();
        return;
    }
    writer.reset (format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (channels), bits, {}, 0));
    if (writer == nullptr)
    {
        error = "cannot write this format at " + juce::String (bits) + " bits";
        return;
    }
    stream.release(); // the writer owns it now
}
} // namespace sprael::offline
