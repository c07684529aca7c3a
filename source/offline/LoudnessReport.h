#pragma once

#include "dsp/engine/ProductRules.h"
#include "dsp/meters/LoudnessHistogram.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace sprael::offline
{
/** Loudness figures of a whole file, measured with the engine's own meter and true-peak kernel. */
struct LoudnessReport
{
    double integrated = rules::noReading; // LUFS
    double loudnessRange = 0.0; // LU (10th to 95th percentile of gated short-term values)
    double shortTermMax = rules::noReading; // LUFS
    double truePeakDb = rules::noReading; // dBTP
    double secondsPerPoint = 0.1; // spacing of the curves below
    std::vector<float> shortTerm; // short-term loudness every 100 ms (rules::noReading before 3 s)
    std::vector<float> truePeak; // true peak of each 100 ms, dBTP
    dsp::LoudnessHistogram gating; // the 400 ms blocks integrated is gated from

    /** The figures of songs played one after the other, as an album: integrated loudness gated
        over all their blocks together, range over all their short-term values, the loudest
        short-term value and true peak of any, the curves end to end. */
    static LoudnessReport ofAlbum (const std::vector<const LoudnessReport*>& songs);

    /** Measures audio that arrives piece by piece (for example while it is being produced). */
    class Builder
    {
    public:
        Builder (double sampleRate, int numChannels);
        ~Builder();
        /** Adds samples [start, start + length) of the buffer's channels. */
        void add (const juce::AudioBuffer<float>& audio, int start, int length);
        LoudnessReport finish();

    private:
        struct State;
        std::unique_ptr<State> state;
    };
};
} // namespace sprael::offline
