// The codec check: each codec's reading is that of the whole file as FFmpeg decodes it (Opus's,
// coded in pieces, too), whatever the number of threads.
#include "offline/delivery/CodecCheck.h"

#include "DeliverySupport.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <string>

using sprael::offline::CodecCheck;
using sprael::offline::LossyCodec;
using namespace sprael::test;

namespace
{
// Long enough for three pieces and a short last one joined to the one before.
constexpr double programSeconds = 2.6 * CodecCheck::pieceSeconds;

juce::AudioBuffer<float> loudProgram (double rate, int channels)
{
    auto music = makeMusicProgram (rate, programSeconds, 9);
    music.applyGain (2.2f); // over full scale here and there, as a master that overshoots in a codec
    music.setSize (channels, music.getNumSamples(), true);
    return music;
}

struct PieceCase
{
    double rate;
    int channels;
    LossyCodec::Resampling resampling;
};

class OpusInPieces : public ::testing::TestWithParam<PieceCase>
{
};
} // namespace

// Opus coded in pieces reads as the whole file does, to the hundredth of a decibel, at its own rate
// and through either resampling, and the same with one thread as with eight.
TEST_P (OpusInPieces, ReadsAsTheWholeFile)
{
    const auto [rate, channels, resampling] = GetParam();
    const auto master = loudProgram (rate, channels);
    const LossyCodec opus (LossyCodec::Format::opus, 128, resampling);
    const auto whole = opus.decodedTruePeakDb (master, rate);
    ASSERT_EQ (whole.error, juce::String());

    const auto one = CodecCheck::measure ({ { &master, rate, {} } }, { { opus } }, 1);
    const auto eight = CodecCheck::measure ({ { &master, rate, {} } }, { { opus } }, 8);
    ASSERT_EQ (one[0][0].error, juce::String());
    EXPECT_NEAR (one[0][0].truePeakDb, whole.truePeakDb, 0.01);
    EXPECT_EQ (one[0][0].truePeakDb, eight[0][0].truePeakDb);
    EXPECT_TRUE (one[0][0].bytes.empty());
}

INSTANTIATE_TEST_SUITE_P (RatesChannelsResampling, OpusInPieces,
                          ::testing::Values (PieceCase { 48000.0, 2, LossyCodec::Resampling::sox },
                                             PieceCase { 44100.0, 2, LossyCodec::Resampling::sox },
                                             PieceCase { 44100.0, 1, LossyCodec::Resampling::asFfmpegTool },
                                             PieceCase { 96000.0, 2, LossyCodec::Resampling::asFfmpegTool }),
                          [] (const auto& test) {
                              return std::to_string (static_cast<int> (test.param.rate)) + "_" + std::to_string (test.param.channels)
                                     + "ch_" + (test.param.resampling == LossyCodec::Resampling::sox ? "sox" : "tool");
                          });

// The other codecs read their whole file; a file that is kept is the one FFmpeg decodes to that
// reading, with the master's title. Several masters and codecs at once read as each alone; a codec
// a master's rate refuses says so in its own reading only.
TEST (CodecCheck, ReadsWholeFilesKeepsTheOnesAskedForAndRefusesAlone)
{
    constexpr double rate = 48000.0;
    auto first = loudProgram (rate, 2);
    first.setSize (2, static_cast<int> (10.0 * rate), true);
    auto second = loudProgram (96000.0, 1);
    second.setSize (1, static_cast<int> (8.0 * 96000.0), true);
    const LossyCodec mp3 (LossyCodec::Format::mp3, 320), vorbis (LossyCodec::Format::vorbis);
    const auto readings = CodecCheck::measure ({ { &first, rate, "First" }, { &second, 96000.0, "Second" } },
                                               { { mp3, true }, { vorbis } }, 4);
    ASSERT_EQ (readings.size(), 2u);

    EXPECT_EQ (readings[0][0].error, juce::String());
    EXPECT_NEAR (readings[0][0].truePeakDb, mp3.decodedTruePeakDb (first, rate).truePeakDb, 1e-9);
    ASSERT_FALSE (readings[0][0].bytes.empty());
    const juce::TemporaryFile kept (".mp3");
    ASSERT_TRUE (kept.getFile().replaceWithData (readings[0][0].bytes.data(), readings[0][0].bytes.size()));
    EXPECT_EQ (probeTag (kept.getFile(), "title"), "First");
    EXPECT_NEAR (readings[0][1].truePeakDb, vorbis.decodedTruePeakDb (first, rate).truePeakDb, 1e-9);
    EXPECT_TRUE (readings[0][1].bytes.empty());

    EXPECT_EQ (readings[1][0].error, mp3.check (96000.0, 1));
    EXPECT_TRUE (readings[1][0].error.contains ("MP3 takes")) << readings[1][0].error;
    EXPECT_EQ (readings[1][1].error, juce::String());
    EXPECT_NEAR (readings[1][1].truePeakDb, vorbis.decodedTruePeakDb (second, 96000.0).truePeakDb, 1e-9);
}

// Each reading's profile puts a click's decoded peak in the block that holds it, for a codec coded
// whole (AAC, MP3) and one coded in pieces at its own rate (Opus, 48 kHz from 44.1), and its highest
// block is the reading.
TEST (CodecCheck, TheProfileHoldsEachPeakInItsBlock)
{
    constexpr double rate = 44100.0;
    const int length = static_cast<int> (1.3 * CodecCheck::pieceSeconds * rate);
    juce::AudioBuffer<float> master (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            master.setSample (c, i, 0.03f * std::sin (2.0f * juce::MathConstants<float>::pi * 997.0f * static_cast<float> (i) / 44100.0f));
    // A click in the middle of a block past the first piece, where a coded frame's spread stays inside it.
    const int clickBlock = static_cast<int> (1.1 * CodecCheck::pieceSeconds * rate) / CodecCheck::blockSamples;
    const int click = clickBlock * CodecCheck::blockSamples + CodecCheck::blockSamples / 2;
    for (int i = -8; i <= 8; ++i)
        for (int c = 0; c < 2; ++c)
            master.setSample (c, click + i, 0.8f * std::cos (0.5f * juce::MathConstants<float>::pi * static_cast<float> (i) / 9.0f));

    const std::vector<CodecCheck::Codec> codecs { { LossyCodec (LossyCodec::Format::aac, 256) },
                                                  { LossyCodec (LossyCodec::Format::mp3, 320) },
                                                  { LossyCodec (LossyCodec::Format::opus, 128) } };
    const auto readings = CodecCheck::measure ({ { &master, rate, {} } }, codecs, 4);
    for (size_t c = 0; c < codecs.size(); ++c)
    {
        SCOPED_TRACE (codecs[c].codec.summary().toStdString());
        const auto& reading = readings[0][c];
        ASSERT_EQ (reading.error, juce::String());
        ASSERT_EQ (reading.blockPeaks.size(), static_cast<size_t> ((length + CodecCheck::blockSamples - 1) / CodecCheck::blockSamples));
        const auto highest = std::max_element (reading.blockPeaks.begin(), reading.blockPeaks.end());
        EXPECT_EQ (highest - reading.blockPeaks.begin(), clickBlock);
        EXPECT_NEAR (20.0 * std::log10 (*highest), reading.truePeakDb, 1e-5);
        EXPECT_LT (20.0 * std::log10 (reading.blockPeaks[static_cast<size_t> (clickBlock - 3)]), -20.0) << "the sine alone";
    }
}
