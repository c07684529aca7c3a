#include "offline/cli/PassProgress.h"

#include <algorithm>

namespace sprael::offline
{
double PassProgress::update (double reported) noexcept
{
    constexpr double listened = 0.5; // where the master's figure for the mastering passes starts
    double next = std::clamp (reported, 0.0, listened);
    if (reported >= 1.0)
        next = 1.0;
    else if (reported >= listened)
    {
        if (! mastering || reported < lastReported)
            passStart = std::max (shown, listened); // a mastering pass begins
        mastering = true;
        next = passStart + (1.0 - passStart) * passShare * (reported - listened) / (1.0 - listened);
    }
    lastReported = reported;
    shown = std::max (shown, next);
    return shown;
}
} // namespace sprael::offline
