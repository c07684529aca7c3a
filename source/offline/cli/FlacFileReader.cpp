/*
 * Reads FLAC through libFLAC's stream decoder, whose callbacks fetch bytes from the input stream
 * and hand frames, metadata and errors to the reader. The constructor reads the header, finds how
 * far the frames really reach and resets the decoder. After that, readSamples() copies from a
 * reservoir that holds one decoded frame, refilled through takeFrame(). The mode decides what a
 * callback does: probing ignores frames and errors, counting tracks only how far the frames reach,
 * and reading fills the reservoir. Once problem is set, readSamples() fails.
 */
#include "offline/cli/FlacFileReader.h"

#include "offline/cli/InputCheck.h"

#include <cstring>

namespace sprael::offline
{
namespace
{
// libFLAC calls plain static functions, so the reader travels as the client pointer given when the
// stream is initialised.
FlacFileReader& readerOf (void* client)
{
    return *static_cast<FlacFileReader*> (client);
}

const char* describe (FLAC__StreamDecoderErrorStatus status)
{
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC)
        return "a frame is missing or broken";
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER)
        return "a frame's header is broken";
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH)
        return "a frame fails its checksum";
    if (status == FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM)
        return "a frame cannot be decoded";
    return "its metadata is broken";
}
} // namespace

FlacFileReader::FlacFileReader (juce::InputStream* source) : AudioFormatReader (source, "FLAC file")
{
    decoder = FLAC__stream_decoder_new();
    // The order matters: the stream must be initialised before its metadata is read, and
    // metadataRead() sets sampleRate during that run. A rate still at 0 means no usable stream
    // information came.
    if (decoder == nullptr
        || FLAC__stream_decoder_init_stream (decoder, readBytes, seekBytes, tellBytes, lengthInBytes, atEnd, frameDecoded, metadataRead,
                                             decoderError, this)
               != FLAC__STREAM_DECODER_INIT_STATUS_OK
        || ! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || sampleRate <= 0.0)
    {
        problem = "is not a readable FLAC file (its header is broken)";
        return;
    }
    reservoir.resize (numChannels);

    // The header's length is checked against the frames: a file cut short holds fewer, one
    // written by a recorder that never came back to it more (or says 0, not known).
    promised = lengthInSamples;
    juce::int64 held = 0;
    // One seek to the last promised sample tells whether the file was cut short, and only then is
    // the search needed. If not even sample 0 is there, the search returns -1 and held becomes 0.
    if (promised > 0 && ! reaches (promised - 1))
        held = lastSampleReached() + 1;
    else
    {
        // The seek has shown that the promised samples are there, and its frame went by uncounted
        // in probing mode, so counting starts from the header's length and can only raise it. A
        // header that says 0 starts from 0.
        framesEnd = promised;
        countFramesToTheEnd();
        held = framesEnd;
        if (promised == 0)
            promised = held;
    }

    // Back to the first frame (reading the header again sets the header's length).
    mode = Mode::reading;
    if (problem.isEmpty() && ! (FLAC__stream_decoder_reset (decoder) && FLAC__stream_decoder_process_until_end_of_metadata (decoder)))
        problem = "cannot be read (the decoder does not start)";
    lengthInSamples = held;
}

FlacFileReader::~FlacFileReader()
{
    if (decoder != nullptr)
        FLAC__stream_decoder_delete (decoder);
}

// Seeking decodes the frame that holds the sample. In probing mode that leaves problem and the
// reservoir alone, but it moves the decoder and leaves the mode at probing, so the caller must set
// the mode it needs next.
bool FlacFileReader::reaches (juce::int64 sample)
{
    mode = Mode::probing;
    if (FLAC__stream_decoder_seek_absolute (decoder, static_cast<FLAC__uint64> (sample)))
        return true;
    FLAC__stream_decoder_flush (decoder); // a failed seek leaves the decoder waiting for this
    return false;
}

/** The last sample the frames reach, when the header promises more (a search, no decoding pass). */
juce::int64 FlacFileReader::lastSampleReached()
{
    if (! reaches (0))
        return -1;
    juce::int64 reached = 0, missing = promised - 1; // sample `reached` is there, `missing` is not
    // Halves the gap until the two are neighbours. With 1000 samples promised and 600 held, the
    // middles are 499 (there), 749 and 624 (not there) and so on, until reached is 599 and missing
    // is 600.
    while (missing - reached > 1)
    {
        const auto middle = reached + (missing - reached) / 2;
        (reaches (middle) ? reached : missing) = middle;
    }
    return reached;
}

/** Decodes from where the decoder stands to the end of the file, every frame checked. */
void FlacFileReader::countFramesToTheEnd()
{
    mode = Mode::counting;
    // With no length in the header no seek was made, so the decoder still stands at the first
    // frame and the whole file is decoded here. The loop below then finds the end of the stream
    // already reached.
    if (promised == 0 && ! FLAC__stream_decoder_process_until_end_of_stream (decoder))
        problem = "cannot be read to the end";
    // After a seek, the decoder stands just past the frame that holds the header's last sample.
    while (problem.isEmpty() && FLAC__stream_decoder_get_state (decoder) != FLAC__STREAM_DECODER_END_OF_STREAM)
        if (! FLAC__stream_decoder_process_single (decoder))
            problem = "cannot be read to the end";
}

// Keeps the first problem and drops later ones. The place is the end of the last good frame:
// framesEnd while counting, otherwise the end of the reservoir. At 48000 Hz, sample 4320000 is 90
// seconds in.
void FlacFileReader::noteDamage (const juce::String& what)
{
    if (problem.isEmpty())
    {
        const auto at = mode == Mode::counting ? framesEnd : reservoirStart + reservoirLength;
        problem = "is damaged at " + minutesAndSeconds (static_cast<double> (at) / sampleRate) + " (" + what + ")";
    }
}

// Each round either copies what the reservoir holds of the request or replaces the reservoir. With
// frames of 4096 and samples 0 to 4095 held, a request for 5000 from 4000 copies 96, then 4096
// from the second frame and 808 from the third.
bool FlacFileReader::readSamples (int* const* destSamples, int numDestChannels, int startOffsetInDestBuffer,
                                  juce::int64 startSampleInFile, int numSamples)
{
    while (numSamples > 0)
    {
        if (problem.isNotEmpty())
            return false;
        const auto offset = startSampleInFile - reservoirStart;
        if (offset >= 0 && offset < reservoirLength)
        {
            const int n = std::min (numSamples, reservoirLength - static_cast<int> (offset));
            for (size_t c = 0; c < static_cast<size_t> (numDestChannels); ++c)
                if (destSamples[c] != nullptr)
                {
                    const auto& channel = reservoir[std::min (c, reservoir.size() - 1)]; // mono read as stereo repeats it
                    std::memcpy (destSamples[c] + startOffsetInDestBuffer, channel.data() + offset, static_cast<size_t> (n) * sizeof (int));
                }
            startOffsetInDestBuffer += n;
            startSampleInFile += n;
            numSamples -= n;
            continue;
        }

        // Reading straight on only decodes the next frame; any other position needs a seek.
        const bool next = offset == reservoirLength;
        // Both are set before the decoder runs, because takeFrame() checks the new frame against
        // them. After a seek libFLAC hands over the frame cut to begin at the sample asked for, so
        // the same check fits both ways.
        reservoirStart = startSampleInFile;
        reservoirLength = 0;
        const bool decoded = next ? FLAC__stream_decoder_process_single (decoder) != 0
                                  : FLAC__stream_decoder_seek_absolute (decoder, static_cast<FLAC__uint64> (startSampleInFile)) != 0;
        // The decoder can report success without delivering a frame, as at the end of the stream.
        // Without the test for an empty reservoir the loop would go round for ever.
        if (problem.isEmpty() && (! decoded || reservoirLength == 0))
            noteDamage ("the frames end early");
    }
    return true;
}

void FlacFileReader::takeFrame (const FLAC__Frame& frame, const FLAC__int32* const buffer[])
{
    const auto first = static_cast<juce::int64> (frame.header.number.sample_number);
    const auto length = static_cast<int> (frame.header.blocksize);
    // The reservoir and the shift below follow the header, so a frame with fewer channels would be
    // read past its buffers and one of another depth would come out at the wrong level.
    if (frame.header.channels != numChannels || frame.header.bits_per_sample != bitsPerSample)
        return noteDamage ("a frame does not match the stream");
    if (mode == Mode::counting)
    {
        framesEnd = std::max (framesEnd, first + length);
        return;
    }
    // A frame must begin exactly where the reservoir ends, or a gap would be played as if it were
    // continuous.
    if (first != reservoirStart + reservoirLength)
        return noteDamage ("frames are missing");
    // Full-scale ints, as the framework's readers hand them on.
    const int shift = 32 - static_cast<int> (bitsPerSample);
    for (size_t c = 0; c < reservoir.size(); ++c)
    {
        auto& channel = reservoir[c];
        channel.resize (static_cast<size_t> (length));
        // Shifting as unsigned keeps negative samples well defined: at 16 bits, 1000 becomes
        // 65536000 and -1 becomes -65536.
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = static_cast<int> (static_cast<juce::uint32> (buffer[c][i]) << shift);
    }
    reservoirLength = length;
}

FLAC__StreamDecoderReadStatus FlacFileReader::readBytes (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
{
    // The cap keeps the count within an int. A failed read, which returns a negative number,
    // counts as no bytes and so looks like the end of the stream to the decoder.
    const auto got = readerOf (client).input->read (buffer, static_cast<int> (std::min<size_t> (*bytes, 1 << 30)));
    *bytes = static_cast<size_t> (std::max (got, 0));
    return *bytes > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus FlacFileReader::seekBytes (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
{
    return readerOf (client).input->setPosition (static_cast<juce::int64> (offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                    : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}

FLAC__StreamDecoderTellStatus FlacFileReader::tellBytes (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<FLAC__uint64> (readerOf (client).input->getPosition());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FlacFileReader::lengthInBytes (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
{
    *length = static_cast<FLAC__uint64> (readerOf (client).input->getTotalLength());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FlacFileReader::atEnd (const FLAC__StreamDecoder*, void* client)
{
    return readerOf (client).input->isExhausted();
}

FLAC__StreamDecoderWriteStatus FlacFileReader::frameDecoded (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                             const FLAC__int32* const buffer[], void* client)
{
    auto& reader = readerOf (client);
    // The decoder is told to continue even when takeFrame() notes damage; the callers look at
    // problem once the call returns.
    if (reader.mode != Mode::probing)
        reader.takeFrame (*frame, buffer);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Runs once for the first header and again after the constructor's reset. The other metadata
// blocks are passed over.
void FlacFileReader::metadataRead (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
{
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO)
        return;
    auto& reader = readerOf (client);
    const auto& info = metadata->data.stream_info;
    reader.sampleRate = info.sample_rate;
    reader.numChannels = info.channels;
    reader.bitsPerSample = info.bits_per_sample;
    reader.lengthInSamples = static_cast<juce::int64> (info.total_samples);
}

void FlacFileReader::decoderError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client)
{
    auto& reader = readerOf (client);
    // Probing seeks past the end of a shortened file, where errors are expected. Noting one would
    // make every later read fail.
    if (reader.mode != Mode::probing)
        reader.noteDamage (describe (status));
}
} // namespace sprael::offline
