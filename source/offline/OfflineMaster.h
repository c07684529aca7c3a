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
    juce::String error;                // why the input could not be mastered; empty on success
    dsp::LearnedState learned;         // what the listening pass learned
    double gainDb = 0.0;               // the gain the engine applied at the end
    int latencySamples = 0;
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

    /** Hands on pieces of the output, in order, as soon as they are ready (on another thread).
        The buffer is a window the next pieces reuse: copy or write what it needs before returning. */
    using OutputConsumer = std::function<void (const juce::AudioBuffer<float>& output, int start, int length)>;

    /** Masters everything the reader holds (mono or stereo). The file is read on another core
        while the listening pass follows it; the output (as long as the input, latency removed)
        goes to consumeOutput. progress receives 0..1 over both passes; both callbacks may be
        empty. On a read error the result carries it and the output is incomplete. */
    static MasterResult master (juce::AudioFormatReader& reader, const dsp::EngineSettings& settings,
                                const std::function<void (double)>& progress = {},
                                const OutputConsumer& consumeOutput = {});
};
} // namespace sprael::offline
