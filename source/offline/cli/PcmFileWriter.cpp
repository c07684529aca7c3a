/*
 * Writes integer or float PCM as WAV, AIFF or AIFF-C, turning separate channels of 32-bit samples
 * into interleaved bytes. The constructor writes a header for no audio to reserve its space,
 * write() appends blocks and counts them, and the destructor goes back to write the header again
 * with the final sizes. This needs a stream that can seek, and a header whose length never changes
 * between the two writes. The byte and frame counts grow only after a block is written whole, and
 * one failure makes every later write fail.
 */
#include "offline/cli/PcmFileWriter.h"

#include <cstring>

namespace sprael::offline
{
namespace
{
constexpr juce::uint64 aiffLimit = 0xfff00000; // the framework's AIFF writer stops here too
constexpr juce::uint32 aifcVersion = 0xa2805140;

bool isAiff (const FileFormat& format)
{
    return format.container == FileFormat::Container::aiff || format.container == FileFormat::Container::aifc;
}

/** One sample as the file holds it: the top `bytes` bytes of a full-scale int (or a float's bits). */
template <int bytes, bool littleEndian>
void put (char* destination, juce::uint32 value)
{
    // The low bytes are dropped without rounding: 0x12345678 in three bytes becomes 56 34 12
    // little-endian and 12 34 56 big-endian.
    for (int i = 0; i < bytes; ++i)
        destination[littleEndian ? i : bytes - 1 - i] = static_cast<char> ((value >> (8 * (i + 4 - bytes))) & 0xff);
}

template <int bytes, bool littleEndian>
void interleave (const int** samples, int numChannels, int numSamples, char* destination, juce::uint32 offset)
{
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c, destination += bytes)
            put<bytes, littleEndian> (destination, (samples[c] != nullptr ? static_cast<juce::uint32> (samples[c][i]) : 0u) + offset);
}

template <bool littleEndian>
void interleave (int bytes, const int** samples, int numChannels, int numSamples, char* destination, juce::uint32 offset)
{
    // Picks the sample width once per block, so the inner loops work with a size fixed at compile
    // time. The default case takes four-byte samples.
    switch (bytes)
    {
        case 1:
            interleave<1, littleEndian> (samples, numChannels, numSamples, destination, offset);
            break;
        case 2:
            interleave<2, littleEndian> (samples, numChannels, numSamples, destination, offset);
            break;
        case 3:
            interleave<3, littleEndian> (samples, numChannels, numSamples, destination, offset);
            break;
        default:
            interleave<4, littleEndian> (samples, numChannels, numSamples, destination, offset);
            break;
    }
}

/** The sample rate as an 80-bit extended float, for whole-number rates, as the framework writes it. */
void writeExtendedRate (juce::OutputStream& out, double sampleRate)
{
    juce::uint8 bytes[10] = {};
    int mask = 0x40000000;
    int n = static_cast<int> (sampleRate);
    int i = 0;
    // Finds the highest set bit, counting down from bit 30. For 44100 (0xAC44) that is bit 15, so
    // i is 15, the shift gives a mantissa of 0xAC440000 and the exponent bytes are 40 0E.
    for (; i <= 32; ++i, mask >>= 1)
        if ((n & mask) != 0)
            break;
    n = n << (i + 1);
    bytes[0] = 0x40;
    bytes[1] = static_cast<juce::uint8> (29 - i);
    for (int b = 0; b < 4; ++b)
        bytes[2 + b] = static_cast<juce::uint8> ((n >> (24 - 8 * b)) & 0xff);
    out.write (bytes, 10);
}

void writeId (juce::OutputStream& out, const char* id)
{
    // Takes exactly four characters; the terminating null is not written.
    out.write (id, 4);
}

/** A Pascal string padded to an even length, as AIFF-C names its compression. */
void writePascalString (juce::OutputStream& out, const char* text)
{
    const auto length = std::strlen (text);
    out.writeByte (static_cast<char> (length));
    out.write (text, length);
    if ((length + 1) % 2 != 0)
        out.writeByte (0);
}

size_t pascalStringSize (const char* text)
{
    // Must agree with writePascalString(), since the COMM size is worked out from it: "not
    // compressed" takes 1 + 14 bytes and a pad, 16 in all.
    const auto size = std::strlen (text) + 1;
    return size + size % 2;
}
} // namespace

PcmFileWriter::PcmFileWriter (juce::OutputStream* destination, const FileFormat& fileFormat, double rate, int channels)
    : AudioFormatWriter (destination, isAiff (fileFormat) ? "AIFF file" : "WAV file", rate, static_cast<unsigned int> (channels),
                         static_cast<unsigned int> (fileFormat.bits)),
      format (fileFormat)
{
    // For a float format the int pointers given to write() hold float bits, which pass through
    // unchanged at four bytes a sample.
    usesFloatingPointData = format.floating;
    headerPosition = output->getPosition();
    writeHeader();
}

PcmFileWriter::~PcmFileWriter()
{
    // Chunks have even lengths, so odd audio gets a pad byte. It has to be written before the
    // header, which moves the stream back to the start.
    if ((bytesWritten & 1) != 0)
        output->writeByte (0);
    writeHeader();
}

bool PcmFileWriter::write (const int** samples, int numSamples)
{
    const auto bytes = bytesPerFrame() * static_cast<size_t> (numSamples);
    // AIFF sizes are 32-bit fields. Stopping at this limit leaves 1 MiB below 4 GiB for the
    // header, and a block that would reach it is refused whole.
    failed = failed || (isAiff (format) && bytesWritten + bytes >= aiffLimit);
    if (failed)
        return false;
    block.ensureSize (bytes);
    auto* destination = static_cast<char*> (block.getData());
    const int sampleBytes = static_cast<int> (bitsPerSample / 8);
    const int channels = static_cast<int> (numChannels);
    if (isAiff (format))
        interleave<false> (sampleBytes, samples, channels, numSamples, destination, 0);
    else // WAV's 8-bit samples are unsigned
        interleave<true> (sampleBytes, samples, channels, numSamples, destination, sampleBytes == 1 ? 0x80000000u : 0u);
    failed = ! output->write (destination, bytes);
    if (failed)
        return false;
    bytesWritten += bytes;
    frames += static_cast<juce::uint64> (numSamples);
    return true;
}

void PcmFileWriter::writeHeader()
{
    output->setPosition (headerPosition);
    if (isAiff (format))
        writeAiffHeader();
    else
        writeWavHeader();
}

// RIFF with a JUNK chunk the size of a ds64 and the longer format chunk, so that a file that
// outgrows 4 GB turns RF64 in place.
void PcmFileWriter::writeWavHeader()
{
    auto& out = *output;
    const bool rf64 = bytesWritten >= 0x100000000ULL;
    const auto audioBytes = bytesPerFrame() * frames;
    // Everything after the first eight bytes: 96 bytes of header plus the padded audio. Both
    // layouts below come to 104 bytes, RIFF as 12 + 60 + 24 + 8 and RF64 as 12 + 36 + 48 + 8, so
    // changing one means changing the other or the audio would no longer follow it.
    auto riffSize = static_cast<juce::int64> (4 + 8 + 40 + 8 + audioBytes + (audioBytes & 1) + 8 + 28);
    riffSize += riffSize & 1;

    writeId (out, rf64 ? "RF64" : "RIFF");
    // In RF64 a size of -1 sends the reader to the 64-bit sizes in ds64.
    out.writeInt (rf64 ? -1 : static_cast<int> (riffSize));
    writeId (out, "WAVE");
    if (rf64)
    {
        writeId (out, "ds64");
        out.writeInt (28);
        out.writeInt64 (riffSize);
        out.writeInt64 (static_cast<juce::int64> (audioBytes));
        // Completes the 28 bytes after the two 64-bit sizes.
        out.writeRepeatedByte (0, 12);
        writeId (out, "fmt ");
        out.writeInt (40);
        out.writeShort (static_cast<short> (0xfffe)); // extensible
    }
    else
    {
        writeId (out, "JUNK");
        out.writeInt (52);
        out.writeRepeatedByte (0, 52);
        writeId (out, "fmt ");
        out.writeInt (16);
        out.writeShort (format.floating ? 3 : 1);
    }
    out.writeShort (static_cast<short> (numChannels));
    out.writeInt (static_cast<int> (sampleRate));
    out.writeInt (static_cast<int> (static_cast<double> (bytesPerFrame()) * sampleRate));
    out.writeShort (static_cast<short> (bytesPerFrame()));
    out.writeShort (static_cast<short> (bitsPerSample));
    if (rf64)
    {
        static constexpr juce::uint8 guidTail[] = { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        // The extension's length: 2 bytes of word length, 4 of channel mask and 16 of sub-format,
        // which is the format code followed by the tail.
        out.writeShort (22);
        out.writeShort (static_cast<short> (bitsPerSample));
        out.writeInt (0); // mono and stereo need no channel mask
        out.writeShort (format.floating ? 3 : 1);
        out.write (guidTail, sizeof (guidTail));
    }
    writeId (out, "data");
    out.writeInt (rf64 ? -1 : static_cast<int> (audioBytes));
}

void PcmFileWriter::writeAiffHeader()
{
    auto& out = *output;
    const bool aifc = format.container == FileFormat::Container::aifc;
    const char* const compression = format.floating ? "fl32" : "NONE";
    const char* const compressionName = format.floating ? "32-bit floating point" : "not compressed";
    const auto commSize = static_cast<int> (aifc ? 18 + 4 + pascalStringSize (compressionName) : 18);
    // FORM takes 12 bytes, FVER 12, the COMM chunk's own header 8 and SSND's fields 16, so a plain
    // AIFF has 12 + 8 + 18 + 16 = 54 bytes before its audio.
    const int headerSize = 12 + (aifc ? 12 : 0) + 8 + commSize + 16;
    auto audioBytes = static_cast<int> (frames * bytesPerFrame());
    audioBytes += audioBytes & 1; // counted with its pad byte, as the framework counts it

    writeId (out, "FORM");
    // FORM's size leaves out its own id and size field, hence the 8 taken off.
    out.writeIntBigEndian (headerSize + audioBytes - 8);
    writeId (out, aifc ? "AIFC" : "AIFF");
    if (aifc)
    {
        writeId (out, "FVER");
        out.writeIntBigEndian (4);
        out.writeIntBigEndian (static_cast<int> (aifcVersion));
    }
    writeId (out, "COMM");
    out.writeIntBigEndian (commSize);
    out.writeShortBigEndian (static_cast<short> (numChannels));
    out.writeIntBigEndian (static_cast<int> (frames));
    out.writeShortBigEndian (static_cast<short> (bitsPerSample));
    writeExtendedRate (out, sampleRate);
    if (aifc)
    {
        writeId (out, compression);
        writePascalString (out, compressionName);
    }
    writeId (out, "SSND");
    // The 8 added are the offset and block size fields, which belong to the chunk's contents.
    out.writeIntBigEndian (audioBytes + 8);
    out.writeInt (0); // offset
    out.writeInt (0); // block size
}
} // namespace sprael::offline
