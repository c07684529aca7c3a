/*
 * Wraps one libebur128 state per meter: the constructor picks what it measures, add feeds it
 * interleaved audio, and the getters read the result so far. The static helpers build a throwaway
 * meter for a whole buffer, or combine the states of several live ones. A loudness the library
 * cannot give comes back as minus infinity.
 */
#include "support/ReferenceLoudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>

namespace sprael::test
{
ReferenceLoudness::ReferenceLoudness (int numChannels, double sampleRate, bool withTruePeak)
    : channels (numChannels)
{
    int mode = EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I;
    // Without this flag the library refuses true-peak queries, and truePeakDb then returns its
    // -200 floor.
    if (withTruePeak)
        mode |= EBUR128_MODE_TRUE_PEAK;
    state = ebur128_init (static_cast<unsigned> (numChannels), static_cast<unsigned long> (sampleRate), mode);
    // A mono programme plays on both speakers, as our meter and every loudness target take it.
    if (numChannels == 1)
        ebur128_set_channel (state, 0, EBUR128_DUAL_MONO);
}

ReferenceLoudness::~ReferenceLoudness()
{
    ebur128_destroy (&state);
}

// Consecutive calls continue one programme, so block sizes need not match the library's windows.
// The scratch vector is a member so that its memory is reused between calls.
void ReferenceLoudness::add (const juce::AudioBuffer<float>& buffer, int start, int length)
{
    interleaved.resize (static_cast<size_t> (length * channels));
    // Frame by frame: in stereo, channel 1 of frame 2 lands at index 2 * 2 + 1 = 5.
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[static_cast<size_t> (i * channels + c)] = buffer.getSample (c, start + i);
    ebur128_add_frames_float (state, interleaved.data(), static_cast<size_t> (length));
}

double ReferenceLoudness::momentary() const
{
    double value = 0.0;
    return ebur128_loudness_momentary (state, &value) == EBUR128_SUCCESS ? value : -HUGE_VAL;
}

double ReferenceLoudness::shortTerm() const
{
    double value = 0.0;
    return ebur128_loudness_shortterm (state, &value) == EBUR128_SUCCESS ? value : -HUGE_VAL;
}

double ReferenceLoudness::integrated() const
{
    double value = 0.0;
    return ebur128_loudness_global (state, &value) == EBUR128_SUCCESS ? value : -HUGE_VAL;
}

double ReferenceLoudness::integratedOf (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    ReferenceLoudness meter (audio.getNumChannels(), sampleRate);
    meter.add (audio);
    return meter.integrated();
}

double ReferenceLoudness::truePeakDbOf (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    ReferenceLoudness meter (audio.getNumChannels(), sampleRate, true);
    meter.add (audio);
    return meter.truePeakDb();
}

// Not an average of the separate results: the library pools the gating blocks of all states, so a
// programme that is quiet beside the others can fall below the shared gate. The states are
// borrowed and stay owned by their meters.
double ReferenceLoudness::integratedOf (const std::vector<const ReferenceLoudness*>& programmes)
{
    std::vector<ebur128_state*> states;
    for (const auto* programme : programmes)
        states.push_back (programme->state);
    double value = 0.0;
    return ebur128_loudness_global_multiple (states.data(), states.size(), &value) == EBUR128_SUCCESS ? value : -HUGE_VAL;
}

double ReferenceLoudness::truePeakDb() const
{
    double peak = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        double value = 0.0;
        if (ebur128_true_peak (state, static_cast<unsigned> (c), &value) == EBUR128_SUCCESS)
            peak = std::max (peak, value);
    }
    // The library reports linear peaks, so 0.5 becomes about -6.02 dB. Silence has no logarithm
    // and gets -200 instead.
    return peak > 0.0 ? 20.0 * std::log10 (peak) : -200.0;
}
} // namespace sprael::test
