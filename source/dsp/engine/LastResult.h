#pragma once

#include <limits>

namespace sprael::dsp
{
/** A costly function of one number, asked once per slice, often for the same argument slice
    after slice (a settled gain, a slice length, a loudness that changes every 100 ms): keeps the
    last argument and its result, and gives that result again, exactly, when asked again. */
class LastResult
{
public:
    template <typename Function>
    double of (double argument, Function&& function) noexcept
    {
        // A NaN argument never equals the last one, so it is always worked out.
        if (argument != lastArgument)
        {
            lastArgument = argument;
            lastValue = function (argument);
        }
        return lastValue;
    }

private:
    double lastArgument = std::numeric_limits<double>::quiet_NaN();
    double lastValue = 0.0;
};
} // namespace sprael::dsp
