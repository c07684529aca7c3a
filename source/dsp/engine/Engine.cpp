#include "dsp/engine/Engine.h"

#include "dsp/engine/ProductRules.h"
#include "dsp/kernels/CompressorKernels.h"
#include "dsp/kernels/SampleKernels.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace sprael::dsp
{
namespace
{
constexpr double noReading = rules::noReading;

using rules::isPresent;

int roundToSamples (double value) { return static_cast<int> (std::round (value)); }

float finiteOrSilence (float x) { return std::isfinite (x) ? x : 0.0f; }

// The readings and the learned state are published slice by slice, each on its own: a release
// store is a plain store on common processors, where the default ordering adds a full barrier.
constexpr auto published = std::memory_order_release;

// After when asked for, but Water at 0 is always Before.
double listenTarget (const EngineSettings& settings)
{
    return settings.listenAfter && settings.waterFraction > 0.0005f ? 1.0 : 0.0;
}

// One step of the Before/After fade; it settles exactly on its ends.
double nextMix (double mix, double targetMix, double mixStep)
{
    mix = mix + (targetMix - mix) * mixStep;
    if (targetMix == 0.0 && mix < 1e-5)
        return 0.0;
    if (targetMix == 1.0 && mix > 0.99999)
        return 1.0;
    return mix;
}

// The settled ends of the fade are exact: pure dry (bit for bit) and pure wet.
float blend (float dry, float wet, double mix)
{
    if (mix == 0.0)
        return dry;
    if (mix == 1.0)
        return wet;
    return static_cast<float> (dry + (static_cast<double> (wet) - dry) * mix);
}
} // namespace

LearnedState Engine::SharedLearnedState::load() const
{
    return { learnedIn.load(), learnedPre.load(), learnedLoss.load(), learnedSeconds.load() };
}

void Engine::SharedLearnedState::store (const LearnedState& state)
{
    learnedIn.store (state.learnedIn);
    learnedPre.store (state.learnedPre);
    learnedLoss.store (state.learnedLoss);
    learnedSeconds.store (state.learnedSeconds);
}

//==============================================================================
void Engine::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    channelCount = std::clamp (numChannels, 1, 2);
    lookahead = lookaheadFor (sampleRate);

    sliceSize = sliceLengthFor (maximumBlockSize);
    const int scratchSize = 2 * sliceSize;

    compressor.prepare (sampleRate, sliceSize);
    limiter.prepare (sampleRate, lookahead, sliceSize);
    outputTruePeak.prepare (sliceSize);
    beforeMatch.prepare (sampleRate, channelCount);

    if (wetScratch.getNumSamples() != scratchSize)
    {
        wetScratch.setSize (2, scratchSize);
        cleanInput.setSize (2, scratchSize);
    }

    inputAnalysis.prepare (sampleRate, sliceSize, channelCount);
    for (auto* meter : { &outputMeter, &learningWetMeter })
        meter->prepare (sampleRate, channelCount);
    for (auto* weighting : { &wetWeighting, &outWeighting })
        weighting->prepare (sampleRate, channelCount);
    for (auto* energies : { &wetEnergies, &outEnergies })
        energies->assign (static_cast<size_t> (sliceSize), 0.0);

    // The seed table is built on first use: make that happen here, not on the audio thread.
    seeds();

    historyStepSize = std::max (1, roundToSamples (0.04 * sampleRate));
    // Before/After: a 20 ms fade towards the Listen choice.
    mixCoefficient = std::exp (-1.0 / (0.02 * sampleRate));
    gain.prepare (sampleRate, gainSmoothingSeconds, sliceSize);
    reset();
}

void Engine::reset()
{
    limiter.reset();
    tone.reset();
    compressor.reset();
    truePeakHold = 0.0f;
    outputTruePeak.reset();
    beforeMatch.reset();
    inputAnalysis.resetWeighting();
    for (auto* weighting : { &wetWeighting, &outWeighting })
        weighting->reset();
    clearHistoryTracking();
}

void Engine::clearHistoryTracking()
{
    historyInputPeak = 0.0f;
    historyOutputPeak = 0.0f;
    historyCount = 0;
}

//==============================================================================
LearnedState Engine::learnedState() const
{
    return learned.load();
}

void Engine::setLearnedState (const LearnedState& state)
{
    forgetLearned();
    prior = state;
    learned.store (state);
    heardSeconds.store (static_cast<float> (state.learnedSeconds));
    snapPending = true;
}

void Engine::forgetLearned()
{
    prior = LearnedState {};
    learned.store (prior);
    inputAnalysis.forget();
    for (auto* meter : { &outputMeter, &learningWetMeter })
        meter->reset();
    for (auto* weighting : { &wetWeighting, &outWeighting })
        weighting->reset();
    beforeMatch.resetMeter();
    loss.clear();
    truePeakHold = 0.0f;
    heardSeconds.store (0.0f);
}

double Engine::targetLoudness (const EngineSettings& settings) const
{
    const double in = learned.learnedIn.load();
    if (! isPresent (in))
        return noReading;

    const double water = settings.waterFraction;
    const double overdrive = rules::overdriveOf (water);
    return in + (rules::targetOf (settings) - in) * std::min (water, 1.0) + 4.5 * overdrive;
}

void Engine::jumpToListenChoice (const EngineSettings& settings)
{
    mix = listenTarget (settings);
    mixTarget = mix;
    beforeMatch.jumpTo (settings.matchBefore);
}

void Engine::updateTone (float water, float sun)
{
    tone.update (sampleRate, water, sun);
}

//==============================================================================
void Engine::process (juce::AudioBuffer<float>& buffer, const EngineSettings& settings, bool learn)
{
    const int numSamples = buffer.getNumSamples();
    if (numSamples < 1 || buffer.getNumChannels() < 1)
        return;

    // Decaying filter and envelope states must not crawl through denormals, whoever calls. The
    // status register is set only when they are on: the plug-in's wrapper, a host or the
    // offline passes have mostly turned them off already, and setting it costs.
    std::optional<juce::ScopedNoDenormals> noDenormals;
    if (! juce::FloatVectorOperations::areDenormalsDisabled())
        noDenormals.emplace();

    for (int offset = 0; offset < numSamples; offset += sliceSize)
        processSlice (buffer, offset, std::min (sliceSize, numSamples - offset), settings, learn);
}

void Engine::processSlice (juce::AudioBuffer<float>& buffer, int offset, int length,
                           const EngineSettings& settings, bool learn)
{
    const SliceView slice = viewSlice (buffer, offset, length);

    takeMeterReset();
    heard = hearInput (slice, learn);
    wetWeighed = false;
    outIsWet = false;
    const bool listening = learn && heard.audible;
    updateControls (settings, length);
    const float gainSum = renderSlice (slice);
    if (use == Use::monitoring)
        measureOutput (slice);
    if (listening)
        learnFromSlice (slice, gainSum);
    if (use == Use::monitoring)
        updateTruePeakHold (slice);
    publishReadings();
}

Engine::SliceView Engine::viewSlice (juce::AudioBuffer<float>& buffer, int offset, int length)
{
    SliceView slice;
    slice.channels = std::min (buffer.getNumChannels(), channelCount);
    slice.length = length;

    for (int c = 0; c < 2; ++c)
    {
        // With one processed channel, B reads from A wherever both are used.
        const int source = std::min (c, slice.channels - 1);
        const auto slot = static_cast<size_t> (c);
        slice.out[slot] = buffer.getWritePointer (source, offset);
        slice.wet[slot] = wetScratch.getWritePointer (c);

        // Non-finite input is silence for the wet path, the meters and the learning.
        auto* clean = cleanInput.getWritePointer (c);
        simd::copyFinite (slice.out[slot], clean, static_cast<std::size_t> (length));
        slice.clean[slot] = clean;
    }
    return slice;
}

void Engine::takeMeterReset()
{
    // Read first: the exchange is a locked instruction, and a reset is seldom asked for.
    if (! meterResetRequested.load (std::memory_order_relaxed) || ! meterResetRequested.exchange (false))
        return;

    inputAnalysis.resetInputMeter();
    outputMeter.reset();
    beforeMatch.resetMeter();
    truePeakHold = 0.0f;
}

InputReading Engine::hearInput (const SliceView& slice, bool learn) noexcept
{
    if (replayed < replayCount && replay[replayed].length == slice.length)
        return replay[replayed++];
    jassert (replayed == replayCount); // a replay made for other slices
    replayCount = 0;
    return inputAnalysis.process (slice.clean.data(), slice.channels, slice.length, learn);
}

void Engine::replayInput (const InputReading* readings, std::size_t count) noexcept
{
    replay = readings;
    replayCount = count;
    replayed = 0;
}

//==============================================================================
void Engine::updateControls (const EngineSettings& settings, int length)
{
    limiter.setCeiling (settings.ceiling.value_or (Limiter::defaultCeiling));
    updateWaterSmoothing (settings, length);
    updateTone (smoothedWater, std::clamp (settings.sun, -1.0f, 1.0f));
    updateGain (settings, length);

    mixTarget = listenTarget (settings);
    matchWanted = settings.matchBefore;
}

void Engine::updateWaterSmoothing (const EngineSettings& settings, int length)
{
    const auto k = static_cast<float> (waterStep.of (-length / (0.05 * sampleRate), [] (double x) { return std::exp (x); }));
    smoothedWater = smoothedWater + (std::min (settings.waterFraction, 1.0f) - smoothedWater) * (1.0f - k);
    const float overdrive = rules::overdriveOf (settings.waterFraction);
    smoothedOverdrive = smoothedOverdrive + (overdrive - smoothedOverdrive) * (1.0f - k);
    drive = 0.35f * smoothedWater + 0.4f * smoothedOverdrive;
}

double Engine::desiredGain (const EngineSettings& settings) const
{
    const double in = learned.learnedIn.load();
    if (! isPresent (in))
        return 0.0;
    return std::clamp (targetLoudness (settings) - in + learned.learnedLoss.load(), minimumGainDb, maximumGainDb);
}

void Engine::updateGain (const EngineSettings& settings, int length)
{
    const double in = learned.learnedIn.load();
    const double desired = desiredGain (settings);

    // At most 4 dB per second towards the desired gain.
    const double step = 4.0 * length / sampleRate;
    currentGain = currentGain + std::clamp (desired - currentGain, -step, step);

    // After a restored state the first slice starts where it should be, without a ramp.
    if (snapPending && isPresent (in))
    {
        currentGain = desired;
        gain.jumpTo (static_cast<float> (std::pow (10.0, desired / 20.0)));
        smoothedWater = std::min (settings.waterFraction, 1.0f);
    }
    snapPending = false;

    gain.setTarget (static_cast<float> (gainOfTarget.of (currentGain, [] (double db) { return std::pow (10.0, db / 20.0); })));

    // The compressor works against the target, or the track's own level while nothing is learned.
    double reference = -18.0;
    if (isPresent (in))
        reference = targetLoudness (settings);
    else if (heard.shortTerm > -60.0)
        reference = heard.shortTerm;
    compressor.setControls (reference, smoothedWater, smoothedOverdrive);
}

//==============================================================================
// The wet path runs stage by stage over the slice. Each stage keeps its own state and only
// depends on the output of the stage before it for the same sample, so this gives the same
// result as taking every sample through all the stages in turn, with tighter loops.
float Engine::renderSlice (const SliceView& slice)
{
    const float gainSum = applyGainAndTone (slice);
    compressor.process (slice.wet[0], slice.wet[1], slice.length);
    saturateSlice (slice);

    // Learning reads the limited wet signal only, and a render that sits on After without Match
    // puts it out alone: neither needs Before delayed.
    const bool afterAlone = use == Use::mastering && mix == 1.0 && mixTarget == 1.0 && ! matchWanted && ! beforeMatch.isActive();
    if (use == Use::learning || afterAlone)
        limiter.processWet (slice.wet[0], slice.wet[1], slice.length);
    else
        limiter.process (slice.out[0], slice.out[1], slice.wet[0], slice.wet[1], slice.length);
    if (use == Use::learning)
        return gainSum; // the mix is not needed either

    applyMatch (slice);
    mixBeforeAfter (slice);
    return gainSum;
}

float Engine::applyGainAndTone (const SliceView& slice)
{
    // The sum of the slice's gains, for the mean gain the learning hears.
    const double gainSum = gain.apply (slice.clean, slice.wet, slice.length);
    tone.process (slice.wet[0], slice.wet[1], slice.length);
    return static_cast<float> (gainSum);
}

// Before is in the buffer and After in the scratch, both for the same moment. A master being
// rendered needs no Before: the work is skipped there unless Match asks for it.
void Engine::applyMatch (const SliceView& slice)
{
    if (use != Use::monitoring && ! matchWanted && ! beforeMatch.isActive())
        return;
    beforeMatch.measureAfter (weighWet (slice), slice.length);
    const BeforeMatch::Slice before { slice.out, slice.clean, slice.channels, slice.length };
    beforeMatch.process (before, heard.shortTerm, matchWanted, mix != 1.0);
}

void Engine::saturateSlice (const SliceView& slice)
{
    const float amount = drive;
    if (amount == 0.0f)
        return;
    for (auto* channel : slice.wet)
        simd::saturate (channel, static_cast<size_t> (slice.length), amount);
}

// On entry the buffer holds the delayed input (Before) and the scratch the limited wet signal
// (After); the fade between them is written into the buffer.
void Engine::mixBeforeAfter (const SliceView& slice)
{
    const double targetMix = mixTarget;
    const double mixStep = 1.0 - mixCoefficient;
    if (mix == targetMix && (mix == 0.0 || mix == 1.0))
    {
        // Settled on Before or After: no fade to compute.
        outIsWet = mix == 1.0;
        if (outIsWet)
            for (size_t c = 0; c < static_cast<size_t> (slice.channels); ++c)
                std::copy_n (slice.wet[c], slice.length, slice.out[c]);
        if (use == Use::monitoring)
            trackHistory (slice);
        return;
    }
    if (use == Use::monitoring)
    {
        mixAndTrackHistory (slice, targetMix, mixStep);
        return;
    }

    double mixNow = mix;
    for (int i = 0; i < slice.length; ++i)
    {
        mixNow = nextMix (mixNow, targetMix, mixStep);
        for (int c = 0; c < slice.channels; ++c)
            slice.out[static_cast<size_t> (c)][i] = blend (slice.out[static_cast<size_t> (c)][i], slice.wet[static_cast<size_t> (c)][i], mixNow);
    }
    mix = mixNow;
}

void Engine::mixAndTrackHistory (const SliceView& slice, double targetMix, double mixStep)
{
    const bool stereo = slice.channels == 2;
    double mixNow = mix;
    for (int i = 0; i < slice.length; ++i)
    {
        mixNow = nextMix (mixNow, targetMix, mixStep);
        const float out0 = blend (slice.out[0][i], slice.wet[0][i], mixNow);
        slice.out[0][i] = out0;
        float outputPeak = std::abs (finiteOrSilence (out0));
        if (stereo)
        {
            const float out1 = blend (slice.out[1][i], slice.wet[1][i], mixNow);
            slice.out[1][i] = out1;
            outputPeak = std::max (outputPeak, std::abs (finiteOrSilence (out1)));
        }

        trackHistory (std::max (std::abs (slice.clean[0][i]), std::abs (slice.clean[1][i])), outputPeak);
    }
    mix = mixNow;
}

void Engine::trackHistory (const SliceView& slice)
{
    for (int i = 0; i < slice.length;)
    {
        const int n = std::min (slice.length - i, historyStepSize - historyCount);
        const auto size = static_cast<std::size_t> (n);
        float inputPeak = 0.0f, outputPeak = 0.0f;
        for (size_t c = 0; c < 2; ++c)
            inputPeak = std::max (inputPeak, simd::largestFiniteMagnitude (slice.clean[c] + i, size));
        for (size_t c = 0; c < static_cast<size_t> (slice.channels); ++c)
            outputPeak = std::max (outputPeak, simd::largestFiniteMagnitude (slice.out[c] + i, size));
        historyCount += n - 1; // the last sample of the run counts below
        trackHistory (inputPeak, outputPeak);
        i += n;
    }
}

void Engine::trackHistory (float inputPeak, float outputPeak)
{
    historyInputPeak = std::max (historyInputPeak, inputPeak);
    historyOutputPeak = std::max (historyOutputPeak, outputPeak);

    if (++historyCount < historyStepSize)
        return;

    appendHistory (historyInputPeak, historyOutputPeak, static_cast<float> (outputMeter.momentary()));
    clearHistoryTracking();
}

void Engine::appendHistory (float inPeak, float outPeak, float outMomentary) noexcept
{
    const int index = (historyIndex.load (std::memory_order_relaxed) + 1) % historyLength;
    const auto slot = static_cast<size_t> (index);
    historyInPeak[slot] = inPeak;
    historyOutPeak[slot] = outPeak;
    historyOutMomentary[slot] = outMomentary;
    historyIndex.store (index, std::memory_order_release);
}

void Engine::copyHistory (LevelHistory& into) const noexcept
{
    into.newest = historyIndex.load (std::memory_order_acquire);
    into.inPeak = historyInPeak;
    into.outPeak = historyOutPeak;
    into.outMomentary = historyOutMomentary;
}

Engine::Readings Engine::readings() const noexcept
{
    return { shortTermIn.load(), shortTermOut.load(), integratedOut.load(), truePeakOut.load(), heardSeconds.load(),
             beforeMatched.load(), beforeGainDb.load(), beforeHeldDb.load() };
}

void Engine::showReadings (const Readings& shown) noexcept
{
    shortTermIn.store (shown.shortTermIn);
    shortTermOut.store (shown.shortTermOut);
    integratedOut.store (shown.integratedOut);
    truePeakOut.store (shown.truePeakOut);
    heardSeconds.store (shown.heardSeconds);
    beforeMatched.store (shown.beforeMatched);
    beforeGainDb.store (shown.beforeGainDb);
    beforeHeldDb.store (shown.beforeHeldDb);
}

//==============================================================================
double Engine::mergeWithPrior (double measured, double learnedSeconds)
{
    const double priorLoudness = prior.learnedIn;
    if (! isPresent (priorLoudness))
        return measured;
    if (! isPresent (measured))
        return priorLoudness;

    // Weighted by listening time; a prior heard for less than a second counts as one second.
    const double heardSincePrior = learnedSeconds - prior.learnedSeconds;
    const double priorWeight = std::max (prior.learnedSeconds, 1.0);
    const auto power = [] (double lufs) {
        return std::pow (10.0, lufs / 10.0);
    };
    return 10.0 * std::log10 ((powerOfMeasured.of (measured, power) * heardSincePrior + powerOfPrior.of (priorLoudness, power) * priorWeight) / (priorWeight + heardSincePrior));
}

// Weighed once per slice for every meter of the wet signal, on first use.
const double* Engine::weighWet (const SliceView& slice) noexcept
{
    if (! wetWeighed)
        wetWeighting.process (slice.wet.data(), slice.channels, slice.length, wetEnergies.data());
    wetWeighed = true;
    return wetEnergies.data();
}

void Engine::measureOutput (const SliceView& slice) noexcept
{
    if (outIsWet)
    {
        // Settled on After: the output is the wet signal, weighed already for its own meters;
        // the output's weighting follows it so a fade to Before starts from the right state.
        outputMeter.addEnergies (weighWet (slice), slice.length);
        outWeighting.takeStateFrom (wetWeighting);
        return;
    }
    outWeighting.process (slice.out.data(), slice.channels, slice.length, outEnergies.data());
    outputMeter.addEnergies (outEnergies.data(), slice.length);
}

void Engine::learnFromSlice (const SliceView& slice, float gainSum)
{
    const double seconds = learned.learnedSeconds.load() + slice.length / sampleRate;
    learned.learnedSeconds.store (seconds, published);
    heardSeconds.store (static_cast<float> (seconds), published);

    const double loudness = mergeWithPrior (heard.learningIntegrated, seconds);
    if (! isPresent (loudness))
        return;

    learned.learnedIn.store (loudness, published);
    learned.learnedPre.store (loudness, published);

    learningWetMeter.addEnergies (weighWet (slice), slice.length);
    const double inputMomentary = heard.learningMomentary;
    const double wetMomentary = learningWetMeter.momentary();
    if (inputMomentary <= -60.0 || wetMomentary <= -60.0)
        return;

    const float meanGain = gainSum / static_cast<float> (slice.length);
    const double meanGainDb = meanGain > 1e-10f ? decibelsOfMeanGain.of (meanGain, [] (double g) { return 20.0 * std::log10 (static_cast<float> (g)); }) : noReading;
    loss.add (inputMomentary, meanGainDb, wetMomentary, slice.length, sampleRate);

    // A restored loss stays in force until enough new evidence has been gathered.
    if (! isPresent (prior.learnedIn) || loss.seconds() > LossStatistics::trustedAfterSeconds)
        learned.learnedLoss.store (std::clamp (loss.lossDb(), LearnedState::lowestLoss, LearnedState::highestLoss), published);
}

//==============================================================================
void Engine::updateTruePeakHold (const SliceView& slice)
{
    // Only a peak above the hold can change it.
    truePeakHold = std::max (truePeakHold, outputTruePeak.processChannels (slice.out.data(), slice.channels, slice.length, truePeakHold));
}

void Engine::publishReadings()
{
    shortTermIn.store (static_cast<float> (heard.shortTerm), published);
    shortTermOut.store (static_cast<float> (outputMeter.shortTerm()), published);
    integratedOut.store (static_cast<float> (outputMeter.integrated()), published);
    const auto decibels = [] (double peak) {
        return peak > 1e-10f ? 20.0 * std::log10 (static_cast<float> (peak)) : noReading;
    };
    truePeakOut.store (static_cast<float> (decibelsOfTruePeak.of (truePeakHold, decibels)), published);
    beforeMatched.store (beforeMatch.isMatching(), published);
    beforeGainDb.store (static_cast<float> (beforeMatch.gainDb()), published);
    beforeHeldDb.store (static_cast<float> (beforeMatch.heldDb()), published);
}
} // namespace sprael::dsp
