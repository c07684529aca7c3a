#pragma once

#include "app/AppSettings.h"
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
    Listen, L the loop, Ctrl+O opens, Ctrl+E exports. A song dropped on it is opened. */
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
    void showAudioSettings();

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
    void songReady (std::shared_ptr<Song> song);
    void refreshTransport();
    juce::String songDescription() const;

    Processor& processor;
    Player& player;
    juce::AudioDeviceManager* devices;
    AppSettings& settings;
    theme::LookAndFeel lookAndFeel;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    SongLoader loader;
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
