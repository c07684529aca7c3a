// The delivery rate: a reader at another rate, against the analytic signal at that rate (which
// shows level, frequency and timing at once) and against SoX's very high quality conversion.
#include "offline/delivery/ResampledReader.h"

#include "DeliverySupport.h"
#include "dsp/engine/Seed.h"
#include "offline/OfflineMaster.h"
#include "support/AllocationCounter.h"
#include "support/ReferenceLoudness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using sprael::offline::ResampledReader;
using namespace sprael::test;

namespace
{
constexpr double seconds = 1.5, fade = 0.05;

// Raised-cosine fades at both ends, so the signal has no edge the conversion would ring on.
double envelope (double t)
{
    const auto rise = [] (double u) {
        return u >= fade ? 1.0 : 0.5 - 0.5 * std::cos (std::numbers::pi * u / fade);
    };
    return std::max (0.0, rise (t) * rise (seconds - t));
}

// Left: a 997 Hz sine at 0.5; right (or mono): an exponential sweep from 20 Hz to 19 kHz at
// 0.4, below the lowest rate's passband.
double signalAt (int channel, double t, int channels)
{
    if (channel == 0 && channels == 2)
        return 0.5 * envelope (t) * std::sin (2.0 * std::numbers::pi * 997.0 * t + 0.3);
    const double f0 = 20.0, f1 = 19000.0, k = std::log (f1 / f0) / seconds;
    return 0.4 * envelope (t) * std::sin (2.0 * std::numbers::pi * f0 * (std::exp (k * t) - 1.0) / k);
}

juce::AudioBuffer<float> analytic (double rate, int channels, juce::int64 length)
{
    juce::AudioBuffer<float> audio (channels, static_cast<int> (length));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (c, i, static_cast<float> (signalAt (c, i / rate, channels)));
    return audio;
}

juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader, int chunk)
{
    juce::AudioBuffer<float> audio (static_cast<int> (reader.numChannels), static_cast<int> (reader.lengthInSamples));
    for (int start = 0; start < audio.getNumSamples(); start += chunk)
        reader.read (&audio, start, std::min (chunk, audio.getNumSamples() - start), start, true, true);
    return audio;
}

std::unique_ptr<ResampledReader> resampled (const juce::AudioBuffer<float>& audio, double from, double to,
                                            BufferReader** source = nullptr)
{
    auto reader = std::make_unique<BufferReader> (audio, from);
    if (source != nullptr)
        *source = reader.get();
    juce::String error;
    auto result = ResampledReader::create (std::move (reader), to, error);
    EXPECT_NE (result, nullptr) << error;
    return result;
}

double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    double worst = 0.0;
    for (int i = 0; i < std::min (a.getNumSamples(), b.getNumSamples()); ++i)
        worst = std::max (worst, std::abs (static_cast<double> (a.getSample (channel, i)) - b.getSample (channel, i)));
    return worst;
}
} // namespace

struct RateCase
{
    double from, to;
    int channels;
};

class ResampledReaderRates : public ::testing::TestWithParam<RateCase>
{
};

TEST_P (ResampledReaderRates, GivesTheSignalAtTheNewRateExactlyLongAndInTime)
{
    const auto [from, to, channels] = GetParam();
    const auto inputLength = static_cast<juce::int64> (std::llround (seconds * from)) + 7; // not a whole block
    BufferReader* source = nullptr;
    auto reader = resampled (analytic (from, channels, inputLength), from, to, &source);
    ASSERT_NE (reader, nullptr);

    EXPECT_EQ (reader->sampleRate, to);
    EXPECT_EQ (reader->numChannels, static_cast<unsigned int> (channels));
    EXPECT_EQ (reader->lengthInSamples, std::llround (static_cast<double> (inputLength) * to / from));

    // Read as the engine reads, in chunks: the source is read once, in order.
    const auto output = readAll (*reader, 65536);
    EXPECT_TRUE (std::is_sorted (source->readStarts.begin(), source->readStarts.end()));
    EXPECT_EQ (source->samplesRead, inputLength);

    // Any delay or level or frequency error shows here: a sample off in time at 19 kHz is an
    // error of most of the amplitude; the conversion's own error is some -100 dB.
    const auto expected = analytic (to, channels, reader->lengthInSamples);
    for (int c = 0; c < channels; ++c)
        EXPECT_LT (largestDifference (output, expected, c), 3.0e-5) << "channel " << c;
    if (channels == 2)
    {
        EXPECT_NEAR (20.0 * std::log10 (goertzelAmplitude (output.getReadPointer (0, static_cast<int> (0.1 * to)), static_cast<int> (1.2 * to), 997.0, to) / 0.5),
                     0.0, 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P (Conversions, ResampledReaderRates,
                          ::testing::Values (RateCase { 96000.0, 44100.0, 2 }, RateCase { 44100.0, 48000.0, 1 },
                                             RateCase { 48000.0, 44100.0, 2 }, RateCase { 44100.0, 96000.0, 2 },
                                             RateCase { 88200.0, 44100.0, 1 }, RateCase { 192000.0, 48000.0, 2 }),
                          [] (const auto& test) {
                              return std::to_string (static_cast<int> (test.param.from)) + "to"
                                     + std::to_string (static_cast<int> (test.param.to)) + "_"
                                     + std::to_string (test.param.channels) + "ch";
                          });

TEST (ResampledReader, RemovesWhatTheNewRateCannotHoldAsSoxDoes)
{
    // A 1 kHz tone and one at 30 kHz, above the new Nyquist frequency: that one would fold to
    // 14.1 kHz. SoX's very high quality conversion of the same file is the reference.
    constexpr double from = 96000.0, to = 44100.0;
    juce::AudioBuffer<float> input (1, static_cast<int> (2.0 * from));
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const double t = i / from;
        input.setSample (0, i, static_cast<float> (0.45 * std::sin (2.0 * std::numbers::pi * 1000.0 * t) + 0.45 * std::sin (2.0 * std::numbers::pi * 30000.0 * t)));
    }
    auto reader = resampled (input, from, to);
    ASSERT_NE (reader, nullptr);
    const auto ours = readAll (*reader, 10000);

    const juce::TemporaryFile in (".wav"), out (".wav");
    writeFloatWav (in.getFile(), input, from);
    ASSERT_EQ (runTool ({ "sox", in.getFile().getFullPathName(), out.getFile().getFullPathName(), "rate", "-v", "44100" }), 0);
    const auto sox = readWav (out.getFile());
    ASSERT_EQ (sox.rate, to);
    EXPECT_LE (std::abs (sox.audio.getNumSamples() - ours.getNumSamples()), 1);

    const int start = static_cast<int> (0.25 * to), length = static_cast<int> (1.5 * to);
    const auto levelOf = [&] (const juce::AudioBuffer<float>& audio, double frequency) {
        return 20.0 * std::log10 (goertzelAmplitude (audio.getReadPointer (0, start), length, frequency, to) + 1.0e-30);
    };
    const double tone = levelOf (ours, 1000.0), alias = levelOf (ours, 14100.0);
    EXPECT_NEAR (tone, 20.0 * std::log10 (0.45), 0.001);
    EXPECT_LT (alias - tone, -150.0) << "folded 30 kHz at " << alias << " dB";
    EXPECT_LT (alias, levelOf (sox.audio, 14100.0) + 10.0) << "more aliasing than SoX's";
    // Both are time-aligned conversions of the same file: the same samples, to the filters' tiny
    // differences.
    double worst = 0.0;
    for (int i = start; i < start + length; ++i)
        worst = std::max (worst, std::abs (static_cast<double> (ours.getSample (0, i)) - sox.audio.getSample (0, i)));
    EXPECT_LT (worst, 1.0e-6);
}

TEST (ResampledReader, ReadsElsewhereGiveTheSameSamplesAsOneStream)
{
    const auto input = analytic (96000.0, 2, 100000);
    auto reader = resampled (input, 96000.0, 44100.0);
    ASSERT_NE (reader, nullptr);
    const auto whole = readAll (*reader, 1 << 20);

    // Back to the start, a jump ahead, a step back, a read over the end.
    auto again = resampled (input, 96000.0, 44100.0);
    juce::AudioBuffer<float> part (2, 3000);
    for (const juce::int64 start : { 0, 30000, 1000, 44000, 43000 })
    {
        again->read (&part, 0, part.getNumSamples(), start, true, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < part.getNumSamples(); ++i)
            {
                const auto at = start + i;
                const float expected = at < whole.getNumSamples() ? whole.getSample (c, static_cast<int> (at)) : 0.0f;
                ASSERT_EQ (part.getSample (c, i), expected) << "read from " << start << ", sample " << i;
            }
    }
}

TEST (ResampledReader, SequentialReadsDoNotAllocate)
{
    auto reader = resampled (analytic (48000.0, 2, 200000), 48000.0, 44100.0);
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> part (2, 4096);
    reader->read (&part, 0, part.getNumSamples(), 0, true, true);
    const AllocationCounter counter;
    for (juce::int64 start = 4096; start < 150000; start += 4096)
        reader->read (&part, 0, part.getNumSamples(), start, true, true);
    EXPECT_EQ (counter.count(), 0);
}

TEST (ResampledReader, TheEngineMastersAtTheDeliveryRate)
{
    // A loud 96 kHz program mastered at Club through the reader at 44.1 kHz: the limiter and the
    // landing work at the rate delivered, so the ceiling and the aim hold there.
    const auto program = makeMusicProgram (96000.0, 20.0, 3);
    auto reader = resampled (program, 96000.0, 44100.0);
    ASSERT_NE (reader, nullptr);
    sprael::dsp::EngineSettings settings;
    settings.waterFraction = 1.0f;
    settings.seed = static_cast<int> (sprael::seeds().size()) - 1; // the loudest
    juce::AudioBuffer<float> output (2, static_cast<int> (reader->lengthInSamples));
    const auto result = sprael::offline::OfflineMaster::master (
        *reader, settings, {}, [&output] (const juce::AudioBuffer<float>& piece, int start, int n, int position) {
            for (int c = 0; c < 2; ++c)
                output.copyFrom (c, position, piece, c, start, n);
        });
    ASSERT_EQ (result.error, juce::String());
    EXPECT_EQ (result.sampleRate, 44100.0);
    ReferenceLoudness measured (2, 44100.0, true);
    measured.add (output);
    EXPECT_LE (measured.truePeakDb(), -0.91);
    EXPECT_NEAR (measured.integrated(), result.aimLufs, 0.1);
}

TEST (ResampledReader, RefusesRatesItCannotConvert)
{
    juce::String error;
    auto reader = ResampledReader::create (std::make_unique<BufferReader> (juce::AudioBuffer<float> (1, 10), 44100.0),
                                           0.0, error);
    EXPECT_EQ (reader, nullptr);
    EXPECT_TRUE (error.isNotEmpty());
    EXPECT_FALSE (error.containsChar ('\n'));
}
