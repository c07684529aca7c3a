#pragma once

namespace sprael::offline
{
/** One input's part of the progress bar. The master reports 0 to 0.5 over its listening pass and
    0.5 to 1 over each mastering pass, from 0.5 again when it masters once more; how many passes
    it takes is known only as they go. Here the listening pass fills the first half of the bar and
    each mastering pass a share of what is left, so the bar never goes back and is full only when
    the input is done. */
class PassProgress
{
public:
    /** The share of what is left of the bar that one mastering pass fills. */
    static constexpr double passShare = 2.0 / 3.0;

    /** Takes the master's figure (1 when it is done) and returns the bar's, 0 to 1. */
    double update (double reported) noexcept;

    double fraction() const noexcept { return shown; }

private:
    double lastReported = 0.0;
    double passStart = 0.5;
    double shown = 0.0;
    bool mastering = false;
};
} // namespace sprael::offline
