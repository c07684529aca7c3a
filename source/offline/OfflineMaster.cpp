#include "offline/OfflineMaster.h"

#include "dsp/engine/ProductRules.h"
#include "offline/LandingCourse.h"
#include "offline/LoadedTrack.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace sprael::offline
{
namespace
{
/** How a change of the learned loss moves a pass's output, per dB, as the probe beside the first
    pass measured it: the whole, and the start, which plays on that loss alone. */
struct LossReach
{
    double wholePerDb = 0.0;
    double startPerDb = 0.0;

    /** How much further than the whole a change of the loss by `lossChange` dB moves the start. */
    double startDriveFor (double lossChange) const { return (startPerDb - wholePerDb) * lossChange; }

    static LossReach measured (const LoadedTrack::Loudness& first, const LoadedTrack::Loudness& probed, double step)
    {
        const auto slope = [step] (double from, double to) {
            return rules::isPresent (from) && rules::isPresent (to) ? (to - from) / step : 0.0;
        };
        const double whole = slope (first.whole, probed.whole);
        const bool startHeard = rules::isPresent (first.start) && rules::isPresent (probed.start);
        return { whole, startHeard ? slope (first.start, probed.start) : whole };
    }
};

/** The loss steers only the start of a pass: after 10 s of new evidence the engine trusts its
    own measure of the loss again. On a long file the start is a small part of the whole, and
    moving the whole by the loss means driving the start far from the rest; and where the output
    is still too loud, lowering the start further only sinks it under the relative gate, and the
    loudness rises again. Then, from the first pass's state (the start as loud as the engine
    learned it), the target the engine aims at moves instead, which moves the whole file alike. */
void landByMovingTheAim (const LoadedTrack& track, const dsp::EngineSettings& settings, const dsp::LearnedState& firstState,
                         double firstLoudness, const std::function<void (double)>& progress,
                         const OfflineMaster::OutputConsumer& consumeOutput, MasterResult& result)
{
    const double aim = result.aimLufs;
    // The course's setting is the target's offset.
    LandingCourse course;
    course.add (0.0, firstLoudness);
    auto moved = settings;
    const double target = rules::targetOf (settings);
    for (int pass = 1; pass <= OfflineMaster::maximumAimPasses; ++pass)
    {
        const double offset = course.newestSetting() + course.nextStep (aim);
        moved.targetLufs = target + offset;
        track.master (moved, firstState, true, progress, consumeOutput, result);
        result.passes += 1;
        result.aimLufs = aim;
        result.learned = firstState;
        course.add (offset, result.out.integrated);
        if (! rules::isPresent (result.out.integrated) || std::abs (aim - result.out.integrated) <= OfflineMaster::landingTolerance)
            break;
    }
}
} // namespace

MasterResult OfflineMaster::master (juce::AudioFormatReader& reader, const dsp::EngineSettings& settings,
                                    const std::function<void (double)>& progress, const OutputConsumer& consumeOutput)
{
    MasterResult result;
    result.sampleRate = reader.sampleRate;
    LoadedTrack track (reader);
    const auto learned = track.listen (settings, progress);
    if (! learned)
    {
        std::tie (result.error, result.in) = track.finishReading();
        return result;
    }
    result.learned = *learned;

    // Mastering passes, each starting from the learned state as after reopening a project,
    // until the output lands on the aim. Beside the first, on the other core, a probe measures
    // the output with a larger loss, so a miss can be corrected along the measured slope.
    auto state = result.learned;
    auto probeState = state;
    probeState.learnedLoss += probeStepDb;
    auto probe = std::async (std::launch::async, [&] { return track.probe (settings, probeState, true); });

    LandingCourse course;
    const auto firstState = state;
    double firstLoudness = 0.0;
    LossReach reach;
    bool aimMoves = false;
    for (int pass = 1; pass <= maximumPasses; ++pass)
    {
        track.master (settings, state, true, progress, consumeOutput, result);
        result.passes = pass;
        result.learned = state;
        if (pass == 1)
        {
            const auto probed = probe.get();
            course.add (probeState.learnedLoss, probed.whole);
            firstLoudness = result.out.integrated;
            reach = LossReach::measured ({ firstLoudness, result.outStartLufs }, probed, probeStepDb);
        }
        course.add (state.learnedLoss, result.out.integrated);

        const double miss = result.aimLufs - result.out.integrated;
        if (! rules::isPresent (result.aimLufs) || ! rules::isPresent (result.out.integrated) || std::abs (miss) <= landingTolerance)
            break;
        if (result.gainAtLimit && (miss > 0.0) == (result.gainDb > 0.0))
            break; // out of reach: the report says by how much
        const double loss = std::clamp (state.learnedLoss + course.nextStep (result.aimLufs), -20.0, 40.0);
        aimMoves = std::abs (reach.startDriveFor (loss - firstState.learnedLoss)) > maximumStartDriveLu;
        if (aimMoves)
            break;
        state.learnedLoss = loss;
    }
    if (probe.valid())
        probe.wait();
    const bool tooLoud = rules::isPresent (result.aimLufs) && result.aimLufs - result.out.integrated < -landingTolerance && ! result.gainAtLimit;
    if (aimMoves || tooLoud)
        landByMovingTheAim (track, settings, firstState, firstLoudness, progress, consumeOutput, result);

    // The whole input was heard, so it was read without fault: only its report was still being
    // made, beside the passes, and nothing before here reads it.
    std::tie (result.error, result.in) = track.finishReading();

    noteWhatIsOutOfReach (result);
    if (progress)
        progress (1.0);
    return result;
}

void OfflineMaster::noteWhatIsOutOfReach (MasterResult& result)
{
    // Still too quiet at the end: the gain is at its limit, or the limiter will not let the
    // master get louder. Say so rather than claim the aim.
    const double finalMiss = result.aimLufs - result.out.integrated;
    if (rules::isPresent (result.aimLufs) && rules::isPresent (result.out.integrated) && finalMiss > landingTolerance)
        result.shortOfAimLu = finalMiss;
    // Or still too loud: the gain is at its lowest.
    if (rules::isPresent (result.aimLufs) && rules::isPresent (result.out.integrated) && finalMiss < -landingTolerance)
        result.overAimLu = -finalMiss;
}
} // namespace sprael::offline
