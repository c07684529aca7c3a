// The desktop app without a sound card: opening, dropping, playing, seeking, the loop, Listen
// and export, the device's blocks pulled by the test as a sound card would.
#include "app/AppRig.h"
#include "app/Exporter.h"
#include "app/Listening.h"
#include "plugin/ParameterIds.h"
#include "support/AllocationCounter.h"
#include "support/MasterCommandRun.h"
#include "support/PluginDriving.h"
#include "support/ReferenceLoudness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace sprael::test
{
namespace
{
// Songs are written at the rig's own device rate, so what is pulled can be compared with them
// sample by sample.
constexpr double rate = AppRig::deviceRate;

// Gives each test a fresh rig inside the folder of its base class, so songs, exports and
// settings.xml all lie side by side there.
class AppTest : public CommandFolderTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because the rig needs its folder.
        CommandFolderTest::SetUp();
        rig = std::make_unique<AppRig> (folder.getFile());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the rig goes while the folder it works in is still set up.
        rig.reset();
        CommandFolderTest::TearDown();
    }

    /** A song written as a 24-bit WAV; returns its samples as the file holds them. */
    juce::AudioBuffer<float> writeSong (const juce::String& name, const juce::AudioBuffer<float>& audio)
    {
        EXPECT_TRUE (writeAudioFile (file (name), audio, rate, 24));
        // Read back rather than returned as given, since 24 bits round the samples and the tests
        // compare with what the app itself reads.
        return readAudioFile (file (name));
    }

    // The largest jump between neighbouring samples in any channel, used to find clicks. Each
    // sample is compared with the one before it, so the loop starts at 1 at the earliest, and a
    // later start still counts the step into its first sample.
    static float largestStep (const juce::AudioBuffer<float>& audio, int from, int to)
    {
        float largest = 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = std::max (1, from); i < std::min (to, audio.getNumSamples()); ++i)
                largest = std::max (largest, std::abs (audio.getSample (c, i) - audio.getSample (c, i - 1)));
        return largest;
    }

    std::unique_ptr<AppRig> rig;
};

// Opening alone, without pressing play, must leave the processor and the song's lanes as if the
// whole song had been heard.
TEST_F (AppTest, OpensASongAsThePlugInHoldsItAfterAFullPlay)
{
    const auto song = writeSong ("song.wav", makeMusicProgram (rate, 75.0));
    rig->openAndWait (file ("song.wav"));

    ASSERT_NE (rig->player.currentSong(), nullptr);
    EXPECT_TRUE (rig->view->getStatusText().startsWith ("song.wav"));
    // What it learned is the song's loudness (libebur128's), and the meters hold the whole play.
    ReferenceLoudness reference (2, rate);
    reference.add (song);
    EXPECT_NEAR (rig->processor.displayLearnedIn.load(), reference.integrated(), 0.5);
    const auto meters = rig->processor.readings();
    // The song lasts 75 s; one second is left as a margin.
    EXPECT_GE (meters.heardSeconds, 74.0f);
    EXPECT_GT (meters.integratedOut, -69.0f);
    // The position bar's lanes are filled along the song.
    const auto& opened = *rig->player.currentSong();
    for (int lane = 40; lane < opened.laneLength(); lane += 50)
    {
        EXPECT_GT (opened.inAt (lane), -69.0f) << lane;
        EXPECT_GT (opened.outAt (lane), -69.0f) << lane;
    }
    EXPECT_EQ (rig->settings.recentFiles().getFirst(), file ("song.wav"));
    EXPECT_EQ (rig->settings.lastFolder(), folder.getFile());
}

// The expected wording isn't written down here: sprael-master is run on the same bad file, and the
// app must show the same reason. The two therefore have to change together.
TEST_F (AppTest, RefusesBadFilesWithSpraelMastersLineAndKeepsTheSong)
{
    writeSong ("good.wav", makeMusicProgram (rate, 4.0));
    rig->openAndWait (file ("good.wav"));
    file ("folder.wav").createDirectory();
    file ("text.wav").replaceWithText ("not audio at all, only words");
    // A well-formed WAV, refused for its three channels rather than for its contents.
    writeAudioFile (file ("three.wav"), makeNoise (3, 0.1f, 4800, 3), rate, 16);

    for (const auto* name : { "missing.wav", "folder.wav", "text.wav", "three.wav" })
    {
        SCOPED_TRACE (name);
        const auto command = runMasterCommand ({ file (name).getFullPathName(), "-o", file ("out.wav").getFullPathName() });
        const auto line = juce::String (command.err).upToFirstOccurrenceOf ("\n", false, false);
        // Keeps what follows the full path and its colon in the first error line. The app shows
        // the same text after the bare file name.
        const auto said = line.fromFirstOccurrenceOf (file (name).getFullPathName() + ": ", false, false);
        // With no such line the text would be empty and the comparison below would mean nothing,
        // so the test stops here.
        ASSERT_TRUE (said.isNotEmpty()) << command.err;

        rig->openAndWait (file (name));
        EXPECT_EQ (rig->view->getStatusText(), juce::String (name) + ": " + said);
        ASSERT_NE (rig->player.currentSong(), nullptr);
        // The song opened before the loop stays through every refusal.
        EXPECT_EQ (rig->player.currentSong()->file(), file ("good.wav"));
    }
}

TEST_F (AppTest, ADroppedSongOpens)
{
    writeSong ("dropped.wav", makeMusicProgram (rate, 3.0));
    EXPECT_TRUE (rig->view->isInterestedInFileDrag ({ file ("dropped.wav").getFullPathName() }));
    rig->view->filesDropped ({ file ("dropped.wav").getFullPathName() }, 10, 10);
    rig->openAndWait (file ("dropped.wav")); // the drop's own opening is under way: this one waits for it
    ASSERT_NE (rig->player.currentSong(), nullptr);
    EXPECT_EQ (rig->player.currentSong()->file(), file ("dropped.wav"));
}

// Compares the player's output with a processor driven by hand at the same settings, and counts
// allocations in the device callback alone.
TEST_F (AppTest, PlaysWhatTheProcessorPlaysAndNeverAllocates)
{
    const auto song = writeSong ("song.wav", makeMusicProgram (rate, 12.0));
    setPlain (rig->processor, ids::water, 110.0f);
    setPlain (rig->processor, ids::seed, 2.0f);
    setPlain (rig->processor, ids::sun, -30.0f);
    rig->openAndWait (file ("song.wav"));
    ASSERT_TRUE (rig->press (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_TRUE (rig->player.isPlaying());

    juce::AudioBuffer<float> played;
    {
        AllocationCounter allocations;
        played = rig->pull (0.0); // sizes nothing: the guard sees only the callbacks below
        // 8 s at 48 kHz in blocks of 256 is exactly 1500 blocks, or 384000 samples.
        const int blocks = static_cast<int> (8.0 * rate / AppRig::deviceBlock);
        played.setSize (2, blocks * AppRig::deviceBlock);
        // Taken after the buffer has its size, so that its own allocation isn't counted. The
        // callback is called directly here because pull allocates the buffer it returns.
        const auto before = allocations.count();
        for (int b = 0; b < blocks; ++b)
        {
            std::array<float*, 2> outputs { played.getWritePointer (0, b * AppRig::deviceBlock),
                                            played.getWritePointer (1, b * AppRig::deviceBlock) };
            rig->player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), 2, AppRig::deviceBlock, {});
        }
        EXPECT_EQ (allocations.count(), before);
    }

    const auto expected = playedAfterListening (song, rate, 110.0f, 2, -30.0f, played.getNumSamples());
    // The first samples are the processor's latency held silent and the fade in.
    const int settled = rig->processor.getLatencySamples() + static_cast<int> (app::Player::fadeSeconds * rate) + 1;
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = settled; i < played.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (played.getSample (c, i) - expected.getSample (c, i)));
    EXPECT_LE (largest, 1.0e-6f);
    // Two silent buffers would also agree, so the output has to be loud enough to prove that
    // something played.
    EXPECT_GT (played.getMagnitude (settled, played.getNumSamples() - settled), 0.1f);
    EXPECT_NEAR (rig->player.positionSeconds(), 8.0, 0.05);
}

// One tone goes through a seek, the song's end, a loop and a pause in turn. Each part starts from
// the state the last one left, so their order matters.
TEST_F (AppTest, SeeksAndLoopsWithoutAClick)
{
    // A pure tone: any jump in it stands out from its own steps.
    writeSong ("tone.wav", makeSine (rate, 1000.0, 0.5f, static_cast<int> (3.0 * rate)));
    rig->openAndWait (file ("tone.wav"));
    rig->press (juce::KeyPress (juce::KeyPress::spaceKey));
    const auto steady = rig->pull (1.0);
    // Measured over the second half of the first second, when the fade in is over. A 1 kHz sine of
    // peak 0.5 moves by about 0.065 at most from one sample to the next at 48 kHz, before any gain
    // from the processor.
    const float ownStep = largestStep (steady, steady.getNumSamples() / 2, steady.getNumSamples());
    ASSERT_GT (ownStep, 0.01f);

    rig->view->getPositionBar().onSeek (2.3765); // a press on the bar: half a cycle off
    const auto seeking = rig->pull (0.2);
    // The 5% leaves room for small differences. An abrupt cut between opposite points of the wave
    // would be many times the tone's own step.
    EXPECT_LE (largestStep (seeking, 0, seeking.getNumSamples()), ownStep * 1.05f);
    EXPECT_NEAR (rig->player.positionSeconds(), 2.3765 + 0.2, 0.03);

    // Without the loop it stops at the end, ready to play from the start.
    const auto ending = rig->pull (1.0);
    EXPECT_FALSE (rig->player.isPlaying());
    EXPECT_EQ (rig->player.positionSeconds(), 0.0);
    EXPECT_LE (largestStep (ending, 0, ending.getNumSamples()), ownStep * 1.05f);

    rig->press (juce::KeyPress ('l'));
    EXPECT_TRUE (rig->player.isLooping());
    rig->press (juce::KeyPress (juce::KeyPress::spaceKey));
    // 4 s through a 3 s song wraps once and ends at 1 s. The tone holds 3000 whole cycles, so its
    // end meets its start in phase.
    const auto looping = rig->pull (4.0);
    EXPECT_TRUE (rig->player.isPlaying());
    EXPECT_NEAR (rig->player.positionSeconds(), 1.0, 0.05);
    EXPECT_LE (largestStep (looping, 0, looping.getNumSamples()), ownStep * 1.05f);

    rig->press (juce::KeyPress (juce::KeyPress::spaceKey));
    const auto pausing = rig->pull (0.1);
    EXPECT_FALSE (rig->player.isSounding());
    EXPECT_LE (largestStep (pausing, 0, pausing.getNumSamples()), ownStep * 1.05f);
    // 0.1 s is rounded up to 19 blocks, or 4864 samples. The last 2432 must be exactly zero, so
    // the fade out has to end within about 50 ms.
    EXPECT_EQ (pausing.getMagnitude (pausing.getNumSamples() / 2, pausing.getNumSamples() / 2), 0.0f);
}

TEST_F (AppTest, ConvertsToTheRateOfTheDevice)
{
    // A 1 kHz tone at 48 kHz on a device at 44.1 kHz stays 1 kHz, in time with the song.
    writeSong ("tone.wav", makeSine (rate, 1000.0, 0.5f, static_cast<int> (4.0 * rate)));
    rig->openAndWait (file ("tone.wav"));
    constexpr double deviceRate = 44100.0;
    constexpr int block = 441;
    // Replaces the 48 kHz and 256 samples the rig set up, after the song is already open. 441
    // samples are 10 ms, so the 2 s below are exactly 200 blocks.
    rig->player.prepareForDevice (block, deviceRate);
    rig->press (juce::KeyPress (juce::KeyPress::spaceKey));

    juce::AudioBuffer<float> played (2, static_cast<int> (2.0 * deviceRate));
    // Starts after the buffer is made, so the count covers the callbacks and can be held to zero.
    AllocationCounter allocations;
    for (int start = 0; start < played.getNumSamples(); start += block)
    {
        std::array<float*, 2> outputs { played.getWritePointer (0, start), played.getWritePointer (1, start) };
        rig->player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs.data(), 2, block, {});
    }
    EXPECT_EQ (allocations.count(), 0);

    int crossings = 0;
    const int from = static_cast<int> (0.5 * deviceRate), to = played.getNumSamples();
    for (int i = from + 1; i < to; ++i)
        crossings += (played.getSample (0, i - 1) < 0.0f) != (played.getSample (0, i) < 0.0f) ? 1 : 0;
    // A sine crosses zero twice a cycle. Over the 1.5 s counted, 1000 Hz gives about 3000
    // crossings, and 3000 / 2 / 1.5 = 1000. Played without conversion, the tone would drop to
    // 918.75 Hz and fail.
    EXPECT_NEAR (crossings / 2.0 / ((to - from) / deviceRate), 1000.0, 2.0);
    EXPECT_NEAR (played.getMagnitude (0, from, to - from), 0.5f, 0.02f);
    EXPECT_NEAR (rig->player.positionSeconds(), 2.0, 0.05);
}

// Before and After are switched by key during playback, and the processor's own setting has to
// follow each time.
TEST_F (AppTest, BAndASwitchListenLive)
{
    const auto song = writeSong ("song.wav", makeMusicProgram (rate, 6.0));
    setPlain (rig->processor, ids::water, 100.0f);
    rig->openAndWait (file ("song.wav"));
    rig->press (juce::KeyPress (juce::KeyPress::spaceKey));
    rig->pull (1.0);

    rig->press (juce::KeyPress ('b'));
    EXPECT_FALSE (rig->processor.currentSettings().listenAfter);
    rig->pull (0.2); // the engine's own crossfade
    // Read before the next pull, so it names the song position of that pull's first sample.
    const auto heard = rig->player.positionSeconds();
    const auto before = rig->pull (0.5);
    // Before is the song itself, time-aligned: what is heard now is the file from where it is.
    const auto start = static_cast<int> (std::round (heard * rate));
    float largest = 0.0f;
    int matched = 0;
    for (int i = 0; i < before.getNumSamples(); i += 7)
    {
        largest = std::max (largest, std::abs (before.getSample (0, i) - song.getSample (0, start + i)));
        ++matched;
    }
    // 0.5 s comes to 24064 samples, and every seventh is compared, which makes 3438. The check
    // shows that the loop really ran.
    EXPECT_GT (matched, 1000);
    EXPECT_LE (largest, 1.0e-4f); // the engine's crossfade nears Before without ever quite reaching it

    rig->press (juce::KeyPress ('a'));
    EXPECT_TRUE (rig->processor.currentSettings().listenAfter);
    rig->pull (0.2);
    // The mix stands at 1 for After and at 0 for Before.
    EXPECT_NEAR (rig->processor.engine.mixPosition(), 1.0, 1.0e-3);
}

/** Runs the real sprael-master with the arguments the app's export gave it, writing `output`
    instead; its exit code, or -1 when it cannot start. */
int masterAsTheAppAsked (juce::StringArray args, const juce::File& output)
{
    // The arguments must hold "-o": the entry after it is replaced, so this run writes its own
    // file and leaves the app's export as it is.
    args.set (args.indexOf ("-o") + 1, output.getFullPathName());
    juce::ChildProcess command;
    juce::StringArray commandLine { SPRAEL_MASTER_PATH };
    commandLine.addArray (args);
    if (! command.start (commandLine))
        return -1;
    // Reads until the command closes its output, which also keeps a full pipe from blocking it.
    // The exit code is asked for only after that.
    command.readAllProcessOutput();
    return static_cast<int> (command.getExitCode());
}

// Exports during playback, then runs sprael-master with the very arguments the app used and
// compares the two files byte for byte.
TEST_F (AppTest, ExportsTheFileSpraelMasterWritesWhilePlaying)
{
    writeSong ("song.wav", makeMusicProgram (rate, 20.0));
    setPlain (rig->processor, ids::water, 87.3f);
    setPlain (rig->processor, ids::seed, 1.0f);
    setPlain (rig->processor, ids::sun, 25.0f);
    rig->openAndWait (file ("song.wav"));
    rig->press (juce::KeyPress (juce::KeyPress::spaceKey));

    ASSERT_TRUE (rig->view->exportTo (file ("app.wav")));
    // Taken from the request the exporter holds, so the comparison below uses the app's own
    // options rather than a second list kept here.
    const auto args = app::Exporter::arguments (rig->view->getExporter().request());
    // Playback goes on while the export runs.
    const auto playing = rig->pull (1.0);
    EXPECT_GT (playing.getMagnitude (0, playing.getNumSamples()), 0.1f);
    rig->waitForExport();
    ASSERT_TRUE (rig->view->lastExport().has_value());
    const auto& outcome = *rig->view->lastExport();
    ASSERT_EQ (outcome.status, 0) << outcome.errors;
    EXPECT_TRUE (outcome.report.contains ("LUFS"));
    EXPECT_TRUE (outcome.plot.isValid());
    EXPECT_TRUE (rig->view->getStatusText().startsWith ("Exported app.wav"));

    // The real sprael-master with the same options writes the same bytes.
    ASSERT_EQ (masterAsTheAppAsked (args, file ("cli.wav")), 0);
    EXPECT_TRUE (file ("app.wav").hasIdenticalContentTo (file ("cli.wav")));
    // Whole entries are matched, so this also fixes how the numbers are written: water as 87.3 and
    // sun as 25.0, with one decimal.
    EXPECT_TRUE (args.contains ("87.3") && args.contains ("balanced") && args.contains ("25.0"));
    // Nothing else is left beside them: no temporary file, no plot.
    for (const auto& name : filesUnder (folder.getFile()))
        EXPECT_TRUE (juce::StringArray ({ "song.wav", "app.wav", "cli.wav", "settings.xml" }).contains (name)) << name;
}

// A lossy file too is the one sprael-master encodes with the same options, byte for byte.
TEST_F (AppTest, ExportsALossyFileAsSpraelMasterDoes)
{
    writeSong ("song.wav", makeMusicProgram (rate, 8.0));
    rig->openAndWait (file ("song.wav"));
    ASSERT_TRUE (rig->view->exportTo (file ("app.mp3")));
    const auto args = app::Exporter::arguments (rig->view->getExporter().request());
    rig->waitForExport();
    ASSERT_TRUE (rig->view->lastExport().has_value());
    ASSERT_EQ (rig->view->lastExport()->status, 0) << rig->view->lastExport()->errors;

    ASSERT_EQ (masterAsTheAppAsked (args, file ("cli.mp3")), 0);
    // Two empty or cut-off files could also be identical, so the export must have a real size.
    EXPECT_GT (file ("app.mp3").getSize(), 10000);
    EXPECT_TRUE (file ("app.mp3").hasIdenticalContentTo (file ("cli.mp3")));
}

TEST_F (AppTest, AnExportStoppedLeavesNothing)
{
    // Four minutes of music, so that the export is still at work when it is stopped 200 ms in.
    writeSong ("song.wav", makeMusicProgram (rate, 240.0));
    rig->openAndWait (file ("song.wav"));
    // Saved before the folder is listed, so that settings.xml is in both lists and can't pass for
    // something the export left.
    rig->settings.save();
    const auto before = filesUnder (folder.getFile());
    ASSERT_TRUE (rig->view->exportTo (file ("master.wav")));
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    // If the export had already ended, stopping it would prove nothing.
    ASSERT_TRUE (rig->view->getExporter().busy());
    rig->view->stopExport(); // as the app does when it quits
    // Takes the stopped export's outcome into the view, where lastExport reads it.
    rig->view->poll();
    ASSERT_TRUE (rig->view->lastExport().has_value());
    EXPECT_NE (rig->view->lastExport()->status, 0);
    EXPECT_EQ (filesUnder (folder.getFile()), before);
}

// Fills the settings, saves them and reads them back through a second object on the same file.
TEST_F (AppTest, RemembersFoldersRecentSongsTheDeviceAndTheWindow)
{
    // Adds two more than the list holds. The file names checked below fit a maximum of 8: song0 to
    // song9 are added, and song0 and song1 fall out.
    for (int i = 0; i < app::AppSettings::maximumRecentFiles + 2; ++i)
    {
        file ("song" + juce::String (i) + ".wav").replaceWithText ("x");
        rig->settings.addRecentFile (file ("song" + juce::String (i) + ".wav"));
    }
    file ("song9.wav").deleteFile(); // gone since
    rig->settings.addRecentFile (file ("song3.wav")); // again: to the top
    rig->settings.setLastFolder (folder.getFile());
    juce::XmlElement device ("DEVICESETUP");
    device.setAttribute ("deviceType", "JACK");
    rig->settings.setDeviceState (&device);
    rig->settings.setWindowState ("10 20 1100 808");
    ASSERT_TRUE (rig->settings.save());

    app::AppSettings again (folder.getFile().getChildFile ("settings.xml"));
    const auto recent = again.recentFiles();
    // After song3 moves to the top the eight entries are 3, 9, 8, 7, 6, 5, 4 and 2. The deleted
    // song9 drops out, which leaves seven with song8 in second place. A different maximum would
    // need other names here.
    ASSERT_EQ (recent.size(), app::AppSettings::maximumRecentFiles - 1);
    EXPECT_EQ (recent[0], file ("song3.wav"));
    EXPECT_EQ (recent[1], file ("song8.wav"));
    EXPECT_FALSE (recent.contains (file ("song9.wav")));
    EXPECT_FALSE (recent.contains (file ("song1.wav"))); // pushed out
    EXPECT_EQ (again.lastFolder(), folder.getFile());
    ASSERT_NE (again.deviceState(), nullptr);
    EXPECT_EQ (again.deviceState()->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (again.windowState(), "10 20 1100 808");
}
} // namespace
} // namespace sprael::test
