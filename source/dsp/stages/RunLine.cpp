/*
 * Moves a window of history plus run along one larger buffer, so readers can index backwards
 * without wrapping. After prepare(), the caller fills run(), reads it, then calls keepHistory()
 * before the next run.
 */
#include "dsp/stages/RunLine.h"

#include "dsp/kernels/Kernels.h"

#include <algorithm>
#include <cstdint>

namespace sprael::dsp
{
void RunLine::prepare (int valuesBefore, int maxRun)
{
    constexpr std::size_t alignment = 64 / sizeof (float);
    constexpr std::size_t runsBetweenCopies = 4;
    historyLength = valuesBefore;
    longestRun = static_cast<std::size_t> (std::max (1, maxRun));
    values.assign (static_cast<std::size_t> (historyLength) + runsBetweenCopies * longestRun + simd::padding + alignment, 0.0f);
    // Counts the address in floats to find the shift to the next 64-byte boundary: a remainder of
    // 5 gives a start of 11, and 0 stays 0.
    const auto runAddress = reinterpret_cast<std::uintptr_t> (values.data() + historyLength) / sizeof (float);
    start = (alignment - runAddress % alignment) % alignment;
    offset = start;
}

void RunLine::reset() noexcept
{
    std::fill (values.begin(), values.end(), 0.0f);
    offset = start;
}

void RunLine::keepHistory (int numInput) noexcept
{
    offset += static_cast<std::size_t> (numInput);
    // Room for the longest run and the kernels' reach past it, or back to the front.
    if (offset + static_cast<std::size_t> (historyLength) + longestRun + simd::padding > values.size())
    {
        std::copy_n (values.begin() + static_cast<std::ptrdiff_t> (offset), historyLength, values.begin() + static_cast<std::ptrdiff_t> (start));
        offset = start;
    }
}
} // namespace sprael::dsp
