#include "offline/cli/CliTestSupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

namespace sprael::offline
{
namespace
{
namespace cli = test::cli;
using cli::CliFolderTest;
using cli::writeWithFramework;

constexpr double rate = 48000.0;
constexpr int seconds = 2;
constexpr int frames = seconds * 48000;

/** One chunk of a RIFF or AIFF file: its name, its length and body, and the pad byte an odd
    length takes (left out to make a damaged file). */
juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, bool bigEndian, bool pad = true)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    const auto size = static_cast<int> (body.getSize());
    bigEndian ? out.writeIntBigEndian (size) : out.writeInt (size);
    out << body;
    if (pad && (size & 1) != 0)
        out.writeByte (0);
    return out.getMemoryBlock();
}

/** A RIFF WAVE or FORM AIFF of the chunks; the form's size is the chunks' unless given. */
juce::MemoryBlock form (bool aiff, const std::vector<juce::MemoryBlock>& chunks, std::optional<int> size = std::nullopt)
{
    juce::MemoryOutputStream body;
    body.write (aiff ? "AIFF" : "WAVE", 4);
    for (const auto& c : chunks)
        body << c;
    auto whole = chunk (aiff ? "FORM" : "RIFF", body.getMemoryBlock(), aiff);
    if (size)
    {
        juce::MemoryOutputStream field;
        aiff ? field.writeIntBigEndian (*size) : field.writeInt (*size);
        whole.copyFrom (field.getData(), 4, 4);
    }
    return whole;
}

/** Where `text` first occurs in the bytes, or -1. */
int find (const juce::MemoryBlock& bytes, const char* text)
{
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    const auto* at = std::search (begin, end, text, text + std::strlen (text));
    return at == end ? -1 : static_cast<int> (at - begin);
}

/** The bodies of a well-formed file's chunks, by name. */
std::map<std::string, juce::MemoryBlock> chunksOf (const juce::MemoryBlock& file, bool bigEndian)
{
    std::map<std::string, juce::MemoryBlock> found;
    const auto* bytes = static_cast<const char*> (file.getData());
    for (size_t at = 12; at + 8 <= file.getSize();)
    {
        const auto size = bigEndian ? juce::ByteOrder::bigEndianInt (bytes + at + 4) : juce::ByteOrder::littleEndianInt (bytes + at + 4);
        found[std::string (bytes + at, 4)] = juce::MemoryBlock (bytes + at + 8, std::min<size_t> (size, file.getSize() - at - 8));
        at += 8 + size + (size & 1);
    }
    return found;
}

juce::MemoryBlock text (size_t size)
{
    juce::String words;
    while (static_cast<size_t> (words.length()) < size)
        words << "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
    return juce::MemoryBlock (words.toRawUTF8(), size);
}

void write (const juce::File& to, const juce::MemoryBlock& bytes)
{
    ASSERT_TRUE (to.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** The total-samples field of a FLAC file's STREAMINFO (36 bits after its rate, channels, depth). */
void setFlacLength (juce::MemoryBlock& flac, juce::uint64 total)
{
    auto* bytes = static_cast<juce::uint8*> (flac.getData()) + 8 + 13;
    bytes[0] = static_cast<juce::uint8> ((bytes[0] & 0xf0) | ((total >> 32) & 0x0f));
    for (int i = 1; i <= 4; ++i)
        bytes[i] = static_cast<juce::uint8> ((total >> (8 * (4 - i))) & 0xff);
}

/** What an independent reader says of a damaged file. */
enum class Reference
{
    none,
    soxRefuses, // libsndfile, through sox, will not open it
    flacTestFails // the reference decoder finds it damaged
};

bool referenceRefuses (Reference reference, const juce::File& input)
{
    if (reference == Reference::soxRefuses)
        return cli::runTool ({ "sox", "--i", input.getFullPathName() }) != 0;
    return cli::runTool ({ "flac", "-t", "-s", input.getFullPathName() }) != 0;
}
class InputCheckTest : public CliFolderTest
{
};
} // namespace

// Damaged, lying and odd inputs, crafted from good ones. Every damaged file is refused with one
// line naming it and its fault, nothing written (where a reference reader exists, it refuses the
// file too); a header that under-states what the frames hold is read to the real end; a file is
// read as what it is, whatever its name.
TEST_F (InputCheckTest, TheCraftedInputBattery)
{
    const auto goodWav = file ("good.wav"), goodFlac = file ("good.flac"), goodAiff = file ("good.aiff"), goodAifc = file ("good.aifc");
    writeWithFramework (goodWav, test::makeMusicProgram (rate, seconds), rate, 24);
    juce::String why;
    ASSERT_EQ (cli::runTool ({ "flac", "-s", "-f", "-o", goodFlac.getFullPathName(), goodWav.getFullPathName() }, &why), 0)
        << "the flac tool is needed for this test: " << why;
    writeWithFramework (goodAiff, test::makeMusicProgram (rate, seconds), rate, 16);
    cli::convertWithSox (goodWav, goodAifc, { "-b", "16" });
    const auto wavBytes = cli::bytesOf (goodWav), flacBytes = cli::bytesOf (goodFlac), aiffBytes = cli::bytesOf (goodAiff);
    auto wav = chunksOf (wavBytes, false), aiff = chunksOf (aiffBytes, true);
    const auto& fmt = wav["fmt "];
    const auto& data = wav["data"];
    // An AIFF whose COMM chunk counts other frames than its SSND chunk holds.
    const auto aiffCounting = [&aiff] (int counted) {
        return [&aiff, counted] {
            auto comm = aiff["COMM"];
            const auto bigEndian = juce::ByteOrder::swapIfLittleEndian (static_cast<juce::uint32> (counted));
            comm.copyFrom (&bigEndian, 2, 4);
            return form (true, { chunk ("COMM", comm, true), chunk ("SSND", aiff["SSND"], true) });
        };
    };

    const auto flacEdited = [&flacBytes] (const std::function<void (juce::MemoryBlock&)>& edit) {
        return [&flacBytes, edit] (const juce::File& to) {
            auto bytes = flacBytes;
            edit (bytes);
            write (to, bytes);
        };
    };
    const auto bytes = [] (const std::function<juce::MemoryBlock()>& make) {
        return [make] (const juce::File& to) {
            write (to, make());
        };
    };
    const auto copyOf = [] (const juce::File& from) {
        return [from] (const juce::File& to) {
            ASSERT_TRUE (from.copyFileTo (to));
        };
    };

    struct Row
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        const char* refusal; // what the line says after the file's name; null: it is mastered
        Reference reference = Reference::none;
        const char* codec = nullptr; // what the master is, as FFmpeg names it (with no -o: beside the input)
    };
    const Row rows[] = {
        // Damaged FLAC: a frame in the middle broken, the file cut short, frames missing.
        { "bad-frame.flac", flacEdited ([] (juce::MemoryBlock& b) {
              for (size_t i = b.getSize() / 2; i < b.getSize() / 2 + 40; ++i)
                  b[i] = static_cast<char> (b[i] ^ 0x5a);
          }),
          "is damaged at 0:0", Reference::flacTestFails },
        { "cut.flac", flacEdited ([] (juce::MemoryBlock& b) { b.setSize (b.getSize() * 2 / 5); }),
          "is truncated: its header promises 0:02.0, the file holds 0:00.", Reference::flacTestFails },
        { "frames-missing.flac", flacEdited ([] (juce::MemoryBlock& b) { b.removeSection (b.getSize() * 2 / 5, b.getSize() / 5); }),
          "is damaged at 0:0", Reference::flacTestFails },
        { "not-flac-after-all.flac", bytes ([] {
              auto b = text (5000);
              b.copyFrom ("fLaC", 0, 4);
              return b;
          }),
          "is not a readable FLAC file" },
        // Damaged WAV and AIFF: no samples at all, an odd chunk without its pad byte, a form
        // whose length stops before the samples, samples before their format, a cut header.
        { "no-data.wav", bytes ([&] { return form (false, { chunk ("fmt ", fmt, false), chunk ("LIST", text (frames * 6), false) }); }),
          "holds no audio (it has no data chunk)", Reference::soxRefuses },
        { "odd-unpadded.wav", bytes ([&] {
              return form (false, { chunk ("fmt ", fmt, false), chunk ("note", text (5), false, false), chunk ("data", data, false) });
          }),
          "is damaged: its 'note' chunk has an odd length and no pad byte", Reference::soxRefuses },
        { "form-too-short.wav", bytes ([&] { return form (false, { chunk ("fmt ", fmt, false), chunk ("data", data, false) }, 4 + 24); }),
          "is damaged: its RIFF header ends before its samples" },
        { "data-first.wav", bytes ([&] { return form (false, { chunk ("data", data, false), chunk ("fmt ", fmt, false) }); }),
          "is damaged: its samples come before their fmt chunk" },
        { "cut-in-header.wav", bytes ([&] { return juce::MemoryBlock (wavBytes.getData(), 60); }),
          "is damaged or cut short: its 'JUNK' chunk runs past the end of the file", Reference::soxRefuses },
        { "no-ssnd.aiff", bytes ([&] { return form (true, { chunk ("COMM", aiff["COMM"], true), chunk ("ANNO", text (frames * 4), true) }); }),
          "holds no audio (it has no SSND chunk)", Reference::soxRefuses },
        { "comm-says-more.aiff", bytes (aiffCounting (frames * 3)), "is truncated: its header promises 0:06.0, the file holds 0:02.0" },
        { "odd-unpadded.aiff", bytes ([&] {
              return form (true, { chunk ("COMM", aiff["COMM"], true), chunk ("ANNO", text (7), true, false), chunk ("SSND", aiff["SSND"], true) });
          }),
          "is damaged: its 'ANNO' chunk has an odd length and no pad byte" },
        // Compressed forms the readers do not take.
        { "alaw.wav", [&] (const juce::File& to) { cli::convertWithSox (goodWav, to, { "-e", "a-law" }); },
          "is compressed (WAV format 0x0006); only PCM and float WAV files are read" },
        { "ulaw.aifc", [&] (const juce::File& to) {
             auto b = cli::bytesOf (goodAifc);
             const auto at = find (b, "NONE");
             ASSERT_GT (at, 0);
             b.copyFrom ("ulaw", at, 4);
             write (to, b);
         },
          "is compressed (AIFF-C 'ulaw'); only uncompressed and 32-bit float AIFF-C files are read" },
        { "double.wav", [&] (const juce::File& to) { cli::convertWithSox (goodWav, to, { "-b", "64", "-e", "floating-point" }); }, "has 64-bit samples; only 8, 16, 24 and 32 bits are read" },
        // Not audio, or not a file.
        { "empty.wav", [] (const juce::File& to) { ASSERT_TRUE (to.create()); }, "not a readable WAV, AIFF or FLAC file" },
        { "text.flac", bytes ([] { return text (3000); }), "not a readable WAV, AIFF or FLAC file" },
        { "folder.wav", [] (const juce::File& to) { ASSERT_TRUE (to.createDirectory()); }, "is a folder, not an audio file" },
#if JUCE_LINUX || JUCE_MAC
        { "pipe.wav", [] (const juce::File& to) { ASSERT_EQ (cli::runTool ({ "mkfifo", to.getFullPathName() }), 0); }, "is not a regular file (a pipe or a device?); give an audio file" },
#endif
        { "missing.wav", [] (const juce::File&) {}, "no such file" },

        // Read to their real end: a FLAC header or an AIFF's COMM chunk that under-states the
        // length, or a FLAC header that leaves it open.
        { "header-says-less.flac", flacEdited ([] (juce::MemoryBlock& b) { setFlacLength (b, frames / 3); }), nullptr, Reference::none, "flac" },
        { "comm-says-less.aiff", bytes (aiffCounting (frames / 3)), nullptr, Reference::none, "pcm_s16be" },
        { "length-unknown.flac", flacEdited ([] (juce::MemoryBlock& b) { setFlacLength (b, 0); }), nullptr, Reference::none, "flac" },
        { "id3-tagged.flac", flacEdited ([] (juce::MemoryBlock& b) {
              const char tag[] = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20 };
              juce::MemoryBlock tagged (tag, sizeof (tag));
              tagged.append (juce::MemoryBlock (20, true).getData(), 20);
              tagged.append (b.getData(), b.getSize());
              b = tagged;
          }),
          nullptr, Reference::none, "flac" },
        // Odd chunks done right, and chunks after the samples.
        { "odd-padded.wav", bytes ([&] {
              return form (false, { chunk ("fmt ", fmt, false), chunk ("note", text (5), false), chunk ("data", data, false) });
          }),
          nullptr, Reference::none, "pcm_s24le" },
        { "chunk-after.wav", bytes ([&] {
              return form (false, { chunk ("fmt ", fmt, false), chunk ("data", data, false), chunk ("LIST", text (301), false) });
          }),
          nullptr, Reference::none, "pcm_s24le" },
        { "rf64.wav", [&] (const juce::File& to) {
             ASSERT_EQ (cli::runTool ({ "ffmpeg", "-nostdin", "-v", "error", "-i", goodWav.getFullPathName(), "-c:a", "pcm_s24le", "-rf64",
                                        "always", to.getFullPathName() }),
                        0);
         },
          nullptr, Reference::none, "pcm_s24le" },
        // Names that lie: read as what they are, written as their name says.
        { "wav-named.flac", copyOf (goodWav), nullptr, Reference::none, "flac" },
        { "flac-named.wav", copyOf (goodFlac), nullptr, Reference::none, "pcm_s24le" },
        { "aiff-named.wav", copyOf (goodAiff), nullptr, Reference::none, "pcm_s16le" },
        { "aifc-named.aif", copyOf (goodAifc), nullptr, Reference::none, "pcm_s16be" },
        { "plain.aifc", copyOf (goodAifc), nullptr, Reference::none, "pcm_s16be" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto input = file (juce::String ("in-") + row.name);
        row.make (input);
        const auto before = namesInFolder();
        const auto run = test::runMasterCommand ({ input.getFullPathName() });
        EXPECT_EQ (run.err.find ("JUCE"), std::string::npos) << run.err;

        if (row.refusal != nullptr)
        {
            const auto line = "sprael-master: " + input.getFullPathName().toStdString() + ": ";
            EXPECT_EQ (run.status, 1);
            EXPECT_EQ (run.err.rfind (line, 0), 0u) << run.err;
            EXPECT_NE (run.err.find (row.refusal, line.size()), std::string::npos) << run.err;
            EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << run.err;
            EXPECT_TRUE (run.out.empty()) << run.out;
            EXPECT_EQ (namesInFolder(), before);
            if (row.reference != Reference::none)
            {
                EXPECT_TRUE (referenceRefuses (row.reference, input)) << "the reference reads it: the crafted file is not damaged";
            }
            continue;
        }

        ASSERT_EQ (run.status, 0) << run.err;
        const auto output = input.getSiblingFile (input.getFileNameWithoutExtension() + "-mastered" + input.getFileExtension());
        const auto master = cli::decodeWithFfmpeg (output);
        EXPECT_EQ (master.codec, row.codec);
        EXPECT_EQ (master.audio.getNumSamples(), frames);
        EXPECT_EQ (cli::decodeWithFfmpeg (input).audio.getNumSamples(), frames); // the reference reads as far
        output.deleteFile();
    }
}
} // namespace sprael::offline
