/*
 * Encodes float audio with FFmpeg into a complete file in memory, and decodes such a file back to
 * floats. For encoding, openEncoder() checks the settings and opens the codec, FrameFeeder
 * converts and cuts the samples into frames, and Muxer encodes them and writes the packets into a
 * MemoryFile. For decoding, decodeStream() reads a MemoryFile and Gatherer collects the samples
 * per channel. Faults travel as text in an `error` string, empty on success, and the public
 * methods combine these two paths.
 */
#include "offline/delivery/LossyCodec.h"

#include "dsp/meters/TruePeak.h"

// FFmpeg's headers are plain C and do not declare C linkage themselves; without this the linker
// would look for C++ names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace sprael::offline
{
namespace
{
// FFmpeg's messages never reach the terminal; the last error of this thread is kept, to say why
// an encoder refused.
thread_local std::array<char, 256> lastMessage {};

// FFmpeg calls this on whichever thread logs, so a message from a thread the encoder started
// itself does not reach the caller's copy. Lower levels are graver: warnings and chatter are
// dropped here.
void keepLastError (void* context, int level, const char* format, va_list arguments)
{
    if (level > AV_LOG_ERROR)
        return;
    // At 0 the line is written without the prefix that names the context and its address.
    int printPrefix = 0;
    av_log_format_line2 (context, level, format, arguments, lastMessage.data(), static_cast<int> (lastMessage.size()),
                         &printPrefix);
}

void silenceFfmpeg()
{
    // The callback is one setting for the whole process, so the first thread to arrive sets it for
    // the others.
    static std::once_flag once;
    std::call_once (once, [] { av_log_set_callback (keepLastError); });
}

juce::String takeLastMessage()
{
    auto text = juce::String::fromUTF8 (lastMessage.data()).trim();
    // Emptied once read, so that an old message is not given as the reason for a later refusal.
    lastMessage[0] = '\0';
    return text;
}

juce::String kiloHertzNumber (double rate)
{
    // A decimal is asked for when the rate is not a whole number of kilohertz: 44100 gives 44.1,
    // while 48000 needs none.
    return juce::String (rate / 1000.0, rate == std::floor (rate / 1000.0) * 1000.0 ? 0 : 1);
}

juce::String kiloHertz (double rate)
{
    return kiloHertzNumber (rate) + " kHz";
}

juce::String channelsText (int channels)
{
    return channels == 1 ? "mono" : channels == 2 ? "stereo"
                                                  : juce::String (channels) + " channels";
}

// One deleter for the FFmpeg types held here. Most of the free functions take the pointer's
// address and null it; that touches the local copy alone, as unique_ptr is already letting go of
// its own.
struct Free
{
    void operator() (AVCodecContext* p) const { avcodec_free_context (&p); }
    void operator() (AVFrame* p) const { av_frame_free (&p); }
    void operator() (AVPacket* p) const { av_packet_free (&p); }
    void operator() (SwrContext* p) const { swr_free (&p); }
    void operator() (AVAudioFifo* p) const { av_audio_fifo_free (p); }
    void operator() (AVIOContext* p) const
    {
        // avio_context_free() leaves the buffer behind, and FFmpeg may have replaced the one
        // memoryIo() allocated, so the context's current buffer is freed. Reading p is fine here
        // because unique_ptr does not call its deleter for null.
        av_freep (&p->buffer);
        avio_context_free (&p);
    }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

/** A file in memory that FFmpeg writes or reads through callbacks, seekable. */
struct MemoryFile
{
    std::vector<std::uint8_t> bytes;
    // Where the next read or write takes place. It is not necessarily the end: a muxer may go back
    // to fill in sizes in its header.
    std::int64_t position = 0;

#if LIBAVFORMAT_VERSION_MAJOR < 61
    // libavformat 61 made the data const in the callback's type, and the function pointer has to
    // match the type exactly.
    static int write (void* opaque, std::uint8_t* data, int size)
#else
    static int write (void* opaque, const std::uint8_t* data, int size)
#endif
    {
        auto& file = *static_cast<MemoryFile*> (opaque);
        const auto end = static_cast<size_t> (file.position) + static_cast<size_t> (size);
        // Grows only past the present end, so rewriting a header keeps what follows: 4 bytes at
        // position 10 of a 100-byte file leave it at 100 bytes.
        if (end > file.bytes.size())
            file.bytes.resize (end);
        std::memcpy (file.bytes.data() + file.position, data, static_cast<size_t> (size));
        file.position = static_cast<std::int64_t> (end);
        return size;
    }

    static int read (void* opaque, std::uint8_t* data, int size)
    {
        auto& file = *static_cast<MemoryFile*> (opaque);
        const auto left = static_cast<std::int64_t> (file.bytes.size()) - file.position;
        // The end has to be reported as AVERROR_EOF, since FFmpeg does not accept 0 from a read
        // callback as the end of a file.
        if (left <= 0)
            return AVERROR_EOF;
        const auto n = static_cast<int> (std::min<std::int64_t> (left, size));
        std::memcpy (data, file.bytes.data() + file.position, static_cast<size_t> (n));
        file.position += n;
        return n;
    }

    static std::int64_t seek (void* opaque, std::int64_t offset, int whence)
    {
        auto& file = *static_cast<MemoryFile*> (opaque);
        const auto size = static_cast<std::int64_t> (file.bytes.size());
        // AVSEEK_FORCE is a flag that may be added to `whence`; it is masked out so that the cases
        // match. AVSEEK_SIZE asks for the length and leaves the position alone.
        switch (whence & ~AVSEEK_FORCE)
        {
            case AVSEEK_SIZE:
                return size;
            case SEEK_SET:
                file.position = offset;
                break;
            case SEEK_CUR:
                file.position += offset;
                break;
            case SEEK_END:
                file.position = size + offset;
                break;
            default:
                return -1;
        }
        return file.position;
    }
};

// The returned context keeps the address of `file`, which must therefore stay in place and outlive
// it. The buffer comes from av_malloc() because FFmpeg may reallocate or free it with its own
// functions.
Owned<AVIOContext> memoryIo (MemoryFile& file, bool writing)
{
    constexpr int bufferSize = 1 << 16;
    auto* buffer = static_cast<unsigned char*> (av_malloc (bufferSize));
    if (buffer == nullptr)
        return nullptr;
    auto* io = avio_alloc_context (buffer, bufferSize, writing ? 1 : 0, &file, writing ? nullptr : MemoryFile::read,
                                   writing ? MemoryFile::write : nullptr, MemoryFile::seek);
    // No context has taken the buffer over, so it is still to be freed here.
    if (io == nullptr)
        av_free (buffer);
    return Owned<AVIOContext> (io);
}

// The bitrates an MPEG-1 layer III stream can have (32, 44.1 and 48 kHz).
constexpr std::array<int, 14> mp3Bitrates { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };

// The outer loop runs over the wanted formats, so planar float wins over interleaved whatever
// order the encoder lists them in. An encoder with neither gets its own first format, to which
// FrameFeeder converts; one without a list is given planar float.
AVSampleFormat floatFormatFor (const AVCodec& codec)
{
    for (const auto wanted : { AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT })
        for (const auto* f = codec.sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == wanted)
                return wanted;
    return codec.sample_fmts != nullptr ? codec.sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
}

/** The encoder of `description` opened for this audio, or why it cannot be. */
struct OpenEncoder
{
    // Null whenever `error` has text; encode() tests for that.
    Owned<AVCodecContext> context;
    juce::String error;
};

juce::String bitrateRefusal (const LossyCodec::Description& d, int kbps, int rate, int channels)
{
    // 0 stands for coding by quality, which has no bitrate to check.
    if (kbps == 0)
        return {};
    switch (d.format)
    {
        case LossyCodec::Format::mp3:
            // The list holds for 32 kHz and up. Lower rates belong to other MPEG versions with
            // other bitrates, and are left for the encoder to judge when it opens.
            if (rate >= 32000 && std::find (mp3Bitrates.begin(), mp3Bitrates.end(), kbps) == mp3Bitrates.end())
                return "MP3 takes 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320 kb/s, not "
                       + juce::String (kbps);
            break;
        case LossyCodec::Format::aac:
        {
            // The encoder's ceiling: 6144 bits per channel and frame of 1024 samples.
            const int most = 6144 * channels * rate / 1024 / 1000;
            // Stereo at 48 kHz gives 6144 * 2 * 48000 / 1024 / 1000 = 576 kb/s; mono at 44.1 kHz
            // gives 264, the fraction dropped.
            if (kbps < 8 || kbps > most)
                return "FFmpeg's AAC encoder takes 8 to " + juce::String (most) + " kb/s for " + channelsText (channels)
                       + " at " + kiloHertz (rate) + ", not " + juce::String (kbps);
            break;
        }
        case LossyCodec::Format::opus:
            // That is up to 256 kb/s for mono and 512 for stereo.
            if (kbps < 6 || kbps > 256 * channels)
                return "libopus takes 6 to " + juce::String (256 * channels) + " kb/s for " + channelsText (channels)
                       + ", not " + juce::String (kbps);
            break;
        case LossyCodec::Format::vorbis:
            break; // libvorbis says for itself (at open)
    }
    return {};
}

juce::String rateRefusal (const LossyCodec::Description& d, const AVCodec& codec, int rate)
{
    // An encoder without a list states no limits here, so the decision is left to avcodec_open2().
    if (codec.supported_samplerates == nullptr)
        return {};
    // The list ends with a 0. The message names its lowest and highest entries, but a rate between
    // them that is not listed is refused too.
    int lowest = std::numeric_limits<int>::max(), highest = 0;
    for (const int* r = codec.supported_samplerates; *r != 0; ++r)
    {
        if (*r == rate)
            return {};
        lowest = std::min (lowest, *r);
        highest = std::max (highest, *r);
    }
    return juce::String (d.label) + " takes " + kiloHertzNumber (lowest) + " to " + kiloHertz (highest) + ", not "
           + kiloHertz (rate);
}

int codingRate (const LossyCodec::Description& d, double sampleRate)
{
    // Opus is coded at 48 kHz whatever the master's rate: FrameFeeder resamples to it, and a 44.1
    // kHz master comes back from roundTrip() at 48 kHz. The other formats keep the master's rate,
    // rounded to whole hertz.
    return d.format == LossyCodec::Format::opus ? 48000 : static_cast<int> (std::lround (sampleRate));
}

/** Why the system's FFmpeg cannot write the format at all, or nothing. */
juce::String missingFrom (const LossyCodec::Description& d)
{
    silenceFfmpeg();
    // Looked up by name rather than by codec, because FFmpeg may hold several encoders for one
    // format and the bitrate rules here are written for these.
    if (avcodec_find_encoder_by_name (d.encoder) == nullptr)
        return "this system's FFmpeg has no " + juce::String (d.label) + " encoder (" + d.encoder + ")";
    if (av_guess_format (d.muxer, nullptr, nullptr) == nullptr)
        return "this system's FFmpeg cannot write " + juce::String (d.label) + " files (" + d.muxer + ")";
    return {};
}

// Goes from the plain checks, which give readable refusals, to opening the encoder, which has the
// last word. check() and encode() both come through here, so they give the same answer for the
// same audio format.
OpenEncoder openEncoder (const LossyCodec::Description& d, int kbps, double sampleRate, int channels)
{
    silenceFfmpeg();
    if (channels < 1 || channels > 2)
        return { nullptr, juce::String (d.label) + " output takes mono or stereo, not " + channelsText (channels) };
    if (auto missing = missingFrom (d); missing.isNotEmpty())
        return { nullptr, missing };
    const auto* codec = avcodec_find_encoder_by_name (d.encoder);
    const int rate = codingRate (d, sampleRate);
    if (auto refusal = rateRefusal (d, *codec, rate); refusal.isNotEmpty())
        return { nullptr, refusal };
    if (auto refusal = bitrateRefusal (d, kbps, rate, channels); refusal.isNotEmpty())
        return { nullptr, refusal };

    Owned<AVCodecContext> context (avcodec_alloc_context3 (codec));
    if (context == nullptr)
        return { nullptr, "out of memory for the " + juce::String (d.label) + " encoder" };
    context->sample_rate = rate;
    // One tick is one sample, so the timestamps FrameFeeder sets are plain sample counts.
    context->time_base = { 1, rate };
    context->sample_fmt = floatFormatFor (*codec);
    av_channel_layout_default (&context->ch_layout, channels);
    if (kbps > 0)
        context->bit_rate = static_cast<std::int64_t> (kbps) * 1000;
    else
    {
        // Reached when neither the caller nor the format's table row gives a bitrate, as for
        // Vorbis by default. FFmpeg expects the quality in its lambda units, hence the factor.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = LossyCodec::vorbisQuality * FF_QP2LAMBDA;
    }
    // missingFrom() has already found this container, so the pointer is not null. Some containers,
    // such as the MP4 family, keep the codec's set-up data in the file header; the encoder has to
    // know before it opens, so that it hands the data over separately.
    const auto* container = av_guess_format (d.muxer, nullptr, nullptr);
    if ((container->flags & AVFMT_GLOBALHEADER) != 0)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Drops anything logged earlier on this thread, so that the reason read after a failure
    // belongs to this opening.
    takeLastMessage();
    if (avcodec_open2 (context.get(), codec, nullptr) < 0)
    {
        const auto why = takeLastMessage();
        const auto what = kbps > 0 ? juce::String (kbps) + " kb/s" : "quality " + juce::String (LossyCodec::vorbisQuality);
        return { nullptr, juce::String (d.encoder) + " refuses " + what + " for " + channelsText (channels) + " at "
                              + kiloHertz (rate) + (why.isNotEmpty() ? " (" + why + ")" : juce::String()) };
    }
    return { std::move (context), {} };
}

/** Encodes frames and writes the packets into a container in memory. */
class Muxer
{
public:
    // The encoder must already be open, as its parameters are copied into the stream. Any step
    // that fails returns early and leaves `ready` false, so isReady() has to be asked before
    // send() or finish().
    Muxer (const LossyCodec::Description& d, AVCodecContext& codecContext, const juce::String& title)
        : encoder (codecContext), io (memoryIo (file, true)), packet (av_packet_alloc())
    {
        if (io == nullptr || packet == nullptr
            || avformat_alloc_output_context2 (&format, nullptr, d.muxer, nullptr) < 0)
            return;
        format->pb = io.get();
        // No random stream serials or dates: the same input gives the same file.
        format->flags |= AVFMT_FLAG_BITEXACT | AVFMT_FLAG_CUSTOM_IO;
        stream = avformat_new_stream (format, nullptr);
        if (stream == nullptr || avcodec_parameters_from_context (stream->codecpar, &encoder) < 0)
            return;
        // Only a wish: avformat_write_header() may choose another time base, which is why send()
        // rescales each packet.
        stream->time_base = encoder.time_base;
        if (title.isNotEmpty())
        {
            // Containers differ in where tags live: with the stream in Ogg, with the file in MP4
            // and MP3. Setting both covers each of them.
            av_dict_set (&format->metadata, "title", title.toRawUTF8(), 0);
            av_dict_set (&stream->metadata, "title", title.toRawUTF8(), 0);
        }
        ready = avformat_write_header (format, nullptr) >= 0;
    }

    // Also accepts the null left by a failed constructor. The context does not own the custom
    // `io`, which is freed afterwards with the other members.
    ~Muxer() { avformat_free_context (format); }

    // `io` holds the address of `file`, so a copy would write into the original's bytes.
    Muxer (const Muxer&) = delete;
    Muxer& operator= (const Muxer&) = delete;

    bool isReady() const { return ready; }

    /** Encodes a frame (null: the end) and writes every packet that comes out. */
    bool send (const AVFrame* frame)
    {
        // The encoder's output was drained by the previous call, so it has room for another frame.
        if (avcodec_send_frame (&encoder, frame) < 0)
            return false;
        for (;;)
        {
            const int result = avcodec_receive_packet (&encoder, packet.get());
            // Both are normal ends: EAGAIN means that the encoder wants more input, EOF that it
            // has given everything after the null frame.
            if (result == AVERROR (EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return false;
            av_packet_rescale_ts (packet.get(), encoder.time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next round.
            if (av_interleaved_write_frame (format, packet.get()) < 0)
                return false;
        }
    }

    /** Completes the container; the file's bytes, or empty on a fault. */
    std::vector<std::uint8_t> finish()
    {
        // Comes after send (nullptr), when the last packets are in. The trailer may seek back to
        // complete earlier parts of the file.
        if (av_write_trailer (format) < 0)
            return {};
        // Pushes what is left in the I/O buffer into `file` before its bytes are moved out. The
        // move means that finish() can give the file once.
        avio_flush (io.get());
        return std::move (file.bytes);
    }

private:
    AVCodecContext& encoder;
    // Declared before `io`, which points to it: built first and destroyed last.
    MemoryFile file;
    Owned<AVIOContext> io;
    Owned<AVPacket> packet;
    AVFormatContext* format = nullptr;
    AVStream* stream = nullptr;
    bool ready = false;
};

/** Converts the float master to the encoder's sample format and rate and hands it on in frames
    of the encoder's size. */
class FrameFeeder
{
public:
    FrameFeeder (AVCodecContext& codecContext, double sampleRate, int channels, LossyCodec::Resampling resampling, Muxer& into)
        : encoder (codecContext), muxer (into), frame (av_frame_alloc())
    {
        // An encoder with a fixed frame size takes exactly that many samples in every frame but
        // the last. Where the size is free, 1024 is used.
        frameLength = encoder.frame_size > 0 && (encoder.codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) == 0
                          ? encoder.frame_size
                          : 1024;
        AVChannelLayout layout {};
        av_channel_layout_default (&layout, channels);
        SwrContext* converter = nullptr;
        // Both sides have the default layout for the same number of channels, so nothing is mixed;
        // only sample format and rate can change.
        const bool made = swr_alloc_set_opts2 (&converter, &encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate,
                                               &layout, AV_SAMPLE_FMT_FLTP, static_cast<int> (std::lround (sampleRate)), 0,
                                               nullptr)
                          >= 0;
        av_channel_layout_uninit (&layout);
        resampler.reset (converter);
        if (! made || frame == nullptr)
            return;
        // Where the rate changes: the SoX engine at its very high precision, or as the tool does.
        if (resampling == LossyCodec::Resampling::sox)
        {
            // Options take effect only if set before swr_init(). An FFmpeg built without libsoxr
            // fails there, which leaves `ready` false.
            av_opt_set_int (resampler.get(), "resampler", SWR_ENGINE_SOXR, 0);
            av_opt_set_double (resampler.get(), "precision", 28.0, 0);
        }
        // Four frames are just a start: convert() enlarges the FIFO as needed.
        fifo.reset (av_audio_fifo_alloc (encoder.sample_fmt, channels, frameLength * 4));
        ready = fifo != nullptr && swr_init (resampler.get()) >= 0;
    }

    bool isReady() const { return ready; }

    /** The master, in pieces; then the resampler's and the encoder's last samples. */
    bool feed (const juce::AudioBuffer<float>& audio)
    {
        // Working in pieces keeps the conversion buffer and the FIFO small however long the master
        // is.
        constexpr int piece = 8192;
        for (int start = 0; start < audio.getNumSamples(); start += piece)
        {
            const int n = std::min (piece, audio.getNumSamples() - start);
            // Two entries are enough, since openEncoder() refuses more than two channels.
            std::array<const std::uint8_t*, 2> in {};
            for (int c = 0; c < audio.getNumChannels(); ++c)
                in[static_cast<size_t> (c)] = reinterpret_cast<const std::uint8_t*> (audio.getReadPointer (c, start));
            if (! convert (in.data(), n) || ! sendFrames (false))
                return false;
        }
        // The order matters: the resampler's tail goes into the FIFO, the FIFO is emptied
        // including a short last frame, and then the null frame makes the encoder release what it
        // holds back. Ending earlier would cut off the end of the audio.
        return convert (nullptr, 0) && sendFrames (true) && muxer.send (nullptr);
    }

private:
    // Converts (in null: drains the resampler) into the FIFO.
    bool convert (const std::uint8_t* const* in, int n)
    {
        for (;;)
        {
            // An upper bound on what n more samples and those held back can give; swr_convert()
            // returns the real number.
            const int room = swr_get_out_samples (resampler.get(), n);
            if (room <= 0)
                return true;
            // The size asked for is the total, not the increase, so that the write below finds
            // room.
            if (av_audio_fifo_realloc (fifo.get(), av_audio_fifo_size (fifo.get()) + room) < 0)
                return false;
            std::uint8_t** data = nullptr;
            if (av_samples_alloc_array_and_samples (&data, nullptr, encoder.ch_layout.nb_channels, room,
                                                    encoder.sample_fmt, 0)
                < 0)
                return false;
            const int made = swr_convert (resampler.get(), data, room, const_cast<const std::uint8_t**> (in), n);
            const bool kept = made >= 0 && av_audio_fifo_write (fifo.get(), reinterpret_cast<void**> (data), made) == made;
            // data[0] is a single block holding the samples of all channels and `data` is the
            // array of pointers to them, hence two frees. Both come before the check, so a failure
            // does not leak them.
            av_freep (&data[0]);
            av_freep (&data);
            if (! kept)
                return false;
            // The input is taken whole by one call; a drain goes on until nothing comes.
            if (in != nullptr || made == 0)
                return true;
        }
    }

    // Sends whole frames; at the end also the last, shorter one.
    bool sendFrames (bool last)
    {
        while (av_audio_fifo_size (fifo.get()) >= frameLength || (last && av_audio_fifo_size (fifo.get()) > 0))
        {
            const int n = std::min (frameLength, av_audio_fifo_size (fifo.get()));
            // The encoder may still refer to the previous frame's samples. Letting go of them and
            // taking a new buffer leaves those untouched, but also clears the fields, which are
            // therefore set again for each frame.
            av_frame_unref (frame.get());
            frame->nb_samples = n;
            frame->format = encoder.sample_fmt;
            frame->sample_rate = encoder.sample_rate;
            if (av_channel_layout_copy (&frame->ch_layout, &encoder.ch_layout) < 0 || av_frame_get_buffer (frame.get(), 0) < 0)
                return false;
            if (av_audio_fifo_read (fifo.get(), reinterpret_cast<void**> (frame->data), n) != n)
                return false;
            // Frames of 1024 samples are stamped 0, 1024, 2048 and so on.
            frame->pts = samplesSent;
            samplesSent += n;
            if (! muxer.send (frame.get()))
                return false;
        }
        return true;
    }

    AVCodecContext& encoder;
    Muxer& muxer;
    Owned<AVFrame> frame;
    Owned<SwrContext> resampler;
    Owned<AVAudioFifo> fifo;
    int frameLength = 1024;
    std::int64_t samplesSent = 0;
    bool ready = false;
};

/** Decoded samples, gathered per channel as floats. */
class Gatherer
{
public:
    bool add (const AVFrame& frame)
    {
        const int channels = frame.ch_layout.nb_channels;
        // The decoder's sample format is known for certain only from a decoded frame, so the
        // converter is made on the first one. start() also refuses more than two channels, which
        // keeps `out` below within bounds.
        if (converter == nullptr && ! start (frame))
            return false;
        // The vectors are enlarged before their addresses are taken, since growing may move them.
        const auto first = samples.empty() ? 0 : samples[0].size();
        for (auto& channel : samples)
            channel.resize (first + static_cast<size_t> (frame.nb_samples));
        std::array<std::uint8_t*, 2> out {};
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t> (c)] = reinterpret_cast<std::uint8_t*> (samples[static_cast<size_t> (c)].data() + first);
        // Input and output rates are equal, so nothing is held back and each frame must give
        // exactly its own number of samples.
        return swr_convert (converter.get(), out.data(), frame.nb_samples,
                            const_cast<const std::uint8_t**> (frame.extended_data), frame.nb_samples)
               == frame.nb_samples;
    }

    LossyCodec::Decoded finish (double rate) const
    {
        LossyCodec::Decoded decoded;
        decoded.sampleRate = rate;
        // If no frame was decoded, there are no channels either and the buffer is empty.
        const int length = samples.empty() ? 0 : static_cast<int> (samples[0].size());
        decoded.audio.setSize (static_cast<int> (samples.size()), length);
        for (size_t c = 0; c < samples.size(); ++c)
            decoded.audio.copyFrom (static_cast<int> (c), 0, samples[c].data(), length);
        return decoded;
    }

private:
    // The decoder's own format to planar floats, at its rate; mono or stereo.
    bool start (const AVFrame& frame)
    {
        const int channels = frame.ch_layout.nb_channels;
        if (channels < 1 || channels > 2)
            return false;
        SwrContext* made = nullptr;
        AVChannelLayout layout {};
        av_channel_layout_default (&layout, channels);
        AVChannelLayout decoded {};
        av_channel_layout_copy (&decoded, &frame.ch_layout);
        const int result = swr_alloc_set_opts2 (&made, &layout, AV_SAMPLE_FMT_FLTP, frame.sample_rate, &decoded,
                                                static_cast<AVSampleFormat> (frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit (&layout);
        av_channel_layout_uninit (&decoded);
        // Owned before the result is looked at, so that it is released on each way out.
        converter.reset (made);
        samples.resize (static_cast<size_t> (channels));
        return result >= 0 && swr_init (converter.get()) >= 0;
    }

    Owned<SwrContext> converter;
    std::vector<std::vector<float>> samples;
};

/** Reads a container in memory and decodes its first audio stream. */
LossyCodec::Decoded decodeStream (MemoryFile& file)
{
    silenceFfmpeg();
    LossyCodec::Decoded failed;
    // Every fault from here on returns this same text; the callers test `error` and not the audio.
    failed.error = "FFmpeg cannot decode the encoded audio";
    auto io = memoryIo (file, false);
    AVFormatContext* format = avformat_alloc_context();
    if (io == nullptr || format == nullptr)
    {
        avformat_free_context (format);
        return failed;
    }
    format->pb = io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_open_input (&format, nullptr, nullptr, nullptr) < 0) // frees the context on failure
        return failed;
    // Declared after `io` and so destroyed before it: the context must be closed while its I/O
    // still exists. Closing leaves a custom `io` to its owner.
    const std::unique_ptr<AVFormatContext*, void (*) (AVFormatContext**)> closing (&format, avformat_close_input);

    const AVCodec* codec = nullptr;
    // FFmpeg chooses the audio stream and fills in the decoder for it. The index is negative if
    // there is no such stream or no decoder for it.
    const int index = avformat_find_stream_info (format, nullptr) < 0
                          ? -1
                          : av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0)
        return failed;
    Owned<AVCodecContext> decoder (avcodec_alloc_context3 (codec));
    if (decoder == nullptr || avcodec_parameters_to_context (decoder.get(), format->streams[index]->codecpar) < 0)
        return failed;
    // Gives the decoder the unit of the packets' timestamps, which it needs to correct them when
    // it skips the codec's padding at the start.
    decoder->pkt_timebase = format->streams[index]->time_base;
    if (avcodec_open2 (decoder.get(), codec, nullptr) < 0)
        return failed;

    Owned<AVPacket> packet (av_packet_alloc());
    Owned<AVFrame> frame (av_frame_alloc());
    Gatherer gathered;
    const auto receive = [&] {
        // A negative result is how the decoder says that it wants another packet or has finished,
        // so it ends the loop without being a fault.
        while (avcodec_receive_frame (decoder.get(), frame.get()) >= 0)
            if (! gathered.add (*frame))
                return false;
        return true;
    };
    while (av_read_frame (format, packet.get()) >= 0)
    {
        const bool ours = packet->stream_index == index;
        // Packets of other streams are passed over. Taking every frame after each packet keeps the
        // decoder ready for the next.
        const bool ok = ! ours || (avcodec_send_packet (decoder.get(), packet.get()) >= 0 && receive());
        av_packet_unref (packet.get());
        if (! ok)
            return failed;
    }
    // The null packet makes the decoder give up the frames it still holds; without it the end of
    // the audio would be missing.
    if (avcodec_send_packet (decoder.get(), nullptr) < 0 || ! receive())
        return failed;
    return gathered.finish (decoder->sample_rate);
}
} // namespace

const std::array<LossyCodec::Description, 4>& LossyCodec::formats() noexcept
{
    // The rows must follow the order of Format's values, because describe() uses the value as an
    // index. A default bitrate of 0, as for Vorbis, means coding by quality.
    static const std::array<Description, 4> table { {
        { Format::mp3, "mp3", "MP3", ".mp3", "libmp3lame", "mp3", 320 },
        { Format::aac, "aac", "AAC", ".m4a", "aac", "ipod", 256 },
        { Format::opus, "opus", "Opus", ".opus", "libopus", "opus", 160 },
        { Format::vorbis, "vorbis", "Vorbis", ".ogg", "libvorbis", "ogg", 0 },
    } };
    return table;
}

const LossyCodec::Description& LossyCodec::describe (Format format) noexcept
{
    return formats()[static_cast<size_t> (format)];
}

std::optional<LossyCodec::Format> LossyCodec::formatNamed (std::string_view name) noexcept
{
    for (const auto& d : formats())
        if (name == d.name)
            return d.format;
    return std::nullopt;
}

std::optional<LossyCodec::Format> LossyCodec::formatForFile (const juce::File& file)
{
    // hasFileExtension() ignores case, so "Song.MP3" is recognised, whereas formatNamed() compares
    // exactly.
    for (const auto& d : formats())
        if (file.hasFileExtension (d.extension))
            return d.format;
    return std::nullopt;
}

LossyCodec::LossyCodec (Format format, int bitrateKbps, Resampling resampling)
    : codecFormat (format), kbps (bitrateKbps > 0 ? bitrateKbps : describe (format).defaultKbps), rateConversion (resampling)
{
}

juce::String LossyCodec::summary() const
{
    const juce::String label (describe (codecFormat).label);
    return kbps > 0 ? label + " " + juce::String (kbps) + " kb/s" : label + " quality " + juce::String (vorbisQuality);
}

juce::String LossyCodec::availability() const
{
    // Looks only for the encoder and the container; check() also tries the rate, channels and
    // bitrate.
    return missingFrom (describe (codecFormat));
}

juce::String LossyCodec::check (double sampleRate, int numChannels) const
{
    // Really opens the encoder and discards it, so refusals that the encoder itself makes are
    // found as well.
    return openEncoder (describe (codecFormat), kbps, sampleRate, numChannels).error;
}

LossyCodec::Encoded LossyCodec::encode (const juce::AudioBuffer<float>& audio, double sampleRate,
                                        const juce::String& title) const
{
    const auto& d = describe (codecFormat);
    auto encoder = openEncoder (d, kbps, sampleRate, audio.getNumChannels());
    if (encoder.context == nullptr)
        return { {}, encoder.error };
    // The muxer refers to the encoder and the feeder to both. Being declared in this order, they
    // are destroyed in reverse, each before what it uses.
    Muxer muxer (d, *encoder.context, title);
    FrameFeeder feeder (*encoder.context, sampleRate, audio.getNumChannels(), rateConversion, muxer);
    Encoded encoded;
    if (muxer.isReady() && feeder.isReady() && feeder.feed (audio))
        encoded.bytes = muxer.finish();
    // A failure in any step above leaves the bytes empty, so this one test covers them all.
    if (encoded.bytes.empty())
        encoded.error = "FFmpeg could not encode the " + juce::String (d.label) + " file";
    return encoded;
}

juce::String LossyCodec::writeFile (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& title,
                                    const juce::File& file) const
{
    // Encoding comes first, so a refusal leaves a file already at this path untouched.
    const auto encoded = encode (audio, sampleRate, title);
    if (encoded.error.isNotEmpty())
        return encoded.error;
    const auto cannotWrite = "cannot write " + file.getFullPathName();
    // A FileOutputStream opens an existing file at its end, so the old one has to go or the new
    // bytes would be added to it. Deleting a file that does not exist counts as success.
    if (! file.deleteFile())
        return cannotWrite;
    juce::FileOutputStream stream (file);
    const bool written = stream.openedOk() && stream.write (encoded.bytes.data(), encoded.bytes.size());
    // Buffered bytes may reach the disk only now, so the status is read after the flush.
    stream.flush();
    if (written && stream.getStatus().wasOk())
        return {};
    file.deleteFile();
    return cannotWrite;
}

LossyCodec::Decoded LossyCodec::decode (const std::vector<std::uint8_t>& bytes)
{
    // Works on a copy, as the caller keeps its bytes; roundTrip() moves its own in instead.
    MemoryFile file { bytes, 0 };
    return decodeStream (file);
}

LossyCodec::Decoded LossyCodec::roundTrip (const juce::AudioBuffer<float>& audio, double sampleRate) const
{
    if (audio.getNumSamples() == 0) // a file of no audio decodes to none (FFmpeg finds no stream in it)
    {
        Decoded none;
        // Settings that the encoder refuses are reported for empty audio too, as they would be for
        // a full master.
        none.error = check (sampleRate, audio.getNumChannels());
        none.sampleRate = codingRate (describe (codecFormat), sampleRate);
        none.audio.setSize (audio.getNumChannels(), 0);
        return none;
    }
    auto encoded = encode (audio, sampleRate);
    if (encoded.error.isNotEmpty())
    {
        Decoded failed;
        failed.error = encoded.error;
        return failed;
    }
    MemoryFile file { std::move (encoded.bytes), 0 };
    return decodeStream (file);
}

LossyCodec::DecodedPeak LossyCodec::decodedTruePeakDb (const juce::AudioBuffer<float>& audio, double sampleRate) const
{
    const auto decoded = roundTrip (audio, sampleRate);
    if (decoded.error.isNotEmpty())
        return { -200.0, decoded.error };
    constexpr int piece = 4096;
    dsp::TruePeak meter;
    meter.prepare (piece);
    const int channels = decoded.audio.getNumChannels();
    float peak = 0.0f;
    for (int start = 0; start < decoded.audio.getNumSamples(); start += piece)
    {
        const int n = std::min (piece, decoded.audio.getNumSamples() - start);
        // For mono both pointers are to channel 0, so the second is valid as well.
        const float* pointers[2] = { decoded.audio.getReadPointer (0, start),
                                     decoded.audio.getReadPointer (channels - 1, start) };
        peak = std::max (peak, meter.processChannels (pointers, channels, n, peak));
    }
    // The points held back by the meter's delay are read once all the samples are in; a peak at
    // the very end would be missed otherwise.
    for (int c = 0; c < channels; ++c)
        peak = std::max (peak, meter.flush (c));
    // 1.0e-10 is -200 dB, so the floor joins the scale without a step, and silence does not reach
    // the logarithm of 0.
    return { peak > 1.0e-10f ? 20.0 * std::log10 (static_cast<double> (peak)) : -200.0, {} };
}
} // namespace sprael::offline
