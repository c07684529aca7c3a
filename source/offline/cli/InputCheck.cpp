#include "offline/cli/InputCheck.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstring>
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
constexpr double lowestRate = 44100.0;
constexpr double highestRate = 192000.0;

/** The frames an uncompressed WAV or AIFF really holds, from where its data starts and how long
    the file is: the header may promise more (a copy cut short) or leave the length open (0 or
    0xFFFFFFFF bytes, as recorders write while recording). Empty for other formats. */
std::optional<juce::int64> framesHeld (juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels * reader.bitsPerSample / 8);
    if (reader.input == nullptr || bytesPerFrame <= 0 || ! (name.startsWith ("WAV") || name.startsWith ("AIFF")))
        return std::nullopt;

    // Reading the first frame leaves the stream just after it, which places the data's start.
    const auto promised = reader.lengthInSamples;
    reader.lengthInSamples = std::max<juce::int64> (promised, 1);
    juce::AudioBuffer<float> frame (static_cast<int> (reader.numChannels), 1);
    reader.read (&frame, 0, 1, 0, true, true);
    reader.lengthInSamples = promised;
    auto& stream = *reader.input;
    auto dataStart = stream.getPosition() - bytesPerFrame;

    // At the file's end that frame may not have been there at all: then the data's chunk header
    // ("data" and its size, or "SSND", its size, offset and block size) ends right here.
    if (stream.getPosition() == stream.getTotalLength())
    {
        const auto end = stream.getPosition();
        const auto headerAt = [&stream] (juce::int64 at, const char* id) {
            char bytes[4] {};
            return at >= 0 && stream.setPosition (at) && stream.read (bytes, 4) == 4 && std::memcmp (bytes, id, 4) == 0;
        };
        if (headerAt (end - 8, "data") || headerAt (end - 16, "SSND"))
            dataStart = end;
    }
    return std::max<juce::int64> (0, (stream.getTotalLength() - dataStart) / bytesPerFrame);
}

/** Whether a FLAC file's frames reach the given sample: the decoder seeks there (a search over
    the file's frames, no decoding pass). */
bool flacReaches (const juce::File& file, juce::int64 sample)
{
    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return true; // cannot tell: trust the header
    const auto ignoreFrame = [] (const FLAC__StreamDecoder*, const FLAC__Frame*, const FLAC__int32* const[], void*) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    const auto ignoreError = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
    };
    bool reached = false;
    if (FLAC__stream_decoder_init_file (decoder, file.getFullPathName().toRawUTF8(), ignoreFrame, nullptr, ignoreError, nullptr)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        reached = FLAC__stream_decoder_seek_absolute (decoder, static_cast<FLAC__uint64> (sample)) != 0;
    FLAC__stream_decoder_delete (decoder);
    return reached;
}

/** The frames a FLAC file really holds, when it holds fewer than its header promises (a search
    for the last sample its frames reach); empty when it holds them all. */
std::optional<juce::int64> flacFramesHeld (juce::AudioFormatReader& reader, const juce::File& file)
{
    if (! reader.getFormatName().startsWith ("FLAC") || reader.lengthInSamples <= 0
        || flacReaches (file, reader.lengthInSamples - 1))
        return std::nullopt;
    juce::int64 reached = 0, missing = reader.lengthInSamples - 1; // sample `reached` is there, `missing` is not
    if (! flacReaches (file, 0))
        return 0;
    while (missing - reached > 1)
    {
        const auto middle = reached + (missing - reached) / 2;
        (flacReaches (file, middle) ? reached : missing) = middle;
    }
    return reached + 1;
}

/** Makes the reader's length the audio the file really holds, or says why it cannot be trusted. */
juce::String checkLength (juce::AudioFormatReader& reader, const juce::File& file)
{
    const auto truncated = [&reader] (juce::int64 held) {
        return "is truncated: its header promises " + minutesAndSeconds (static_cast<double> (reader.lengthInSamples) / reader.sampleRate)
               + ", the file holds " + minutesAndSeconds (static_cast<double> (held) / reader.sampleRate);
    };
    if (const auto flacHeld = flacFramesHeld (reader, file))
        return truncated (*flacHeld);

    const auto held = framesHeld (reader);
    if (! held)
        return {};
    const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels * reader.bitsPerSample / 8);
    const bool openLength = reader.lengthInSamples == 0 || reader.lengthInSamples == 0xffffffffLL / bytesPerFrame;
    if (openLength)
        reader.lengthInSamples = *held;
    else if (*held < reader.lengthInSamples)
        return truncated (*held);
    return {};
}

} // namespace

juce::String openInput (const juce::File& input, juce::AudioFormatManager& formats, OpenedInput& opened)
{
    if (! input.existsAsFile())
        return "no such file";

    opened.reader.reset (formats.createReaderFor (input));
    auto& reader = opened.reader;
    if (reader == nullptr)
        return "not a readable WAV, AIFF or FLAC file";
    opened.format = formats.findFormatForFileExtension (input.getFileExtension());
    if (opened.format == nullptr)
        return "unsupported file type";
    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "has " + juce::String (reader->numChannels) + " channels; only mono and stereo are supported";
    if (reader->sampleRate < lowestRate || reader->sampleRate > highestRate)
        return "sample rate " + juce::String (reader->sampleRate) + " Hz is outside 44.1 to 192 kHz";
    // The WAV and AIFF readers take whole bytes only; another depth would be read as noise
    // (and make the framework complain on the terminal).
    const auto bits = reader->bitsPerSample;
    if (! reader->getFormatName().startsWith ("FLAC") && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "has " + juce::String (bits) + "-bit samples; only 8, 16, 24 and 32 bits are read";
    if (const auto problem = checkLength (*reader, input); problem.isNotEmpty())
        return problem;
    if (reader->lengthInSamples <= 0)
        return "holds no audio";
    if (reader->lengthInSamples > std::numeric_limits<int>::max() - 65536)
        return "is too long";
    return {};
}
} // namespace sprael::offline
