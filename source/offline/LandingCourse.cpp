#include "offline/LandingCourse.h"

#include "dsp/engine/ProductRules.h"

#include <algorithm>
#include <cmath>

namespace sprael::offline
{
void LandingCourse::add (double setting, double loudness)
{
    points.push_back ({ setting, loudness });
}

double LandingCourse::nextStep (double aim) const
{
    const double miss = aim - newestLoudness();
    return std::clamp (miss / slopeAhead(), -maximumStepDb, maximumStepDb);
}

/** How much louder the output gets per dB more loss, from the newest point on. The loudness
    answers the loss less than one for one where the compressor and limiter act, down to a few
    hundredths where the limiter holds dense material, and ever less the harder it is pushed:
    the slope between the last two points, carried on to the newest by the way it changed since
    the two before them. */
double LandingCourse::slopeAhead() const
{
    const auto count = points.size();
    const auto slopeBetween = [] (const Point& a, const Point& b) {
        return std::abs (b.setting - a.setting) > 1e-6 && rules::isPresent (a.loudness) ? (b.loudness - a.loudness) / (b.setting - a.setting) : 1.0;
    };
    constexpr double flattest = 0.01, steepest = 1.0;
    if (count < 2)
        return steepest;

    const auto& newest = points[count - 1];
    const auto& before = points[count - 2];
    double slope = slopeBetween (before, newest);
    if (count >= 3)
    {
        const auto& oldest = points[count - 3];
        const double earlier = slopeBetween (oldest, before);
        const double spacing = 0.5 * (newest.setting - oldest.setting);
        if (slope < earlier && std::abs (spacing) > 1e-6)
            slope += (slope - earlier) / spacing * 0.5 * (newest.setting - before.setting);
    }
    return std::clamp (slope, flattest, steepest);
}
} // namespace sprael::offline
