/*
 * Applies a gliding gain to two channels from tables of decay powers. prepare() must run first, as
 * apply() reads the tables even when the gain has settled; the final gain of a run is where the
 * next one starts.
 */
#include "dsp/stages/GainGlide.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstddef>

namespace sprael::dsp
{
void GainGlide::prepare (double sampleRate, double timeConstant, int maximumLength)
{
    const double r = std::exp (-1.0 / (timeConstant * sampleRate));
    decay.resize (static_cast<std::size_t> (maximumLength));
    // One entry longer than decay: entry 0 stays zero, so entry n is the sum over n samples.
    decaySums.resize (static_cast<std::size_t> (maximumLength) + 1);
    double power = 1.0, sum = 0.0;
    for (std::size_t k = 0; k < decay.size(); ++k)
    {
        power *= r;
        sum += power;
        decay[k] = static_cast<float> (power);
        decaySums[k + 1] = sum;
    }
}

double GainGlide::apply (const std::array<const float*, 2>& in, const std::array<float*, 2>& out, int length) noexcept
{
    // Copies, as the samples written might for all the compiler knows be these members.
    const float start = current;
    const float goal = target;
    const float distance = start - goal;
    const auto n = static_cast<std::size_t> (length);

    if (goal + distance * decay[0] == start)
    {
        // Settled where a step no longer moves it: one gain for the run.
        for (std::size_t c = 0; c < 2; ++c)
            juce::FloatVectorOperations::multiply (out[c], in[c], start, length);
        return static_cast<double> (length) * start;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        const float g = goal + distance * decay[i];
        out[0][i] = g * in[0][i];
        out[1][i] = g * in[1][i];
    }
    current = goal + distance * decay[n - 1];
    // Sums goal + distance * r^k over the run: from 1 to 0 with r = 0.5, two samples give 0.5 +
    // 0.25 = 0.75.
    return static_cast<double> (length) * goal + static_cast<double> (distance) * decaySums[n];
}
} // namespace sprael::dsp
