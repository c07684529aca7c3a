#pragma once

#include <cstddef>
#include <vector>

namespace sprael::dsp
{
/** A stream's values over runs: the history its readers reach back to, then the run. Runs
    follow one another along the buffer, so the history is copied back to its front only once
    every few runs. The first run starts on a 64-byte boundary, and the buffer reaches
    `simd::padding` floats past the longest run, for kernels that compute whole vectors. */
class RunLine
{
public:
    /** Sizes the buffer for `valuesBefore` values of history before runs of up to maxRun; then
        resets. */
    void prepare (int valuesBefore, int maxRun);

    /** Silence as history. */
    void reset() noexcept;

    /** Where the run goes; the history lies just before it. */
    float* run() noexcept { return values.data() + offset + static_cast<std::size_t> (historyLength); }
    int history() const noexcept { return historyLength; }

    /** Keeps the end of a run of numInput values as the history of the next. */
    void keepHistory (int numInput) noexcept;

private:
    std::vector<float> values;
    std::size_t start = 0; // puts the first run on a 64-byte boundary
    std::size_t offset = 0; // where the history begins now
    std::size_t longestRun = 0;
    int historyLength = 0;
};
} // namespace sprael::dsp
