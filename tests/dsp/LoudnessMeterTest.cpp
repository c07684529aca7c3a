/*
 * Feeds synthetic signals to the loudness meter and checks its momentary, short-term and
 * integrated readings. Some tests use levels that can be worked out on paper, others compare two
 * meters fed related signals, and the last group runs beside a reference meter. Each meter is
 * prepared with a rate and channel count before any audio. It counts in sub-blocks of 0.1 s:
 * momentary needs 4 of them, short-term 30, and until then a reading is exactly -200.
 */
#include "dsp/meters/LoudnessMeter.h"
#include "support/ReferenceLoudness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using sprael::dsp::LoudnessMeter;
using namespace sprael::test;

namespace
{
// Passes part of a buffer to the meter in one call. A negative length means everything from start
// to the end.
void feed (LoudnessMeter& meter, const juce::AudioBuffer<float>& buffer, int channels, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;
    // Both pointers are filled even for a one-channel buffer, where the second repeats channel 0,
    // so a channel count of 2 never reads a missing pointer.
    const float* pointers[2] = { buffer.getReadPointer (0, start),
                                 buffer.getReadPointer (std::min (1, buffer.getNumChannels() - 1), start) };
    meter.process (pointers, channels, length);
}

struct SineCase
{
    const char* name;
    // The channel count the meter is prepared for may differ from the count it is fed, in either
    // direction.
    int meterChannels;
    int fedChannels;
    bool rightSilent;
    // A stereo sine with both sides at full scale reads 0.0. Losing one side halves the energy,
    // and 10 * log10 (0.5) = -3.01. A mono meter weights its one channel twice, so it reads 0.0
    // again.
    double expected;
};

// gtest prints a failing case, and ctest lists it, by its name rather than its bytes.
void PrintTo (const SineCase& c, std::ostream* os) { *os << c.name; }

class MeterSineReading : public ::testing::TestWithParam<SineCase>
{
};

TEST_P (MeterSineReading, FullScale997HzSineReadsAsCalibrated)
{
    const auto& c = GetParam();
    constexpr double fs = 48000.0;
    // Four seconds fill the 3 s short-term window, so all three readings exist at the end.
    auto sine = makeSine (fs, 997.0, 1.0f, static_cast<int> (4 * fs));
    if (c.rightSilent)
        sine.clear (1, 0, sine.getNumSamples());

    LoudnessMeter meter;
    meter.prepare (fs, c.meterChannels);
    feed (meter, sine, c.fedChannels);

    EXPECT_NEAR (meter.momentary(), c.expected, 0.01);
    EXPECT_NEAR (meter.shortTerm(), c.expected, 0.01);
    EXPECT_NEAR (meter.integrated(), c.expected, 0.01);
}

INSTANTIATE_TEST_SUITE_P (Channels, MeterSineReading,
                          ::testing::Values (SineCase { "StereoBoth", 2, 2, false, 0.0 },
                                             SineCase { "StereoLeftOnly", 2, 2, true, -3.01 },
                                             SineCase { "MonoMeter", 1, 1, false, 0.0 },
                                             SineCase { "StereoMeterFedOne", 2, 1, false, -3.01 },
                                             SineCase { "MonoMeterFedTwoUsesOne", 1, 2, true, 0.0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (LoudnessMeter, ReadingsAppearAfterExactlyFourAndThirtySubBlocks)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        const int subBlock = static_cast<int> (std::round (0.1 * fs));
        const auto sine = makeSine (fs, 1000.0, 0.5f, 31 * subBlock);

        LoudnessMeter meter;
        meter.prepare (fs, 2);
        // Stops one sample short of the fourth sub-block, at 48 kHz after 19199 samples, so the
        // single sample fed next must complete the first reading. A meter that is off by one
        // sample fails on one side or the other.
        feed (meter, sine, 2, 0, 4 * subBlock - 1);
        EXPECT_EQ (meter.momentary(), -200.0);
        feed (meter, sine, 2, 4 * subBlock - 1, 1);
        EXPECT_GT (meter.momentary(), -69.0);
        EXPECT_EQ (meter.gatingBlockCount(), 1);

        // Continues from 4 sub-blocks to one sample before the thirtieth: 4 + 26 = 30.
        feed (meter, sine, 2, 4 * subBlock, 26 * subBlock - 1);
        EXPECT_EQ (meter.shortTerm(), -200.0);
        feed (meter, sine, 2, 30 * subBlock - 1, 1);
        EXPECT_GT (meter.shortTerm(), -69.0);
    }
}

TEST (LoudnessMeter, StereoIsTheSumOfItsChannelsFilteredApart)
{
    // The two channels of a stereo run are filtered side by side; each must keep its own
    // filter state across uneven runs. A mono meter weights its channel twice, so the stereo
    // energy is the mean of the two mono energies.
    constexpr double fs = 44100.0;
    const int n = static_cast<int> (6 * fs);
    auto stereo = makeMusicProgram (fs, 6.0);
    const auto other = makeSine (fs, 60.0, 0.7f, n);
    stereo.copyFrom (1, 0, other, 0, 0, n);

    LoudnessMeter both, left, right;
    both.prepare (fs, 2);
    left.prepare (fs, 1);
    right.prepare (fs, 1);
    // At this rate a sub-block is 4410 samples, so these lengths, which add up to 5255, make
    // sub-block edges fall at shifting places inside the runs.
    const int runs[] = { 1, 777, 64, 4410, 3 };
    for (int start = 0, k = 0; start < n; ++k)
    {
        const int length = std::min (runs[k % 5], n - start);
        const float* l = stereo.getReadPointer (0, start);
        const float* r = stereo.getReadPointer (1, start);
        const float* pair[2] = { l, r };
        both.process (pair, 2, length);
        left.process (&l, 1, length);
        right.process (&r, 1, length);
        start += length;
    }

    // Takes a reading back to energy, written out here so that the expected value does not rest on
    // the meter's own inverse.
    const auto energy = [] (double lufs) {
        return std::pow (10.0, (lufs + 0.691) / 10.0);
    };
    const double expected = LoudnessMeter::loudnessOf ((energy (left.momentary()) + energy (right.momentary())) / 2.0);
    ASSERT_GT (left.momentary(), -30.0);
    ASSERT_GT (right.momentary() - left.momentary(), 3.0); // the channels differ clearly
    EXPECT_NEAR (both.momentary(), expected, 1e-9);
}

TEST (LoudnessMeter, RelativeGateRemovesTheQuietHalf)
{
    constexpr double fs = 48000.0;
    const int tenSeconds = static_cast<int> (10 * fs);
    const auto loud = makeSine (fs, 997.0, fromDb (-20.0), tenSeconds);
    const auto quiet = makeSine (fs, 997.0, fromDb (-40.0), tenSeconds);
    const auto program = concatenate ({ &loud, &quiet });

    LoudnessMeter meter;
    meter.prepare (fs, 2);
    feed (meter, program, 2);

    // 20 s make 200 sub-blocks, and a gating block ends at each one from the fourth on: 200 - 3 =
    // 197.
    EXPECT_EQ (meter.gatingBlockCount(), 197);
    // The mean of all blocks is near -23, which puts the relative gate near -33 and drops the -40
    // blocks. The three blocks across the join keep about 3/4, 1/2 and 1/4 of the loud energy and
    // still pass, pulling the result slightly under -20.
    EXPECT_NEAR (meter.integrated(), -20.05, 0.02);
}

TEST (LoudnessMeter, SilenceAndResetGiveNoReading)
{
    constexpr double fs = 48000.0;
    LoudnessMeter meter;
    meter.prepare (fs, 2);

    juce::AudioBuffer<float> silence (2, static_cast<int> (4 * fs));
    silence.clear();
    feed (meter, silence, 2);
    EXPECT_EQ (meter.integrated(), -200.0);
    EXPECT_EQ (meter.momentary(), -200.0);
    EXPECT_EQ (meter.shortTerm(), -200.0);

    feed (meter, makeSine (fs, 997.0, 0.5f, static_cast<int> (4 * fs)), 2);
    // Makes sure there is something for reset to clear; otherwise the checks after it would prove
    // nothing.
    ASSERT_GT (meter.integrated(), -69.0);
    meter.reset();
    EXPECT_EQ (meter.integrated(), -200.0);
    EXPECT_EQ (meter.momentary(), -200.0);
    EXPECT_EQ (meter.shortTerm(), -200.0);
    EXPECT_EQ (meter.gatingBlockCount(), 0);
}

TEST (LoudnessMeter, VeryLoudAudioLandsInTheTopBinWithItsTrueEnergy)
{
    constexpr double fs = 48000.0;
    LoudnessMeter meter;
    meter.prepare (fs, 2);
    feed (meter, makeSine (fs, 997.0, 40.0f, static_cast<int> (2 * fs)), 2);
    // Full scale reads 0, so an amplitude of 40 must read 20 * log10 (40) = 32.04. The narrow
    // tolerance would expose a reading capped at a lower level.
    EXPECT_NEAR (meter.integrated(), 20.0 * std::log10 (40.0), 0.02);
}

TEST (LoudnessMeter, NonFiniteSamplesCountAsSilence)
{
    constexpr double fs = 48000.0;
    const int n = static_cast<int> (4 * fs);
    auto poisoned = makeSine (fs, 997.0, 0.5f, n);
    auto silenced = poisoned;
    for (int i = n / 2; i < n / 2 + 300; ++i)
    {
        poisoned.setSample (0, i, std::numeric_limits<float>::quiet_NaN());
        // The right channel's burst is shifted by 7 samples, so at its edges one channel is bad
        // while the other still carries sound. Zeroing both channels there would show up as a
        // difference.
        poisoned.setSample (1, i + 7, i % 2 == 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity());
        silenced.setSample (0, i, 0.0f);
        silenced.setSample (1, i + 7, 0.0f);
    }

    LoudnessMeter a, b;
    a.prepare (fs, 2);
    b.prepare (fs, 2);
    feed (a, poisoned, 2);
    feed (b, silenced, 2);
    // Exact equality is meant, since both meters should do the same arithmetic. The last 400 ms
    // lie well after the burst at 2 s, so this one shows that nothing lingers in the filters,
    // while the short-term window still contains the burst.
    EXPECT_EQ (a.momentary(), b.momentary());
    EXPECT_EQ (a.shortTerm(), b.shortTerm());
    EXPECT_EQ (a.integrated(), b.integrated());
    EXPECT_TRUE (std::isfinite (a.integrated()));
}

//==============================================================================
// Agreement with an independent implementation, sub-block by sub-block.
struct ReferenceCase
{
    const char* name;
    double sampleRate;
    int signal; // 0 sine, 1 noise, 2 level-changing program
};

void PrintTo (const ReferenceCase& c, std::ostream* os) { *os << c.name; }

class MeterAgainstReference : public ::testing::TestWithParam<ReferenceCase>
{
};

// Builds the stereo signal for a case; any kind other than 0 or 1 gives the 50 s program.
juce::AudioBuffer<float> referenceSignal (int kind, double fs)
{
    switch (kind)
    {
        case 0:
            return makeSine (fs, 440.0, 0.3f, static_cast<int> (12 * fs));
        case 1:
            return makeNoise (11, 0.25f, static_cast<int> (12 * fs));
        default:
        {
            // Music with sections, then a long quiet passage that the relative gate must drop.
            const auto music = makeMusicProgram (fs, 40.0, 5);
            auto quiet = makeNoise (3, 0.004f, static_cast<int> (10 * fs));
            return concatenate ({ &music, &quiet });
        }
    }
}

TEST_P (MeterAgainstReference, AgreesWithin005Lu)
{
    const auto& c = GetParam();
    const auto signal = referenceSignal (c.signal, c.sampleRate);
    const int subBlock = static_cast<int> (std::round (0.1 * c.sampleRate));

    LoudnessMeter meter;
    meter.prepare (c.sampleRate, 2);
    ReferenceLoudness reference (2, c.sampleRate);

    int compared = 0;
    // Both meters get the same whole sub-blocks, so their windows end on the same sample whenever
    // they are compared. A remainder shorter than a sub-block goes to neither.
    for (int start = 0; start + subBlock <= signal.getNumSamples(); start += subBlock)
    {
        feed (meter, signal, 2, start, subBlock);
        reference.add (signal, start, subBlock);

        // Skips the start, where the meter still returns -200, and passages too quiet to compare.
        if (meter.momentary() > -69.0)
        {
            ASSERT_NEAR (meter.momentary(), reference.momentary(), 0.05) << "at " << start;
            ++compared;
        }
        if (meter.shortTerm() > -69.0)
        {
            ASSERT_NEAR (meter.shortTerm(), reference.shortTerm(), 0.05) << "at " << start;
        }
    }
    // Guards against a run that passes because nearly everything was skipped. A 12 s signal has
    // 120 sub-blocks and can give 117 momentary readings, the first three having none.
    EXPECT_GT (compared, 100);
    EXPECT_NEAR (meter.integrated(), reference.integrated(), 0.05);
}

INSTANTIATE_TEST_SUITE_P (Signals, MeterAgainstReference,
                          ::testing::Values (ReferenceCase { "Sine44k", 44100.0, 0 }, ReferenceCase { "Sine48k", 48000.0, 0 },
                                             ReferenceCase { "Noise44k", 44100.0, 1 }, ReferenceCase { "Noise48k", 48000.0, 1 },
                                             ReferenceCase { "Program44k", 44100.0, 2 }, ReferenceCase { "Program48k", 48000.0, 2 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
