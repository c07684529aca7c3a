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

/** Where decoded audio stands against the master it was coded from: decoded[0] is master sample
    `origin`, and the decoded audio has `scale` samples per master sample (Opus's 48 kHz). */
struct Alignment
{
    int origin = 0;
    double scale = 1.0;

    int blockOf (int decodedIndex) const
    {
        return (origin + static_cast<int> (std::floor (decodedIndex / scale))) / CodecCheck::blockSamples;
    }
    /** The first decoded sample of a master block. */
    int startOf (int block) const
    {
        return static_cast<int> (std::ceil ((static_cast<double> (block) * CodecCheck::blockSamples - origin) * scale));
    }
};

/** Raises `blocks` (one per master block) to the true peaks of decoded[from, to), the meter primed
    from `primeFrom`; at the end of the decoded audio the points still held back are read too
    (silence follows it). */
void profileOf (const juce::AudioBuffer<float>& decoded, const Alignment& alignment, int primeFrom, int from, int to,
                std::vector<float>& blocks)
{
    dsp::TruePeak meter;
    meter.prepare (run);
    const int channels = std::min (2, decoded.getNumChannels());
    const auto feed = [&] (int i, int n) {
        const float* pointers[2] = { decoded.getReadPointer (0, i), decoded.getReadPointer (channels - 1, i) };
        return meter.processChannels (pointers, channels, n, 0.0f);
    };
    for (int i = primeFrom; i < from; i += run)
        feed (i, std::min (run, from - i));

    // The points of a run trail its samples by the detector's delay: each run ends where the
    // points reach the next block, and the piece's last points come with the samples after it.
    constexpr int delay = dsp::TruePeakDetector::delay;
    const int length = decoded.getNumSamples();
    const int last = static_cast<int> (blocks.size()) - 1;
    if (last < 0)
        return;
    const auto raise = [&] (int block, float peak) {
        auto& held = blocks[static_cast<size_t> (std::clamp (block, 0, last))];
        held = std::max (held, peak);
    };
    const int end = std::min (length, to + delay);
    for (int i = from; i < end;)
    {
        const int block = alignment.blockOf (std::max (from, i - delay));
        const int n = std::clamp (alignment.startOf (block + 1) + delay - i, 1, std::min (run, end - i));
        raise (block, feed (i, n));
        i += n;
    }
    if (to + delay >= length && length > 0)
        for (int c = 0; c < channels; ++c)
            raise (alignment.blockOf (length - 1), meter.flush (c));
}

int blocksOf (const CodecCheck::Master& master)
{
    return (master.audio->getNumSamples() + CodecCheck::blockSamples - 1) / CodecCheck::blockSamples;
}

Reading measureWhole (const CodecCheck::Master& master, const CodecCheck::Codec& codec)
{
    auto encoded = codec.codec.encode (*master.audio, master.sampleRate, codec.keepFile ? master.title : juce::String());
    if (encoded.error.isNotEmpty())
        return { rules::noReading, encoded.error, {}, {} };
    const auto decoded = LossyCodec::decode (encoded.bytes);
    if (decoded.error.isNotEmpty())
        return { rules::noReading, decoded.error, {}, {} };
    const int length = decoded.audio.getNumSamples();
    if (! codec.keepFile)
        encoded.bytes.clear();
    std::vector<float> blocks (static_cast<size_t> (blocksOf (master)), 0.0f);
    profileOf (decoded.audio, { 0, decoded.sampleRate / master.sampleRate }, 0, 0, length, blocks);
    return { rules::noReading, {}, std::move (encoded.bytes), std::move (blocks) };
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
        return { rules::noReading, decoded.error, {}, {} };

    // The decoded audio starts where the piece does (the container's delay is taken out), at the
    // codec's own rate (Opus's is 48 kHz).
    const double scale = decoded.sampleRate / master.sampleRate;
    const int length = decoded.audio.getNumSamples();
    const int from = std::clamp (static_cast<int> (std::floor ((start - codedStart) * scale)), 0, length);
    const int to = end == total ? length : std::clamp (static_cast<int> (std::ceil ((end - codedStart) * scale)), from, length);
    std::vector<float> blocks (static_cast<size_t> (blocksOf (master)), 0.0f);
    profileOf (decoded.audio, { codedStart, scale }, std::max (0, from - meterLeadIn), from, to, blocks);
    return { rules::noReading, {}, {}, std::move (blocks) };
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

double CodecCheck::decibelsOf (float peak) noexcept
{
    return peak > 0.0f ? 20.0 * std::log10 (static_cast<double> (peak)) : rules::noReading;
}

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
        {
            reading = { rules::noReading, done[i].error, {}, {} };
            continue;
        }
        if (! done[i].bytes.empty())
            reading.bytes = std::move (done[i].bytes);
        // Pieces meet inside a block: it keeps the higher of their peaks.
        if (reading.blockPeaks.empty())
            reading.blockPeaks = std::move (done[i].blockPeaks);
        else
            for (size_t b = 0; b < reading.blockPeaks.size(); ++b)
                reading.blockPeaks[b] = std::max (reading.blockPeaks[b], done[i].blockPeaks[b]);
    }
    for (auto& row : readings)
        for (auto& reading : row)
            if (reading.error.isEmpty() && ! reading.blockPeaks.empty())
                reading.truePeakDb = decibelsOf (*std::max_element (reading.blockPeaks.begin(), reading.blockPeaks.end()));
    return readings;
}
} // namespace sprael::offline
