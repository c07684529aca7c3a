/*
 * Encodes full-scale 32-bit ints to FLAC through libFLAC, whose callbacks write, seek and tell on
 * the JUCE stream given to the constructor. The constructor sets up the encoder, write() shifts
 * each block down to the file's depth and hands it over, and the destructor finishes the stream. A
 * null encoder marks a failed setup, after which write() refuses.
 */
#include "offline/cli/FlacFileWriter.h"

#include <FLAC/stream_encoder.h>

namespace sprael::offline
{
namespace
{
juce::OutputStream& streamOf (void* writer)
{
    return *static_cast<juce::OutputStream*> (writer);
}

FLAC__StreamEncoderWriteStatus writeBytes (const FLAC__StreamEncoder*, const FLAC__byte bytes[], size_t count, uint32_t, uint32_t, void* out)
{
    return streamOf (out).write (bytes, count) ? FLAC__STREAM_ENCODER_WRITE_STATUS_OK : FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
}

FLAC__StreamEncoderSeekStatus seekTo (const FLAC__StreamEncoder*, FLAC__uint64 offset, void* out)
{
    return streamOf (out).setPosition (static_cast<juce::int64> (offset)) ? FLAC__STREAM_ENCODER_SEEK_STATUS_OK
                                                                          : FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
}

FLAC__StreamEncoderTellStatus tell (const FLAC__StreamEncoder*, FLAC__uint64* offset, void* out)
{
    *offset = static_cast<FLAC__uint64> (streamOf (out).getPosition());
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}
} // namespace

FlacFileWriter::FlacFileWriter (juce::OutputStream* destination, double rate, int channels, int bits)
    : AudioFormatWriter (destination, "FLAC file", rate, static_cast<unsigned int> (channels), static_cast<unsigned int> (bits)),
      shifted (static_cast<size_t> (channels))
{
    encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr)
        return;
    // libFLAC takes these settings only before the stream is initialised.
    FLAC__stream_encoder_set_channels (encoder, numChannels);
    FLAC__stream_encoder_set_bits_per_sample (encoder, bitsPerSample);
    FLAC__stream_encoder_set_sample_rate (encoder, static_cast<uint32_t> (sampleRate));
    FLAC__stream_encoder_set_compression_level (encoder, 5); // the library's default, as the framework's writer uses
    if (FLAC__stream_encoder_init_stream (encoder, writeBytes, seekTo, tell, nullptr, output) != FLAC__STREAM_ENCODER_INIT_STATUS_OK)
    {
        // Deleting and clearing the encoder is what makes isOpen() report the failure.
        FLAC__stream_encoder_delete (encoder);
        encoder = nullptr;
    }
}

// Runs before the base class deletes the stream, so the encoder can still write to it.
FlacFileWriter::~FlacFileWriter()
{
    if (encoder == nullptr)
        return;
    // Finishing writes the last frames and, seeking back, the stream's length and checksum.
    FLAC__stream_encoder_finish (encoder);
    FLAC__stream_encoder_delete (encoder);
}

bool FlacFileWriter::write (const int** samples, int numSamples)
{
    if (encoder == nullptr || failed)
        return false;
    // At 8 bits the shift is 24, so 0x7f000000 becomes 127.
    const int shift = 32 - static_cast<int> (bitsPerSample);
    std::vector<const FLAC__int32*> channels;
    for (size_t c = 0; c < shifted.size(); ++c)
    {
        auto& channel = shifted[c];
        channel.resize (static_cast<size_t> (numSamples));
        // A null channel is written as silence.
        for (size_t i = 0; i < channel.size(); ++i)
            channel[i] = samples[c] != nullptr ? samples[c][i] >> shift : 0;
        channels.push_back (channel.data());
    }
    // A failure sticks: later calls return false without touching the encoder.
    failed = FLAC__stream_encoder_process (encoder, channels.data(), static_cast<uint32_t> (numSamples)) == 0;
    return ! failed;
}
} // namespace sprael::offline
