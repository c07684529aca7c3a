#pragma once

#include "dsp/meters/KWeighting.h"
#include "dsp/meters/LoudnessMeter.h"

#include <vector>

namespace sprael::dsp
{
/** What the engine hears of the clean input in one slice. */
struct InputReading
{
    int length = 0; ///< the slice's samples
    bool audible = false; ///< loud enough to learn from
    double shortTerm = LoudnessMeter::noReading; ///< the input's short-term loudness after the slice
    double learningMomentary = LoudnessMeter::noReading; ///< what the learning has heard, after the slice
    double learningIntegrated = LoudnessMeter::noReading;
};

/** Measures the clean input slice by slice: its loudness for the window and the compressor, and
    the loudness the learning hears, which takes in only audible slices while learning. The
    readings depend on nothing but the input and how it is sliced, so passes over the same input
    can record them once and replay them (Engine::replayInput). */
class InputAnalysis
{
public:
    void prepare (double sampleRate, int maximumSliceLength, int numChannels);

    /** Silence before the next sample; the meters carry on. */
    void resetWeighting() noexcept;
    /** The input's meter starts afresh; the learning's carries on. */
    void resetInputMeter();
    /** Everything starts afresh. */
    void forget();

    /** Takes in one slice of min(prepared, numChannels) finite channels. */
    InputReading process (const float* const* clean, int numChannels, int length, bool learn) noexcept;

private:
    KWeighting weighting;
    LoudnessMeter inputMeter, learningMeter;
    std::vector<double> energies;
    int channelCount = 2;
};
} // namespace sprael::dsp
