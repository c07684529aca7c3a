#include "offline/OfflineMaster.h"

#include "dsp/Engine.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/ProductRules.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace sprael::offline
{
namespace
{
/** How many samples one thread has made ready, in order, for others that wait behind it. */
class Watermark
{
public:
    void advanceTo (int count) noexcept { ready.store (count, std::memory_order_release); }

    /** The producer stops short (for example on a read error): waiters give up. */
    void abandon() noexcept { abandoned.store (true, std::memory_order_release); }

    /** Waits until at least `count` samples are ready and returns how many are, or -1 if the
        producer gave up first. */
    int waitFor (int count) const
    {
        for (;;)
        {
            const int now = ready.load (std::memory_order_acquire);
            if (now >= count)
                return now;
            if (abandoned.load (std::memory_order_acquire))
                return -1;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

private:
    std::atomic<int> ready { 0 };
    std::atomic<bool> abandoned { false };
};

// Checked sample by sample: the framework's vector min/max can step over a NaN.
bool allFinite (const juce::AudioBuffer<float>& audio, int start, int n)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const float* samples = audio.getReadPointer (c, start);
        if (! std::all_of (samples, samples + n, [] (float x) { return std::isfinite (x); }))
            return false;
    }
    return true;
}

/** Reads the whole file into `audio` chunk by chunk, so the listening pass can start on the
    first chunk, and measures each chunk once it is out. */
juce::String readAll (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio, Watermark& loaded,
                      LoudnessReport::Builder& report)
{
    constexpr int chunk = 1 << 16;
    const int length = audio.getNumSamples();
    for (int start = 0; start < length; start += chunk)
    {
        const int n = std::min (chunk, length - start);
        if (! reader.read (&audio, start, n, start, true, true))
            return "could not be read to the end (corrupt?)";
        if (! allFinite (audio, start, n))
            return "holds samples that are not numbers";
        loaded.advanceTo (start + n);
        report.add (audio, start, n);
    }
    return {};
}

/** Carries the output from the engine to the thread that measures and writes it, through a
    window of fixed size: a long file never sits in memory twice. */
class OutputRing
{
public:
    explicit OutputRing (int numChannels) : ring (numChannels, size) {}

    /** Engine thread: appends samples [from, from + n) of the block, waiting while the
        consumer is a whole window behind. */
    void push (const juce::AudioBuffer<float>& block, int from, int n)
    {
        consumed.waitFor (written + n - size);
        for (int done = 0; done < n;)
        {
            const int at = (written + done) % size;
            const int piece = std::min (n - done, size - at);
            for (int c = 0; c < ring.getNumChannels(); ++c)
                ring.copyFrom (c, at, block, c, from + done, piece);
            done += piece;
        }
        written += n;
        produced.advanceTo (written);
    }

    /** Consumer thread: hands samples [0, total) on to take (with their position), in order, as
        they arrive. */
    template <typename Take>
    void drain (int total, Take&& take)
    {
        for (int done = 0; done < total;)
        {
            const int available = produced.waitFor (done + 1);
            while (done < available)
            {
                const int at = done % size;
                const int piece = std::min (available - done, size - at);
                take (ring, at, piece, done);
                done += piece;
            }
            consumed.advanceTo (done);
        }
    }

private:
    static constexpr int size = 1 << 17;
    juce::AudioBuffer<float> ring;
    int written = 0;
    Watermark produced, consumed;
};

/** Plays `input` through the engine in host-sized blocks, as a host would, and hands each
    processed block to `take` (with its position in the input). Samples past the input's end
    are silence, so the limiter's lookahead can let the last samples out. Returns false if the
    input stopped arriving. */
template <typename Take>
bool play (dsp::Engine& engine, const juce::AudioBuffer<float>& input, const Watermark& loaded, int totalSamples,
           const dsp::EngineSettings& settings, const std::function<void (double)>& progress,
           double progressStart, Take&& take)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> block (channels, OfflineMaster::blockSize);

    for (int start = 0; start < totalSamples; start += OfflineMaster::blockSize)
    {
        const int n = std::min (OfflineMaster::blockSize, totalSamples - start);
        const int fromInput = juce::jlimit (0, n, input.getNumSamples() - start);
        if (fromInput > 0 && loaded.waitFor (start + fromInput) < 0)
            return false;

        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < channels; ++c)
            if (fromInput > 0)
                block.copyFrom (c, 0, input, c, start, fromInput);

        engine.process (block, settings, true);
        take (block, start);

        if (progress && (start / OfflineMaster::blockSize) % 64 == 0)
            progress (progressStart + 0.5 * static_cast<double> (start) / static_cast<double> (totalSamples));
    }
    return true;
}
} // namespace

namespace
{
/** One mastering pass: a fresh engine adopts the state and plays the whole input in After from
    its first sample; the output (latency dropped) is measured and handed on on another core. */
void masterPass (const juce::AudioBuffer<float>& input, const Watermark& loaded, int length,
                 const dsp::EngineSettings& settings, const dsp::LearnedState& state,
                 const std::function<void (double)>& progress, const OfflineMaster::OutputConsumer& consumeOutput,
                 MasterResult& result)
{
    const int channels = input.getNumChannels();
    auto engine = std::make_unique<dsp::Engine>();
    engine->prepare (result.sampleRate, OfflineMaster::blockSize, channels);
    engine->setUse (dsp::Engine::Use::mastering); // the output is measured on the other core
    engine->setLearnedState (state);
    engine->jumpToListenChoice (settings);
    const int latency = engine->latencySamples();
    result.latencySamples = latency;
    result.aimLufs = engine->targetLoudness (settings);

    OutputRing ring (channels);
    const double sampleRate = result.sampleRate;
    auto writing = std::async (std::launch::async, [&ring, &consumeOutput, sampleRate, channels, length] {
        LoudnessReport::Builder report (sampleRate, channels);
        ring.drain (length, [&] (const juce::AudioBuffer<float>& output, int start, int n, int position) {
            report.add (output, start, n);
            if (consumeOutput)
                consumeOutput (output, start, n, position);
        });
        return report.finish();
    });

    play (*engine, input, loaded, length + latency, settings, progress, 0.5, [&] (const juce::AudioBuffer<float>& block, int start) {
        const int first = std::max (start, latency);
        const int last = start + block.getNumSamples();
        if (first < last)
            ring.push (block, first - start, last - first);
    });
    result.gainDb = engine->currentGainDb();
    result.gainAtLimit = result.gainDb >= dsp::Engine::maximumGainDb - 0.01 || result.gainDb <= dsp::Engine::minimumGainDb + 0.01;
    result.out = writing.get();
}

/** A loss tried and the integrated loudness of the output it gave. */
struct LandingPoint
{
    double loss = 0.0;
    double loudness = 0.0;
};

/** How much louder the output gets per dB more loss, from the newest point on. The loudness
    answers the loss less than one for one where the compressor and limiter act, down to a few
    hundredths where the limiter holds dense material, and ever less the harder it is pushed:
    the slope between the last two points, carried on to the newest by the way it changed since
    the two before them. */
double slopeAhead (const std::vector<LandingPoint>& points)
{
    const auto count = points.size();
    const auto slopeBetween = [] (const LandingPoint& a, const LandingPoint& b) {
        return std::abs (b.loss - a.loss) > 1e-6 && rules::isPresent (a.loudness) ? (b.loudness - a.loudness) / (b.loss - a.loss) : 1.0;
    };
    constexpr double flattest = 0.01, steepest = 1.0;
    if (count < 2)
        return steepest;

    const auto& newest = points[count - 1];
    const auto& before = points[count - 2];
    double slope = slopeBetween (before, newest);
    if (count >= 3)
    {
        const auto& oldest = points[count - 3];
        const double earlier = slopeBetween (oldest, before);
        const double spacing = 0.5 * (newest.loss - oldest.loss);
        if (slope < earlier && std::abs (spacing) > 1e-6)
            slope += (slope - earlier) / spacing * 0.5 * (newest.loss - before.loss);
    }
    return std::clamp (slope, flattest, steepest);
}

/** The integrated loudness of the output a mastering pass would give from `state`, without
    keeping the output: a second point on the loudness curve, measured beside the first pass. */
double probeLoudness (const juce::AudioBuffer<float>& input, const Watermark& loaded, int length,
                      const dsp::EngineSettings& settings, const dsp::LearnedState& state, double sampleRate)
{
    const int channels = input.getNumChannels();
    auto engine = std::make_unique<dsp::Engine>();
    engine->prepare (sampleRate, OfflineMaster::blockSize, channels);
    engine->setUse (dsp::Engine::Use::mastering);
    engine->setLearnedState (state);
    engine->jumpToListenChoice (settings);
    const int latency = engine->latencySamples();

    dsp::LoudnessMeter meter;
    meter.prepare (sampleRate, channels);
    std::array<const float*, 2> pointers {};
    play (*engine, input, loaded, length + latency, settings, {}, 0.0, [&] (const juce::AudioBuffer<float>& block, int start) {
        const int first = std::max (start, latency);
        const int last = start + block.getNumSamples();
        if (first >= last)
            return;
        for (int c = 0; c < channels; ++c)
            pointers[static_cast<size_t> (c)] = block.getReadPointer (c, first - start);
        meter.process (pointers.data(), channels, last - first);
    });
    return meter.integrated();
}

/** The loss steers only the start of a pass: after 10 s of new evidence the engine trusts its
    own measure of the loss again. Where the output is still too loud, lowering the start further
    only sinks it under the relative gate, and the loudness rises again. Then, from the first
    pass's state (the start as loud as the engine learned it), the target the engine aims at
    moves instead, which moves the whole file alike. */
void landByMovingTheAim (const juce::AudioBuffer<float>& input, const Watermark& loaded, int length,
                         const dsp::EngineSettings& settings, const dsp::LearnedState& firstState,
                         double firstLoudness, const std::function<void (double)>& progress,
                         const OfflineMaster::OutputConsumer& consumeOutput, MasterResult& result)
{
    const double aim = result.aimLufs;
    // The points are the target's offset and the loudness it gave.
    std::vector<LandingPoint> points { { 0.0, firstLoudness } };
    auto moved = settings;
    const double target = rules::targetOf (settings);
    for (int pass = 1; pass <= OfflineMaster::maximumAimPasses; ++pass)
    {
        const double miss = aim - points.back().loudness;
        const double step = std::clamp (miss / slopeAhead (points), -OfflineMaster::maximumStepDb, OfflineMaster::maximumStepDb);
        moved.targetLufs = target + points.back().loss + step;
        masterPass (input, loaded, length, moved, firstState, progress, consumeOutput, result);
        result.passes += 1;
        result.aimLufs = aim;
        result.learned = firstState;
        points.push_back ({ points.back().loss + step, result.out.integrated });
        if (! rules::isPresent (result.out.integrated) || std::abs (aim - result.out.integrated) <= OfflineMaster::landingTolerance)
            break;
    }
}
} // namespace

MasterResult OfflineMaster::master (juce::AudioFormatReader& reader, const dsp::EngineSettings& settings,
                                    const std::function<void (double)>& progress, const OutputConsumer& consumeOutput)
{
    const double sampleRate = reader.sampleRate;
    const auto channels = static_cast<int> (reader.numChannels);
    const auto length = static_cast<int> (reader.lengthInSamples);
    MasterResult result;

    // The file is read (and its figures measured) on another core while the listening pass
    // follows close behind.
    juce::AudioBuffer<float> input (channels, length);
    Watermark loaded;
    auto reading = std::async (std::launch::async, [&reader, &input, &loaded, sampleRate, channels] {
        LoudnessReport::Builder report (sampleRate, channels);
        auto error = readAll (reader, input, loaded, report);
        if (error.isNotEmpty())
            loaded.abandon();
        return std::make_pair (error, report.finish());
    });

    // Listening pass: a fresh engine hears the whole track.
    result.sampleRate = sampleRate;
    auto engine = std::make_unique<dsp::Engine>();
    engine->prepare (sampleRate, blockSize, channels);
    engine->setUse (dsp::Engine::Use::learning);
    engine->setLearnedState ({});
    const bool complete = play (*engine, input, loaded, length, settings, progress, 0.0,
                                [] (const juce::AudioBuffer<float>&, int) {});
    std::tie (result.error, result.in) = reading.get();
    if (! complete || result.error.isNotEmpty())
        return result;
    result.learned = engine->learnedState();

    // Mastering passes, each starting from the learned state as after reopening a project,
    // until the output lands on the aim. Beside the first, on the other core, a probe measures
    // the output with a larger loss, so a miss can be corrected along the measured slope.
    auto state = result.learned;
    auto probeState = state;
    probeState.learnedLoss += probeStepDb;
    auto probe = std::async (std::launch::async, [&] { return probeLoudness (input, loaded, length, settings, probeState, sampleRate); });

    std::vector<LandingPoint> points;
    const auto firstState = state;
    for (int pass = 1; pass <= maximumPasses; ++pass)
    {
        masterPass (input, loaded, length, settings, state, progress, consumeOutput, result);
        result.passes = pass;
        result.learned = state;
        if (pass == 1)
            points.push_back ({ probeState.learnedLoss, probe.get() });
        points.push_back ({ state.learnedLoss, result.out.integrated });

        const double miss = result.aimLufs - result.out.integrated;
        if (! rules::isPresent (result.aimLufs) || ! rules::isPresent (result.out.integrated) || std::abs (miss) <= landingTolerance)
            break;
        if (result.gainAtLimit && (miss > 0.0) == (result.gainDb > 0.0))
            break; // out of reach: the report says by how much
        const double step = std::clamp (miss / slopeAhead (points), -maximumStepDb, maximumStepDb);
        state.learnedLoss = std::clamp (state.learnedLoss + step, -20.0, 40.0);
    }
    if (probe.valid())
        probe.wait();
    if (rules::isPresent (result.aimLufs) && result.aimLufs - result.out.integrated < -landingTolerance && ! result.gainAtLimit)
        landByMovingTheAim (input, loaded, length, settings, firstState, points[1].loudness, progress, consumeOutput, result);

    // Still too quiet at the end: the gain is at its limit, or the limiter will not let the
    // master get louder. Say so rather than claim the aim.
    const double finalMiss = result.aimLufs - result.out.integrated;
    if (rules::isPresent (result.aimLufs) && rules::isPresent (result.out.integrated) && finalMiss > landingTolerance)
        result.shortOfAimLu = finalMiss;
    // Or still too loud: the gain is at its lowest.
    if (rules::isPresent (result.aimLufs) && rules::isPresent (result.out.integrated) && finalMiss < -landingTolerance)
        result.overAimLu = -finalMiss;

    if (progress)
        progress (1.0);
    return result;
}
} // namespace sprael::offline
