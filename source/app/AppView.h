#pragma once

#include "app/AppSettings.h"
#include "app/Exporter.h"
#include "app/Player.h"
#include "app/PositionBar.h"
#include "app/SongLoader.h"
#include "ui/LookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

namespace sprael
{
class Processor;
}

namespace sprael::app
{
/** The app's window content at its natural size: the plug-in's window above, and below it the
    bar of the app: open, play and pause, the loop, the position bar with the song's loudness,
    export, the audio settings and a status line. Keys: Space plays and pauses, B and A switch
    Listen, L the loop, Ctrl+O opens, Ctrl+E exports, Ctrl+Q quits. A song dropped on it is opened. */
class AppView : public juce::Component, public juce::FileDragAndDropTarget, private juce::Timer
{
public:
    static constexpr int width = 1100;
    static constexpr int editorHeight = 720;
    static constexpr int barHeight = 88;
    static constexpr int height = editorHeight + barHeight;

    /** devices may be null (no sound card, as in tests): the player is then driven by its owner. */
    AppView (Processor& processor, Player& player, juce::AudioDeviceManager* devices, AppSettings& settings);
    ~AppView() override;

    /** Opens a song: reads it, listens to it and makes it ready to play. */
    void open (const juce::File& file);
    void togglePlay();
    void setLooping (bool shouldLoop);
    /** Listen: After (true) or Before, as the plug-in's own selector sets it. */
    void setListenAfter (bool after);

    void chooseAndOpen();
    /** OPEN: the recent songs and the file chooser. */
    void showOpenMenu();
    void showAudioSettings();

    /** Writes the master of the song with the window's settings into a file; the report shows
        when it is done. False when there is no song or an export is under way. */
    bool exportTo (const juce::File& file);
    void chooseAndExport();
    /** Stops an export under way, taking back what it had begun to write (as the app quits). */
    void stopExport();
    Exporter& getExporter() noexcept { return exporter; }
    /** The last export's outcome, once it has ended (for the report and for tests). */
    const std::optional<Exporter::Outcome>& lastExport() const noexcept { return exported; }
    /** Whether the report is shown in a window of its own when an export ends (off for tests). */
    bool showReports = true;

    /** Takes what the workers have done: the song being opened. Runs on the timer; tests call it. */
    void poll();

    const juce::String& getStatusText() const noexcept { return status; }
    SongLoader& getLoader() noexcept { return loader; }
    juce::AudioProcessorEditor& getEditor() noexcept { return *editor; }
    PositionBar& getPositionBar() noexcept { return positionBar; }
    juce::TextButton& getPlayButton() noexcept { return playButton; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Wired by the window: what Open's menu of recent songs shows. */
    std::function<void()> onSongOpened;

private:
    void timerCallback() override;
    void startListening();
    void songReady (const std::shared_ptr<Song>& song);
    void refreshTransport();
    void exportEnded (const Exporter::Outcome& outcome);
    juce::String exportStatus() const;
    juce::String songDescription() const;

    Processor& processor;
    Player& player;
    juce::AudioDeviceManager* devices;
    AppSettings& settings;
    theme::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    SongLoader loader;
    Exporter exporter;
    std::optional<Exporter::Outcome> exported;
    juce::String exportNote; // what the last export said, until the next song or export
    std::shared_ptr<const Song> song;
    juce::File waiting; // asked for while another song was still opening

    juce::TextButton openButton { "OPEN" };
    juce::TextButton playButton { "PLAY" };
    juce::TextButton loopButton { "LOOP" };
    PositionBar positionBar;
    juce::TextButton exportButton { "EXPORT" };
    juce::TextButton audioButton { "AUDIO" };
    juce::String status;
    juce::String refusal; // why the last song asked for could not be opened
    juce::String timeText;
    std::unique_ptr<juce::FileChooser> chooser;
    bool resumeAfterSettings = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppView)
};
} // namespace sprael::app
