#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace sprael::offline
{
/** Shortens the float master's word length for a whole-number file: turns float samples into the
    full-scale 32-bit ints the framework's writers take (dsp::simd::fullScaleInts), already rounded
    to the grid of a `bits`-bit file, so that the writer's truncation to `bits` is exact.

    In Mode::tpdf each sample gets triangular dither before the rounding: the sum of two
    independent uniform values of ±1/2 LSB each (±1 LSB peak, variance LSB^2 / 6), drawn anew for
    every sample and channel, which makes the rounding error a white noise of LSB^2 / 4 whatever the
    signal, with no distortion left. The dither adds no tone of its own at any sample rate: it is
    white, so what it does is the same at 44.1 kHz as at 192 kHz.

    Samples that are zero as ints (digital silence, anything under -190 dBFS) stay zero: the gaps
    between songs remain silent.

    The dither is a fixed function of (seed, channel, sample index): the same input gives the same
    bytes however it is cut into calls, and reset() starts again from sample 0 (for a pass that
    writes the file over from the start). It repeats after 2^32 samples of a channel (over six hours
    at 192 kHz).

    Mode::off, and 32 bits in either mode, give exactly fullScaleInts' conversion, as the writer
    made them before. No allocation after construction; process() is safe on any thread that owns
    the object.

    Usage, for each piece the writer takes:
        Dither dither (16, Dither::Mode::tpdf, numChannels);
        dither.process (c, audio.getReadPointer (c, start), ints[c].data(), n); // each channel c
        writer->write (pointers, n);
    and dither.reset() when the output starts over from sample 0. */
class Dither
{
public:
    enum class Mode
    {
        tpdf,
        off
    };

    /** The modes' names on a command line, "tpdf" and "off". */
    static std::string_view nameOf (Mode mode) noexcept;
    static std::optional<Mode> modeNamed (std::string_view name) noexcept;

    /** Word lengths this can write: 8, 16, 24 and 32 (the last never dithered). */
    static bool supportsBits (int bits) noexcept;

    static constexpr std::uint32_t defaultSeed = 0x5eed1e55u;

    /** bits: one that supportsBits(); numChannels >= 1. */
    Dither (int bits, Mode mode, int numChannels, std::uint32_t seed = defaultSeed);

    /** The next n samples of a channel, each channel counted on its own. */
    void process (int channel, const float* in, int* out, std::size_t n) noexcept;

    /** Back to sample 0 of every channel: the same dither as from construction. */
    void reset() noexcept;

    int bits() const noexcept { return wordLength; }
    Mode mode() const noexcept { return ditherMode; }

private:
    int wordLength;
    Mode ditherMode;
    std::vector<std::uint32_t> keys; // per channel, from the seed
    std::vector<std::uint32_t> positions; // per channel: the index of its next sample
};
} // namespace sprael::offline
