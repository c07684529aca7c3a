#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sprael::offline
{
/** A lossy deliverable made with the system's FFmpeg libraries: MP3 (libmp3lame), AAC in MP4
    (FFmpeg's own encoder, .m4a), Opus in Ogg (libopus, .opus) and Vorbis in Ogg (libvorbis, .ogg).

    A float master (mono or stereo, in memory) is encoded whole, either into a file or into memory
    and decoded back, for checking what a listener's decoder makes of it (decodedTruePeakDb). The
    containers carry the encoder's delay and padding (the LAME header, the MP4 edit list, the Ogg
    granule positions and Opus pre-skip), so a decoder that honours them (FFmpeg's does) gives the
    input's length to within one codec frame (FFmpeg 5.1's own decoding keeps AAC's padding at the
    end, under one frame, though the MP4 edit list gives the exact length; files of a few
    thousand samples or less may come out a block short or long); the title tag goes in the
    container's own tags.

    Opus is always coded at 48 kHz: other rates are converted first (libswresample's SoX engine
    by default, or its own engine as the ffmpeg tool converts: Resampling), and its decoded audio
    is at 48 kHz. Vorbis is coded in
    quality mode by default (quality 9, about 320 kb/s on loud stereo music at 44.1 kHz, and the
    only mode libvorbis offers at 88.2 kHz and above); given a bitrate it codes for that average.

    Every refusal is one line and writes nothing: a codec or container missing from the system's
    FFmpeg, a bitrate, rate or channel count the codec does not take. FFmpeg itself never prints:
    its messages are kept from the terminal for the whole program once this class is first used.

    The same input gives the same bytes on the same system (the containers are written without
    random serial numbers or dates). Safe to use from several threads at once, one object each.

    Usage:
        LossyCodec codec (*LossyCodec::formatForFile (output), bitrateKbps); // 0 = the default
        if (auto error = codec.check (rate, channels); error.isNotEmpty()) -> print error, stop
        auto encoded = codec.encode (master, rate, "Song title");
        pending.writeWith ([&] (juce::OutputStream& s) { return s.write (encoded.bytes.data(), encoded.bytes.size()); });
    and for the codec-safe check:
        const auto peak = LossyCodec (LossyCodec::Format::aac, 256).decodedTruePeakDb (master, rate);
        // peak.error, or peak.truePeakDb, by the project's true-peak meter */
class LossyCodec
{
public:
    enum class Format
    {
        mp3,
        aac,
        opus,
        vorbis
    };

    /** What is fixed per format: its names, its file's extension, the FFmpeg encoder and
        container used, and the bitrate used when none is given (0: Vorbis's quality mode). */
    struct Description
    {
        Format format;
        const char* name; // as a command line names it: "mp3", "aac", "opus", "vorbis"
        const char* label; // as a message names it: "MP3", "AAC", ...
        const char* extension; // ".mp3", ".m4a", ".opus", ".ogg"
        const char* encoder; // FFmpeg's name for it
        const char* muxer;
        int defaultKbps;
    };

    static const std::array<Description, 4>& formats() noexcept;
    static const Description& describe (Format format) noexcept;
    static std::optional<Format> formatNamed (std::string_view name) noexcept;
    /** The format a file of this name is written in, by its extension (any case). */
    static std::optional<Format> formatForFile (const juce::File& file);

    /** Vorbis's quality (-1 to 10, as oggenc counts) when no bitrate is given. */
    static constexpr int vorbisQuality = 9;

    /** How Opus's 48 kHz is reached from another rate: libswresample's SoX engine at its very
        high precision (the files written), or its own engine with its defaults, as the ffmpeg
        tool converts a file it is given (what a re-encoding elsewhere meets; Opus's decoded
        peaks differ between the two by tenths of a decibel). */
    enum class Resampling
    {
        sox,
        asFfmpegTool
    };

    /** bitrateKbps 0 takes the format's default. */
    explicit LossyCodec (Format format, int bitrateKbps = 0, Resampling resampling = Resampling::sox);

    Format format() const noexcept { return codecFormat; }
    /** The bitrate asked for; 0 for Vorbis in quality mode. */
    int bitrateKbps() const noexcept { return kbps; }
    Resampling resampling() const noexcept { return rateConversion; }
    /** "AAC 256 kb/s", "Vorbis quality 9". */
    juce::String summary() const;

    /** Empty when the system's FFmpeg has this format's encoder and container; otherwise which
        it lacks, in one line. */
    juce::String availability() const;

    /** Empty when the system's FFmpeg can encode audio of this rate and channel count in this
        format at this bitrate; otherwise why not, in one line. */
    juce::String check (double sampleRate, int numChannels) const;

    struct Encoded
    {
        std::vector<std::uint8_t> bytes; // the whole file
        juce::String error; // one line; bytes empty then
    };

    /** The file's bytes, with `title` in its tags (none when empty). */
    Encoded encode (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& title = {}) const;

    /** Encodes, then writes `file` whole (replacing it); returns the error, and writes nothing
        then. The caller names the file (a temporary one it commits) and moves it into place. */
    juce::String writeFile (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::String& title,
                            const juce::File& file) const;

    struct Decoded
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 0.0;
        juce::String error;
    };

    /** Decodes a file's bytes (any format FFmpeg reads) as a player would, delay and padding
        removed. */
    static Decoded decode (const std::vector<std::uint8_t>& bytes);

    /** What a listener hears of this master through this codec: encoded in memory, decoded. */
    Decoded roundTrip (const juce::AudioBuffer<float>& audio, double sampleRate) const;

    struct DecodedPeak
    {
        double truePeakDb = -200.0; // dBTP, by the project's meter (dsp::TruePeak)
        juce::String error;
    };

    /** The true peak of roundTrip()'s audio. */
    DecodedPeak decodedTruePeakDb (const juce::AudioBuffer<float>& audio, double sampleRate) const;

private:
    Format codecFormat;
    int kbps;
    Resampling rateConversion;
};
} // namespace sprael::offline
