/*
 * Measures true peaks block by block, with one detector per channel carrying its state between
 * calls. Input is first copied into scratch buffers, the detectors write a peak per sample, and
 * the largest is returned. The scratch is shared by both channels, so calls on one object must not
 * overlap. After the last block, flush() collects what the detectors still hold back.
 */
#include "dsp/TruePeak.h"

#include "dsp/SimdKernels.h"

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
TruePeak::TruePeak()
{
    // Makes the object usable for runs of up to 512 samples before any explicit prepare().
    prepare (512);
}

void TruePeak::prepare (int maxSamples)
{
    // A flush feeds the detector's delay plus its kernel's reach of silence in one run.
    const auto size = static_cast<size_t> (std::max ({ 1, maxSamples, 2 * TruePeakDetector::delay }));
    for (auto& detector : detectors)
        detector.prepare (static_cast<int> (size));
    // Later calls index these buffers unchecked, so no run may be longer than the prepared size.
    for (auto* buffer : { &clean, &peaks, &clean1, &peaks1 })
        buffer->assign (size, 0.0f);
}

void TruePeak::reset() noexcept
{
    for (auto& detector : detectors)
        detector.reset();
}

float TruePeak::processChannel (int channel, const float* samples, int numSamples) noexcept
{
    if (numSamples < 1)
        return 0.0f;

    const auto n = static_cast<size_t> (numSamples);
    simd::copyFinite (samples, clean.data(), n);
    detectors[static_cast<size_t> (channel)].process (clean.data(), numSamples, peaks.data());
    return simd::largestOf (peaks.data(), n);
}

float TruePeak::processChannels (const float* const* channels, int numChannels, int numSamples) noexcept
{
    // Any count below 2 reads channels[0], which must therefore be valid; channels past the second
    // are ignored.
    if (numChannels < 2)
        return processChannel (0, channels[0], numSamples);
    if (numSamples < 1)
        return 0.0f;

    const auto n = static_cast<size_t> (numSamples);
    simd::copyFinite (channels[0], clean.data(), n);
    simd::copyFinite (channels[1], clean1.data(), n);
    TruePeakDetector::processPair (detectors[0], detectors[1], clean.data(), clean1.data(), numSamples, peaks.data(),
                                   peaks1.data());
    return std::max (simd::largestOf (peaks.data(), n), simd::largestOf (peaks1.data(), n));
}

// Returns the peak of the tail alone, so the caller must combine it with the earlier block
// results.
float TruePeak::flush (int channel) noexcept
{
    // The last sample's interval comes out after `delay` more samples; the ringing of the
    // kernels after the end needs as many again.
    const int length = 2 * TruePeakDetector::delay;
    std::fill (clean.begin(), clean.begin() + length, 0.0f);
    auto& detector = detectors[static_cast<size_t> (channel)];
    detector.process (clean.data(), length, peaks.data());
    // Must follow the silent run, which needs the old state; the next signal then starts fresh.
    detector.reset();
    return *std::max_element (peaks.begin(), peaks.begin() + length);
}
} // namespace sprael::dsp
