/*
 * Drives a Processor the way a host does and checks what it answers: identity, programs, bus
 * layouts, parameters, latency, peak hold, learned loudness and bypass. The parameter tests go
 * through apvts and then read the same values back as text, as raw floats or through
 * currentSettings(), which is the form the engine receives. The audio tests call prepareToPlay
 * first, then pass buffers to processBlock or processBlockBypassed, which overwrite them with the
 * output. Loudness is watched in two places, the engine's learnedState() and the displayLearnedIn
 * atomic, because the two do not change at the same moment.
 */
#include "plugin/Processor.h"
#include "dsp/engine/Seed.h"
#include "plugin/ParameterIds.h"
#include "support/AllocationCounter.h"
#include "support/PluginDriving.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sprael
{
namespace
{
using test::setPlain;
// Looks the parameter up by its id and returns it by reference, so callers can use the range, the
// text and the conversions directly. The reference belongs to the processor and ends with it.
juce::RangedAudioParameter& parameter (Processor& processor, const char* id)
{
    auto* p = processor.apvts.getParameter (id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}

// Formats a value without storing it: the plain value is converted to the 0 to 1 form that getText
// takes, and the parameter itself stays as it was. One processor can therefore serve a whole table
// of cases, in whatever order.
juce::String textOf (Processor& processor, const char* id, float plainValue)
{
    auto& p = parameter (processor, id);
    return p.getText (p.convertTo0to1 (plainValue), 0);
}
} // namespace

// All answers are read from a newly built processor, before prepareToPlay, so they must not depend
// on a prepared engine. That includes the stereo default for both main buses.
TEST (ProcessorIdentity, AnswersTheHostsQueries)
{
    Processor processor;
    EXPECT_EQ (processor.getName(), "KVL Sprael");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_FALSE (processor.supportsDoublePrecisionProcessing());

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
}

TEST (ProcessorIdentity, HasOneProgramThatCannotChange)
{
    Processor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // Index 0 is the single real program. The others, among them the negative one, are out of
    // range and must still get the same name.
    for (int index : { 0, 1, 7, -1 })
        EXPECT_EQ (processor.getProgramName (index), "Default") << index;

    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "Mine");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "Default");
}

// Accepted are only mono to mono and stereo to stereo. Equal channel counts are not enough, as
// LCR, quadraphonic and 5.1 are refused even with the same set on both sides.
TEST (ProcessorIdentity, AcceptsMonoAndStereoPairsOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in;
        Set out;
        // Tells a missing input bus from a disabled one. When false, no input bus is added to the
        // layout at all, and the empty set in the in field only serves the failure message.
        bool hasInput;
        bool accepted;
    };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true, true },
        { Set::stereo(), Set::stereo(), true, true },
        { Set::mono(), Set::stereo(), true, false },
        { Set::stereo(), Set::mono(), true, false },
        { Set::disabled(), Set::stereo(), true, false },
        { Set(), Set::stereo(), false, false },
        { Set::createLCR(), Set::createLCR(), true, false },
        { Set::create5point1(), Set::create5point1(), true, false },
        { Set::quadraphonic(), Set::quadraphonic(), true, false },
    };

    Processor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        if (c.hasInput)
            layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // The opposite gap to the table's cases: an input bus with an empty list of outputs. The check
    // has to cope with a layout that has no output bus to look at.
    juce::AudioProcessor::BusesLayout noOutput;
    noOutput.inputBuses.add (Set::stereo());
    EXPECT_FALSE (processor.isBusesLayoutSupported (noOutput));
}

TEST (Parameters, AreTheFiveInHostOrder)
{
    Processor processor;
    const auto& parameters = processor.getParameters();
    // Fatal on purpose, since the loop below indexes the list from 0 to 4 and would read past its
    // end if there were fewer parameters.
    ASSERT_EQ (parameters.size(), 5);

    struct Expected
    {
        const char* id;
        const char* name;
        const char* label;
    };
    const Expected expected[] = {
        { ids::water, "Water", "%" },
        { ids::seed, "Seed", "" },
        { ids::sun, "Sun", "" },
        { ids::listen, "Listen", "" },
        { ids::match, "Match", "" },
    };
    for (int i = 0; i < 5; ++i)
    {
        // The processor's list holds the base parameter type, which has no parameter ID or range.
        // The cast also proves that each entry is of the ranged kind that parameter() relies on.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), expected[i].id);
        EXPECT_EQ (ranged->getName (100), expected[i].name);
        EXPECT_EQ (ranged->getLabel(), expected[i].label);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getVersionHint(), 1);
    }

    // The end points are whole numbers that a float holds exactly, so they are compared exactly.
    // The step of 0.1 has no exact binary form, hence the looser comparison. Water goes up to 130,
    // not 100.
    const auto& water = parameter (processor, ids::water).getNormalisableRange();
    EXPECT_EQ (water.start, 0.0f);
    EXPECT_EQ (water.end, 130.0f);
    EXPECT_FLOAT_EQ (water.interval, 0.1f);
    const auto& sun = parameter (processor, ids::sun).getNormalisableRange();
    EXPECT_EQ (sun.start, -100.0f);
    EXPECT_EQ (sun.end, 100.0f);
    EXPECT_FLOAT_EQ (sun.interval, 0.1f);
}

// Checks the defaults twice, as the text a user reads and as the settings the engine gets. A
// mismatch between the two, such as After shown while listenAfter is false, fails here.
TEST (Parameters, FreshInstanceShowsTheDefaults)
{
    Processor processor;
    EXPECT_EQ (parameter (processor, ids::water).getCurrentValueAsText(), "0 %");
    EXPECT_EQ (parameter (processor, ids::seed).getCurrentValueAsText(), "Streaming (-14 LUFS)");
    EXPECT_EQ (parameter (processor, ids::sun).getCurrentValueAsText(), "Neutral");
    EXPECT_EQ (parameter (processor, ids::listen).getCurrentValueAsText(), "After");
    EXPECT_EQ (parameter (processor, ids::match).getCurrentValueAsText(), "Off");

    const auto settings = processor.currentSettings();
    EXPECT_EQ (settings.waterFraction, 0.0f);
    EXPECT_EQ (settings.seed, 0);
    EXPECT_EQ (settings.sun, 0.0f);
    EXPECT_TRUE (settings.listenAfter);
    EXPECT_FALSE (settings.matchBefore);
}

TEST (Parameters, FormatTheirValues)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };
    // Whole percents round ties to the even number: 12.5 gives 12 but 13.5 gives 14. Sun reads
    // Neutral while it is less than half a percent from zero on either side. At 0.5 it already
    // names a direction, but the tie rounds down to 0, which gives "Brighter 0 %".
    const Case cases[] = {
        { ids::water, 0.0f, "0 %" },
        { ids::water, 99.6f, "100 %" },
        { ids::water, 12.5f, "12 %" },
        { ids::water, 13.5f, "14 %" },
        { ids::water, 130.0f, "130 %" },
        { ids::sun, -25.0f, "Darker 25 %" },
        { ids::sun, 0.4f, "Neutral" },
        { ids::sun, -0.4f, "Neutral" },
        { ids::sun, 0.5f, "Brighter 0 %" },
        { ids::sun, 100.0f, "Brighter 100 %" },
        { ids::sun, -100.0f, "Darker 100 %" },
        { ids::listen, 1.0f, "After" },
        { ids::listen, 0.0f, "Before" },
        { ids::match, 1.0f, "On" },
        { ids::match, 0.0f, "Off" },
        { ids::seed, 0.0f, "Streaming (-14 LUFS)" },
        { ids::seed, 1.0f, "Balanced (-11 LUFS)" },
        { ids::seed, 2.0f, "Club (-9 LUFS)" },
    };
    Processor processor;
    for (const auto& c : cases)
        EXPECT_EQ (textOf (processor, c.id, c.value), c.text) << c.id << " = " << c.value;
}

TEST (Parameters, HostValuesSnapToTheTenthGrid)
{
    struct Case
    {
        const char* id;
        float asked;
        float stored;
    };
    // One case for each way of landing on the grid: 12.34 goes down to 12.3, 99.96 goes up to a
    // whole 100.0, -33.33 moves towards zero, and 0.04 ends on zero itself.
    const Case cases[] = {
        { ids::water, 12.34f, 12.3f },
        { ids::water, 99.96f, 100.0f },
        { ids::sun, -33.33f, -33.3f },
        { ids::sun, 0.04f, 0.0f },
    };
    Processor processor;
    for (const auto& c : cases)
    {
        setPlain (processor, c.id, c.asked);
        // Reads the stored value in its own units. The tolerance is a thousandth of the 0.1 step,
        // so it forgives float rounding but not a value on the wrong step.
        EXPECT_NEAR (processor.apvts.getRawParameterValue (c.id)->load(), c.stored, 1.0e-4f) << c.id;
    }
}

// Each control is moved away from its default, so a setting that was not carried over shows.
// Percents are divided by 100 and keep their sign (65 gives 0.65, -40 gives -0.4), the seed stays
// a choice index, and the two switches become booleans.
TEST (Parameters, HandTheEngineFractionsAndIndices)
{
    Processor processor;
    setPlain (processor, ids::water, 65.0f);
    setPlain (processor, ids::seed, 2.0f);
    setPlain (processor, ids::sun, -40.0f);
    setPlain (processor, ids::listen, 0.0f);
    setPlain (processor, ids::match, 1.0f);

    const auto settings = processor.currentSettings();
    EXPECT_FLOAT_EQ (settings.waterFraction, 0.65f);
    EXPECT_EQ (settings.seed, 2);
    EXPECT_FLOAT_EQ (settings.sun, -0.4f);
    EXPECT_FALSE (settings.listenAfter);
    EXPECT_TRUE (settings.matchBefore);
}

// The order is part of the contract, because the seed parameter's value is an index: 2 must mean
// Club here just as it does in the parameter's text. The targets must also agree with the LUFS
// figures in those texts.
TEST (Seeds, ListTheThreeTargetsInChoiceOrder)
{
    const auto& list = seeds();
    ASSERT_EQ (list.size(), 3u);
    EXPECT_STREQ (list[0].name, "Streaming");
    EXPECT_STREQ (list[0].description, "Spotify, Apple Music, YouTube");
    EXPECT_EQ (list[0].targetLufs, -14.0);
    EXPECT_STREQ (list[1].name, "Balanced");
    EXPECT_STREQ (list[1].description, "louder, still open");
    EXPECT_EQ (list[1].targetLufs, -11.0);
    EXPECT_STREQ (list[2].name, "Club");
    EXPECT_STREQ (list[2].description, "loud for DJ sets");
    EXPECT_EQ (list[2].targetLufs, -9.0);
    // Both calls must return the same object, so a reference or an entry kept from one call
    // matches what later calls see.
    EXPECT_EQ (&seeds(), &list);
}

TEST (AudioBridge, ReportsTheEngineLatency)
{
    struct Case
    {
        double sampleRate;
        int latency;
    };
    // The values fit 67 samples plus 1.5 ms at the given rate: 67 + 72 = 139 at 48000, 67 + 144 =
    // 211 at 96000, and about 67 + 66 = 133 at 44100. One processor is prepared again for each
    // rate, so the reported latency must follow the new rate and not stay at the first one.
    const Case cases[] = { { 48000.0, 139 }, { 44100.0, 133 }, { 96000.0, 211 }, { 192000.0, 355 } };
    Processor processor;
    for (const auto& c : cases)
    {
        processor.prepareToPlay (c.sampleRate, 512);
        EXPECT_EQ (processor.getLatencySamples(), c.latency) << c.sampleRate;
    }
}

// Runs with default parameters, where the output must be the input bit for bit, only later. At
// 48000 the latency is 139, so the impulse at sample 100 has to appear at 239 and nowhere else.
TEST (AudioBridge, AnImpulseComesOutExactlyTheLatencyLater)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 256);
    const int latency = processor.getLatencySamples();

    juce::AudioBuffer<float> audio (2, 1024);
    audio.clear();
    // The two channels differ in size and sign, so swapped, summed or inverted channels would be
    // noticed.
    audio.setSample (0, 100, 0.5f);
    audio.setSample (1, 100, -0.25f);
    juce::MidiBuffer midi;
    test::processInBlocks (audio, { 256 }, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });

    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        EXPECT_EQ (audio.getSample (0, i), i == 100 + latency ? 0.5f : 0.0f) << i;
        EXPECT_EQ (audio.getSample (1, i), i == 100 + latency ? -0.25f : 0.0f) << i;
    }
}

TEST (AudioBridge, RaisesThePeakHoldAndIgnoresEmptyBlocks)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    // A value that neither silence nor a reset would produce. If an empty block cleared the hold
    // or wrote a peak of its own, 0.3 would be gone.
    processor.peakHold = 0.3f;
    juce::AudioBuffer<float> noChannels (0, 512);
    processor.processBlock (noChannels, midi);
    EXPECT_EQ (processor.peakHold.load(), 0.3f);

    juce::AudioBuffer<float> noSamples (2, 0);
    processor.processBlock (noSamples, midi);
    EXPECT_EQ (processor.peakHold.load(), 0.3f);

    // The output lags by the latency: a loud run long enough to come out raises the hold.
    auto loud = test::makeSine (48000.0, 997.0, 0.8f, 512);
    // With a latency of 139, 373 of the 512 samples come out. That is more than seven periods of
    // the 997 Hz tone (about 48 samples each), enough to reach its peak. The tolerance is there
    // because the samples need not fall exactly on a crest.
    processor.processBlock (loud, midi);
    EXPECT_NEAR (processor.peakHold.load(), 0.8f, 0.01f);

    // Long enough to push out the rest of the loud tone and then bring only the quiet one, so a
    // hold that simply followed the latest block would drop to 0.1. The block is also four times
    // the prepared size.
    auto quiet = test::makeSine (48000.0, 997.0, 0.1f, 2048);
    processor.processBlock (quiet, midi);
    EXPECT_NEAR (processor.peakHold.load(), 0.8f, 0.01f);
}

TEST (AudioBridge, NewTrackClearsTheShownLoudnessAtOnceAndTheEngineOnItsNextBlock)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 512);
    auto program = test::makeMusicProgram (48000.0, 3.0);
    juce::MidiBuffer midi;
    test::processInBlocks (program, { 512 }, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
    // Makes sure something was learned. Without this the checks for a reset further down could
    // pass on a processor that never left its starting value.
    ASSERT_GT (processor.displayLearnedIn.load(), -69.0f);

    processor.requestNewTrack();
    EXPECT_EQ (processor.displayLearnedIn.load(), -200.0f);
    EXPECT_GT (processor.engine.learnedState().learnedIn, -69.0); // nothing ran yet

    // A prepare in between does not consume the request.
    processor.prepareToPlay (44100.0, 512);
    EXPECT_GT (processor.engine.learnedState().learnedIn, -69.0);

    // Silence, so that the block only gives the request a chance to be taken and brings no new
    // loudness of its own to blur the exact -200.
    juce::AudioBuffer<float> silence (2, 64);
    silence.clear();
    processor.processBlock (silence, midi);
    EXPECT_EQ (processor.engine.learnedState().learnedIn, -200.0);
    EXPECT_EQ (processor.displayLearnedIn.load(), -200.0f);
}

TEST (AudioBridge, ASampleRateChangeKeepsWhatWasLearned)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 512);
    auto program = test::makeMusicProgram (48000.0, 3.0);
    juce::MidiBuffer midi;
    test::processInBlocks (program, { 512 }, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
    // A copy, so the comparison after the second prepareToPlay is with the old values and not with
    // the engine's current state.
    const auto learned = processor.engine.learnedState();
    ASSERT_GT (learned.learnedIn, -69.0);

    processor.prepareToPlay (96000.0, 1024);
    // Compared exactly: preparing for another rate and block size must hand the learned values
    // over untouched, not measure or convert them again.
    EXPECT_EQ (processor.engine.learnedState().learnedIn, learned.learnedIn);
    EXPECT_EQ (processor.engine.learnedState().learnedSeconds, learned.learnedSeconds);
}

TEST (AudioBridge, ProcessBlockAndBypassNeverAllocateAfterPrepare)
{
    Processor processor;
    processor.prepareToPlay (48000.0, 1024);
    setPlain (processor, ids::water, 100.0f);
    setPlain (processor, ids::match, 1.0f);
    auto program = test::makeMusicProgram (48000.0, 6.0);
    juce::MidiBuffer midi;

    // Counts are added up and checked once after the loop, so no assertion runs between the making
    // of a counter and its reading.
    std::int64_t allocations = 0;
    int cycle = 0;
    // The sizes run from a single sample to 4096, four times what prepareToPlay announced. Buffers
    // sized strictly for 1024 would have to grow here, and the growth would be counted.
    test::processInBlocks (program, { 1024, 1, 333, 4096, 64, 17 }, [&] (juce::AudioBuffer<float>& block) {
        if (++cycle == 40)
            processor.requestNewTrack();
        // Made after requestNewTrack, so only the audio call is measured. Blocks 1 to 24 run
        // normally, 25 to 49 bypassed, 50 to 74 normally again. The request at block 40 therefore
        // arrives during a bypassed stretch.
        const test::AllocationCounter counter;
        // The host's bypass takes turns with normal processing, as a user toggling it would.
        if ((cycle / 25) % 2 == 1)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);
        allocations += counter.count();
    });
    // Guards the zero below: past 100 blocks, both kinds of processing have run in two full
    // stretches and switched back and forth.
    EXPECT_GT (cycle, 100);
    EXPECT_EQ (allocations, 0);
}
} // namespace sprael

namespace sprael
{
// The host's Bypass is the untouched input whatever Match says: bypassing must not change the
// level a user compares against.
TEST (AudioBridge, BypassIsTheUnmatchedDelayedInputEvenWithMatchOn)
{
    constexpr double fs = 48000.0;
    Processor processor;
    processor.prepareToPlay (fs, 512);
    // Listen at 0 selects Before, so what is heard is the input with the Match gain on it. Full
    // Water and the loudest seed make that gain large, which gives the bypass something clear to
    // drop.
    setPlain (processor, ids::water, 100.0f);
    setPlain (processor, ids::seed, 2.0f);
    setPlain (processor, ids::listen, 0.0f);
    setPlain (processor, ids::match, 1.0f);
    const int latency = processor.getLatencySamples();

    const auto input = test::makeMusicProgram (fs, 9.0);
    auto output = input;
    // Seven seconds let the match settle, and two remain for the bypass. The switch happens at the
    // first block that starts at or after sample 336000. As 336000 is not a multiple of 512, that
    // is the block at 336384.
    const int bypassFrom = static_cast<int> (7.0 * fs);
    int position = 0;
    juce::MidiBuffer midi;
    test::processInBlocks (output, { 512 }, [&] (juce::AudioBuffer<float>& block) {
        if (position < bypassFrom)
            processor.processBlock (block, midi);
        else
            processor.processBlockBypassed (block, midi);
        position += block.getNumSamples();
    });

    // Before was matched to a master far louder than the track...
    const auto energy = [&] (const juce::AudioBuffer<float>& audio, int start, int length) {
        double sum = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = start; i < start + length; ++i)
                sum += audio.getSample (c, i) * audio.getSample (c, i);
        return sum;
    };
    const int second = static_cast<int> (fs);
    // Compares the last second before the switch with the same music in the input, which lies one
    // latency earlier. As energies are squares, 10 times the logarithm gives decibels. Without the
    // shift, the two windows would hold slightly different audio.
    const double matchedDb = 10.0 * std::log10 (energy (output, bypassFrom - second, second) / energy (input, bypassFrom - second - latency, second));
    EXPECT_GT (matchedDb, 3.0);

    // ...and the bypass is the input itself, once the 20 ms fades have ended.
    for (int c = 0; c < 2; ++c)
        for (int i = bypassFrom + second / 4; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i - latency)) << "channel " << c << " sample " << i;
}
} // namespace sprael
