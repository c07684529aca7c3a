/*
 * Runs the desktop app's view without an audio device and writes a picture of it as a PNG. The
 * song is loaded first; then a local loop plays the part of the device, feeding the player's
 * callback and advancing the garden, editor and view together on a simulated clock. The requested
 * state is reached through the view's own key handling and export call, and the picture is taken
 * before any export is stopped.
 */
#include "AppSnapshot.h"

#include "app/AppSettings.h"
#include "app/AppView.h"
#include "app/Player.h"
#include "editor/Editor.h"
#include "plugin/ParameterIds.h"
#include "plugin/Processor.h"
#include "support/PluginDriving.h"

#include <iostream>
#include <thread>

int appSnapshot (const juce::StringArray& args)
{
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    // Returns the argument after the key, or the fallback when the key is absent or comes last.
    // Unknown options are ignored, and an unknown state acts as "playing".
    const auto valueOf = [&args] (const char* key, const juce::String& otherwise) {
        const int at = args.indexOf (key);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : otherwise;
    };
    const auto song = juce::File::getCurrentWorkingDirectory().getChildFile (valueOf ("--app", {}));
    const auto state = valueOf ("--state", "playing");
    const auto seconds = valueOf ("--seconds", "20").getDoubleValue();

    juce::ScopedJuceInitialiser_GUI gui;
    juce::TemporaryFile scratch;
    scratch.getFile().createDirectory();
    sprael::app::AppSettings settings (scratch.getFile().getChildFile ("settings.xml"));
    sprael::Processor processor;
    sprael::test::setPlain (processor, sprael::ids::water, valueOf ("--water", "100").getFloatValue());
    sprael::test::setPlain (processor, sprael::ids::seed, valueOf ("--seed", "0").getFloatValue());
    sprael::test::setPlain (processor, sprael::ids::sun, valueOf ("--sun", "0").getFloatValue());
    sprael::app::Player player (processor);
    constexpr int tickBlock = 800; // one 60 Hz frame of audio at 48 kHz per tick
    player.prepareForDevice (tickBlock, 48000.0);
    sprael::app::AppView view (processor, player, nullptr, settings);
    view.showReports = false;

    view.open (song);
    // The polling drives the load to its end; the extra poll afterwards covers a stage that turned
    // idle during the last sleep.
    while (view.getLoader().stage() != sprael::app::SongLoader::Stage::idle)
    {
        view.poll();
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    view.poll();
    if (player.currentSong() == nullptr)
    {
        std::cerr << view.getStatusText() << "\n";
        return 1;
    }

    auto& editor = dynamic_cast<sprael::Editor&> (view.getEditor());
    juce::AudioBuffer<float> device (2, tickBlock);
    double nowMs = 1000.0;
    // One tick is 800 / 48000 s, so 20 seconds make 1200 ticks. Time comes from nowMs, not the
    // wall clock, and ticks run as fast as they can.
    const auto play = [&] (double forSeconds) {
        for (int tick = 0; tick < static_cast<int> (forSeconds * 60.0); ++tick)
        {
            player.audioDeviceIOCallbackWithContext (nullptr, 0, device.getArrayOfWritePointers(), 2, tickBlock, {});
            nowMs += 1000.0 / 60.0;
            editor.getGarden().tick (nowMs);
            editor.refreshStatus();
            view.poll();
        }
    };
    view.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
    play (seconds);
    if (state == "paused")
    {
        view.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey));
        play (0.5);
    }
    else if (state == "exporting")
    {
        view.exportTo (scratch.getFile().getChildFile ("master.wav"));
        // Each pass plays one tick, so the song moves on while the export runs. Testing busy()
        // ends the wait if the export stops before 35 percent.
        while (view.getExporter().busy() && view.getExporter().progress() < 0.35)
            play (1.0 / 60.0);
        view.poll();
    }

    const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    view.stopExport();
    output.deleteFile();
    juce::FileOutputStream stream (output);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
    {
        std::cerr << "cannot write " << output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << output.getFullPathName() << "\n";
    return 0;
}
