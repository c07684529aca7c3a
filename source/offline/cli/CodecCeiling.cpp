/*
 * Judges each mastered pass by its decoded peaks and picks the limiter's ceiling for the next.
 */
#include "offline/cli/CodecCeiling.h"

#include <algorithm>

namespace sprael::offline
{
bool CodecCeiling::masterAgain (const std::vector<double>& decodedDbtp)
{
    ++mastered;
    double overshoot = 0.0;
    holds = true;
    for (const double decoded : decodedDbtp)
    {
        if (! rules::isReading (decoded) || decoded <= ceiling + rules::ceilingHoldDb + 1.0e-9)
            continue;
        holds = false;
        overshoot = std::max (overshoot, decoded - ceiling);
    }
    if (holds || mastered >= maximumPasses || limiter <= rules::lowestCeilingDbtp + 1.0e-9)
        return false;
    // The overshoot is added to earlier lowering: ceiling -1, limiter -1.5 and a peak of -0.6 give
    // -1.9, unless the floor is higher.
    limiter = std::max (rules::lowestCeilingDbtp, limiter - overshoot);
    return true;
}
} // namespace sprael::offline
