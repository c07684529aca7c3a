#pragma once

#include "dsp/engine/EngineSettings.h"
#include "dsp/engine/InputAnalysis.h"
#include "dsp/engine/LearnedState.h"
#include "dsp/engine/LossStatistics.h"
#include "dsp/meters/LoudnessMeter.h"
#include "dsp/meters/TruePeak.h"
#include "dsp/stages/BeforeMatch.h"
#include "dsp/stages/Compressor.h"
#include "dsp/stages/GainGlide.h"
#include "dsp/stages/Limiter.h"
#include "dsp/stages/ToneChain.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <vector>

namespace sprael::dsp
{
/** The whole signal path: measures and learns the track, aims the gain at the target, shapes the
    tone, compresses, saturates and limits, and lets the user hear the processed master (After)
    or the time-aligned untouched track (Before), at After's loudness if asked (Match).
    Publishes readings and a level history.

    prepare/reset/process/setLearnedState/forgetLearned run on the processing side only;
    readings(), copyHistory(), requestMeterReset(), learnedState() and targetLoudness() may be
    called from any thread. */
class Engine
{
public:
    static constexpr int historyLength = 512;

    /** What the window shows of the meters; loudness in LUFS and true peak in dBTP, rules::noReading when
        there is no reading yet. */
    struct Readings
    {
        float shortTermIn = static_cast<float> (rules::noReading);
        float shortTermOut = static_cast<float> (rules::noReading);
        float integratedOut = static_cast<float> (rules::noReading);
        float truePeakOut = static_cast<float> (rules::noReading);
        float heardSeconds = 0.0f; ///< how long the engine has listened to the track
        bool beforeMatched = false; ///< Match is on and Before plays at After's loudness
        float beforeGainDb = 0.0f; ///< the gain Match puts on Before, dB
        float beforeHeldDb = 0.0f; ///< how far the ceiling holds Before under After's loudness, dB
    };

    /** The level history, one entry per history step (40 ms): the input's and the output's
        sample peaks (linear) and the output's momentary loudness (LUFS). `newest` is the index
        of the latest entry; the entries before it wrap around. */
    struct LevelHistory
    {
        std::array<float, historyLength> inPeak {};
        std::array<float, historyLength> outPeak {};
        std::array<float, historyLength> outMomentary {};
        int newest = 0;
    };

    /** The range of the gain towards the target, dB. */
    static constexpr double minimumGainDb = -24.0;
    static constexpr double maximumGainDb = 30.0;
    /** The time constant of the gain's glide towards its target. */
    static constexpr double gainSmoothingSeconds = 0.4;

    Engine() = default;

    void prepare (double newSampleRate, int maximumBlockSize, int numChannels);
    void reset();
    void process (juce::AudioBuffer<float>& buffer, const EngineSettings& settings, bool learn);

    LearnedState learnedState() const;
    void setLearnedState (const LearnedState& state);
    void forgetLearned();

    /** What process() is run for; a render does only the work its use needs.
        - monitoring (the default): the output and every reading the window shows;
        - mastering: the output, without its readings (loudness, true peak, level history),
          which a render measures elsewhere; while it sits on After without Match it keeps no
          Before, so a render must not leave After (its settings stay as they started);
        - learning: only the listening and learning; the buffer's contents afterwards are
          left unspecified. */
    enum class Use
    {
        monitoring,
        mastering,
        learning
    };
    void setUse (Use newUse) noexcept { use = newUse; }

    /** Puts the Before/After mix where the settings ask for at once, without the fade: for a
        render that starts from silence, so its first sample is already the chosen one. */
    void jumpToListenChoice (const EngineSettings& settings);

    /** The loudness the master is aimed at for the learned loudness, or rules::noReading when none. */
    double targetLoudness (const EngineSettings& settings) const;
    int latencySamples() const { return limiter.latency(); }
    /** The latency an engine prepared for this rate will have. */
    static int latencyFor (double sampleRate) noexcept { return Limiter::latencyFor (lookaheadFor (sampleRate)); }

    /** Tone coefficients for the smoothed Water and the clamped Sun; called once per slice. */
    void updateTone (float water, float sun);

    // Inspection, for tests and diagnostics.
    double mixPosition() const noexcept { return mix; } ///< 0 = Before, 1 = After
    double currentGainDb() const noexcept { return currentGain; } ///< ramped gain in dB
    int sliceLength() const noexcept { return sliceSize; }
    int historyStep() const noexcept { return historyStepSize; }
    const ToneChain& toneChain() const noexcept { return tone; }

    /** The block sizes a host may send are cut into slices of at most this many samples. */
    static int sliceLengthFor (int maximumBlockSize) noexcept { return std::max (64, maximumBlockSize) + 2; }
    /** The limiter's lookahead: 1.5 ms. */
    static int lookaheadFor (double sampleRate) noexcept { return std::max (8, static_cast<int> (std::round (0.0015 * sampleRate))); }

    /** From the next slice on, takes the input's readings in turn from `readings` instead of
        measuring them, for renders that pass over the same input again and again. They must be
        what an InputAnalysis recorded of this input from the start of this engine's stream, in
        the slices this engine cuts, learning in every slice (or, as it comes to the same, in
        none), and outlive the replay. Forgetting or a meter reset does not reach them. */
    void replayInput (const InputReading* readings, std::size_t count) noexcept;

    /** The latest readings, as the last processed slice left them. */
    Readings readings() const noexcept;

    /** Copies the level history, up to the newest entry published. */
    void copyHistory (LevelHistory& into) const noexcept;

    /** Asks the next process() to start the loudness and true-peak readings afresh (the
        learned state stays). */
    void requestMeterReset() noexcept { meterResetRequested.store (true); }
    bool meterResetPending() const noexcept { return meterResetRequested.load(); }

    /** For tests of the window and for demonstrations: shows these readings, and appends a
        history entry, as if the engine had measured them. The next process() replaces them. */
    void showReadings (const Readings& shown) noexcept;
    void appendHistory (float inPeak, float outPeak, float outMomentary) noexcept;

private:
    /** Learned values as whole 64-bit atomics, so the message thread never sees a torn value. */
    struct SharedLearnedState
    {
        std::atomic<double> learnedIn { rules::noReading };
        std::atomic<double> learnedPre { rules::noReading };
        std::atomic<double> learnedLoss { 0.0 };
        std::atomic<double> learnedSeconds { 0.0 };

        LearnedState load() const;
        void store (const LearnedState& state);
    };

    /** The channels of one slice. Channel B is channel A when only one channel is processed. */
    struct SliceView
    {
        std::array<float*, 2> out {}; // the buffer: raw input, then the output
        std::array<const float*, 2> clean {}; // the input with non-finite samples silenced
        std::array<float*, 2> wet {}; // the limiter's output before the mix
        int channels = 1;
        int length = 0;
    };

    void processSlice (juce::AudioBuffer<float>& buffer, int offset, int length,
                       const EngineSettings& settings, bool learn);
    SliceView viewSlice (juce::AudioBuffer<float>& buffer, int offset, int length);
    void takeMeterReset();
    InputReading hearInput (const SliceView& slice, bool learn) noexcept;
    void updateControls (const EngineSettings& settings, int length);
    void updateWaterSmoothing (const EngineSettings& settings, int length);
    void updateGain (const EngineSettings& settings, int length);
    float renderSlice (const SliceView& slice);
    void applyMatch (const SliceView& slice);
    float applyGainAndTone (const SliceView& slice);
    void saturateSlice (const SliceView& slice);
    void mixBeforeAfter (const SliceView& slice);
    void mixAndTrackHistory (const SliceView& slice, double targetMix, double mixStep);
    void trackHistory (float inputPeak, float outputPeak);
    void trackHistory (const SliceView& slice);
    void learnFromSlice (const SliceView& slice, float gainSum);
    const double* weighWet (const SliceView& slice) noexcept;
    void measureOutput (const SliceView& slice) noexcept;
    void updateTruePeakHold (const SliceView& slice);
    void publishReadings();

    double desiredGain (const EngineSettings& settings) const;
    double mergeWithPrior (double measured, double learnedSeconds);
    void clearHistoryTracking();

    // Published for the window
    std::atomic<float> shortTermIn { static_cast<float> (rules::noReading) };
    std::atomic<float> shortTermOut { static_cast<float> (rules::noReading) };
    std::atomic<float> integratedOut { static_cast<float> (rules::noReading) };
    std::atomic<float> truePeakOut { static_cast<float> (rules::noReading) };
    std::atomic<float> heardSeconds { 0.0f };
    std::atomic<bool> beforeMatched { false };
    std::atomic<float> beforeGainDb { 0.0f };
    std::atomic<float> beforeHeldDb { 0.0f };
    std::atomic<bool> meterResetRequested { false };
    std::array<float, historyLength> historyInPeak {};
    std::array<float, historyLength> historyOutPeak {};
    std::array<float, historyLength> historyOutMomentary {};
    std::atomic<int> historyIndex { 0 };

    // Configuration
    double sampleRate = 48000.0;
    int channelCount = 2;
    int lookahead = 72;
    int historyStepSize = 1920;
    int sliceSize = 514;

    // Learning
    SharedLearnedState learned;
    LearnedState prior;
    bool snapPending = false;
    LossStatistics loss;
    // Per-slice functions whose arguments mostly repeat from one slice to the next.
    LastResult waterStep, gainOfTarget, powerOfMeasured, powerOfPrior, decibelsOfMeanGain, decibelsOfTruePeak;

    // Measurement. The meters of the wet signal share their weighting.
    InputAnalysis inputAnalysis;
    InputReading heard; // this slice's, measured or replayed
    const InputReading* replay = nullptr;
    std::size_t replayCount = 0, replayed = 0;
    LoudnessMeter outputMeter, learningWetMeter;
    KWeighting wetWeighting, outWeighting;
    std::vector<double> wetEnergies, outEnergies;
    bool wetWeighed = false; // this slice's wet energies are in wetEnergies
    bool outIsWet = false; // this slice's output is the wet signal, unmixed
    TruePeak outputTruePeak;
    float truePeakHold = 0.0f;

    Use use = Use::monitoring;

    // Per-slice scratch: the finite input and the wet signal before the Before/After mix.
    juce::AudioBuffer<float> cleanInput;
    juce::AudioBuffer<float> wetScratch;

    // History peak tracking
    float historyInputPeak = 0.0f;
    float historyOutputPeak = 0.0f;
    int historyCount = 0;

    // Targeting and gain
    double currentGain = 0.0;
    GainGlide gain;

    // Tone, dynamics and limiting
    float smoothedWater = 0.0f;
    float smoothedOverdrive = 0.0f;
    float drive = 0.0f;
    ToneChain tone;
    Compressor compressor;
    Limiter limiter;

    // Match: Before at After's loudness.
    BeforeMatch beforeMatch;
    bool matchWanted = false;

    // Before/After, in double so the fade lands exactly on 0 and 1.
    double mix = 0.0;
    double mixTarget = 0.0;
    double mixCoefficient = 0.0;
};
} // namespace sprael::dsp
