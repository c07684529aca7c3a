#include "offline/cli/CodecCeiling.h"

#include <algorithm>

namespace sprael::offline
{
namespace
{
// A lowering may take up to 1 / lowestSlope times the overshoot, never more.
constexpr double lowestSlope = 0.4, highestSlope = 1.0;
} // namespace

double CodecCeiling::slopeOf (size_t codec, double decoded) const noexcept
{
    if (codec >= lastDecoded.size() || ! rules::isReading (lastDecoded[codec]) || lastLimiter - limiter < 0.01)
        return 1.0;
    return std::clamp ((lastDecoded[codec] - decoded) / (lastLimiter - limiter), lowestSlope, highestSlope);
}

bool CodecCeiling::masterAgain (const std::vector<double>& decodedDbtp)
{
    ++mastered;
    double lowering = 0.0;
    holds = true;
    for (size_t c = 0; c < decodedDbtp.size(); ++c)
    {
        const double decoded = decodedDbtp[c];
        if (! rules::isReading (decoded) || decoded <= ceiling + rules::ceilingHoldDb + 1.0e-9)
            continue;
        holds = false;
        lowering = std::max (lowering, (decoded - ceiling) / slopeOf (c, decoded));
    }
    if (holds || mastered >= maximumPasses || limiter <= rules::lowestCeilingDbtp + 1.0e-9)
        return false;
    lastLimiter = limiter;
    lastDecoded = decodedDbtp;
    limiter = std::max (rules::lowestCeilingDbtp, limiter - lowering);
    return true;
}
} // namespace sprael::offline
