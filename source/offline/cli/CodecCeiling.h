#pragma once

#include "dsp/engine/ProductRules.h"

#include <vector>

namespace sprael::offline
{
/** The codec-safe ceiling: after each master, the true peaks the codecs checked decode to, beyond
    the few places left to dips (CodecDips::peakBeyondDips), decide whether the master holds the
    ceiling (every one within rules::ceilingHoldDb of it, as the limiter promises of the master
    itself) or is mastered again with the limiter's ceiling lowered by the largest overshoot over
    the ceiling, so that the next master aims to decode at the ceiling itself. (A step along each codec's measured slope converges in fewer masters on paper;
    FFmpeg's AAC, whose peaks jump from one master to the next, makes such steps overshoot, and
    every decibel lowered costs loudness where the limiter already holds a loud master back.) The
    passes are bounded; the ceiling goes no lower than rules::lowestCeilingDbtp. */
class CodecCeiling
{
public:
    static constexpr int maximumPasses = 4;

    explicit CodecCeiling (double ceilingDbtp) : ceiling (ceilingDbtp), limiter (ceilingDbtp) {}

    /** Takes what each codec decodes the pass just mastered to (dBTP, the highest over the songs
        of an album); true when the file is to be mastered again, under limiterCeilingDbtp(). */
    bool masterAgain (const std::vector<double>& decodedDbtp);

    /** The ceiling the limiter is to master the next pass under, dBTP. */
    double limiterCeilingDbtp() const noexcept { return limiter; }
    double loweredDb() const noexcept { return ceiling - limiter; }
    double ceilingDbtp() const noexcept { return ceiling; }
    int passes() const noexcept { return mastered; }
    /** Whether the last pass's codecs decode within the hold of the ceiling. */
    bool held() const noexcept { return holds; }

private:
    double ceiling, limiter;
    int mastered = 0;
    bool holds = true;
};
} // namespace sprael::offline
