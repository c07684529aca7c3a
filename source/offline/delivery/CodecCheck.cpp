#include "offline/delivery/CodecCheck.h"

#include "dsp/meters/TruePeak.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace sprael::offline
{
namespace
{
/** One piece of one master through one codec (the whole master for a codec encoded whole). */
struct Task
{
    size_t master, codec;
    int start, end; // the samples measured
};

using Reading = CodecCheck::Reading;

/** Samples the meter is fed before a piece's first, unmeasured, so that its first points are
    made of decoded samples: past the detector's delay and its longest kernel's reach. */
constexpr int meterLeadIn = 256;
constexpr int run = 4096;

/** The largest true peak of decoded[from, to), the meter primed from `primeFrom`; at the end of
    the decoded audio the points still held back are read too (silence follows it). */
float peakOf (const juce::AudioBuffer<float>& decoded, int primeFrom, int from, int to)
{
    dsp::TruePeak meter;
    meter.prepare (run);
    const int channels = std::min (2, decoded.getNumChannels());
    const auto feed = [&] (int begin, int end, float floor) {
        float peak = 0.0f;
        for (int i = begin; i < end; i += run)
        {
            const int n = std::min (run, end - i);
            const float* pointers[2] = { decoded.getReadPointer (0, i), decoded.getReadPointer (channels - 1, i) };
            peak = std::max (peak, meter.processChannels (pointers, channels, n, std::max (peak, floor)));
        }
        return peak;
    };
    feed (primeFrom, from, 0.0f);
    // The points of a run trail its samples by the detector's delay: the piece's last points
    // come with the samples after it.
    const int length = decoded.getNumSamples();
    float peak = feed (from, std::min (length, to + dsp::TruePeakDetector::delay), 0.0f);
    if (to + dsp::TruePeakDetector::delay >= length)
        for (int c = 0; c < channels; ++c)
            peak = std::max (peak, meter.flush (c));
    return peak;
}

double decibels (float peak)
{
    return peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : rules::noReading;
}

Reading measureWhole (const CodecCheck::Master& master, const CodecCheck::Codec& codec)
{
    auto encoded = codec.codec.encode (*master.audio, master.sampleRate, codec.keepFile ? master.title : juce::String());
    if (encoded.error.isNotEmpty())
        return { rules::noReading, encoded.error, {} };
    const auto decoded = LossyCodec::decode (encoded.bytes);
    if (decoded.error.isNotEmpty())
        return { rules::noReading, decoded.error, {} };
    const int length = decoded.audio.getNumSamples();
    if (! codec.keepFile)
        encoded.bytes.clear();
    return { decibels (peakOf (decoded.audio, 0, 0, length)), {}, std::move (encoded.bytes) };
}

Reading measurePiece (const CodecCheck::Master& master, const LossyCodec& codec, int start, int end)
{
    const auto& audio = *master.audio;
    const int total = audio.getNumSamples();
    const int context = static_cast<int> (std::lround (CodecCheck::contextSeconds * master.sampleRate));
    const int codedStart = std::max (0, start - context), codedEnd = std::min (total, end + context);
    // A view of the master's samples, not a copy.
    const juce::AudioBuffer<float> piece (const_cast<float* const*> (audio.getArrayOfReadPointers()), audio.getNumChannels(),
                                          codedStart, codedEnd - codedStart);
    const auto decoded = codec.roundTrip (piece, master.sampleRate);
    if (decoded.error.isNotEmpty())
        return { rules::noReading, decoded.error, {} };

    // The decoded audio starts where the piece does (the container's delay is taken out), at the
    // codec's own rate (Opus's is 48 kHz).
    const double scale = decoded.sampleRate / master.sampleRate;
    const int length = decoded.audio.getNumSamples();
    const int from = std::clamp (static_cast<int> (std::floor ((start - codedStart) * scale)), 0, length);
    const int to = end == total ? length : std::clamp (static_cast<int> (std::ceil ((end - codedStart) * scale)), from, length);
    return { decibels (peakOf (decoded.audio, std::max (0, from - meterLeadIn), from, to)), {}, {} };
}

/** The work, the whole files (the longest tasks) first. */
std::vector<Task> tasksFor (const std::vector<CodecCheck::Master>& masters, const std::vector<CodecCheck::Codec>& codecs,
                            const std::vector<std::vector<Reading>>& readings)
{
    std::vector<Task> whole, pieces;
    for (size_t m = 0; m < masters.size(); ++m)
    {
        const int total = masters[m].audio->getNumSamples();
        const int length = std::max (1, static_cast<int> (std::lround (CodecCheck::pieceSeconds * masters[m].sampleRate)));
        for (size_t c = 0; c < codecs.size(); ++c)
        {
            if (readings[m][c].error.isNotEmpty() || total == 0)
                continue;
            if (codecs[c].keepFile || ! CodecCheck::codedInPieces (codecs[c].codec.format()))
            {
                whole.push_back ({ m, c, 0, total });
                continue;
            }
            for (int start = 0; start < total; start += length)
            {
                // A short last piece joins the one before.
                const int end = total - (start + length) < length / 2 ? total : start + length;
                pieces.push_back ({ m, c, start, end });
                if (end == total)
                    break;
            }
        }
    }
    whole.insert (whole.end(), pieces.begin(), pieces.end());
    return whole;
}
} // namespace

int CodecCheck::platformKbps (LossyCodec::Format format) noexcept
{
    switch (format)
    {
        case LossyCodec::Format::aac:
            return 256;
        case LossyCodec::Format::opus:
            return 128;
        case LossyCodec::Format::mp3:
            return 320;
        case LossyCodec::Format::vorbis:
            break;
    }
    return LossyCodec::describe (format).defaultKbps;
}

std::vector<std::vector<Reading>> CodecCheck::measure (const std::vector<Master>& masters, const std::vector<Codec>& codecs,
                                                       int threads)
{
    std::vector<std::vector<Reading>> readings (masters.size(), std::vector<Reading> (codecs.size()));
    for (size_t m = 0; m < masters.size(); ++m)
        for (size_t c = 0; c < codecs.size(); ++c)
            readings[m][c].error = codecs[c].codec.check (masters[m].sampleRate, masters[m].audio->getNumChannels());

    const auto tasks = tasksFor (masters, codecs, readings);
    std::vector<Reading> done (tasks.size());
    std::atomic<size_t> next { 0 };
    const auto worker = [&] {
        for (size_t i = next++; i < tasks.size(); i = next++)
        {
            const auto& task = tasks[i];
            const auto& master = masters[task.master];
            const auto& codec = codecs[task.codec];
            const bool whole = task.start == 0 && task.end == master.audio->getNumSamples()
                               && (codec.keepFile || ! codedInPieces (codec.codec.format()));
            done[i] = whole ? measureWhole (master, codec) : measurePiece (master, codec.codec, task.start, task.end);
        }
    };
    std::vector<std::thread> pool;
    const auto helpers = std::min (tasks.size(), static_cast<size_t> (std::max (1, threads)));
    for (size_t i = 1; i < helpers; ++i)
        pool.emplace_back (worker);
    worker();
    for (auto& thread : pool)
        thread.join();

    for (size_t i = 0; i < tasks.size(); ++i)
    {
        auto& reading = readings[tasks[i].master][tasks[i].codec];
        if (reading.error.isNotEmpty())
            continue;
        if (done[i].error.isNotEmpty())
            reading = { rules::noReading, done[i].error, {} };
        else
        {
            reading.truePeakDb = std::max (reading.truePeakDb, done[i].truePeakDb);
            if (! done[i].bytes.empty())
                reading.bytes = std::move (done[i].bytes);
        }
    }
    return readings;
}
} // namespace sprael::offline
