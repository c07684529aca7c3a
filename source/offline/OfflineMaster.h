#pragma once

#include "dsp/EngineSettings.h"
#include "dsp/LearnedState.h"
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
};

/** Masters audio the way a DAW user does: play the whole track once so the engine listens, then
    play it again from a state that holds what it learned (the gain starts at its target). */
class OfflineMaster
{
public:
    /** Block size both passes use; the result depends on it, as a host's would. */
    static constexpr int blockSize = 1024;

    /** Hands on pieces of the output, in order, as soon as they are ready (on another thread):
        samples [start, start + length) of the buffer are the output from `position` on. The
        buffer is a window the next pieces reuse: copy or write what it needs before returning.
        A pass that masters again hands the output on from position 0 again: the consumer then
        drops what it had. */
    using OutputConsumer = std::function<void (const juce::AudioBuffer<float>& output, int start, int length, int position)>;

    /** Masters more than once only when a pass misses the aim by more than this. */
    static constexpr double landingTolerance = 0.05;
    static constexpr int maximumPasses = 4;
    /** Passes more where the output stays too loud, moving the aim instead of the loss. */
    static constexpr int maximumAimPasses = 3;
    /** How much larger a loss the probe beside the first pass measures with, dB. */
    static constexpr double probeStepDb = 1.0;
    /** The largest correction of the loss between two passes, dB. */
    static constexpr double maximumStepDb = 12.0;

    /** Masters everything the reader holds (mono or stereo). The file is read on another core
        while the listening pass follows it; the output (as long as the input, latency removed)
        goes to consumeOutput. When the output misses the aim by more than landingTolerance, the
        learned loss is corrected by the miss and the file is mastered again. progress receives 0..1 over both passes; both callbacks may be
        empty. On a read error the result carries it and the output is incomplete. */
    static MasterResult master (juce::AudioFormatReader& reader, const dsp::EngineSettings& settings,
                                const std::function<void (double)>& progress = {},
                                const OutputConsumer& consumeOutput = {});
};
} // namespace sprael::offline
