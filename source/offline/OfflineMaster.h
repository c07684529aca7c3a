#pragma once

#include "dsp/engine/EngineSettings.h"
#include "dsp/engine/LearnedState.h"
#include "dsp/engine/ProductRules.h"
#include "offline/LoadedTrack.h"
#include "offline/LoudnessReport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace sprael::offline
{
/** The outcome of mastering one file. */
struct MasterResult
{
    juce::String error; // why the input could not be mastered; empty on success
    dsp::LearnedState learned; // what the listening pass learned, its loss corrected by the landing
    double gainDb = 0.0; // the gain the engine applied at the end
    double aimLufs = -200.0; // the loudness the seed and Water aim at (-200: none)
    int passes = 0; // mastering passes it took to land on the aim
    bool gainAtLimit = false; // more gain was not allowed
    double shortOfAimLu = 0.0; // how far under the aim the output stayed when it could not reach it
    double overAimLu = 0.0; // how far over the aim it stayed when it could not come down to it
    int latencySamples = 0;
    double sampleRate = 0.0;
    LoudnessReport in;
    LoudnessReport out;
    double outStartLufs = rules::noReading; // the output's start (LoadedTrack::startSeconds), which the loss steers alone
};

/** Masters audio the way a DAW user does: play the whole track once so the engine listens, then
    play it again from a state that holds what it learned (the gain starts at its target). */
class OfflineMaster
{
public:
    static constexpr int blockSize = LoadedTrack::blockSize;
    using OutputConsumer = LoadedTrack::OutputConsumer;

    /** Masters more than once only when a pass misses the aim by more than this. */
    static constexpr double landingTolerance = 0.05;
    static constexpr int maximumPasses = 4;
    /** Passes more where the output stays too loud, moving the aim instead of the loss. */
    static constexpr int maximumAimPasses = 3;
    /** How much larger a loss the probe beside the first pass measures with, dB. */
    static constexpr double probeStepDb = 1.0;
    /** How much further than the whole file a correction of the loss may move the start of a
        pass (which plays on that loss alone), LU. A longer file needs the start moved further
        for the same change of the whole; beyond this the landing moves the aim instead, which
        moves the whole file alike. */
    static constexpr double maximumStartDriveLu = 2.0;

    /** Masters everything the reader holds (mono or stereo). The file is read on another core
        while the listening pass follows it; the output (as long as the input, latency removed)
        goes to consumeOutput. When the output misses the aim by more than landingTolerance, the
        learned loss is corrected by the miss and the file is mastered again, or, where that would
        move the start much further than the whole, the aim is moved. progress receives 0..1 over
        both passes; both callbacks may be empty. On a read error the result carries it and the
        output is incomplete. */
    static MasterResult master (juce::AudioFormatReader& reader, const dsp::EngineSettings& settings,
                                const std::function<void (double)>& progress = {},
                                const OutputConsumer& consumeOutput = {});

    /** Fills in how far the output stayed short of the aim or over it, beyond the tolerance. */
    static void noteWhatIsOutOfReach (MasterResult& result);
};
} // namespace sprael::offline
