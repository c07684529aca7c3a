#include "offline/LoadedTrack.h"

#include "dsp/engine/Engine.h"
#include "dsp/meters/LoudnessGate.h"
#include "dsp/meters/LoudnessMeter.h"
#include "offline/OfflineMaster.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <tuple>

namespace sprael::offline
{
/** How many samples one thread has made ready, in order, for others that wait behind it. */
class LoadedTrack::Watermark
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

namespace
{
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

/** Measures the input as every pass will hear it, once for all of them: the passes cut the
    track, and the silence after it, into the same blocks and slices, and the engine's readings of
    its input depend on nothing else. */
class InputRecorder
{
public:
    InputRecorder (const juce::AudioBuffer<float>& audio, double rate, int passLength, std::vector<dsp::InputReading>& into)
        : input (audio), length (passLength), sliceLength (dsp::Engine::sliceLengthFor (LoadedTrack::blockSize)),
          channels (std::min (audio.getNumChannels(), 2)), silence (channels, LoadedTrack::blockSize), readings (into)
    {
        analysis.prepare (rate, sliceLength, channels);
        jassert (readings.size() == static_cast<size_t> (slicesUpTo (passLength)));
    }

    /** The number of slices the passes cut `samples` into. */
    static int slicesUpTo (int samples)
    {
        const int sliceLength = dsp::Engine::sliceLengthFor (LoadedTrack::blockSize);
        const auto slicesOf = [sliceLength] (int n) {
            return (n + sliceLength - 1) / sliceLength;
        };
        return samples / LoadedTrack::blockSize * slicesOf (LoadedTrack::blockSize) + slicesOf (samples % LoadedTrack::blockSize);
    }

    /** Records every block whose input has arrived, the first `loaded` samples; returns how
        many samples of the passes are recorded. */
    int recordUpTo (int loaded)
    {
        const int inputLength = input.getNumSamples();
        while (recorded < length)
        {
            const int n = std::min (LoadedTrack::blockSize, length - recorded);
            if (std::min (recorded + n, inputLength) > loaded)
                break;
            const auto block = blockAt (juce::jlimit (0, n, inputLength - recorded), n);
            for (int offset = 0; offset < n; offset += sliceLength)
            {
                std::array<const float*, 2> slice {};
                for (size_t c = 0; c < static_cast<size_t> (channels); ++c)
                    slice[c] = block[c] + offset;
                readings[next++] = analysis.process (slice.data(), channels, std::min (sliceLength, n - offset), true);
            }
            recorded += n;
        }
        return recorded;
    }

private:
    // The next block as a pass plays it: the input, then silence past its end.
    std::array<const float*, 2> blockAt (int fromInput, int n)
    {
        std::array<const float*, 2> block {};
        for (int c = 0; c < channels; ++c)
        {
            const auto slot = static_cast<size_t> (c);
            if (fromInput == n)
            {
                block[slot] = input.getReadPointer (c, recorded);
                continue;
            }
            silence.clear (c, 0, n);
            if (fromInput > 0)
                silence.copyFrom (c, 0, input, c, recorded, fromInput);
            block[slot] = silence.getReadPointer (c);
        }
        return block;
    }

    const juce::AudioBuffer<float>& input;
    const int length, sliceLength, channels;
    juce::AudioBuffer<float> silence;
    dsp::InputAnalysis analysis;
    std::vector<dsp::InputReading>& readings;
    size_t next = 0;
    int recorded = 0;
};

/** Reads the whole file into `audio` chunk by chunk and measures each chunk as the passes will
    hear it, so the listening pass can start on the first chunk; then measures it for the
    report. */
juce::String readAll (juce::AudioFormatReader& reader, juce::AudioBuffer<float>& audio, InputRecorder& recorder,
                      LoadedTrack::Watermark& heard, LoudnessReport::Builder& report)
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
        heard.advanceTo (recorder.recordUpTo (start + n));
        report.add (audio, start, n);
    }
    heard.advanceTo (recorder.recordUpTo (length)); // the silence after the track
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
    LoadedTrack::Watermark produced, consumed;
};

/** Plays `input` through the engine in host-sized blocks, as a host would, and hands each
    processed block to `take` (with its position in the input). Samples past the input's end
    are silence, so the limiter's lookahead can let the last samples out. Returns false if the
    input stopped arriving. `heard` covers what the input's readings have been recorded for. */
template <typename Take>
bool play (dsp::Engine& engine, const juce::AudioBuffer<float>& input, const LoadedTrack::Watermark& heard, int totalSamples,
           const dsp::EngineSettings& settings, bool learn, const LoadedTrack::Progress& progress,
           double progressStart, Take&& take)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = input.getNumChannels();
    juce::AudioBuffer<float> block (channels, LoadedTrack::blockSize);

    for (int start = 0; start < totalSamples; start += LoadedTrack::blockSize)
    {
        const int n = std::min (LoadedTrack::blockSize, totalSamples - start);
        const int fromInput = juce::jlimit (0, n, input.getNumSamples() - start);
        if (heard.waitFor (start + n) < 0)
            return false;

        block.setSize (channels, n, false, false, true);
        for (int c = 0; c < channels; ++c)
        {
            if (fromInput > 0)
                block.copyFrom (c, 0, input, c, start, fromInput);
            if (fromInput < n)
                block.clear (c, fromInput, n - fromInput); // silence past the input's end
        }

        engine.process (block, settings, learn);
        take (block, start);

        if (progress && (start / LoadedTrack::blockSize) % 64 == 0)
            progress (progressStart + 0.5 * static_cast<double> (start) / static_cast<double> (totalSamples));
    }
    return true;
}

/** The loudness of a pass's start (LoadedTrack::startSeconds of output that counts towards its
    loudness), fed the output piece by piece. It looks at the output a host block at a time, so it
    ends at the same sample however the pieces are cut. */
class StartMeter
{
public:
    StartMeter (double sampleRate, int numChannels)
        : channels (std::min (numChannels, 2)), wanted (static_cast<int> (std::round (LoadedTrack::startSeconds * sampleRate)))
    {
        meter.prepare (sampleRate, channels);
    }

    void add (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        std::array<const float*, 2> pointers {};
        while (length > 0 && counted < wanted)
        {
            const int n = std::min (length, LoadedTrack::blockSize - filled);
            for (int c = 0; c < channels; ++c)
                pointers[static_cast<size_t> (c)] = audio.getReadPointer (c, start);
            meter.process (pointers.data(), channels, n);
            filled += n;
            start += n;
            length -= n;
            if (filled < LoadedTrack::blockSize)
                continue;
            if (dsp::LoudnessGate::passesAbsolute (meter.momentary()))
                counted += filled;
            filled = 0;
        }
    }

    double loudness() const { return meter.integrated(); }

private:
    dsp::LoudnessMeter meter;
    const int channels, wanted;
    int counted = 0; // samples of the start so far
    int filled = 0; // samples of the current block
};

std::unique_ptr<dsp::Engine> engineFor (double sampleRate, int channels, dsp::Engine::Use use, const dsp::LearnedState& state,
                                        const std::vector<dsp::InputReading>& heardInput)
{
    auto engine = std::make_unique<dsp::Engine>();
    engine->prepare (sampleRate, LoadedTrack::blockSize, channels);
    engine->setUse (use);
    engine->setLearnedState (state);
    engine->replayInput (heardInput.data(), heardInput.size());
    return engine;
}

std::unique_ptr<dsp::Engine> masteringEngine (double sampleRate, int channels, const dsp::EngineSettings& settings,
                                              const dsp::LearnedState& state, const std::vector<dsp::InputReading>& heardInput)
{
    auto engine = engineFor (sampleRate, channels, dsp::Engine::Use::mastering, state, heardInput); // the output is measured elsewhere
    engine->jumpToListenChoice (settings);
    return engine;
}
} // namespace

LoadedTrack::LoadedTrack (juce::AudioFormatReader& reader)
    : rate (reader.sampleRate),
      input (static_cast<int> (reader.numChannels), static_cast<int> (reader.lengthInSamples)),
      passLength (numSamples() + dsp::Engine::latencyFor (rate)),
      heardInput (static_cast<size_t> (InputRecorder::slicesUpTo (passLength))),
      heard (std::make_unique<Watermark>())
{
    reading = std::async (std::launch::async, [this, &reader] {
        InputRecorder recorder (input, rate, passLength, heardInput);
        LoudnessReport::Builder report (rate, input.getNumChannels());
        auto error = readAll (reader, input, recorder, *heard, report);
        if (error.isNotEmpty())
            heard->abandon();
        return std::make_pair (error, report.finish());
    });
}

LoadedTrack::~LoadedTrack()
{
    if (reading.valid())
        reading.wait();
}

std::optional<dsp::LearnedState> LoadedTrack::listen (const dsp::EngineSettings& settings, const Progress& progress)
{
    auto engine = engineFor (rate, numChannels(), dsp::Engine::Use::learning, {}, heardInput);
    if (! play (*engine, input, *heard, passLength, settings, true, progress, 0.0, [] (const juce::AudioBuffer<float>&, int) {}))
        return std::nullopt;
    return engine->learnedState();
}

std::pair<juce::String, LoudnessReport> LoadedTrack::finishReading()
{
    return reading.get();
}

void LoadedTrack::master (const dsp::EngineSettings& settings, const dsp::LearnedState& state, bool keepLearning,
                          const Progress& progress, const OutputConsumer& consume, MasterResult& result) const
{
    const int channels = numChannels();
    const int length = numSamples();
    auto engine = masteringEngine (rate, channels, settings, state, heardInput);
    const int latency = engine->latencySamples();
    result.latencySamples = latency;
    result.aimLufs = engine->targetLoudness (settings);

    OutputRing ring (channels);
    const double sampleRate = rate;
    auto writing = std::async (std::launch::async, [&ring, &consume, sampleRate, channels, length] {
        LoudnessReport::Builder report (sampleRate, channels);
        StartMeter start (sampleRate, channels);
        ring.drain (length, [&] (const juce::AudioBuffer<float>& output, int from, int n, int position) {
            report.add (output, from, n);
            start.add (output, from, n);
            if (consume)
                consume (output, from, n, position);
        });
        return std::make_pair (report.finish(), start.loudness());
    });

    play (*engine, input, *heard, passLength, settings, keepLearning, progress, 0.5, [&] (const juce::AudioBuffer<float>& block, int start) {
        const int first = std::max (start, latency);
        const int last = start + block.getNumSamples();
        if (first < last)
            ring.push (block, first - start, last - first);
    });
    result.gainDb = engine->currentGainDb();
    result.gainAtLimit = result.gainDb >= dsp::Engine::maximumGainDb - 0.01 || result.gainDb <= dsp::Engine::minimumGainDb + 0.01;
    std::tie (result.out, result.outStartLufs) = writing.get();
}

LoadedTrack::Loudness LoadedTrack::probe (const dsp::EngineSettings& settings, const dsp::LearnedState& state, bool keepLearning) const
{
    const int channels = numChannels();
    auto engine = masteringEngine (rate, channels, settings, state, heardInput);
    const int latency = engine->latencySamples();

    dsp::LoudnessMeter meter;
    meter.prepare (rate, channels);
    StartMeter start (rate, channels);
    std::array<const float*, 2> pointers {};
    play (*engine, input, *heard, passLength, settings, keepLearning, {}, 0.0, [&] (const juce::AudioBuffer<float>& block, int blockStart) {
        const int first = std::max (blockStart, latency);
        const int last = blockStart + block.getNumSamples();
        if (first >= last)
            return;
        for (int c = 0; c < channels; ++c)
            pointers[static_cast<size_t> (c)] = block.getReadPointer (c, first - blockStart);
        meter.process (pointers.data(), channels, last - first);
        start.add (block, first - blockStart, last - first);
    });
    return { meter.integrated(), start.loudness() };
}
} // namespace sprael::offline
