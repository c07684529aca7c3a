#pragma once

#include <vector>

namespace sprael::offline
{
/** The way to a loudness aim: each setting tried (the learned loss, or the target's offset) and
    the integrated loudness of the output it gave; says how far to move the setting next. */
class LandingCourse
{
public:
    /** The largest move between two passes, dB. */
    static constexpr double maximumStepDb = 12.0;

    void add (double setting, double loudness);

    /** The move along the slope ahead that should bring the newest point's loudness to the aim. */
    double nextStep (double aim) const;

    double newestSetting() const { return points.back().setting; }
    double newestLoudness() const { return points.back().loudness; }

private:
    struct Point
    {
        double setting = 0.0;
        double loudness = 0.0;
    };

    double slopeAhead() const;

    std::vector<Point> points;
};
} // namespace sprael::offline
