#include "offline/LoudnessReport.h"

#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeak.h"

#include <algorithm>
#include <cmath>

namespace sprael::offline
{
namespace
{
double toDb (double linear)
{
    return linear > 1.0e-10 ? 20.0 * std::log10 (linear) : -200.0;
}

// Loudness range after EBU Tech 3342: short-term values gated at -70 LUFS absolute and 20 LU
// below their own mean energy, then the spread between the 10th and 95th percentiles.
double loudnessRangeOf (const std::vector<float>& shortTerm)
{
    std::vector<double> gated;
    double energy = 0.0;
    for (float value : shortTerm)
        if (value > -70.0f)
        {
            gated.push_back (value);
            energy += std::pow (10.0, value / 10.0);
        }
    if (gated.empty())
        return 0.0;

    const double threshold = 10.0 * std::log10 (energy / static_cast<double> (gated.size())) - 20.0;
    std::vector<double> kept;
    std::copy_if (gated.begin(), gated.end(), std::back_inserter (kept), [threshold] (double v) { return v > threshold; });
    if (kept.size() < 2)
        return 0.0;

    std::sort (kept.begin(), kept.end());
    const auto at = [&kept] (double fraction)
    {
        const auto index = static_cast<size_t> (std::lround (fraction * static_cast<double> (kept.size() - 1)));
        return kept[index];
    };
    return at (0.95) - at (0.10);
}
} // namespace

LoudnessReport LoudnessReport::measure (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    LoudnessReport report;
    const int channels = std::clamp (audio.getNumChannels(), 1, 2);
    const int step = std::max (1, static_cast<int> (std::lround (0.1 * sampleRate)));

    dsp::LoudnessMeter meter;
    meter.prepare (sampleRate, channels);
    dsp::TruePeak truePeak;
    truePeak.prepare (step);
    double overallPeak = 0.0;

    for (int start = 0; start < audio.getNumSamples(); start += step)
    {
        const int n = std::min (step, audio.getNumSamples() - start);
        const float* pointers[2] = { audio.getReadPointer (0, start), audio.getReadPointer (channels - 1, start) };
        meter.process (pointers, channels, n);

        double stepPeak = 0.0;
        for (int c = 0; c < channels; ++c)
            stepPeak = std::max (stepPeak, truePeak.processChannel (c, pointers[c], n));
        overallPeak = std::max (overallPeak, stepPeak);

        const auto shortTerm = static_cast<float> (meter.shortTerm());
        report.shortTerm.push_back (shortTerm);
        report.truePeak.push_back (static_cast<float> (toDb (stepPeak)));
        report.shortTermMax = std::max (report.shortTermMax, static_cast<double> (shortTerm));
    }

    report.integrated = meter.integrated();
    report.loudnessRange = loudnessRangeOf (report.shortTerm);
    report.truePeakDb = toDb (overallPeak);
    report.secondsPerPoint = step / sampleRate;
    return report;
}
} // namespace sprael::offline
