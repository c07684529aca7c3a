#pragma once

#include "dsp/meters/TruePeakDetector.h"

#include <array>
#include <vector>

namespace sprael::dsp
{
/** Running true peak of up to two channels, for the readings (the output meter and the file
    reports). Each channel's detector carries over between calls and starts from silence after
    reset; a run's points trail its samples by TruePeakDetector::delay, and flush() reads the
    rest once a signal has ended. */
class TruePeak
{
public:
    TruePeak();

    /** Sizes the work buffers for runs of up to maxSamples; then resets. */
    void prepare (int maxSamples);
    void reset() noexcept;

    /** Feeds up to maxSamples samples of a channel (0 or 1; non-finite ones as silence) and
        returns the largest true peak they complete (linear). A caller keeping a running maximum
        passes it as `floor`: a result at or under it may then read lower (the peaks that cannot
        exceed it are not computed), and any above it is exact. */
    float processChannel (int channel, const float* samples, int numSamples, float floor = 0.0f) noexcept;

    /** Feeds runs of one or two channels (both at once) and returns the largest true peak they
        complete in either; `floor` as for processChannel. */
    float processChannels (const float* const* channels, int numChannels, int numSamples, float floor = 0.0f) noexcept;

    /** The largest true peak still held back for a channel whose signal has ended (silence
        follows it); the channel is then ready for a new signal. */
    float flush (int channel) noexcept;

private:
    std::array<TruePeakDetector, 2> detectors;
    std::array<std::vector<float>, 2> clean, peaks; // per channel
};
} // namespace sprael::dsp
