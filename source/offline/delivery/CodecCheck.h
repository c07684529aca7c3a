#pragma once

#include "dsp/engine/ProductRules.h"
#include "offline/delivery/LossyCodec.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace sprael::offline
{
/** What listeners' decoders make of a master's peaks: each master encoded and decoded with each
    codec named (LossyCodec's round trip, FFmpeg's encoders), its decoded true peak measured with
    the project's meter (dsp::TruePeak). Codecs and masters are coded at once on the cores given.

    Most codecs are coded as the whole file: that is exact (the ffmpeg tool's encoding of the same
    samples decodes to the same peaks), and nothing less is. FFmpeg's AAC encoder carries its rate
    control from frame to frame, and its decoded peaks move by decibels with a change of the master
    at -140 dB; Vorbis and MP3 coded in pieces read up to 0.3 and 0.1 dB under their whole file.
    Opus alone, whose encoder keeps no long state at these rates, is coded in pieces of
    pieceSeconds, all at once, each with contextSeconds of the master before and after it (coded,
    decoded and not measured) and read from its own decoded samples only: its pieces' peaks are
    those of the whole file (CodecCheckTest holds it). The pieces follow from the master's length
    and rate alone, so no reading depends on the number of threads.

    Usage:
        const auto readings = CodecCheck::measure ({ { &master, rate, title } }, { { LossyCodec (Format::aac, 256) } }, cores);
        readings[0][0].truePeakDb, or readings[0][0].error */
class CodecCheck
{
public:
    static constexpr double pieceSeconds = 12.0;
    static constexpr double contextSeconds = 1.5;
    /** The master's samples per block of a reading's profile. */
    static constexpr int blockSamples = 1024;

    /** The bitrate a platform streams each format at, for a check that names none: AAC 256,
        Opus 128, MP3 320 kb/s, and Vorbis at LossyCodec's quality (about 320 kb/s). */
    static int platformKbps (LossyCodec::Format format) noexcept;

    struct Master
    {
        const juce::AudioBuffer<float>* audio = nullptr; // mono or stereo
        double sampleRate = 0.0;
        juce::String title; // the tag of its files encoded whole
    };

    /** A peak of a reading (linear) in dBTP; noReading for none. */
    static double decibelsOf (float peak) noexcept;

    /** Whether a format's peaks are read from pieces coded at once (Opus) rather than the whole file. */
    static bool codedInPieces (LossyCodec::Format format) noexcept { return format == LossyCodec::Format::opus; }

    struct Codec
    {
        LossyCodec codec;
        /** The file is written (a lossy output): it is coded whole, with the master's title, and
            its bytes are kept in the reading. */
        bool keepFile = false;
    };

    struct Reading
    {
        double truePeakDb = rules::noReading; // dBTP; noReading for a master of no samples
        juce::String error; // one line; no reading then
        std::vector<std::uint8_t> bytes; // the file, for a codec whose file is kept
        /** The decoded true peak (linear) of each block of blockSamples of the master, in order:
            where in the master the decoded audio stands over a ceiling. */
        std::vector<float> blockPeaks;
    };

    /** readings[m][c]: master m through codecs[c]; a codec's refusal (LossyCodec::check) is its
        reading's error. Safe to call from several threads at once. */
    static std::vector<std::vector<Reading>> measure (const std::vector<Master>& masters, const std::vector<Codec>& codecs,
                                                      int threads);
};
} // namespace sprael::offline
