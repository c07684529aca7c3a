// Compiled once per instruction set: foreach_target includes this file again for each. All
// attainable sets, so the plain one is always there as the fallback and for the tests.
#ifndef HWY_COMPILE_ALL_ATTAINABLE
    #define HWY_COMPILE_ALL_ATTAINABLE
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "render/PixelRuns.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "render/PixelRuns.h"

#include <array>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace sprael::render::HWY_NAMESPACE
{
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
// Without a vector unit the framework's pixel operations are the quickest.
void BlendArgb (juce::PixelARGB* pixels, int count, juce::PixelARGB colour)
{
    PixelRuns::blendPlain (pixels, count, colour);
}

void BlendRgb (juce::PixelRGB* pixels, int count, juce::PixelARGB colour)
{
    PixelRuns::blendPlain (pixels, count, colour);
}

void CopyOpaque (juce::PixelARGB* to, const juce::PixelRGB* from, int count)
{
    PixelRuns::copyOpaquePlain (to, from, count);
}
#else
namespace hn = hwy::HWY_NAMESPACE;

/** Sixteen bytes at a time on every instruction set: a stem's runs are a few pixels long. */
using Bytes = hn::FixedTag<std::uint8_t, 16>;
constexpr std::size_t vectorBytes = 16;
static_assert (PixelRuns::shortestVectorRun >= static_cast<int> (vectorBytes), "a blended run holds a whole vector");

/** The colour's bytes as a pixel of the run holds them, in memory order. */
template <class PixelType>
std::uint32_t bytesOf (juce::PixelARGB colour)
{
    PixelType inMemory;
    inMemory.set (colour);
    std::uint32_t bytes = 0;
    std::memcpy (&bytes, &inMemory, sizeof (PixelType));
    return bytes;
}

/** Over a run the framework's blend treats every byte alike: the byte times (256 - alpha),
    shifted down by 8, plus the colour's byte, clamped at 255. Byte k of the run takes byte
    k % period of the colour. At least sixteen bytes. */
template <std::size_t period>
void BlendBytes (std::uint8_t* HWY_RESTRICT bytes, std::size_t count, std::uint32_t colourBytes, std::uint32_t keep)
{
    const Bytes d;
    const hn::Repartition<std::uint16_t, Bytes> words;
    const hn::Repartition<std::uint32_t, Bytes> quads;
    // From byte offset i of the run the colour's bytes start at i % period.
    static constexpr auto phases = [] {
        std::array<std::uint8_t, vectorBytes + period> table {};
        for (std::size_t k = 0; k < table.size(); ++k)
            table[k] = static_cast<std::uint8_t> (k % period);
        return table;
    }();
    const auto colour = hn::BitCast (d, hn::Set (quads, colourBytes));
    const auto factor = hn::Set (words, static_cast<std::uint16_t> (keep));
    const auto evenBytes = hn::Set (words, std::uint16_t { 0x00ff });
    const auto oddBytes = hn::Set (words, std::uint16_t { 0xff00 });
    // Each byte times at most 256 fits its 16-bit word.
    const auto blended = [&] (std::size_t offset) {
        const auto pixels = hn::BitCast (words, hn::LoadU (d, bytes + offset));
        const auto even = hn::ShiftRight<8> (hn::Mul (hn::And (pixels, evenBytes), factor));
        const auto odd = hn::And (hn::Mul (hn::ShiftRight<8> (pixels), factor), oddBytes);
        const auto pattern = hn::TableLookupBytes (colour, hn::LoadU (d, phases.data() + offset % period));
        return hn::SaturatedAdd (hn::BitCast (d, hn::Or (even, odd)), pattern);
    };

    // The last vector may overlap the one before it. It is blended from the bytes as they were
    // before either is stored, so the overlap receives the same values twice.
    const auto lastOffset = count - vectorBytes;
    const auto last = blended (lastOffset);
    for (std::size_t i = 0; i < lastOffset; i += vectorBytes)
        hn::StoreU (blended (i), d, bytes + i);
    hn::StoreU (last, d, bytes + lastOffset);
}

void BlendArgb (juce::PixelARGB* pixels, int count, juce::PixelARGB colour)
{
    BlendBytes<sizeof (juce::PixelARGB)> (reinterpret_cast<std::uint8_t*> (pixels), static_cast<std::size_t> (count) * sizeof (juce::PixelARGB),
                                          bytesOf<juce::PixelARGB> (colour), 0x100u - colour.getAlpha());
}

void BlendRgb (juce::PixelRGB* pixels, int count, juce::PixelARGB colour)
{
    BlendBytes<sizeof (juce::PixelRGB)> (reinterpret_cast<std::uint8_t*> (pixels), static_cast<std::size_t> (count) * sizeof (juce::PixelRGB),
                                         bytesOf<juce::PixelRGB> (colour), 0x100u - colour.getAlpha());
}

/** Where four RGB pixels' twelve bytes go in four ARGB words, wherever the framework lays out
    the colours on this platform; `skipped` bytes come before the first pixel. The alpha byte
    gets 0x80, which leaves it zero, for the opaque mask to set. */
constexpr std::array<std::uint8_t, vectorBytes> spreadTable (int skipped)
{
    std::array<std::uint8_t, vectorBytes> table {};
    for (int pixel = 0; pixel < 4; ++pixel)
    {
        for (int byte = 0; byte < 4; ++byte)
        {
            const auto from = byte == juce::PixelARGB::indexR   ? juce::PixelRGB::indexR
                              : byte == juce::PixelARGB::indexG ? juce::PixelRGB::indexG
                              : byte == juce::PixelARGB::indexB ? juce::PixelRGB::indexB
                                                                : -1;
            table[static_cast<std::size_t> (4 * pixel + byte)] = static_cast<std::uint8_t> (from < 0 ? 0x80 : skipped + 3 * pixel + from);
        }
    }
    return table;
}

void CopyOpaque (juce::PixelARGB* to, const juce::PixelRGB* from, int count)
{
    // A vector reads sixteen bytes for four pixels' twelve, so the first needs six pixels.
    if (count < 6)
    {
        PixelRuns::copyOpaquePlain (to, from, count);
        return;
    }

    const Bytes d;
    const hn::Repartition<std::uint32_t, Bytes> quads;
    static constexpr auto first = spreadTable (0);
    // Every later four pixels are read in the sixteen bytes that end with them, which stay
    // inside the run up to its last pixel.
    static constexpr auto later = spreadTable (4);
    const auto firstSpread = hn::LoadU (d, first.data());
    const auto laterSpread = hn::LoadU (d, later.data());
    juce::PixelARGB alpha (0xff, 0, 0, 0);
    const auto opaque = hn::BitCast (d, hn::Set (quads, bytesOf<juce::PixelARGB> (alpha)));
    const auto* source = reinterpret_cast<const std::uint8_t*> (from);
    auto* target = reinterpret_cast<std::uint8_t*> (to);
    const auto copy = [&] (std::size_t pixel, std::size_t readFrom, decltype (firstSpread) spread) {
        hn::StoreU (hn::Or (hn::TableLookupBytesOr0 (hn::LoadU (d, source + readFrom), spread), opaque), d, target + 4 * pixel);
    };

    const auto n = static_cast<std::size_t> (count);
    copy (0, 0, firstSpread);
    std::size_t x = 4;
    for (; x + 4 <= n; x += 4)
        copy (x, 3 * x - 4, laterSpread);
    // The last four pixels again if some are left: copying twice writes the same bytes.
    if (x < n)
        copy (n - 4, 3 * (n - 4) - 4, laterSpread);
}
#endif
} // namespace sprael::render::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace sprael::render
{
HWY_EXPORT (BlendArgb);
HWY_EXPORT (BlendRgb);
HWY_EXPORT (CopyOpaque);

void PixelRuns::blendVectors (juce::PixelARGB* pixels, int count, juce::PixelARGB colour)
{
    HWY_DYNAMIC_DISPATCH (BlendArgb)
    (pixels, count, colour);
}

void PixelRuns::blendVectors (juce::PixelRGB* pixels, int count, juce::PixelARGB colour)
{
    HWY_DYNAMIC_DISPATCH (BlendRgb)
    (pixels, count, colour);
}

void PixelRuns::copyOpaque (juce::PixelARGB* to, const juce::PixelRGB* from, int count)
{
    HWY_DYNAMIC_DISPATCH (CopyOpaque)
    (to, from, count);
}

void PixelRuns::copyOpaquePlain (juce::PixelARGB* to, const juce::PixelRGB* from, int count)
{
    for (int x = 0; x < count; ++x)
        to[x].set (from[x]);
}

void PixelRuns::copyOpaqueRow (juce::uint8* to, juce::Image::PixelFormat toFormat, const juce::uint8* from,
                               juce::Image::PixelFormat fromFormat, int count)
{
    if (fromFormat == toFormat)
        std::memcpy (to, from, static_cast<size_t> (count) * (toFormat == juce::Image::ARGB ? sizeof (juce::PixelARGB) : sizeof (juce::PixelRGB)));
    else
        copyOpaque (reinterpret_cast<juce::PixelARGB*> (to), reinterpret_cast<const juce::PixelRGB*> (from), count);
}
} // namespace sprael::render
#endif
