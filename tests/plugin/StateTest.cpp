/*
 * Saves and restores a Processor's state through the host's two state calls and checks what
 * survives: good round trips, older projects, damaged blocks and extreme numbers. A restore shows
 * at once in the parameters and in displayLearnedIn, but the engine takes the learned values only
 * at the next prepareToPlay or processBlock, so the tests run one of these before they read
 * learnedState(). Listened supplies a processor with changed parameters and learned loudness, and
 * Snapshot proves that a refused block left it alone. Blocks are built either by the framework
 * from XML that parses, or byte by byte when the text must stay broken.
 */
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "support/PluginDriving.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace sprael
{
namespace
{
using test::setPlain;

// The value in the parameter's own units, such as 87.5 for Water, not the 0 to 1 form a host uses.
float plain (Processor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

juce::MemoryBlock save (Processor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (Processor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

// The text is parsed and written out again by the framework, so the block holds its wording of the
// XML and not the caller's. Text that does not parse gives an empty block. Use rawBlock for text
// that has to arrive exactly as typed.
juce::MemoryBlock blockFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    if (auto xml = juce::parseXML (xmlText))
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

/** The framework's block layout around any text, parsed or not: magic, length, the text. */
juce::MemoryBlock rawBlock (const char* text)
{
    // Counts the closing zero, so for "<a/>" the length is 5 and the block 4 + 4 + 5 = 13 bytes.
    // The framework's own blocks store the length without that zero.
    const auto length = static_cast<juce::uint32> (std::strlen (text) + 1);
    juce::MemoryBlock block ("VC2!", 4);
    // The length field is little-endian on every machine, so on a big-endian one the bytes must be
    // swapped before they are copied in.
    const auto littleEndian = juce::ByteOrder::swapIfBigEndian (length);
    block.append (&littleEndian, 4);
    block.append (text, length);
    return block;
}

// Puts the given attributes on the root tag and adds four parameters with values other than the
// defaults, except Listen. There is no sp_match entry, which is what makes this state look like
// one saved before Match existed.
juce::String stateXml (const juce::String& learnedAttributes)
{
    return "<KVLSprael " + learnedAttributes + ">"
                                               "<PARAM id=\"sp_water\" value=\"80.0\"/><PARAM id=\"sp_seed\" value=\"2.0\"/>"
                                               "<PARAM id=\"sp_sun\" value=\"-20.0\"/><PARAM id=\"sp_listen\" value=\"1.0\"/></KVLSprael>";
}

// The block holds the framework's decimal text of each double (15 to 17 significant digits),
// so a round trip gives the value back to within the last digit, not always bit for bit.
void expectSameLearned (double restored, double saved)
{
    // Relative to the size of the value but never tighter than 1e-12: a saved -14 may differ by
    // 1.4e-11, while a saved 0 still has 1e-12 of room.
    EXPECT_NEAR (restored, saved, 1.0e-12 * std::max (1.0, std::abs (saved)));
}

/** A processor that has listened to a few seconds of music at 44.1 kHz. */
struct Listened
{
    // All five parameters are set to something other than their defaults. After a round trip a
    // value can then only be right if it came from the block, and after a refused block a reset to
    // defaults would show.
    Listened()
    {
        processor.prepareToPlay (44100.0, 512);
        setPlain (processor, ids::water, 87.5f);
        setPlain (processor, ids::seed, 1.0f);
        setPlain (processor, ids::sun, 33.3f);
        setPlain (processor, ids::listen, 0.0f);
        setPlain (processor, ids::match, 1.0f);
        auto program = test::makeMusicProgram (44100.0, 4.0);
        juce::MidiBuffer midi;
        test::processInBlocks (program, { 512 }, [&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); });
    }
    Processor processor;
};

// Holds copies of everything a restore could change: the five raw parameter values, the engine's
// learned state and the loudness shown. Take one before and one after, then compare them.
struct Snapshot
{
    explicit Snapshot (Processor& p)
        : water (plain (p, ids::water)), seed (plain (p, ids::seed)), sun (plain (p, ids::sun)),
          listen (plain (p, ids::listen)), match (plain (p, ids::match)), learned (p.engine.learnedState()), shown (p.displayLearnedIn.load())
    {
    }
    // Exact comparison, because the question is whether anything was touched and not whether it is
    // close. The checks are not fatal, so one run lists every field that differs.
    void expectEqual (const Snapshot& other) const
    {
        EXPECT_EQ (water, other.water);
        EXPECT_EQ (seed, other.seed);
        EXPECT_EQ (sun, other.sun);
        EXPECT_EQ (listen, other.listen);
        EXPECT_EQ (match, other.match);
        EXPECT_EQ (learned.learnedIn, other.learned.learnedIn);
        EXPECT_EQ (learned.learnedPre, other.learned.learnedPre);
        EXPECT_EQ (learned.learnedLoss, other.learned.learnedLoss);
        EXPECT_EQ (learned.learnedSeconds, other.learned.learnedSeconds);
        EXPECT_EQ (shown, other.shown);
    }
    float water, seed, sun, listen, match;
    dsp::LearnedState learned;
    float shown;
};
} // namespace

TEST (State, RoundTripsParametersAndLearnedValues)
{
    Listened source;
    const auto learned = source.processor.engine.learnedState();
    // Without these two checks, a processor that had learned nothing could pass the round trip
    // with default values on both sides.
    ASSERT_GT (learned.learnedIn, -69.0);
    ASSERT_GT (learned.learnedSeconds, 3.0);

    Processor fresh;
    // The receiving processor has not been prepared yet, as when a host loads a project.
    // Parameters and the shown loudness must be right already at this point.
    restore (fresh, save (source.processor));
    EXPECT_EQ (plain (fresh, ids::water), 87.5f);
    EXPECT_EQ (plain (fresh, ids::seed), 1.0f);
    EXPECT_FLOAT_EQ (plain (fresh, ids::sun), 33.3f);
    EXPECT_EQ (plain (fresh, ids::listen), 0.0f);
    EXPECT_EQ (plain (fresh, ids::match), 1.0f);
    EXPECT_FLOAT_EQ (fresh.displayLearnedIn.load(), static_cast<float> (learned.learnedIn));

    // Hands the waiting values to the engine, at another sample rate than the 44100 they were
    // learned at, since the learned state must not depend on the rate.
    fresh.prepareToPlay (48000.0, 256);
    const auto restored = fresh.engine.learnedState();
    expectSameLearned (restored.learnedIn, learned.learnedIn);
    expectSameLearned (restored.learnedPre, learned.learnedPre);
    expectSameLearned (restored.learnedLoss, learned.learnedLoss);
    expectSameLearned (restored.learnedSeconds, learned.learnedSeconds);
    // The reading must continue from the restored time instead of starting again at zero.
    EXPECT_FLOAT_EQ (fresh.engine.readings().heardSeconds, static_cast<float> (learned.learnedSeconds));
}

TEST (State, ARestoreReachesTheEngineOnTheNextBlockWithoutAPrepare)
{
    Listened source;
    const auto learned = source.processor.engine.learnedState();

    Processor target;
    // Prepared before the restore, so only processBlock is left to pass the values on.
    target.prepareToPlay (48000.0, 512);
    restore (target, save (source.processor));
    // Silence must not count as listening. If it did, 32 samples would add about 0.0007 s to
    // learnedSeconds, far beyond the tolerance of a few 1e-12.
    juce::AudioBuffer<float> silence (2, 32);
    silence.clear();
    juce::MidiBuffer midi;
    target.processBlock (silence, midi);
    expectSameLearned (target.engine.learnedState().learnedIn, learned.learnedIn);
    expectSameLearned (target.engine.learnedState().learnedSeconds, learned.learnedSeconds);
}

TEST (State, ASaveBeforeTheRestoreWasTakenKeepsTheRestoredValues)
{
    Listened source;
    const auto learned = source.processor.engine.learnedState();

    // The relay is neither prepared nor run, so its engine never receives the restored values. Its
    // save has to write the ones still waiting. Writing the engine's own state would lose what the
    // project had learned.
    Processor relay;
    restore (relay, save (source.processor));
    Processor last;
    restore (last, save (relay));
    last.prepareToPlay (48000.0, 512);
    expectSameLearned (last.engine.learnedState().learnedIn, learned.learnedIn);
    expectSameLearned (last.engine.learnedState().learnedSeconds, learned.learnedSeconds);
}

TEST (State, WritesTheFrameworkXmlBlock)
{
    Listened source;
    const auto block = save (source.processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());
    // Nine bytes are the fixed cost of a block: four of magic, four of length and one closing
    // zero. A block no longer than that would hold no text.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);

    // The stored length covers the text alone, without the closing zero, which is why 9 and not 8
    // is taken off the block's size.
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), length);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_FALSE (text.containsChar ('\n'));
    // The chain also proves that all four are present: indexOf gives -1 for a missing name, and
    // then one of the comparisons fails.
    const int in = text.indexOf ("learnedIn="), pre = text.indexOf ("learnedPre="),
              loss = text.indexOf ("learnedLoss="), seconds = text.indexOf ("learnedSeconds=");
    EXPECT_TRUE (0 < in && in < pre && pre < loss && loss < seconds);

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "KVLSprael");
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
    {
        ++params;
        if (child->getStringAttribute ("id") == "sp_water")
        {
            EXPECT_EQ (child->getDoubleAttribute ("value"), 87.5);
        }
    }
    EXPECT_EQ (params, 5);
}

// Projects saved before Match existed hold no value for it. They must play Before as they did
// then, unmatched, even in an instance where Match is on; the framework alone would keep On.
TEST (State, AProjectWithoutMatchLoadsItOff)
{
    Processor processor;
    // Match is Off by default, so it is switched on first. Otherwise a restore that ignored the
    // missing value would pass unnoticed.
    setPlain (processor, ids::match, 1.0f);
    restore (processor, blockFromXml (stateXml ("learnedIn=\"-18.0\"")));
    EXPECT_EQ (plain (processor, ids::match), 0.0f);
    EXPECT_FALSE (processor.currentSettings().matchBefore);
    EXPECT_EQ (plain (processor, ids::water), 80.0f);
    EXPECT_EQ (plain (processor, ids::listen), 1.0f);

    // The parameter is written back with the next save.
    setPlain (processor, ids::match, 1.0f);
    // Starts with Match Off, so the On found after the restore can only have come from the saved
    // block.
    Processor reopened;
    restore (reopened, save (processor));
    EXPECT_EQ (plain (reopened, ids::match), 1.0f);
}

TEST (State, MissingLearnedValuesTakeTheirDefaults)
{
    Processor processor;
    restore (processor, blockFromXml (stateXml ("")));
    EXPECT_EQ (plain (processor, ids::water), 80.0f);
    EXPECT_EQ (processor.displayLearnedIn.load(), -200.0f);

    processor.prepareToPlay (48000.0, 512);
    const auto learned = processor.engine.learnedState();
    EXPECT_EQ (learned.learnedIn, -200.0);
    EXPECT_EQ (learned.learnedPre, -200.0);
    EXPECT_EQ (learned.learnedLoss, 0.0);
    // A state without a listening time counts as 30 seconds heard, not as 0, while the missing
    // loss does become 0.
    EXPECT_EQ (learned.learnedSeconds, 30.0);
}

TEST (State, BadBlocksChangeNothing)
{
    Listened reference;
    const auto good = save (reference.processor);

    // Only the text is cut: the header still announces the full length, so the reader must go by
    // the bytes it was given.
    auto truncated = good;
    truncated.setSize (good.getSize() / 2);
    auto badMagic = good;
    static_cast<char*> (badMagic.getData())[0] = 'X';
    auto hugeLength = good;
    // Byte 7 is the highest byte of the little-endian length. Setting its top bit makes the length
    // negative when it is read as a signed 32-bit number, and about two thousand million
    // otherwise.
    static_cast<unsigned char*> (hugeLength.getData())[7] = 0x80;
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    // Found by fuzzing: a lead byte of a two-byte UTF-8 sequence without its continuation made
    // the framework's XML reader run past the end of the text.
    auto brokenText = good;
    // The header takes 8 bytes, so offset 10 lies just behind the opening "<?". The twelve bytes
    // replace "xml version=".
    std::memset (static_cast<char*> (brokenText.getData()) + 10, 0xde, 12);

    // The blocks fail at different stages: too short for a header and text, a wrong header, text
    // that cannot be read, and finally a well-formed state whose root tag belongs to something
    // else. The eight-byte case is exactly a header with nothing after it.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "eight bytes", juce::MemoryBlock (good.getData(), 8) },
        { "truncated", truncated },
        { "bad magic", badMagic },
        { "length with top bit", hugeLength },
        { "zero length", zeroLength },
        { "invalid UTF-8", brokenText },
        // Found by fuzzing: the framework's XML reader looped for ever on this one.
        { "declaration inside an attribute",
          rawBlock ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KVLSprael ls=\"2.1\"><PARAM id=\"sp_listen\" value=\"1.0\"/>"
                    "<PARAM id=\"sp1se7002\" lea(rnedPre=\"-11.3\"><PRiAAM d=\"sp_list<PARAM id=\"/VC2!I\x01\x01\x18<?\"?> "
                    "VCxml version=Value=\"0.0\"/><PARAM id=\"sp_sun\" value=\"00./\"></KVLSprael>") },
        { "other plug-in", blockFromXml ("<OtherPlugin learnedIn=\"-9.0\"><PARAM id=\"sp_water\" value=\"5\"/></OtherPlugin>") },
        { "text, not a block", juce::MemoryBlock ("<KVLSprael/>", 12) },
    };

    for (const auto& [name, block] : cases)
    {
        // New for every case, so a change made by one block cannot hide or cause a failure in the
        // next.
        Listened listened;
        const Snapshot before (listened.processor);
        restore (listened.processor, block);
        // Gives the engine its chance to take anything the restore left waiting. Without this call
        // a wrongly accepted learned value would stay out of sight. The rate is the one Listened
        // used.
        listened.processor.prepareToPlay (44100.0, 512);
        Snapshot (listened.processor).expectEqual (before);
        // The comparison does not stop the test by itself. This adds the name of the block at
        // fault and ends the run there.
        if (::testing::Test::HasFailure())
            FAIL() << name;
    }
}

// The root tag is compared exactly: a tree taken under another spelling would be saved under it
// from then on, with whatever else the block carried.
TEST (State, OnlyTheExactRootTagIsRestored)
{
    const std::pair<const char*, bool> cases[] = {
        { "KVLSprael", true },
        { "kvlsprael", false },
        { "KVLSPRAEL", false },
        { "KvlSprael", false },
        { "KVLSpraeL", false },
        { "x:KVLSprael", false },
    };
    for (const auto& [tag, restored] : cases)
    {
        SCOPED_TRACE (tag);
        Listened listened;
        auto& processor = listened.processor;
        const Snapshot before (processor);
        // The same content under each tag: one foreign attribute, two learned values and a Water
        // of 5, which is not the 87.5 that Listened set. Acceptance and refusal therefore give
        // clearly different results.
        restore (processor, blockFromXml (juce::String ("<") + tag + " stranger=\"1\" learnedIn=\"-18.0\" learnedSeconds=\"90\">"
                                          + "<PARAM id=\"sp_water\" value=\"5.0\"/></" + tag + ">"));
        processor.prepareToPlay (44100.0, 512);
        if (restored)
        {
            EXPECT_EQ (plain (processor, ids::water), 5.0f);
            EXPECT_EQ (processor.engine.learnedState().learnedIn, -18.0);
        }
        else
        {
            Snapshot (processor).expectEqual (before);
        }

        // Looks at the next save as well, because a tree taken over under a wrong tag might show
        // no difference in the values and only appear when written out.
        const auto block = save (processor);
        const auto saved = juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
        ASSERT_NE (saved, nullptr);
        EXPECT_EQ (saved->getTagName(), "KVLSprael");
        if (! restored)
        {
            EXPECT_FALSE (saved->hasAttribute ("stranger"));
        }
    }
}

// The framework's reader takes names XML does not allow (a digit or a dash first); kept, they
// would be written into every later save, a project no XML reader should accept.
TEST (State, NamesXmlDoesNotAllowAreDropped)
{
    Processor processor;
    // Given raw, because blockFromXml would parse and rewrite the text first. Bad names are mixed
    // with good ones on the same elements: Sun has both -value 70 and value 20, and only the 20
    // may count.
    restore (processor, rawBlock ("<KVLSprael 1earnedIn=\"-9\" learnedIn=\"-21.5\" .x=\"1\"><PARAM id=\"sp_water\" value=\"50\"/>"
                                  "<PARAM id=\"sp_sun\" -value=\"70\" value=\"20\"/><9PARAM id=\"sp_seed\" value=\"2\"/></KVLSprael>"));
    EXPECT_EQ (plain (processor, ids::water), 50.0f);
    EXPECT_EQ (plain (processor, ids::sun), 20.0f);
    // The only seed value sits in an element whose own name is not allowed, so the whole element
    // goes and the seed keeps its default.
    EXPECT_EQ (plain (processor, ids::seed), 0.0f);
    EXPECT_EQ (processor.displayLearnedIn.load(), -21.5f);

    const auto block = save (processor);
    // Skips the 8 header bytes and leaves out the closing zero, which together make the 9.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, static_cast<int> (block.getSize()) - 9);
    for (const auto* dropped : { "1earnedIn", ".x", "-value", "9PARAM" })
        EXPECT_FALSE (text.contains (dropped)) << dropped << " in " << text;
}

// Found by fuzzing: numbers whose exponent overflows the framework's reader (also under a zero,
// which keeps them finite), numbers with trailing garbage, and XML text inside the state. Such values count as missing; the rest of the
// state is restored.
TEST (State, MalformedNumbersAndTextCountAsMissing)
{
    Processor processor;
    restore (processor, blockFromXml ("<KVLSprael learnedIn=\"-12.5e4891305481\" learnedLoss=\"2.-5\" learnedSeconds=\"40\""
                                      " learnedPre=\"0e002140719216810466\">"
                                      "stray text<PARAM id=\"sp_water\" value=\"1e9999999999\"/>"
                                      "<PARAM id=\"sp_seed\" value=\"0E+0000099999999999\"/>"
                                      "<PARAM id=\"sp_sun\" value=\"25\"/></KVLSprael>"));
    processor.prepareToPlay (48000.0, 64);
    const auto learned = processor.engine.learnedState();
    EXPECT_EQ (learned.learnedIn, -200.0);
    EXPECT_EQ (learned.learnedLoss, 0.0);
    // The one well-formed learned value here. It must survive although its neighbours on the same
    // tag are dropped.
    EXPECT_EQ (learned.learnedSeconds, 40.0);
    // Read as a number, the text would be 0, which is finite and within range. Getting -200 shows
    // that it was treated as missing.
    EXPECT_EQ (learned.learnedPre, -200.0);
    // Water falls back to its default of 0. Had the huge number been limited to the range instead,
    // this would be 130.
    EXPECT_EQ (processor.apvts.getRawParameterValue ("sp_water")->load(), 0.0f);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("sp_sun")->load(), 25.0f);
}

TEST (State, SurvivesThousandsOfRandomAndMutatedBlocks)
{
    Listened listened;
    const auto good = save (listened.processor);
    auto& processor = listened.processor;
    // A fixed seed makes each run use the same 3000 blocks, so a failure can be repeated.
    juce::Random random (2026);

    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;
        if (round % 2 == 0)
        {
            // Even rounds are pure noise of 0 to 399 bytes. They mostly try the header checks,
            // while the odd rounds start from a real block and reach deeper.
            block.setSize (static_cast<size_t> (random.nextInt (400)));
            random.fillBitsRandomly (block.getData(), block.getSize());
        }
        else
        {
            block = good;
            auto* bytes = static_cast<unsigned char*> (block.getData());
            // One to five bytes are overwritten, as the upper end of the range is not included. A
            // byte may get the value it already had.
            for (int flips = random.nextInt ({ 1, 6 }); flips > 0; --flips)
                bytes[random.nextInt (static_cast<int> (block.getSize()))] = static_cast<unsigned char> (random.nextInt (256));
            // About half of the changed blocks are also cut, to a length from 0 up to their full
            // size.
            if (random.nextBool())
                block.setSize (static_cast<size_t> (random.nextInt (static_cast<int> (block.getSize()) + 1)));
        }
        // All blocks go into the same processor, so whatever one of them changes is still there
        // when the next arrives.
        restore (processor, block);
    }

    // Whatever was accepted, the processor keeps working with finite output.
    processor.prepareToPlay (48000.0, 512);
    auto program = test::makeMusicProgram (48000.0, 1.0);
    juce::MidiBuffer midi;
    test::processInBlocks (program, { 512 }, [&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < program.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (program.getSample (c, i)));
}

// Damaged or crafted projects: a learned value that is not a number, infinite, huge or
// negative must not poison the gain, the learning or the readings.
TEST (State, OutOfRangeLearnedValuesAreSanitised)
{
    struct Case
    {
        const char* attribute;
        const char* value;
        double expected;
    };
    // Values that are not finite become the default, while finite ones are limited to the range.
    // The listening time shows the difference: -inf gives the default of 30, but -40 gives the
    // lower limit of 0. In the same way, a loss of inf gives 0 and 1e12 gives 20. One ordinary
    // value per field, except learnedPre, must pass unchanged.
    const Case cases[] = {
        { "learnedIn", "nan", -200.0 },
        { "learnedIn", "inf", -200.0 },
        { "learnedIn", "-inf", -200.0 },
        { "learnedIn", "1e300", 100.0 },
        { "learnedIn", "-1e300", -200.0 },
        { "learnedIn", "-18.25", -18.25 },
        { "learnedPre", "nan", -200.0 },
        { "learnedPre", "1e300", 100.0 },
        { "learnedLoss", "nan", 0.0 },
        { "learnedLoss", "inf", 0.0 },
        { "learnedLoss", "1e12", 20.0 },
        { "learnedLoss", "-5", 0.0 },
        { "learnedLoss", "2.75", 2.75 },
        { "learnedSeconds", "nan", 30.0 },
        { "learnedSeconds", "inf", 30.0 },
        { "learnedSeconds", "-inf", 30.0 },
        { "learnedSeconds", "1e300", 1.0e8 },
        { "learnedSeconds", "-40", 0.0 },
        { "learnedSeconds", "3725.5", 3725.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + "=" + c.value);
        // Starts with four good values and then replaces the one under test, as setting an
        // existing key overwrites it. Each case thus has a single bad value among good ones.
        juce::StringPairArray given;
        given.set ("learnedIn", "-18.25");
        given.set ("learnedPre", "-18.25");
        given.set ("learnedLoss", "1.5");
        given.set ("learnedSeconds", "90.0");
        given.set (c.attribute, c.value);
        juce::String attributes;
        for (const auto& key : given.getAllKeys())
            attributes << key << "=\"" << given[key] << "\" ";

        Processor processor;
        restore (processor, blockFromXml (stateXml (attributes)));
        // The shown loudness is set by the restore itself, so it must already be finite before the
        // engine has seen the state.
        EXPECT_TRUE (std::isfinite (processor.displayLearnedIn.load()));
        processor.prepareToPlay (48000.0, 512);

        const auto learned = processor.engine.learnedState();
        const double values[] = { learned.learnedIn, learned.learnedPre, learned.learnedLoss, learned.learnedSeconds };
        const char* names[] = { "learnedIn", "learnedPre", "learnedLoss", "learnedSeconds" };
        // Picks the field that matches the attribute under test. The other three are not compared
        // here.
        for (int i = 0; i < 4; ++i)
            if (juce::String (names[i]) == c.attribute)
            {
                EXPECT_EQ (values[i], c.expected);
            }

        // Learning from real music starts from the restored values, so a bad one that slipped
        // through would spread into the output, the learned state and the readings checked below.
        auto program = test::makeMusicProgram (48000.0, 2.0);
        juce::MidiBuffer midi;
        test::processInBlocks (program, { 512 }, [&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); });
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < program.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (program.getSample (ch, i))) << i;

        const auto after = processor.engine.learnedState();
        for (double v : { after.learnedIn, after.learnedPre, after.learnedLoss, after.learnedSeconds })
            EXPECT_TRUE (std::isfinite (v));
        for (float v : { processor.engine.readings().shortTermIn, processor.engine.readings().shortTermOut,
                         processor.engine.readings().integratedOut, processor.engine.readings().truePeakOut,
                         processor.engine.readings().heardSeconds, processor.displayLearnedIn.load() })
            EXPECT_TRUE (std::isfinite (v));
        // The time may start at its limit of 1e8 and then grow by the 2 seconds just played.
        // Floats of that size are 8 apart, so the margin of 10 is about one step.
        EXPECT_LE (processor.engine.readings().heardSeconds, 1.0e8f + 10.0f);
    }
}
} // namespace sprael
