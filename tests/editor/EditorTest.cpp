/*
 * Checks what the editor window tells the user: its status sentence, three readouts, peak meter
 * and button effects. A test first puts the processor in a known condition, by restoring saved
 * state, running generated music or planting meter readings in the engine. The editor then turns
 * that into text, either while it is constructed or on an explicit refreshStatus call, and the
 * test compares exact strings. Button tests must also run the message loop between the click and
 * the check.
 */
#include "editor/Editor.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "support/PluginDriving.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace sprael
{
namespace
{
using test::setPlain;
// Built through fromUTF8 because juce::String's plain char pointer constructor expects ASCII.
const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");
const juce::String arrow = juce::String::fromUTF8 ("  \xe2\x86\x92  ");
const juce::String pressPlay = "Press play in your DAW: KVL Sprael listens to your track while it plays. Then pour the watering can over the garden.";

/** Hands the processor a learned state the way a reopened project does. */
void restoreLearned (Processor& processor, double learnedIn, double seconds)
{
    // The tag and attribute names are the saved-state format, so renaming one here or in the
    // processor breaks the restore. learnedPre simply gets the same loudness as learnedIn.
    juce::XmlElement xml ("KVLSprael");
    xml.setAttribute ("learnedIn", learnedIn);
    xml.setAttribute ("learnedPre", learnedIn);
    xml.setAttribute ("learnedLoss", 0.0);
    xml.setAttribute ("learnedSeconds", seconds);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    processor.prepareToPlay (48000.0, 512);
}

// Feeds blocks of 512 samples at 48 kHz, the same figures the fixture prepares the processor with.
// The heard time therefore matches the seconds asked for.
void play (Processor& processor, double seconds)
{
    auto program = test::makeMusicProgram (48000.0, seconds);
    juce::MidiBuffer midi;
    test::processInBlocks (program, { 512 }, [&] (juce::AudioBuffer<float>& b) { processor.processBlock (b, midi); });
}

// The editor is built on a reference to the processor, so it is declared after it: members are
// destroyed in reverse order, and the window goes first.
class EditorStatus : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (48000.0, 512); }
    // Tests choose when to call this, since a window opened after the processor has changed must
    // already show the change. A second call would destroy the first editor and leave its
    // reference dangling.
    Editor& openEditor()
    {
        editor = std::make_unique<Editor> (processor);
        return *editor;
    }
    Processor processor;
    std::unique_ptr<Editor> editor;
};
} // namespace

TEST_F (EditorStatus, NothingHeardShowsDashesAndAsksToPressPlay)
{
    auto& e = openEditor();
    EXPECT_EQ (e.getReadouts()[0], dash + arrow + dash);
    EXPECT_EQ (e.getReadouts()[1], dash);
    EXPECT_EQ (e.getReadouts()[2], dash);
    EXPECT_EQ (e.getStatusText(), pressPlay);
    EXPECT_EQ (e.getWidth(), 1100);
    EXPECT_EQ (e.getHeight(), 720);
}

TEST_F (EditorStatus, ListeningToMusicShowsHeardTimeAndReadings)
{
    play (processor, 4.0);
    // Opened after the music and read without refreshStatus, so the constructor itself has to fill
    // in the texts.
    auto& e = openEditor();
    EXPECT_EQ (e.getStatusText(), "Listening, heard 0:04. Play the whole song once so it knows how loud it is overall.");
    EXPECT_TRUE (e.getReadouts()[0].endsWith (" LUFS")) << e.getReadouts()[0];
    EXPECT_TRUE (e.getReadouts()[1].endsWith (" LUFS")) << e.getReadouts()[1];
    EXPECT_TRUE (e.getReadouts()[2].endsWith (" dBTP")) << e.getReadouts()[2];
}

TEST_F (EditorStatus, StatusLineFollowsLearnedLoudnessTimeAndWater)
{
    struct Case
    {
        double learnedIn;
        double seconds;
        float waterPercent;
        const char* expected;
    };
    // The rows straddle each limit. 59.99 s still counts as listening and is cut to 0:59, not
    // rounded up; 60 s is enough. Short listening wins over water, as the 9 s row shows. Water
    // counts from 0.5 percent and moves the aim from the track's loudness towards -14: at 50
    // percent, -20 + 0.5 * 6 = -17. A learned loudness of -69 or less means nothing was heard,
    // whatever the time. The huge time is capped at 100,000,000 s, which is 1666666:40.
    const Case cases[] = {
        { -20.0, 59.0, 0.0f, "Listening, heard 0:59. Play the whole song once so it knows how loud it is overall." },
        { -20.0, 59.99, 0.0f, "Listening, heard 0:59. Play the whole song once so it knows how loud it is overall." },
        { -20.0, 60.0, 0.0f, "Your track: -20.0 LUFS (heard 1:00). Water it to sprael the master." },
        { -20.0, 75.0, 0.4f, "Your track: -20.0 LUFS (heard 1:15). Water it to sprael the master." },
        { -20.0, 75.0, 0.5f, "Your track: -20.0 LUFS (heard 1:15). Aiming for -20.0 LUFS." },
        { -20.0, 9.0, 50.0f, "Listening, heard 0:09. Play the whole song once so it knows how loud it is overall." },
        { -20.0, 3725.0, 100.0f, "Your track: -20.0 LUFS (heard 62:05). Aiming for -14.0 LUFS." },
        { -20.0, 3725.0, 50.0f, "Your track: -20.0 LUFS (heard 62:05). Aiming for -17.0 LUFS." },
        { -14.04, 120.0, 0.0f, "Your track: -14.0 LUFS (heard 2:00). Water it to sprael the master." },
        { -0.96, 120.0, 0.0f, "Your track: -1.0 LUFS (heard 2:00). Water it to sprael the master." },
        { -0.04, 120.0, 0.0f, "Your track: -0.0 LUFS (heard 2:00). Water it to sprael the master." },
        { -69.0, 120.0, 0.0f, "Press play in your DAW: KVL Sprael listens to your track while it plays. Then pour the watering can over the garden." },
        { -200.0, 120.0, 100.0f, "Press play in your DAW: KVL Sprael listens to your track while it plays. Then pour the watering can over the garden." },
        { -20.0, 1.0e300, 0.0f, "Your track: -20.0 LUFS (heard 1666666:40). Water it to sprael the master." },
    };
    auto& e = openEditor();
    for (const auto& c : cases)
    {
        // One window stays open across all rows, so each refresh must also replace the sentence
        // left by the row before.
        restoreLearned (processor, c.learnedIn, c.seconds);
        setPlain (processor, ids::water, c.waterPercent);
        e.refreshStatus();
        EXPECT_EQ (e.getStatusText(), c.expected) << c.learnedIn << " LUFS, " << c.seconds << " s, water " << c.waterPercent;
    }
}

TEST_F (EditorStatus, ReadoutsUseDashesBelowTheirThresholds)
{
    struct Case
    {
        float shortTermOut;
        float truePeak;
        const char* loudness;
        const char* peak;
    };
    // A null text stands for the dash. The limits themselves are still shown, -69.0 and -100.0,
    // and only values below them turn into dashes. Unlike here, a learned loudness of exactly -69
    // already counts as nothing heard in the status line. Small negatives keep their sign after
    // rounding, so -0.04 reads -0.0.
    const Case cases[] = {
        { -69.0f, -100.0f, "-69.0 LUFS", "-100.0 dBTP" },
        { -69.05f, -100.1f, nullptr, nullptr },
        { -14.04f, -0.96f, "-14.0 LUFS", "-1.0 dBTP" },
        { -0.04f, 0.04f, "-0.0 LUFS", "0.0 dBTP" },
    };
    auto& e = openEditor();
    for (const auto& c : cases)
    {
        dsp::Engine::Readings shown;
        shown.shortTermOut = c.shortTermOut;
        // Both loudness fields get the same value, so one expected string serves the first two
        // readouts. The left half of the first stays a dash because no input loudness is set.
        shown.integratedOut = c.shortTermOut;
        shown.truePeakOut = c.truePeak;
        processor.engine.showReadings (shown);
        e.refreshStatus();
        const auto loudness = c.loudness != nullptr ? juce::String (c.loudness) : dash;
        EXPECT_EQ (e.getReadouts()[0], dash + arrow + loudness);
        EXPECT_EQ (e.getReadouts()[1], loudness);
        EXPECT_EQ (e.getReadouts()[2], c.peak != nullptr ? juce::String (c.peak) : dash);
    }
}

TEST_F (EditorStatus, NewTrackAsksToPressPlayAtTheNextTickWithoutAudio)
{
    restoreLearned (processor, -18.0, 200.0);
    auto& e = openEditor();
    ASSERT_TRUE (e.getStatusText().startsWith ("Your track: -18.0 LUFS"));

    for (auto* child : e.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "NEW TRACK")
            button->triggerClick();
    // triggerClick only posts a message, so the button's handler runs once the loop is dispatched.
    // Without this the refresh would still see the old track. No audio block follows, so the new
    // text can't depend on one.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    e.refreshStatus();
    EXPECT_EQ (e.getStatusText(), pressPlay);
}

TEST_F (EditorStatus, ResetClearsTheMetersButKeepsTheTrackLoudness)
{
    play (processor, 4.0);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    processor.processBlock (silence, midi); // lets the delayed tail of the music out

    auto& e = openEditor();
    const auto before = e.getStatusText();
    ASSERT_TRUE (before.startsWith ("Listening, heard 0:04"));
    ASSERT_NE (e.getReadouts()[2], dash);

    for (auto* child : e.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "RESET")
            button->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // processBlock works in place, so the buffer now holds the music's tail. Left uncleared, it
    // would be fed back in as fresh sound and the meters might not fall to dashes.
    silence.clear();
    processor.processBlock (silence, midi);
    e.refreshStatus();
    EXPECT_EQ (e.getStatusText(), before);
    EXPECT_EQ (e.getReadouts()[1], dash);
    EXPECT_EQ (e.getReadouts()[2], dash);
}

TEST_F (EditorStatus, PeakMeterTakesThePeakHoldEachTick)
{
    auto& e = openEditor();
    processor.peakHold = 0.5f;
    e.refreshStatus();
    // A refresh takes the held peak and leaves zero, so the next tick starts a new hold. The meter
    // check below proves the value was passed on and not just wiped.
    EXPECT_EQ (processor.peakHold.load(), 0.0f);

    const ui::LedMeter* meter = nullptr;
    for (auto* child : e.getChildren())
        if (auto* found = dynamic_cast<const ui::LedMeter*> (child))
            meter = found;
    ASSERT_NE (meter, nullptr);
    EXPECT_GT (meter->getShown(), 0.0f);
}

TEST_F (EditorStatus, MatchToggleSitsUnderListenAndDrivesTheParameter)
{
    auto& e = openEditor();
    juce::TextButton* match = nullptr;
    for (auto* child : e.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "MATCH")
            match = button;
    ASSERT_NE (match, nullptr);
    EXPECT_TRUE (match->isVisible());
    // In the Listen column, between its selector and the status line.
    const auto bounds = match->getBounds();
    EXPECT_GE (bounds.getX(), 30);
    EXPECT_LE (bounds.getRight(), 240);
    EXPECT_GE (bounds.getY(), Editor::panelArea.getY() + 68);
    EXPECT_LE (bounds.getBottom(), Editor::panelArea.getY() + 120);

    // Expects the toggle to start off: the first click turns it on, the second off again.
    // Parameter and button are both checked, so neither can change without the other.
    for (const bool expected : { true, false })
    {
        match->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (processor.currentSettings().matchBefore, expected);
        EXPECT_EQ (match->getToggleState(), expected);
    }
}

TEST_F (EditorStatus, StatusLineSaysWhenBeforeIsLevelMatched)
{
    const juce::String aiming = "Your track: -20.0 LUFS (heard 2:00). Aiming for -14.0 LUFS.";
    struct Case
    {
        bool listenAfter;
        bool matched;
        float gainDb;
        float heldDb;
        const char* added;
    };
    // Gain is printed with its sign and one decimal, so 8.24 gives +8.2 and -5.96 gives -6.0. A
    // held-back amount of 0.49 dB still reads as fully matched, while 3.14 switches to the ceiling
    // wording and replaces the gain with the shortfall. The last row keeps matched set to show
    // that listening to After alone hides the sentence.
    const Case cases[] = {
        { false, true, 8.24f, 0.0f, " Before is level-matched to After (+8.2 dB)." },
        { false, true, -5.96f, 0.49f, " Before is level-matched to After (-6.0 dB)." },
        { false, true, 6.0f, 3.14f, " Before is level-matched up to the ceiling, 3.1 dB under After." },
        { false, false, 0.0f, 0.0f, "" }, // Match off, or nothing measured yet
        { true, true, 8.24f, 0.0f, "" }, // After is playing
    };
    restoreLearned (processor, -20.0, 120.0);
    setPlain (processor, ids::water, 100.0f);
    auto& e = openEditor();
    for (const auto& c : cases)
    {
        setPlain (processor, ids::listen, c.listenAfter ? 1.0f : 0.0f);
        dsp::Engine::Readings shown;
        shown.heardSeconds = 120.0f;
        shown.beforeMatched = c.matched;
        shown.beforeGainDb = c.gainDb;
        shown.beforeHeldDb = c.heldDb;
        processor.engine.showReadings (shown);
        e.refreshStatus();
        EXPECT_EQ (e.getStatusText(), aiming + c.added);
    }
}

// Minutes never roll over into hours, and seconds are padded to two digits: 3725 = 62 * 60 + 5
// gives 62:05.
TEST (EditorText, FormatsTimes)
{
    struct Case
    {
        int seconds;
        const char* text;
    };
    const Case cases[] = { { 0, "0:00" }, { 9, "0:09" }, { 75, "1:15" }, { 3725, "62:05" } };
    for (const auto& c : cases)
        EXPECT_EQ (Editor::timeText (c.seconds), c.text);
}
} // namespace sprael
