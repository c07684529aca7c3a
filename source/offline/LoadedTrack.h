#pragma once

#include "dsp/engine/EngineSettings.h"
#include "dsp/engine/InputAnalysis.h"
#include "dsp/engine/LearnedState.h"
#include "dsp/engine/LossStatistics.h"
#include "dsp/engine/ProductRules.h"
#include "offline/LoudnessReport.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sprael::offline
{
struct MasterResult;

/** One file in memory and the passes the engine makes over it. The file is read (and its figures
    measured) on another core while the first pass follows close behind; later passes may run
    side by side. What the engine hears of the input is measured once, while reading, and every
    pass replays it. */
class LoadedTrack
{
public:
    /** Block size every pass uses; the result depends on it, as a host's would. */
    static constexpr int blockSize = 1024;

    /** Hands on pieces of the output, in order, as soon as they are ready (on another thread):
        samples [start, start + length) of the buffer are the output from `position` on. The
        buffer is a window the next pieces reuse: copy or write what it needs before returning.
        A pass that masters again hands the output on from position 0 again: the consumer then
        drops what it had. */
    using OutputConsumer = std::function<void (const juce::AudioBuffer<float>& output, int start, int length, int position)>;
    using Progress = std::function<void (double)>;

    /** A pass's output starts with this many seconds that count towards its loudness (after any
        silence) played on the loss the pass started from: the engine measures the loss itself
        again only once it has gathered that much new evidence. */
    static constexpr double startSeconds = dsp::LossStatistics::trustedAfterSeconds;

    /** The integrated loudness of a pass's output, of the whole and of its start. */
    struct Loudness
    {
        double whole = rules::noReading;
        double start = rules::noReading;
    };

    /** Starts reading everything the reader holds; the reader must outlive this. */
    explicit LoadedTrack (juce::AudioFormatReader& reader);
    ~LoadedTrack();

    LoadedTrack (const LoadedTrack&) = delete;
    LoadedTrack& operator= (const LoadedTrack&) = delete;

    double sampleRate() const { return rate; }
    int numChannels() const { return input.getNumChannels(); }
    int numSamples() const { return input.getNumSamples(); }

    /** The listening pass: a fresh engine hears the whole track and the latency's silence after
        it, as every pass plays it. Empty when the input stopped arriving (finishReading says
        why). progress gets 0..0.5. */
    std::optional<dsp::LearnedState> listen (const dsp::EngineSettings& settings, const Progress& progress);

    /** Waits for the reading to end: why it stopped short (empty when all arrived) and the
        input's figures. Call once. */
    std::pair<juce::String, LoudnessReport> finishReading();

    /** One mastering pass: a fresh engine adopts the state and plays the whole track in After
        from its first sample; the output (latency dropped) is measured into result.out (its
        start into result.outStartLufs) and handed to consume on another core. With keepLearning
        off the engine holds the state (and so its gain) from start to end. progress gets
        0.5..1. */
    void master (const dsp::EngineSettings& settings, const dsp::LearnedState& state, bool keepLearning,
                 const Progress& progress, const OutputConsumer& consume, MasterResult& result) const;

    /** The loudness of the output a mastering pass would give, without keeping it. */
    Loudness probe (const dsp::EngineSettings& settings, const dsp::LearnedState& state, bool keepLearning) const;

    /** How far the reading has come; defined with the passes that wait on it. */
    class Watermark;

private:
    double rate;
    juce::AudioBuffer<float> input;
    int passLength; // every pass plays the track and the latency's silence after it
    std::vector<dsp::InputReading> heardInput; // what every pass hears of the input, slice by slice
    std::unique_ptr<Watermark> heard; // how far the input has arrived and its readings are recorded
    std::future<std::pair<juce::String, LoudnessReport>> reading;
};
} // namespace sprael::offline
