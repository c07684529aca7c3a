#pragma once

#include "dsp/engine/ProductRules.h"

#include <vector>

namespace sprael::offline
{
/** The codec-safe ceiling: after each master, the true peaks the codecs checked decode to decide
    whether the master holds the ceiling (every one within rules::ceilingHoldDb of it, as the
    limiter promises of the master itself) or is mastered again with the limiter's ceiling lowered
    so that the next master decodes at the ceiling itself. The first lowering is the overshoot
    over the ceiling; later ones follow how far each codec's peak moved with the last lowering
    (a codec's peak seldom moves a full decibel per decibel of ceiling), the codec needing most
    deciding. The passes are bounded; the ceiling goes no lower than rules::lowestCeilingDbtp. */
class CodecCeiling
{
public:
    static constexpr int maximumPasses = 4;

    explicit CodecCeiling (double ceilingDbtp) : ceiling (ceilingDbtp), limiter (ceilingDbtp) {}

    /** Takes what each codec decodes the pass just mastered to (dBTP, the highest over the songs
        of an album), in the same order every pass; true when the file is to be mastered again,
        under limiterCeilingDbtp(). */
    bool masterAgain (const std::vector<double>& decodedDbtp);

    /** The ceiling the limiter is to master the next pass under, dBTP. */
    double limiterCeilingDbtp() const noexcept { return limiter; }
    double loweredDb() const noexcept { return ceiling - limiter; }
    int passes() const noexcept { return mastered; }
    /** Whether the last pass's codecs decode within the hold of the ceiling. */
    bool held() const noexcept { return holds; }

private:
    /** How far a codec's peak moves per dB of the limiter's ceiling: its last two passes' slope,
        within bounds (FFmpeg's AAC moves erratically), or 1 before there are two. */
    double slopeOf (size_t codec, double decoded) const noexcept;

    double ceiling, limiter;
    double lastLimiter = 0.0;
    std::vector<double> lastDecoded;
    int mastered = 0;
    bool holds = true;
};
} // namespace sprael::offline
