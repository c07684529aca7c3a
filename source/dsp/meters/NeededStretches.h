#pragma once

#include <algorithm>
#include <cstddef>

namespace sprael::dsp
{
/** Values judged this many at a time, as simd::blocksAbove judges them. */
inline constexpr int judgedBlock = 16;

/** For a run of n values judged judgedBlock at a time: calls take (first, last) for each
    stretch of consecutive blocks b where needed (b) holds, [first, last) clipped to n, in
    order. Returns where the last stretch ended (0 when none did). */
template <class Needed, class Take>
int forEachNeededStretch (int n, Needed&& needed, Take&& take)
{
    const int blocks = (n + judgedBlock - 1) / judgedBlock;
    int end = 0;
    for (int b = 0; b < blocks;)
    {
        if (! needed (static_cast<std::size_t> (b)))
        {
            ++b;
            continue;
        }
        int after = b + 1;
        while (after < blocks && needed (static_cast<std::size_t> (after)))
            ++after;
        end = std::min (after * judgedBlock, n);
        take (b * judgedBlock, end);
        b = after;
    }
    return end;
}
} // namespace sprael::dsp
