#include "offline/LoudnessReport.h"

#include "dsp/meters/LoudnessMeter.h"
#include "dsp/meters/TruePeak.h"

#include <algorithm>
#include <cmath>

namespace sprael::offline
{
namespace
{
double toDb (double linear)
{
    return linear > 1.0e-10 ? 20.0 * std::log10 (linear) : rules::noReading;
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
    // Silence or very short audio leaves nothing above the gate; the mean below would divide by
    // zero.
    if (gated.empty())
        return 0.0;

    // The mean is taken over energies, not decibels: -20 and -50 average to about -23, so the
    // threshold is about -43 and the -50 is dropped.
    const double threshold = 10.0 * std::log10 (energy / static_cast<double> (gated.size())) - 20.0;
    std::vector<double> kept;
    std::copy_if (gated.begin(), gated.end(), std::back_inserter (kept), [threshold] (double v) { return v > threshold; });
    if (kept.size() < 2)
        return 0.0;

    std::sort (kept.begin(), kept.end());
    const auto at = [&kept] (double fraction) {
        // Nearest rank, without interpolation: with 21 values, 0.95 picks index 19 and 0.10 picks
        // index 2.
        const auto index = static_cast<size_t> (std::lround (fraction * static_cast<double> (kept.size() - 1)));
        return kept[index];
    };
    return at (0.95) - at (0.10);
}
} // namespace

struct LoudnessReport::Builder::State
{
    double sampleRate;
    int channels;
    int step;
    int filled = 0; // samples of the current 100 ms step
    double stepPeak = 0.0;
    double overallPeak = 0.0;
    dsp::LoudnessMeter meter;
    dsp::TruePeak truePeak;
    LoudnessReport report;

    /** Feeds the step's true peak in pieces, so that once the step's loudest part has passed,
        the peaks under it need not be computed. */
    void addTruePeaks (const float* const* audio, int length)
    {
        constexpr int piece = 512;
        for (int done = 0; done < length; done += piece)
        {
            const int n = std::min (piece, length - done);
            const float* pointers[2] = { audio[0] + done, audio[1] + done };
            const auto floor = static_cast<float> (stepPeak);
            stepPeak = std::max (stepPeak, static_cast<double> (truePeak.processChannels (pointers, channels, n, floor)));
        }
    }
};

LoudnessReport::Builder::Builder (double sampleRate, int numChannels) : state (std::make_unique<State>())
{
    state->sampleRate = sampleRate;
    state->channels = std::clamp (numChannels, 1, 2);
    // At least one sample, since a step of zero would keep add() looping without using up its
    // input.
    state->step = std::max (1, static_cast<int> (std::lround (0.1 * sampleRate)));
    state->meter.prepare (sampleRate, state->channels);
    state->truePeak.prepare (state->step);
    // Taken from the rounded step, so the spacing matches the samples really counted.
    state->report.secondsPerPoint = state->step / sampleRate;
}

// Defined here, where State is complete, because the unique_ptr must be able to delete it.
LoudnessReport::Builder::~Builder() = default;

void LoudnessReport::Builder::add (const juce::AudioBuffer<float>& audio, int start, int length)
{
    auto& s = *state;
    // With a step of 4410, 4000 samples filled and 1000 arriving, the first turn takes 410 and
    // completes a point; the second takes 590.
    while (length > 0)
    {
        // Feed up to the end of the current 100 ms step, where the curves take a point.
        const int n = std::min (length, s.step - s.filled);
        // For mono both pointers name channel 0, so addTruePeaks() can offset the second one
        // without checking.
        const float* pointers[2] = { audio.getReadPointer (0, start), audio.getReadPointer (s.channels - 1, start) };
        s.meter.process (pointers, s.channels, n);
        s.addTruePeaks (pointers, n);

        s.filled += n;
        start += n;
        length -= n;
        if (s.filled == s.step)
        {
            const auto shortTerm = static_cast<float> (s.meter.shortTerm());
            s.report.shortTerm.push_back (shortTerm);
            s.report.truePeak.push_back (static_cast<float> (toDb (s.stepPeak)));
            s.report.shortTermMax = std::max (s.report.shortTermMax, static_cast<double> (shortTerm));
            // Must come before the reset below, or the step's peak would be lost to the whole-file
            // figure.
            s.overallPeak = std::max (s.overallPeak, s.stepPeak);
            s.stepPeak = 0.0;
            s.filled = 0;
        }
    }
}

// A last step that is not full adds no point to the curves, but its peak still counts in the
// overall one.
LoudnessReport LoudnessReport::Builder::finish()
{
    auto& s = *state;
    // The file ends in silence: the last samples' inter-sample peaks are still to be read.
    for (int c = 0; c < s.channels; ++c)
        s.stepPeak = std::max (s.stepPeak, static_cast<double> (s.truePeak.flush (c)));
    s.overallPeak = std::max (s.overallPeak, s.stepPeak);
    s.report.integrated = s.meter.integrated();
    s.report.gating = s.meter.gatingBlocks();
    s.report.loudnessRange = loudnessRangeOf (s.report.shortTerm);
    s.report.truePeakDb = toDb (s.overallPeak);
    return s.report;
}

LoudnessReport LoudnessReport::ofAlbum (const std::vector<const LoudnessReport*>& songs)
{
    LoudnessReport album;
    if (! songs.empty())
        album.secondsPerPoint = songs.front()->secondsPerPoint;
    for (const auto* song : songs)
    {
        // Blocks are pooled rather than loudness values averaged, so longer songs weigh more and
        // the gate is set by the whole album.
        album.gating.add (song->gating);
        album.shortTerm.insert (album.shortTerm.end(), song->shortTerm.begin(), song->shortTerm.end());
        album.truePeak.insert (album.truePeak.end(), song->truePeak.begin(), song->truePeak.end());
        album.shortTermMax = std::max (album.shortTermMax, song->shortTermMax);
        album.truePeakDb = std::max (album.truePeakDb, song->truePeakDb);
    }
    album.integrated = album.gating.integrated();
    album.loudnessRange = loudnessRangeOf (album.shortTerm);
    return album;
}
} // namespace sprael::offline
