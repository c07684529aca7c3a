/*
 * Reads the running true peak of up to two channels. Samples are copied into a scratch buffer with
 * non-finite values silenced, run through the channel's detector, and reduced to the largest
 * resulting peak. Detectors keep their history between calls, so runs must arrive in order and fit
 * the prepared size, and a signal's end needs a flush.
 */
#include "dsp/meters/TruePeak.h"

#include "dsp/kernels/SampleKernels.h"

#include <algorithm>
#include <cmath>

namespace sprael::dsp
{
TruePeak::TruePeak()
{
    prepare (512);
}

void TruePeak::prepare (int maxSamples)
{
    // A flush feeds the detector's delay plus its kernel's reach of silence in one run.
    const auto size = static_cast<size_t> (std::max ({ 1, maxSamples, 2 * TruePeakDetector::delay }));
    // Detectors get the enlarged size too: prepare (64) still allows the 136-sample flush.
    for (auto& detector : detectors)
        detector.prepare (static_cast<int> (size));
    for (auto* buffers : { &clean, &peaks })
        for (auto& buffer : *buffers)
            buffer.assign (size, 0.0f);
}

void TruePeak::reset() noexcept
{
    // The buffers can stay stale, as every run overwrites what it reads.
    for (auto& detector : detectors)
        detector.reset();
}

float TruePeak::processChannel (int channel, const float* samples, int numSamples, float floor) noexcept
{
    if (numSamples < 1)
        return 0.0f;

    const auto n = static_cast<size_t> (numSamples);
    const auto c = static_cast<size_t> (channel);
    simd::copyFinite (samples, clean[c].data(), n);
    detectors[c].process (clean[c].data(), numSamples, peaks[c].data(), floor);
    // Peaks skipped under the floor are 0, so a quiet run may return 0.
    return simd::largestOf (peaks[c].data(), n);
}

float TruePeak::processChannels (const float* const* channels, int numChannels, int numSamples, float floor) noexcept
{
    // The second detector does not advance here.
    if (numChannels < 2)
        return processChannel (0, channels[0], numSamples, floor);
    if (numSamples < 1)
        return 0.0f;

    const auto n = static_cast<size_t> (numSamples);
    for (size_t c = 0; c < 2; ++c)
        simd::copyFinite (channels[c], clean[c].data(), n);
    TruePeakDetector::processPair (detectors[0], detectors[1], clean[0].data(), clean[1].data(), numSamples,
                                   peaks[0].data(), peaks[1].data(), floor);
    return std::max (simd::largestOf (peaks[0].data(), n), simd::largestOf (peaks[1].data(), n));
}

float TruePeak::flush (int channel) noexcept
{
    // The last sample's interval comes out after `delay` more samples; the ringing of the
    // kernels after the end needs as many again.
    const int length = 2 * TruePeakDetector::delay;
    const auto c = static_cast<size_t> (channel);
    std::fill (clean[c].begin(), clean[c].begin() + length, 0.0f);
    // No floor is passed, so every remaining point is computed.
    detectors[c].process (clean[c].data(), length, peaks[c].data());
    detectors[c].reset();
    // Values past `length` may belong to earlier runs.
    return *std::max_element (peaks[c].begin(), peaks[c].begin() + length);
}
} // namespace sprael::dsp
