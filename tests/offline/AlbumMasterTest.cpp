#include "offline/AlbumMaster.h"
#include "support/ReferenceLoudness.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace sprael::offline
{
namespace
{
/** A song of the test album: its rate, channels, length and loudness are the mix engineer's. */
struct SongPlan
{
    const char* name;
    double sampleRate;
    int channels;
    double seconds;
    std::uint32_t seed;
    double lufs; // by the reference meter
};

// A loud opener, three songs around -20 LUFS (one of them mono), a ballad 6 LU under them; at
// three sample rates.
const SongPlan testAlbum[] = {
    { "opener", 48000.0, 2, 16.0, 3, -16.0 },
    { "song", 44100.0, 2, 14.0, 5, -20.0 },
    { "ballad", 96000.0, 2, 12.0, 7, -26.0 },
    { "mono", 48000.0, 1, 14.0, 9, -20.0 },
    { "closer", 44100.0, 2, 14.0, 11, -21.0 },
};

double referenceLoudness (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    test::ReferenceLoudness meter (audio.getNumChannels(), sampleRate);
    meter.add (audio);
    return meter.integrated();
}

juce::AudioBuffer<float> makeSong (const SongPlan& plan)
{
    auto stereo = test::makeMusicProgram (plan.sampleRate, plan.seconds, plan.seed);
    juce::AudioBuffer<float> audio (plan.channels, stereo.getNumSamples());
    if (plan.channels == 1)
    {
        audio.clear();
        for (int c = 0; c < 2; ++c)
            audio.addFrom (0, 0, stereo, c, 0, stereo.getNumSamples(), 0.5f);
    }
    else
        audio.makeCopyOf (stereo);
    audio.applyGain (test::fromDb (plan.lufs - referenceLoudness (audio, plan.sampleRate)));
    return audio;
}

/** One song on its way through the album: its file in memory, its reader and its output. */
struct SongRun
{
    SongPlan plan;
    juce::AudioBuffer<float> input;
    juce::MemoryBlock wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> output;
};

std::vector<std::unique_ptr<SongRun>> loadAlbum()
{
    std::vector<std::unique_ptr<SongRun>> runs;
    for (const auto& plan : testAlbum)
    {
        auto run = std::make_unique<SongRun>();
        run->plan = plan;
        run->input = makeSong (plan);
        {
            std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
                new juce::MemoryOutputStream (run->wav, false), plan.sampleRate, static_cast<unsigned> (plan.channels), 32, {}, 0));
            writer->writeFromAudioSampleBuffer (run->input, 0, run->input.getNumSamples());
        }
        run->reader.reset (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (run->wav, false), true));
        run->output.setSize (plan.channels, run->input.getNumSamples());
        runs.push_back (std::move (run));
    }
    return runs;
}

AlbumResult masterAlbum (std::vector<std::unique_ptr<SongRun>>& runs, const dsp::EngineSettings& settings)
{
    std::vector<AlbumMaster::Song> songs;
    for (auto& run : runs)
        songs.push_back ({ run->reader.get(), [&output = run->output] (const juce::AudioBuffer<float>& piece, int start, int n, int position) {
                              for (int c = 0; c < output.getNumChannels(); ++c)
                                  output.copyFrom (c, position, piece, c, start, n);
                          },
                           {} });
    return AlbumMaster::master (songs, settings, 2);
}

struct AlbumCase
{
    const char* name;
    std::optional<double> targetLufs; // empty: the seed's
    int seed;
    float water;
};

void PrintTo (const AlbumCase& c, std::ostream* os) { *os << c.name; }

class AlbumMastering : public ::testing::TestWithParam<AlbumCase>
{
};

// The album lands on the aim by the reference meter (gated over all songs together, each at its
// own rate), under the ceiling, and the songs keep the differences their mix gave them: within
// 1 LU of each other, except that the limiter may hold the loudest song back.
TEST_P (AlbumMastering, LandsAsAWholeAndKeepsTheSongsApart)
{
    const auto& c = GetParam();
    auto runs = loadAlbum();
    dsp::EngineSettings settings;
    settings.seed = c.seed;
    settings.waterFraction = c.water;
    settings.listenAfter = true;
    settings.targetLufs = c.targetLufs;
    const auto result = masterAlbum (runs, settings);
    ASSERT_TRUE (result.error.isEmpty()) << result.error;
    ASSERT_EQ (result.songs.size(), runs.size());

    std::vector<std::unique_ptr<test::ReferenceLoudness>> ins, outs;
    std::vector<double> in, out;
    for (const auto& run : runs)
    {
        ins.push_back (std::make_unique<test::ReferenceLoudness> (run->plan.channels, run->plan.sampleRate));
        ins.back()->add (run->input);
        outs.push_back (std::make_unique<test::ReferenceLoudness> (run->plan.channels, run->plan.sampleRate, true));
        outs.back()->add (run->output);
        in.push_back (ins.back()->integrated());
        out.push_back (outs.back()->integrated());
        std::printf ("[ album    ] %-8s %6.2f -> %6.2f LUFS, %5.2f dBTP\n", run->plan.name, in.back(), out.back(), outs.back()->truePeakDb());
        EXPECT_LE (outs.back()->truePeakDb(), -1.01 + 0.1) << run->plan.name;
    }
    const auto all = [] (const auto& meters) {
        std::vector<const test::ReferenceLoudness*> pointers;
        for (const auto& meter : meters)
            pointers.push_back (meter.get());
        return test::ReferenceLoudness::integratedOf (pointers);
    };
    const double albumIn = all (ins), albumOut = all (outs);
    std::printf ("[ album    ] %s: %6.2f -> %6.2f LUFS, aim %6.2f, gain %+.2f dB, %d passes\n", c.name, albumIn, albumOut,
                 result.album.aimLufs, result.album.gainDb, result.album.passes);

    // The album's figures are the reference's, across rates and the mono song.
    EXPECT_NEAR (result.album.in.integrated, albumIn, 0.1);
    EXPECT_NEAR (result.album.out.integrated, albumOut, 0.1);
    EXPECT_NEAR (albumOut, result.album.aimLufs, 0.1);
    // A miss beyond the landing's tolerance is reported as it is.
    const double reported = result.album.shortOfAimLu - result.album.overAimLu;
    if (reported != 0.0)
    {
        EXPECT_NEAR (reported, result.album.aimLufs - albumOut, 0.05);
    }

    const auto loudest = static_cast<size_t> (std::max_element (in.begin(), in.end()) - in.begin());
    for (size_t i = 0; i < runs.size(); ++i)
    {
        // Only the loud song may be held under its place, and the report says by as much as it is.
        const auto& song = result.songs[i];
        if (i != loudest)
        {
            EXPECT_EQ (song.shortOfAimLu, 0.0) << runs[i]->plan.name;
        }
        if (song.shortOfAimLu > 0.0)
        {
            EXPECT_NEAR (song.shortOfAimLu, song.aimLufs - out[i], 0.06) << runs[i]->plan.name;
        }
        for (size_t j = 0; j < runs.size(); ++j)
        {
            const double change = (out[i] - out[j]) - (in[i] - in[j]);
            if (i == loudest)
            {
                EXPECT_LE (change, 0.1) << runs[i]->plan.name << " came closer to " << runs[j]->plan.name;
            }
            else if (j != loudest)
            {
                EXPECT_NEAR (change, 0.0, 1.0) << runs[i]->plan.name << " against " << runs[j]->plan.name;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (
    Albums, AlbumMastering,
    ::testing::Values (AlbumCase { "streaming", std::nullopt, 0, 1.0f },
                       AlbumCase { "balanced", std::nullopt, 1, 1.0f },
                       AlbumCase { "club", std::nullopt, 2, 1.0f },
                       AlbumCase { "broadcast", -23.0, 0, 1.0f },
                       AlbumCase { "halfWater", std::nullopt, 1, 0.5f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// Without the album, every song lands on the aim by itself: the ballad as loud as the opener.
TEST (AlbumMastering, EachSongAloneLandsOnTheAim)
{
    auto runs = loadAlbum();
    dsp::EngineSettings settings;
    settings.listenAfter = true;
    for (auto& run : runs)
    {
        const auto result = OfflineMaster::master (*run->reader, settings);
        ASSERT_TRUE (result.error.isEmpty());
        EXPECT_NEAR (result.out.integrated, result.aimLufs, 0.1) << run->plan.name;
    }
}
} // namespace
} // namespace sprael::offline
