#pragma once

#include "app/AppSettings.h"
#include "app/AppView.h"
#include "app/MainWindow.h"
#include "app/Player.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sprael
{
class Processor;
}

namespace sprael::app
{
/** KVL Sprael as a desktop application: one window, one processor, the sound card. The song to
    open may come as the program's argument, as a file manager passes it. */
class Application : public juce::JUCEApplication
{
public:
    Application();
    ~Application() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

    /** The file the arguments name (the first that is not an option), if any. */
    static juce::File songArgument (const juce::StringArray& arguments);

private:
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<Processor> processor;
    std::unique_ptr<Player> player;
    juce::AudioDeviceManager devices;
    std::unique_ptr<AppView> view;
    std::unique_ptr<MainWindow> window;
};
} // namespace sprael::app
