#include "dsp/stages/BeforeMatch.h"

#include "dsp/engine/ProductRules.h"
#include "dsp/kernels/SampleKernels.h"
#include "dsp/stages/Limiter.h"

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
namespace
{
double gainOf (double db) { return std::pow (10.0, db / 20.0); }

const float lowestGain = static_cast<float> (gainOf (BeforeMatch::lowestGainDb));
const float highestGain = static_cast<float> (gainOf (BeforeMatch::highestGainDb));
const float holdRange = static_cast<float> (gainOf (BeforeMatch::holdRangeDb));

// A hair under the plug-in's ceiling (renders with another ceiling do not match Before), so
// the rounding of the ramp and of the product cannot reach it.
constexpr double safeCeiling = Limiter::defaultCeiling * (1.0 - 1.0e-6);

// The largest finite magnitude; a non-finite sample passes through Before as it came.
float finitePeak (const float* x, int length)
{
    return simd::largestFiniteMagnitude (x, static_cast<std::size_t> (length));
}

float gainUnderCeiling (float peak)
{
    return peak > 0.0f ? static_cast<float> (std::min<double> (highestGain, safeCeiling / peak)) : highestGain;
}
} // namespace

void BeforeMatch::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    afterMeter.prepare (sampleRate, numChannels);
    reset();
}

void BeforeMatch::reset()
{
    afterMeter.reset();
    amount = 0.0;
    followedDb = 0.0;
    differenceKnown = false;
    ceilingGain = highestGain;
    holdLeft = 0.0;
    lastGain = 1.0f;
}

void BeforeMatch::measureAfter (const double* afterEnergies, int length) noexcept
{
    afterMeter.addEnergies (afterEnergies, length);
}

//==============================================================================
void BeforeMatch::process (const Slice& slice, double inputShortTerm, bool on, bool beforeHeard)
{
    updateSwitch (on, slice.length);
    followDifference (inputShortTerm, ! beforeHeard || amount == 0.0, slice.length);
    const float allowedNow = updateCeiling (slice);

    // The ramp runs in a straight line between two gains that both keep this slice's peak
    // under the ceiling, so none of its samples can pass it. While the switch fades, Before
    // is only kept from being raised over it.
    const float bound = amount == 1.0 ? allowedNow : std::max (allowedNow, 1.0f);
    const float start = std::min (lastGain, bound);
    const float end = std::min (endGain(), bound);
    if (start != 1.0f || end != 1.0f)
        applyRamp (slice, start, end);
    lastGain = end;
}

// The same 20 ms fade as Before/After's, taken a slice at a time; it settles exactly on its ends.
void BeforeMatch::updateSwitch (bool on, int length)
{
    const double target = on ? 1.0 : 0.0;
    amount = target + (amount - target) * switchStep.of (-length / (switchSeconds * sampleRate), [] (double x) { return std::exp (x); });
    if (std::abs (amount - target) < 1.0e-3)
        amount = target;
}

void BeforeMatch::followDifference (double inputShortTerm, bool jump, int length)
{
    const double after = afterMeter.shortTerm();
    if (! rules::isPresent (after) || ! rules::isPresent (inputShortTerm))
        return; // silence or a fresh meter: keep the gain as it is

    const double aim = std::clamp (after - inputShortTerm, lowestGainDb, highestGainDb);
    followedDb = jump ? aim : aim + (followedDb - aim) * followStep.of (-length / (followSeconds * sampleRate), [] (double x) { return std::exp (x); });
    differenceKnown = true;
}

// Cuts at once for the peaks of this slice's Before and of the input entering the delay now
// (the start of the next slice's Before), and gives the cut back slowly.
float BeforeMatch::updateCeiling (const Slice& slice)
{
    float peakNow = 0.0f, peakUpcoming = 0.0f;
    for (int c = 0; c < slice.channels; ++c)
    {
        const auto channel = static_cast<size_t> (c);
        peakNow = std::max (peakNow, finitePeak (slice.before[channel], slice.length));
        peakUpcoming = std::max (peakUpcoming, finitePeak (slice.upcoming[channel], slice.length));
    }

    const float allowedNow = gainUnderCeiling (peakNow);
    const float needed = std::min (allowedNow, gainUnderCeiling (peakUpcoming));
    const double seconds = slice.length / sampleRate;

    if (needed < ceilingGain * holdRange)
        holdLeft = holdSeconds;
    if (needed < ceilingGain)
        ceilingGain = needed;
    else if (holdLeft > 0.0)
        holdLeft -= seconds;
    else
        ceilingGain *= static_cast<float> (releaseStep.of (releaseDbPerSecond * seconds, gainOf));

    // The held cut stops at the lowest gain, so a wild sample cannot silence Before for minutes;
    // the slice's own bound still keeps that sample under the ceiling.
    ceilingGain = std::clamp (ceilingGain, lowestGain, highestGain);
    return allowedNow;
}

float BeforeMatch::endGain() const
{
    if (amount == 0.0)
        return 1.0f;
    const double matched = std::min (gainOf (followedDb), static_cast<double> (ceilingGain));
    return static_cast<float> (amount == 1.0 ? matched : std::pow (matched, amount));
}

void BeforeMatch::applyRamp (const Slice& slice, float start, float end) const
{
    const float step = (end - start) / static_cast<float> (slice.length);
    for (int c = 0; c < slice.channels; ++c)
    {
        float* x = slice.before[static_cast<size_t> (c)];
        for (int i = 0; i < slice.length; ++i)
            x[i] *= i + 1 == slice.length ? end : start + step * static_cast<float> (i + 1);
    }
}

double BeforeMatch::gainDb() const noexcept
{
    return lastGain > 0.0f ? 20.0 * std::log10 (static_cast<double> (lastGain)) : rules::noReading;
}

double BeforeMatch::heldDb() const noexcept
{
    if (amount == 0.0)
        return 0.0;
    return std::max (0.0, followedDb - 20.0 * std::log10 (static_cast<double> (ceilingGain)));
}
} // namespace sprael::dsp
