#include "offline/cli/InputCheck.h"

#include "offline/cli/FlacFileReader.h"
#include "offline/cli/SampleChunk.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

namespace sprael::offline
{
/** 4:08:33.0, 10:00.0 or 0:04.0. */
juce::String minutesAndSeconds (double seconds)
{
    const auto tenths = static_cast<juce::int64> (std::floor (seconds * 10.0));
    const auto minutes = tenths / 600;
    const auto secondsText = juce::String ((tenths % 600) / 10).paddedLeft ('0', 2) + "." + juce::String (tenths % 10);
    if (minutes < 60)
        return juce::String (minutes) + ":" + secondsText;
    return juce::String (minutes / 60) + ":" + juce::String (minutes % 60).paddedLeft ('0', 2) + ":" + secondsText;
}

namespace
{
using Container = FileFormat::Container;

constexpr double lowestRate = 44100.0;
constexpr double highestRate = 192000.0;

/** Only a regular file can be read: opening a pipe waits for a writer that may never come. */
juce::String checkIsFile (const juce::File& input)
{
    std::error_code error;
    const std::filesystem::path path (reinterpret_cast<const char8_t*> (input.getFullPathName().toRawUTF8()));
    const auto type = std::filesystem::status (path, error).type();
    if (type == std::filesystem::file_type::regular)
        return {};
    if (type == std::filesystem::file_type::not_found)
        return "no such file";
    if (type == std::filesystem::file_type::directory)
        return "is a folder, not an audio file";
    return "is not a regular file (a pipe or a device?); give an audio file";
}

/** What the file's first bytes say it is, whatever its name. */
std::optional<Container> containerOf (juce::InputStream& stream)
{
    char head[12] {};
    const bool read = stream.read (head, 12) == 12;
    stream.setPosition (0);
    if (! read)
        return std::nullopt;
    const auto at = [&head] (int offset, const char* id) {
        return std::memcmp (head + offset, id, 4) == 0;
    };
    if ((at (0, "RIFF") || at (0, "RF64")) && at (8, "WAVE"))
        return Container::wav;
    if (at (0, "FORM") && (at (8, "AIFF") || at (8, "AIFC")))
        return Container::aiff;
    if (at (0, "fLaC"))
        return Container::flac;
    // A FLAC file may start with an ID3v2 tag (its length in 7-bit bytes after a 10-byte header).
    if (std::memcmp (head, "ID3", 3) == 0)
    {
        juce::int64 tagLength = 10 + ((head[5] & 0x10) != 0 ? 10 : 0);
        for (int i = 6; i < 10; ++i)
            tagLength += static_cast<juce::int64> (head[i] & 0x7f) << (7 * (9 - i));
        char id[4] {};
        const bool flac = stream.setPosition (tagLength) && stream.read (id, 4) == 4 && std::memcmp (id, "fLaC", 4) == 0;
        stream.setPosition (0);
        if (flac)
            return Container::flac;
    }
    return std::nullopt;
}

juce::String truncated (const juce::AudioFormatReader& reader, juce::int64 promised, juce::int64 held)
{
    return "is truncated: its header promises " + minutesAndSeconds (static_cast<double> (promised) / reader.sampleRate)
           + ", the file holds " + minutesAndSeconds (static_cast<double> (held) / reader.sampleRate);
}

/** Where the framework's reader takes the samples from: reading the first frame leaves the stream
    just after it. */
juce::int64 readersSampleStart (juce::AudioFormatReader& reader, juce::int64 bytesPerFrame)
{
    const auto promised = reader.lengthInSamples;
    reader.lengthInSamples = std::max<juce::int64> (promised, 1);
    juce::AudioBuffer<float> frame (static_cast<int> (reader.numChannels), 1);
    reader.read (&frame, 0, 1, 0, true, true);
    reader.lengthInSamples = promised;
    return reader.input->getPosition() - bytesPerFrame;
}

/** Makes an uncompressed file's length the frames it really holds from where its samples start,
    or says why it cannot be trusted: the header may promise more (a copy cut short) or leave the
    length open (0 or 0xFFFFFFFF bytes, as recorders write while recording). An AIFF's COMM chunk
    counts its frames apart from the SSND chunk that holds them: where it counts fewer, the
    samples are read to the chunk's real end, as other readers do. */
juce::String checkLength (juce::AudioFormatReader& reader, const SampleChunk& samples)
{
    const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels * reader.bitsPerSample / 8);
    const auto held = std::max<juce::int64> (0, (reader.input->getTotalLength() - samples.start) / bytesPerFrame);
    if (held > 0 && readersSampleStart (reader, bytesPerFrame) != samples.start)
        return "cannot be read: its chunks are laid out in a way the WAV and AIFF reader does not follow";
    const auto promised = samples.promisedFrames >= 0 ? samples.promisedFrames : reader.lengthInSamples;
    const bool openLength = promised == 0 || reader.lengthInSamples == 0xffffffffLL / bytesPerFrame;
    if (openLength)
        reader.lengthInSamples = held;
    else if (held < promised)
        return truncated (reader, promised, held);
    else if (samples.chunkBytes >= 0)
        reader.lengthInSamples = std::max (promised, std::min (held, samples.chunkBytes / bytesPerFrame));
    return {};
}

/** The WAV and AIFF readers take whole bytes up to 32 bits only; another depth would be read as
    noise (and make the framework complain on the terminal). */
juce::String checkDepth (int bits)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "has " + juce::String (bits) + "-bit samples; only 8, 16, 24 and 32 bits are read";
    return {};
}

/** Opens a WAV or AIFF file, its chunks checked first. */
juce::String openUncompressed (std::unique_ptr<juce::FileInputStream> stream, bool aiff, OpenedInput& opened, SampleChunk& samples)
{
    if (const auto problem = SampleChunk::find (*stream, aiff, samples); problem.isNotEmpty())
        return problem;
    if (const auto problem = checkDepth (samples.bits); problem.isNotEmpty())
        return problem;
    stream->setPosition (0);
    if (aiff)
        opened.reader.reset (juce::AiffAudioFormat().createReaderFor (stream.release(), true));
    else
        opened.reader.reset (juce::WavAudioFormat().createReaderFor (stream.release(), true));
    if (opened.reader == nullptr)
        return juce::String ("is not a readable ") + (aiff ? "AIFF" : "WAV") + " file";
    opened.format.container = aiff ? (samples.aifc ? Container::aifc : Container::aiff) : Container::wav;
    return {};
}

/** Checks what the reader has of the file: its channels, rate and depth, then its length. */
juce::String checkReader (juce::AudioFormatReader& reader, Container container, const SampleChunk& samples)
{
    if (reader.numChannels < 1 || reader.numChannels > 2)
        return "has " + juce::String (reader.numChannels) + " channels; only mono and stereo are supported";
    if (reader.sampleRate < lowestRate || reader.sampleRate > highestRate)
        return "sample rate " + juce::String (reader.sampleRate) + " Hz is outside 44.1 to 192 kHz";
    if (container != Container::flac)
        if (const auto problem = checkDepth (static_cast<int> (reader.bitsPerSample)); problem.isNotEmpty())
            return problem;

    if (auto* flac = dynamic_cast<FlacFileReader*> (&reader))
    {
        if (flac->lengthInSamples < flac->promisedLength())
            return truncated (reader, flac->promisedLength(), flac->lengthInSamples);
    }
    else if (const auto problem = checkLength (reader, samples); problem.isNotEmpty())
        return problem;
    if (reader.lengthInSamples <= 0)
        return "holds no audio";
    if (reader.lengthInSamples > std::numeric_limits<int>::max() - 65536)
        return "is too long";
    return {};
}
} // namespace

juce::String openInput (const juce::File& input, OpenedInput& opened)
{
    if (const auto problem = checkIsFile (input); problem.isNotEmpty())
        return problem;
    auto stream = std::make_unique<juce::FileInputStream> (input);
    if (stream->failedToOpen())
        return "cannot be opened (" + stream->getStatus().getErrorMessage() + ")";

    const auto container = containerOf (*stream);
    if (! container)
        return "not a readable WAV, AIFF or FLAC file";
    SampleChunk samples;
    if (*container == Container::flac)
    {
        auto flac = std::make_unique<FlacFileReader> (stream.release());
        if (flac->fault().isNotEmpty())
            return flac->fault();
        opened.reader = std::move (flac);
        opened.format.container = Container::flac;
    }
    else if (const auto problem = openUncompressed (std::move (stream), *container == Container::aiff, opened, samples);
             problem.isNotEmpty())
        return problem;

    auto& reader = *opened.reader;
    opened.format.bits = static_cast<int> (reader.bitsPerSample);
    opened.format.floating = reader.usesFloatingPointData;
    return checkReader (reader, opened.format.container, samples);
}

juce::String readingFault (const juce::AudioFormatReader& reader, const juce::String& otherwise)
{
    if (const auto* flac = dynamic_cast<const FlacFileReader*> (&reader); flac != nullptr && flac->fault().isNotEmpty())
        return flac->fault();
    return otherwise;
}
} // namespace sprael::offline
