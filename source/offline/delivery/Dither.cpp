#include "offline/delivery/Dither.h"

#include "dsp/kernels/ConversionKernels.h"

#include <algorithm>

namespace sprael::offline
{
namespace
{
// A 32-bit integer hash with good avalanche on consecutive inputs ("lowbias32"): each sample's
// two uniform values are its halves. Two multiplies and three shifts vectorise.
constexpr std::uint32_t mix (std::uint32_t x) noexcept
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

constexpr std::uint32_t keyFor (std::uint32_t seed, int channel) noexcept
{
    return mix (seed ^ mix (0x9e3779b9u * static_cast<std::uint32_t> (channel + 1)));
}

// One LSB of the output is 2^16 units of the dither's fraction.
constexpr int fractionBits = 16;
} // namespace

std::string_view Dither::nameOf (Mode mode) noexcept
{
    return mode == Mode::tpdf ? "tpdf" : "off";
}

std::optional<Dither::Mode> Dither::modeNamed (std::string_view name) noexcept
{
    for (const auto mode : { Mode::tpdf, Mode::off })
        if (name == nameOf (mode))
            return mode;
    return std::nullopt;
}

bool Dither::supportsBits (int bits) noexcept
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

Dither::Dither (int bits, Mode mode, int numChannels, std::uint32_t seed)
    : wordLength (bits), ditherMode (mode), positions (static_cast<size_t> (std::max (1, numChannels)), 0u)
{
    for (int c = 0; c < static_cast<int> (positions.size()); ++c)
        keys.push_back (keyFor (seed, c));
}

void Dither::reset() noexcept
{
    std::fill (positions.begin(), positions.end(), 0u);
}

void Dither::process (int channel, const float* in, int* out, std::size_t n) noexcept
{
    dsp::simd::fullScaleInts (in, out, n);
    if (ditherMode == Mode::off || wordLength >= 32)
        return;

    const auto slot = static_cast<size_t> (channel);
    const std::uint32_t key = keys[slot];
    const std::uint32_t position = positions[slot];
    positions[slot] = position + static_cast<std::uint32_t> (n);

    // The int holds the sample in units of 2^-shift LSB: its top `bits` bits are the whole LSBs,
    // the rest a fraction, brought to fractionBits to add the dither and round.
    const int shift = 32 - wordLength;
    const int mask = (1 << shift) - 1;
    const int up = std::max (0, fractionBits - shift), down = std::max (0, shift - fractionBits);
    const int lowest = -(1 << (wordLength - 1)), highest = (1 << (wordLength - 1)) - 1;
    constexpr int half = 1 << (fractionBits - 1), uniformMax = (1 << fractionBits) - 1;
    for (std::size_t i = 0; i < n; ++i)
    {
        const int v = out[i];
        const std::uint32_t h = mix ((position + static_cast<std::uint32_t> (i)) ^ key);
        // Two uniform values in [0, 1) LSB, less their mean sum: triangular in (-1, 1) LSB.
        const int d = static_cast<int> (h >> fractionBits) + static_cast<int> (h & uniformMax) - uniformMax;
        const int fraction = ((v & mask) << up) >> down;
        const int q = std::clamp ((v >> shift) + ((fraction + d + half) >> fractionBits), lowest, highest);
        out[i] = v == 0 ? 0 : static_cast<int> (static_cast<std::uint32_t> (q) << shift);
    }
}
} // namespace sprael::offline
