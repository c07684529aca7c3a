/*
 * Writes mastered audio to a pending file in a format worked out from the target's extension, the
 * input and an optional word length. The constructor settles that format and opens the first
 * writer; write() then takes the blocks and, when position 0 comes round again after samples were
 * taken, reopens so that the next pass replaces the last. Samples go out as floats or pass through
 * the dither as ints, with a copy left in the kept buffer when one is set. A failure stays in
 * error, which stops later writes and is what finish() returns after closing the writer.
 */
#include "offline/cli/AudioOutput.h"

#include "offline/cli/FlacFileWriter.h"
#include "offline/cli/PcmFileWriter.h"

#include <algorithm>
#include <optional>

namespace sprael::offline
{
namespace
{
using Container = FileFormat::Container;

struct Named
{
    const char* extension;
    Container container;
};
// Each container's spellings together, the one messages use first.
constexpr Named containerNames[] = { { ".wav", Container::wav }, { ".wave", Container::wav }, { ".aiff", Container::aiff }, { ".aif", Container::aiff }, { ".aifc", Container::aifc }, { ".flac", Container::flac } };

// Compares in lower case, so ".WAV" matches too. An extension outside the table, or none, gives
// nothing, and formatFor() then falls back on the input's container.
std::optional<Container> containerNamedBy (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    for (const auto& named : containerNames)
        if (extension == named.extension)
            return named.container;
    return std::nullopt;
}

/** The whole-number depth that holds `bits` (FLAC reads depths such as 12 or 20). */
int wholeBytesFor (int bits)
{
    // Rounds up to whole bytes: 12 bits give 19 / 8 * 8 = 16, and 20 bits give 27 / 8 * 8 = 24.
    return std::clamp ((bits + 7) / 8 * 8, 8, 32);
}
} // namespace

juce::StringArray AudioOutput::extensions (bool withOtherSpellings)
{
    juce::StringArray list;
    std::optional<Container> last;
    for (const auto& named : containerNames)
    {
        // Comparing with the row before is enough because the table keeps a container's spellings
        // together: ".wave" follows ".wav" and is left out of the short list.
        if (withOtherSpellings || named.container != last)
            list.add (named.extension);
        last = named.container;
    }
    return list;
}

FileFormat AudioOutput::formatFor (const juce::File& target, const FileFormat& input, std::optional<int> bits)
{
    auto format = input;
    format.container = containerNamedBy (target).value_or (input.container);
    if (bits)
    {
        // 32 asks for float and any other depth for whole numbers, so 24 bits given for a float
        // input turns floating off.
        format.bits = *bits;
        format.floating = *bits == 32;
    }
    if (format.floating)
        format.bits = 32;
    else
        format.bits = wholeBytesFor (format.bits);
    if (format.floating && format.container == Container::aiff)
        format.container = Container::aifc;
    // Comes last, when float and depth are settled: a 32-bit float input sent to ".flac" becomes
    // 24-bit whole numbers, while an 8-bit one keeps its 8 bits.
    if (format.container == Container::flac && (format.floating || format.bits > 24))
        format = { Container::flac, 24, false };
    return format;
}

AudioOutput::AudioOutput (const juce::File& target, const FileFormat& input, std::optional<int> bits, Dither::Mode ditherMode,
                          double rate, int numChannels)
    : pending (target), fileFormat (formatFor (target, input, bits)), sampleRate (rate), channels (numChannels),
      dither (fileFormat.floating ? 32 : fileFormat.bits, ditherMode, numChannels)
{
    // The request itself is tested, because formatFor() has already turned float into 24 bits for
    // FLAC and fileFormat no longer shows that float was asked for. No writer is opened, so
    // nothing is written.
    if (bits == 32 && fileFormat.container == Container::flac)
    {
        error = "FLAC holds no float samples: --bits 32f needs a WAV or AIFF output, not " + target.getFullPathName();
        return;
    }
    open();
}

void AudioOutput::write (const juce::AudioBuffer<float>& audio, int start, int length, int position)
{
    // The very first block finds samplesWritten at 0 and uses the file the constructor opened. A
    // later block at position 0 means a new pass.
    if (position == 0 && samplesWritten > 0)
        open();
    if (writer != nullptr && error.isEmpty() && ! writeSamples (audio, start, length, position))
        error = "cannot write " + pending.target().getFullPathName() + " (disk full?)";
    samplesWritten += length;
}

juce::String AudioOutput::finish()
{
    writer.reset(); // the writer's last bytes, and the header it goes back to, are written now
    if (error.isEmpty() && ! pending.writtenWhole())
        error = "cannot write " + pending.target().getFullPathName() + " (disk full?)";
    return error;
}

// Whole-number formats take the samples as full-scale ints, on the file's grid (dithered or as
// the framework's writer converts them), a vector at a time, into a buffer kept from piece to piece.
bool AudioOutput::writeSamples (const juce::AudioBuffer<float>& audio, int start, int length, int position)
{
    if (writer->isFloatingPoint())
    {
        keep (audio, start, length, position);
        return writer->writeFromAudioSampleBuffer (audio, start, length);
    }
    std::array<const int*, 3> pointers {}; // null-terminated, as the writer reads them
    // The int buffers hold one piece per channel, so a block of 10000 samples goes out as 4096,
    // 4096 and 1808.
    for (int done = 0; done < length; done += piece)
    {
        const int n = std::min (piece, length - done);
        for (size_t c = 0; c < static_cast<size_t> (channels); ++c)
        {
            dither.process (static_cast<int> (c), audio.getReadPointer (static_cast<int> (c), start + done), ints[c].data(),
                            static_cast<size_t> (n));
            pointers[c] = ints[c].data();
            keep (c, ints[c].data(), n, position + done);
        }
        if (! writer->write (pointers.data(), n))
            return false;
    }
    return true;
}

void AudioOutput::keep (const juce::AudioBuffer<float>& audio, int start, int length, int position)
{
    // Cut to what the kept buffer has room for: with 1000 samples in it, a block of 256 at
    // position 900 copies 100. Past its end n is negative and nothing is copied.
    const int n = kept == nullptr ? 0 : std::min (length, kept->getNumSamples() - position);
    for (int c = 0; c < channels && n > 0; ++c)
        kept->copyFrom (c, position, audio, c, start, n);
}

// A full-scale int as the float a decoder reads it as (exact for 24 bits and fewer).
void AudioOutput::keep (size_t channel, const int* samples, int length, int position)
{
    const int n = kept == nullptr ? 0 : std::min (length, kept->getNumSamples() - position);
    auto* out = n > 0 ? kept->getWritePointer (static_cast<int> (channel), position) : nullptr;
    // Dividing by 2^31 maps the int range to -1..1: 1073741824 becomes 0.5 and the lowest int
    // becomes -1.
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float> (samples[i]) * (1.0f / 2147483648.0f);
}

void AudioOutput::open()
{
    // The old writer owns the stream of the pass before, so it has to go before a new stream is
    // opened for the same pending file.
    writer.reset();
    samplesWritten = 0;
    dither.reset();
    auto stream = pending.openStream();
    if (stream == nullptr)
    {
        error = "cannot write in " + pending.target().getParentDirectory().getFullPathName();
        return;
    }
    writer = createWriter (stream);
    // A stream that no writer took is closed here, before writtenWhole() is asked. Its answer
    // picks the message: the format was refused, or the bytes did not reach the disk.
    stream.reset();
    if (writer == nullptr)
        error = "cannot write " + (pending.writtenWhole() ? fileFormat.describe() : pending.target().getFullPathName() + " (disk full?)");
}

// The framework's writers where they hold the samples; ours for the forms they lack.
std::unique_ptr<juce::AudioFormatWriter> AudioOutput::createWriter (std::unique_ptr<juce::OutputStream>& stream) const
{
    const auto numChannels = static_cast<unsigned int> (channels);
    const bool wholeNumbers32 = ! fileFormat.floating && fileFormat.bits == 32;
    std::unique_ptr<juce::AudioFormatWriter> created;
    switch (fileFormat.container)
    {
        case Container::wav:
            // JUCE's WAV writer takes 32 bits to mean float, so 32-bit whole numbers need the
            // writer of our own.
            if (wholeNumbers32)
                created = std::make_unique<PcmFileWriter> (stream.release(), fileFormat, sampleRate, channels);
            else
                created.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, numChannels, fileFormat.bits, {}, 0));
            break;
        case Container::aiff:
            if (wholeNumbers32)
                created = std::make_unique<PcmFileWriter> (stream.release(), fileFormat, sampleRate, channels);
            else
                created.reset (juce::AiffAudioFormat().createWriterFor (stream.get(), sampleRate, numChannels, fileFormat.bits, {}, 0));
            break;
        case Container::aifc:
            created = std::make_unique<PcmFileWriter> (stream.release(), fileFormat, sampleRate, channels);
            break;
        case Container::flac:
            // formatFor() leaves FLAC at 8, 16 or 24 bits, so the branch below serves 8. If that
            // writer does not open, it is destroyed together with its stream and created stays
            // null.
            if (fileFormat.bits == 16 || fileFormat.bits == 24)
                created.reset (juce::FlacAudioFormat().createWriterFor (stream.get(), sampleRate, numChannels, fileFormat.bits, {}, 0));
            else if (auto flac = std::make_unique<FlacFileWriter> (stream.release(), sampleRate, channels, fileFormat.bits); flac->isOpen())
                created = std::move (flac);
            break;
    }
    // Our own writers were handed the stream by release(), so it is still set here only when a
    // framework writer got the bare pointer. Without this release both would delete it. If no
    // writer was created, the stream stays with the caller, who closes it.
    if (created != nullptr && stream != nullptr)
        static_cast<void> (stream.release()); // the framework's WAV or AIFF writer owns it now
    return created;
}
} // namespace sprael::offline
