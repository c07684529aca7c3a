#include "offline/cli/SampleChunk.h"

#include <algorithm>
#include <cstring>

namespace sprael::offline
{
namespace
{
struct Chunk
{
    char id[5] {};
    juce::int64 at = 0; // its header's first byte
    juce::uint32 size = 0;

    juce::int64 body() const { return at + 8; }
    juce::int64 end() const { return body() + size + (size & 1); } // padded to an even length
    bool is (const char* name) const { return std::memcmp (id, name, 4) == 0; }
};

bool readChunk (juce::InputStream& in, juce::int64 at, bool bigEndian, Chunk& chunk)
{
    char header[8];
    if (at < 0 || at + 8 > in.getTotalLength() || ! in.setPosition (at) || in.read (header, 8) != 8)
        return false;
    std::memcpy (chunk.id, header, 4);
    chunk.at = at;
    chunk.size = bigEndian ? juce::ByteOrder::bigEndianInt (header + 4) : juce::ByteOrder::littleEndianInt (header + 4);
    return true;
}

bool printableId (const Chunk& chunk)
{
    return std::all_of (chunk.id, chunk.id + 4, [] (char c) { return c >= 0x20 && c <= 0x7e; });
}

/** A chunk's header where one may start: a name of four letters and a length within the file
    (the samples may run past it: the length check sees to a file cut short). */
bool plausible (juce::InputStream& in, juce::int64 at, bool aiff, Chunk& chunk)
{
    return readChunk (in, at, aiff, chunk) && printableId (chunk)
           && (chunk.is (aiff ? "SSND" : "data") || chunk.body() + chunk.size <= in.getTotalLength());
}

/** The 16-bit code of a WAV's format chunk (an extensible one's sub-format), or why it is bad. */
juce::String checkWavFormat (juce::InputStream& in, const Chunk& chunk)
{
    if (chunk.size < 16)
        return "is damaged: its format chunk is too short";
    in.setPosition (chunk.body());
    auto code = static_cast<juce::uint16> (in.readShort());
    if (code == 0xfffe && chunk.size >= 40)
    {
        in.setPosition (chunk.body() + 24);
        code = static_cast<juce::uint16> (in.readShort());
    }
    if (code != 1 && code != 3)
        return "is compressed (WAV format 0x" + juce::String::toHexString (code).paddedLeft ('0', 4)
               + "); only PCM and float WAV files are read";
    return {};
}

juce::String checkAiffCompression (juce::InputStream& in, const Chunk& chunk)
{
    if (chunk.size < 18)
        return "is damaged: its COMM chunk is too short";
    if (chunk.size < 22)
        return {}; // plain AIFF: big-endian whole numbers
    char type[5] {};
    in.setPosition (chunk.body() + 18);
    in.read (type, 4);
    for (const auto* known : { "NONE", "twos", "sowt", "fl32", "FL32" })
        if (std::memcmp (type, known, 4) == 0)
            return {};
    return "is compressed (AIFF-C '" + juce::String (type) + "'); only uncompressed and 32-bit float AIFF-C files are read";
}
} // namespace

juce::String SampleChunk::find (juce::InputStream& in, bool aiff, SampleChunk& found)
{
    Chunk form;
    if (! readChunk (in, 0, aiff, form))
        return "is not a readable WAV, AIFF or FLAC file";
    found.aifc = aiff && in.setPosition (8) && in.readIntBigEndian() == static_cast<int> (juce::ByteOrder::bigEndianInt ("AIFC"));
    const bool rf64 = form.is ("RF64"); // its sizes are in the ds64 chunk
    const char* const formatName = aiff ? "COMM" : "fmt ";
    const char* const samplesName = aiff ? "SSND" : "data";

    bool formatSeen = false;
    Chunk previous, chunk;
    for (juce::int64 at = 12;; at = chunk.end())
    {
        previous = chunk;
        if (! plausible (in, at, aiff, chunk))
        {
            // A chunk of odd length must be followed by a pad byte; without it, the next chunk
            // starts a byte early.
            Chunk early;
            if ((previous.size & 1) != 0 && plausible (in, at - 1, aiff, early))
                return "is damaged: its '" + juce::String (previous.id).trimEnd() + "' chunk has an odd length and no pad byte";
            if (at + 8 > in.getTotalLength())
                return "holds no audio (it has no " + juce::String (samplesName) + " chunk)";
            if (printableId (chunk))
                return "is damaged or cut short: its '" + juce::String (chunk.id).trimEnd() + "' chunk runs past the end of the file";
            return "is damaged: no chunk starts at byte " + juce::String (at);
        }
        if (chunk.is (formatName))
        {
            const auto problem = aiff ? checkAiffCompression (in, chunk) : checkWavFormat (in, chunk);
            if (problem.isNotEmpty())
                return problem;
            if (aiff)
            {
                in.setPosition (chunk.body() + 2);
                found.promisedFrames = static_cast<juce::uint32> (in.readIntBigEndian());
            }
            in.setPosition (chunk.body() + (aiff ? 6 : 14));
            found.bits = aiff ? in.readShortBigEndian() : in.readShort();
            formatSeen = true;
        }
        else if (chunk.is (samplesName))
        {
            if (! formatSeen)
                return "is damaged: its samples come before their " + juce::String (formatName).trimEnd() + " chunk";
            found.start = chunk.body();
            if (aiff)
            {
                in.setPosition (chunk.body());
                const auto offset = static_cast<juce::uint32> (in.readIntBigEndian());
                found.start += 8 + offset; // after its offset and block size
                found.chunkBytes = std::max<juce::int64> (0, static_cast<juce::int64> (chunk.size) - 8 - offset);
            }
            // The framework's readers look for chunks only within the form's length.
            if (! rf64 && chunk.at >= form.body() + form.size)
                return "is damaged: its " + juce::String (aiff ? "FORM" : "RIFF") + " header ends before its samples";
            return {};
        }
    }
}
} // namespace sprael::offline
