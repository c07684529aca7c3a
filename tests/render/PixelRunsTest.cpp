// The pixel runs against the framework's own pixel operations applied one pixel at a time, on
// every instruction set PixelRuns may choose on this processor: runs of every length from none
// to several vectors, starting at every byte offset a vector can meet, in rows of random bytes.
#define HWY_COMPILE_ALL_ATTAINABLE // the instruction sets PixelRuns is compiled for
#include <hwy/targets.h>

#include "render/PixelRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace sprael::render
{
namespace
{
constexpr int longestRun = 70;
constexpr int furthestStart = 5;

/** Runs `check` with PixelRuns on each instruction set it may choose here, then lets it choose
    for itself again. */
void onEveryInstructionSet (const std::function<void()>& check)
{
    const auto targets = hwy::SupportedAndGeneratedTargets();
#if HWY_ARCH_X86_64
    ASSERT_TRUE (std::any_of (targets.begin(), targets.end(), [] (auto t) { return t != HWY_EMU128 && t != HWY_SCALAR; }))
        << "no vector instruction set to check";
#endif
    for (const auto target : targets)
    {
        SCOPED_TRACE (hwy::TargetName (target));
        hwy::SetSupportedTargetsForTest (target);
        check();
    }
    hwy::SetSupportedTargetsForTest (0);
}

/** Room for the longest run from the furthest start and a few pixels after it, unless `length`. */
template <class PixelType>
std::vector<PixelType> randomRow (juce::Random& random, int length = longestRun + furthestStart + 4)
{
    std::vector<PixelType> row (static_cast<size_t> (length));
    random.fillBitsRandomly (row.data(), row.size() * sizeof (PixelType));
    return row;
}

/** Colours of every opacity: premultiplied ones, as the garden blends, and raw bytes whose
    colour exceeds their alpha, where the sum is clamped at 255. */
juce::PixelARGB colourFor (juce::Random& random, int index)
{
    static constexpr juce::uint8 alphas[] = { 0, 1, 2, 127, 128, 200, 254, 255 };
    const auto alpha = alphas[static_cast<size_t> (index) % std::size (alphas)];
    if (index % 2 == 0)
        return juce::Colour (static_cast<juce::uint32> (random.nextInt())).withAlpha (alpha).getPixelARGB();
    return juce::PixelARGB (alpha, static_cast<juce::uint8> (random.nextInt (256)), static_cast<juce::uint8> (random.nextInt (256)),
                            static_cast<juce::uint8> (random.nextInt (256)));
}

template <class PixelType>
bool sameBytes (const std::vector<PixelType>& a, const std::vector<PixelType>& b)
{
    return std::memcmp (a.data(), b.data(), a.size() * sizeof (PixelType)) == 0;
}

template <class PixelType>
void checkBlends()
{
    juce::Random random (31);
    for (int count = 0; count <= longestRun; ++count)
    {
        for (int start = 0; start <= furthestStart; ++start)
        {
            const auto colour = colourFor (random, count * (furthestStart + 1) + start);
            const auto before = randomRow<PixelType> (random);
            auto expected = before;
            for (int i = start; i < start + count; ++i)
                expected[static_cast<size_t> (i)].blend (colour);
            auto actual = before;
            PixelRuns::blend (actual.data() + start, count, colour);
            EXPECT_TRUE (sameBytes (actual, expected)) << count << " pixels from " << start << ", alpha " << int (colour.getAlpha());
        }
    }
}

TEST (PixelRuns, BlendAsTheFrameworkBlendsEachPixel)
{
    onEveryInstructionSet ([] {
        {
            SCOPED_TRACE ("ARGB");
            checkBlends<juce::PixelARGB>();
        }
        {
            SCOPED_TRACE ("RGB");
            checkBlends<juce::PixelRGB>();
        }
    });
}

TEST (PixelRuns, CopyOpaqueAsTheFrameworkSetsEachPixel)
{
    onEveryInstructionSet ([] {
        juce::Random random (57);
        for (int count = 0; count <= longestRun; ++count)
        {
            for (int start = 0; start <= furthestStart; ++start)
            {
                // No byte past the run's end: a sanitizer build sees the copy read beyond it.
                const auto from = randomRow<juce::PixelRGB> (random, start + count);
                const auto before = randomRow<juce::PixelARGB> (random);
                auto expected = before;
                for (int i = 0; i < count; ++i)
                    expected[static_cast<size_t> (start + i)].set (from[static_cast<size_t> (start + i)]);
                auto actual = before;
                PixelRuns::copyOpaque (actual.data() + start, from.data() + start, count);
                EXPECT_TRUE (sameBytes (actual, expected)) << count << " pixels from " << start;
            }
        }
    });
}
} // namespace
} // namespace sprael::render
